#pragma once
// The adaptive request gate of one metadata run's background translation through the free Google web
// endpoint. It spaces request starts across all threads (at most one per minimum interval) and hands
// out task slots: one at a time until a number of tasks in a row have succeeded, then the full
// parallelism for the rest of its life. Once disabled (with a reason) every wait fails with
// PrefetchDisabled; the run's cancel check makes waits fail with PrefetchCancelled, and its pause
// check holds request starts. The gate lives in memory only.

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/base/clock.h"
#include "core/prefetch/prefetch_outcome.h"

namespace vorlenta::prefetch {

struct RequestGateOptions {
    double min_interval_seconds = 1.25;    // raised to 0.1 when smaller
    std::function<bool()> cancelled{};     // absent: never cancelled
    std::function<bool()> paused{};        // absent: never paused
    int max_task_parallelism = 2;          // raised to 1 when smaller
    int successes_to_ramp = 2;             // raised to 1 when smaller
};

class AdaptiveRequestGate {
public:
    // Monotonic readings and the sleeps between request starts go through `clock`.
    explicit AdaptiveRequestGate(RequestGateOptions options = {}, Clock& clock = system_clock());

    bool disabled() const;
    QString disabled_reason() const;
    int request_count() const;
    int peak_active_tasks() const;
    bool ramped() const;
    int current_task_parallelism() const;
    double min_interval() const;

    // Disables the gate for good and wakes every waiter. An empty reason becomes
    // "background prefetch disabled"; a later call replaces the reason.
    void disable(const QString& reason);
    // Returns holding a task slot; throws PrefetchCancelled or PrefetchDisabled.
    void acquire_task_slot();
    // Gives a slot back and reports how the task went. Never throws.
    void release_task_slot(bool success, bool rate_limited = false);
    // Returns when one HTTP request may start now, with the monotonic time its start was granted
    // at (the next start is one interval after it); throws PrefetchCancelled or PrefetchDisabled.
    double wait_for_slot();

private:
    void check_cancelled() const;
    void check_disabled_locked() const;
    int allowed_parallelism_locked() const { return ramped_ ? max_task_parallelism_ : 1; }

    Clock& clock_;
    const double min_interval_;
    const std::function<bool()> cancelled_;
    const std::function<bool()> paused_;
    const int max_task_parallelism_;
    const int successes_to_ramp_;

    mutable std::recursive_mutex mutex_;
    std::condition_variable_any condition_;
    double next_start_ = 0.0;
    bool disabled_ = false;
    QString disabled_reason_;
    int request_count_ = 0;
    int active_tasks_ = 0;
    int peak_active_tasks_ = 0;
    int success_streak_ = 0;
    bool ramped_ = false;
};

}  // namespace vorlenta::prefetch
