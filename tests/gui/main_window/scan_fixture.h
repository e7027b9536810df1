#pragma once
// The window with its real scan controller and session controller, scripted browser workers and the
// timer seam advanced by hand: a video is "opened" by setting the fields the opening sets, and the
// worker's replies are emitted from its own thread.

#include <QTableWidget>

#include "core/runs/automation_workflow.h"
#include "gui/main_window/scan/language_table.h"
#include "gui/main_window/scan/scan_controller.h"
#include "session_fixture.h"

namespace vorlenta::testing {

class ScanFixture : public SessionFixture {
public:
    MainWindow& build_scan() {
        MainWindowOptions options = session_options();
        options.controllers.scan = {};
        MainWindow& built = build(std::move(options));
        built.shell->_easy_guide_timer->stop();
        built.shell->_workflow_ui_timer->stop();
        settle();
        return built;
    }

    // What the opening of a video leaves behind before the worker answers.
    ScriptedBrowserWorker* open(const QString& video_id, const QString& list_title = QStringLiteral("List title")) {
        SessionController::State& state = window->session->own_state();
        ScanController::State& scan_state = window->scan->own_state();
        state.current_video_id = video_id;
        state.current_video_title = list_title;
        scan_state.current_video_description.clear();
        scan_state.translation_rows = Json::array();
        scan_state.scan_loading = true;
        window->session->_ensure_browser_worker();
        window->_show_busy(QStringLiteral("Открываю видео…"), {}, QStringLiteral("video-data"));
        return worker();
    }

    QTableWidget* table() const { return window_widget<i18n::QTableWidget>(*window, "languages_table"); }
    QString cell(int row, int column) const {
        const QTableWidgetItem* item = table()->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    QString source_of(int row, int column) const {
        const QTableWidgetItem* item = table()->item(row, column);
        return item ? item->data(STATUS_SOURCE_ROLE).toString() : QStringLiteral("<none>");
    }
    QStringList commands() const { return worker() ? worker()->commands() : QStringList(); }
};

}  // namespace vorlenta::testing
