#pragma once
// The metadata run's preparation executor: one named background thread that runs submitted tasks one
// at a time in submission order. A submission gives a handle whose wait blocks without a time limit
// and yields the task's value or throws the task's own error on the waiting thread.
//
// Shut-down drops the queued tasks (their handles throw StreamTaskCancelled) and either waits for the
// running task or leaves it to finish on its own thread. A task that is still running after a
// shut-down that did not wait finds everything it shares with the executor intact; the `after_thread`
// step given to the shut-down (closing what the tasks use) then runs on that thread once the task is
// done, and in every other case on the caller's thread before the shut-down returns. No caller ever
// waits for a task left running that way.

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/base/json_text.h"

namespace vorlenta::metadata {

// What waiting for a task that a shut-down dropped before it started throws.
class StreamTaskCancelled : public std::runtime_error {
public:
    StreamTaskCancelled() : std::runtime_error("the preparation was cancelled before it started") {}
};

class StreamTaskHandle {
public:
    StreamTaskHandle() = default;
    bool valid() const { return static_cast<bool>(state_); }
    // Whether the task has ended (with a value, an error, or cancelled).
    bool done() const;
    // Waits without a time limit; the task's value, or its error thrown again.
    Json get() const;

private:
    friend class StreamExecutor;
    struct State;
    explicit StreamTaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class StreamExecutor {
public:
    // Starts the one thread, named `<name_prefix>-1`.
    explicit StreamExecutor(const QString& name_prefix = QStringLiteral("YTMetaPrep"));
    // Shuts down without waiting.
    ~StreamExecutor();
    StreamExecutor(const StreamExecutor&) = delete;
    StreamExecutor& operator=(const StreamExecutor&) = delete;

    QString thread_name() const { return thread_name_; }
    // Queues a task; after a shut-down it throws std::logic_error.
    StreamTaskHandle submit(std::function<Json()> task);
    // Drops the queued tasks and stops the thread; `wait` false leaves a running task to finish on its
    // own. `after_thread` runs once the thread is done (see above). Only the first call acts; it does
    // not throw for its own part, while an `after_thread` run on the caller's thread may.
    void shutdown(bool wait, std::function<void()> after_thread = {});
    bool is_shut_down() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    QString thread_name_;
};

}  // namespace vorlenta::metadata
