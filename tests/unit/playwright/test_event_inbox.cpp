// The event inbox on its own: events queued from other threads run on the owner thread, in the
// order they came, also when an item runs more of the queue inside itself; an owner's wait runs them
// and wakes for them; a failing item does not stop the queue.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "playwright/event_inbox.h"
#include "playwright/signal.h"

namespace vorlenta::playwright {
namespace {

using namespace std::chrono_literals;

TEST(EventInbox, ListenersRunOnTheOwnerInOrderWithCopiesOfTheirArguments) {
    auto inbox = std::make_shared<EventInbox>();
    EventInbox::Binding binding(inbox);
    EXPECT_EQ(EventInbox::current(), inbox.get());

    Signal<std::string, int> signal;
    std::vector<std::pair<std::string, int>> seen;
    std::vector<std::thread::id> threads;
    signal.connect(inbox->deliver<std::string, int>([&](const std::string& text, int number) {
        seen.emplace_back(text, number);
        threads.push_back(std::this_thread::get_id());
    }));
    std::thread reader([&] {
        for (int i = 0; i < 50; ++i) {
            std::string text = "event " + std::to_string(i);
            signal.notify(text, i);
            text = "changed after the emission";  // the queued call holds its own copy
        }
    });
    reader.join();
    EXPECT_TRUE(seen.empty()) << "nothing runs on the emitting thread";
    EXPECT_EQ(inbox->pending_count(), 50u);

    EXPECT_EQ(inbox->run_pending(), 50u);
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(seen[i], std::make_pair("event " + std::to_string(i), i));
        EXPECT_EQ(threads[i], std::this_thread::get_id());
    }
    EXPECT_FALSE(inbox->has_pending());
}

TEST(EventInbox, NestedRunsKeepTheOrderAndAFailingItemDoesNotStopTheQueue) {
    auto inbox = std::make_shared<EventInbox>();
    EventInbox::Binding binding(inbox);
    std::vector<int> order;
    inbox->post([&] {
        order.push_back(1);
        // A listener that makes a call: the call's wait runs the rest of the queue inside it.
        inbox->run_pending();
        order.push_back(4);
    });
    inbox->post([&] { order.push_back(2); });
    inbox->post([] { throw std::runtime_error("a listener failed"); });
    inbox->post([&] { order.push_back(3); });
    EXPECT_EQ(inbox->run_pending(), 1u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(EventInbox, AWaitRunsEventsAndWakesForThemAndForItsCondition) {
    auto inbox = std::make_shared<EventInbox>();
    EventInbox::Binding binding(inbox);
    std::atomic<bool> ready{false};
    std::atomic<int> ran{0};
    std::thread producer([&] {
        std::this_thread::sleep_for(50ms);
        inbox->post([&] { ++ran; });
        std::this_thread::sleep_for(50ms);
        ready = true;
        inbox->notify();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(inbox->wait_for(10s, [&] { return ready.load(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(ran.load(), 1);
    producer.join();

    // Nothing comes: the wait ends at its time.
    EXPECT_FALSE(inbox->wait_for(60ms, [] { return false; }));

    // A waiter's waker is what a post wakes (the calls of the client wait that way).
    std::atomic<int> woken{0};
    {
        EventInbox::Waiter waiter(inbox.get(), [&] { ++woken; });
        std::thread([&] { inbox->post([] {}); }).join();
    }
    EXPECT_EQ(woken.load(), 1);
    inbox->post([] {});
    EXPECT_EQ(woken.load(), 1) << "no waiter, nothing to wake";
    inbox->clear();
    EXPECT_FALSE(inbox->has_pending());
}

TEST(EventInbox, BindingsNestAndAListenerOfAGoneInboxQueuesNothing) {
    auto outer = std::make_shared<EventInbox>();
    auto inner = std::make_shared<EventInbox>();
    EXPECT_EQ(EventInbox::current(), nullptr);
    {
        EventInbox::Binding a(outer);
        {
            EventInbox::Binding b(inner);
            EXPECT_EQ(EventInbox::current(), inner.get());
        }
        EXPECT_EQ(EventInbox::current(), outer.get());
        std::thread([] { EXPECT_EQ(EventInbox::current(), nullptr) << "bound to one thread only"; }).join();
    }
    EXPECT_EQ(EventInbox::current(), nullptr);

    auto listener = inner->deliver<>([] { FAIL() << "never runs"; });
    inner.reset();
    listener();  // the inbox is gone: the event is dropped
}

}  // namespace
}  // namespace vorlenta::playwright
