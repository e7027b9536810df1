#pragma once
// A browser worker for browser tests: a state root whose folder name holds a space (as the default
// one does), the Studio fixture site, Debian's chromium with the test switches (host mapping,
// certificate trust, headless unless asked otherwise, --no-sandbox as root), private HOME and XDG
// folders, a clock the test can move ahead, scripted handlers of the commands, and a recorder of
// every signal, delivered queued to the test's thread as the main window gets them.
//
// Header-only: it uses the Playwright client, which only browser tests link.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "core/browser/browser_worker.h"
#include "core/net/http_client.h"
#include "tests/support/chromium_launcher.h"
#include "tests/support/jump_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_app.h"
#include "tests/support/studio_fixture_site.h"
#include "tests/support/temp_state_root.h"

namespace vorlenta::testing {

// One signal as the receiving thread got it.
struct SignalRecord {
    QString name;
    QStringList texts;
    Json value;
};

class SignalRecorder : public QObject {
public:
    void attach(browser::BrowserWorker* worker) {
        using W = browser::BrowserWorker;
        auto text = [this](const char* name) { return [this, name](const QString& t) { add(name, {t}); }; };
        auto value = [this](const char* name) { return [this, name](const Json& v) { add(name, {}, v); }; };
        auto bare = [this](const char* name) { return [this, name] { add(name, {}); }; };
        connect(worker, &W::log, this, text("log"), Qt::QueuedConnection);
        connect(worker, &W::ready, this, bare("ready"), Qt::QueuedConnection);
        connect(worker, &W::error, this, text("error"), Qt::QueuedConnection);
        connect(worker, &W::diagnostic_created, this, text("diagnostic_created"), Qt::QueuedConnection);
        connect(worker, &W::videos_loaded, this,
                [this](const Json& videos, const QString& channel, bool complete) {
                    add("videos_loaded", {channel, complete ? QStringLiteral("True") : QStringLiteral("False")}, videos);
                },
                Qt::QueuedConnection);
        connect(worker, &W::automation_progress, this, value("automation_progress"), Qt::QueuedConnection);
        connect(worker, &W::translation_rows_loaded, this,
                [this](const Json& rows, const QString& video) { add("translation_rows_loaded", {video}, rows); },
                Qt::QueuedConnection);
        connect(worker, &W::video_details_loaded, this, value("video_details_loaded"), Qt::QueuedConnection);
        connect(worker, &W::login_required, this, bare("login_required"), Qt::QueuedConnection);
        connect(worker, &W::studio_ready, this, bare("studio_ready"), Qt::QueuedConnection);
        connect(worker, &W::video_page_ready, this, text("video_page_ready"), Qt::QueuedConnection);
        connect(worker, &W::browser_closed, this, bare("browser_closed"), Qt::QueuedConnection);
    }

    std::vector<SignalRecord> all() const { return records_; }
    std::vector<SignalRecord> named(const QString& name) const {
        std::vector<SignalRecord> found;
        for (const SignalRecord& record : records_)
            if (record.name == name) found.push_back(record);
        return found;
    }
    int count(const QString& name) const { return static_cast<int>(named(name).size()); }
    QStringList texts(const QString& name) const {
        QStringList found;
        for (const SignalRecord& record : named(name)) found.append(record.texts.value(0));
        return found;
    }
    // Names of the signals other than log lines, in order.
    QStringList sequence() const {
        QStringList names;
        for (const SignalRecord& record : records_)
            if (record.name != QLatin1String("log")) names.append(record.name);
        return names;
    }
    void clear() { records_.clear(); }

private:
    void add(const char* name, QStringList texts, Json value = {}) {
        records_.push_back({QString::fromLatin1(name), std::move(texts), std::move(value)});
    }
    std::vector<SignalRecord> records_;
};

// A gate a scripted handler waits at until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void arrive_and_wait(int timeout_ms = 60000) {
        std::unique_lock lock(mutex_);
        arrived_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return open_; });
    }
    bool arrived() const {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool arrived_ = false;
};

// A page call that does not end before `timeout_ms`. Once it runs in the page it retitles the page,
// which Chrome's page list shows (`WorkerRig::wait_for_hanging_page`): a test then acts on a call
// that surely hangs in the browser, not on one still on its way there.
inline const QString HANGING_PAGE_TITLE = QStringLiteral("hanging page call");
inline void hang_in_page(const browser::PagePtr& page, int timeout_ms) {
    page->wait_for_function(QStringLiteral("() => { document.title = '%1'; return false; }").arg(HANGING_PAGE_TITLE), std::nullopt,
                            playwright::WaitForFunctionOptions{.timeout_ms = timeout_ms});
}

struct RigOptions {
    bool headless = true;
    bool start_site = true;
    // A folder path below the temporary folder that holds the state root and the private folders
    // (empty: none), for a deep state root.
    QString below;
};

class WorkerRig {
public:
    explicit WorkerRig(RigOptions rig_options = {}) : rig_options_(rig_options) {
        ensure_core_application();
        EXPECT_TRUE(temp_.isValid());
        const QDir base(QDir(temp_.path()).filePath(rig_options_.below));
        state_root_ = base.filePath(QStringLiteral("VorlentaWorks/Vorlenta Localizer"));
        profile_dir_ = QDir(state_root_).filePath(QStringLiteral("data/browser_profile"));
        private_root_ = base.filePath(QStringLiteral("private"));
        environment_ = private_browser_environment(private_root_);
        if (rig_options_.start_site) site_.start();
        options.clock = &clock;
        options.driver.environment = environment_;
        options.chrome_environment = environment_;
        QStringList arguments = chromium_test_arguments(&site_.server());
        if (!rig_options_.headless) arguments.removeAll(QStringLiteral("--headless"));
        options.extra_chrome_arguments = arguments;
        options.extra_fallback_arguments = {
            QStringLiteral("--host-resolver-rules=%1").arg(site_.server().host_resolver_rules()),
            QStringLiteral("--ignore-certificate-errors-spki-list=%1").arg(site_.server().spki_sha256_base64()),
            QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run")};
        if (running_as_root()) options.fallback_chromium_sandbox = false;
        options.fallback_headless = rig_options_.headless;
        options.resource_dir = temp_.path();
        options.chrome_candidates = [] { return QStringList{find_chromium()}; };
    }

    ~WorkerRig() {
        if (worker) {
            worker->stop();
            if (!worker->wait(20000)) ADD_FAILURE() << "the worker did not end";
            worker.reset();
        }
        site_.stop();
    }

    // Creates and starts the worker; waits for `ready` (or the start's error) when asked.
    browser::BrowserWorker& start(bool wait_ready = true) {
        worker = std::make_unique<browser::BrowserWorker>(profile_dir_, options);
        recorder.attach(worker.get());
        worker->start();
        if (wait_ready) {
            EXPECT_TRUE(wait_until([&] { return recorder.count(QStringLiteral("ready")) + recorder.count(QStringLiteral("error")) > 0; }, 60000))
                << "no ready signal";
        }
        return *worker;
    }

    // Runs the test thread's event loop until `done()` holds, then delivers the signals that were
    // emitted before it held.
    template <typename Pred>
    bool wait_until(Pred done, int timeout_ms = 30000) {
        const bool held = process_events_until(done, timeout_ms);
        QCoreApplication::processEvents();
        return held;
    }
    bool wait_for_signal(const QString& name, int count = 1, int timeout_ms = 30000) {
        return wait_until([&] { return recorder.count(name) >= count; }, timeout_ms);
    }
    bool wait_for_log(const QString& prefix, int count = 1, int timeout_ms = 30000) {
        return wait_until([&] { return log->with_prefix(prefix).size() >= count; }, timeout_ms);
    }
    // Waits until Chrome's page list shows a page inside `hang_in_page`.
    bool wait_for_hanging_page(int timeout_ms = 30000) {
        return wait_until([&] { return page_titles().contains(HANGING_PAGE_TITLE); }, timeout_ms);
    }
    // The titles of the pages in Chrome's page list (none while the worker has no debugging port).
    QStringList page_titles() const {
        const int port = worker ? worker->shared->port().value_or(0) : 0;
        if (port <= 0) return {};
        QStringList titles;
        try {
            HttpRequest list;
            list.url = QStringLiteral("http://127.0.0.1:%1/json/list").arg(port);
            const Json pages = parse_json_utf8(HttpClient().send(list).body.toStdString());
            for (const Json& page : pages)
                if (page.value("type", "") == "page") titles.append(from_utf8(page.value("title", "")));
        } catch (...) {
            // Chrome not answering (yet): no page to show.
        }
        return titles;
    }
    // Stops the worker and waits for its thread.
    bool stop(int timeout_ms = 20000) {
        worker->stop();
        const bool ended = worker->wait(timeout_ms);
        QCoreApplication::processEvents();
        return ended;
    }

    StudioFixtureSite& site() { return site_; }
    const QString& profile_dir() const { return profile_dir_; }
    const QString& state_root() const { return state_root_; }
    const QString& private_root() const { return private_root_; }
    const std::vector<std::pair<QString, QString>>& environment() const { return environment_; }
    QString temp_path(const QString& name) const { return QDir(temp_.path()).filePath(name); }

    JumpClock clock;
    browser::BrowserWorkerOptions options;
    std::unique_ptr<browser::BrowserWorker> worker;
    SignalRecorder recorder;
    LogCapture log{QStringLiteral("vorlenta_core.browser")};

private:
    RigOptions rig_options_;
    QTemporaryDir temp_;
    QString state_root_;
    QString profile_dir_;
    QString private_root_;
    std::vector<std::pair<QString, QString>> environment_;
    StudioFixtureSite site_;
};

}  // namespace vorlenta::testing
