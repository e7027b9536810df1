#pragma once
// The connection to one Playwright driver process: framing, the object tree, calls and events.
//
// Threads. Calls block the calling thread until the driver answers, the call's time-out passes,
// the caller aborts it, or the driver goes away; any number of threads may call at once. One
// reader thread takes the driver's messages: it keeps the object tree, wakes the waiting calls and
// invokes event listeners. Listeners therefore run on the reader thread, never on the thread that
// registered them; they must return quickly and must not make Playwright calls (such a call fails
// at once with an Error instead of dead-locking). Use the waiting helpers (Expectation, the
// expect_* and wait_for_* methods of the objects) to wait for events on a worker thread, or an
// EventInbox (event_inbox.h) to have listeners run on a thread of one's own, where they may call.
//
// Every message of the driver is checked before any of its fields is used (frame_check.h): one that
// is not JSON, or JSON of another shape than the client reads, ends the connection, and every call
// still waiting fails with a DriverClosedError that names the message.

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "playwright/driver_process.h"
#include "playwright/event_inbox.h"
#include "playwright/errors.h"
#include "playwright/signal.h"

namespace vorlenta::playwright {

using Json = nlohmann::ordered_json;

class ChannelOwner;
class Connection;

#ifdef VORLENTA_NODE_MODULES_DIR
inline constexpr const char* DEFAULT_NODE_MODULES_DIR = VORLENTA_NODE_MODULES_DIR;
#else
inline constexpr const char* DEFAULT_NODE_MODULES_DIR = "node_modules";
#endif

struct DriverOptions {
    // The node_modules folder that holds playwright-core (the packaged program passes its own).
    QString node_modules_dir = QString::fromUtf8(DEFAULT_NODE_MODULES_DIR);
    // The node program; empty: "node" found on PATH.
    QString node_executable;
    // Variables set for the driver, and so for the browsers it launches (HOME, TMPDIR, XDG_*...).
    std::vector<std::pair<QString, QString>> environment;
    // Time-out of calls that are given none.
    int default_timeout_ms = 30000;
    // Start-up: the driver's handshake must be done within this time.
    int startup_timeout_ms = 30000;
    // How long a call waits past its own time-out for the driver's answer before it gives up on
    // its own (a hung driver), and how long an aborted call waits for the driver's AbortError.
    int grace_ms = 5000;
    // Closing: how long the driver may take to close its browsers after its input is closed.
    int shutdown_timeout_ms = 10000;
};

struct CallOptions {
    std::optional<int> timeout_ms;         // none: the connection's default; 0: no time-out
    std::shared_ptr<AbortSignal> abort;    // aborts the call from another thread
};

// Objects that a reply refers to, kept alive until the caller has taken them.
struct CallReply {
    Json result = Json::object();
    std::unordered_map<std::string, std::shared_ptr<ChannelOwner>> objects;
    std::shared_ptr<ChannelOwner> object(const Json& reference) const;  // {"guid": ...} or null
};

using Deliveries = std::vector<std::function<void()>>;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    // Starts `node <node_modules>/playwright-core/cli.js run-driver` and does the handshake.
    // Throws DriverStartError naming what is missing (node, the package) or how the driver failed.
    static std::shared_ptr<Connection> start(const DriverOptions& options);
    // Seam for tests: a connection over a process that is already running.
    static std::shared_ptr<Connection> start_with_process(std::unique_ptr<DriverProcess> process,
                                                          const DriverOptions& options);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The root "Playwright" object.
    std::shared_ptr<ChannelOwner> playwright() const;

    // Sends one call and blocks until its reply. `scope` names the page whose close or crash
    // fails the call at once. Throws the mapped error kind.
    CallReply call(const std::string& guid, const std::string& method, Json params, const CallOptions& options,
                   const std::string& scope = {});
    // Sends a call whose reply nobody waits for (clean-up such as disposing handles); safe from
    // listeners. Failures are ignored.
    void send_no_reply(const std::string& guid, const std::string& method, Json params);

    std::shared_ptr<ChannelOwner> find(const std::string& guid) const;
    std::shared_ptr<ChannelOwner> find_locked(const std::string& guid) const;
    std::vector<std::shared_ptr<ChannelOwner>> children_locked(const ChannelOwner& owner) const;

    // Closes the driver's input (it then closes the browsers it launched and exits), waits for it,
    // and fails what is still pending. Idempotent; not from a listener.
    void close();
    // Ends the driver at once (a broken or hung driver) and fails what is pending.
    void terminate(const QString& reason);
    // Kills the driver process and nothing more (any thread): the reader then finds its output ended
    // and closes the connection on its own thread. For a driver that no call of ours can reach.
    void kill_driver();
    bool is_closed() const;
    // Why the connection is closed (empty while open).
    QString close_reason() const;
    // The driver's standard error, the last few kilobytes.
    QString driver_stderr() const;
    long long driver_process_id() const;
    // Calls and reply-less messages sent to the driver so far, the handshake included.
    std::uint64_t messages_sent() const;
    int default_timeout_ms() const { return options_.default_timeout_ms; }
    bool on_reader_thread() const { return std::this_thread::get_id() == reader_id_.load(); }
    // Fails the pending calls scoped to a page (its close or crash); under the lock.
    void fail_scope_locked(const std::string& scope, const QString& message);

    // Emitted once, on the reader thread (or the closing thread), when the connection closes.
    Signal<QString> closed;

    // The object-tree lock: held by the reader thread while it updates objects, and by accessors
    // that read object state. Never held while listeners run or while a call waits.
    std::mutex& mutex() const { return mutex_; }

private:
    struct Pending;
    explicit Connection(const DriverOptions& options);
    void begin(std::unique_ptr<DriverProcess> process);
    enum class CallOutcome { Reply, LocalTimeout, LocalAbort };
    // The steps of a call, in order.
    std::shared_ptr<Pending> register_call(const std::string& guid, const std::string& method, const std::string& scope);
    void forget_call(std::uint64_t id);
    void send_call(const Pending& pending, Json params, int timeout);
    ListenerId watch_abort(const std::shared_ptr<Pending>& pending, const std::shared_ptr<AbortSignal>& signal);
    CallOutcome wait_for_reply(Pending& pending, int timeout, EventInbox* inbox);
    CallReply take_reply(Pending& pending, CallOutcome outcome, int timeout);
    // The reader thread: the messages until the stream ends (nullopt) or one is garbage (its
    // description), then why the driver ended.
    void reader_loop();
    std::optional<QString> read_messages();
    std::optional<QString> use_message(Json& message);
    QString driver_end_reason();
    void dispatch(Json& message);
    void handle_reply(Json& message);
    void handle_create(const std::string& parent_guid, const Json& params, Deliveries& out);
    void handle_adopt(const std::string& parent_guid, const std::string& child_guid);
    void dispose_locked(const std::string& guid, const QString& reason, Deliveries& out);
    void shut_down(const QString& reason, bool kill_driver);
    bool write_message(const Json& message);
    void capture_objects_locked(const Json& value, CallReply& reply) const;
    friend class ChannelOwner;

    DriverOptions options_;
    std::shared_ptr<DriverProcess> process_;
    std::atomic<std::thread::id> reader_id_{};
    bool reader_done_ = false;          // under mutex_
    std::condition_variable reader_finished_;

    mutable std::mutex mutex_;
    std::condition_variable replies_;
    std::unordered_map<std::string, std::shared_ptr<ChannelOwner>> objects_;
    std::map<std::uint64_t, std::shared_ptr<Pending>> pending_;
    std::uint64_t next_id_ = 1;
    bool closed_ = false;
    QString close_reason_;
    bool closing_on_purpose_ = false;

    // Held for every write to the driver's input and for closing it.
    std::timed_mutex write_mutex_;
    struct StderrTail {
        std::mutex mutex;
        std::string text;
    };
    std::shared_ptr<StderrTail> stderr_ = std::make_shared<StderrTail>();
    std::shared_ptr<ChannelOwner> root_;
    std::shared_ptr<ChannelOwner> playwright_;
};

// Base of every object the driver creates. Holds its guid, type, initializer and place in the
// object tree; its state is updated by the reader thread under the connection's lock.
class ChannelOwner : public std::enable_shared_from_this<ChannelOwner> {
public:
    ChannelOwner(std::shared_ptr<Connection> connection, std::string type, std::string guid, Json initializer);
    virtual ~ChannelOwner() = default;
    ChannelOwner(const ChannelOwner&) = delete;
    ChannelOwner& operator=(const ChannelOwner&) = delete;

    const std::string& guid() const { return guid_; }
    const std::string& type() const { return type_; }
    const Json& initializer() const { return initializer_; }
    Connection& connection() const { return *connection_; }
    std::shared_ptr<Connection> connection_ptr() const { return connection_; }
    bool is_disposed() const { return disposed_.load(); }
    std::shared_ptr<ChannelOwner> parent() const;
    std::vector<std::shared_ptr<ChannelOwner>> children() const;

    // A call on this object. A disposed object fails at once with TargetClosedError.
    CallReply call(const std::string& method, Json params = Json::object(), const CallOptions& options = {});
    // The same, returning only the result object.
    Json send(const std::string& method, Json params = Json::object(), const CallOptions& options = {}) {
        return call(method, std::move(params), options).result;
    }

    // Every event the driver sends for this object, as (method, params); reader thread.
    Signal<std::string, Json> raw_event;
    // Emitted once when this object stops being usable (closed, crashed, disposed, driver gone),
    // with the reason; waiters scoped to the object fail with it.
    Signal<QString> gone;
    // Why the object is gone, or empty.
    QString gone_reason() const;

protected:
    friend class Connection;
    // Reader thread, under the connection's lock.
    virtual void initialize_locked() {}
    virtual void handle_event_locked(const std::string& method, const Json& params, Deliveries& out);
    virtual void handle_dispose_locked(Deliveries& out);
    // Marks the object gone (first reason wins) and queues the `gone` emission.
    void mark_gone_locked(const QString& reason, Deliveries& out);
    // The guid of the page whose close or crash fails this object's calls.
    virtual std::string call_scope() const { return {}; }
    // The time-out of a call of `method` given none, or none for the connection's default (a page
    // and its frames answer with the page's default time-outs).
    virtual std::optional<int> default_call_timeout(const std::string& method) const {
        (void)method;
        return std::nullopt;
    }
    // Resolves {"guid": ...} through the connection; null for anything else. Under the lock.
    std::shared_ptr<ChannelOwner> resolve_locked(const Json& reference) const;

    std::shared_ptr<Connection> connection_;
    std::string type_;
    std::string guid_;
    Json initializer_;
    std::string parent_guid_;
    std::vector<std::string> child_guids_;
    std::atomic<bool> disposed_{false};
    bool gone_flag_ = false;
    QString gone_reason_;
};

// Creates the C++ object for a driver type (defined with the object types).
std::shared_ptr<ChannelOwner> make_channel_owner(std::shared_ptr<Connection> connection, const std::string& type,
                                                 const std::string& guid, const Json& initializer);

// Waits for one emission of a signal that satisfies a predicate. Arm it before the action that
// causes the event: emissions from the moment of construction count. Fails with the reason when
// `scope` goes away first (unless the awaited signal is the scope's own close), and with
// TimeoutError when the time passes.
template <class... Args>
class Expectation {
public:
    using Predicate = std::function<bool(const Args&...)>;

    Expectation(std::shared_ptr<ChannelOwner> scope, Signal<Args...>& signal, Predicate predicate = {},
                QString what = QStringLiteral("event"))
        : scope_(std::move(scope)), signal_(signal), state_(std::make_shared<State>()), what_(std::move(what)) {
        auto state = state_;
        auto predicate_copy = std::move(predicate);
        signal_id_ = signal_.connect([state, predicate_copy](const Args&... args) {
            if (predicate_copy && !predicate_copy(args...)) return;
            std::lock_guard lock(state->mutex);
            if (state->value || state->failure) return;
            state->value.emplace(args...);
            state->ready.notify_all();
        });
        if (scope_) {
            gone_id_ = scope_->gone.connect([state](const QString& reason) {
                std::lock_guard lock(state->mutex);
                if (!state->value && !state->failure) state->failure = reason;
                state->ready.notify_all();
            });
            QString reason = scope_->gone_reason();
            if (!reason.isEmpty()) {
                std::lock_guard lock(state_->mutex);
                if (!state_->value) state_->failure = reason;
            }
        }
    }
    ~Expectation() {
        signal_.disconnect(signal_id_);
        if (scope_) scope_->gone.disconnect(gone_id_);
    }
    Expectation(const Expectation&) = delete;
    Expectation& operator=(const Expectation&) = delete;

    // timeout_ms 0 waits without limit (the scope's end or the driver's end still stops it).
    std::tuple<Args...> wait(int timeout_ms, const std::shared_ptr<AbortSignal>& abort = {}) {
        ListenerId abort_id = 0;
        auto state = state_;
        if (abort) {
            abort_id = abort->add_listener([state, abort] {
                std::lock_guard lock(state->mutex);
                state->aborted = abort->reason();
                state->ready.notify_all();
            });
        }
        // A thread with an inbox runs its queued events while it waits (see event_inbox.h).
        EventInbox* inbox = EventInbox::current();
        EventInbox::Waiter inbox_waiter(inbox, [state] {
            std::lock_guard wake_lock(state->mutex);
            state->ready.notify_all();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        std::unique_lock lock(state_->mutex);
        auto done = [&] { return state_->value || state_->failure || state_->aborted; };
        for (;;) {
            if (done()) break;
            if (inbox && inbox->has_pending()) {
                lock.unlock();
                inbox->run_pending();
                lock.lock();
                continue;
            }
            if (timeout_ms > 0) {
                if (state_->ready.wait_until(lock, deadline) == std::cv_status::timeout && !done() &&
                    !(inbox && inbox->has_pending()))
                    break;
            } else {
                state_->ready.wait(lock);
            }
        }
        auto value = state_->value;
        auto failure = state_->failure;
        auto aborted = state_->aborted;
        lock.unlock();
        if (abort) abort->remove_listener(abort_id);
        if (inbox) inbox->run_pending();
        if (value) return *value;
        if (failure) throw TargetClosedError(*failure);
        if (aborted) throw AbortError(*aborted);
        throw TimeoutError(QStringLiteral("Timeout %1ms exceeded while waiting for %2.").arg(timeout_ms).arg(what_));
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<std::tuple<Args...>> value;
        std::optional<QString> failure;
        std::optional<QString> aborted;
    };
    std::shared_ptr<ChannelOwner> scope_;
    Signal<Args...>& signal_;
    std::shared_ptr<State> state_;
    QString what_;
    ListenerId signal_id_ = 0;
    ListenerId gone_id_ = 0;
};

}  // namespace vorlenta::playwright
