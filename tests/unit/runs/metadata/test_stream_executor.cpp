// The one-thread preparation executor: order, the thread's name, values and errors through the
// handle, and both ways of shutting down (waiting, and leaving a running task to finish by itself).

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "core/base/logging.h"
#include "core/runs/metadata/stream_executor.h"
#include "core/translation/translation_engine.h"
#include "tests/support/expect_error.h"
#include "tests/support/latch.h"
#include "tests/support/qt_printers.h"

namespace vorlenta::testing {
namespace {

using metadata::StreamExecutor;
using metadata::StreamTaskCancelled;
using metadata::StreamTaskHandle;

TEST(StreamExecutorTest, RunsTasksInOrderOnItsNamedThreadAndHandsBackValuesAndErrors) {
    StreamExecutor executor;
    std::mutex mutex;
    std::vector<int> order;
    std::vector<QString> threads;
    std::vector<StreamTaskHandle> handles;
    for (int i = 0; i < 3; ++i) {
        handles.push_back(executor.submit([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            threads.push_back(current_thread_name());
            return Json(i * 10);
        }));
    }
    const StreamTaskHandle failing = executor.submit([]() -> Json {
        throw TranslationError(QStringLiteral("Перевод остановлен пользователем."));
    });
    for (int i = 0; i < 3; ++i) EXPECT_EQ(handles[static_cast<size_t>(i)].get(), Json(i * 10));
    // The task's own error type and message reach the waiting thread.
    EXPECT_EQ(expect_error<TranslationError>([&] { failing.get(); }).message(),
              QStringLiteral("Перевод остановлен пользователем."));
    EXPECT_TRUE(failing.done());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(threads, std::vector<QString>(3, QStringLiteral("YTMetaPrep-1")));
    EXPECT_EQ(executor.thread_name(), QStringLiteral("YTMetaPrep-1"));
    EXPECT_FALSE(StreamTaskHandle().valid());
}

struct ShutdownCase {
    const char* name;
    bool wait;
};

class StreamExecutorShutdownTest : public ::testing::TestWithParam<ShutdownCase> {};

// A running task, a queued one behind it; the shut-down drops the queued one and either waits for the
// running one (and closes afterwards on the caller's thread) or returns at once (and the closing step
// runs on the executor's thread once the running task is done).
TEST_P(StreamExecutorShutdownTest, DropsQueuedTasksAndClosesOnlyOnceTheThreadIsDone) {
    const bool wait = GetParam().wait;
    auto executor = std::make_unique<StreamExecutor>();
    Latch started;
    Latch release;
    std::atomic<bool> running_finished{false};
    std::atomic<bool> queued_ran{false};
    std::promise<QString> closed_on;
    std::atomic<bool> finished_before_close{false};

    const StreamTaskHandle running = executor->submit([&] {
        started.open();
        release.wait();
        running_finished = true;
        return Json("done");
    });
    const StreamTaskHandle queued = executor->submit([&] {
        queued_ran = true;
        return Json("never");
    });
    started.wait();
    std::future<QString> closed = closed_on.get_future();
    const auto close = [&] {
        finished_before_close = running_finished.load();
        closed_on.set_value(current_thread_name());
    };

    if (wait) {
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release.open();
        });
        executor->shutdown(true, close);
        opener.join();
        // Waited: the running task ended and the closing step ran on this thread before the return.
        EXPECT_TRUE(running_finished.load());
        ASSERT_EQ(closed.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_NE(closed.get(), QStringLiteral("YTMetaPrep-1"));
    } else {
        executor->shutdown(false, close);
        // Not waited: the task still runs, nothing is closed under it.
        EXPECT_FALSE(running_finished.load());
        EXPECT_EQ(closed.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
        executor.reset();  // releasing the executor does not wait either
        release.open();
        ASSERT_EQ(closed.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(closed.get(), QStringLiteral("YTMetaPrep-1"));
    }
    EXPECT_TRUE(finished_before_close.load());
    EXPECT_EQ(running.get(), Json("done"));
    EXPECT_THROW(queued.get(), StreamTaskCancelled);
    EXPECT_FALSE(queued_ran.load());
    if (executor) {
        EXPECT_THROW(executor->submit([] { return Json(); }), std::logic_error);
        executor->shutdown(true, [] { FAIL() << "a second shut-down acts again"; });
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, StreamExecutorShutdownTest,
                         ::testing::Values(ShutdownCase{"Waiting", true}, ShutdownCase{"NotWaiting", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlenta::testing
