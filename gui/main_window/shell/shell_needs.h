#pragma once
// What the shell (guidance, footer, busy display, support, language switch, layout) reads of the
// other areas of the window and what it sets off there. The window fills these in
// gui/main_window/shell_wiring.cpp, the one place that knows every area; the shell's files know none
// of them. An unset need does nothing and answers empty, and a test that asks one fails (ask,
// area_needs.h).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantHash>

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "gui/main_window/area_needs.h"
#include "gui/main_window/guidance_target.h"
#include "gui/main_window/work_facts.h"

namespace vorlenta {

// guidance_facts.h: the guidance rule's facts.
struct GuidanceFacts;
struct GuidanceInputs;
namespace i18n {
class QTabWidget;
}

struct ShellNeeds {
    // ----- Facts -----
    // What the footer, the activity frames and the heartbeat show of the work under way.
    Need<WorkFacts()> work_facts{"work_facts"};
    // The guidance rule's inputs but the key rows and the shell's own (busy flag, tab shown).
    Need<GuidanceFacts()> guidance_facts{"guidance_facts"};
    // Fills the key rows' inputs (asked only when the rule reaches them).
    Need<void(GuidanceInputs&)> missing_key_facts{"missing_key_facts"};
    // Whether the start button lies inside a folded section, for the guide's wording of the last step.
    Need<bool()> start_button_out_of_view{"start_button_out_of_view"};
    // What the footer repeats of the widget of that next step: its kind, whether it can be used, its
    // text; the channel's widgets first (Kind::None: not one of the channel's), then the run's.
    Need<GuidanceTargetView(GuidanceTarget)> channel_target_view{"channel_target_view"};
    Need<GuidanceTargetView(GuidanceTarget)> run_target_view{"run_target_view"};
    // The run's stage line as shown (in the interface language); none without that line.
    Need<std::optional<QString>()> run_stage_text{"run_stage_text"};
    // The steps of the run done so far, for the footer's progress bar.
    Need<int()> run_steps_done{"run_steps_done"};
    // How many videos are chosen, for the step that opens the translation set-up.
    Need<int()> selected_video_count{"selected_video_count"};
    // The key set-up's field of the first missing key the routes need, focused and brought into view
    // (nothing when no key is missing).
    Need<void()> show_missing_key_entry{"show_missing_key_entry"};
    // The translation tab's splitter: its panes fitted to the run settings, its state to save (none
    // before it is built), and a saved state (empty: none) or the default sizes given back to it.
    Need<void()> fit_translation_panes{"fit_translation_panes"};
    Need<std::optional<QByteArray>()> translation_splitter_state{"translation_splitter_state"};
    Need<void(const QByteArray& stored, const QList<int>& defaults)> restore_translation_splitter{"restore_translation_splitter"};

    // ----- The run clock and progress the footer keeps -----
    // The run clock's pause as the footer counted it, kept with the run.
    Need<void(std::optional<double> paused_at, double paused_seconds)> keep_run_pause_clock{"keep_run_pause_clock"};
    // The activity spinner's frame index, advanced by one.
    Need<int()> activity_spinner_frame{"activity_spinner_frame"};
    // A progress line of the run seen in the log, as the activity line shows it.
    Need<void(const QString& note, double at)> note_run_progress{"note_run_progress"};

    // ----- Commands -----
    // The footer's pause and stop buttons.
    Need<void()> toggle_run_pause{"toggle_run_pause"};
    Need<void()> stop_run{"stop_run"};
    // The guided step into the translation set-up of the one video chosen.
    Need<void()> open_first_chosen_video{"open_first_chosen_video"};
    // The translation tab's lines and buttons set up for a queue of `count` selected videos (the tab
    // is shown first).
    Need<void(int count)> show_queue_settings{"show_queue_settings"};
    // The widget of that next step marked as such, any other mark taken away (None: no mark at all).
    Need<void(GuidanceTarget)> mark_guidance_target{"mark_guidance_target"};
    // The footer's action on the next step: its button pressed, or the video table brought into sight.
    Need<void(GuidanceTarget)> press_guidance_target{"press_guidance_target"};
    // The areas' last steps once the whole widget tree is built.
    Need<void()> finish_area_build{"finish_area_build"};

    // ----- Busy and activity display -----
    // The busy display was shown or hidden.
    Need<void()> busy_changed{"busy_changed"};
    // The areas' busy frames shown, their text (markup in the interface language), and hidden (the
    // translation tab's frame stays while a run goes).
    Need<void()> show_busy_frames{"show_busy_frames"};
    Need<void(const QString& markup)> show_busy_text{"show_busy_text"};
    Need<void(bool run_going)> hide_busy_frames{"hide_busy_frames"};
    // The run's frame on the translation tab with no run: its idle title, hidden unless busy.
    Need<void(const QString& title, bool hide)> show_translation_activity_idle{"show_translation_activity_idle"};
    // The same frame during a run: its title, the activity markup and the steps' bar.
    Need<void(const QString& title, const QString& markup, int total_steps)> show_translation_activity_running{"show_translation_activity_running"};
    // The explanation of the chosen mode fitted to its text after a resize.
    Need<void()> fit_mode_explanation{"fit_mode_explanation"};
    // The connection's status line (a markup template and its values).
    Need<void(const QString& markup_template, const QVariantHash& values)> show_connection_status{"show_connection_status"};
    // Ends the connect flow after a browser worker error; true when the error is answered there
    // (Studio unreachable) and the shell has nothing more to do.
    Need<bool(const QString& message)> browser_error_settled{"browser_error_settled"};

    // Ends the running operation (a run or a batch) with that note in the activity line.
    Need<void(const QString& activity_note)> end_operation_after_error{"end_operation_after_error"};

    // ----- Language switch -----
    // The window announces that the widget tree speaks the new language.
    Need<void()> announce_interface_language{"announce_interface_language"};
    // Before the window announces the new language.
    Need<void()> retranslate_before_announcement{"retranslate_before_announcement"};
    // After the announcement, before the guidance and the footer.
    Need<void()> refresh_after_language{"refresh_after_language"};
    // Last of all.
    Need<void()> retranslate_language_cells{"retranslate_language_cells"};
};

}  // namespace vorlenta
