#pragma once
// How a vertical splitter of two panes fits its upper pane to the height that pane's content needs,
// and how a splitter takes back a saved state. Pure arithmetic, so that it can be checked case by
// case; shared by the window's frame and the translation tab, which apply it to their own splitters.

#include <QByteArray>
#include <QList>
#include <QSplitter>

#include <algorithm>
#include <numeric>
#include <optional>

namespace vorlenta {

// Sizes up to this many pixels above the fit are left as they are.
inline constexpr int LAYOUT_DEAD_BAND = 4;

// The height the run settings need in the translation tab's upper pane.
inline int localization_natural_content(bool expanded, int collapsed_height, int natural_expanded_height) {
    return expanded ? std::max(collapsed_height + 60, natural_expanded_height + 4) : std::max(34, collapsed_height + 4);
}

// The two pane sizes of the translation splitter that fit its upper pane to `natural_content`, or none
// when the upper pane is within the dead band above that already (or there is nothing to share). An
// upper pane smaller than the fit is always grown to it: a few pixels short would show a scroll bar
// beside content that fits (a taller header font, as Japanese has, after a language switch).
inline std::optional<QList<int>> fit_localization_panes(const QList<int>& sizes, bool expanded, int collapsed_height,
                                                        int natural_content) {
    if (sizes.size() < 2) return std::nullopt;
    const int total = std::max(0, std::accumulate(sizes.begin(), sizes.end(), 0));
    if (total <= 0) return std::nullopt;
    int desired = expanded ? std::min(natural_content, std::max(collapsed_height + 80, total - 190))
                           : std::min(natural_content, total - 1);
    desired = std::max(30, std::min(desired, std::max(30, total - 30)));
    if (sizes[0] >= desired && sizes[0] - desired < LAYOUT_DEAD_BAND) return std::nullopt;
    return QList<int>{desired, std::max(30, total - desired)};
}

// Gives `splitter` the state `stored` (none or unreadable: the `defaults` sizes). A state also carries
// the splitter's own settings; one saved by another splitter must not turn this one around or make
// its panes collapsible.
inline void restore_splitter_state(QSplitter* splitter, const QByteArray& stored, const QList<int>& defaults) {
    const bool restored = !stored.isEmpty() && splitter->restoreState(stored);
    splitter->setOrientation(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(5);
    if (!restored) splitter->setSizes(defaults);
}

}  // namespace vorlenta
