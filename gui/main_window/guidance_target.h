#pragma once
// The widget the guide marks as the user's next step, named by what it is for. Each area marks its own
// widgets and tells the footer what the mark shows, with the helpers below, so that the guide and the
// footer hold no other area's widgets.

#include <QPointer>
#include <QString>

class QWidget;

namespace vorlenta {

// The widget the user should use next.
enum class GuidanceTarget { None, ConnectButton, ResumeBatchButton, LoadVideosButton, VideoTable, ReviewSettingsButton, KeySetupButton, StartButton };

// What the footer repeats of the marked widget.
struct GuidanceTargetView {
    enum class Kind { None, Button, Table };
    Kind kind = Kind::None;
    bool enabled = false;
    QString text;         // a button's text as shown, stripped
    QString source_text;  // the source of that text, stripped, so that a language switch shows it anew
};

// Takes the mark from the widget `marked` holds and puts it on `widget` (none: no mark); `marked`
// then holds `widget`. Nothing changes when `widget` holds the mark already.
void mark_guidance_widget(QPointer<QWidget>& marked, QWidget* widget);
// What the footer shows of `widget` as the next step (none: nothing).
GuidanceTargetView guidance_target_view_of(const QWidget* widget);
// The footer's action on `widget`: a button enabled is clicked; anything else is left to its area.
// True when `widget` is a button.
bool press_guidance_button(QWidget* widget);
// Whether a folded section holds the widget out of sight.
bool inside_folded_section(const QWidget* widget);
// Whether the user cannot see the widget where it is: a folded section holds it, or a scroll area it
// lies in shows less than half of its height (only a widget on screen can be scrolled out of view).
bool out_of_view(const QWidget* widget);
// Whether the widget lies on a tab page (a page of a stacked widget) that is not the one in front: the
// user opens its tab before seeing it, shown window or not.
bool on_tab_in_back(const QWidget* widget);

}  // namespace vorlenta
