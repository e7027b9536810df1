// The window's language scan end to end: the real browser worker on Debian's chromium opens fixture
// videos of the local Studio stand-in, reads their details and translations pages, and the window
// fills its language table, targets, verdict, count line, summary and log from them; a second video
// opened while the first loads is the only one scanned.

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/browser/browser_worker.h"
#include "core/settings/settings.h"
#include "core/studio/studio_page_readers.h"
#include "gui/main_window/scan_fixture.h"
#include "tests/support/browser_worker_rig.h"

namespace vorlenta::testing {
namespace {

struct WindowScanRig {
    ScanFixture fixture;  // first: the window's QApplication before the rig's core application
    WorkerRig rig;
    MainWindow* window = nullptr;

    // Message boxes the window shows meanwhile are closed and kept, so a failure reads in the test.
    QStringList boxes;
    QTimer box_closer;

    WindowScanRig() {
        box_closer.setInterval(50);
        QObject::connect(&box_closer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<::QMessageBox*>(QApplication::activeModalWidget())) {
                boxes << box->text();
                box->done(0);
            }
        });
        box_closer.start();
        rig.options.handlers.page_readers = studio::make_studio_page_readers();
        EXPECT_TRUE(QFile::copy(QStringLiteral(VORLENTA_SOURCE_DIR "/resources/studio_language_catalog_seed.json"),
                                rig.temp_path(QStringLiteral("studio_language_catalog_seed.json"))));
        rig.site().server().set_state(QStringLiteral("content"), QStringLiteral("dict"));
        // Every fixture video's translations page shows the basic table: English source, French to add.
        rig.site().server().set_state(QStringLiteral("fixv_translations"), QStringLiteral("tr-basic"));
        MainWindowOptions options = fixture.session_options();
        options.controllers.scan = {};
        options.browser_workers = [this](const QString& folder) -> browser::BrowserWorkerInterface* {
            return new browser::BrowserWorker(folder, rig.options);
        };
        window = &fixture.build(std::move(options));
        window->_easy_guide_timer->stop();
        window->_workflow_ui_timer->stop();
        window->session->_ensure_browser_worker();
        EXPECT_TRUE(rig.wait_until([this] { return window->ui.show_browser_button->isEnabled(); }, 60000))
            << "no ready: " << fixture.log_lines().join(u'\n').toStdString() << boxes.join(u'\n').toStdString();
    }
    ~WindowScanRig() {
        if (window && window->state.browser_worker) {
            browser::BrowserWorkerInterface* worker = window->state.browser_worker;
            worker->stop();
            EXPECT_TRUE(worker->wait(QDeadlineTimer(20000)));
            settle();
        }
    }

    // What the opening leaves behind, and its command.
    void open(const QString& id) {
        fixture.open(id, QStringLiteral("List title of ") + id);
        window->state.browser_worker->submit(QStringLiteral("open_video"), to_utf8(id));
    }
    bool wait_scanned(const QString& id) {
        return rig.wait_until(
            [this, id] {
                return !window->state.scan_loading && window->settings->get(QStringLiteral("last_video_id")) == Json(to_utf8(id));
            },
            120000);
    }
};

TEST(LanguageScanWindow, AFixtureVideoOpensAndScansIntoTheTable) {
    WindowScanRig r;
    MainWindow& window = *r.window;
    r.open(QStringLiteral("fixv000002"));
    ASSERT_TRUE(r.wait_scanned(QStringLiteral("fixv000002")))
        << r.fixture.log_lines().join(u'\n').toStdString() << r.boxes.join(u'\n').toStdString();
    EXPECT_TRUE(r.boxes.isEmpty()) << r.boxes.join(u'\n').toStdString();
    const MainWindowState& state = window.state;
    EXPECT_EQ(state.current_video_title, "Title of fixv000002");
    EXPECT_EQ(window.ui.original_title_label->text(), "Оригинальное название: Title of fixv000002");
    const int rows = static_cast<int>(state.translation_rows.size());
    ASSERT_GT(rows, 4);
    EXPECT_EQ(r.fixture.table()->rowCount(), rows);
    EXPECT_EQ(state.current_source_language, "en");
    bool french_target = false;
    for (const Json& target : state._pending_caption_targets) french_target = french_target || target.value("code", "") == "fr";
    EXPECT_TRUE(french_target);
    EXPECT_TRUE(window.ui.languages_count_label->text().startsWith("Список языков: показано "));
    EXPECT_TRUE(window.ui.summary_label->text().startsWith("Уже добавлено языков: "));
    const QStringList log = r.fixture.log_lines();
    EXPECT_TRUE(log.contains("Страница сведений готова. Перехожу к таблице языков."));
    const QStringList done = log.filter(QRegularExpression("^Сканирование завершено: total="));
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0].startsWith(QStringLiteral("Сканирование завершено: total=%1, ").arg(rows))) << done[0].toStdString();
    EXPECT_TRUE(done[0].endsWith(", source_language=en.")) << done[0].toStdString();
    EXPECT_EQ(state._translation_scan_safe, done[0].contains("catalog_complete=True"));
    EXPECT_FALSE(state.ui_busy);
}

TEST(LanguageScanWindow, OnlyTheLastOpenedVideoIsScanned) {
    WindowScanRig r;
    r.open(QStringLiteral("fixv000001"));
    r.open(QStringLiteral("fixv000002"));
    ASSERT_TRUE(r.wait_scanned(QStringLiteral("fixv000002"))) << r.fixture.log_lines().join(u'\n').toStdString();
    EXPECT_EQ(r.window->state.current_video_title, "Title of fixv000002");
    EXPECT_TRUE(r.rig.site().requests(QStringLiteral("/video/fixv000001/translations")).empty());
    EXPECT_FALSE(r.rig.site().requests(QStringLiteral("/video/fixv000002/translations")).empty());
    EXPECT_EQ(r.fixture.log_lines().filter(QRegularExpression("^Сведения прочитаны из DOM")).size(), 1);
}

}  // namespace
}  // namespace vorlenta::testing
