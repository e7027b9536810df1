/*
 * Implements the worker state that several threads share: a flag that can be waited on, the
 * command queue, the text form of the navigation state and the log relay. A producer adds an item
 * under the queue's mutex, then wakes the consumer both through the condition variable and through
 * the registered inbox, since take waits on one or the other. Each class guards its own data with
 * its own mutex.
 */
#include "core/browser/browser_worker_shared.h"

#include "core/browser/browser_worker.h"
#include "playwright/event_inbox.h"

namespace vorlenta::browser {

void ThreadEvent::set() {
    // Storing under the mutex keeps a waiter from missing the notification between its test of the
    // flag and its sleep.
    std::lock_guard lock(mutex_);
    flag_.store(true);
    changed_.notify_all();
}

void ThreadEvent::clear() {
    std::lock_guard lock(mutex_);
    flag_.store(false);
}

bool ThreadEvent::wait(double seconds) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(seconds > 0 ? seconds : 0), [&] { return flag_.load(); });
    return flag_.load();
}

void CommandQueue::push(const QString& command, Json payload) {
    std::shared_ptr<playwright::EventInbox> inbox;
    {
        std::lock_guard lock(mutex_);
        // Stamped under the lock, so numbers rise from front to back even with several producers.
        items_.push_back(CommandItem{command, std::move(payload), stamp()});
        // Copied out so that notify runs without mutex_, which the predicate in take also locks.
        inbox = inbox_;
    }
    arrived_.notify_all();
    if (inbox) inbox->notify();
}

std::optional<CommandItem> CommandQueue::take(std::chrono::milliseconds timeout, playwright::EventInbox* inbox) {
    auto pop = [this]() -> std::optional<CommandItem> {
        if (items_.empty()) return std::nullopt;
        CommandItem item = std::move(items_.front());
        items_.pop_front();
        return item;
    };
    if (inbox) {
        inbox->wait_for(timeout, [this] {
            std::lock_guard lock(mutex_);
            return !items_.empty();
        });
        // The lock was released after the wait, so pop tests again; after a timeout or a clear it
        // returns nullopt.
        std::lock_guard lock(mutex_);
        return pop();
    }
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, timeout, [this] { return !items_.empty(); });
    return pop();
}

void CommandQueue::set_inbox(std::shared_ptr<playwright::EventInbox> inbox) {
    std::lock_guard lock(mutex_);
    inbox_ = std::move(inbox);
}

std::size_t CommandQueue::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

std::vector<CommandItem> CommandQueue::snapshot() const {
    std::lock_guard lock(mutex_);
    return {items_.begin(), items_.end()};
}

void CommandQueue::clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
}

QString navigation_state_text(NavigationState state) {
    switch (state) {
    case NavigationState::None: return {};
    case NavigationState::Login: return QStringLiteral("login");
    case NavigationState::Studio: return QStringLiteral("studio");
    case NavigationState::Other: return QStringLiteral("other");
    case NavigationState::Closed: return QStringLiteral("closed");
    }
    return {};
}

NavigationState navigation_state_from_text(const QString& text) {
    if (text == QLatin1String("login")) return NavigationState::Login;
    if (text == QLatin1String("studio")) return NavigationState::Studio;
    if (text == QLatin1String("closed")) return NavigationState::Closed;
    if (text.isEmpty()) return NavigationState::None;
    return NavigationState::Other;
}

void BrowserWorkerShared::emit_log(const QString& text) {
    // Held through the emit, so emitter cannot be cleared under this mutex while a signal is being
    // sent.
    std::lock_guard lock(emitter_mutex);
    if (emitter) Q_EMIT emitter->log(text);
}

}  // namespace vorlenta::browser
