#pragma once
// The window with its real session controller, scripted browser workers made by its factory, the
// timer seam advanced by hand, and recorders on the reached of the other subsystems that the worker's
// signals reach.

#include <QPointer>
#include <QTextDocument>

#include <memory>
#include <vector>

#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/main_window/scan/scan_controller.h"
#include "manual_timers.h"
#include "support/qt_printers.h"
#include "support/scripted_browser_worker.h"
#include "window_fixture.h"

namespace vorlenta::testing {

// The reached reached, in arrival order, by name (with their arguments where they tell something).
using SlotRecord = std::shared_ptr<QStringList>;

class RecordingScan : public ScanController {
public:
    RecordingScan(MainWindow& window, SlotRecord record) : ScanController(window), record_(std::move(record)) {}
    void _video_details_loaded(const Json& details) override {
        *record_ << "details:" + QString::fromStdString(details.value("video_id", std::string()));
    }
    void _video_page_ready(const QString& id) override { *record_ << "page_ready:" + id; }
    void _translation_rows_loaded(const Json& rows, const QString& id) override {
        *record_ << "rows:" + QString::number(rows.size()) + ":" + id;
    }
    void _browser_srt_downloaded(const Json&) override { *record_ << "srt_downloaded"; }
    void _browser_srt_uploaded(const Json&) override { *record_ << "srt_uploaded"; }

private:
    SlotRecord record_;
};

class RecordingRun : public RunController {
public:
    RecordingRun(MainWindow& window, SlotRecord record) : RunController(window), record_(std::move(record)) {}
    void _automation_progress(const Json&) override { *record_ << "automation_progress"; }
    void _automation_finished(const Json&) override { *record_ << "automation_finished"; }

private:
    SlotRecord record_;
};

class RecordingDictionary : public DictionaryController {
public:
    RecordingDictionary(MainWindow& window, SlotRecord record) : DictionaryController(window), record_(std::move(record)) {}
    void _dictionary_source_progress(const Json&) override { *record_ << "dictionary_progress"; }
    void _dictionary_sources_collected(const Json&) override { *record_ << "dictionary_collected"; }
    void _browser_error(const QString&) override { *record_ << "dictionary_error"; }

private:
    SlotRecord record_;
};

class RecordingKeys : public KeysController {
public:
    RecordingKeys(MainWindow& window, SlotRecord record) : KeysController(window), record_(std::move(record)) {}
    void _record_openai_usage(const UsageEvent&) override { *record_ << "openai_usage"; }

private:
    SlotRecord record_;
};

class SessionFixture : public WindowFixture {
public:
    SessionFixture() = default;
    ~SessionFixture() {
        // Every worker ends for real; the window then drops its own, the rest go here.
        for (const auto& worker : workers) {
            if (worker) worker->end_now();
        }
        window.reset();
        settle();
        for (const auto& worker : workers) delete worker.data();
    }

    // The options with the real session controller and the recorders; `session_controller` makes
    // another session controller when given.
    MainWindowOptions session_options(
        std::function<std::unique_ptr<SessionController>(MainWindow&)> session_controller = {}) {
        MainWindowOptions options = scripted_options();
        options.controllers.session = std::move(session_controller);
        auto record = reached;
        options.controllers.scan = [record](MainWindow& w) { return std::make_unique<RecordingScan>(w, record); };
        options.controllers.run = [record](MainWindow& w) { return std::make_unique<RecordingRun>(w, record); };
        options.controllers.dictionary = [record](MainWindow& w) { return std::make_unique<RecordingDictionary>(w, record); };
        options.controllers.keys = [record](MainWindow& w) { return std::make_unique<RecordingKeys>(w, record); };
        options.timers = timers;
        options.browser_workers = [this](const QString& folder) -> browser::BrowserWorkerInterface* {
            auto* worker = new ScriptedBrowserWorker(folder);
            if (prepare_worker) prepare_worker(*worker);
            workers.emplace_back(worker);
            return worker;
        };
        return options;
    }

    // The window on these options, its own timers stopped and its start-up posts done.
    MainWindow& build_session(std::function<std::unique_ptr<SessionController>(MainWindow&)> session_controller = {}) {
        MainWindow& built = build(session_options(std::move(session_controller)));
        built.shell->_easy_guide_timer->stop();
        built.shell->_workflow_ui_timer->stop();
        settle();
        return built;
    }

    // The current worker as the scripted one.
    ScriptedBrowserWorker* worker() const {
        return dynamic_cast<ScriptedBrowserWorker*>(window->session->own_state().browser_worker.data());
    }
    // Lets the worker's queued steps run and their signals arrive.
    void deliver(ScriptedBrowserWorker* from = nullptr) {
        if (!from) from = worker();
        if (from) from->drain();
        settle();
    }
    // The window's log as plain lines, without their times.
    QStringList log_lines() const {
        QStringList out;
        for (const QString& line : window->shell->widgets().log_box->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            out << line.section(QStringLiteral("] "), 1);
        }
        return out;
    }
    QString browser_status() const {
        QTextDocument document;
        document.setHtml(window->session->widgets().browser_status->text());
        return document.toPlainText();
    }

    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    SlotRecord reached = std::make_shared<QStringList>();
    std::function<void(ScriptedBrowserWorker&)> prepare_worker;
    std::vector<QPointer<ScriptedBrowserWorker>> workers;
};

// A test on the window with the real session controller.
struct SessionWindowTest : ::testing::Test {
    SessionFixture fixture;
    MainWindow* window = nullptr;
    void SetUp() override { window = &fixture.build_session(); }
};

}  // namespace vorlenta::testing
