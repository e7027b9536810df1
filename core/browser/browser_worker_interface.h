#pragma once
// What the main window and its controllers see of a browser worker: a thread with the worker's 19
// signals and its control operations. BrowserWorker is the real one; tests give the window a
// scripted one. The window makes its workers through a BrowserWorkerFactory and releases a worker
// only after its `finished` (a running thread must never be destroyed).
//
// isRunning and wait are virtual here (QThread's are not), so a scripted worker can answer them as
// its test tells it; callers holding a BrowserWorkerInterface pointer reach these.

#include <QDeadlineTimer>
#include <QString>
#include <QThread>

#include <functional>

#include "core/base/json_text.h"

namespace vorlenta::browser {

// How the service browser was lost when the worker announced `browser_closed`.
enum class BrowserCloseCause { Unexpected, ClosedByUser };

// The beginning of the `error` text of a worker whose browser could not start; its thread then ends.
inline const QString START_ERROR_PREFIX = QStringLiteral("Не удалось запустить браузер: ");
// The beginning of the `error` text of a connection check that found no network route to Studio;
// the browser's own error text follows.
inline const QString STUDIO_UNREACHABLE_PREFIX = QStringLiteral("Studio недоступна: ");  // i18n:skip

class BrowserWorkerInterface : public QThread {
    Q_OBJECT

public:
    using QThread::QThread;

    // ---- control operations (any thread; none waits for the worker thread) ----
    virtual void submit(const QString& command, const Json& payload = {}) = 0;
    virtual void set_automation_paused(bool paused) = 0;
    virtual void cancel_automation() = 0;
    virtual void cancel_dictionary_scan() = 0;
    virtual bool set_browser_window_visible_immediately(bool visible) = 0;
    virtual void stop() = 0;
    // stop() that lets nothing of the service browser run on: it ends with the worker also when the
    // worker attached to one already running on its profile (a killed program's), not only one it
    // started. For the program's close and for letting go of a profile.
    virtual void stop_ending_browser() { stop(); }
    // Ends the service browser of a worker whose thread did not end in time after a stop: the Chrome
    // it launched, by that process's tree, and any other Chrome on its profile. The worker starts no
    // browser after this. Any thread; how many process trees were ended.
    virtual int end_browser_left_running() { return 0; }
    // stop_ending_browser, then a wait for the thread of at most `wait`; a thread still running then
    // has its browser ended from here. Whether the thread ended in time.
    bool stop_with_browser(QDeadlineTimer wait) {
        stop_ending_browser();
        if (this->wait(wait)) return true;
        end_browser_left_running();
        return false;
    }
    // How the browser went before the last `browser_closed` (any thread); a worker that cannot tell
    // answers Unexpected.
    virtual BrowserCloseCause last_close_cause() const { return BrowserCloseCause::Unexpected; }

    // ---- the thread ----
    virtual bool isRunning() const { return QThread::isRunning(); }
    virtual bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever)) {
        return QThread::wait(deadline);
    }
    bool wait(unsigned long ms) { return wait(QDeadlineTimer(static_cast<qint64>(ms))); }

Q_SIGNALS:
    void log(const QString& text);
    void ready();
    void error(const QString& text);
    void diagnostic_created(const QString& path);
    void videos_loaded(const nlohmann::ordered_json& videos, const QString& channel_id, bool complete);
    void automation_progress(const nlohmann::ordered_json& record);
    void automation_finished(const nlohmann::ordered_json& result);
    // What the one read of a run's unconfirmed publications found (read_unconfirmed_publications).
    void publications_read(const nlohmann::ordered_json& outcome);
    void translation_rows_loaded(const nlohmann::ordered_json& rows, const QString& video_id);
    void video_details_loaded(const nlohmann::ordered_json& details);
    void srt_downloaded(const nlohmann::ordered_json& result);
    void srt_uploaded(const nlohmann::ordered_json& result);
    void dictionary_source_progress(const nlohmann::ordered_json& record);
    void dictionary_sources_collected(const nlohmann::ordered_json& result);
    void openai_usage(const nlohmann::ordered_json& usage);
    void login_required();
    void studio_ready();
    void video_page_ready(const QString& video_id);
    void browser_closed();
};

// Makes the worker of one workspace profile's browser folder (not started). The caller owns it.
using BrowserWorkerFactory = std::function<BrowserWorkerInterface*(const QString& profile_dir)>;

}  // namespace vorlenta::browser
