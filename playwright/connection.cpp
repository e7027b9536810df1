/*
 * Runs the Playwright driver as a Node.js child process and exchanges length-prefixed JSON frames
 * with it over its pipes. A calling thread registers a pending call, writes a frame and sleeps
 * until the reader thread marks the call done, or until a local deadline passes. The reader thread
 * also keeps the table of driver objects, a tree linked by guids, in step with the driver's
 * create, adopt and dispose messages. One mutex guards that table and the pending calls; a second
 * one guards writing, so a blocked write does not stop the reader. Listeners are collected under
 * the first mutex and run after it is released.
 */
#include "playwright/connection.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "playwright/event_inbox.h"
#include "playwright/frame_check.h"
#include "playwright/text.h"
#include "playwright/thread_guard.h"

namespace vorlenta::playwright {

namespace {

using Clock = std::chrono::steady_clock;

// A frame longer than this is taken for garbage: the largest real ones are screenshots.
constexpr std::uint32_t MAX_FRAME_BYTES = 512u * 1024u * 1024u;
constexpr std::size_t STDERR_TAIL_BYTES = 8192;

// Invalid UTF-8 in a string is replaced instead of making dump() throw, so a call or an error text
// with such bytes can still be written.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

QString qs(const std::string& text) { return from_utf8(text); }

// The error text of a message that cannot be used, with the start of the message itself.
QString malformed_message(const QString& problem, const Json& message) {
    constexpr qsizetype EXCERPT_CHARS = 240;
    QString text = qs(dump(message));
    if (text.size() > EXCERPT_CHARS) text = text.left(EXCERPT_CHARS) + QStringLiteral("...");
    return QStringLiteral("The Playwright driver sent a malformed message (%1): %2").arg(problem, text);
}

// Makes at most 80 raw bytes fit for an error text: anything outside printable ASCII becomes a
// dot, so the bytes 05 00 00 00 7b give "....{".
QString excerpt(const char* data, std::size_t size) {
    QByteArray bytes(data, static_cast<qsizetype>(std::min<std::size_t>(size, 80)));
    QString text;
    for (char c : bytes) {
        auto u = static_cast<unsigned char>(c);
        text += (u >= 0x20 && u < 0x7f) ? QChar(u) : QChar(u'.');
    }
    return text;
}

// The driver's output as it is read: the bytes read and not yet taken, from data().
class FrameBuffer {
public:
    explicit FrameBuffer(DriverProcess& process) : process_(process), buffer_(1 << 16) {}

    // Makes at least `need` bytes available from data(); false at the end of the stream.
    bool fill(std::size_t need) {
        // Enough bytes may be left over from an earlier read, since one read can bring in several
        // frames. Otherwise the unread bytes move to the front first, so the whole tail of the
        // buffer is free for reading. Pointers from data() do not survive a call that moves or
        // resizes.
        if (end_ - begin_ >= need) return true;
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        // At least doubles, so a growing frame size does not cause a resize each time: with 65536
        // bytes and a need of 70000 the new size is 131072.
        if (buffer_.size() < need) buffer_.resize(std::max(need, buffer_.size() * 2));
        while (end_ < need) {
            // Asks for all the free room, not just the missing bytes; what goes beyond this frame
            // stays for the next fill().
            long n = process_.read_output(buffer_.data() + end_, buffer_.size() - end_);
            if (n <= 0) return false;
            end_ += static_cast<std::size_t>(n);
        }
        return true;
    }
    const char* data() const { return buffer_.data() + begin_; }
    std::size_t size() const { return end_ - begin_; }
    // The little-endian length before a frame's text (four bytes must be available).
    std::uint32_t length_prefix() const {
        const auto* p = reinterpret_cast<const unsigned char*>(data());
        // The bytes 05 01 00 00 give 5 + 256 = 261. The last byte is widened to unsigned before
        // the shift, because a value of 0x80 or more shifted by 24 does not fit a signed int.
        return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    void consume(std::size_t bytes) {
        begin_ += bytes;
        // Once everything is taken both marks go back to the start, which spares the next fill() a
        // move.
        if (begin_ == end_) begin_ = end_ = 0;
    }
    // Gives back the memory of a huge frame once it is taken.
    void shrink_after_huge_frame() {
        if (begin_ == 0 && buffer_.size() > (1u << 20)) buffer_.resize(1 << 16);
    }

private:
    DriverProcess& process_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace

namespace detail {
void report_listener_exception(const char* what) {
    std::fprintf(stderr, "vorlenta playwright: an event listener threw: %s\n", what);
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// AbortSignal

void AbortSignal::abort(const QString& reason) {
    // The listeners are moved out under the lock and run without it, because they call back into
    // the signal: the one from watch_abort() reads reason(). A second abort() returns early, so
    // the first reason stays. A listener already moved out can no longer be stopped by
    // remove_listener().
    std::vector<std::pair<ListenerId, std::function<void()>>> listeners;
    {
        std::lock_guard lock(mutex_);
        if (aborted_) return;
        aborted_ = true;
        reason_ = reason;
        listeners.swap(listeners_);
    }
    for (auto& entry : listeners) entry.second();
}

bool AbortSignal::is_aborted() const {
    std::lock_guard lock(mutex_);
    return aborted_;
}

QString AbortSignal::reason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

// On a signal that has already been aborted the listener is run at once, on the calling thread,
// and is not stored. This covers an abort that falls between a caller's is_aborted() check and its
// registration here.
ListenerId AbortSignal::add_listener(std::function<void()> listener) {
    {
        std::lock_guard lock(mutex_);
        if (!aborted_) {
            ListenerId id = next_id_++;
            listeners_.emplace_back(id, std::move(listener));
            return id;
        }
    }
    listener();
    return 0;
}

// An id that is not in the list is ignored, which is the normal case after abort() has emptied it.
void AbortSignal::remove_listener(ListenerId id) {
    std::lock_guard lock(mutex_);
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        if (it->first == id) {
            listeners_.erase(it);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Pending calls

struct Connection::Pending {
    // One call that waits for its reply, shared by the waiting thread and the pending_ table. The
    // connection's mutex guards it while it is in that table. Whoever sets done (a reply, a failed
    // scope or the shutdown) fills in the result or the error under the same lock, and the others
    // leave a done call alone.
    std::uint64_t id = 0;
    std::string guid;
    std::string method;
    std::string scope;
    bool done = false;
    CallReply reply;
    bool failed = false;
    std::string error_name;
    QString error_message;
    QStringList call_log;
    bool abort_requested = false;
    QString abort_reason;
};

// Looks in the objects captured with the reply, not in the live table, so an object that the
// driver disposed of right after replying is still found. Null when the value is no guid reference
// or names an object that was unknown when the reply came.
std::shared_ptr<ChannelOwner> CallReply::object(const Json& reference) const {
    if (!reference.is_object()) return nullptr;
    auto it = reference.find("guid");
    if (it == reference.end() || !it->is_string()) return nullptr;
    auto found = objects.find(it->get<std::string>());
    return found == objects.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------------------------
// Start and handshake

Connection::Connection(const DriverOptions& options) : options_(options) {}

// Once begin() has run, the reader thread holds a reference to the connection, so destruction has
// to wait until that thread lets go and may then take place on it.
Connection::~Connection() = default;

std::shared_ptr<Connection> Connection::start(const DriverOptions& options) {
    // A given program is checked and used as it is, with no fallback to PATH; the search is made
    // only when none is given.
    QString node = options.node_executable;
    if (node.isEmpty()) {
        node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty())
            throw DriverStartError(QStringLiteral(
                "Node.js was not found: no \"node\" program on PATH. The Playwright driver needs Node.js 20 or newer."));
    } else if (!QFileInfo(node).isFile() || !QFileInfo(node).isExecutable()) {
        throw DriverStartError(QStringLiteral("Node.js was not found: %1 is not an executable program.").arg(node));
    }
    const QString package_dir = QDir(options.node_modules_dir).filePath(QStringLiteral("playwright-core"));
    const QString cli = QDir(package_dir).filePath(QStringLiteral("cli.js"));
    if (!QFileInfo(cli).isFile())
        throw DriverStartError(
            QStringLiteral("The Playwright driver package was not found: %1 is missing (install playwright-core into %2).")
                .arg(QDir::toNativeSeparators(cli), QDir::toNativeSeparators(options.node_modules_dir)));

    ProcessSpec spec;
    // Both paths are made absolute, so they do not depend on the directory the child process
    // starts in.
    spec.program = QFileInfo(node).absoluteFilePath().toStdString();
    spec.arguments = {QFileInfo(cli).absoluteFilePath().toStdString(), "run-driver"};
    for (const auto& [name, value] : options.environment) spec.environment.emplace_back(name.toStdString(), value.toStdString());
    std::unique_ptr<DriverProcess> process;
    try {
        process = DriverProcess::start(spec);
    } catch (const std::exception& error) {
        throw DriverStartError(QStringLiteral("The Playwright driver could not be started: %1").arg(qs(error.what())));
    }
    return start_with_process(std::move(process), options);
}

std::shared_ptr<Connection> Connection::start_with_process(std::unique_ptr<DriverProcess> process,
                                                           const DriverOptions& options) {
    std::shared_ptr<Connection> connection(new Connection(options));
    // begin() uses shared_from_this(), so it can run only now that a shared_ptr owns the
    // connection.
    connection->begin(std::move(process));
    try {
        CallOptions call_options;
        call_options.timeout_ms = options.startup_timeout_ms;
        // The empty guid addresses the root object that begin() has put into the table. The
        // handshake goes through the ordinary call path, so the driver's __create__ messages are
        // handled by the reader while this thread waits.
        CallReply reply = connection->call("", "initialize", Json{{"sdkLanguage", "javascript"}}, call_options);
        auto playwright = reply.object(reply.result.value("playwright", Json()));
        if (!playwright) throw Error(QStringLiteral("the driver's handshake named no Playwright object"));
        // Only the Playwright type's initializer is checked for the fields the client reads from it.
        if (playwright->type() != "Playwright") {
            throw Error(QStringLiteral("the driver's handshake named an object of type \"%1\", not a Playwright object")
                            .arg(QString::fromStdString(playwright->type())));
        }
        std::lock_guard lock(connection->mutex_);
        connection->playwright_ = playwright;
    } catch (const Error& error) {
        QString detail = error.message();
        // The error output is read before terminate(), while it still holds only what the driver
        // itself wrote, and is added to the exception text because it often names the real cause.
        QString stderr_text = connection->driver_stderr().trimmed();
        connection->terminate(error.message());
        if (!stderr_text.isEmpty()) detail += QStringLiteral("\nDriver output:\n") + stderr_text;
        throw DriverStartError(QStringLiteral("The Playwright driver did not start: %1").arg(detail));
    }
    return connection;
}

void Connection::begin(std::unique_ptr<DriverProcess> process) {
    process_ = std::shared_ptr<DriverProcess>(std::move(process));
    // The root must be in the table under the empty guid before the reader starts: handle_create()
    // drops an object whose parent is unknown, and the first objects name the root as their
    // parent.
    root_ = std::make_shared<ChannelOwner>(shared_from_this(), "Root", "", Json::object());
    objects_[""] = root_;
    // Both threads own a reference to the connection and end when the driver's pipes close.
    auto self = shared_from_this();
    start_thread("PlaywrightReader", [self] { self->reader_loop(); }).detach();
    // This thread holds the process and the shared text, not the connection. It has to keep
    // reading for as long as the driver runs, because a full error pipe would block the driver.
    auto process_ref = process_;
    auto tail = stderr_;
    start_thread("PlaywrightDriverStderr", [process_ref, tail] {
        char buffer[4096];
        for (;;) {
            long n = process_ref->read_error(buffer, sizeof buffer);
            if (n <= 0) break;
            std::lock_guard lock(tail->mutex);
            tail->text.append(buffer, static_cast<std::size_t>(n));
            // Old text is dropped from the front: 8000 bytes plus a read of 500 make 8500, so the
            // first 308 go and the latest 8192 stay.
            if (tail->text.size() > STDERR_TAIL_BYTES) tail->text.erase(0, tail->text.size() - STDERR_TAIL_BYTES);
        }
    }).detach();
}

// Null until the handshake is finished, and again after shut_down().
std::shared_ptr<ChannelOwner> Connection::playwright() const {
    std::lock_guard lock(mutex_);
    return playwright_;
}

// ---------------------------------------------------------------------------------------------
// Calls

namespace {
// Names that are not listed become a plain Error. "DriverClosed" is set by shut_down(), and
// "TargetClosedError" can come from fail_scope_locked() as well as from the driver.
[[noreturn]] void throw_mapped(const std::string& name, const QString& message, const QStringList& log) {
    if (name == "TimeoutError") throw TimeoutError(message, log);
    if (name == "TargetClosedError") throw TargetClosedError(message, log);
    if (name == "DriverClosed") throw DriverClosedError(message, log);
    if (name == "AbortError") throw AbortError(message, log);
    throw Error(message, log);
}
}  // namespace

CallReply Connection::call(const std::string& guid, const std::string& method, Json params, const CallOptions& options,
                           const std::string& scope) {
    // The reader thread is the one that takes in replies, so a call that waited on it would wait
    // for itself.
    if (on_reader_thread())
        throw Error(QStringLiteral("Playwright call %1 was made from an event listener; listeners run on the "
                                   "client's reader thread and must not make calls")
                        .arg(qs(method)));
    // Zero means no time limit, and negative values are raised to it: -5 becomes 0. The same
    // number goes to the driver and to the local wait.
    const int timeout = std::max(0, options.timeout_ms.value_or(options_.default_timeout_ms));
    // Registered before it is sent, because the reply can arrive before the write returns, and
    // handle_reply() drops replies whose id is not in the table.
    const std::shared_ptr<Pending> pending = register_call(guid, method, scope);
    if (options.abort && options.abort->is_aborted()) {
        forget_call(pending->id);
        throw AbortError(options.abort->reason());
    }
    send_call(*pending, std::move(params), timeout);
    const ListenerId abort_id = options.abort ? watch_abort(pending, options.abort) : 0;

    // A thread with an inbox runs its queued events while it waits (see event_inbox.h).
    EventInbox* inbox = EventInbox::current();
    EventInbox::Waiter inbox_waiter(inbox, [this] {
        // Taking the mutex before the notify keeps the wake-up from being lost: wait_for_reply()
        // holds it from its has_pending() check until it sleeps, so the notify comes either before
        // the check or after the sleep has begun.
        std::lock_guard wake_lock(mutex_);
        replies_.notify_all();
    });
    const CallOutcome outcome = wait_for_reply(*pending, timeout, inbox);
    // The stored listener holds the signal that stores it; removing it here ends that cycle and
    // leaves nothing behind on a signal used for many calls.
    if (options.abort) options.abort->remove_listener(abort_id);
    // Events that came before the reply are handled before the caller sees it.
    if (inbox) inbox->run_pending();
    return take_reply(*pending, outcome, timeout);
}

std::shared_ptr<Connection::Pending> Connection::register_call(const std::string& guid, const std::string& method,
                                                               const std::string& scope) {
    // The checks and the insertion share one lock with shut_down() and fail_scope_locked(). A call
    // is therefore either refused here or already in the table when they go through it, and cannot
    // be left waiting for a reply that will not come.
    auto pending = std::make_shared<Pending>();
    std::lock_guard lock(mutex_);
    if (closed_) throw DriverClosedError(close_reason_);
    auto target = objects_.find(guid);
    if (target == objects_.end())
        throw TargetClosedError(QStringLiteral("%1 (the object of call %2 is disposed)")
                                    .arg(QString::fromUtf8(TARGET_CLOSED_MESSAGE), qs(method)));
    if (!scope.empty()) {
        // The scope object can be gone while the target of the call still exists, for example when
        // a page has crashed but not yet been disposed of. A scope that is no longer in the table
        // does not refuse the call.
        auto scope_object = objects_.find(scope);
        if (scope_object != objects_.end() && scope_object->second->gone_flag_)
            throw TargetClosedError(scope_object->second->gone_reason_);
    }
    pending->id = next_id_++;
    pending->guid = guid;
    pending->method = method;
    pending->scope = scope;
    pending_[pending->id] = pending;
    return pending;
}

void Connection::forget_call(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    pending_.erase(id);
}

void Connection::send_call(const Pending& pending, Json params, int timeout) {
    Json message = Json::object();
    message["id"] = pending.id;
    message["guid"] = pending.guid;
    message["method"] = pending.method;
    message["params"] = params.is_null() ? Json::object() : std::move(params);
    // The driver crashes on a call without metadata, and waits forever without a time-out.
    message["metadata"] = Json{{"timeout", timeout}};
    if (!write_message(message)) {
        // forget_call() takes the mutex itself, so it has to come before the lock below.
        forget_call(pending.id);
        std::lock_guard lock(mutex_);
        // When the reader has already recorded why the connection ended, that reason is reported,
        // since it says more than the failed write.
        throw DriverClosedError(closed_ ? close_reason_ : QStringLiteral("The Playwright driver is not running."));
    }
}

ListenerId Connection::watch_abort(const std::shared_ptr<Pending>& pending, const std::shared_ptr<AbortSignal>& signal) {
    // The listener does not keep the call alive: if it runs after the call is over, the weak
    // pointer is empty and no flag is set.
    std::weak_ptr<Pending> weak = pending;
    return signal->add_listener([this, weak, signal] {
        if (auto p = weak.lock()) {
            std::lock_guard lock(mutex_);
            p->abort_requested = true;
            p->abort_reason = signal->reason();
        }
        replies_.notify_all();
    });
}

Connection::CallOutcome Connection::wait_for_reply(Pending& pending, int timeout, EventInbox* inbox) {
    // Ends in one of three ways: the call is done, the driver ignored an abort for grace_ms, or it
    // stayed silent past the deadline. The mutex is held except while sleeping, running events or
    // writing.
    std::unique_lock lock(mutex_);
    // The driver gets the bare time-out and this side waits grace_ms longer, so the driver's own
    // time-out error, with its call log, can arrive first. With a time-out of 500 and a grace of
    // 2000 the wait gives up after 2500 ms.
    const auto deadline = timeout > 0 ? Clock::now() + std::chrono::milliseconds(timeout + options_.grace_ms)
                                      : Clock::time_point::max();
    auto abort_deadline = Clock::time_point::max();
    bool abort_sent = false;
    CallOutcome outcome = CallOutcome::Reply;
    while (!pending.done) {
        if (inbox && inbox->has_pending()) {
            // Queued events run unlocked, because their listeners may call methods that take this
            // mutex. The loop then starts over, since the reply may have come in the meantime.
            lock.unlock();
            inbox->run_pending();
            lock.lock();
            continue;
        }
        // The abort is passed on once, and the wait goes on for up to grace_ms so that the driver
        // can end the call with its own error.
        if (pending.abort_requested && !abort_sent) {
            abort_sent = true;
            Json abort_message{{"guid", pending.guid},
                               {"method", "__abort__"},
                               {"params", {{"id", pending.id}, {"reason", pending.abort_reason.toStdString()}}}};
            // Writing can block while the driver does not read. Holding the mutex here would then
            // stop the reader too, and neither side could go on.
            lock.unlock();
            write_message(abort_message);
            lock.lock();
            abort_deadline = Clock::now() + std::chrono::milliseconds(options_.grace_ms);
            continue;
        }
        const auto until = std::min(deadline, abort_deadline);
        if (until == Clock::time_point::max())
            replies_.wait(lock);
        else
            replies_.wait_until(lock, until);
        // Looked at before the clock, so a reply that comes in just as the deadline passes still
        // counts.
        if (pending.done) break;
        const auto now = Clock::now();
        if (abort_sent && now >= abort_deadline) {
            outcome = CallOutcome::LocalAbort;
            break;
        }
        if (now >= deadline) {
            outcome = CallOutcome::LocalTimeout;
            break;
        }
    }
    // From here on a late reply finds no entry and is dropped by handle_reply().
    pending_.erase(pending.id);
    return outcome;
}

// The call has left the table by now, so the reader can no longer reach its reply or error fields,
// and they are read without the lock. The reply is moved out, so this works once for a call.
CallReply Connection::take_reply(Pending& pending, CallOutcome outcome, int timeout) {
    if (outcome == CallOutcome::LocalAbort) throw AbortError(pending.abort_reason);
    if (outcome == CallOutcome::LocalTimeout) {
        // The driver may still be working on the call; this tells it to stop, as nobody waits for
        // the result.
        write_message(Json{{"guid", pending.guid},
                           {"method", "__abort__"},
                           {"params", {{"id", pending.id}, {"reason", "timeout"}}}});
        throw TimeoutError(QStringLiteral("Timeout %1ms exceeded: the Playwright driver did not answer %2.")
                               .arg(timeout)
                               .arg(qs(pending.method)));
    }
    if (pending.failed) throw_mapped(pending.error_name, pending.error_message, pending.call_log);
    return std::move(pending.reply);
}

void Connection::send_no_reply(const std::string& guid, const std::string& method, Json params) {
    std::uint64_t id = 0;
    {
        // The id is taken but not registered, so whatever the driver answers matches no pending
        // call and is ignored. There is no wait and hence no check for the reader thread, but the
        // mutex must not be held by the caller.
        std::lock_guard lock(mutex_);
        if (closed_) return;
        id = next_id_++;
    }
    Json message{{"id", id}, {"guid", guid}, {"method", method}, {"params", std::move(params)}, {"metadata", {{"timeout", 0}}}};
    write_message(message);
}

bool Connection::write_message(const Json& message) {
    const std::string text = dump(message);
    // The length goes out low byte first, to match length_prefix(): 261 bytes of text give 05 01
    // 00 00. It counts the text without these four bytes.
    const auto size = static_cast<std::uint32_t>(text.size());
    std::string frame;
    frame.reserve(text.size() + 4);
    frame.push_back(static_cast<char>(size & 0xff));
    frame.push_back(static_cast<char>((size >> 8) & 0xff));
    frame.push_back(static_cast<char>((size >> 16) & 0xff));
    frame.push_back(static_cast<char>((size >> 24) & 0xff));
    frame += text;
    // The whole frame is written in one go under this lock, so frames from different threads
    // cannot mix. False means that there is no process or that the write failed.
    std::lock_guard lock(write_mutex_);
    return process_ && process_->write_all(frame.data(), frame.size());
}

// ---------------------------------------------------------------------------------------------
// Reader

void Connection::reader_loop() {
    // Set before any message is read, so that a listener run from this thread is recognised by
    // on_reader_thread().
    reader_id_.store(std::this_thread::get_id());
    const std::optional<QString> garbage = read_messages();
    // The driver is killed only after garbage, when it may well still be running; at the end of
    // its output there is nothing more to read from it.
    shut_down(garbage ? *garbage : driver_end_reason(), garbage.has_value());
    std::lock_guard lock(mutex_);
    // Set after shut_down(), so once close() or terminate() sees it, the pending calls have been
    // failed and the object table is empty.
    reader_done_ = true;
    reader_finished_.notify_all();
}

// Returns nothing when the stream ends, even in the middle of a frame, and an error text when the
// data cannot be used. There is no way to find the next frame after a bad one, so the first
// problem ends the loop.
std::optional<QString> Connection::read_messages() {
    FrameBuffer frames(*process_);
    for (;;) {
        if (!frames.fill(4)) return std::nullopt;
        const std::uint32_t length = frames.length_prefix();
        // Checked before the text is read, so that stray output does not cause a huge allocation.
        // The text "HTTP" read as a length would be 1347703880, far above the limit of 536870912.
        if (length > MAX_FRAME_BYTES)
            return QStringLiteral("The Playwright driver sent a malformed message (a frame of %1 bytes, \"%2\").")
                .arg(length)
                .arg(excerpt(frames.data(), frames.size()));
        if (!frames.fill(4 + static_cast<std::size_t>(length))) return std::nullopt;
        // Taken only after the second fill(), which may have moved the bytes or resized the
        // buffer.
        const char* text = frames.data() + 4;
        Json message;
        try {
            message = Json::parse(text, text + length);
        } catch (const std::exception&) {
            return QStringLiteral("The Playwright driver sent a malformed message (not JSON: \"%1\").")
                .arg(excerpt(text, length));
        }
        frames.consume(4 + length);
        if (std::optional<QString> problem = use_message(message)) return problem;
        frames.shrink_after_huge_frame();
    }
}

std::optional<QString> Connection::use_message(Json& message) {
    // Every field is checked before any is used: a message of the wrong shape is garbage too.
    const std::string problem = frame_problem(message, [this](std::uint64_t id) {
        // Each lookup locks for itself, so this method must be entered without the mutex. An
        // unknown id or guid gives an empty string.
        std::lock_guard lock(mutex_);
        auto it = pending_.find(id);
        return it == pending_.end() ? std::string() : it->second->method;
    }, [this](const std::string& guid) {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(guid);
        return it == objects_.end() ? std::string() : it->second->type();
    });
    if (!problem.empty()) return malformed_message(qs(problem), message);
    try {
        dispatch(message);
    } catch (const std::exception& error) {
        // A field the check does not know of yet: the connection ends all the same.
        return malformed_message(QStringLiteral("it could not be used: %1").arg(qs(error.what())), message);
    }
    return std::nullopt;
}

QString Connection::driver_end_reason() {
    // Waits up to a second, because the output can end slightly before the process does and the
    // exit description is needed below.
    process_->wait_for_exit(1000);
    bool on_purpose = false;
    {
        std::lock_guard lock(mutex_);
        // Set by close() before it closes the input, which is what tells a requested end from a
        // crash.
        on_purpose = closing_on_purpose_;
    }
    if (on_purpose) return QStringLiteral("The Playwright driver was closed.");
    QString failure =
        QStringLiteral("The Playwright driver exited unexpectedly (%1).").arg(qs(process_->exit_description()));
    // Give the standard error reader a moment to take the last words.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QString tail = driver_stderr().trimmed();
    if (!tail.isEmpty()) failure += QStringLiteral("\nDriver output:\n") + tail.right(2000);
    return failure;
}

void Connection::dispatch(Json& message) {
    // A message with an id and no method answers a call. Everything else is an event for the
    // object named by its guid, or one of the three messages that change the object tree.
    if (message.contains("id") && !message.contains("method")) {
        handle_reply(message);
        return;
    }
    Deliveries out;
    {
        std::lock_guard lock(mutex_);
        const std::string guid = message.value("guid", std::string());
        const std::string method = message["method"].get<std::string>();
        static const Json empty = Json::object();
        auto params_it = message.find("params");
        const Json& params = (params_it != message.end() && params_it->is_object()) ? *params_it : empty;
        if (method == "__create__") {
            handle_create(guid, params, out);
        } else if (method == "__adopt__") {
            // The guid of the message is the new parent; the one in its parameters is the child.
            handle_adopt(guid, params.value("guid", std::string()));
        } else if (method == "__dispose__") {
            const std::string reason = params.value("reason", std::string());
            dispose_locked(guid,
                           reason == "gc" ? QStringLiteral("%1 (released by the driver)").arg(QString::fromUtf8(TARGET_CLOSED_MESSAGE))
                                          : QString::fromUtf8(TARGET_CLOSED_MESSAGE),
                           out);
        } else if (auto it = objects_.find(guid); it != objects_.end()) {
            // An event for an object that is no longer in the table is dropped.
            it->second->handle_event_locked(method, params, out);
        }
    }
    // Listeners run here without the mutex, in the order they were queued, and so may use methods
    // that lock it. Their standard exceptions are caught one by one: one that got out would reach
    // use_message() and end the connection as if the message were malformed.
    for (auto& delivery : out) {
        try {
            delivery();
        } catch (const std::exception& error) {
            detail::report_listener_exception(error.what());
        }
    }
}

void Connection::handle_reply(Json& message) {
    {
        std::lock_guard lock(mutex_);
        if (!message["id"].is_number_unsigned()) return;
        auto it = pending_.find(message["id"].get<std::uint64_t>());
        if (it == pending_.end()) return;  // given up on (time-out, abort)
        Pending& pending = *it->second;
        if (pending.done) return;
        if (auto error = message.find("error"); error != message.end()) {
            // Takes the error both nested and flat: {"error":{"error":{"name":"TimeoutError"}}}
            // and {"error":{"name":"TimeoutError"}} both give TimeoutError.
            const Json& inner = error->contains("error") ? (*error)["error"] : *error;
            pending.failed = true;
            pending.error_name = inner.value("name", std::string("Error"));
            pending.error_message = qs(inner.value("message", std::string("Unknown error")));
            if (auto log = message.find("log"); log != message.end() && log->is_array())
                for (const auto& line : *log)
                    if (line.is_string()) pending.call_log << qs(line.get<std::string>());
        } else {
            if (auto result = message.find("result"); result != message.end() && result->is_object())
                pending.reply.result = std::move(*result);
            // Captured on the reader thread, before the next message is handled. Otherwise a
            // __dispose__ that follows the reply could remove the object before the calling thread
            // wakes up.
            capture_objects_locked(pending.reply.result, pending.reply);
        }
        pending.done = true;
    }
    replies_.notify_all();
}

void Connection::capture_objects_locked(const Json& value, CallReply& reply) const {
    if (value.is_object()) {
        auto guid = value.find("guid");
        // Only an object whose single key is "guid" counts as a reference: in
        // {"page":{"guid":"p1"}} the inner value is looked up. One with further keys is searched
        // like any other data.
        if (guid != value.end() && guid->is_string() && value.size() == 1) {
            auto it = objects_.find(guid->get<std::string>());
            if (it != objects_.end()) reply.objects[it->first] = it->second;
            return;
        }
        for (const auto& item : value) capture_objects_locked(item, reply);
    } else if (value.is_array()) {
        for (const auto& item : value) capture_objects_locked(item, reply);
    }
}

void Connection::handle_create(const std::string& parent_guid, const Json& params, Deliveries& out) {
    (void)out;
    auto parent = objects_.find(parent_guid);
    if (parent == objects_.end()) return;
    const std::string type = params.value("type", std::string());
    const std::string guid = params.value("guid", std::string());
    const Json initializer = params.value("initializer", Json::object());
    auto object = make_channel_owner(shared_from_this(), type, guid, initializer);
    object->parent_guid_ = parent_guid;
    // New guids go to the end, so the list keeps the order of creation, which children_locked()
    // passes on.
    parent->second->child_guids_.push_back(guid);
    objects_[guid] = object;
    // Runs last, when the object is already linked to its parent and can be found in the table.
    // The mutex is held.
    object->initialize_locked();
}

void Connection::handle_adopt(const std::string& parent_guid, const std::string& child_guid) {
    auto parent = objects_.find(parent_guid);
    auto child = objects_.find(child_guid);
    if (parent == objects_.end() || child == objects_.end()) return;
    // The child must leave its old parent's list, or disposing of that parent would dispose of the
    // child as well, although it now belongs to another.
    if (auto old_parent = objects_.find(child->second->parent_guid_); old_parent != objects_.end()) {
        auto& siblings = old_parent->second->child_guids_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child_guid), siblings.end());
    }
    child->second->parent_guid_ = parent_guid;
    parent->second->child_guids_.push_back(child_guid);
}

void Connection::dispose_locked(const std::string& guid, const QString& reason, Deliveries& out) {
    auto it = objects_.find(guid);
    // The root, whose guid is empty, is not disposed of this way; it goes when shut_down() clears
    // the table.
    if (it == objects_.end() || guid.empty()) return;
    auto object = it->second;
    // A copy, because disposing of a child removes it from its parent's list during the loop.
    // Children go first, so the events of a page are queued before those of the context that holds
    // it.
    const auto children = object->child_guids_;
    for (const auto& child : children) dispose_locked(child, reason, out);
    object->disposed_ = true;
    object->handle_dispose_locked(out);
    object->mark_gone_locked(reason, out);
    if (auto parent = objects_.find(object->parent_guid_); parent != objects_.end()) {
        auto& siblings = parent->second->child_guids_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), guid), siblings.end());
    }
    objects_.erase(guid);
}

// Fails the calls made within the given scope, which is the guid of an object such as a page. The
// mutex must be held. The entries stay in the table; each waiting thread removes its own when it
// wakes up.
void Connection::fail_scope_locked(const std::string& scope, const QString& message) {
    bool any = false;
    for (auto& [id, pending] : pending_) {
        // The page's own close call ends with its reply, after the driver's close and disposal.
        if (pending->scope == scope && !pending->done && !(pending->guid == scope && pending->method == "close")) {
            pending->done = true;
            pending->failed = true;
            pending->error_name = "TargetClosedError";
            pending->error_message = message;
            any = true;
        }
    }
    if (any) replies_.notify_all();
}

void Connection::shut_down(const QString& reason, bool kill_driver) {
    Deliveries out;
    // Keeps the objects alive past the clearing of the table, so that their destructors do not run
    // under the mutex.
    std::vector<std::shared_ptr<ChannelOwner>> released;
    {
        std::lock_guard lock(mutex_);
        // The first reason wins: terminate() records its own, and the reader's later call with a
        // different one returns here.
        if (closed_) return;
        closed_ = true;
        close_reason_ = reason;
        for (auto& [id, pending] : pending_) {
            // A call that already has its reply keeps it, even if its thread has not woken up yet.
            if (pending->done) continue;
            pending->done = true;
            pending->failed = true;
            pending->error_name = "DriverClosed";
            pending->error_message = reason;
        }
        for (auto& [guid, object] : objects_) {
            object->handle_dispose_locked(out);
            object->mark_gone_locked(reason, out);
            released.push_back(object);
        }
        // Objects hold the connection: dropping the table breaks the cycle.
        objects_.clear();
        playwright_.reset();
        root_.reset();
    }
    replies_.notify_all();
    if (kill_driver && process_) {
        // Killed first: a write blocked on a driver that stopped reading then fails and lets go of
        // the write lock, under which the input is closed, never beside a write in progress.
        process_->kill();
        std::lock_guard lock(write_mutex_);
        process_->close_input();
    }
    for (auto& delivery : out) {
        try {
            delivery();
        } catch (const std::exception& error) {
            detail::report_listener_exception(error.what());
        }
    }
    // Comes after the events of the single objects, so its listeners find them already told.
    closed.notify(reason);
}

void Connection::close() {
    if (!process_) return;
    {
        std::lock_guard lock(mutex_);
        if (closed_ && reader_done_) return;
        // Must be set before the input is closed, because the driver may exit at once and the
        // reader then reads this flag to word the reason.
        closing_on_purpose_ = true;
    }
    {
        // A write blocked on a driver that no longer reads holds the lock: such a driver is ended.
        std::unique_lock lock(write_mutex_, std::defer_lock);
        if (!lock.try_lock_for(std::chrono::milliseconds(options_.shutdown_timeout_ms))) {
            process_->kill();
            lock.lock();
        }
        // The end of its input asks the driver to quit by itself; it is killed only if it has not
        // done so in time. With a shutdown_timeout_ms of 5000 the limits in this method add up to
        // 15 s: 5 for the write lock, 5 for the exit, 2 after a kill and 3 for the reader.
        process_->close_input();
    }
    if (on_reader_thread()) return;  // the reader finishes when the driver exits
    if (!process_->wait_for_exit(options_.shutdown_timeout_ms)) {
        process_->kill();
        process_->wait_for_exit(2000);
    }
    std::unique_lock lock(mutex_);
    if (!reader_finished_.wait_for(lock, std::chrono::seconds(3), [&] { return reader_done_; })) {
        // Something still holds the driver's output open: close the table ourselves.
        lock.unlock();
        shut_down(QStringLiteral("The Playwright driver was closed."), true);
    }
}

void Connection::terminate(const QString& reason) {
    if (!process_) return;
    // Goes first, so pending calls fail with the reason given here and not with the one the reader
    // would find once the driver is dead. Unlike close(), it gives the driver no time to quit by
    // itself.
    shut_down(reason, true);
    if (on_reader_thread()) return;
    process_->wait_for_exit(2000);
    std::unique_lock lock(mutex_);
    reader_finished_.wait_for(lock, std::chrono::seconds(3), [&] { return reader_done_; });
}

bool Connection::is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

QString Connection::close_reason() const {
    std::lock_guard lock(mutex_);
    return close_reason_;
}

QString Connection::driver_stderr() const {
    // Has a lock of its own, shared with the error reader. The text may begin in the middle of a
    // character after a cut; fromUtf8() then puts a replacement character there.
    std::lock_guard lock(stderr_->mutex);
    return QString::fromUtf8(stderr_->text.data(), static_cast<qsizetype>(stderr_->text.size()));
}

void Connection::kill_driver() {
    // Does not touch closing_on_purpose_, so unless close() was called, the end is reported as an
    // unexpected exit.
    if (process_) process_->kill();
}

long long Connection::driver_process_id() const { return process_ ? process_->process_id() : -1; }

std::uint64_t Connection::messages_sent() const {
    std::lock_guard lock(mutex_);
    // Derived from the ids handed out. A call given up before sending has used one, while an
    // __abort__ message carries only the id of the call it stops.
    return next_id_ - 1;
}

std::shared_ptr<ChannelOwner> Connection::find(const std::string& guid) const {
    std::lock_guard lock(mutex_);
    return find_locked(guid);
}

// For code that already holds the mutex, such as event handlers; find() is the same lookup with
// the lock taken.
std::shared_ptr<ChannelOwner> Connection::find_locked(const std::string& guid) const {
    auto it = objects_.find(guid);
    return it == objects_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<ChannelOwner>> Connection::children_locked(const ChannelOwner& owner) const {
    std::vector<std::shared_ptr<ChannelOwner>> result;
    // Keeps the order of the list and leaves out guids that are no longer in the table, as after
    // shut_down().
    for (const auto& guid : owner.child_guids_)
        if (auto it = objects_.find(guid); it != objects_.end()) result.push_back(it->second);
    return result;
}

// ---------------------------------------------------------------------------------------------
// ChannelOwner

ChannelOwner::ChannelOwner(std::shared_ptr<Connection> connection, std::string type, std::string guid, Json initializer)
    : connection_(std::move(connection)), type_(std::move(type)), guid_(std::move(guid)), initializer_(std::move(initializer)) {}

std::shared_ptr<ChannelOwner> ChannelOwner::parent() const {
    std::lock_guard lock(connection_->mutex_);
    return connection_->find_locked(parent_guid_);
}

std::vector<std::shared_ptr<ChannelOwner>> ChannelOwner::children() const {
    std::lock_guard lock(connection_->mutex_);
    return connection_->children_locked(*this);
}

CallReply ChannelOwner::call(const std::string& method, Json params, const CallOptions& options) {
    // A closed connection is let through on purpose of the error: register_call() then throws
    // DriverClosedError with the reason for the end, which says more than a disposed object.
    if (disposed_.load() && !connection_->is_closed()) {
        throw TargetClosedError(QStringLiteral("%1 (%2 %3 is disposed; call %4)")
                                    .arg(QString::fromUtf8(TARGET_CLOSED_MESSAGE), qs(type_), qs(guid_), qs(method)));
    }
    if (options.timeout_ms) return connection_->call(guid_, method, std::move(params), options, call_scope());
    CallOptions effective = options;
    // Without a time-out from the caller the method's own default is used, in a copy that keeps
    // the other options, such as the abort signal.
    effective.timeout_ms = default_call_timeout(method);
    return connection_->call(guid_, method, std::move(params), effective, call_scope());
}

QString ChannelOwner::gone_reason() const {
    std::lock_guard lock(connection_->mutex_);
    return gone_reason_;
}

void ChannelOwner::handle_event_locked(const std::string& method, const Json& params, Deliveries& out) {
    // Spares copying the parameters when nobody listens. Otherwise the delivery takes its own copy
    // and a reference to the object, since both must outlast the lock and perhaps the object's
    // place in the table.
    if (raw_event.size() == 0) return;
    auto self = shared_from_this();
    out.push_back([self, method, params] { self->raw_event.notify(method, params); });
}

void ChannelOwner::handle_dispose_locked(Deliveries& out) { (void)out; }

void ChannelOwner::mark_gone_locked(const QString& reason, Deliveries& out) {
    // An object can be reported gone more than once, for instance by an event and then by its
    // disposal. The first reason is kept and the listeners hear of it once. register_call() reads
    // the flag to refuse calls in this scope.
    if (gone_flag_) return;
    gone_flag_ = true;
    gone_reason_ = reason;
    auto self = shared_from_this();
    out.push_back([self, reason] { self->gone.notify(reason); });
}

// Looks in the live table, unlike CallReply::object(), so the mutex must be held. Null for
// anything but a reference to a known object.
std::shared_ptr<ChannelOwner> ChannelOwner::resolve_locked(const Json& reference) const {
    if (!reference.is_object()) return nullptr;
    auto it = reference.find("guid");
    if (it == reference.end() || !it->is_string()) return nullptr;
    return connection_->find_locked(it->get<std::string>());
}

}  // namespace vorlenta::playwright
