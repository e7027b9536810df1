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

class PipelineCooldownStore {
public:
    // Creates the file's folder (throws FileOpError when it cannot) and reads the file. A missing,
    // unreadable or malformed file gives an empty state.
    explicit PipelineCooldownStore(QString path, Clock& clock = system_clock());

    const QString& path() const { return path_; }

    // Seconds left of the cooldown at `now` (wall-clock seconds; the current time when absent), never
    // below 0.0.
    double remaining_seconds(std::optional<double> now = std::nullopt) const;
    bool active(std::optional<double> now = std::nullopt) const;
    // Counts one refusal, starts its cooldown, saves, and returns the cooldown in seconds. A failed
    // save throws, and the in-memory state keeps the refusal.
    double note_rate_limit(std::optional<double> now = std::nullopt);
    // Clears strikes and cooldown, records the time, saves.
    void note_success(std::optional<double> now = std::nullopt);
    // A copy of the state map.
    Json snapshot() const;

private:
    double current(std::optional<double> now) const;
    void save_locked();

    QString path_;
    Clock& clock_;
    mutable std::recursive_mutex lock_;
    Json data_ = Json::object();
    // The file did not read as an object when the store was made: keep it aside before replacing it.
    bool file_damaged_ = false;
    QString damage_detail_;
};

}  // namespace vorlenta::prefetch
