#pragma once
// Localization run controller: one video's run over its phases (start checks, dispatch with the
// payloads built at that moment, live progress, chaining with the final retry pass, pause and stop,
// the run summary). The run's fields live in the window's shared state (MainWindowState).
//
// The video queue builds on this class: its members below are the queue's entry points and hooks,
// which do nothing here and are overridden by the queue's controller.

#include <QString>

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
#include "gui/main_window/area_needs.h"
#include "gui/main_window/window_controller.h"

namespace vorlenta {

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

// What the last scan of the opened video says, as a run's checks read it.
struct OpenedVideoScan {
    bool safe = false;     // the table and the full catalog passed the safe comparison
    bool loading = false;  // a scan is under way
    bool has_rows = false;
    bool source_captions_pending = false;  // Studio is still making the source captions
    Json pending_metadata_targets = Json::array();
    Json pending_metadata_deferred_targets = Json::array();
    Json pending_caption_targets = Json::array();
};

// What the run asks of the other areas of the window. The window fills every member; an unset one
// answers empty (false, zero, nothing) and does nothing.
struct RunNeeds {
    // The channel: the opened video, the profile, the browser worker, the videos and the queue's table.
    std::function<OpenedVideo()> opened_video;
    std::function<QString()> workspace_profile_id;
    std::function<browser::BrowserWorkerInterface*()> browser_worker;
    std::function<void()> ensure_browser_worker;
    std::function<std::vector<VideoItem>()> selected_videos;
    std::function<std::vector<VideoItem>()> loaded_videos;
    std::function<Json()> profile_settings_snapshot;
    std::function<void(const VideoItem&)> open_batch_video;
    std::function<void()> refresh_profile_choice;
    std::function<void()> refresh_batch_resume_button;
    std::function<void()> refresh_queue_reorder_buttons;
    std::function<void(int direction)> move_queue_item;
    std::function<void()> remove_queue_item;
    // The scan: what it says of the opened video, the languages Studio holds, the language rows.
    std::function<OpenedVideoScan()> opened_video_scan;
    std::function<HeldLanguages(bool metadata_on, bool captions_on)> held_languages;
    std::function<QString()> studio_source_language_name;
    // Marks the row of `target` queued when it carries a stale verdict of an earlier run.
    std::function<void(const AutomationPhasePlan& phase, const LanguageTarget& target)> mark_stale_row_queued;
    std::function<void(bool loading)> set_scan_loading;
    // The source SRT buttons of the translation extras.
    std::function<void()> import_source_srt;
    std::function<void()> download_source_srt;
    std::function<void()> upload_source_srt;
    // The run's activity panel of the translation tab: shown for a run, hidden when the window is
    // idle, and its "Видео 2 из 3" (place 0: hidden).
    std::function<void()> show_run_activity;
    std::function<void()> hide_run_activity;
    std::function<void(int place, int count)> show_queue_place;
    // The routing: the routes, the languages and the plan of the ticked sides, the test mode.
    std::function<QString()> title_provider;
    std::function<QString()> description_provider;
    std::function<QString()> subtitle_provider;
    std::function<bool(const Json& code, const QString& phase)> phase_language_allowed;
    std::function<selection::PhaseRules()> phase_language_rules;
    std::function<std::vector<Json>()> language_choices;
    std::function<AutomationPlan()> workflow_plan;
    std::function<bool()> uses_api_for_subtitles;
    std::function<bool()> single_language_test;
    std::function<void()> refresh_action_buttons;
    std::function<void()> refresh_language_summary;
    std::function<void(const QString& setting_key, bool checked)> translation_option_changed;
    std::function<void()> open_language_choice;
    std::function<void(int index)> translation_profile_changed;
    std::function<void(int index)> subtitle_route_changed;
    std::function<QString()> translation_profile_info;
    std::function<QString()> subtitle_route_info;
    // The keys: the key a run needs, the Claude models, the usage line.
    std::function<bool()> key_missing;
    std::function<void()> guide_to_key;
    std::function<void()> open_provider_setup;
    std::function<bool()> confirm_claude_models;
    std::function<QString()> smart_ai_provider;
    std::function<bool()> uses_claude;
    std::function<void()> refresh_usage_display;
    std::function<void()> open_openai_billing;
    // The dictionary: the rules and the style guide a run carries.
    std::function<Json()> dictionary_rules;
    std::function<Json()> style_guide;
    // The shell: the end of an operation that a queue's interruption leaves to the user.
    std::function<void(const QString& activity_note)> end_running_operation;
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

    // ----- Start (run_controller_start.cpp) -----
    // Checks the choices, asks for confirmation when `confirm`, sets the run up and sends the first
    // phase at once. True when the run started; a refusal leaves every run field unchanged and is
    // described by _last_start_refusal.
    virtual bool start_selected_automation(bool confirm = true);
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

    // ----- Pause and stop (run_controller.cpp) -----
    virtual void toggle_automation_pause();
    virtual void stop_automation();
    // A stop sent to a worker that has not answered within this time ends the run the window shows.
    static constexpr int STOP_ANSWER_TIMEOUT_MS = 30000;
    // The current worker's thread has ended: a run still going gets no answer any more and ends here.
    virtual void _worker_thread_ended();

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

signals:
    // A run has started: its controls are locked.
    void run_started();
    // A run's results are final (its languages done are no longer to do), before its end is shown.
    void run_ending();
    // A run outside a queue has ended: its controls are back for the user.
    void run_ended();
    // The user's stop is accepted and waits for the worker's answer.
    void stop_pending();
    // A run reported the live progress of a language.
    void live_progress(const QString& phase, const QString& code, const QString& name, const QString& status,
                       const QString& message);
    // A queue of videos has started: the video choice and the routes are locked.
    void video_batch_started();
    // The run of one video inside a queue has ended; the queue goes on.
    void batch_video_run_ended();
    // A queue has ended (its own language choice already gone): the controls are back for the user.
    void video_batch_ended();
    // The ended queue's videos are gone, the queue's selection with them.
    void video_batch_cleared();

protected:
    // The languages of the ticked sides that the run is asked to do and Studio already holds, by the
    // current scan: the run's summary and a queue's result of a video with nothing to do count them
    // as already there.
    HeldLanguages _held_languages(bool metadata_on, bool captions_on) const;
    // Notes the refusal of the start by `check` with the text shown (none for a silent check); always false.
    bool refuse(int check, const QString& text = {});
    StartRefusal last_refusal_;

private:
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
