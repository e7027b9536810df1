#pragma once
// The process-wide Claude governor: one cooldown that every Claude request of every client waits
// for, pushed forward by each transient failure that is going to be retried, and the memory of the
// smallest schema at which the API refused structured output per (model, schema name).
//
// One plain lock guards both; it is held only for the few reads and writes of one step, never
// across a sleep, a log line or an HTTP call. Times are seconds on the governor's monotonic clock.

#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/base/clock.h"

namespace vorlenta::anthropic {

class AnthropicGovernor {
public:
    static AnthropicGovernor& instance();

    // Back to the start: no cooldown, no remembered sizes, time read from `clock`. Nothing in the
    // application calls it; tests do.
    void reset(Clock& clock = system_clock());
    Clock& clock() const { return *clock_.load(); }

    // Seconds until the cooldown ends, never negative.
    double cooldown_remaining_seconds() const;
    // Moves the end of the cooldown to at least now + `seconds` (never back); returns the seconds
    // now left, read under the same hold of the lock.
    double push_cooldown(double seconds);
    double cooldown_until() const;

    std::optional<qint64> rejected_schema_size(const QString& model, const QString& schema_name) const;
    // Remembers `size` for the pair, or lowers the size remembered.
    void remember_rejected_schema_size(const QString& model, const QString& schema_name, qint64 size);

private:
    AnthropicGovernor() = default;

    mutable std::mutex mutex_;
    std::atomic<Clock*> clock_{&system_clock()};
    double cooldown_until_ = 0.0;
    std::map<std::pair<QString, QString>, qint64> rejected_sizes_;
};

// Seconds until the Claude cooldown ends.
double anthropic_cooldown_remaining_seconds();

}  // namespace vorlenta::anthropic
