#pragma once
// The window with the real queue, scan and session controllers on a temporary state root, a
// scripted worker that opens and scans videos from a table of rows, the timer seam advanced by hand
// and a run start that answers as the test says (the run itself belongs to the run controller).

#include <QMessageBox>
#include <QSet>

#include <map>
#include <memory>

#include "core/browser/browser_worker.h"
#include "core/runs/batch_results.h"
#include "core/runs/run_summary.h"
#include "core/runs/video_batch.h"
#include "gui/main_window/run/batch_controller.h"
#include "session_fixture.h"

namespace vorlenta::testing {

// What the run start answers and what reached it.
struct StartScript {
    QStringList starts;            // "<video id>" or "<video id>:confirm"
    std::optional<StartRefusal> refuse;  // none: the run starts
    QStringList stops;
};

class ScriptedStartBatch : public BatchController {
public:
    ScriptedStartBatch(MainWindow& window, std::shared_ptr<StartScript> script)
        : BatchController(window), window(window), script_(std::move(script)) {}
    bool start_selected_automation(bool confirm) override {
        script_->starts << window.session->own_state().current_video_id + (confirm ? QStringLiteral(":confirm") : QString());
        if (script_->refuse) {
            last_refusal_ = *script_->refuse;
            return false;
        }
        window.run->own_state().automation_running = true;
        return true;
    }
    void stop_automation() override {
        script_->stops << window.session->own_state().current_video_id;
        window.run->own_state()._workflow_stop_requested = true;
    }

private:
    MainWindow& window;
    std::shared_ptr<StartScript> script_;
};

// A language row of a complete catalog.
inline Json catalog_row(Json row) {
    row["catalog_complete"] = true;
    return row;
}
// The source language and one language still missing everything.
inline Json rows_with_work() {
    return Json::array({catalog_row({{"code", "en"}, {"name", "English"}, {"is_original", true}}),
                        catalog_row({{"code", "de"}, {"name", "German"}})});
}
inline Json rows_done() {
    return Json::array({catalog_row({{"code", "en"}, {"name", "English"}, {"is_original", true}}),
                        catalog_row({{"code", "de"}, {"name", "German"}, {"captions_exists", true}, {"metadata_exists", true}})});
}

class BatchFixture : public SessionFixture {
public:
    struct Studio {
        std::map<QString, QString> titles;  // the title each video page shows
        std::map<QString, Json> rows;       // what each scan of the video finds
        bool answer_scans = true;           // false: a scan stays unanswered
        // Videos whose run published German; their later scans find it done (worker thread only).
        QSet<QString> published;
        // What a scan finds once the video's run published, where it is not `rows_done`.
        std::map<QString, Json> rows_after;
        // Videos whose metadata run ends with a full disk, with the user's text of it.
        std::map<QString, QString> disk_full;
        // Videos whose metadata run loses the service browser at German, before it begins French.
        QSet<QString> browser_lost;
        // Of those, the videos where German's publication was clicked before Studio confirmed it.
        QSet<QString> lost_after_click;
        // Videos whose metadata run gets no answer: the test gives its end.
        QSet<QString> runs_held;
    };

    // The end of a queue rebuilds the support report on the thread pool; it must finish before the
    // diagnostics and the state root it writes to go.
    ~BatchFixture() {
        if (window) window->thread_pool->waitForDone(20000);
    }

    // `scripted_start` false: the window's own run start and runs, answered by the worker at once.
    MainWindow& build_batch(bool scripted_start = true) {
        MainWindowOptions options = session_options();
        options.controllers.scan = {};
        auto script = start;
        options.controllers.run = [script, scripted_start](MainWindow& w) -> std::unique_ptr<RunController> {
            if (!scripted_start) return std::make_unique<BatchController>(w);
            return std::make_unique<ScriptedStartBatch>(w, script);
        };
        auto site = studio;
        prepare_worker = [site](ScriptedBrowserWorker& worker) {
            worker.running_answer = true;
            worker.responder = [site](ScriptedBrowserWorker& w, const QString& command, const Json& payload) {
                const QString id = payload.is_string() ? QString::fromStdString(payload.get<std::string>()) : QString();
                if (command == QLatin1String("open_video")) {
                    const auto title = site->titles.find(id);
                    emit w.video_details_loaded(Json{{"video_id", to_utf8(id)},
                                                     {"title", to_utf8(title == site->titles.end() ? id : title->second)}});
                    emit w.video_page_ready(id);
                } else if (command == QLatin1String("scan_translation_rows") && site->answer_scans) {
                    const auto rows = site->rows.find(id);
                    const auto after = site->rows_after.find(id);
                    const bool published = site->published.contains(id);
                    const Json found = published && after != site->rows_after.end() ? after->second
                                       : published                                 ? rows_done()
                                       : rows == site->rows.end()   ? rows_with_work()
                                                                    : rows->second;
                    emit w.translation_rows_loaded(found, id);
                } else if (command.startsWith(QLatin1String("auto_translate_"))) {
                    const QString video = QString::fromStdString(payload.value("video_id", std::string()));
                    const bool metadata = command == QLatin1String("auto_translate_metadata");
                    if (metadata && site->runs_held.contains(video)) return;
                    site->published.insert(video);
                    Json result{{"phase", metadata ? "metadata" : "subtitles"},
                                {"video_id", to_utf8(video)},
                                {"cancelled", false},
                                {"done", {"de"}}};
                    if (const auto full = site->disk_full.find(video); metadata && full != site->disk_full.end())
                        result["disk_full"] = to_utf8(full->second);
                    if (metadata && site->browser_lost.contains(video)) {
                        emit w.automation_progress(Json{{"phase", "metadata"}, {"current", 1}, {"total", 2}, {"code", "de"},
                                                        {"name", "German"}, {"status", "working"}, {"message", ""}});
                        const Json gone = to_utf8(browser::BROWSER_GONE_STEP_TEXT);
                        result["done"] = Json::array();
                        result["failed"] = Json{{"de", gone}, {"fr", gone}};
                        if (site->lost_after_click.contains(video))
                            result["failed"]["de"] = to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT);
                    }
                    emit w.automation_finished(result);
                }
            };
        };
        MainWindow& built = build(std::move(options));
        built.shell->_easy_guide_timer->stop();
        built.shell->_workflow_ui_timer->stop();
        settle();
        window_widget<i18n::QCheckBox>(built, "metadata_check")->setChecked(true);
        window_widget<i18n::QCheckBox>(built, "captions_check")->setChecked(true);
        // The profile save that the ticks schedule is done before the queue's own timers start.
        timers->advance(1000);
        settle();
        return built;
    }

    BatchController& queue() const { return dynamic_cast<BatchController&>(*window->run); }

    // Channel videos "v1".."vN" titled "Видео i", loaded and shown.
    void load_videos(int count) {
        window->session->own_state().videos.clear();
        for (int i = 1; i <= count; ++i) {
            window->session->own_state().videos.push_back({i, QStringLiteral("v%1").arg(i), QStringLiteral("Видео %1").arg(i), {}, {}});
        }
        window->session->_render_video_table(false);
    }
    // Begins a new queue of these loaded videos as the confirmed start does, and stores it.
    void begin(int count, std::optional<QString> first_title = std::nullopt) {
        load_videos(count);
        if (first_title) window->session->own_state().videos[0].title = *first_title;
        window->video_batch_store->start(batch::video_records(window->session->own_state().videos), {}, Json::object());
        queue()._begin_video_batch(window->session->own_state().videos, Json::array(), 0, false);
    }
    // Lets the worker answer and the window handle every reply, several round trips deep.
    void pump() {
        for (int i = 0; i < 4; ++i) deliver();
    }
    // Moves the timer seam on and lets what it started finish.
    void wait_ms(int ms) {
        timers->advance(ms);
        pump();
    }
    // The ids of the videos the workers were asked to open, in order.
    QStringList opened() const {
        QStringList out;
        for (const auto& worker : workers) {
            if (!worker) continue;
            for (const auto& call : worker->calls()) {
                if (call.command == QLatin1String("open_video")) out << QString::fromStdString(call.payload.get<std::string>());
            }
        }
        return out;
    }
    Json stored() const { return window->video_batch_store->load(); }
    QString status_line() const { return window_widget<i18n::QLabel>(*window, "video_batch_status_label")->text(); }
    QString progress_format() const { return window_widget<i18n::QProgressBar>(*window, "video_batch_progress")->format(); }

    // A finished run of the current video as the run controller hands it over.
    void finish_run(bool cancelled, const QString& summary_line = QStringLiteral("Итог запуска")) {
        RunSummary summary;
        summary.lines = {{summary_line, {}}, {QStringLiteral("вторая строка"), {}}};
        summary.metadata_result = Json{{"phase", "metadata"}, {"done", {"de"}}};
        summary.caption_result = Json{{"phase", "subtitles"}, {"done", {"de"}}};
        queue()._finish_run_inside_batch(summary, cancelled);
        pump();
    }

    std::shared_ptr<StartScript> start = std::make_shared<StartScript>();
    std::shared_ptr<Studio> studio = std::make_shared<Studio>();
};

// The next message box, recorded and closed with `answer`.
struct RecordedBox {
    QString title, text, informative, detailed;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool shown = false;
};
inline std::shared_ptr<RecordedBox> answer_box(QMessageBox::StandardButton answer = QMessageBox::Ok) {
    auto box = std::make_shared<RecordedBox>();
    answer_next_modal<QMessageBox>([box, answer](QMessageBox* shown) {
        box->shown = true;
        box->title = shown->windowTitle();
        box->text = shown->text();
        box->informative = shown->informativeText();
        box->detailed = shown->detailedText();
        box->icon = shown->icon();
        QAbstractButton* button = shown->button(answer);
        if (button) {
            button->click();
        } else {
            shown->done(answer);
        }
    });
    return box;
}

// Switches the window's interface language and lets the switch settle.
inline void show_in_language(MainWindow& window, const char* language) {
    window.shell->widgets().ui_language_combo->setCurrentIndex(
        window.shell->widgets().ui_language_combo->findData(QString::fromLatin1(language)));
    settle();
}

}  // namespace vorlenta::testing
