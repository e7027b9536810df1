// The watchdog thread (CaptionStallWatchdog): the connection deadline around open_profile, the stall
// deadline around each language that Studio auto-translates, the forced stop of the profile's Chrome
// when one passes, and the caption run's re-queue. Every tick first runs the login probe.

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/diagnostics/diagnostics_redaction.h"
#include "core/diagnostics/thread_guard.h"

namespace vorlenta::browser {

// ---------------------------------------------------------------------------------------------
// The thread

void BrowserWorker::_start_caption_watchdog() {
    // A thread that still runs is kept. One whose finished event is set has left its loop and only
    // needs joining before the handle is reused.
    if (watchdog_thread_.joinable() && !watchdog_finished_->is_set()) return;
    if (watchdog_thread_.joinable()) watchdog_thread_.join();
    // A stop request left over from _stop_caption_watchdog would end the new loop at its first
    // wait.
    shared->watchdog_stop.clear();
    watchdog_finished_ = std::make_shared<ThreadEvent>();
    // The thread holds the shared part only: a forced stop that outlasts the join below keeps what
    // it uses alive after the worker has gone.
    watchdog_thread_ = start_thread(QStringLiteral("CaptionStallWatchdog"), [state = shared, finished = watchdog_finished_] {
        // Setting the event in a destructor marks the thread as finished however the loop is left,
        // by return or by exception.
        struct Finished {
            std::shared_ptr<ThreadEvent> event;
            ~Finished() { event->set(); }
        } mark{finished};
        state->caption_watchdog_loop();
    });
}

void BrowserWorker::_stop_caption_watchdog() {
    // Wakes the loop out of its wait between ticks, so an idle watchdog ends without sitting out
    // the rest of the tick.
    shared->watchdog_stop.set();
    // A thread cannot join itself, so a call from the watchdog thread skips the wait and falls
    // through to the detach at the end. Otherwise the wait is bounded, because a tick may be busy
    // ending processes.
    if (watchdog_thread_.joinable() && watchdog_thread_.get_id() != std::this_thread::get_id()) {
        if (watchdog_finished_->wait(WATCHDOG_JOIN_SECONDS))
            watchdog_thread_.join();
        else
            watchdog_thread_.detach();
    }
    if (watchdog_thread_.joinable()) watchdog_thread_.detach();
}

void BrowserWorkerShared::caption_watchdog_loop() {
    while (!watchdog_stop.wait(WATCHDOG_TICK_SECONDS)) watchdog_tick();
}

// Checks the connection deadline first, then the caption deadline. A deadline of 0.0 means
// disarmed, and both are compared with the one time read after the login probe, so time spent on a
// connection stop does not count towards the caption deadline until the next tick.
void BrowserWorkerShared::watchdog_tick() {
    probe_remote_login_handoff();
    const double now = clock->monotonic();

    QString command;
    bool connection_fired = false;
    {
        std::lock_guard lock(connection_lock);
        // A reason that has not been consumed blocks a second firing. With an effective timeout of
        // 60 s armed at 100, the first tick at 160 or later fires; writing the reason and zeroing
        // the deadline under the same lock makes that happen once for each arming.
        if (connection_deadline != 0.0 && connection_reason.isEmpty() && now >= connection_deadline) {
            command = connection_command;
            connection_reason = (command.isEmpty() ? QStringLiteral("browser command") : command) +
                                QStringLiteral(" exceeded the connection watchdog");
            connection_deadline = 0.0;
            connection_fired = true;
        }
    }
    // The stop runs after connection_lock is released, so the worker can still arm, disarm or
    // consume meanwhile. The reason is already stored by then, so a browser call that fails
    // because Chrome was ended can be matched to it.
    if (connection_fired) {
        VLOG_ERROR(browser_log(), "CONNECTION WATCHDOG TRIGGERED | command=%s | action=restart-owned-chrome", command);
        const int stopped = force_stop_owned_profile_chrome_for_watchdog();
        VLOG_WARNING(browser_log(), "CONNECTION WATCHDOG BROWSER TERMINATED | command=%s | stopped=%s", command, stopped);
    }

    double deadline = 0.0;
    QString label;
    bool has_reason = false;
    {
        // The fields are copied in one locked step, so the label belongs to the deadline that is
        // tested. The lock is dropped before the message is built, which is why the state is
        // tested again before the reason is stored.
        std::lock_guard lock(caption_lock);
        deadline = caption_deadline;
        label = caption_label;
        has_reason = !caption_reason.isEmpty();
    }
    if (deadline == 0.0 || has_reason || now < deadline) return;
    const QString reason = QStringLiteral("YouTube Studio не дал нового результата для субтитров ") + label +
                           QStringLiteral(" за 3 минуты");
    {
        std::lock_guard lock(caption_lock);
        // A disarm or consume of the worker thread in between wins.
        if (caption_deadline == 0.0 || !caption_reason.isEmpty()) return;
        // Stored before Chrome is ended, so that the worker finds the reason when its own calls
        // start to fail.
        caption_reason = reason;
        caption_deadline = 0.0;
    }
    VLOG_ERROR(browser_log(), "CAPTION STALL WATCHDOG TRIGGERED | language=%s | action=restart-owned-chrome", label);
    emit_log(QStringLiteral("Защита от зависания: ") + reason +
             QStringLiteral(". Перезапускаю только служебный Chrome и продолжу с сохранённого языка."));
    const int stopped = force_stop_owned_profile_chrome_for_watchdog();
    VLOG_WARNING(browser_log(), "CAPTION STALL WATCHDOG BROWSER TERMINATED | language=%s | stopped=%s", label, stopped);
}

// Tries the processes found by profile first and returns their count if it is not zero. When none
// was ended or the search threw, it falls back to the process tree of the Chrome the worker
// launched, so a failed process listing does not prevent the stop.
int BrowserWorkerShared::force_stop_owned_profile_chrome_for_watchdog() {
    try {
        const int count = terminate_exact_profile_chrome_processes();
        if (count != 0) return count;
    } catch (...) {
        VLOG_EXCEPTION(browser_log(), LogLevel::Debug, redacted_failure_trace(std::current_exception()), "CAPTION WATCHDOG PROFILE TERMINATION FAILED");
    }
    return terminate_owned_chrome_tree("CAPTION WATCHDOG ROOT NATIVE TERMINATION FAILED");
}

int BrowserWorker::_force_stop_owned_profile_chrome_for_watchdog() {
    return shared->force_stop_owned_profile_chrome_for_watchdog();
}

// ---------------------------------------------------------------------------------------------
// Arming, disarming, consuming

void BrowserWorker::_arm_caption_watchdog(const QString& language_code, const QString& language_name,
                                          double timeout_seconds) {
    // The strip matters when the name is empty: with the code de the joined text is " (de)", and
    // the label becomes "(de)".
    const QString label = strip(language_name + QStringLiteral(" (") + language_code + QStringLiteral(")"));
    // The option is a lower bound: with a minimum of 180, a request for 60 waits 180 and a request
    // for 300 waits 300.
    const double timeout = std::max(options.caption_watchdog_min_seconds, timeout_seconds);
    {
        std::lock_guard lock(shared->caption_lock);
        // Arming again replaces the running deadline and drops a reason nobody consumed, so an
        // earlier language's stall is not reported against this one.
        shared->caption_deadline = clock().monotonic() + timeout;
        shared->caption_label = label;
        shared->caption_reason.clear();
    }
    VLOG_DEBUG(browser_log(), "CAPTION STALL WATCHDOG ARMED | language=%s | timeout=%.0fs", label, timeout);
}

// Leaves caption_reason untouched, so a stall that fired just before the disarm can still be
// consumed.
void BrowserWorker::_disarm_caption_watchdog() {
    std::lock_guard lock(shared->caption_lock);
    shared->caption_deadline = 0.0;
    shared->caption_label.clear();
}

void BrowserWorker::_arm_connection_watchdog(const QString& command, double timeout_seconds) {
    const double timeout = std::max(CONNECTION_WATCHDOG_MIN_SECONDS, timeout_seconds);
    {
        std::lock_guard lock(shared->connection_lock);
        shared->connection_deadline = clock().monotonic() + timeout;
        shared->connection_command = command;
        shared->connection_reason.clear();
    }
    VLOG_DEBUG(browser_log(), "CONNECTION WATCHDOG ARMED | command=%s | timeout=%.0fs", command, timeout);
}

// Keeps connection_reason for the same purpose as the caption disarm: a firing that came first is
// still there for the consume call.
void BrowserWorker::_disarm_connection_watchdog() {
    std::lock_guard lock(shared->connection_lock);
    shared->connection_deadline = 0.0;
    shared->connection_command.clear();
}

// Reads and clears in one locked step, so one firing is reported once. An empty result means the
// watchdog did not fire; the deadline is disarmed in either case.
QString BrowserWorker::_consume_connection_watchdog_reason() {
    std::lock_guard lock(shared->connection_lock);
    QString reason = shared->connection_reason;
    shared->connection_reason.clear();
    shared->connection_deadline = 0.0;
    shared->connection_command.clear();
    return reason;
}

QString BrowserWorker::_consume_caption_watchdog_recovery_reason() {
    std::lock_guard lock(shared->caption_lock);
    QString reason = shared->caption_reason;
    shared->caption_reason.clear();
    shared->caption_deadline = 0.0;
    shared->caption_label.clear();
    return reason;
}

// The key under which recoveries are counted, for example "auto_translate_captions:abc". Payloads
// without a usable video_id give a key ending in the colon and so share one count for the command.
QString BrowserWorker::_watchdog_command_key(const QString& command, const Json& payload) {
    QString video_id;
    if (payload.is_object() && payload.contains("video_id") && json_truth(payload["video_id"]))
        video_id = json_text_value(payload["video_id"]);
    return command + QStringLiteral(":") + video_id;
}

// Returns true when the command was queued again. For another command, after a cancel or past the
// limit it returns false before touching the browser or the queue.
bool BrowserWorker::_queue_watchdog_command_recovery(const QString& command, const Json& payload, const QString& reason) {
    if (command != QLatin1String("auto_translate_captions") || _automation_cancel.is_set()) return false;
    const QString key = _watchdog_command_key(command, payload);
    // Counted before the test: with a limit of 2, calls 1 and 2 queue a retry, while call 3 is
    // refused and logged with attempts=2. Refused calls raise the count too.
    const int attempt = ++_watchdog_recovery_attempts[key];
    if (attempt > WATCHDOG_MAX_RECOVERIES) {
        VLOG_ERROR(browser_log(), "CAPTION STALL WATCHDOG RECOVERY LIMIT | key=%s | attempts=%s | reason=%s", key,
                   attempt - 1, reason);
        return false;
    }
    // The old Chrome and the handles to its pages go before the retry is queued, so the retry does
    // not start on objects of the stopped browser.
    _terminate_owned_chrome();
    _reset_browser_handles();
    Q_EMIT log(QStringLiteral("Восстановление после зависания субтитров: попытка ") + QString::number(attempt) +
               QStringLiteral("/2. Уже опубликованные языки будут взяты из сохранённого прогресса."));
    VLOG_WARNING(browser_log(), "CAPTION STALL WATCHDOG REQUEUE | key=%s | attempt=%s | reason=%s", key, attempt, reason);
    Json retry = payload;
    // The mark is set on a copy, so the caller's payload stays as it was. A payload that is not an
    // object cannot carry the key and is queued unchanged.
    if (retry.is_object()) retry[WATCHDOG_RESUME_KEY] = true;
    // Goes to the back of the queue, so commands already waiting run before the retry.
    shared->commands.push(command, retry);
    return true;
}

}  // namespace vorlenta::browser
