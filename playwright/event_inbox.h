#pragma once
// An opt-in inbox that brings the client's events onto one thread of the caller's choosing.
//
// Listeners normally run on the client's reader thread, where a Playwright call fails at once. A
// thread that owns an inbox registers its listeners through `deliver`: the reader thread then only
// queues each event, and the owner runs the queue whenever it waits, so a listener may make calls:
//   - inside every Playwright call the owner makes (and every wait for an event: wait_for_url,
//     wait_for_load_state, expect_*), while the call waits for the driver and once more before it
//     returns, so a call woken by a page's close sees what the close listeners did;
//   - in the owner's own idle waits (`wait_for`), and in `run_pending` wherever it likes.
// A listener run from the queue may make calls of its own; those wait the same way and run later
// events of the queue in turn (nested), always in the order the events came.
//
//     auto inbox = std::make_shared<EventInbox>();
//     EventInbox::Binding binding(inbox);                 // on the owner thread, for its whole life
//     page->on_close(inbox->deliver<>([&] { page_closed(); }));
//
// Queuing is thread-safe; running the queue happens on the owner thread only. A listener that throws
// is reported like any listener of the client and the queue goes on.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace vorlenta::playwright {

class EventInbox : public std::enable_shared_from_this<EventInbox> {
public:
    using Item = std::function<void()>;
    // Wakes a wait of the owner thread when an event is queued; it must not block for long.
    using Waker = std::function<void()>;

    EventInbox() = default;
    EventInbox(const EventInbox&) = delete;
    EventInbox& operator=(const EventInbox&) = delete;

    // Makes `inbox` the inbox of the calling thread for the guard's life (nesting restores the
    // previous one).
    class Binding {
    public:
        explicit Binding(std::shared_ptr<EventInbox> inbox);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        std::shared_ptr<EventInbox> inbox_;
        EventInbox* previous_ = nullptr;
        std::thread::id previous_owner_;
    };

    // The inbox bound to the calling thread, or null.
    static EventInbox* current();

    // Queues one item from any thread and wakes the owner's innermost wait.
    void post(Item item);

    // A listener for Signal<Args...>::connect that queues the call with copies of its arguments.
    template <class... Args, class F>
    std::function<void(const Args&...)> deliver(F handler) {
        std::weak_ptr<EventInbox> weak = weak_from_this();
        return [weak, handler = std::move(handler)](const Args&... args) {
            if (auto inbox = weak.lock()) {
                inbox->post([handler, values = std::make_tuple(args...)]() mutable { std::apply(handler, values); });
            }
        };
    }

    bool has_pending() const;
    std::size_t pending_count() const;
    // Runs queued items one at a time, in order, until the queue is empty (items queued meanwhile
    // included); owner thread only. Returns how many ran.
    std::size_t run_pending();
    // Drops everything queued (the owner is going away).
    void clear();

    // While a waiter exists, `post` calls its waker (the innermost one when waits nest).
    class Waiter {
    public:
        Waiter(EventInbox* inbox, Waker waker);
        ~Waiter();
        Waiter(const Waiter&) = delete;
        Waiter& operator=(const Waiter&) = delete;

    private:
        EventInbox* inbox_;
    };

    // Owner thread: waits until `ready()` holds or the time passes, running queued items meanwhile;
    // true when `ready()` held. `ready` is tested under the inbox's own lock: state it reads must be
    // changed by code that calls `notify` afterwards.
    bool wait_for(std::chrono::steady_clock::duration timeout, const std::function<bool()>& ready);
    // Wakes a `wait_for` so that it tests its condition again.
    void notify();

private:
    mutable std::mutex mutex_;
    std::condition_variable own_wait_;
    std::deque<Item> items_;
    std::vector<Waker> wakers_;
    std::thread::id owner_;
};

}  // namespace vorlenta::playwright
