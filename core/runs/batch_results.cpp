/*
 * Builds the stored result of each video in a queue, sums the list of results into counts, id
 * lists and a report record, and turns a stored queue back into entries with a place to start
 * from. The builders write the keys, such as `video_id`, `cancelled` and `cut_short`, that the
 * counting, listing and resume functions read back, so a key has to change on both sides. On a
 * resume, resume_start_position gives a place in the stored list and rebuilt_position turns it
 * into a place in the list rebuild_queue makes. No state is kept between calls, and
 * complete_with_final_scan is the only function that changes its argument.
 */
#include "core/runs/batch_results.h"

#include <QHash>

#include <cmath>
#include <limits>

#include "core/base/text_utils.h"
#include "core/runs/video_batch.h"
#include "core/studio/record_values.h"

namespace vorlenta::batch {

namespace {

Json map_or_empty(const Json& value) { return value.is_object() ? value : Json::object(); }

QString title_or_id(const QString& title, const QString& video_id) { return title.isEmpty() ? video_id : title; }

// Each phase result of a run's results, given as a map from phase id or as a list.
template <typename Visit>
void for_each_phase_result(const Json& phase_results, Visit visit) {
    if (!phase_results.is_object() && !phase_results.is_array()) return;
    // Looping over a Json map gives its values, so both forms share this loop and the phase ids
    // used as keys are not seen here.
    for (const Json& result : phase_results) {
        if (result.is_object()) visit(result);
    }
}

// The id of a stored queue entry, empty for an entry the rebuild drops.
QString stored_video_id(const Json& entry) {
    if (!entry.is_object()) return {};
    // An id of white space alone counts as empty. rebuild_queue and rebuilt_position both drop
    // entries by this test; if they differed, a resume would start at the wrong video.
    return strip(field_text(entry, "video_id", FalseText::Empty));
}

// The ids of the results that `keep` takes, each once, in queue order.
template <typename Keep>
QStringList video_ids_where(const Json& results, Keep keep) {
    QStringList ids;
    if (!results.is_array()) return ids;
    for (const Json& item : results) {
        const QString id = field_text(item, "video_id", FalseText::Empty);
        // Repeats are dropped within one list only: a video with one done and one unfinished
        // result appears in both done_video_ids and unfinished_video_ids.
        if (keep(item) && !id.isEmpty() && !ids.contains(id)) ids << id;
    }
    return ids;
}

}  // namespace

QString one_line(const QString& text) {
    QString out = text;
    // The pair has to go first: replaced one character at a time, "a\r\nb" would get two spaces
    // instead of one.
    out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return out;
}

Json run_result(const QString& video_id, const QString& title, const Json& metadata, const Json& captions, bool cancelled,
                const QString& summary, const Json& phase_results) {
    Json result = Json::object();
    result["video_id"] = to_utf8(video_id);
    result["title"] = to_utf8(title_or_id(title, video_id));
    result["metadata"] = map_or_empty(metadata);
    result["captions"] = map_or_empty(captions);
    result["cancelled"] = cancelled;
    result["message"] = to_utf8(one_line(summary));
    // Phase id on the left, key in the result on the right. They differ for the subtitles retry,
    // and a key is absent when its phase gave no result.
    static const std::pair<const char*, const char*> kCopies[] = {
        {"metadata_catchup", "metadata_catchup"},
        {"metadata_final_retry", "metadata_final_retry"},
        {"subtitles_final_retry", "captions_final_retry"},
    };
    // A later result of the same phase replaces an earlier one, as in the run's own filing.
    auto copy = [&result](const std::string& phase, const Json& phase_result) {
        // A phase value that is not a map is passed over, so it cannot wipe a result copied
        // earlier.
        if (!phase_result.is_object()) return;
        for (const auto& [id, key] : kCopies) {
            if (phase == id) result[key] = phase_result;
        }
    };
    if (phase_results.is_object()) {
        // In the map form the key names the phase; in the list form each result has to name it in
        // its own `phase`.
        for (auto it = phase_results.begin(); it != phase_results.end(); ++it) copy(it.key(), it.value());
    } else if (phase_results.is_array()) {
        for (const Json& item : phase_results) copy(to_utf8(field_text(item, "phase")), item);
    }
    // A stopped run gets no `cut_short` even if a phase met a full disk, so batch_counts sees it
    // as stopped, not as cut short.
    if (!cancelled) {
        bool browser_lost = false;
        for_each_phase_result(phase_results,
                              [&browser_lost](const Json& phase) { browser_lost = browser_lost || lost_its_browser(phase); });
        if (!full_disk_of_run(phase_results).isEmpty()) {
            result["cut_short"] = CUT_SHORT_BY_FULL_DISK;
        } else if (browser_lost) {
            result["cut_short"] = CUT_SHORT_BY_BROWSER_LOSS;
        }
    }
    return result;
}

QString full_disk_of_run(const Json& phase_results) {
    QString text;
    for_each_phase_result(phase_results, [&text](const Json& phase) {
        // The first phase with a text wins; later full disks do not replace it.
        if (text.isEmpty()) text = full_disk_text(phase);
    });
    return text;
}

// Unlike run_result, this keeps the line breaks of the message.
Json scan_failure_result(const QString& video_id, const QString& title, const QString& message) {
    return Json{{"video_id", to_utf8(video_id)},
                {"title", to_utf8(title_or_id(title, video_id))},
                {"status", "scan_failed"},
                {"message", to_utf8(message)},
                {"metadata", Json::object()},
                {"captions", Json::object()}};
}

Json nothing_to_do_result(const QString& video_id, const QString& title, const HeldLanguages& held) {
    // Indexing a missing key makes a null, which push_back turns into a list. A key therefore
    // exists only when it has at least one code, and a side with nothing to tell stays an empty
    // map.
    const auto side = [](const QStringList& codes, const LeftOutLanguages& left_out) {
        Json result = Json::object();
        for (const QString& code : codes) result["already"].push_back(to_utf8(code));
        for (const QString& code : left_out.unavailable) result["unavailable"].push_back(to_utf8(code));
        if (left_out.excluded.is_object() && !left_out.excluded.empty()) result["excluded"] = left_out.excluded;
        return result;
    };
    return Json{{"video_id", to_utf8(video_id)},
                {"title", to_utf8(title)},
                {"nothing_to_do", true},
                {"message", to_utf8(NOTHING_TO_DO_MESSAGE)},
                {"metadata", side(held.metadata, held.metadata_left_out)},
                {"captions", side(held.captions, held.captions_left_out)},
                {"remaining_metadata", 0},
                {"remaining_captions", 0}};
}

bool complete_with_final_scan(Json& results, const QString& video_id, long long remaining_metadata,
                              long long remaining_captions, bool scan_safe, const QString& source_language) {
    if (!results.is_array() || results.empty()) return false;
    Json& last = results.back();
    // Checked before anything is written, so a refusal leaves the results untouched. Only the last
    // result is looked at; an earlier one of the same video is not completed.
    if (!last.is_object() || field_text(last, "video_id") != video_id) return false;
    last["remaining_metadata"] = remaining_metadata;
    last["remaining_captions"] = remaining_captions;
    last["final_scan_safe"] = scan_safe;
    last["source_language"] = to_utf8(source_language);
    return true;
}

Json record_results(const Json& results) {
    Json out = Json::array();
    if (!results.is_array()) return out;
    for (const Json& item : results) {
        if (item.is_object()) out.push_back(item);
    }
    return out;
}

BatchCounts batch_counts(const Json& results, long long total_requested) {
    BatchCounts counts;
    counts.total_requested = total_requested;
    if (!results.is_array()) return counts;
    for (const Json& item : results) {
        ++counts.processed;
        // `cut_short` is tested first, so such a result never counts as finished. A done, a
        // stopped and a cut short result give processed 3, finished 1 and cut_short_at 3; with
        // several cut short, the last place stays.
        if (field_truth(item, "cut_short")) {
            counts.cut_short_at = counts.processed;
        } else if (!field_truth(item, "cancelled")) {
            ++counts.finished;
        }
    }
    return counts;
}

QStringList unfinished_video_ids(const Json& results) { return video_ids_where(results, batch_video_unfinished); }

QStringList done_video_ids(const Json& results) {
    // A stopped result is left out here whether or not batch_video_unfinished takes it, so the two
    // lists together need not cover every result.
    return video_ids_where(results, [](const Json& item) { return !field_truth(item, "cancelled") && !batch_video_unfinished(item); });
}

Json report_record(bool cancelled, const QString& profile_id, const BatchCounts& counts, const Json& results) {
    // `finished` and `cut_short_at` are not written to the record, though the results they were
    // counted from are.
    return Json{{"version", 1},
                {"cancelled", cancelled},
                {"profile_id", to_utf8(profile_id)},
                {"total_requested", counts.total_requested},
                {"processed", counts.processed},
                {"results", results.is_array() ? results : Json::array()}};
}

Json video_records(const std::vector<VideoItem>& videos) {
    Json out = Json::array();
    for (const VideoItem& video : videos) {
        // The source is not stored: rebuild_queue takes it from the loaded video or sets
        // SAVED_QUEUE_SOURCE.
        out.push_back(Json{{"index", video.index}, {"video_id", to_utf8(video.video_id)}, {"title", to_utf8(video.title)}});
    }
    return out;
}

QString queue_preview(const std::vector<VideoItem>& videos) {
    QStringList lines;
    const int shown = std::min<int>(PREVIEW_LIMIT, static_cast<int>(videos.size()));
    // The number is the place in this queue, not the video's own `index`.
    for (int i = 0; i < shown; ++i) lines << QString::number(i + 1) + QStringLiteral(". ") + videos[i].title;
    QString text = lines.join(QLatin1Char('\n'));
    // With 15 videos the text has 12 titles and a tail for 3; with exactly 12 there is no tail.
    if (static_cast<int>(videos.size()) > PREVIEW_LIMIT) {
        text += QStringLiteral("\n…ещё ") + QString::number(static_cast<long long>(videos.size()) - PREVIEW_LIMIT);
    }
    return text;
}

std::optional<long long> to_integer(const Json& value) {
    if (value.is_boolean() || value.is_number()) {
        if (value.is_number_float() && !std::isfinite(value.get<double>())) return std::nullopt;
        return integer_value(value);
    }
    if (!value.is_string()) return std::nullopt;
    const QString text = strip(from_utf8(value.get_ref<const std::string&>()));
    int start = (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) ? 1 : 0;
    // Refuses an empty text and a lone sign: "+" has size 1 and start 1.
    if (text.size() <= start) return std::nullopt;
    for (int i = start; i < text.size(); ++i) {
        // Compared with '0' to '9' so that digits of other scripts are refused, as are "12.5" and
        // "1e3".
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return std::nullopt;
    }
    bool ok = false;
    const long long number = text.toLongLong(&ok);
    if (ok) return number;
    // Only digits are left at this point, so a failed conversion means the number is too large for
    // the type. It is held at the nearest limit instead of being refused.
    return text.startsWith(QLatin1Char('-')) ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
}

std::optional<long long> resume_start_position(const Json& stored) {
    const Json& next = field(stored, "next_index");
    if (next.is_null()) return 0;
    const std::optional<long long> position = to_integer(next);
    if (!position) return std::nullopt;
    // A stored -3 starts at 0. There is no upper limit here; rebuilt_position stops counting at
    // the end of the list.
    return std::max(0LL, *position);
}

std::vector<VideoItem> rebuild_queue(const Json& stored_videos, const std::vector<VideoItem>& loaded) {
    // Holds pointers into `loaded`, which must not change while the map is in use. When an id is
    // loaded twice, the first video is taken.
    QHash<QString, const VideoItem*> by_id;
    for (const VideoItem& video : loaded) {
        if (!by_id.contains(video.video_id)) by_id.insert(video.video_id, &video);
    }
    std::vector<VideoItem> queue;
    if (!stored_videos.is_array()) return queue;
    long long position = 0;
    for (const Json& entry : stored_videos) {
        // Counts dropped entries too, so the fallback index is the place in the stored list: after
        // one blank entry, a video without an index gets 2.
        const long long p = position++;
        const QString video_id = stored_video_id(entry);
        if (video_id.isEmpty()) continue;
        if (const VideoItem* known = by_id.value(video_id, nullptr)) {
            // A loaded video is taken whole, and the stored index and title are ignored. An id
            // stored twice stays twice in the queue, which keeps the places in step with
            // rebuilt_position.
            queue.push_back(*known);
            continue;
        }
        VideoItem item;
        const std::optional<long long> index = to_integer(field(entry, "index"));
        const long long chosen = index && *index != 0 ? *index : p + 1;
        // to_integer can return the limits of long long, so the value is brought into the range of
        // int before the cast.
        item.index = static_cast<int>(std::clamp<long long>(chosen, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        item.video_id = video_id;
        const QString title = field_text(entry, "title", FalseText::Empty);
        item.title = title.isEmpty() ? video_id : title;
        item.source = SAVED_QUEUE_SOURCE;
        queue.push_back(item);
    }
    return queue;
}

long long rebuilt_position(const Json& stored_videos, long long stored_position) {
    if (!stored_videos.is_array()) return 0;
    long long kept = 0;
    long long position = 0;
    for (const Json& entry : stored_videos) {
        // For a stored list of A, blank, B, C and position 2, only A is counted, giving 1, the
        // place of B in the rebuilt queue. A position past the end gives the length of the rebuilt
        // queue.
        if (position++ >= stored_position) break;
        if (!stored_video_id(entry).isEmpty()) ++kept;
    }
    return kept;
}

long long error_resume_index(int index, bool final_scan_pending, const Json& results, const QString& current_video_id,
                             long long queue_length) {
    const long long at = std::max(0, index);
    if (!final_scan_pending || !results.is_array() || results.empty()) return at;
    const Json& last = results.back();
    // The last result must belong to the current video; otherwise that video has no result yet and
    // has to be run again.
    if (!last.is_object() || field_text(last, "video_id") != current_video_id) return at;
    // With index 2 in a queue of 3 this gives 3, the place just past the last video, meaning none
    // is left.
    return std::min<long long>(at + 1, std::max(0LL, queue_length));
}

}  // namespace vorlenta::batch
