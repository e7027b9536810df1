#pragma once
// The window with its real run, scan and session controllers: a video is opened and scanned through
// the scripted worker, the key guard answers as scripted, message boxes are answered and recorded,
// and the worker's progress and results are emitted from its own thread.

#include <QAbstractButton>
#include <QMessageBox>

#include <memory>

#include "core/runs/automation_workflow.h"
#include "core/subtitles/srt_source_store.h"
#include "scan_fixture.h"

namespace vorlenta::testing {

struct GuardScript {
    bool claude_models_ok = true;
    QStringList calls;
};

// The landed key checks over the scripted missing keys, with a scripted Claude model check.
class GuardedKeys : public ScriptedKeys {
public:
    GuardedKeys(MainWindow& window, std::shared_ptr<KeysScript> keys, std::shared_ptr<GuardScript> guard)
        : ScriptedKeys(window, std::move(keys)), guard_(std::move(guard)) {}
    bool _confirm_anthropic_models_available() override {
        guard_->calls << QStringLiteral("_confirm_anthropic_models_available");
        return guard_->claude_models_ok;
    }

private:
    std::shared_ptr<GuardScript> guard_;
};

struct ShownBox {
    ::QMessageBox::Icon icon;
    QString title;
    QString text;
};

class RunFixture : public ScanFixture {
public:
    // A finished run rebuilds the support report on a job of its own; it must end before the
    // diagnostics it writes go with the fixture.
    ~RunFixture() {
        if (window) window->thread_pool->waitForDone(10000);
        settle();
    }

    MainWindow& build_run() {
        MainWindowOptions options = session_options();
        options.controllers.scan = {};
        options.controllers.run = {};
        auto keys_script = keys;
        auto guard_script = guard;
        options.controllers.keys = [keys_script, guard_script](MainWindow& w) {
            return std::make_unique<GuardedKeys>(w, keys_script, guard_script);
        };
        MainWindow& built = build(std::move(options));
        built.shell->_easy_guide_timer->stop();
        built.shell->_workflow_ui_timer->stop();
        settle();
        return built;
    }

    // Opens `id` and lets the worker deliver `rows` as its scan.
    ScriptedBrowserWorker* open_scanned(const QString& id, const Json& rows, const QString& title = QStringLiteral("Title")) {
        ScriptedBrowserWorker* scripted = open(id, title);
        scripted->emit_signal(&browser::BrowserWorkerInterface::translation_rows_loaded, rows, id);
        deliver(scripted);
        return scripted;
    }

    // The next message box is recorded and ended with `button`.
    void answer_box(::QMessageBox::StandardButton button = ::QMessageBox::Ok) {
        auto record = boxes;
        answer_next_modal<::QMessageBox>([record, button](::QMessageBox* box) {
            record->push_back({box->icon(), box->windowTitle(), box->text()});
            if (QAbstractButton* chosen = box->button(button)) {
                chosen->click();
            } else {
                box->close();
            }
        });
    }

    void progress(const Json& record) {
        worker()->emit_signal(&browser::BrowserWorkerInterface::automation_progress, record);
        deliver();
    }
    void finished(const Json& result) {
        worker()->emit_signal(&browser::BrowserWorkerInterface::automation_finished, result);
        deliver();
    }
    // The submitted run commands with their payloads.
    std::vector<ScriptedBrowserWorker::Call> run_commands() const {
        std::vector<ScriptedBrowserWorker::Call> out;
        if (!worker()) return out;
        for (const auto& call : worker()->calls()) {
            if (call.command.startsWith(QStringLiteral("auto_translate_"))) out.push_back(call);
        }
        return out;
    }

    std::shared_ptr<GuardScript> guard = std::make_shared<GuardScript>();
    std::shared_ptr<std::vector<ShownBox>> boxes = std::make_shared<std::vector<ShownBox>>();
};

inline Json scanned_row(const char* code, const char* name, Json extra = Json::object()) {
    Json row{{"code", code}, {"name", name}, {"catalog_complete", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    return row;
}

// A test on the run fixture's window with video "V" open and scanned: English is its source, German
// misses titles and subtitles, French misses subtitles only.
struct RunWindowTest : ::testing::Test {
    RunFixture fixture;
    MainWindow* window = nullptr;
    void SetUp() override {
        window = &fixture.build_run();
        fixture.open_scanned("V", Json::array({scanned_row("en", "English", {{"is_original", true}}),
                                               scanned_row("de", "German"),
                                               scanned_row("fr", "French", {{"metadata_exists", true}})}));
    }
    SessionController::State& state() { return window->session->own_state(); }
    RunController::State& run_state() { return window->run->own_state(); }
    ScanController::State& scan_state() { return window->scan->own_state(); }
};

}  // namespace vorlenta::testing
