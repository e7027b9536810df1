/*
 * Keeps a video queue's progress on disk and words its report. The store holds one JSON state:
 * start() files a fresh active queue, checkpoint() rewrites that file with new results while
 * carrying over the members it does not set, and active() gives it back for resuming. JSON is
 * written to a temporary sibling that then replaces the target, and a state of the wrong shape is
 * kept beside before it is overwritten. The free functions turn the videos' results into counts, a
 * status and report lines. Those lines stay templates with values until they are shown, so one
 * report can be read in Russian or in the interface language.
 */
#include "core/runs/video_batch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include <nlohmann/json.hpp>

#include "core/base/logging.h"
#include "core/base/state_files.h"
#include "core/base/text_utils.h"
#include "core/i18n/i18n.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/not_reached.h"
#include "core/studio/record_values.h"

namespace vorlenta {

namespace {

Logger& batch_log() { return area_logger("video_batch"); }

// The stored state without its `results`, which every checkpoint replaces: they are checked as JSON
// but not kept. Read as parse_json_utf8 reads: JsonReadError for text that is not UTF-8 (a byte-order
// mark included), not JSON, nested deeper than MAX_JSON_NESTING or holding numbers beyond a double.
Json parse_state_for_checkpoint(const std::string& bytes) {
    if (!is_valid_utf8(bytes)) throw JsonReadError("text is not valid UTF-8");
    // Needs its own check: the parser would skip a leading mark and accept the text.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) throw JsonReadError("text begins with a byte-order mark");
    const Json::parser_callback_t skip_results = [](int depth, Json::parse_event_t event, Json& parsed) {
        // The outermost container arrives with depth 0, so MAX_JSON_NESTING levels pass and the
        // next one throws. Containers inside the skipped results come through here too, so their
        // nesting is held to the same limit.
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= MAX_JSON_NESTING) {
            throw JsonReadError("arrays and objects nest deeper than " + std::to_string(MAX_JSON_NESTING) + " levels");
        }
        // Returning false for a key drops its value from the parsed state. Members of the
        // outermost object have depth 1; a "results" deeper down, say inside settings_snapshot,
        // has a greater depth and stays.
        return !(depth == 1 && event == Json::parse_event_t::key && parsed == "results");
    };
    try {
        return Json::parse(bytes, skip_results);
    } catch (const Json::exception& error) {
        // The parser's own errors, an out-of-range number among them, become the one type that
        // checkpoint() catches to treat the file as unreadable.
        throw JsonReadError(error.what());
    }
}

// Anything but an array becomes an empty array, so callers can store or walk the value without a
// check of their own.
Json list_copy(const Json& value) { return value.is_array() ? value : Json::array(); }

// The members a stored queue state holds that the store itself writes, with the type it writes
// (null allowed): a state that holds one of another type ({"videos": "...", "active": "yes"}) reads
// as no queue, and what it holds is kept beside before the store writes over it.
using TypeCheck = bool (Json::*)() const noexcept;
constexpr std::pair<const char*, TypeCheck> kQueueMembers[] = {
    {"version", &Json::is_number},      {"active", &Json::is_boolean},     {"profile_id", &Json::is_string},
    {"started_at", &Json::is_string},   {"updated_at", &Json::is_string},  {"finished_at", &Json::is_string},
    {"next_index", &Json::is_number},   {"videos", &Json::is_array},       {"results", &Json::is_array},
    {"settings_snapshot", &Json::is_object}};

// An absent or null member is not wrong: "next_index": null passes, "next_index": "3" does not.
bool wrong_type(const Json& state, const char* key, TypeCheck check) {
    const auto found = state.find(key);
    return found != state.end() && !found->is_null() && !((*found).*check)();
}

// Also true for a state with none of the members, such as {}: only a present member of another
// type makes a state unusable.
bool has_queue_types(const Json& state) {
    for (const auto& [key, check] : kQueueMembers) {
        if (wrong_type(state, key, check)) return false;
    }
    return true;
}

// Keeps a copy of a state file this store cannot use before it is written over, and drops from
// `state` the members of another type, so that what is written next is of the store's own types
// (and the next write finds nothing more to keep).
void keep_unusable_state(const QString& path, Json& state) {
    // The usual case ends here, so an ordinary checkpoint leaves no copy behind.
    if (has_queue_types(state)) return;
    const QString copy = copy_aside_original(path);
    VLOG_WARNING(batch_log(), "VIDEO BATCH UNUSABLE STATE KEPT | path=%s | copy=%s", path, copy);
    // Erases from the parsed state alone; the file itself changes when the caller writes the next
    // state.
    for (const auto& [key, check] : kQueueMembers) {
        if (wrong_type(state, key, check)) state.erase(key);
    }
}

// Swallows a FileOpError because it runs from TempCleanup's destructor, possibly while another
// exception is unwinding: an exception leaving the destructor would end the program.
void remove_quietly(const QString& path) {
    try {
        file_ops().remove_file(path);
    } catch (const FileOpError& error) {
        VLOG_DEBUG(batch_log(), "VIDEO BATCH TEMP CLEANUP FAILED | path=%s | error=%s", path, error.what());
    }
}

// Hands back a reference, either to the caller's value, which must outlive its use, or to the
// static empty object.
const Json& map_or_empty(const Json& value) {
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

// A count's part of a phase line: its counted phrase when the count is not zero, else nothing.
QVariant counted_part(const char* source_template, int count) {
    // A zero count gives an empty string, so the part disappears together with its leading comma:
    // with 2 excluded the line gains ", исключено из автоматизации 2", with none it gains nothing.
    if (count == 0) return QString();
    return i18n::phrase(QString::fromUtf8(source_template), {{QStringLiteral("n"), count}});
}

// The optional placeholders stand side by side without separators because each part brings its own
// comma from counted_part. The done, already, unavailable and error counts are printed even at
// zero. Both templates are filled from the one value set in phase_line, so a placeholder renamed
// here must be renamed there.
const char* const METADATA_LINE =
    "Заголовки/описания: опубликовано {done}, уже было {already}, недоступно {unavailable}{excluded}{quality}{pending}{deferred}"
    "{unconfirmed}{not_reached}{cut_off}, ошибок {errors}{stopped}.";
const char* const CAPTIONS_LINE =
    "Субтитры: создано {done}, уже было {already}, недоступно {unavailable}{excluded}{quality}{pending}{deferred}"
    "{unconfirmed}{not_reached}{cut_off}, ошибок {errors}{stopped}.";

// The phase's line of the report, every kind of outcome counted as the run's own summary line
// counts it: one sentence, its counts as values.
i18n::Phrase phase_line(const char* source_template, const Json& given) {
    // A phase that filed no object is counted as an empty result, so its line is still printed.
    const Json& result = map_or_empty(given);
    const PhaseOutcomeCounts counts = phase_outcome_counts(result);
    return {QString::fromUtf8(source_template),
            {{QStringLiteral("done"), counts.done},
             {QStringLiteral("already"), counts.already},
             {QStringLiteral("unavailable"), counts.unavailable},
             {QStringLiteral("excluded"), counted_part(", исключено из автоматизации {n}", counts.excluded)},
             {QStringLiteral("quality"), counted_part(", не удалось качественно {n} (заблокировано качеством {n})", counts.quality_blocked)},
             {QStringLiteral("pending"), counted_part(", ожидает повторной публикации {n}", counts.retry_pending)},
             {QStringLiteral("deferred"), counted_part(", ждёт готовности Studio {n}", counts.studio_deferred)},
             {QStringLiteral("unconfirmed"), counted_part(", не подтверждено Studio {n}", counts.unconfirmed)},
             {QStringLiteral("not_reached"), counted_part(", не начато (запуск прерван) {n}", not_reached_count(result))},
             {QStringLiteral("cut_off"), counted_part(", прервано (браузер закрыт) {n}", counts.cut_off)},
             {QStringLiteral("errors"), counts.errors},
             {QStringLiteral("stopped"), counted_part(", остановлено пользователем {n}", counts.stopped)}}};
}

// The report's opening sentence for the queue's end, with the user's stops counted after it.
i18n::Phrase header_line(bool cancelled, bool cut_off, long long processed, long long total, long long cut_short_at, int stopped) {
    // The user's stop is tested first and wins over a cut-off; the video is named only when its
    // position is known, positions being counted from 1. {video} is among the values for every
    // sentence, though only one of them uses it.
    const QString sentence = cancelled ? QStringLiteral("Очередь видео остановлена пользователем. Обработано: {done} из {total}.")
                             : cut_off && cut_short_at > 0
                                 ? QStringLiteral("Очередь видео прервана. Обработано: {done} из {total}, прервано на видео {video}.")
                             : cut_off ? QStringLiteral("Очередь видео прервана. Обработано: {done} из {total}.")
                                       : QStringLiteral("Очередь видео завершена. Обработано: {done} из {total}.");
    const QVariantHash values{{QStringLiteral("done"), processed}, {QStringLiteral("total"), total}, {QStringLiteral("video"), cut_short_at}};
    if (stopped == 0) return {sentence, values};
    // Two sentences nested in a wrapper, so that each keeps its own template and its own count.
    // With 5 results of 8 requested, one of them stopped, it reads "Обработано: 4 из 8.
    // Остановлено пользователем: 1."
    return {QStringLiteral("{header}{stopped}"),
            {{QStringLiteral("header"), i18n::phrase(sentence, values)},
             {QStringLiteral("stopped"), i18n::phrase(QStringLiteral(" Остановлено пользователем: {n}."), {{QStringLiteral("n"), stopped}})}}};
}

// The lines of one video: its title and id as given, its status, note and counts in the window's words.
void append_video_lines(std::vector<i18n::Phrase>& lines, const Json& item, int number) {
    // Adds the indent by wrapping the line as a value: the inner template stays unchanged, without
    // the blanks in it.
    const auto indented = [&lines](const i18n::Phrase& line) {
        lines.push_back({QStringLiteral("   {line}"), {{QStringLiteral("line"), QVariant::fromValue(line)}}});
    };
    const QString video_id = field_truth(item, "video_id") ? field_text(item, "video_id") : QString();
    // A QVariant because it may end as plain text or as a phrase: the title, else the video id,
    // else the word "Видео", which is shown in the reader's language. A video with only the id
    // "abc" is headed "1. abc" and still gets its Video ID line.
    QVariant title = field_truth(item, "title") ? field_text(item, "title") : QString();
    if (title.toString().isEmpty()) title = video_id;
    if (title.toString().isEmpty()) title = i18n::phrase(QStringLiteral("Видео"), {});
    lines.push_back({QStringLiteral("{number}. {title}"), {{QStringLiteral("number"), number}, {QStringLiteral("title"), title}}});
    if (!video_id.isEmpty()) indented({QStringLiteral("Video ID: {video_id}"), {{QStringLiteral("video_id"), video_id}}});
    indented({QStringLiteral("Статус: {status}"), {{QStringLiteral("status"), QVariant::fromValue(batch_video_status_phrase(item))}}});
    if (field_truth(item, "message")) {
        // The run's own summary: the window's words, read as its table gives them.
        indented({QStringLiteral("Примечание: {note}"),
                  {{QStringLiteral("note"), i18n::phrase(i18n::literal_template(field_text(item, "message")), {})}}});
    }
    if (field_truth(item, "resumed_after_close")) {
        indented({QStringLiteral("Прервано закрытием окна; продолжено с этого видео после перезапуска."), {}});
    }
    indented(phase_line(METADATA_LINE, field(item, "metadata")));
    indented(phase_line(CAPTIONS_LINE, field(item, "captions")));
    // Either key is enough to print the line, even when both counts are 0; a count that is not
    // filed shows as 0.
    if (item.is_object() && (item.contains("remaining_metadata") || item.contains("remaining_captions"))) {
        const auto remaining = [&item](const char* key) {
            const Json& value = field(item, key);
            return value_truth(value) ? integer_value(value) : 0;
        };
        indented({QStringLiteral("После итоговой проверки осталось: метаданные {metadata}, субтитры {captions}."),
                  {{QStringLiteral("metadata"), remaining("remaining_metadata")}, {QStringLiteral("captions"), remaining("remaining_captions")}}});
    }
    // An empty phrase makes the blank line after each video; joined() drops those at the end of
    // the report.
    lines.push_back({});
}

}  // namespace

// The other paths are built from data_dir, and members are initialized in the order of their
// declaration, so data_dir must be declared before them. The clock is kept by address, not owned,
// and must outlive the store.
VideoBatchStore::VideoBatchStore(const QString& root_dir_, Clock& clock)
    : root_dir(root_dir_),
      data_dir(QDir(root_dir_).filePath(QStringLiteral("data"))),
      state_path(QDir(data_dir).filePath(QStringLiteral("video_batch_state.json"))),
      report_path(QDir(data_dir).filePath(QStringLiteral("video_batch_last_report.txt"))),
      report_json_path(QDir(data_dir).filePath(QStringLiteral("video_batch_last_report.json"))),
      clock_(&clock) {
    // The directory must exist before it is searched for leftovers; on a first start it may not.
    file_ops().make_dirs(data_dir);
    remove_stale_temporaries();
}

// Looks for leftovers of the two JSON files only, since they are written through a temporary file
// and the text report is not. A leftover that cannot be removed is logged and does not keep the
// store from opening.
void VideoBatchStore::remove_stale_temporaries() const {
    const QStringList targets{QFileInfo(state_path).fileName(), QFileInfo(report_json_path).fileName()};
    // Qualified with the namespace because the member of the same name hides the free function.
    for (const StaleTemporary& stale : vorlenta::remove_stale_temporaries(data_dir, targets)) {
        if (stale.removed) {
            VLOG_INFO(batch_log(), "VIDEO BATCH STALE TEMP REMOVED | path=%s | writer_pid=%s", stale.path, stale.writer_pid);
        } else {
            VLOG_DEBUG(batch_log(), "VIDEO BATCH TEMP CLEANUP FAILED | path=%s | error=%s", stale.path, stale.error);
        }
    }
}

// The fraction is written only when it is not zero, padded to six digits: 45 ms gives 45000 and so
// "12:05:09.045000+00:00", a whole second gives "12:05:09+00:00". The offset can be fixed text
// because the clock is read in UTC.
QString VideoBatchStore::now_iso(Clock& clock) {
    const QDateTime now = clock.now_utc();
    QString text = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    const int micros = now.time().msec() * 1000;
    if (micros != 0) text += QStringLiteral(".%1").arg(micros, 6, 10, QLatin1Char('0'));
    return text + QStringLiteral("+00:00");
}

std::string VideoBatchStore::json_text(const Json& payload) {
    return dump_json(payload, JsonStyle::IndentedSorted);
}

// Until the final replace the target keeps its former content, so a failure while the JSON is
// built or written leaves the last good state in place.
void VideoBatchStore::atomic_json_write(const QString& path, const Json& payload) {
    const QFileInfo target(path);
    file_ops().make_dirs(target.absolutePath());
    const QString temp = unique_temp_sibling_path(path);
    {
        // NewOnly fails if the name is already taken, so another writer's temporary file is not
        // overwritten. The inner scope closes the handle before the file is written and renamed,
        // and a failure here throws before the cleanup exists, so a file this call did not create
        // is not removed.
        QFile created(temp);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw FileOpError("create", temp, created.errorString().toStdString());
        }
    }
    // Removes the temporary file when writing or replacing throws. After a successful replace the
    // name no longer exists and there is nothing to do.
    struct TempCleanup {
        QString path;
        ~TempCleanup() {
            if (file_ops().exists(path)) remove_quietly(path);
        }
    } cleanup{temp};
    file_ops().write_file(temp, json_text(payload));
    file_ops().replace(temp, path);
}

// Every read that does not succeed comes back as an empty object, so a caller cannot tell an
// absent file from a damaged one.
Json VideoBatchStore::load() const {
    StateReadResult read = read_json_object_file(state_path, *clock_);
    if (!read.ok()) return Json::object();
    return std::move(read.value);
}

// Gives the whole state when there is a queue to resume, else an empty object: a state marked
// active whose videos are [] counts as no queue.
Json VideoBatchStore::active() const {
    Json state = load();
    if (!field_truth(state, "active")) return Json::object();
    const Json& videos = field(state, "videos");
    if (!videos.is_array() || videos.empty()) return Json::object();
    return state;
}

// Builds the new state in full, then sets aside an old file of the wrong shape, then writes.
// Nothing of the old queue is carried over, and the state returned is the one written.
Json VideoBatchStore::start(const Json& videos, const QString& profile_id, const Json& settings_snapshot) const {
    Json state = Json::object();
    state["version"] = 1;
    state["active"] = true;
    state["profile_id"] = to_utf8(profile_id);
    state["started_at"] = to_utf8(now_iso(*clock_));
    state["updated_at"] = to_utf8(now_iso(*clock_));
    state["next_index"] = 0;
    state["videos"] = list_copy(videos);
    state["results"] = Json::array();
    state["settings_snapshot"] = settings_snapshot.is_object() ? settings_snapshot : Json::object();
    // A file this store cannot use is still the user's: it is kept beside, as a checkpoint keeps it.
    const StateReadResult read = read_json_object_file(state_path, *clock_);
    // A file that cannot be parsed is moved aside whole; one that parses but holds members of
    // another type is copied.
    if (read.damaged()) {
        const QString kept = move_aside_unreadable(state_path);
        VLOG_WARNING(batch_log(), "VIDEO BATCH UNREADABLE STATE KEPT | path=%s | moved_to=%s", state_path, kept);
    } else if (read.ok()) {
        // keep_unusable_state erases from what it is given, so it gets a copy that is then
        // dropped; here only the file it keeps beside matters.
        Json stored = read.value;
        keep_unusable_state(state_path, stored);
    }
    atomic_json_write(state_path, state);
    return state;
}

// Reads the stored state first because the caller passes only the progress: videos, profile_id,
// started_at and settings_snapshot survive by being taken from the file and written back.
Json VideoBatchStore::checkpoint(long long next_index, const Json& results, bool active_flag, const Json& interruption) const {
    std::optional<std::string> bytes;
    for (int attempt = 1;; ++attempt) {
        try {
            bytes = file_ops().read_file(state_path);
            break;
        } catch (const FileOpError& error) {
            // After the last attempt the error goes to the caller and nothing is written: going on
            // without the stored state would replace the queue's videos with an empty list. There
            // is no wait after the last attempt.
            if (attempt >= READ_ATTEMPTS) {
                VLOG_ERROR(batch_log(), "VIDEO BATCH STATE UNREADABLE; CHECKPOINT NOT WRITTEN | path=%s | error=%s",
                           state_path, error.what());
                throw;
            }
            VLOG_DEBUG(batch_log(), "VIDEO BATCH STATE READ RETRY | path=%s | attempt=%s/%s | error=%s", state_path,
                       attempt, READ_ATTEMPTS, error.what());
            clock_->sleep(READ_RETRY_DELAY_SECONDS);
        }
    }

    Json state;
    if (bytes) {
        try {
            state = parse_state_for_checkpoint(*bytes);
        } catch (const JsonReadError&) {
            // Null marks unreadable text, so it takes the same path below as valid JSON that is
            // not an object, such as [].
            state = nullptr;
        }
        if (!state.is_object()) {
            // The file holds nothing this store can use, but it is the user's: keep it beside.
            const QString kept = move_aside_unreadable(state_path);
            VLOG_WARNING(batch_log(), "VIDEO BATCH UNREADABLE STATE KEPT | path=%s | moved_to=%s", state_path, kept);
            state = nullptr;
        } else {
            keep_unusable_state(state_path, state);
        }
    }
    // Reached when there was no file, when it was moved aside, or when nothing was left in it. The
    // list of videos is unknown then, so active() reads the result as no queue even if active_flag
    // is true; the results are still saved.
    if (!state.is_object() || state.empty()) {
        state = Json::object();
        state["version"] = 1;
        state["videos"] = Json::array();
    }
    state["active"] = active_flag;
    // A negative index is stored as 0, the start of the queue.
    state["next_index"] = std::max<long long>(0, next_index);
    state["results"] = list_copy(results);
    // The interruption belongs to this checkpoint alone: the next one without it erases the
    // member, so a resumed queue does not keep an old one.
    if (interruption.is_object()) {
        state["interrupted"] = interruption;
    } else {
        state.erase("interrupted");
    }
    state["updated_at"] = to_utf8(now_iso(*clock_));
    if (!active_flag) state["finished_at"] = to_utf8(now_iso(*clock_));
    atomic_json_write(state_path, state);
    return state;
}

// The text goes first and straight to its path; if that write throws, the JSON report keeps its
// former content.
void VideoBatchStore::write_report(const QString& text, const Json& payload) const {
    file_ops().write_file(report_path, to_utf8(text));
    atomic_json_write(report_json_path, payload);
}

// Files four of the outcome counts under the names used in JSON, with the errors as "failed".
// Stopped, pending and unconfirmed languages are not in it, so code that needs them asks
// phase_outcome_counts itself.
Json phase_counts(const Json& result) {
    const PhaseOutcomeCounts counts = phase_outcome_counts(value_truth(result) ? result : Json::object());
    Json filed = Json::object();
    filed["done"] = counts.done;
    filed["already"] = counts.already;
    filed["unavailable"] = counts.unavailable;
    filed["failed"] = counts.errors;
    return filed;
}

int phase_stopped_count(const Json& result) {
    return value_truth(result) ? phase_outcome_counts(result).stopped : 0;
}

// The first match wins, from the user's stop down to done, so the order is the rule: a video with
// both errors and unconfirmed languages is shown with its errors.
i18n::Phrase batch_video_status_phrase(const Json& result) {
    if (field_truth(result, "cancelled")) return {QStringLiteral("Остановлено"), {}};
    const QString cut_short = field_text(result, "cut_short");
    if (cut_short == QLatin1String(CUT_SHORT_BY_FULL_DISK)) return {QStringLiteral("Прервано: диск заполнен"), {}};
    if (cut_short == QLatin1String(CUT_SHORT_BY_BROWSER_LOSS)) return {QStringLiteral("Прервано: служебный браузер закрыт"), {}};
    const QString status = field_text(result, "status");
    if (status == QLatin1String("scan_failed") || status == QLatin1String("skipped_unsafe") ||
        status == QLatin1String("fatal")) {
        return {QStringLiteral("Ошибка/пропуск"), {}};
    }
    // Errors of both phases are added up: 2 in metadata and 1 in captions give "Завершено с
    // ошибками (3)".
    const long long failures = phase_counts(map_or_empty(field(result, "metadata")))["failed"].get<int>() +
                               phase_counts(map_or_empty(field(result, "captions")))["failed"].get<int>();
    if (failures != 0) return {QStringLiteral("Завершено с ошибками ({n})"), {{QStringLiteral("n"), failures}}};
    // A language still waiting for its second publication, or one the final rescan found missing,
    // is work left: the video is not done.
    if (phase_outcome_counts(map_or_empty(field(result, "metadata"))).retry_pending != 0) {
        return {QStringLiteral("Не завершено: ожидает повторной публикации"), {}};
    }
    // A publication Studio has not confirmed yet is read again later: the video is not done, whether
    // or not a final scan counted it.
    if (phase_outcome_counts(map_or_empty(field(result, "metadata"))).unconfirmed != 0 ||
        phase_outcome_counts(map_or_empty(field(result, "captions"))).unconfirmed != 0) {
        return {QStringLiteral("Не завершено: публикация ещё не подтверждена Studio"), {}};
    }
    // Only a number counts as work left; a member of another type reads as 0 and does not hold the
    // video back.
    const auto remaining = [&result](const char* key) {
        const Json& value = field(result, key);
        return value.is_number() ? integer_value(value) : 0;
    };
    if (remaining("remaining_metadata") > 0 || remaining("remaining_captions") > 0) {
        return {QStringLiteral("Не завершено: осталось после итоговой проверки"), {}};
    }
    // Tested after every sign of unfinished work, so a video with nothing to do that still has an
    // unconfirmed language is not shown as ready.
    if (field_truth(result, "nothing_to_do")) return {QStringLiteral("Уже готово"), {}};
    return {QStringLiteral("Готово"), {}};
}

// Rendered in the source language whatever the interface shows, which lets batch_video_unfinished
// compare the text.
QString batch_video_status(const Json& result) {
    const i18n::Phrase status = batch_video_status_phrase(result);
    return i18n::trf_for(status.source_template, status.values, QString::fromLatin1(i18n::SOURCE_LANGUAGE));
}

// Decides by the Russian wording: if either of the two ready phrases in batch_video_status_phrase
// changes, the comparison here must change with it. A video the user stopped does not count as
// unfinished.
bool batch_video_unfinished(const Json& result) {
    if (field_truth(result, "cancelled")) return false;
    const QString status = batch_video_status(result);
    return status != QStringLiteral("Готово") && status != QStringLiteral("Уже готово");
}

// Builds a template of numbered placeholders with each line as a nested phrase, so every line is
// still translated on its own. Two lines and a trailing blank joined by a line feed give
// "{line_1}\n{line_2}"; blank lines in the middle keep their placeholder, and a report without
// lines gives an empty template.
i18n::Phrase BatchReport::joined(const QString& separator) const {
    QStringList parts;
    QVariantHash values;
    qsizetype last = static_cast<qsizetype>(lines.size());
    while (last > 0 && lines[static_cast<std::size_t>(last - 1)].source_template.isEmpty()) --last;
    for (qsizetype i = 0; i < last; ++i) {
        const QString key = QStringLiteral("line_") + QString::number(i + 1);
        values.insert(key, QVariant::fromValue(lines[static_cast<std::size_t>(i)]));
        parts << QLatin1Char('{') + key + QLatin1Char('}');
    }
    // The separator becomes part of a template, so it goes through literal_template first.
    return {parts.join(i18n::literal_template(separator)), values};
}

QString BatchReport::text() const {
    const i18n::Phrase whole = joined(QStringLiteral("\n"));
    // Trailing white space is stripped before the line feed is added, so the text ends with
    // exactly one.
    return rstrip(i18n::trf_for(whole.source_template, whole.values, QString::fromLatin1(i18n::SOURCE_LANGUAGE))) + u'\n';
}

BatchReport batch_report(const Json& results, long long total_requested, bool cancelled, const QString& ended_by) {
    const Json items = list_copy(results);
    // A stop by the user takes precedence: the reason in ended_by is then neither printed nor used
    // to name a video.
    const bool cut_off = !cancelled && !ended_by.isEmpty();
    int stopped = 0;
    long long cut_short_at = 0;  // the video a full disk or the browser's loss cut short is named, not counted as processed
    for (std::size_t i = 0; i < items.size(); ++i) {
        stopped += field_truth(items[i], "cancelled") ? 1 : 0;
        // Positions count from 1, which leaves 0 to mean that no video was cut short; if several
        // results carry the mark, the last one is named.
        if (cut_off && field_truth(items[i], "cut_short")) cut_short_at = static_cast<long long>(i) + 1;
    }
    BatchReport report;
    // The full disk's or the lost browser's text: the window's words, read as its table gives them.
    if (cut_off) report.lines.push_back({i18n::literal_template(ended_by), {}});
    // Neither stopped videos nor the one cut short count as processed: 3 results of 10 requested,
    // the third cut short and none stopped, read "Обработано: 2 из 10, прервано на видео 3."
    const long long processed = static_cast<long long>(items.size()) - stopped - (cut_short_at > 0 ? 1 : 0);
    report.lines.push_back(header_line(cancelled, cut_off, processed, total_requested, cut_short_at, stopped));
    report.lines.push_back({});
    int number = 0;
    for (const Json& item : items) append_video_lines(report.lines, item, ++number);
    return report;
}

QString format_batch_report(const Json& results, long long total_requested, bool cancelled, const QString& ended_by) {
    return batch_report(results, total_requested, cancelled, ended_by).text();
}

}  // namespace vorlenta
