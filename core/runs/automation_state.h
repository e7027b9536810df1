#pragma once
// Crash-safe automation state of the video last worked on: automation_state.json in the state root's
// data folder, with automation_state.recovery.json for the times the primary file cannot be replaced.
// Nothing is kept in memory between calls; every instance in the process shares one re-entrant lock.

#include <QString>

#include <optional>

#include "core/base/clock.h"
#include "core/base/json_text.h"

namespace vorlenta {

class AutomationStateStore {
public:
    // Attempts to move a written temporary file over its target, and the waits between them:
    // min(initial * n, max) seconds after the n-th failure.
    static constexpr int REPLACE_ATTEMPTS = 12;
    static constexpr double REPLACE_INITIAL_DELAY_SECONDS = 0.03;
    static constexpr double REPLACE_MAX_DELAY_SECONDS = 0.25;
    // A state file that exists but cannot be read right now (another program holds it open) is read
    // again this many times in all, with this pause between tries, before it is passed over.
    static constexpr int READ_ATTEMPTS = 5;
    static constexpr double READ_RETRY_DELAY_SECONDS = 0.05;

    // Creates the data folder of `root_dir` with any missing parents; a failure throws FileOpError.
    // Removes the temporary files of the store's own writes that an ended process left behind.
    explicit AutomationStateStore(const QString& root_dir, Clock& clock = system_clock());

    // The newest stored state when it belongs to `video_id` (repaired), otherwise a new state that
    // carries the caption publish clicks and the title-and-description publications still held for
    // the videos worked on before. Writes nothing.
    Json load_for_video(const QString& video_id) const;

    // The newest stored state as it is, whatever video it belongs to (that of `video_id` repaired), or
    // a new state of `video_id` when none is stored. Writes nothing. A command that keeps a record of
    // its own for the video writes it into this state and saves it: another video's progress stays.
    Json load_latest_or_new(const QString& video_id) const;

    // The newest readable state file's object exactly as stored, or nothing. May belong to any video.
    std::optional<Json> read_latest_snapshot() const;

    // A new state with the eleven base keys; created_at and updated_at are the same local time.
    static Json new_state(const QString& video_id, Clock& clock = system_clock());

    // Stamps updated_at into `state` and writes it whole to the primary file, falling back to the
    // recovery file. Throws FileOpError (with the primary write's error nested as its cause) when
    // neither file could be written. A file it replaces or deletes that held this video's state with
    // keys of the wrong type (which the load emptied) is first copied aside as
    // "<name>.original-<stamp>".
    void save(Json& state) const;

    // Deletes the three files; never throws for a file that is missing or cannot be deleted.
    void clear() const;

    // Restores the base keys of a stored record for `video_id`, in place.
    static Json& migrate(Json& data, const QString& video_id, Clock& clock = system_clock());

    QString root_dir;
    QString data_dir;
    QString path;              // automation_state.json
    QString recovery_path;     // automation_state.recovery.json
    QString legacy_temp_path;  // automation_state.tmp, left by earlier versions: read, never written

private:
    void write_atomic(const QString& target, const std::string& payload) const;
    // Deletes the temporaries of the state files whose writing process is gone.
    void remove_stale_temporaries() const;
    // A file that exists and holds no usable state is moved aside before anything replaces or
    // deletes it, so its content is never lost; a state of `video_id` whose load would repair it
    // (a key of the wrong type) is copied aside. Throws FileOpError when it cannot be kept.
    void keep_damaged_file(const QString& target, const QString& video_id) const;
    static void unlink_quietly(const QString& path);

    Clock* clock_;
};

// Local wall-clock time without zone or fraction: 2026-03-01T14:05:09.
QString automation_state_time(Clock& clock = system_clock());

}  // namespace vorlenta
