#pragma once
// Localization run controller: one video's run over its phases (start checks, dispatch with the
// payloads built at that moment, live progress, chaining with the final retry pass, pause and stop,
// the run summary). The run's fields live in the window's shared state (MainWindowState).
//
// The video queue builds on this class: its members below are the queue's entry points and hooks,
// which do nothing here and are overridden by the queue's controller.

#include <QString>

#include <optional>

#include "core/base/json_text.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/run_payloads.h"
#include "core/runs/run_summary.h"
#include "gui/main_window/window_controller.h"

namespace vorlenta {

// Why the last call of start_selected_automation did not start a run: the number of the failed
// check (1 to 10, 0 when the confirmation was declined or a run started) and the refusal text shown
// (empty for the silent checks 6, 7 and 8).
struct StartRefusal {
    int check = 0;
    QString text;
};

class RunController : public WindowController {
public:
    using WindowController::WindowController;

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
