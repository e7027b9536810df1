#pragma once
// Localization run controller: one video's run over its phases (start checks, dispatch with the
// payloads built at that moment, live progress, chaining with the final retry pass, pause and stop,
// the run summary). The controller keeps the run's widgets and state.
//
// The video queue builds on this class: its members below are the queue's entry points and hooks,
// which do nothing here and are overridden by the queue's controller.

#include <QFrame>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QScrollArea>
#include <QSplitter>
#include <QString>
#include <QVariantHash>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/run_payloads.h"
#include "core/runs/language_selection.h"
#include "core/runs/run_summary.h"
#include "core/studio/videos/video_item.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/guidance_facts.h"
#include "gui/main_window/guidance_target.h"
#include "gui/main_window/opened_video_scan.h"
#include "gui/main_window/readiness_tone.h"
#include "gui/main_window/video_choice.h"
#include "gui/main_window/window_controller.h"

namespace vorlenta {

class CollapsibleSection;
struct BuildContext;
struct GuidanceFacts;
struct WorkFacts;

namespace browser {
class BrowserWorkerInterface;
}

// The video now opened, as the channel holds it.
struct OpenedVideo {
    QString id;
    QString title;
    QString description;
    QString source_language;
};

// What the run asks of the other areas of the window. The window fills every member; an unset one
// answers empty (false, zero, nothing) and does nothing.
struct RunNeeds {
    // The channel: the opened video, the profile, the browser worker, the videos and the queue's table.
    Need<OpenedVideo()> opened_video{"opened_video"};
    Need<QString()> workspace_profile_id{"workspace_profile_id"};
    Need<browser::BrowserWorkerInterface*()> browser_worker{"browser_worker"};
    Need<void()> ensure_browser_worker{"ensure_browser_worker"};
    Need<std::vector<VideoItem>()> selected_videos{"selected_videos"};
    Need<std::vector<VideoItem>()> loaded_videos{"loaded_videos"};
    Need<Json()> profile_settings_snapshot{"profile_settings_snapshot"};
    Need<void(const VideoItem&)> open_batch_video{"open_batch_video"};
    // The one video chosen opened (outside a queue) when the start finds it not yet opened and scanned.
    Need<void(const VideoItem&)> open_chosen_video{"open_chosen_video"};
    // The profile choice offered again once a run inside a queue has ended.
    Need<void()> show_profile_choice_again{"show_profile_choice_again"};
    // The offer to resume the stored queue shown anew after the run wrote or ended the queue file.
    Need<void()> show_stored_queue_offer{"show_stored_queue_offer"};
    Need<void(int direction)> move_queue_item{"move_queue_item"};
    Need<void()> remove_queue_item{"remove_queue_item"};
    // The scan: what it says of the opened video, the languages Studio holds, the language rows.
    Need<OpenedVideoScan()> opened_video_scan{"opened_video_scan"};
    Need<HeldLanguages(bool metadata_on, bool captions_on)> held_languages{"held_languages"};
    Need<QString()> studio_source_language_name{"studio_source_language_name"};
    // The source SRT line shown for the video being opened (between its title and its details).
    Need<void()> source_srt_status_follows_video{"source_srt_status_follows_video"};
    // Marks the row of `target` queued when it carries a stale verdict of an earlier run.
    Need<void(const AutomationPhasePlan& phase, const LanguageTarget& target)> mark_stale_row_queued{"mark_stale_row_queued"};
    Need<void(bool loading)> set_scan_loading{"set_scan_loading"};
    // The source SRT buttons of the translation extras.
    Need<void()> import_source_srt{"import_source_srt"};
    Need<void()> download_source_srt{"download_source_srt"};
    Need<void()> upload_source_srt{"upload_source_srt"};
    // The run's activity panel of the translation tab: shown for a run, hidden when the window is
    // idle, and its "Видео 2 из 3" (place 0: hidden).
    Need<void()> show_run_activity{"show_run_activity"};
    Need<void()> hide_run_activity{"hide_run_activity"};
    Need<void(int place, int count)> show_queue_place{"show_queue_place"};
    // The routing: the routes, the languages and the plan of the ticked sides, the test mode.
    Need<QString()> title_provider{"title_provider"};
    Need<QString()> description_provider{"description_provider"};
    Need<QString()> subtitle_provider{"subtitle_provider"};
    // Whether the chosen routes may send a request to OpenAI (its titles, descriptions or subtitles).
    Need<bool()> routes_reach_openai{"routes_reach_openai"};
    // The value chosen in the routing's model or route combo of that attribute name (none before
    // it is built).
    Need<std::optional<QString>(ModelRoute route)> chosen_model{"chosen_model"};
    Need<bool(const Json& code, const QString& phase)> phase_language_allowed{"phase_language_allowed"};
    Need<selection::PhaseRules()> phase_language_rules{"phase_language_rules"};
    Need<std::vector<Json>()> language_choices{"language_choices"};
    Need<AutomationPlan()> workflow_plan{"workflow_plan"};
    Need<bool()> uses_api_for_subtitles{"uses_api_for_subtitles"};
    Need<bool()> single_language_test{"single_language_test"};
    // The translation buttons follow the end of a run (stopped, rescanned or done).
    Need<void()> translation_actions_follow_run{"translation_actions_follow_run"};
    // The language choice line filled once its card is built.
    Need<void()> show_language_choice_line{"show_language_choice_line"};
    Need<void(const QString& setting_key, bool checked)> translation_option_changed{"translation_option_changed"};
    Need<void()> open_language_choice{"open_language_choice"};
    Need<void(int index)> translation_profile_changed{"translation_profile_changed"};
    Need<void(int index)> subtitle_route_changed{"subtitle_route_changed"};
    Need<QString()> translation_profile_info{"translation_profile_info"};
    Need<QString()> subtitle_route_info{"subtitle_route_info"};
    // The keys: the key a run needs, the Claude models, the usage line.
    Need<bool()> key_missing{"key_missing"};
    Need<void()> guide_to_key{"guide_to_key"};
    Need<void()> open_provider_setup{"open_provider_setup"};
    Need<bool()> confirm_claude_models{"confirm_claude_models"};
    Need<QString()> smart_ai_provider{"smart_ai_provider"};
    Need<bool()> uses_claude{"uses_claude"};
    // The usage line filled once its card is built.
    Need<void()> fill_usage_line{"fill_usage_line"};
    Need<void()> open_openai_billing{"open_openai_billing"};
    // The dictionary: the rules and the style guide a run carries.
    Need<Json()> dictionary_rules{"dictionary_rules"};
    Need<Json()> style_guide{"style_guide"};
    // The window: whether it is closing, its activity display and guidance, the translation panes'
    // fit and the save of the layout, the live logs, and the steps its buttons lead to.
    Need<bool()> application_closing{"application_closing"};
    // Whether the workspace's tabs are built (a scanned video is brought into view only then).
    Need<bool()> workspace_tabs_built{"workspace_tabs_built"};
    // The window's activity display, its guidance and the live logs follow the run's state.
    Need<void()> activity_display_follows_run{"activity_display_follows_run"};
    Need<void()> guidance_follows_run{"guidance_follows_run"};
    Need<void()> fit_localization_panes{"fit_localization_panes"};
    Need<void()> schedule_layout_save{"schedule_layout_save"};
    Need<void()> live_logs_follow_run{"live_logs_follow_run"};
    Need<void()> open_translation_step{"open_translation_step"};
    Need<void()> open_advanced_settings{"open_advanced_settings"};
};


// Why the last call of start_selected_automation did not start a run: the number of the failed
// check (1 to 10, 0 when the confirmation was declined or a run started) and the refusal text shown
// (empty for the silent checks 6, 7 and 8).
struct StartRefusal {
    int check = 0;
    QString text;
};

class RunController : public WindowController {
    Q_OBJECT
public:
    using WindowController::WindowController;

    // What the run asks of the other areas; filled by the window.
    RunNeeds needs;
    // Lets go of the widgets (the window's widget tree is being destroyed).
    void forget_widgets() { widgets_ = Widgets{}; }

    // ----- Start (run_controller_start.cpp) -----
    // Checks the choices, asks for confirmation when `confirm`, sets the run up and sends the first
    // phase at once. True when the run started; a refusal leaves every run field unchanged and is
    // described by _last_start_refusal.
    virtual bool start_selected_automation(bool confirm = true);
    // The start button (and the guide's start): with a key missing the user is taken to its set-up;
    // several chosen videos start a queue; one chosen video not yet opened, or not safely scanned, is
    // opened first; else the opened video's run starts.
    void start_chosen_videos();
    const StartRefusal& _last_start_refusal() const { return last_refusal_; }
    // Marks the planned targets whose rows carry a stale verdict of an earlier run as queued.
    virtual void _mark_workflow_targets_queued(const AutomationPlan& phases);

    // ----- Dispatch and finish (run_controller.cpp) -----
    virtual void _start_next_workflow_phase();
    virtual void _finish_selected_automation(bool cancelled);
    // Ends the run when the phase at `position` ("2/3") could not be sent to a worker.
    void _fail_unsent_phase(const AutomationPhasePlan& phase, const QString& position);
    // The window's choices that the payloads carry, read now.
    virtual RunChoices _run_choices() const;
    // Every run field back at its idle value but the activity note and the times.
    void _reset_run_fields();
    // The pause and stop buttons with their own texts and looks (not paused, no stop pending),
    // enabled or not.
    void _reset_pause_and_stop_buttons(bool enabled);

    // ----- Progress, completion and the final retry pass (run_controller_progress.cpp) -----
    // The Translation tab's "Видео 2 из 3" while a queue runs; hidden otherwise.
    void _show_queue_place();
    virtual void _automation_progress(const Json& record);
    virtual void _automation_finished(const Json& result);
    virtual bool _append_final_reconciliation_if_needed();

    // ----- The read after the browser's return or a stop (run_controller_later_read.cpp) -----
    // The service browser is connected again, or a stopped run has ended: the languages the last run
    // left not confirmed because the user closed the browser or stopped the run are read once.
    void read_unconfirmed_when_browser_back();
    // What that read found: the record is the worker's; the table, the stage line, the summary box
    // (while it is open) and the log follow it here.
    void _publications_read(const Json& outcome);

    // ----- Pause and stop (run_controller.cpp) -----
    virtual void toggle_automation_pause();
    virtual void stop_automation();
    // The footer's stop: the run of one video, else a queue going on, is stopped.
    void stop_current_work();
    // A stop sent to a worker that has not answered within this time ends the run the window shows.
    static constexpr int STOP_ANSWER_TIMEOUT_MS = 30000;
    // The current worker's thread has ended: a run still going gets no answer any more and ends here.
    virtual void _worker_thread_ended();

    // ----- Translation set-up header (translation_setup_header.cpp) -----
    // The header text while idle, the display name of a route, the route line of the start question.
    QString _translation_setup_header_text() const;
    QString _provider_display_name(const QString& provider, const QString& component) const;
    QString _execution_route_summary() const;
    void _translation_setup_toggled(bool expanded);
    void _translation_extras_toggled(bool expanded);
    void _toggle_translation_video_details(bool expanded);
    void _collapse_translation_setup_for_run();
    void _restore_translation_setup_header();

    // ----- The widget build (video_queue_panel.cpp, run_settings_panel.cpp, run_controls_panel.cpp) -----
    // The rest of the video tab and the empty translation tab; the run settings section; the extras,
    // the phase and language choice, the run buttons and the progress rows.
    void build_video_queue_panel(BuildContext& context);
    void build_run_settings_panel(BuildContext& context);
    void build_run_controls_panel(BuildContext& context);
    // Whether the translation tab's splitter, which the frame lays out, is built.
    bool translation_splitter_built() const { return widgets_.localization_splitter != nullptr; }
    // The scroll area of the control pane, built when the table's pane is placed beside it.
    void build_controls_scroll();
    // Scrolls the control pane so that `widget`, one of its cards, is in sight.
    void show_in_translation_controls(QWidget* widget, int x_margin, int y_margin);

    // ----- What the other areas ask and show through the run's widgets (run_display.cpp) -----
    // Whether a run of one video, a paused one, a queue, or either of the two is going on.
    bool automation_running() const { return state_.automation_running; }
    bool automation_paused() const { return state_.automation_paused; }
    bool video_batch_running() const { return state_.video_batch_running; }
    bool run_in_progress() const { return state_.automation_running || state_.video_batch_running; }
    // The language rule and the per-phase rules frozen at a queue's start, while that queue runs.
    std::optional<Json> batch_language_selection() const;
    std::optional<Json> batch_phase_language_selection() const;
    // The place of the queue's current video in the queue, as "3/7".
    QString batch_queue_place() const;
    // The phase ticks (false before they are built).
    bool metadata_ticked() const;
    bool captions_ticked() const;
    // Whether the run settings' phase tick and subtitle route are built.
    bool run_settings_built() const { return widgets_.metadata_check && widgets_.subtitle_provider_combo; }
    // The chosen translation profile (empty before the combo is built or when none is chosen).
    bool translation_profile_built() const { return widgets_.openai_profile_combo != nullptr; }
    QString translation_profile() const;
    // Shows that profile, and that subtitle route, in its combo without running the combo's change
    // handler; nothing before the combo is built.
    void show_translation_profile(const QString& profile);
    void show_subtitle_route(const QString& route);
    // The profile and subtitle route, and the two phase ticks, as the settings store holds them now
    // (after a profile switch or reset), shown with the widgets' signals blocked.
    void show_stored_profile_and_route();
    void show_stored_phase_choice();
    // The start button: built, enabled, its text (the selected videos' count for a queue), enabled or not.
    bool start_button_built() const { return widgets_.start_button != nullptr; }
    bool start_enabled() const;
    void show_start_text(const QString& text);
    void show_start_text_for_videos(std::size_t count);
    void enable_start(bool enabled);
    // The phase ticks, and the pause and stop buttons, enabled or not.
    void enable_phase_checks(bool enabled);
    void enable_pause_and_stop(bool enabled);
    // The browser closed before the connection: the start is locked, and a run of one video it left
    // has its fields reset and its controls back to idle (run_dropped_after_browser_closed).
    void end_run_after_browser_closed();
    // Whether the offer to resume a stored queue is shown and can be clicked.
    bool resume_offered() const;
    // The run's part of what the frame's footer and activity frames show (its flags, clock, phases and
    // note), and of the guidance rule's facts (its flags, the resume offer and the start button).
    void add_facts(WorkFacts& work) const;
    void add_facts(GuidanceFacts& facts) const;
    // The stage line's text (none before it is built) and the steps done by the progress bar.
    std::optional<QString> stage_text() const;
    int steps_done() const;
    // The language choice line and its button.
    bool language_selection_line_built() const { return widgets_.language_selection_summary != nullptr; }
    bool language_choice_built() const { return widgets_.language_selection_button != nullptr; }
    void show_language_selection_line(const QString& shown_text, const QString& tooltip);
    void lock_language_choice(bool locked);
    // The opened video's card: while it loads, after its scan, with no video, and for a queue.
    // While it loads: its title line, the source SRT line and its details (a queue's place).
    void show_video_loading(const VideoItem& video, bool batch, const QString& place);
    void show_loading_video(const QString& title, const QString& video_id);
    void show_loading_details(bool batch, const QString& place);
    void show_original_title(const QString& title);
    void show_scan_summary(const QString& source_template, const QVariantHash& values);
    // With no video chosen: the card says so unless the language table still shows rows, and the
    // SRT line asks for a video.
    void show_no_video(bool language_table_empty);
    void show_queue_settings_lines(int count);
    // The source SRT status line and its transfer buttons.
    std::optional<QString> srt_status_line() const;
    void show_srt_status(const QString& text);
    void show_srt_status_formatted(const QString& source_template, const QVariantHash& values);
    void lock_srt_transfer_button(const QString& kind);
    void show_source_srt_group(bool visible);
    bool source_srt_buttons_built() const { return widgets_.import_srt_button != nullptr; }
    void enable_source_srt_buttons(bool import_enabled, bool download_enabled, bool upload_enabled);
    // The route choices, the mode's explanation, the readiness line and the settings button.
    void enable_translation_profile_choice(bool enabled);
    void enable_subtitle_route_choice(bool enabled);
    bool profile_explanation_built() const { return widgets_.easy_profile_explanation_label != nullptr; }
    void show_profile_explanation(const QString& text, const QString& tooltip);
    void fit_profile_explanation();
    bool readiness_line_built() const { return widgets_.easy_openai_state_label != nullptr; }
    void show_readiness_line(const QString& text, ReadinessTone tone);
    void fit_advanced_settings_button();
    // The run settings' header with the chosen mode and route (when the section is built).
    void show_idle_setup_header();
    // The card that asks for a missing key: built, shown or hidden (true when that changed it), and
    // its texts and button.
    bool key_card_built() const { return widgets_.openai_key_required_card != nullptr; }
    bool show_key_card(bool shown);
    void show_key_card_texts(const QVariant& reason, const QString& title, const QString& button_text, bool button_enabled);
    // The usage line and the Claude balance button.
    bool usage_line_built() const { return widgets_.openai_usage_label != nullptr; }
    void show_usage_line(const QString& text);
    void show_claude_billing_button(bool visible);
    // The run's clock and activity note as the shell keeps them.
    void keep_pause_clock(std::optional<double> paused_at, double paused_seconds);
    int next_activity_frame() { return state_._workflow_activity_frame++; }
    void note_progress(const QString& note, double at);
    // Ends what a worker error or an interruption by the service browser leaves unanswered: the
    // opening or scan of a video and a source-SRT transfer (through operation_interrupted), a run with
    // its controls, a queue (checkpointed at its current video for resume). `activity_note` is the
    // run activity line left behind.
    void end_running_operation(const QString& activity_note);
    // An operation's error ended the run: its fields back to idle with `activity_note` shown; a queue's
    // fields (its results kept for the checkpoint) and its status line.
    void end_interrupted_run(const QString& activity_note);
    void end_interrupted_batch();
    void show_batch_interrupted();
    // The queue's controls as the channel's choice of videos sets them: the count of chosen videos,
    // the queue's entries in their order with the entry `select_index` current (clamped; the first
    // when none), the reorder buttons, the queue's buttons and the offer to resume a stored queue
    // (`place`: its {video} and {videos}; none when no stored queue belongs to the profile).
    void show_chosen_video_count(int count);
    void show_video_queue(const std::vector<VideoItem>& queue, std::optional<int> select_index);
    void refresh_queue_reorder_buttons();
    // The queue entry the user made current (-1: none; none before the queue is built).
    std::optional<int> current_queue_entry() const;
    void show_batch_controls(const VideoChoice& choice);
    void offer_queue_resume(const std::optional<QVariantHash>& place, bool signed_in);

    // ----- The window's close -----
    // Called by the close sequence before the worker is stopped: a queue cut off by the close keeps
    // the video under way to be resumed from (nothing here; the queue's controller does it).
    virtual void _window_closing() {}

    // ----- The video queue: entry points and hooks -----
    virtual void start_video_batch() {}
    virtual void resume_video_batch() {}
    virtual void stop_video_batch() {}
    // A running queue goes on with the video once its scan is published.
    virtual void _handle_video_batch_scan_ready(const QString& /*video_id*/) {}
    // The finish of a run inside a queue, after the summary is built: records the video, resets the
    // run and moves the queue on.
    virtual void _finish_run_inside_batch(const RunSummary& /*summary*/, bool /*cancelled*/) {}

    // The visible text of the translation profile combo, the chosen subtitle route (empty when none is
    // chosen) and its visible text; none, or empty, before the combo is built.
    std::optional<QString> translation_profile_text() const;
    QString subtitle_route() const;
    std::optional<QString> subtitle_route_text() const;
    // The user is guided to the card that asks for a missing key: it is shown, and the guidance points
    // at its setup button, which takes the focus. False when the card is not built.
    bool guide_to_key_card();
    // Scrolls the control pane, and the window's page too when `whole_window`, so that the key card is
    // in sight; nothing while it is hidden or not built.
    void bring_key_card_into_view(bool whole_window);
    // ----- The video tab's activity group as the frame's busy display shows it (run_display.cpp) -----
    // Shown, hidden, and its text (markup already in the interface language).
    void show_video_activity_frame();
    void hide_video_activity_frame();
    void show_video_activity_markup(const QString& markup);
    // The run controls' scroll pane and the scan's table pane (`context.translation_table_panel`) in
    // the translation tab's splitter; the window then adds the tab among the workspace's pages and tells
    // the run where it lies. Whenever that tab is shown again (`shown_index`), the panes are fitted
    // anew. The selected video's line brought into view.
    void place_translation_panes(BuildContext& context);
    void translation_tab_placed(int index) { translation_tab_index_ = index; }
    void workspace_tab_shown(int shown_index);
    void bring_selected_video_into_view();
    // A video scanned outside a queue: the translation tab shown and its selected video's line
    // brought into view (nothing before the tabs are built).
    void bring_scanned_video_into_view();
    // The translation tab's splitter as the frame lays it out: its upper pane fitted to the run
    // settings, its state to save (none before it is built), a saved state (empty: none) or `defaults`.
    void fit_translation_panes();
    std::optional<QByteArray> translation_splitter_state() const;
    void restore_translation_splitter(const QByteArray& stored, const QList<int>& defaults);

signals:
    // A run has started: its controls are locked.
    void run_started();
    // A run's results are final (its languages done are no longer to do), before its end is shown.
    void run_ending();
    // A run outside a queue has ended: its controls are back for the user.
    void run_ended();
    // A run reported the live progress of a language.
    void live_progress(const QString& phase, const QString& code, const QString& name, const QString& status,
                       const QString& message);
    // A queue of videos has started: the video choice and the routes are locked.
    void video_batch_started();
    // A queue has ended (its own language choice already gone): the controls are back for the user.
    void video_batch_ended();
    // The ended queue's videos are gone, the queue's selection with them.
    void video_batch_cleared();
    // An error or the service browser cut off the operation under way: the opening or scan of a video
    // and a source-SRT transfer end, the video choice is offered again.
    void operation_interrupted();
    // The run's side of the cut-off operation is ended (a queue's checkpoint written): the controls
    // are back for the user.
    void interrupted_operation_ended(bool batch_was_running);
    // The browser closed before the connection and ended the run of one video that was going.
    void run_dropped_after_browser_closed();

public:
    // The run's widgets, made by the build functions below; each is null until the build makes it
    // and carries its field's name as its attribute name.
    struct Widgets {
        // ----- Video queue and activity groups -----
        i18n::QLabel* video_selection_label = nullptr;
        i18n::QPushButton* resume_video_batch_button = nullptr;
        i18n::QPushButton* review_settings_button = nullptr;
        i18n::QPushButton* start_video_batch_button = nullptr;
        i18n::QPushButton* stop_video_batch_button = nullptr;
        i18n::QLabel* video_batch_status_label = nullptr;
        i18n::QGroupBox* video_queue_group = nullptr;
        i18n::QTableWidget* video_queue_table = nullptr;
        i18n::QPushButton* video_queue_up_button = nullptr;
        i18n::QPushButton* video_queue_down_button = nullptr;
        i18n::QPushButton* video_queue_remove_button = nullptr;
        i18n::QProgressBar* video_batch_progress = nullptr;
        i18n::QGroupBox* video_activity_group = nullptr;
        i18n::QLabel* video_activity_label = nullptr;
        i18n::QProgressBar* video_activity_progress = nullptr;
        QSplitter* localization_splitter = nullptr;
        QWidget* translation_controls = nullptr;
        QScrollArea* translation_controls_scroll = nullptr;

        // ----- Translation tab: setup and route -----
        CollapsibleSection* translation_setup_section = nullptr;
        i18n::QLabel* selected_video_label = nullptr;
        i18n::QToolButton* video_details_button = nullptr;
        QWidget* video_details_widget = nullptr;
        i18n::QLabel* original_title_label = nullptr;
        i18n::QLabel* summary_label = nullptr;
        i18n::QComboBox* openai_profile_combo = nullptr;
        QWidget* easy_mode_label = nullptr;
        i18n::QComboBox* subtitle_provider_combo = nullptr;
        QWidget* easy_subtitles_label = nullptr;
        i18n::QLabel* easy_profile_explanation_label = nullptr;
        i18n::QLabel* easy_openai_state_label = nullptr;
        i18n::QPushButton* advanced_settings_button = nullptr;
        QFrame* openai_key_required_card = nullptr;
        i18n::QLabel* openai_key_required_title = nullptr;
        i18n::QLabel* openai_key_required_reason = nullptr;
        i18n::QPushButton* openai_key_setup_button = nullptr;

        // ----- Translation tab: extras and run controls -----
        CollapsibleSection* translation_extras_section = nullptr;
        i18n::QGroupBox* srt_source_group = nullptr;
        i18n::QLabel* srt_source_status_label = nullptr;
        i18n::QPushButton* import_srt_button = nullptr;
        i18n::QPushButton* download_srt_button = nullptr;
        i18n::QPushButton* upload_source_srt_button = nullptr;
        i18n::QLabel* openai_usage_label = nullptr;
        i18n::QPushButton* openai_billing_button = nullptr;
        i18n::QPushButton* anthropic_billing_button = nullptr;
        i18n::QCheckBox* metadata_check = nullptr;
        i18n::QCheckBox* captions_check = nullptr;
        i18n::QLabel* language_selection_summary = nullptr;
        i18n::QPushButton* language_selection_button = nullptr;
        i18n::QPushButton* start_button = nullptr;
        i18n::QPushButton* pause_button = nullptr;
        i18n::QPushButton* stop_button = nullptr;
        i18n::QProgressBar* progress_bar = nullptr;
        i18n::QLabel* current_stage_label = nullptr;

    };
    // The run's and the queue's fields with their values at construction. Times are readings of the
    // window's monotonic clock in seconds; 0.0 means "not started".
    struct State {
        // ----- Localization run of one video -----
        bool automation_running = false;
        bool automation_paused = false;
        AutomationPlan _workflow_phases;
        int _workflow_phase_index = -1;
        Json _workflow_results = Json::object();
        bool _workflow_final_reconciliation_added = false;
        int _workflow_total_steps = 0;
        int _workflow_completed_steps = 0;
        bool _workflow_stop_requested = false;
        // The last run ended because the disk was full; until the next start the guide asks for space.
        bool _run_ended_by_full_disk = false;
        // Counts the stops sent to a worker: the wait for an answer belongs to the stop it was armed for.
        int _workflow_stop_serial = 0;
        double _workflow_started_at = 0.0;
        // The routes of the run may send requests to OpenAI (as its start found them).
        bool _workflow_reaches_openai = true;
        // The run's clock stands still while it is paused: when the current pause began (none when not
        // paused) and the paused seconds since the shown clock started (the queue's or the run's).
        std::optional<double> _workflow_paused_at;
        double _workflow_paused_seconds = 0.0;
        // The chosen languages Studio already held when the run started.
        HeldLanguages _workflow_held;
        QString _workflow_activity_note;
        // The worker's last record said that Studio holds the publish click of this language while
        // its row is read: the run waits on Studio until its next record.
        struct HeldPublishWait {
            QString name;
            QString code;
            bool metadata = false;  // the title and description (else the subtitles)
            double until = 0.0;     // when Studio's hold ends
        };
        std::optional<HeldPublishWait> _held_publish_wait;
        int _workflow_activity_frame = 0;
        // The last run's publications that Studio had not confirmed when the user closed the browser
        // or stopped the run, with what its summary was built from, until the one read after the
        // browser's return or the stop.
        struct UnconfirmedPublications {
            QString video_id;
            Json languages = Json::array();  // [{"code", "name"}]
            AutomationPlan phases;
            Json results = Json::object();
            HeldLanguages held;
            i18n::Phrase first_line;
            bool sent = false;
            bool after_stop = false;  // the run was stopped: its rows are read at once
        };
        std::optional<UnconfirmedPublications> _unconfirmed_publications;
        // The read corrected the run's summary on the stage line while its box was open: the line
        // keeps it once the box closes.
        bool _stage_summary_corrected = false;
        // The languages the run began ("<phase>|<code>"): a run-end failure of any other is one the
        // run never reached.
        QSet<QString> _workflow_begun;
        // The last run of one video alone, cut short by a stop or the service browser's end with
        // languages not done, until the next start: while its video is open the guide says what is
        // left of it.
        struct CutShortRun {
            QString video_id;
            CutShortCause cause = CutShortCause::None;
            std::vector<LanguageTarget> languages;  // not done, in the plan's order
            int not_reached = 0;                    // of those, the languages the run never began
        };
        std::optional<CutShortRun> _cut_short_run;
        double _last_progress_at = 0.0;

        // ----- Multi-video batch -----
        bool video_batch_running = false;
        std::vector<VideoItem> _video_batch_queue;
        int _video_batch_index = -1;
        Json _video_batch_results = Json::array();
        bool _video_batch_initial_scan_pending = false;
        bool _video_batch_final_scan_pending = false;
        bool _video_batch_stop_requested = false;
        // The video a resumed queue starts with when the window's close cut it off: its result says so.
        QString _video_batch_closed_video_id;
        // The user's text of what ended the queue's last run (a full disk, the service browser's loss):
        // the queue ends after that video, and the next start resumes at it.
        QString _video_batch_ended_by;
        Json _video_batch_current_phase_results = Json::object();
        std::optional<Json> _video_batch_language_selection;  // the rule frozen at the batch's start
        std::optional<Json> _video_batch_phase_language_selection;  // the per-phase rules frozen then
        double _video_batch_started_at = 0.0;
        // The last queue that ran to its end, until a run or a queue starts again (the guide's).
        FinishedQueue _last_finished_queue;
    };
    State& own_state() { return state_; }
    const State& own_state() const { return state_; }

    // ----- The guide's next step -----
    // The run's widget of `target` marked as the user's next step; the mark taken from the one marked
    // before when `target` is none of the run's.
    void mark_guidance_target(GuidanceTarget target);
    // What the footer shows of the run's widget of `target` (nothing for the other areas' targets).
    GuidanceTargetView guidance_target_view(GuidanceTarget target) const;
    // The footer's action on the run's widget of `target`: its button pressed when enabled.
    void press_guidance_target(GuidanceTarget target);
    // Whether the start button is out of the user's sight: folded away or scrolled out of view.
    bool start_button_out_of_view() const;

protected:
    Widgets widgets_;
    State state_;

    // The languages of the ticked sides that the run is asked to do and Studio already holds, by the
    // current scan: the run's summary and a queue's result of a video with nothing to do count them
    // as already there.
    HeldLanguages _held_languages(bool metadata_on, bool captions_on) const;
    // A finished run's summary on the stage line, on one line in the interface language (a language
    // switch shows it anew), and in the log with " | " between its lines.
    void show_summary_on_stage(const RunSummary& summary);
    void log_summary(const RunSummary& summary);
    // Notes the refusal of the start by `check` with the text shown (none for a silent check); always false.
    bool refuse(int check, const QString& text = {});
    StartRefusal last_refusal_;
    // The translation tab's index among the workspace's pages (-1 until it is placed).
    int translation_tab_index_ = -1;

    // The languages of `summary` that the run left not confirmed after the browser's close or the
    // user's stop, kept for the read of their rows (none: nothing kept).
    void _keep_unconfirmed_publications(const RunSummary& summary, bool cancelled);
    // Keeps what a run of one video that a stop or the browser's end cut short left not done (none
    // kept for a run that ended as planned, or with every language done) (run_controller_cut_short.cpp).
    void _keep_cut_short_run(const AutomationPlan& phases, const RunSummary& summary, bool cancelled);
    // The read after the browser's return corrected the summary of `video_id`'s run: what is left of
    // it follows.
    void _cut_short_run_read(const QString& video_id, const AutomationPlan& phases, const RunSummary& summary);
    // The summary box of the run of one video while it is open.
    QPointer<QMessageBox> summary_box_;

private:
    // The run's widget marked as the next step (none: none of the run's).
    QPointer<QWidget> guided_widget_;
    QWidget* guidance_widget(GuidanceTarget target) const;

    // The start's steps (run_controller_start.cpp).
    // The plan of the run when checks 1 to 10 pass on these ticks; else the refusal is noted (and shown
    // in a message box for all but the silent checks) and there is none.
    std::optional<AutomationPlan> start_plan(bool metadata_on, bool captions_on);
    // Asks the user to start `plan`; true on yes.
    bool confirm_start(const AutomationPlan& plan);
    // Sets the run's fields for `plan` and folds the run settings away; returns the run's step count.
    int set_up_run_fields(const AutomationPlan& plan, bool metadata_on, bool captions_on);
    // The window's controls as a running run of `total` steps shows them.
    void show_run_started(int total);
};

}  // namespace vorlenta
