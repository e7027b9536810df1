#pragma once
// Localization run controller: one video's run over its phases, pause and stop, and the multi-video
// batch with checkpoints and resume. Nothing of it is built yet.

#include "core/base/json_text.h"
#include "gui/main_window/window_controller.h"

namespace vorlenta {

class RunController : public WindowController {
public:
    using WindowController::WindowController;

    virtual void start_selected_automation();
    virtual void toggle_automation_pause();
    virtual void stop_automation();
    virtual void start_video_batch();
    virtual void resume_video_batch();
    virtual void stop_video_batch();
    virtual void _mark_workflow_targets_queued();
    virtual void _automation_progress(const Json& record);
    virtual void _automation_finished(const Json& result);
    // A running batch goes on with the video once its scan is published.
    virtual void _handle_video_batch_scan_ready(const QString& video_id);
};

}  // namespace vorlenta
