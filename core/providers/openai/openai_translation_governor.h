#pragma once
// The process-wide rate-limit governor every OpenAI client shares: one set of timing values under
// one lock that spaces request starts and imposes a cooldown after HTTP 429, so one client's 429
// slows every client of the process at once.
//
// The lock is held only for the few reads and writes of one step, never across a sleep, a log line
// or a call; no other lock is taken under it. Times are seconds on the governor's monotonic clock.

#include <atomic>
#include <mutex>

#include "core/base/clock.h"

namespace vorlenta::openai {

class OpenAIRateLimitGovernor {
public:
    static constexpr double DEGRADED_WINDOW_SECONDS = 180.0;
    static constexpr double DEGRADED_SPACING_SECONDS = 1.5;
    static constexpr double COOLDOWN_MIN_SECONDS = 0.01;
    static constexpr double COOLDOWN_MAX_SECONDS = 120.0;
    static constexpr double WAIT_SLICE_SECONDS = 0.5;
    static constexpr double WAIT_LOG_THRESHOLD_SECONDS = 0.5;

    // The one governor of the process.
    static OpenAIRateLimitGovernor& instance();

    // Back to the start values (no cooldown, not degraded, no streak), reading time from `clock`.
    // For tests; the process starts on the system clock.
    void reset(Clock& clock = system_clock());
    Clock& clock() const { return *clock_.load(); }

    struct State {
        double next_request_at = 0.0;  // no request may start before this moment
        double cooldown_until = 0.0;   // end of the cooldown after the latest 429
        double last_429_at = 0.0;      // moment of the latest 429; 0 means none yet
        int streak_429 = 0;            // 429s in a row, restarted when the previous one is over 180 s old
    };
    State state() const;

    // One try at the start slot. Returns 0 when the caller may start now (the next start is then
    // reserved: 1.5 s ahead within 180 s after a 429, else now), or the seconds still to wait.
    double try_start();
    // Books one HTTP 429 of a request's `attempt`-th try (from 1): the cooldown is the larger of the
    // server's delay and the floor times 1, 2.5 or 5 (1st, 2nd, later attempt), within 0.01 to 120 s;
    // it never moves an earlier, longer cooldown back. Returns the seconds of cooldown left.
    double note_rate_limit(double retry_after_seconds, double floor_seconds, int attempt);
    // A successful request: ends the streak once the latest 429 is more than 180 s old. Shortens no
    // wait.
    void note_success();

private:
    OpenAIRateLimitGovernor() = default;

    mutable std::mutex mutex_;
    std::atomic<Clock*> clock_{&system_clock()};
    State state_;
};

}  // namespace vorlenta::openai
