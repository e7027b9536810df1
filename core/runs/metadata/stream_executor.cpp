// The preparation executor: a queue, one thread and a handle per task.

#include "core/runs/metadata/stream_executor.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "core/diagnostics/thread_guard.h"

namespace vorlenta::metadata {

// One task's outcome, owned jointly by the queued task and the copies of its handle. `done` turns
// true once: a task leaves the queue either to the thread or to a shut-down, and the one that took
// it calls `finish`.
struct StreamTaskHandle::State {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::optional<Json> value;
    std::exception_ptr error;

    // The outcome is stored before `done` turns true, under one lock, so a waiter that sees `done`
    // finds it complete. All waiters are woken, as several copies of a handle may wait.
    void finish(std::optional<Json> result, std::exception_ptr failure) {
        {
            std::lock_guard lock(mutex);
            value = std::move(result);
            error = std::move(failure);
            done = true;
        }
        cv.notify_all();
    }
};

bool StreamTaskHandle::done() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

// Hands out a copy of the value, so it can be called again; an error is thrown again likewise.
// `finish` receives either an error or a value, hence the unchecked read.
Json StreamTaskHandle::get() const {
    if (!state_) throw std::logic_error("waiting on an empty preparation handle");
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->done; });
    if (state_->error) std::rethrow_exception(state_->error);
    return *state_->value;
}

// Owned by the executor and by its thread's lambda, so a detached thread still has the mutex and
// the queue after the executor is gone.
struct StreamExecutor::Shared {
    struct Task {
        std::function<Json()> run;
        std::shared_ptr<StreamTaskHandle::State> handle;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Task> queue;
    bool stopping = false;
    // Set by a shut-down that did not wait: the thread runs it when it ends.
    std::function<void()> after_thread;

    void loop() {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return stopping || !queue.empty(); });
                if (queue.empty()) break;  // stopping: queued tasks were dropped by the shut-down
                task = std::move(queue.front());
                queue.pop_front();
            }
            try {
                // Runs outside the lock, so submitting and shutting down do not wait for the
                // running task.
                Json value = task.run();
                task.handle->finish(std::move(value), nullptr);
            } catch (...) {
                task.handle->finish(std::nullopt, std::current_exception());
            }
            task.run = nullptr;  // what the task holds goes before the next one starts
        }
        std::function<void()> after;
        {
            std::lock_guard lock(mutex);
            after = std::move(after_thread);
            after_thread = nullptr;
        }
        if (after) after();
    }
};

StreamExecutor::StreamExecutor(const QString& name_prefix)
    : shared_(std::make_shared<Shared>()), thread_name_(name_prefix + QStringLiteral("-1")) {
    thread_ = start_thread(thread_name_, [shared = shared_] { shared->loop(); });
}

StreamExecutor::~StreamExecutor() { shutdown(false); }

StreamTaskHandle StreamExecutor::submit(std::function<Json()> task) {
    auto handle = std::make_shared<StreamTaskHandle::State>();
    {
        std::lock_guard lock(shared_->mutex);
        // Tested under the same lock as the push: otherwise a task could enter after the shut-down
        // emptied the queue, and its handle would wait forever.
        if (shared_->stopping) throw std::logic_error("the preparation executor is shut down");
        shared_->queue.push_back({std::move(task), handle});
    }
    shared_->cv.notify_all();
    return StreamTaskHandle(handle);
}

bool StreamExecutor::is_shut_down() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->stopping;
}

void StreamExecutor::shutdown(bool wait, std::function<void()> after_thread) {
    std::deque<Shared::Task> dropped;
    // A task may shut down its own executor; a thread cannot join itself, so that call counts as
    // not waiting even with `wait` true.
    const bool own_thread = thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
    const bool join = wait && !own_thread;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping) return;
        shared_->stopping = true;
        dropped.swap(shared_->queue);
        // Stored under the lock that sets `stopping`, so the thread finds the step when its loop
        // ends.
        if (!join) shared_->after_thread = std::move(after_thread);
    }
    shared_->cv.notify_all();
    for (Shared::Task& task : dropped) {
        task.handle->finish(std::nullopt, std::make_exception_ptr(StreamTaskCancelled()));
    }
    if (join) {
        thread_.join();
        if (after_thread) after_thread();
    } else if (thread_.joinable()) {
        thread_.detach();
    }
}

}  // namespace vorlenta::metadata
