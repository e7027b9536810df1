// Outcome records and the bounded prefetch pool: keys, outcomes, thread names, cancel, disable,
// stop and waits, with workers that return, throw or wait on the stop event.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/base/logging.h"
#include "core/prefetch/prefetch_pool.h"
#include "core/translation/translation_engine.h"
#include "support/fake_clock.h"
#include "support/latch.h"

namespace vorlenta::prefetch {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::Latch;

TEST(PrefetchOutcome, OkElapsedAndEquality) {
    // With neither value nor error the outcome still counts as ok, so ok() alone does not promise
    // a value; has_value() answers that separately.
    const PrefetchOutcome bare{QStringLiteral("fr")};
    EXPECT_FALSE(bare.has_value());
    EXPECT_TRUE(bare.ok());
    EXPECT_DOUBLE_EQ(bare.elapsed(), 0.0);
    EXPECT_DOUBLE_EQ((PrefetchOutcome{"de", nullptr, {}, 5.0, 3.0}).elapsed(), 0.0);
    EXPECT_DOUBLE_EQ((PrefetchOutcome{"de", nullptr, {}, 1.5, 4.0}).elapsed(), 2.5);
    // An error made of a single space is still an error, even beside a value. ok() must not trim
    // the text before it tests it.
    EXPECT_FALSE((PrefetchOutcome{"de", Json("Hallo"), QStringLiteral(" ")}).ok());
    EXPECT_EQ((PrefetchOutcome{"de", Json(1), {}, 1.0, 2.0}), (PrefetchOutcome{"de", Json(1), {}, 1.0, 2.0}));
    EXPECT_NE((PrefetchOutcome{"de", Json(1)}), (PrefetchOutcome{"de", Json(2)}));
}

// The handler for the sibling type stands first in both blocks. If one error derived from the
// other it would be caught there and fail the test; reaching the second handler also shows that
// both derive from std::runtime_error.
TEST(PrefetchOutcome, TheTwoStopErrorsAreDistinctRuntimeErrors) {
    try {
        throw PrefetchCancelled(TRANSLATION_STOPPED_MESSAGE);
    } catch (const PrefetchDisabled&) {
        FAIL() << "a cancel is no disable";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromStdString(error.what()), TRANSLATION_STOPPED_MESSAGE);
    }
    try {
        throw PrefetchDisabled(QStringLiteral("HTTP 429"));
    } catch (const PrefetchCancelled&) {
        FAIL() << "a disable is no cancel";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "HTTP 429");
    }
}

TEST(PrefetchPool, KeysAreTrimmedOnSubmitButNotOnPoll) {
    std::mutex mutex;
    QStringList seen_keys;
    // The worker runs on a pool thread, so the list is filled under the mutex. Both locals are
    // declared before the pool and therefore destroyed after it, which the reference captures rely
    // on.
    BoundedPrefetchPool pool([&](const QString& key, const Json& payload, const StopEvent&) {
        std::lock_guard guard(mutex);
        seen_keys.append(key);
        return Json{{"key", to_utf8(key)}, {"payload", payload}};
    });
    EXPECT_TRUE(pool.submit(QStringLiteral(" fr "), Json("title")));
    // The key was stored as "fr" after trimming, so this is a duplicate. It is refused whether the
    // first job is still queued, running or already finished, since the test does not control
    // which of these holds here.
    EXPECT_FALSE(pool.submit(QStringLiteral("fr")));
    // A null key, an empty one and one of only white space, including the ideographic space
    // U+3000, trim to nothing and are refused.
    for (const QString& key : {QString(), QStringLiteral(""), QStringLiteral(" \t\u3000")}) EXPECT_FALSE(pool.submit(key));
    // Only accepted jobs count: five submits were made and one was taken.
    EXPECT_EQ(pool.submitted(), 1);
    const auto outcome = pool.wait(QStringLiteral("fr"), 5.0);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->ok());
    EXPECT_EQ(outcome->value, (Json{{"key", "fr"}, {"payload", "title"}}));
    EXPECT_LE(outcome->started_at, outcome->finished_at);
    // Lookup uses the key exactly as given, so the padded form misses the outcome stored under
    // "fr".
    EXPECT_FALSE(pool.poll(QStringLiteral(" fr ")));
    EXPECT_FALSE(pool.wait(QStringLiteral("de")));  // never accepted: absent at once
    pool.stop();
    EXPECT_EQ(pool.wait(QStringLiteral("fr")), outcome);  // finished outcomes stay after stop
    EXPECT_FALSE(pool.submit(QStringLiteral("de")));
    EXPECT_EQ(seen_keys, QStringList{"fr"});
}

TEST(PrefetchPool, ThreadsNameThemselvesForTheLog) {
    struct Case {
        int max_workers;
        QString prefix;
        QStringList names;
    };
    // A worker count of zero or below is raised to one, so a pool always has a thread to run its
    // jobs. Numbering starts at 1.
    const Case cases[] = {{0, QStringLiteral("Prefetch"), {"Prefetch-1"}},
                          {-4, QStringLiteral("Prefetch"), {"Prefetch-1"}},
                          {2, QStringLiteral("YTGooglePrefetch"), {"YTGooglePrefetch-1", "YTGooglePrefetch-2"}}};
    for (const Case& c : cases) {
        // The job returns the name of the thread it runs on, which links the names the pool
        // reports to the ones the threads really carry. With two workers either may take the job,
        // hence the check with contains below.
        BoundedPrefetchPool pool([](const QString&, const Json&, const StopEvent&) { return Json(to_utf8(current_thread_name())); },
                                 {.max_workers = c.max_workers, .name_prefix = c.prefix});
        EXPECT_EQ(pool.thread_names(), c.names);
        ASSERT_TRUE(pool.submit(QStringLiteral("a")));
        const auto outcome = pool.wait(QStringLiteral("a"), 5.0);
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(c.names.contains(json_string(outcome->value))) << json_string(outcome->value).toStdString();
    }
}

// Since ok() looks at the error text, a throw must leave a non-empty one. The text is the
// exception's message, or its type name when the message is empty, or a fixed phrase when the
// thrown object is no std::exception.
TEST(PrefetchPool, ErrorsBecomeOutcomesAndNeverReadAsOk) {
    BoundedPrefetchPool pool(
        [](const QString& key, const Json&, const StopEvent&) -> Json {
            if (key == "message") throw std::runtime_error("endpoint answered 500");
            if (key == "empty") throw std::runtime_error("");
            if (key == "translation") throw TranslationError(QStringLiteral("Сбой перевода"));
            // An int slips past a handler for std::exception. Without a catch-all in the pool it
            // would leave the thread function and end the process through std::terminate.
            throw 42;
        },
        {.max_workers = 1});
    // One worker serves the four keys, so its thread has to survive the earlier throws for the
    // later jobs to get their outcomes.
    for (const char* key : {"message", "empty", "translation", "odd"}) ASSERT_TRUE(pool.submit(QString::fromLatin1(key)));
    const std::pair<const char*, const char*> expected[] = {{"message", "endpoint answered 500"},
                                                            {"empty", "runtime_error"},
                                                            {"translation", "Сбой перевода"},
                                                            {"odd", "unknown error"}};
    for (const auto& [key, error] : expected) {
        const auto outcome = pool.wait(QString::fromLatin1(key), 5.0);
        ASSERT_TRUE(outcome) << key;
        EXPECT_FALSE(outcome->ok()) << key;
        EXPECT_FALSE(outcome->has_value()) << key;
        EXPECT_EQ(outcome->error, QString::fromUtf8(error)) << key;
    }
}

// PrefetchDisabled differs from an ordinary throw: the outcome is stored, but the thread takes no
// further job. Two workers meet "a" and "blank" and both end, so "c" and "d" stay queued and the
// call count stops at 2.
TEST(PrefetchPool, ADisabledJobEndsItsThreadOnly) {
    std::atomic<int> calls{0};
    BoundedPrefetchPool pool(
        [&](const QString& key, const Json&, const StopEvent&) -> Json {
            ++calls;
            if (key == "blank") throw PrefetchDisabled(QString());
            throw PrefetchDisabled(QStringLiteral("HTTP 429"));
        },
        {.max_workers = 2});
    for (const char* key : {"a", "blank", "c", "d"}) ASSERT_TRUE(pool.submit(QString::fromLatin1(key)));
    const auto first = pool.wait(QStringLiteral("a"), 5.0);
    const auto second = pool.wait(QStringLiteral("blank"), 5.0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->error, "HTTP 429");
    EXPECT_EQ(second->error, "PrefetchDisabled");  // an empty message still reads as a failure
    // Both threads have ended: the later jobs never run, and a wait without a limit ends with stop.
    std::thread stopper([&] {
        // The pause gives the wait on "c" time to begin, so stop has to wake a caller that is
        // already blocked.
        std::this_thread::sleep_for(150ms);
        pool.stop();
    });
    EXPECT_FALSE(pool.wait(QStringLiteral("c")));
    stopper.join();
    // Stop leaves queued jobs without an outcome; it does not store an error for them.
    EXPECT_FALSE(pool.poll(QStringLiteral("d")));
    EXPECT_EQ(calls.load(), 2);
}

// The pool measures the limit on the clock it is given. The ticker adds 0.1 fake seconds about
// every 5 ms, so a limit of 2.0 takes some 20 steps, roughly a tenth of a second of real time.
TEST(PrefetchPool, WaitWithATimeoutEndsOnTheMonotonicClock) {
    FakeClock clock;
    Latch release;
    BoundedPrefetchPool pool(
        [&](const QString&, const Json&, const StopEvent&) {
            release.wait();
            return Json("late");
        },
        {.max_workers = 1}, clock);
    ASSERT_TRUE(pool.submit(QStringLiteral("fr")));
    // Nothing advances the fake clock yet, so a wait that needed time to pass for a zero or
    // negative limit would hang here.
    for (double timeout : {0.0, -1.0}) EXPECT_FALSE(pool.wait(QStringLiteral("fr"), timeout));  // one step at most
    std::atomic<bool> waiting{true};
    std::thread ticker([&] {
        while (waiting) {
            clock.advance(0.1);
            std::this_thread::sleep_for(5ms);
        }
    });
    // The latch is still closed and the job cannot finish, which leaves the clock as the only
    // thing that can end this wait.
    EXPECT_FALSE(pool.wait(QStringLiteral("fr"), 2.0));
    EXPECT_GE(clock.monotonic(), 2.0);
    waiting = false;
    ticker.join();
    release.open();
    // The ticker has been joined and the fake clock stands still, so this wait without a limit has
    // to end through the stored outcome.
    const auto outcome = pool.wait(QStringLiteral("fr"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->value, Json("late"));
}

// Cancelling differs from stop: the worker still takes the queued jobs and gives them an outcome
// with the stop message, without calling the job function. A job that already runs keeps its own
// result.
TEST(PrefetchPool, CancelEndsQueuedJobsWithoutRunningThem) {
    std::atomic<bool> cancelled{false};
    std::atomic<int> calls{0};
    Latch release;
    BoundedPrefetchPool pool(
        [&](const QString&, const Json&, const StopEvent&) {
            ++calls;
            release.wait();
            return Json("done");
        },
        {.max_workers = 1, .cancelled = [&] { return cancelled.load(); }});
    for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(pool.submit(QString::fromLatin1(key)));
    while (calls.load() == 0) std::this_thread::sleep_for(1ms);
    // The flag is raised only after "a" has entered the job function. Raised earlier, it could end
    // "a" like the others and the expected count of one call would not hold.
    cancelled = true;
    EXPECT_FALSE(pool.wait(QStringLiteral("b")));  // a cancelled run does not wait
    release.open();
    for (const char* key : {"b", "c"}) {
        std::optional<PrefetchOutcome> outcome;
        // Polling is needed because wait gives up at once in a cancelled run. The loop allows 500
        // rounds of 2 ms, about a second.
        for (int i = 0; i < 500 && !outcome; ++i) {
            outcome = pool.poll(QString::fromLatin1(key));
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(outcome) << key;
        EXPECT_EQ(outcome->error, TRANSLATION_STOPPED_MESSAGE);
        // Jobs that did not run still carry times in the right order.
        EXPECT_GE(outcome->elapsed(), 0.0);
        EXPECT_LE(outcome->started_at, outcome->finished_at);
    }
    // The single thread reached "b" and "c" only after "a" had returned, so the outcome of "a" is
    // present by now and can be dereferenced.
    EXPECT_EQ(pool.poll(QStringLiteral("a"))->value, Json("done"));
    EXPECT_EQ(calls.load(), 1);
}

TEST(PrefetchPool, StopDuringAJobKeepsItsOutcomeAndDropsTheQueue) {
    std::atomic<bool> saw_stop{false};
    std::atomic<int> calls{0};
    BoundedPrefetchPool pool(
        [&](const QString&, const Json&, const StopEvent& stop) {
            ++calls;
            // The result is true when the stop event ended the wait and false when the ten seconds
            // ran out, so it proves that a running job is told about the stop.
            saw_stop = stop.wait(10.0);
            return Json("partial");
        },
        {.max_workers = 1});
    for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(pool.submit(QString::fromLatin1(key)));
    while (calls.load() == 0) std::this_thread::sleep_for(1ms);
    // Stop sets the event and then joins. The job returns as soon as it sees the event, so its
    // outcome is already stored for the single poll below.
    pool.stop(5.0);
    EXPECT_TRUE(saw_stop.load());
    const auto outcome = pool.poll(QStringLiteral("a"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->value, Json("partial"));
    EXPECT_FALSE(pool.poll(QStringLiteral("b")));
    EXPECT_FALSE(pool.wait(QStringLiteral("c"), 1.0));
    EXPECT_EQ(calls.load(), 1);
    const auto before = std::chrono::steady_clock::now();
    pool.stop(5.0);  // a second stop returns at once
    EXPECT_LT(std::chrono::steady_clock::now() - before, 100ms);
}

// A thread cannot join itself, so stop has to leave out the thread that calls it. Waiting for that
// thread would use up the 30 seconds and break the limit of 5 seconds checked at the end.
TEST(PrefetchPool, StopFromInsideAWorkerDoesNotWaitForItself) {
    BoundedPrefetchPool* self = nullptr;
    std::atomic<bool> returned{false};
    BoundedPrefetchPool pool(
        [&](const QString&, const Json&, const StopEvent&) {
            self->stop(30.0);
            returned = true;
            return Json("stopped myself");
        },
        {.max_workers = 1});
    // The job dereferences this pointer, so it must be set before the submit.
    self = &pool;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(pool.submit(QStringLiteral("a")));
    const auto outcome = pool.wait(QStringLiteral("a"), 10.0);
    // The stop made inside the job ends the wait; the outcome follows when the job returns.
    for (int i = 0; i < 500 && !pool.poll(QStringLiteral("a")); ++i) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(pool.poll(QStringLiteral("a"))->value, Json("stopped myself"));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    (void)outcome;
}

// The job owns its latch and flag through shared pointers captured by value, because it goes on
// running after the pool object is gone. The pool's threads must likewise hold their shared state
// themselves and not reach back into the pool.
TEST(PrefetchPool, StopWaitsAtMostItsJoinTimeoutAndTheJobOutlivesThePool) {
    auto release = std::make_shared<Latch>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto pool = std::make_unique<BoundedPrefetchPool>(
        [release, finished](const QString&, const Json&, const StopEvent&) {
            release->wait();
            *finished = true;
            return Json("after the run");
        },
        PrefetchPoolOptions{.max_workers = 2});
    ASSERT_TRUE(pool->submit(QStringLiteral("a")));
    // The pause lets a worker take the job. If stop came first, the queued job would be dropped
    // and there would be nothing to wait for.
    std::this_thread::sleep_for(20ms);
    const auto before = std::chrono::steady_clock::now();
    pool->stop(0.2);
    const auto spent = std::chrono::steady_clock::now() - before;
    // The join limit is 0.2 seconds; the lower bound leaves some slack for timing, and the upper
    // one shows that stop gave up on the blocked job.
    EXPECT_GE(spent, 150ms);
    EXPECT_LT(spent, 1500ms);
    pool.reset();  // the owner lets go while the job still runs
    // The latch opens only after the pool is destroyed, so a destructor that waited for the job
    // without a limit would hang the test.
    release->open();
    for (int i = 0; i < 1000 && !*finished; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(finished->load());
    std::this_thread::sleep_for(20ms);  // the thread stores its outcome in the state it still holds
}

}  // namespace
}  // namespace vorlenta::prefetch
