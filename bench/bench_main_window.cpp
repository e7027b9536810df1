// The main window's recurring work, each beside the least that work must do:
//   - a guidance pass on a built window (300 videos listed, an unfinished 300-video queue on disk)
//     that finds the queue file changed since the last pass, beside a bare read and parse of that
//     changed file with nlohmann: at most 1.5x. Before every call of either side the file is replaced,
//     untimed, by the other of two saved states of the queue, so both sides read it afresh; the run
//     activity refresh of a running window is printed beside it;
//   - a switch ru -> en -> ru of the built window (300 video rows, 175 language rows) beside
//     retranslate_tree alone on it, twice: at most 1.5x;
//   - one log line into a view that holds 100,000 lines beside one that holds 100: at most 2x.
// Interleaved in blocks, one run each; the window lives on a temporary state root.
//
//   bench_main_window

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "bench/bench_interleaved.h"
#include "core/diagnostics/diagnostics.h"
#include "core/languages/language_registry.h"
#include "core/runs/video_batch.h"
#include "core/settings/runtime_paths.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/shell/window_shell.h"
#include "gui/main_window/run/run_controller.h"

using namespace vorlenta;
using vorlenta::bench::interleaved;
using vorlenta::bench::report;

namespace {

Json batch_videos(int count) {
    Json videos = Json::array();
    for (int i = 0; i < count; ++i) {
        videos.push_back({{"index", i + 1},
                          {"video_id", "vid" + std::to_string(100000 + i)},
                          {"title", "Битва за крепость — часть " + std::to_string(i + 1) + ": 300 000 солдат против 200 000"},
                          {"published_at", "12 мар. 2026 г."},
                          {"source", "Браузер"}});
    }
    return videos;
}

void fill_tables(MainWindow& window, int videos) {
    ::QTableWidget* table = window.session->widgets().video_table;
    table->setRowCount(videos);
    for (int row = 0; row < videos; ++row) {
        window.session->own_state().videos.push_back({row + 1, QStringLiteral("vid%1").arg(100000 + row), QStringLiteral("Видео %1").arg(row), {}, {}});
        for (int column = 0; column < 5; ++column) table->setItem(row, column, new QTableWidgetItem(QStringLiteral("ячейка %1").arg(row)));
    }
    ::QTableWidget* languages = qobject_cast<::QTableWidget*>(window.attribute_widget(QStringLiteral("languages_table")));
    languages->setRowCount(static_cast<int>(LANGUAGES.size()));
    int row = 0;
    for (const Language& language : LANGUAGES) {
        languages->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        languages->setItem(row, 1, new QTableWidgetItem(language.english_name));
        languages->setItem(row, 2, new QTableWidgetItem(language.code));
        for (int column = 3; column < 7; ++column) languages->setItem(row, column, new QTableWidgetItem(QStringLiteral("—")));
        ++row;
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir state;
    DiagnosticsManager diagnostics(state.path(), QStringLiteral("0.8.74"), application_root());
    MainWindow window(application_root(), diagnostics, state.path());
    for (QTimer* timer : {window.shell->_easy_guide_timer, window.shell->_workflow_ui_timer, window._raw_log_heartbeat_timer}) timer->stop();
    fill_tables(window, 300);
    window.show();
    QCoreApplication::processEvents();
    std::printf("window with %d video rows and %d language rows\n", window.session->widgets().video_table->rowCount(),
                qobject_cast<::QTableWidget*>(window.attribute_widget(QStringLiteral("languages_table")))->rowCount());

    // ----- Guidance pass -----
    window.session->own_state().browser_authorized = true;
    window.video_batch_store->start(batch_videos(300), QString());
    const QString queue_file = window.video_batch_store->state_path;
    const auto file_bytes = [&] {
        QFile file(queue_file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Two states of the same queue, as a run leaves them: just started, and one video further.
    const QByteArray started = file_bytes();
    window.video_batch_store->checkpoint(1, Json::array({{{"video_id", "vid100000"}, {"status", "completed"}}}), true);
    const QByteArray advanced = file_bytes();
    // The product's own refresh shows and enables the resume button for the unfinished queue.
    window.session->_refresh_batch_resume_button();
    QCoreApplication::processEvents();
    bool use_started = false;
    const auto change_queue_file = [&] {
        use_started = !use_started;
        const QString temporary = queue_file + QStringLiteral(".bench");
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly) || file.write(use_started ? started : advanced) < 0) std::abort();
        file.close();
        if (std::rename(temporary.toLocal8Bit().constData(), queue_file.toLocal8Bit().constData()) != 0) std::abort();
    };
    const std::string queue_path = queue_file.toStdString();
    std::size_t parsed_members = 0;
    const auto bare_read = [&] {
        std::ifstream file(queue_path, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        const nlohmann::json value = nlohmann::json::parse(bytes.str());
        parsed_members += value.size();
    };
    const auto [guidance, reference] =
        interleaved(400, 1, [&] { window._refresh_easy_guidance(); }, bare_read, change_queue_file);
    if (window.shell->widgets().guide_title_label->text() != QStringLiteral("Есть незавершённая очередь")) {
        std::printf("guidance did not reach the queue row: %s\n", window.shell->widgets().guide_title_label->text().toStdString().c_str());
        return 1;
    }
    std::printf("queue file: %lld bytes\n", static_cast<long long>(QFileInfo(window.video_batch_store->state_path).size()));
    report("guidance pass, queue file changed", guidance, "bare read and parse of that file", reference, 1.5);

    window.run->own_state().automation_running = true;
    window.run->own_state()._workflow_started_at = 1.0;
    window.run->own_state()._workflow_activity_note = QStringLiteral("OpenAI: пакет 3/10 — японский, корейский");
    const auto [activity, unused] = interleaved(20, 50, [&] { window._refresh_workflow_activity_ui(); }, [] {});
    (void)unused;
    std::printf("%-44s %10.1f us   (beside the guidance pass above)\n", "run activity refresh during a run", activity);
    window.run->own_state().automation_running = false;
    window._refresh_workflow_activity_ui();

    // ----- Language switch -----
    const auto select = [&](const char* code) {
        window.shell->widgets().ui_language_combo->setCurrentIndex(window.shell->widgets().ui_language_combo->findData(QString::fromLatin1(code)));
    };
    const auto retranslate_twice = [&] {
        i18n::set_language(QStringLiteral("en"));
        i18n::retranslate_tree(&window);
        i18n::set_language(QStringLiteral("ru"));
        i18n::retranslate_tree(&window);
    };
    const auto [switching, retranslating] = interleaved(6, 3, [&] {
        select("en");
        select("ru");
    }, retranslate_twice);
    report("switch ru -> en -> ru", switching, "retranslate_tree alone, twice", retranslating, 1.5);

    // ----- Log into a large view -----
    window.shell->widgets().log_box->clear();
    for (int i = 0; i < 100; ++i) window.log(QStringLiteral("Строка журнала номер %1").arg(i));
    MainWindow large(application_root(), diagnostics, state.path());
    for (QTimer* timer : {large.shell->_easy_guide_timer, large.shell->_workflow_ui_timer, large._raw_log_heartbeat_timer}) timer->stop();
    large.show();
    large.shell->widgets().tabs->setCurrentIndex(3);
    window.shell->widgets().tabs->setCurrentIndex(3);
    for (int i = 0; i < 100000; ++i) large.log(QStringLiteral("Строка журнала номер %1").arg(i));
    QCoreApplication::processEvents();
    const auto [big, small] = interleaved(20, 50, [&] { large.log(QStringLiteral("Gemini: ещё одна строка")); },
                                          [&] { window.log(QStringLiteral("Gemini: ещё одна строка")); });
    std::printf("log views: %d and %d lines\n", large.shell->widgets().log_box->document()->blockCount(), window.shell->widgets().log_box->document()->blockCount());
    report("log into 100,000 lines", big, "log into 100 lines", small, 2.0);
    if (parsed_members == 0) return 1;
    return 0;
}
