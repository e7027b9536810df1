#pragma once
// Thread-safe listener lists and the abort signal of the Playwright client.

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vorlenta::playwright {

using ListenerId = std::uint64_t;

namespace detail {
void report_listener_exception(const char* what);
// Listener ids are unique across all signals, so one remove_listener(id) serves several.
inline std::atomic<ListenerId> next_listener_id{1};
}

// Listeners registered from any thread; notify() calls them in registration order without holding
// the list's lock, so a listener may add or remove listeners (it is then called with the list as it
// was when the emission started). An exception thrown by a listener is reported and swallowed.
template <class... Args>
class Signal {
public:
    using Handler = std::function<void(const Args&...)>;

    ListenerId connect(Handler handler) {
        std::lock_guard lock(mutex_);
        ListenerId id = detail::next_listener_id++;
        handlers_.emplace_back(id, std::move(handler));
        return id;
    }
    bool disconnect(ListenerId id) {
        std::lock_guard lock(mutex_);
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            if (it->first == id) {
                handlers_.erase(it);
                return true;
            }
        }
        return false;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return handlers_.size();
    }
    void notify(const Args&... args) const {
        std::vector<std::pair<ListenerId, Handler>> copy;
        {
            std::lock_guard lock(mutex_);
            copy = handlers_;
        }
        for (const auto& entry : copy) {
            try {
                entry.second(args...);
            } catch (const std::exception& error) {
                detail::report_listener_exception(error.what());
            } catch (...) {
                detail::report_listener_exception("unknown exception");
            }
        }
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<ListenerId, Handler>> handlers_;
};

// Aborts pending calls from any thread: every call made with this signal fails with AbortError,
// and calls made after abort() fail at once.
class AbortSignal {
public:
    void abort(const QString& reason = QStringLiteral("Aborted"));
    bool is_aborted() const;
    QString reason() const;

    // Called once when the signal aborts (at once, on this thread, if it already has).
    ListenerId add_listener(std::function<void()> listener);
    void remove_listener(ListenerId id);

private:
    mutable std::mutex mutex_;
    bool aborted_ = false;
    QString reason_;
    std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
    ListenerId next_id_ = 1;
};

}  // namespace vorlenta::playwright
