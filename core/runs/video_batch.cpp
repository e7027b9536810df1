#include "core/runs/video_batch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include <nlohmann/json.hpp>

#include "core/base/logging.h"
#include "core/base/state_files.h"
#include "core/base/text_utils.h"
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
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) throw JsonReadError("text begins with a byte-order mark");
    const Json::parser_callback_t skip_results = [](int depth, Json::parse_event_t event, Json& parsed) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= MAX_JSON_NESTING) {
            throw JsonReadError("arrays and objects nest deeper than " + std::to_string(MAX_JSON_NESTING) + " levels");
        }
        return !(depth == 1 && event == Json::parse_event_t::key && parsed == "results");
    };
    try {
        return Json::parse(bytes, skip_results);
    } catch (const Json::exception& error) {
        throw JsonReadError(error.what());
    }
}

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

bool wrong_type(const Json& state, const char* key, TypeCheck check) {
    const auto found = state.find(key);
    return found != state.end() && !found->is_null() && !((*found).*check)();
}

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
    if (has_queue_types(state)) return;
    const QString copy = copy_aside_original(path);
    VLOG_WARNING(batch_log(), "VIDEO BATCH UNUSABLE STATE KEPT | path=%s | copy=%s", path, copy);
    for (const auto& [key, check] : kQueueMembers) {
        if (wrong_type(state, key, check)) state.erase(key);
    }
}

void remove_quietly(const QString& path) {
    try {
        file_ops().remove_file(path);
    } catch (const FileOpError& error) {
        VLOG_DEBUG(batch_log(), "VIDEO BATCH TEMP CLEANUP FAILED | path=%s | error=%s", path, error.what());
    }
}

const Json& map_or_empty(const Json& value) {
    static const Json empty = Json::object();
    return value.is_object() ? value : empty;
}

// A count's part of a phase line when the count is not zero, else nothing.
QString counted_part(const char* lead, int count) {
    return count == 0 ? QString() : QString::fromUtf8(lead) + QString::number(count);
}

// The phase's line of the report, every kind of outcome counted as the run's own summary line
// counts it.
QString phase_line(const QString& lead, const Json& result) {
    const PhaseOutcomeCounts counts = phase_outcome_counts(value_truth(result) ? result : Json::object());
    QString line = lead + QString::number(counts.done) +
                   QStringLiteral(", уже было %1, недоступно %2").arg(counts.already).arg(counts.unavailable) +
                   counted_part(", исключено из автоматизации ", counts.excluded) +
                   counted_part(", не удалось качественно ", counts.quality_blocked) +
                   (counts.quality_blocked == 0 ? QString() : QStringLiteral(" (заблокировано качеством %1)").arg(counts.quality_blocked)) +
                   counted_part(", ожидает повторной публикации ", counts.retry_pending) +
                   counted_part(", ждёт готовности Studio ", counts.studio_deferred) +
                   counted_part(", не подтверждено Studio ", counts.unconfirmed) +
                   counted_part(", не начато (запуск прерван) ", not_reached_count(value_truth(result) ? result : Json::object())) +
                   counted_part(", прервано (браузер закрыт) ", counts.cut_off) +
                   QStringLiteral(", ошибок %1").arg(counts.errors) + counted_part(", остановлено пользователем ", counts.stopped);
    return line + u'.';
}

}  // namespace

VideoBatchStore::VideoBatchStore(const QString& root_dir_, Clock& clock)
    : root_dir(root_dir_),
      data_dir(QDir(root_dir_).filePath(QStringLiteral("data"))),
      state_path(QDir(data_dir).filePath(QStringLiteral("video_batch_state.json"))),
      report_path(QDir(data_dir).filePath(QStringLiteral("video_batch_last_report.txt"))),
      report_json_path(QDir(data_dir).filePath(QStringLiteral("video_batch_last_report.json"))),
      clock_(&clock) {
    file_ops().make_dirs(data_dir);
    remove_stale_temporaries();
}

void VideoBatchStore::remove_stale_temporaries() const {
    const QStringList targets{QFileInfo(state_path).fileName(), QFileInfo(report_json_path).fileName()};
    for (const StaleTemporary& stale : vorlenta::remove_stale_temporaries(data_dir, targets)) {
        if (stale.removed) {
            VLOG_INFO(batch_log(), "VIDEO BATCH STALE TEMP REMOVED | path=%s | writer_pid=%s", stale.path, stale.writer_pid);
        } else {
            VLOG_DEBUG(batch_log(), "VIDEO BATCH TEMP CLEANUP FAILED | path=%s | error=%s", stale.path, stale.error);
        }
    }
}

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

void VideoBatchStore::atomic_json_write(const QString& path, const Json& payload) {
    const QFileInfo target(path);
    file_ops().make_dirs(target.absolutePath());
    const QString temp = unique_temp_sibling_path(path);
    {
        QFile created(temp);
        if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw FileOpError("create", temp, created.errorString().toStdString());
        }
    }
    struct TempCleanup {
        QString path;
        ~TempCleanup() {
            if (file_ops().exists(path)) remove_quietly(path);
        }
    } cleanup{temp};
    file_ops().write_file(temp, json_text(payload));
    file_ops().replace(temp, path);
}

Json VideoBatchStore::load() const {
    StateReadResult read = read_json_object_file(state_path, *clock_);
    if (!read.ok()) return Json::object();
    return std::move(read.value);
}

Json VideoBatchStore::active() const {
    Json state = load();
    if (!field_truth(state, "active")) return Json::object();
    const Json& videos = field(state, "videos");
    if (!videos.is_array() || videos.empty()) return Json::object();
    return state;
}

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
    if (read.damaged()) {
        const QString kept = move_aside_unreadable(state_path);
        VLOG_WARNING(batch_log(), "VIDEO BATCH UNREADABLE STATE KEPT | path=%s | moved_to=%s", state_path, kept);
    } else if (read.ok()) {
        Json stored = read.value;
        keep_unusable_state(state_path, stored);
    }
    atomic_json_write(state_path, state);
    return state;
}

Json VideoBatchStore::checkpoint(long long next_index, const Json& results, bool active_flag, const Json& interruption) const {
    std::optional<std::string> bytes;
    for (int attempt = 1;; ++attempt) {
        try {
            bytes = file_ops().read_file(state_path);
            break;
        } catch (const FileOpError& error) {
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
    if (!state.is_object() || state.empty()) {
        state = Json::object();
        state["version"] = 1;
        state["videos"] = Json::array();
    }
    state["active"] = active_flag;
    state["next_index"] = std::max<long long>(0, next_index);
    state["results"] = list_copy(results);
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

void VideoBatchStore::write_report(const QString& text, const Json& payload) const {
    file_ops().write_file(report_path, to_utf8(text));
    atomic_json_write(report_json_path, payload);
}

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

QString batch_video_status(const Json& result) {
    if (field_truth(result, "cancelled")) return QStringLiteral("Остановлено");
    const QString cut_short = field_text(result, "cut_short");
    if (cut_short == QLatin1String(CUT_SHORT_BY_FULL_DISK)) return QStringLiteral("Прервано: диск заполнен");
    if (cut_short == QLatin1String(CUT_SHORT_BY_BROWSER_LOSS)) return QStringLiteral("Прервано: служебный браузер закрыт");
    const QString status = field_text(result, "status");
    if (status == QLatin1String("scan_failed") || status == QLatin1String("skipped_unsafe") ||
        status == QLatin1String("fatal")) {
        return QStringLiteral("Ошибка/пропуск");
    }
    const long long failures = phase_counts(map_or_empty(field(result, "metadata")))["failed"].get<int>() +
                               phase_counts(map_or_empty(field(result, "captions")))["failed"].get<int>();
    if (failures != 0) return QStringLiteral("Завершено с ошибками (%1)").arg(failures);
    // A language still waiting for its second publication, or one the final rescan found missing,
    // is work left: the video is not done.
    if (phase_outcome_counts(map_or_empty(field(result, "metadata"))).retry_pending != 0) {
        return QStringLiteral("Не завершено: ожидает повторной публикации");
    }
    // A publication Studio has not confirmed yet is read again later: the video is not done, whether
    // or not a final scan counted it.
    if (phase_outcome_counts(map_or_empty(field(result, "metadata"))).unconfirmed != 0 ||
        phase_outcome_counts(map_or_empty(field(result, "captions"))).unconfirmed != 0) {
        return QStringLiteral("Не завершено: публикация ещё не подтверждена Studio");
    }
    const auto remaining = [&result](const char* key) {
        const Json& value = field(result, key);
        return value.is_number() ? integer_value(value) : 0;
    };
    if (remaining("remaining_metadata") > 0 || remaining("remaining_captions") > 0) {
        return QStringLiteral("Не завершено: осталось после итоговой проверки");
    }
    if (field_truth(result, "nothing_to_do")) return QStringLiteral("Уже готово");
    return QStringLiteral("Готово");
}

bool batch_video_unfinished(const Json& result) {
    if (field_truth(result, "cancelled")) return false;
    const QString status = batch_video_status(result);
    return status != QStringLiteral("Готово") && status != QStringLiteral("Уже готово");
}

QString format_batch_report(const Json& results, long long total_requested, bool cancelled, const QString& ended_by) {
    const Json items = list_copy(results);
    const bool cut_off = !cancelled && !ended_by.isEmpty();
    int stopped = 0;
    long long cut_short_at = 0;  // the video a full disk or the browser's loss cut short is named, not counted as processed
    for (std::size_t i = 0; i < items.size(); ++i) {
        stopped += field_truth(items[i], "cancelled") ? 1 : 0;
        if (cut_off && field_truth(items[i], "cut_short")) cut_short_at = static_cast<long long>(i) + 1;
    }

    QString header = QStringLiteral("Очередь видео ") +
                     (cancelled  ? QStringLiteral("остановлена пользователем")
                      : cut_off ? QStringLiteral("прервана")
                                : QStringLiteral("завершена")) +
                     QStringLiteral(". Обработано: %1 из %2")
                         .arg(static_cast<long long>(items.size()) - stopped - (cut_short_at > 0 ? 1 : 0))
                         .arg(total_requested) +
                     (cut_short_at > 0 ? QStringLiteral(", прервано на видео %1.").arg(cut_short_at) : QStringLiteral("."));
    if (stopped != 0) header += QStringLiteral(" Остановлено пользователем: %1.").arg(stopped);

    const QString indent = QStringLiteral("   ");
    QStringList lines{header, QString()};
    if (cut_off) lines.prepend(ended_by);
    int number = 0;
    for (const Json& item : items) {
        ++number;
        QString title = field_truth(item, "title") ? field_text(item, "title") : QString();
        if (title.isEmpty()) title = field_truth(item, "video_id") ? field_text(item, "video_id") : QString();
        if (title.isEmpty()) title = QStringLiteral("Видео");
        lines.append(QString::number(number) + QStringLiteral(". ") + title);
        const QString video_id = field_truth(item, "video_id") ? field_text(item, "video_id") : QString();
        if (!video_id.isEmpty()) lines.append(indent + QStringLiteral("Video ID: ") + video_id);
        lines.append(indent + QStringLiteral("Статус: ") + batch_video_status(item));
        if (field_truth(item, "message")) lines.append(indent + QStringLiteral("Примечание: ") + field_text(item, "message"));
        if (field_truth(item, "resumed_after_close")) {
            lines.append(indent + QStringLiteral("Прервано закрытием окна; продолжено с этого видео после перезапуска."));
        }
        lines.append(indent + phase_line(QStringLiteral("Заголовки/описания: опубликовано "),
                                         map_or_empty(field(item, "metadata"))));
        lines.append(indent + phase_line(QStringLiteral("Субтитры: создано "), map_or_empty(field(item, "captions"))));
        if (item.is_object() && (item.contains("remaining_metadata") || item.contains("remaining_captions"))) {
            const auto remaining = [&item](const char* key) {
                const Json& value = field(item, key);
                return value_truth(value) ? integer_value(value) : 0;
            };
            lines.append(indent + QStringLiteral("После итоговой проверки осталось: метаданные %1, субтитры %2.")
                                      .arg(remaining("remaining_metadata"))
                                      .arg(remaining("remaining_captions")));
        }
        lines.append(QString());
    }
    return rstrip(lines.join(u'\n')) + u'\n';
}

}  // namespace vorlenta
