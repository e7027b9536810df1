#pragma once
// The facts the guided mode's rule reads: the run, the channel session, the scan, the keys and the
// frame each fill their own (the window composes them, one area after the other), and the frame's
// guidance decides the step from them (shell/guidance.h).

#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace vorlenta {

// Why the last run of one video ended before its plan did.
enum class CutShortCause { None, Stopped, BrowserGone };

// The last queue that ran to its end or that the user stopped, until a run or a queue starts again.
struct FinishedQueue {
    QStringList video_ids;      // the queue's videos, none: no queue ended so since
    QString profile_id;         // the channel profile it ran in
    long long finished = 0;     // videos finished (stopped: done), of
    long long requested = 0;    // the videos it was given
    // Of the finished, the videos that failed or were cut short; of a stopped queue, every video not done.
    QStringList unfinished_ids;
    bool stopped = false;       // the user stopped it
};

// Whether that queue, in the active profile, holds every chosen video (none chosen too): the state
// its end left, whether the queue was started or resumed. A choice of only its videos that failed
// or were cut short is one to start again, not the finished queue.
inline bool finished_queue_holds_choice(const FinishedQueue& queue, const QString& active_profile_id,
                                        const QStringList& chosen) {
    if (queue.video_ids.isEmpty() || queue.profile_id != active_profile_id) return false;
    const auto to_start_again = [&queue](const QString& id) { return queue.unfinished_ids.contains(id); };
    if (!chosen.isEmpty() && std::all_of(chosen.begin(), chosen.end(), to_start_again)) return false;
    return std::all_of(chosen.begin(), chosen.end(), [&queue](const QString& id) { return queue.video_ids.contains(id); });
}

// The counts a queue's end is told with, by the guide and by the hint above the video list alike.
struct FinishedQueueCounts {
    long long requested = 0;  // the videos the queue was given
    long long done = 0;
    long long left = 0;       // stopped: the videos not done; run to its end: those that failed or were cut short
};
// A stopped queue: the videos done, and every other video left.
inline FinishedQueueCounts stopped_queue_counts(long long finished, long long requested, long long unfinished) {
    return {requested, finished, unfinished};
}
// A queue run to its end: of the videos it finished, those that failed or were cut short apart.
inline FinishedQueueCounts ended_queue_counts(long long finished, long long requested, long long unfinished) {
    return {requested, std::max(0LL, finished - unfinished), unfinished};
}

// What the rule reads of the window.
struct GuidanceInputs {
    bool automation_running = false;
    bool automation_paused = false;
    bool video_batch_running = false;
    bool ui_busy = false;
    bool scan_loading = false;
    bool browser_authorized = false;
    bool browser_login_pending = false;
    // The connect button (and the sign-in check it becomes) cannot be pressed now, or is folded or
    // scrolled away (the footer's repeats it).
    bool connect_button_disabled = false;
    bool connect_button_out_of_view = false;
    bool video_open = false;         // current_video_id is not empty
    bool videos_loaded = false;      // the channel list holds videos
    int selected = 0;                // videos selected in the table
    bool current_matches = false;    // one selected video, and it is the opened one
    bool translation_scan_safe = false;
    bool resume_offered = false;     // an unfinished queue of this profile, its resume button shown and enabled
    // An unfinished queue of this profile, its resume button offered and enabled on whatever tab: the
    // button's own text as a phrase (i18n::phrase), named by the rows that send the user to it;
    // invalid: no queue to resume. And whether that button's tab is not the one in front.
    QVariant resume_button;
    bool resume_button_on_tab_in_back = false;
    bool on_translation_tab = false;
    bool load_videos_enabled = false;
    bool load_videos_out_of_view = false;  // the list's button is folded or scrolled away
    bool key_missing = false;        // a key the chosen routes need is not stored
    bool gemini_key_missing = false;
    bool claude_key_missing = false;
    bool start_enabled = false;
    // A queue ran to its end and the chosen videos are all of it (none chosen too): its counts.
    bool queue_finished = false;
    long long queue_finished_videos = 0;
    long long queue_requested_videos = 0;
    long long queue_unfinished_videos = 0;  // of the finished, those that failed or were cut short
    bool queue_stopped = false;             // the user stopped that queue: the videos not done are left
    bool disk_full = false;          // the last run ended because the disk was full
    bool start_button_out_of_view = false;  // the start button is folded or scrolled away: the footer's is in view
    bool start_button_on_tab_in_back = false;  // the start button's tab is not the one in front
    // The last run of the opened video, one video alone, was cut short (a stop, the service
    // browser's end) with languages not done: why, and those languages as the interface language
    // names them; and whether that run's summary box is still open.
    CutShortCause cut_short = CutShortCause::None;
    QStringList cut_short_languages;
    int cut_short_not_reached = 0;   // of those, the languages the run never began (not errors)
    bool summary_box_open = false;
    // The languages of the opened video whose publication Studio has not confirmed yet (their cells
    // read "not confirmed"), as the interface language names them.
    QStringList unconfirmed_languages;
    // Of those, the longest a click the last scan found held by Studio may still hold its language:
    // the next run may wait that long for its row (none held: 0).
    double unconfirmed_wait_seconds = 0.0;
};

// What the window gathers of the other areas for the rule.
struct GuidanceFacts {
    GuidanceInputs inputs;          // all but ui_busy, on_translation_tab, resume_offered and the key rows
    bool resume_shown = false;      // the resume button is shown and enabled
    QString active_profile_id;
    QStringList selected_video_ids;  // the chosen videos
    FinishedQueue finished_queue;
};

}  // namespace vorlenta
