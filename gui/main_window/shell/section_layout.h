#pragma once
// How the window's two vertical splitters share their height: the arithmetic of collapsing and
// expanding a named section of the main splitter, the compact connection pane, the minimum heights,
// the fit of the translation tab's upper pane, and the saved layout. The arithmetic is pure so that
// it can be checked case by case; the window methods that apply it are defined in section_layout.cpp.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "gui/widgets/pane_fit.h"

namespace vorlenta {

inline constexpr int LAYOUT_LAST_SIZE_THRESHOLD = 10;
inline constexpr int LAYOUT_DONOR_RESERVE = 60;
inline constexpr int LAYOUT_PAGE_ALLOWANCE = 155;
inline constexpr int LAYOUT_SAVE_DELAY_MS = 450;
inline const QList<int> MAIN_SPLITTER_DEFAULT_SIZES{150, 690};
inline const QList<int> LOCALIZATION_SPLITTER_DEFAULT_SIZES{44, 696};

// The lowest pane height asked for when the section of that name expands.
int expanded_default_height(const QString& name);
// The height a section of that name contributes to the main splitter's minimum while expanded.
std::optional<int> expanded_floor(const QString& name);

// What the arithmetic needs to know of a named section: whether it exists, is expanded, and its pane
// index in the main splitter (-1 when it is no pane of it).
struct SectionPane {
    bool exists = false;
    bool expanded = false;
    int index = -1;
};
using SectionLookup = std::function<SectionPane(const QString& name)>;

// The pane that receives the height given up by pane `source_index`, or -1.
int preferred_growth_index(const QString& collapsing_name, const QList<int>& sizes, int source_index,
                           const SectionLookup& sections);

// Collapsing pane `index` of a section of height `collapsed_height`: the new sizes, and the height to
// remember as the section's last size (none when the pane was not more than the threshold above the
// collapsed height).
struct CollapseResult {
    QList<int> sizes;
    std::optional<int> last_size;
};
CollapseResult collapse_pane(const QString& name, QList<int> sizes, int index, int collapsed_height,
                             const SectionLookup& sections);

// Expanding pane `index` towards `desired`: the donor gives what it can spare above the reserve.
// Returns the new sizes, or none when nothing changes.
std::optional<QList<int>> expand_pane(const QString& name, QList<int> sizes, int index, int desired,
                                      const SectionLookup& sections);

// The compact connection pane capped at `cap`, the surplus given to the preferred pane. None when the
// pane is not above the cap.
std::optional<QList<int>> cap_compact_pane(QList<int> sizes, int index, int cap, const SectionLookup& sections);

// The fit of the translation tab's upper pane and the restore of a splitter: gui/widgets/pane_fit.h.

}  // namespace vorlenta
