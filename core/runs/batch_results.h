#pragma once
// The records of a multi-video queue that need no window: the result of each video (its run, a
// failed scan, nothing to do, and what the final rescan adds), the counts and the report record at
// the end, the confirmation preview of a new queue, and the rebuild of a stored queue on a resume
// with the position it starts from. Plain functions; nothing here throws on bad stored data.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/base/json_text.h"
#include "core/runs/run_summary.h"
#include "core/studio/videos/video_item.h"

namespace vorlenta::batch {

// The confirmation lists this many videos, then "…ещё N".
inline constexpr int PREVIEW_LIMIT = 12;
// The source of a rebuilt queue entry that is not in the loaded channel list.
inline const QString SAVED_QUEUE_SOURCE = QStringLiteral("Сохранённая очередь");
// The message of a video that had nothing left to do.
inline const QString NOTHING_TO_DO_MESSAGE = QStringLiteral("Для выбранных настроек недостающих переводов нет.");

// A text on one line: every line break becomes one space.
QString one_line(const QString& text);

// The result of a video whose run ended (done or stopped). `metadata` and `captions` are the run's
// folded results (null or a non-map gives an empty map); `phase_results` are the run's phase results,
// as a map from phase id or as a list of results naming their phase, of which the catch-up and the
// two final retries are copied beside the folded ones. A run not stopped that a phase ended with a
// full disk or with the service browser's loss gets `cut_short` (the full disk first).
Json run_result(const QString& video_id, const QString& title, const Json& metadata, const Json& captions, bool cancelled,
                const QString& summary, const Json& phase_results);
// A video that could not be run safely; `title` falls back on the id.
Json scan_failure_result(const QString& video_id, const QString& title, const QString& message);
// A video whose plan came out empty; the title is kept as it is, even empty. The chosen languages
// Studio already held are each side's "already", and those left out its "unavailable" and
// "excluded", as a run's summary counts them.
Json nothing_to_do_result(const QString& video_id, const QString& title, const HeldLanguages& held = {});
// What the final rescan found, added to the last result when it is that video's; false (nothing
// changed) otherwise.
bool complete_with_final_scan(Json& results, const QString& video_id, long long remaining_metadata,
                              long long remaining_captions, bool scan_safe, const QString& source_language);

// The given results that are records, copied in order; anything else gives an empty list.
Json record_results(const Json& results);

struct BatchCounts {
    long long total_requested = 0;
    long long processed = 0;  // every result
    long long finished = 0;   // the results not stopped and not cut short
    // The place (from 1) of the video whose run a full disk or the browser's loss cut short; 0: none.
    long long cut_short_at = 0;
};
BatchCounts batch_counts(const Json& results, long long total_requested);
// The ids of the videos whose results are unfinished (batch_video_unfinished), in queue order.
QStringList unfinished_video_ids(const Json& results);
// The ids of the videos whose results are done: not stopped and not unfinished, in queue order.
QStringList done_video_ids(const Json& results);
// The user's text of the full disk that ended the run of a video (its phase results'), empty when none did.
QString full_disk_of_run(const Json& phase_results);
// The record written beside the report text.
Json report_record(bool cancelled, const QString& profile_id, const BatchCounts& counts, const Json& results);

// The stored form of the queue's videos: `index`, `video_id`, `title`.
Json video_records(const std::vector<VideoItem>& videos);
// "1. title" per video for the first PREVIEW_LIMIT, then "…ещё N" for the rest.
QString queue_preview(const std::vector<VideoItem>& videos);

// A stored number as an integer: whole numbers as they are, other numbers cut toward zero, true and
// false as 1 and 0, a text of digits (with an optional sign, surrounding white space allowed) read;
// nothing for anything else (null, a list, a map, any other text, infinity).
std::optional<long long> to_integer(const Json& value);
// Where a resume of the stored queue starts: its `next_index` (0 when missing or null), at least 0;
// nothing when the stored value does not convert.
std::optional<long long> resume_start_position(const Json& stored);
// The stored queue's videos as queue entries: non-records and blank ids are dropped; an id of the
// loaded channel list gives that video, any other a new one with the stored index (position + 1
// when missing, null, 0 or not a number), the stored title (the id when empty) and the saved-queue
// source.
std::vector<VideoItem> rebuild_queue(const Json& stored_videos, const std::vector<VideoItem>& loaded);
// The place in the rebuilt queue of the stored position `stored_position`: the entries dropped before
// it are not counted, so the first video stored at or after that position is where a resume starts.
long long rebuilt_position(const Json& stored_videos, long long stored_position);

// Where a resume starts again after a worker error ended the queue at `index`: that video, unless
// its result was already recorded while its final rescan was awaited, then the next one (never past
// the queue).
long long error_resume_index(int index, bool final_scan_pending, const Json& results, const QString& current_video_id,
                             long long queue_length);

}  // namespace vorlenta::batch
