#pragma once
// The persisted cooldown of Google's anonymous web translation endpoint: each rate-limit refusal is a
// strike that starts a cooldown doubling with the strikes (30 min up to 4 h); a noted success clears
// both. The state is a small JSON object in `smart_pipeline_state.json`, read once when the store is
// made and written whole after every change.

#include <QString>

#include <mutex>
#include <optional>

#include "core/base/clock.h"
#include "core/base/json_text.h"

namespace vorlenta::prefetch {

struct StoreFileRead;

class PipelineCooldownStore {
public:
    // Creates the file's folder (throws FileOpError when it cannot) and reads the file. A missing or
    // malformed file gives an empty state. A file that cannot be read (after a few tries) also
    // does, but it is kept as it is: changes stay in memory, unsaved, until a later read before a
    // change succeeds, and then apply to the file's state.
    explicit PipelineCooldownStore(QString path, Clock& clock = system_clock());

    const QString& path() const { return path_; }

    // Seconds left of the cooldown at `now` (wall-clock seconds; the current time when absent), never
    // below 0.0.
    double remaining_seconds(std::optional<double> now = std::nullopt) const;
    bool active(std::optional<double> now = std::nullopt) const;
    // Counts one refusal, starts its cooldown, saves, and returns the cooldown in seconds. A failed
    // save throws, and the in-memory state keeps the refusal (an unreadable file is not written and
    // nothing is thrown).
    double note_rate_limit(std::optional<double> now = std::nullopt);
    // Clears strikes and cooldown, records the time, saves.
    void note_success(std::optional<double> now = std::nullopt);
    // A copy of the state map.
    Json snapshot() const;

private:
    double current(std::optional<double> now) const;
    void adopt_read_locked(StoreFileRead read);
    void reread_if_unreadable_locked();
    void save_locked();

    QString path_;
    Clock& clock_;
    mutable std::recursive_mutex lock_;
    Json data_ = Json::object();
    // The file did not read as an object when the store was made: keep it aside before replacing it.
    bool file_damaged_ = false;
    // The file could not be read: it is not written until a read succeeds.
    bool file_unreadable_ = false;
    QString damage_detail_;
};

}  // namespace vorlenta::prefetch
