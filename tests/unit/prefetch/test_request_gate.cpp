// The adaptive request gate: request spacing on a fake monotonic clock, task slots and their ramp,
// pause, cancel and disable.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/prefetch/request_gate.h"
#include "core/translation/translation_engine.h"
#include "support/fake_clock.h"

namespace vorlenta::prefetch {
namespace {

using testing::FakeClock;
using namespace std::chrono_literals;

// Runs `body` on a thread and tells whether it has returned (or thrown) yet.
class Background {
public:
    template <typename Body>
    explicit Background(Body body)
        : thread_([this, body = std::move(body)]() mutable {
              try {
                  body();
              } catch (const std::exception& error) {
                  std::lock_guard guard(mutex_);
                  error_ = error.what();
                  kind_ = dynamic_cast<const PrefetchDisabled*>(&error)    ? "disabled"
                          : dynamic_cast<const PrefetchCancelled*>(&error) ? "cancelled"
                                                                           : "other";
              }
              done_ = true;
          }) {}
    ~Background() {
        if (thread_.joinable()) thread_.join();
    }
    bool done() const { return done_; }
    // Waits (real time) until the body has ended, at most `limit`.
    bool finish_within(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
        return done_;
    }
    std::string error() {
        std::lock_guard guard(mutex_);
        return error_;
    }
    std::string kind() {
        std::lock_guard guard(mutex_);
        return kind_;
    }

private:
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::string error_;
    std::string kind_;
    std::thread thread_;
};

TEST(RequestGate, IntervalHasAFloorOfOneTenthOfASecond) {
    for (double given : {0.0, -3.0, 0.05}) {
        FakeClock clock;
        AdaptiveRequestGate gate({.min_interval_seconds = given}, clock);
        EXPECT_DOUBLE_EQ(gate.min_interval(), 0.1) << given;
        gate.wait_for_slot();
        gate.wait_for_slot();
        EXPECT_GE(clock.monotonic(), 0.1) << given;
        EXPECT_LE(clock.monotonic(), 0.1 + 0.08) << given;
    }
}

TEST(RequestGate, SpacesRequestStartsByTheInterval) {
    FakeClock clock;
    AdaptiveRequestGate gate({}, clock);
    gate.wait_for_slot();
    EXPECT_EQ(gate.request_count(), 1);
    EXPECT_DOUBLE_EQ(clock.monotonic(), 0.0);  // the first start is granted at once
    clock.advance(0.5);
    gate.wait_for_slot();
    EXPECT_EQ(gate.request_count(), 2);
    EXPECT_GE(clock.monotonic(), 1.25);
    EXPECT_LE(clock.monotonic(), 1.25 + 0.08);  // at most one sleep step late
    for (double step : clock.sleeps()) {
        EXPECT_GE(step, 0.01);
        EXPECT_LE(step, 0.08);
    }
}

TEST(RequestGate, ThreadsSharingTheGateStartOneIntervalApart) {
    FakeClock clock;
    AdaptiveRequestGate gate({}, clock);
    std::mutex mutex;
    std::vector<double> granted;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            // The grant's own time: the clock moves on with the other threads' sleeps at once.
            const double at = gate.wait_for_slot();
            std::lock_guard guard(mutex);
            granted.push_back(at);
        });
    }
    for (auto& thread : threads) thread.join();
    std::sort(granted.begin(), granted.end());
    ASSERT_EQ(granted.size(), 3u);
    EXPECT_EQ(gate.request_count(), 3);
    for (std::size_t i = 1; i < granted.size(); ++i) {
        EXPECT_GE(granted[i] - granted[i - 1], 1.25 - 1e-9);
        // Every waiting thread advances the fake clock by its own sleep steps.
        EXPECT_LE(granted[i] - granted[i - 1], 1.25 + 3 * 0.08 + 1e-9);
    }
}

TEST(RequestGate, SingleSlotGatesAreRampedFromTheStart) {
    for (int maximum : {1, 0, -2}) {
        AdaptiveRequestGate gate({.max_task_parallelism = maximum});
        EXPECT_TRUE(gate.ramped()) << maximum;
        EXPECT_EQ(gate.current_task_parallelism(), 1);
        gate.acquire_task_slot();
        Background second([&] { gate.acquire_task_slot(); });
        EXPECT_FALSE(second.finish_within(150ms));
        gate.release_task_slot(true);
        EXPECT_TRUE(second.finish_within(2000ms));
        EXPECT_EQ(gate.peak_active_tasks(), 1);
    }
}

TEST(RequestGate, TwoSuccessesInARowAllowTwoSlots) {
    AdaptiveRequestGate gate;
    EXPECT_FALSE(gate.ramped());
    EXPECT_EQ(gate.current_task_parallelism(), 1);
    gate.acquire_task_slot();
    {
        Background second([&] { gate.acquire_task_slot(); });
        EXPECT_FALSE(second.finish_within(150ms));  // one slot until the ramp
        gate.release_task_slot(true);
        ASSERT_TRUE(second.finish_within(2000ms));
    }
    EXPECT_FALSE(gate.ramped());
    gate.release_task_slot(true);
    EXPECT_TRUE(gate.ramped());
    EXPECT_EQ(gate.current_task_parallelism(), 2);
    gate.acquire_task_slot();
    gate.acquire_task_slot();
    EXPECT_EQ(gate.peak_active_tasks(), 2);
    // Failures and rate limits after the ramp leave the parallelism at the maximum.
    gate.release_task_slot(false);
    gate.release_task_slot(true, true);
    EXPECT_EQ(gate.current_task_parallelism(), 2);
}

TEST(RequestGate, TheRampNeedsAnUnbrokenStreak) {
    struct Case {
        int successes_to_ramp;
        std::vector<std::pair<bool, bool>> releases;  // success, rate_limited
        bool ramped;
    };
    const Case cases[] = {
        {2, {{true, false}, {false, false}, {true, false}}, false},
        {2, {{true, false}, {false, false}, {true, false}, {true, false}}, true},
        {2, {{true, false}, {true, true}}, false},  // a rate limit counts, whatever success says
        {2, {{true, true}, {true, false}, {true, false}}, true},
        {0, {{true, false}}, true},  // 0 counts as 1
    };
    for (const Case& c : cases) {
        AdaptiveRequestGate gate({.successes_to_ramp = c.successes_to_ramp});
        for (auto [success, rate_limited] : c.releases) gate.release_task_slot(success, rate_limited);
        EXPECT_EQ(gate.ramped(), c.ramped) << c.releases.size();
        EXPECT_EQ(gate.peak_active_tasks(), 0);  // more releases than acquisitions never go below 0
    }
}

TEST(RequestGate, PauseHoldsRequestStartsButNotTaskSlots) {
    FakeClock clock;
    std::atomic<bool> paused{true};
    std::atomic<bool> cancelled{false};
    AdaptiveRequestGate gate({.cancelled = [&] { return cancelled.load(); }, .paused = [&] { return paused.load(); }},
                             clock);
    gate.acquire_task_slot();  // a paused run still hands out slots
    Background waiter([&] { gate.wait_for_slot(); });
    EXPECT_FALSE(waiter.finish_within(100ms));
    EXPECT_EQ(gate.request_count(), 0);
    cancelled = true;
    ASSERT_TRUE(waiter.finish_within(2000ms));
    EXPECT_EQ(waiter.kind(), "cancelled");
    EXPECT_EQ(QString::fromStdString(waiter.error()), TRANSLATION_STOPPED_MESSAGE);
    for (double step : clock.sleeps()) EXPECT_DOUBLE_EQ(step, 0.08);
}

TEST(RequestGate, DisableFailsEveryWaitWithItsReason) {
    AdaptiveRequestGate gate;
    gate.disable(QString());
    EXPECT_TRUE(gate.disabled());
    EXPECT_EQ(gate.disabled_reason(), "background prefetch disabled");
    try {
        gate.acquire_task_slot();
        FAIL() << "no error";
    } catch (const PrefetchDisabled& error) {
        EXPECT_EQ(error.message(), "background prefetch disabled");
    }
    EXPECT_THROW(gate.wait_for_slot(), PrefetchDisabled);
    gate.disable(QStringLiteral("HTTP 429"));
    EXPECT_EQ(gate.disabled_reason(), "HTTP 429");
}

TEST(RequestGate, DisableWakesASlotWaiterAtOnce) {
    AdaptiveRequestGate gate;
    gate.acquire_task_slot();
    Background waiter([&] { gate.acquire_task_slot(); });
    EXPECT_FALSE(waiter.finish_within(120ms));
    const auto before = std::chrono::steady_clock::now();
    gate.disable(QStringLiteral("Google отказал: 429"));
    ASSERT_TRUE(waiter.finish_within(2000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1000ms);
    EXPECT_EQ(waiter.kind(), "disabled");
    EXPECT_EQ(QString::fromStdString(waiter.error()), QStringLiteral("Google отказал: 429"));
}

TEST(RequestGate, CancelIsTestedBeforeDisabled) {
    AdaptiveRequestGate gate({.cancelled = [] { return true; }});
    gate.disable(QStringLiteral("rate limited"));
    EXPECT_THROW(gate.acquire_task_slot(), PrefetchCancelled);
    EXPECT_THROW(gate.wait_for_slot(), PrefetchCancelled);
}

TEST(RequestGate, AFailingCheckPassesThroughAndLeavesTheGateAlone) {
    AdaptiveRequestGate gate({.cancelled = [] { return false; },
                              .paused = []() -> bool { throw std::logic_error("pause check broke"); }});
    EXPECT_THROW(gate.wait_for_slot(), std::logic_error);
    EXPECT_EQ(gate.request_count(), 0);
    AdaptiveRequestGate broken({.cancelled = []() -> bool { throw std::logic_error("cancel check broke"); }});
    EXPECT_THROW(broken.acquire_task_slot(), std::logic_error);
    EXPECT_EQ(broken.peak_active_tasks(), 0);
}

}  // namespace
}  // namespace vorlenta::prefetch
