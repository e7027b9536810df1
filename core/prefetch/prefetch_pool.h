#pragma once
// Keyed background jobs on a fixed, small set of threads. Every job runs through the one worker
// function given at construction; a key is accepted once per pool; each job's outcome (value or error
// text, start and end) stays readable until the pool is gone. Jobs not yet started when the run is
// cancelled end with the stop text without running; a thread whose job reports PrefetchDisabled ends.
//
// The threads share the pool's state with its owner: a thread still inside a job after `stop` (or
// after the owner let the pool go) finds everything intact, finishes the job and then ends. They are
// background threads that never keep the process alive.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/prefetch/prefetch_outcome.h"

namespace vorlenta::prefetch {

// A flag that threads set and test; a job can wait on it to end early when the pool stops.
class StopEvent {
public:
    StopEvent();
    bool is_set() const;
    void set();
    // Waits at most `seconds` (real time) for the flag; answers whether it is set.
    bool wait(double seconds) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// worker(key, payload, stop): its value becomes the outcome's value, its error the outcome's error.
using PrefetchWorker = std::function<Json(const QString& key, const Json& payload, const StopEvent& stop)>;

struct PrefetchPoolOptions {
    int max_workers = 2;                 // raised to 1 when smaller
    std::function<bool()> cancelled{};   // absent: never cancelled
    QString name_prefix = QStringLiteral("Prefetch");  // threads are <prefix>-1, <prefix>-2, ...
};

class BoundedPrefetchPool {
public:
    // Starts every thread before it returns. Monotonic readings (job times, wait deadlines) go
    // through `clock`.
    explicit BoundedPrefetchPool(PrefetchWorker worker, PrefetchPoolOptions options = {},
                                 Clock& clock = system_clock());
    // Stops without waiting: idle threads end, a running job finishes in the background.
    ~BoundedPrefetchPool();
    BoundedPrefetchPool(const BoundedPrefetchPool&) = delete;
    BoundedPrefetchPool& operator=(const BoundedPrefetchPool&) = delete;

    int submitted() const;
    // Queues a job under the trimmed key; false for an empty key, a key seen before, or after stop.
    bool submit(const QString& key, Json payload = nullptr);
    // The key's outcome (the key exactly as given), or nothing yet.
    std::optional<PrefetchOutcome> poll(const QString& key) const;
    // Waits in 0.05 s steps for the key's outcome, at most `timeout` seconds (none: no limit), and ends
    // early when the pool stops or the run is cancelled.
    std::optional<PrefetchOutcome> wait(const QString& key, std::optional<double> timeout = std::nullopt) const;
    // Takes the key's job out of the queue before a thread starts it: true when it will never run
    // (it then never has an outcome); false when it runs or ran already, or was never queued.
    bool withdraw(const QString& key);
    // Stops for good: no new jobs, queued ones are dropped, and the threads get at most
    // `join_timeout` seconds in all to end. A second call does nothing.
    void stop(double join_timeout = 0.2);

    QStringList thread_names() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace vorlenta::prefetch
