#pragma once
// What the frame's footer, activity frames and heartbeat show of the work under way: the run fills
// its clock, phases and note, the scan whether a video's scan goes on, the channel session the opened
// video (the window composes them, one area after the other).

#include <QString>

#include <optional>

namespace vorlenta {

struct WorkFacts {
    bool automation_running = false;
    bool automation_paused = false;
    bool video_batch_running = false;
    bool scan_loading = false;
    bool stop_requested = false;          // the run was asked to stop
    double batch_started_at = 0.0;        // 0: not recorded
    double workflow_started_at = 0.0;     // 0: not recorded
    double last_progress_at = 0.0;        // 0: no progress line yet
    std::optional<double> paused_at;      // the run clock held since then
    double paused_seconds = 0.0;          // paused time already counted
    QString activity_note;                // the run's activity line: Russian source, or already in the interface language
    bool run_reaches_openai = true;       // the run's routes may send requests to OpenAI
    // While the worker's last record says that Studio holds the run's publish click of a language
    // and its row is read: that language as the window names it (empty: not named).
    std::optional<QString> held_publish_language;
    bool held_publish_metadata = false;  // the held click is of the title and description (else the subtitles)
    double held_publish_until = 0.0;     // when Studio's hold ends
    int total_steps = 0;
    int phase_index = -1;
    int phase_count = 0;
    QString current_video_id;

    bool run_going() const { return automation_running || video_batch_running; }
};

}  // namespace vorlenta
