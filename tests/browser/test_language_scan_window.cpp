// The window's language scan end to end: the real browser worker on Debian's chromium opens fixture
// videos of the local Studio stand-in, reads their details and translations pages, and the window
// fills its language table, targets, verdict, count line, summary and log from them; a second video
// opened while the first loads is the only one scanned. The opened video's source SRT goes down
// into the working copy and up into Studio through the same worker's caption handler.

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/browser/browser_worker.h"
#include "core/runs/captions/source_srt_commands.h"
#include "core/settings/settings.h"
#include "core/studio/picker/picker_page_services.h"
#include "core/studio/record_values.h"
#include "core/studio/page_readers/studio_page_readers.h"
#include "core/subtitles/srt_source_store.h"
#include "gui/main_window/scan_fixture.h"
#include "tests/support/browser_worker_rig.h"
#include "tests/support/studio_fixture_captions.h"
#include "tests/support/studio_fixture_readers.h"
#include "support/test_paths.h"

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
                // A question (the upload's) is answered yes.
                if (QAbstractButton* yes = box->button(::QMessageBox::Yes)) yes->click();
                else box->done(0);
            }
        });
        box_closer.start();
        // The window's own handlers, Studio's addresses on the fixture site.
        rig.options.handlers.page_readers = studio::make_studio_page_readers(studio::make_picker_page_services());
        rig.options.handlers.captions = captions::make_caption_automation(QStringLiteral("https://studio.youtube.com"));
        EXPECT_TRUE(QFile::copy(vorlenta::testing::source_path("/resources/studio_language_catalog_seed.json"),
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
        window->shell->_easy_guide_timer->stop();
        window->shell->_workflow_ui_timer->stop();
        window->session->_ensure_browser_worker();
        EXPECT_TRUE(rig.wait_until([this] { return find_attribute<i18n::QPushButton>(*window, "show_browser_button")->isEnabled(); }, 60000))
            << "no ready: " << fixture.log_lines().join(u'\n').toStdString() << boxes.join(u'\n').toStdString();
    }
    ~WindowScanRig() {
        if (window && window->session->own_state().browser_worker) {
            browser::BrowserWorkerInterface* worker = window->session->own_state().browser_worker;
            worker->stop();
            EXPECT_TRUE(worker->wait(QDeadlineTimer(20000)));
            settle();
        }
    }

    // What the opening leaves behind, and its command.
    void open(const QString& id) {
        fixture.open(id, QStringLiteral("List title of ") + id);
        window->session->own_state().browser_worker->submit(QStringLiteral("open_video"), to_utf8(id));
    }
    bool wait_scanned(const QString& id) {
        return rig.wait_until(
            [this, id] {
                return !window->scan->own_state().scan_loading && window->settings->get(QStringLiteral("last_video_id")) == Json(to_utf8(id));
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
    const SessionController::State& state = window.session->own_state();
    const ScanController::State& scan_state = window.scan->own_state();
    EXPECT_EQ(state.current_video_title, "Title of fixv000002");
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "original_title_label")->text(), "Оригинальное название: Title of fixv000002");
    const int rows = static_cast<int>(scan_state.translation_rows.size());
    ASSERT_GT(rows, 4);
    EXPECT_EQ(r.fixture.table()->rowCount(), rows);
    EXPECT_EQ(scan_state.current_source_language, "en");
    bool french_target = false;
    for (const Json& target : scan_state._pending_caption_targets) french_target = french_target || target.value("code", "") == "fr";
    EXPECT_TRUE(french_target);
    EXPECT_TRUE(window_widget<i18n::QLabel>(window, "languages_count_label")->text().startsWith("Список языков: показано "));
    EXPECT_TRUE(window_widget<i18n::QLabel>(window, "summary_label")->text().startsWith("Уже добавлено языков: "));
    const QStringList log = r.fixture.log_lines();
    EXPECT_TRUE(log.contains("Страница сведений готова. Перехожу к таблице языков."));
    const QStringList done = log.filter(QRegularExpression("^Сканирование завершено: total="));
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(done[0].startsWith(QStringLiteral("Сканирование завершено: total=%1, ").arg(rows))) << done[0].toStdString();
    EXPECT_TRUE(done[0].endsWith(", source_language=en.")) << done[0].toStdString();
    EXPECT_EQ(scan_state._translation_scan_safe, done[0].contains("catalog_complete=True"));
    EXPECT_FALSE(window.shell->own_state().ui_busy);
}

TEST(LanguageScanWindow, OnlyTheLastOpenedVideoIsScanned) {
    WindowScanRig r;
    r.open(QStringLiteral("fixv000001"));
    r.open(QStringLiteral("fixv000002"));
    ASSERT_TRUE(r.wait_scanned(QStringLiteral("fixv000002"))) << r.fixture.log_lines().join(u'\n').toStdString();
    EXPECT_EQ(r.window->session->own_state().current_video_title, "Title of fixv000002");
    EXPECT_TRUE(r.rig.site().requests(QStringLiteral("/video/fixv000001/translations")).empty());
    EXPECT_FALSE(r.rig.site().requests(QStringLiteral("/video/fixv000002/translations")).empty());
    EXPECT_EQ(r.fixture.log_lines().filter(QRegularExpression("^Сведения прочитаны из DOM")).size(), 1);
}

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LanguageScanWindow, SourceSrtDownloadsIntoTheWorkingCopy) {
    WindowScanRig r;
    MainWindow& window = *r.window;
    const QString id = QStringLiteral("fixv000002");
    // The source track is published and downloads through the row's options menu.
    r.rig.site().server().set_state(QStringLiteral("fixv_translations"), QStringLiteral("dl-menu-valid"));
    r.open(id);
    ASSERT_TRUE(r.wait_scanned(id)) << r.fixture.log_lines().join(u'\n').toStdString();
    ASSERT_EQ(window.scan->own_state().current_source_language, "en");
    ASSERT_TRUE(window.session->own_state().browser_authorized);
    SrtSourceStore& store = *window.srt_source_store;
    const QString profile = window.session->own_state().active_workspace_profile_id;
    const QString download = window.scan->_srt_download_path(id);
    const auto transferred = [&] { return r.rig.wait_until([&] { return !r.boxes.isEmpty(); }, 90000); };

    window.scan->download_source_srt_from_studio();
    ASSERT_TRUE(transferred()) << r.fixture.log_lines().join(u'\n').toStdString();
    EXPECT_EQ(r.boxes, QStringList{QStringLiteral("Исходный SRT готов. Сегментов: 2.")});
    EXPECT_TRUE(window.scan->own_state()._srt_operation_pending.isEmpty());
    const auto loaded = store.load(profile, id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->second.cues.size(), 2u);
    EXPECT_EQ(field_text(store.metadata(profile, id), "source_type"), "youtube_studio");
    EXPECT_FALSE(QFileInfo::exists(download));
    EXPECT_TRUE(r.fixture.log_lines().contains(QStringLiteral("SOURCE SRT READY | video_id=fixv000002 | cues=2 | path=") + loaded->first));
    EXPECT_TRUE(window_widget<i18n::QLabel>(window, "srt_source_status_label")->text().startsWith(QStringLiteral("Рабочий SRT из YouTube Studio: source.srt; сегментов 2;")))
        << window_widget<i18n::QLabel>(window, "srt_source_status_label")->text().toStdString();
    const QByteArray copy = file_bytes(loaded->first);
    const Json metadata = store.metadata(profile, id);

    // Studio hands over a track with a broken timing line: the worker refuses it, the copy stays.
    r.rig.site().server().set_state(QStringLiteral("fixv_translations"), QStringLiteral("dl-menu-invalid"));
    r.boxes.clear();
    window.scan->download_source_srt_from_studio();
    ASSERT_TRUE(transferred()) << r.fixture.log_lines().join(u'\n').toStdString();
    EXPECT_FALSE(r.rig.site().requests(QStringLiteral("/__studio/srt/invalid.srt")).empty());
    EXPECT_EQ(file_bytes(loaded->first), copy);
    EXPECT_EQ(store.metadata(profile, id), metadata);
    EXPECT_EQ(store.load(profile, id)->second.cues.size(), 2u);
    EXPECT_EQ(r.fixture.log_lines().filter(QStringLiteral("SOURCE SRT READY")).size(), 1);
    EXPECT_TRUE(window.session->own_state().browser_worker->isRunning());
}

TEST(LanguageScanWindow, SourceSrtUploadsAndRescans) {
    WindowScanRig r;
    MainWindow& window = *r.window;
    // A captions page whose English source has no subtitles yet, its row named as Studio's English
    // page names it, while the scan's rows carry the catalog's Russian name.
    const QString id = caption_fixture_video(57);
    const QString page = QStringLiteral("/video/") + id + QStringLiteral("/translations");
    set_caption_spec(r.rig.site().server(), id, Json{{"rows", Json::array({Json{{"code", "en"}, {"name", "English"}, {"original", true}}})}});
    const auto scans = [&] { return r.fixture.log_lines().filter(QRegularExpression("^Сканирование завершено: total=")).size(); };
    // The video as the opening leaves it, scanned from its translations page.
    r.fixture.open(id, QStringLiteral("Captions video"));
    window.session->own_state().browser_worker->submit(QStringLiteral("scan_translation_rows"), to_utf8(id));
    ASSERT_TRUE(r.rig.wait_until([&] { return scans() == 1; }, 90000)) << r.fixture.log_lines().join(u'\n').toStdString();
    ASSERT_EQ(window.scan->own_state().current_source_language, "en");
    EXPECT_EQ(window.scan->_current_source_language_name(), QStringLiteral("Английский"));
    // The sign-in state comes from the worker's own login check, which may report after the scan.
    ASSERT_TRUE(r.rig.wait_until([&] { return window.session->own_state().browser_authorized; }, 30000));
    const QString local = r.rig.temp_path(QStringLiteral("local.srt"));
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(fixture_valid_srt());
    }
    window.srt_source_store->import_local(window.session->own_state().active_workspace_profile_id, id, local, QStringLiteral("en"));

    struct Case {
        const char* answer;
        int publications;
    };
    int round = 1;
    for (const Case c : {Case{"SRT загружен и опубликован.", 1}, Case{"Субтитры уже существуют; перезапись запрещена.", 1}}) {
        SCOPED_TRACE(c.answer);
        r.boxes.clear();
        const std::size_t visits = r.rig.site().requests(page).size();
        window.scan->upload_current_source_srt_to_studio();
        ASSERT_TRUE(r.rig.wait_until([&] { return r.boxes.size() == 2 && scans() == round + 1; }, 90000))
            << r.boxes.join(u'\n').toStdString() << r.fixture.log_lines().join(u'\n').toStdString();
        ++round;
        EXPECT_TRUE(r.boxes[0].startsWith(QStringLiteral("Загрузить 2 сегмента"))) << r.boxes[0].toStdString();
        EXPECT_EQ(r.boxes[1], QString::fromUtf8(c.answer));
        EXPECT_TRUE(window.scan->own_state()._srt_operation_pending.isEmpty());
        EXPECT_EQ(caption_uploaded(r.rig.site().server(), id, QStringLiteral("en")), fixture_valid_srt());
        EXPECT_EQ(caption_publish_count(r.rig.site().server(), id, QStringLiteral("en")), c.publications);
        // The rescan visits the page again.
        EXPECT_GT(r.rig.site().requests(page).size(), visits);
    }
}

}  // namespace
}  // namespace vorlenta::testing
