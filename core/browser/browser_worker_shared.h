#pragma once
// The part of the browser worker that other threads touch: the command queue, the flags and the
// published session values read without a lock, the watchdog and login hand-off fields with their
// locks, and the handle of the Chrome the worker started. The worker thread and the watchdog thread
// each hold it by a shared pointer, so a watchdog still finishing a forced stop after the worker
// gave up waiting for it keeps everything it uses alive.

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/base/windows_native.h"
#include "core/net/http_client.h"
#include "platform/process_launch.h"

namespace vorlenta::playwright {
class Connection;
class EventInbox;
}

namespace vorlenta::browser {

class BrowserWorker;

// How long after a metadata publication's click its row is read on fresh pages before the language
// may be published again: a few times the longest Studio took to show a publication it had taken
// (about a minute).
inline constexpr double METADATA_PUBLISH_HOLD_SECONDS = 150.0;

// A flag that threads set, clear, test and wait on.
class ThreadEvent {
public:
    void set();
    void clear();
    bool is_set() const { return flag_.load(); }
    // Waits at most `seconds` (real time); whether the flag is set.
    bool wait(double seconds) const;

private:
    std::atomic<bool> flag_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};

// The pause and cancel requests of the worker's runs. The worker holds them by a shared pointer and
// so does every cancel check it hands out: a provider thread that a stopped run left behind still
// reads them after the worker is gone.
struct AutomationFlags {
    ThreadEvent pause;
    ThreadEvent cancel;
};

struct CommandItem {
    QString command;
    Json payload;               // null for none
    std::uint64_t sequence = 0;  // its place among the queued items and the control requests
};

// The worker's only way in: a first-in first-out queue with many producers and one consumer.
class CommandQueue {
public:
    void push(const QString& command, Json payload = {});
    // The next number of the order in which items are queued and control requests are made.
    std::uint64_t stamp() { return ++sequence_; }
    // Waits at most `timeout` for the next item. With an inbox (the worker thread's), the events it
    // receives meanwhile are run while waiting.
    std::optional<CommandItem> take(std::chrono::milliseconds timeout, playwright::EventInbox* inbox);
    // Lets `take` on the worker thread wake through its inbox when an item arrives.
    void set_inbox(std::shared_ptr<playwright::EventInbox> inbox);
    std::size_t size() const;
    std::vector<CommandItem> snapshot() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<CommandItem> items_;
    std::shared_ptr<playwright::EventInbox> inbox_;
    std::atomic<std::uint64_t> sequence_{0};
};

// Where the service browser was last seen.
enum class NavigationState { None, Login, Studio, Other, Closed };
QString navigation_state_text(NavigationState state);
NavigationState navigation_state_from_text(const QString& text);

// A profile Chrome process: a Chrome whose user-data folder is exactly the workspace's profile folder.
struct ProfileChromeProcess {
    qint64 pid = 0;
    QString command_line;
    std::optional<int> debug_port;
};

struct BrowserWorkerShared {
    QString profile_dir;
    Clock* clock = nullptr;
    HttpClient http;

    CommandQueue commands;
    std::atomic<bool> running{true};
    std::atomic<bool> studio_ready_notified{false};
    std::atomic<int> navigation_state{static_cast<int>(NavigationState::None)};
    std::atomic<int> debug_port{0};  // 0: none
    // The Chrome the worker started, published whole: a reader sees the old handle or the new one,
    // and the handle it holds stays valid while it ends that process.
    std::atomic<std::shared_ptr<platform::ChildProcess>> browser_process;
    // The connection to the worker's current Playwright driver, so that another thread can end the
    // driver of a worker that does not end (the program's close).
    std::atomic<std::weak_ptr<playwright::Connection>> driver_connection;

    // Process access (tests put their own in).
    std::function<std::vector<ProcessRow>()> chrome_process_rows;
    std::function<int(qint64)> terminate_tree;

    // Caption stall watchdog.
    std::mutex caption_lock;
    double caption_deadline = 0.0;
    QString caption_label;
    QString caption_reason;
    // Connection watchdog.
    std::mutex connection_lock;
    double connection_deadline = 0.0;
    QString connection_command;
    QString connection_reason;
    ThreadEvent watchdog_stop;
    // Remote login hand-off probe.
    std::mutex probe_lock;
    QString probe_last_state;
    bool studio_queued = false;

    // The worker, for the log signal of the watchdog thread; cleared before the worker goes.
    std::mutex emitter_mutex;
    BrowserWorker* emitter = nullptr;

    NavigationState state() const { return static_cast<NavigationState>(navigation_state.load()); }
    void set_state(NavigationState value) { navigation_state.store(static_cast<int>(value)); }
    std::optional<int> port() const {
        const int value = debug_port.load();
        return value > 0 ? std::optional<int>(value) : std::nullopt;
    }
    void emit_log(const QString& text);

    // Profile Chrome processes (any thread; fresh process list on every call).
    bool command_line_uses_owned_profile(const QString& command_line) const;
    std::vector<ProfileChromeProcess> list_exact_profile_chrome_processes() const;
    int terminate_exact_profile_chrome_processes() const;
    // Ends the process tree of the Chrome the worker launched: 1 when it did, 0 when that Chrome is
    // gone or could not be ended (logged as `failure_event`).
    int terminate_owned_chrome_tree(const char* failure_event) const;
    // Ends the Chrome the worker launched, by its process tree, then every other Chrome on the
    // profile; how many trees were ended.
    int end_browser_processes() const;
    // Kills the worker's Playwright driver process when it still runs; whether there was one.
    bool end_driver_process() const;

    // Watchdog thread.
    void caption_watchdog_loop();
    void watchdog_tick();
    int force_stop_owned_profile_chrome_for_watchdog();
    QStringList remote_debug_page_urls() const;
    void probe_remote_login_handoff();
};

}  // namespace vorlenta::browser
