#pragma once
// The multi-video queue in the window, on top of the run controller: starting a queue of the selected
// videos or resuming the stored one, taking video after video (open, scan, run or skip, final
// rescan), the checkpoints around every video, the stop request, the hand-over of a run that ended
// inside the queue, and the end with its report. The queue fields are the run controller's state; the
// stored record goes through VideoBatchStore.
//
// Steps are chained by single-shot timers on the window's timer seam and by the worker's scans; no
// step waits. Every entry runs on the GUI thread.

#include <QString>

#include <vector>

#include "core/base/json_text.h"
#include "core/studio/videos/video_item.h"
#include "gui/main_window/run/run_controller.h"

namespace vorlenta {

class BatchController : public RunController {
public:
    using RunController::RunController;

    // The delays of the queue's own timers.
    static constexpr int FIRST_VIDEO_DELAY_MS = 200;
    static constexpr int NEXT_VIDEO_DELAY_MS = 350;
    static constexpr int STOPPED_FINISH_DELAY_MS = 100;
    // The cause the stored queue names when the window's close cut it off.
    static constexpr const char* CLOSE_CAUSE = "window_closed";
    // The cause the stored queue names when a full disk ended a video's run.
    static constexpr const char* DISK_FULL_CAUSE = "disk_full";
    // The cause it names when the service browser went away during a video's run.
    static constexpr const char* BROWSER_LOSS_CAUSE = "browser_lost";
    // What the queue's report and its box open with when the service browser's loss ended it.
    static constexpr const char* BROWSER_LOSS_ENDED_QUEUE_TEXT =
        "Служебный браузер закрыт или неожиданно остановился. Очередь прервана на этом видео; следующий запуск "
        "продолжит её с него.";

    // ----- Start and resume (batch_controller.cpp) -----
    void start_video_batch() override;
    void resume_video_batch() override;
    virtual void _begin_video_batch(const std::vector<VideoItem>& videos, const Json& results, long long start_index,
                                    bool resumed);

    // ----- Progression (batch_controller.cpp) -----
    virtual void _start_next_batch_video();
    void _handle_video_batch_scan_ready(const QString& video_id) override;
    virtual void _append_batch_scan_failure(const QString& message);
    virtual void _checkpoint_video_batch_after_video();
    void stop_video_batch() override;
    // A queue that the user did not stop is checkpointed at the video under way, with the close noted.
    void _window_closing() override;

    // ----- The end with its report, and a run's end inside the queue (batch_controller_finish.cpp) -----
    virtual void _finish_video_batch(bool cancelled);
    void _finish_run_inside_batch(const RunSummary& summary, bool cancelled) override;

protected:
    // Runs the opened video; a refused start fails the video with the refusal's text and goes on,
    // while a missing key or a declined Claude model (which need the user) interrupts the queue.
    void run_current_video();
    void start_next_later();

private:
    // The end of a queue (batch_controller_finish.cpp): the run's controls back for the user and the
    // queue's own language choice gone; then, after the report, the queue's videos and results emptied.
    void release_controls_after_batch();
    // The video a full disk or the browser's loss (`cause`) cut short is where the next start
    // resumes: the stored queue, where it can still be written, points at it without its result.
    void checkpoint_video_batch_at_cut_short(const char* cause);
    void clear_finished_batch();
};

}  // namespace vorlenta
