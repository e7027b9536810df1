/*
 * Loads, repairs and saves one JSON state record that may sit in any of three files. A load takes
 * the most recently modified file that parses to an object, then compares its video id with the
 * requested one to decide between repairing it and handling it as another video's. A save goes
 * through a temporary file and a replace of the primary, turns to the recovery file only when that
 * fails, and discards the superseded files only after a write has succeeded. One process-wide lock
 * covers each file operation, but not the span between a load and the save that follows it.
 */
#include "core/runs/automation_state.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRecursiveMutex>

#include <algorithm>
#include <exception>
#include <vector>

#include "core/base/disk_full.h"
#include "core/base/file_stamp.h"
#include "core/base/logging.h"
#include "core/base/state_files.h"
#include "core/base/text_utils.h"
#include "core/diagnostics/diagnostics_redaction.h"
#include "core/runs/captions/caption_publish_clicks.h"
#include "core/runs/metadata/access/held_publication.h"

namespace vorlenta {

namespace {

// Serialises every read, write and deletion of the state files within the process.
QRecursiveMutex& state_file_lock() {
    static QRecursiveMutex lock;
    return lock;
}

Logger& state_log() {
    return area_logger("automation_state");
}

// Throws a copy of `error`, of its own type, with `cause` nested in it.
template <typename Error>
[[noreturn]] void throw_with_cause(const Error& error, std::exception_ptr cause) {
    // throw_with_nested picks up the exception being handled, so the stored cause is rethrown
    // first just to make it current.
    try {
        std::rethrow_exception(cause);
    } catch (...) {
        std::throw_with_nested(error);
    }
}

// The text form of a stored value, as ids are compared.
QString text_form(const Json& value) {
    // A number stored as 42 compares equal to the id "42", and null compares as an empty id.
    if (value.is_string()) return from_utf8(value.get_ref<const std::string&>());
    if (value.is_null()) return {};
    return from_utf8(dump_json(value, JsonStyle::CompactSpaced));
}

// Missing is kept apart from Unreadable and Damaged because an absent file is normal and passes
// silently, while the other two are logged with their detail.
enum class CandidateState { Usable, Missing, Unreadable, Damaged };

struct Candidate {
    CandidateState state = CandidateState::Missing;
    Json object;
    QString detail;
};

// Reads one state file. A read error is retried: on Windows another program (a virus scanner, a
// backup tool) may hold the file for a moment, and passing over the newest state would let the next
// save replace the video's progress with an older or a fresh state.
Candidate read_candidate(const QString& path, Clock& clock) {
    Candidate candidate;
    std::optional<std::string> bytes;
    for (int attempt = 1;; ++attempt) {
        try {
            bytes = file_ops().read_file(path);
            break;
        } catch (const FileOpError& error) {
            // The fifth failure gives up, so a locked file costs at most four pauses of 0.05 s,
            // 0.2 s in all, and the caller holds the state lock meanwhile.
            if (attempt >= AutomationStateStore::READ_ATTEMPTS) {
                candidate.state = CandidateState::Unreadable;
                candidate.detail = QString::fromUtf8(error.what());
                return candidate;
            }
            VLOG_DEBUG(state_log(), "AUTOMATION STATE READ RETRY | path=%s | attempt=%s/%s | error=%s", path,
                       attempt, AutomationStateStore::READ_ATTEMPTS, error.what());
            clock.sleep(AutomationStateStore::READ_RETRY_DELAY_SECONDS);
        }
    }
    if (!bytes) return candidate;  // missing
    try {
        Json parsed = parse_json_utf8(*bytes);
        if (!parsed.is_object()) {
            candidate.state = CandidateState::Damaged;
            candidate.detail = QStringLiteral("top level is not a JSON object");
            return candidate;
        }
        candidate.state = CandidateState::Usable;
        candidate.object = std::move(parsed);
    } catch (const JsonReadError& error) {
        candidate.state = CandidateState::Damaged;
        candidate.detail = QString::fromUtf8(error.what());
    }
    return candidate;
}

}  // namespace

QString automation_state_time(Clock& clock) {
    return clock.now_local().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Members are initialised in the order the class declares them: path and recovery_path read
// data_dir, and legacy_temp_path reads path, so those declarations must keep their order.
AutomationStateStore::AutomationStateStore(const QString& root_dir_, Clock& clock)
    : root_dir(root_dir_),
      data_dir(QDir(root_dir_).filePath(QStringLiteral("data"))),
      path(QDir(data_dir).filePath(QStringLiteral("automation_state.json"))),
      recovery_path(QDir(data_dir).filePath(QStringLiteral("automation_state.recovery.json"))),
      legacy_temp_path(temp_sibling_path(path)),
      clock_(&clock) {
    file_ops().make_dirs(data_dir);
    remove_stale_temporaries();
}

void AutomationStateStore::remove_stale_temporaries() const {
    QMutexLocker locker(&state_file_lock());
    const QStringList targets{QFileInfo(path).fileName(), QFileInfo(recovery_path).fileName()};
    // The qualifier is needed because the member function of the same name hides the free one. A
    // temporary that cannot be removed is only logged and does not fail the construction.
    for (const StaleTemporary& stale : vorlenta::remove_stale_temporaries(data_dir, targets)) {
        if (stale.removed) {
            VLOG_INFO(state_log(), "AUTOMATION STATE STALE TEMP REMOVED | path=%s | writer_pid=%s", stale.path,
                      stale.writer_pid);
        } else {
            VLOG_EXCEPTION(state_log(), LogLevel::Debug, QString::fromStdString(stale.error),
                           "AUTOMATION STATE TEMP CLEANUP DEFERRED | path=%s", stale.path);
        }
    }
}

Json AutomationStateStore::new_state(const QString& video_id, Clock& clock) {
    const std::string now = to_utf8(automation_state_time(clock));
    Json state = Json::object();
    state["video_id"] = to_utf8(video_id);
    state["created_at"] = now;
    state["updated_at"] = now;
    state["source_language"] = "";
    state["generated_localizations"] = Json::object();
    state["metadata_saved"] = false;
    state["metadata_done"] = Json::array();
    state["metadata_failed"] = Json::object();
    state["caption_done"] = Json::array();
    state["caption_failed"] = Json::object();
    state["last_phase"] = "";
    return state;
}

// Expects an object and overwrites its video_id, so callers compare ids first; otherwise one
// video's progress would be relabelled as another's. Keys not named here stay untouched.
Json& AutomationStateStore::migrate(Json& data, const QString& video_id, Clock& clock) {
    data["video_id"] = to_utf8(video_id);
    const auto ensure_object = [&data](const char* key) {
        // A container of the wrong type is replaced by an empty one and its content dropped, which
        // is why keep_damaged_file runs this same repair before a save.
        if (!data.contains(key) || !data[key].is_object()) data[key] = Json::object();
    };
    const auto ensure_array = [&data](const char* key) {
        if (!data.contains(key) || !data[key].is_array()) data[key] = Json::array();
    };
    ensure_object("generated_localizations");
    ensure_array("metadata_done");
    ensure_object("metadata_failed");
    ensure_array("caption_done");
    ensure_object("caption_failed");
    const auto add_missing = [&data](const char* key, const Json& value) {
        // Unlike the containers, these keys are filled in only when absent; a present value keeps
        // its type, whatever it is.
        if (!data.contains(key)) data[key] = value;
    };
    add_missing("metadata_saved", false);
    add_missing("source_language", "");
    add_missing("last_phase", "");
    add_missing("created_at", to_utf8(automation_state_time(clock)));
    add_missing("updated_at", to_utf8(automation_state_time(clock)));
    return data;
}

// Age is judged by the file's modification time, not by the updated_at inside it. The lock is held
// throughout, so no save in this process can move files between the reads.
std::optional<Json> AutomationStateStore::read_latest_snapshot() const {
    QMutexLocker locker(&state_file_lock());
    struct Kept {
        long long mtime_ns;
        Json object;
        QString path;
    };
    std::vector<Kept> kept;
    // The order settles ties: with equal times the primary wins over the recovery file, and that
    // over the legacy one.
    for (const QString& candidate_path : {path, recovery_path, legacy_temp_path}) {
        Candidate candidate = read_candidate(candidate_path, *clock_);
        if (candidate.state == CandidateState::Unreadable || candidate.state == CandidateState::Damaged) {
            // A parser's message quotes the text it stopped at, which may be a key.
            VLOG_WARNING(state_log(), "AUTOMATION STATE FILE SKIPPED | path=%s | reason=%s", candidate_path,
                         redact_sensitive_text(candidate.detail));
        }
        if (candidate.state != CandidateState::Usable) continue;
        const std::optional<FileStamp> stamp = read_file_stamp(candidate_path);
        // Without a stamp, for instance when the file vanished after it was read, its age cannot
        // be ranked and it is passed over.
        if (!stamp) continue;
        kept.push_back({stamp->modified_ns, std::move(candidate.object), candidate_path});
    }
    if (kept.empty()) return std::nullopt;

    auto newest = kept.begin();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->mtime_ns > newest->mtime_ns) newest = it;  // equal times: the earlier file wins
    }
    if (newest->path == recovery_path) {
        VLOG_WARNING(state_log(), "AUTOMATION STATE LOADED FROM RECOVERY | path=%s", newest->path);
    } else if (newest->path == legacy_temp_path) {
        VLOG_WARNING(state_log(), "AUTOMATION STATE LOADED FROM LEGACY TEMP | path=%s", newest->path);
    }
    return std::move(newest->object);
}

Json AutomationStateStore::load_for_video(const QString& video_id) const {
    std::optional<Json> data = read_latest_snapshot();
    if (!data) return new_state(video_id, *clock_);
    // A record without a video_id counts as having an empty id, so it does not match a non-empty
    // one.
    const QString stored_id = data->contains("video_id") ? text_form((*data)["video_id"]) : QString();
    if (stored_id != video_id) {
        Json fresh = new_state(video_id, *clock_);
        // Publications Studio may still land for the videos worked on before stay held.
        captions::carry_publish_clicks(*data, fresh, video_id, clock_->now_utc());
        metadata::carry_held_publications(*data, fresh, video_id, clock_->now_utc());
        return fresh;
    }
    // migrate returns a reference into the local record; without the move the whole JSON tree
    // would be copied.
    return std::move(migrate(*data, video_id, *clock_));
}

Json AutomationStateStore::load_latest_or_new(const QString& video_id) const {
    std::optional<Json> data = read_latest_snapshot();
    if (!data) return new_state(video_id, *clock_);
    const QString stored_id = data->contains("video_id") ? text_form((*data)["video_id"]) : QString();
    // Another video's record leaves here unrepaired, so the caller cannot count on the base keys
    // being present or of the right type.
    if (stored_id != video_id) return std::move(*data);
    return std::move(migrate(*data, video_id, *clock_));
}

void AutomationStateStore::keep_damaged_file(const QString& target, const QString& video_id) const {
    std::optional<std::string> bytes;
    try {
        bytes = file_ops().read_file(target);
    } catch (const FileOpError&) {
        return;  // cannot tell; a locked file fails its replacement or deletion on its own
    }
    if (!bytes) return;
    Json stored;
    try {
        // On a parse error stored stays null, so the object test below handles broken text and a
        // valid non-object, such as a bare list, in the same way.
        stored = parse_json_utf8(*bytes);
    } catch (const JsonReadError&) {
    }
    if (!stored.is_object()) {
        const QString kept = move_aside_unreadable(target);
        VLOG_WARNING(state_log(), "AUTOMATION STATE UNREADABLE FILE KEPT | path=%s | moved_to=%s", target, kept);
        return;
    }
    // A state of this video that its load repaired (a key of the wrong type emptied) is about to be
    // replaced by the repaired record: what the user had is copied beside it first.
    const QString stored_id = stored.contains("video_id") ? text_form(stored["video_id"]) : QString();
    // A well-formed state of a different video is not copied aside.
    if (stored_id != video_id) return;
    // The repair runs on a copy through the same migrate that a load uses, so a change to the
    // repair rules carries over to this check.
    Json repaired = stored;
    migrate(repaired, video_id, *clock_);
    if (json_keeps_content(stored, repaired)) return;
    const QString copy = copy_aside_original(target);
    VLOG_WARNING(state_log(), "AUTOMATION STATE FILE KEPT | path=%s | copy=%s", target, copy);
}

// Also called from a destructor, possibly during unwinding, where an escaping exception would end
// the process; hence the catch and the mere debug entry.
void AutomationStateStore::unlink_quietly(const QString& file) {
    try {
        file_ops().remove_file(file);
    } catch (const FileOpError& error) {
        VLOG_EXCEPTION(state_log(), LogLevel::Debug, QString::fromUtf8(error.what()),
                       "AUTOMATION STATE TEMP CLEANUP DEFERRED | path=%s", file);
    }
}

void AutomationStateStore::write_atomic(const QString& target, const std::string& payload) const {
    file_ops().make_dirs(QFileInfo(target).absolutePath());
    // The temporary sits in the target's own folder, so the replace stays on one volume and a
    // reader sees the old content or the new, not a half-written file.
    const QString temp = unique_temp_sibling_path(target);
    struct TempCleanup {
        QString path;
        ~TempCleanup() { AutomationStateStore::unlink_quietly(path); }
    };
    // Checked before the cleanup guard exists, so a file that this call did not create is not
    // deleted by it.
    if (file_ops().exists(temp)) throw FileOpError("create", temp, "file exists");
    // Set up before the write so that a partly written temporary is removed as well. After a
    // successful replace the name is already free and the removal has nothing left to do.
    const TempCleanup cleanup{temp};
    file_ops().write_file(temp, payload);
    for (int attempt = 1;; ++attempt) {
        try {
            file_ops().replace(temp, target);
            return;
        } catch (const FileOpError& error) {
            if (attempt >= REPLACE_ATTEMPTS) throw;
            // The waits grow from 0.03 s to 0.24 s after the eighth failure and are capped at 0.25
            // s for the last three, about 1.8 s over eleven waits. The twelfth failure is thrown
            // to the caller.
            const double delay = std::min(REPLACE_INITIAL_DELAY_SECONDS * attempt, REPLACE_MAX_DELAY_SECONDS);
            VLOG_WARNING(
                state_log(),
                "AUTOMATION STATE REPLACE RETRY | target=%s | attempt=%s/%s | delay=%.2fs | error=%s", target,
                attempt, REPLACE_ATTEMPTS, delay, error.what());
            clock_->sleep(delay);
        }
    }
}

void AutomationStateStore::save(Json& state) const {
    // Changes the caller's record too, and the new time stays in it even when both writes fail.
    state["updated_at"] = to_utf8(automation_state_time(*clock_));
    const std::string payload = dump_json(state, JsonStyle::Indented);

    const QString video_id = state.contains("video_id") ? text_form(state["video_id"]) : QString();

    QMutexLocker locker(&state_file_lock());
    // A file that goes is first kept aside when it holds something no read could use.
    const auto discard = [this, &video_id](const QString& file) {
        try {
            keep_damaged_file(file, video_id);
        } catch (const FileOpError& error) {
            VLOG_EXCEPTION(state_log(), LogLevel::Debug, QString::fromUtf8(error.what()),
                           "AUTOMATION STATE TEMP CLEANUP DEFERRED | path=%s", file);
            // Leaves the file in place, since deleting it now would lose content that could not be
            // kept.
            return;
        }
        unlink_quietly(file);
    };

    std::exception_ptr primary_error;
    try {
        // A failure to keep the old primary is a FileOpError as well, so it skips the write and
        // leads to the recovery file with the primary left as it was.
        keep_damaged_file(path, video_id);
        write_atomic(path, payload);
        // Only after the primary is written; before that, these files may hold the newest state.
        // One that cannot be deleted does no harm as long as its time is not later than the
        // primary's.
        discard(recovery_path);
        discard(legacy_temp_path);
        VLOG_DEBUG(state_log(), "AUTOMATION STATE SAVED | path=%s", path);
        return;
    } catch (const FileOpError& error) {
        // Held beyond the handler so that a failed recovery write can report both errors.
        primary_error = std::current_exception();
        VLOG_WARNING(state_log(), "AUTOMATION STATE PRIMARY LOCKED; WRITING RECOVERY | path=%s | error=%s",
                     path, error.what());
    }

    try {
        keep_damaged_file(recovery_path, video_id);
        write_atomic(recovery_path, payload);
    } catch (const FileOpError& recovery_error) {
        QString primary_text;
        try {
            // Rethrown only to read its message; the pointer was taken in a FileOpError handler,
            // so this catch fits.
            std::rethrow_exception(primary_error);
        } catch (const FileOpError& error) {
            primary_text = QString::fromUtf8(error.what());
        }
        VLOG_ERROR(state_log(),
                   "AUTOMATION STATE PRIMARY AND RECOVERY SAVE FAILED | primary=%s | recovery=%s",
                   primary_text, recovery_error.what());
        // Of its own kind, so that a full disk is still told as one.
        if (const auto* full = dynamic_cast<const DiskFullError*>(&recovery_error)) {
            // The template throws by static type, so passing the base reference would cut a
            // DiskFullError down to a FileOpError.
            throw_with_cause(*full, primary_error);
        }
        throw_with_cause(recovery_error, primary_error);
    }
    // The old primary remains, and the recovery file wins the next load through its later
    // modification time.
    discard(legacy_temp_path);
    VLOG_WARNING(state_log(), "AUTOMATION STATE SAVED TO RECOVERY | path=%s", recovery_path);
}

void AutomationStateStore::clear() const {
    QMutexLocker locker(&state_file_lock());
    for (const QString& file : {path, recovery_path, legacy_temp_path}) {
        // Each file has its own try, so a locked one does not keep the others from being deleted.
        // Whatever survives can be loaded again, and nothing is copied aside here.
        try {
            file_ops().remove_file(file);
        } catch (const FileOpError& error) {
            VLOG_EXCEPTION(state_log(), LogLevel::Warning, QString::fromUtf8(error.what()),
                           "AUTOMATION STATE CLEAR FAILED | path=%s", file);
        }
    }
}

}  // namespace vorlenta
