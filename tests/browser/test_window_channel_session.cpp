// The window's channel session on a real BrowserWorker, Debian's chromium and the Studio fixture
// site: a saved login connects and the first page follows by itself, the whole channel loads with its
// channel id stored, a Chrome that dies while connected is brought back, a profile switch ends the old
// Chrome and starts the new profile's worker on its own folder; the sign-in wait ends when the user
// signs in; Studio out of reach ends the check and says what to do. The video page is saved as
// screenshots in Russian and English (test artifacts).

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>

#include "core/browser/browser_worker.h"
#include "core/i18n/i18n.h"
#include "core/settings/workspace_profiles.h"
#include "core/studio/picker/picker_page_services.h"
#include "core/studio/page_readers/studio_page_readers.h"
#include "gui/main_window/manual_timers.h"
#include "gui/main_window/window_fixture.h"
#include "core/base/windows_native.h"
#include "platform/process_tools.h"
#include "playwright/playwright.h"
#include "tests/support/browser_worker_rig.h"
#include "tests/support/json_lines_process.h"
#include "tests/support/scripted_handlers.h"
#include "support/test_paths.h"

namespace vorlenta::testing {
namespace {

// A window with its real session controller whose workers are real BrowserWorkers with the rig's
// test switches, one per profile folder asked for.
// The widget application comes before the rig, which would otherwise make a bare core one.
struct GuiApplicationFirst {
    GuiApplicationFirst() { ApplicationUntilTestsEnd::instance(); }
};

struct WindowOnChromium {
    explicit WindowOnChromium(const std::function<void(MainWindowOptions&)>& adjust = {}) {
        rig.site().server().set_state(QStringLiteral("content"), QStringLiteral("dict"));
        rig.options.handlers.page_readers = studio::make_studio_page_readers(studio::make_picker_page_services());
        rig.options.handlers.metadata = runs;
        EXPECT_TRUE(QFile::copy(vorlenta::testing::source_path("/resources/studio_language_catalog_seed.json"),
                                rig.temp_path(QStringLiteral("studio_language_catalog_seed.json"))));
        MainWindowOptions options = fixture.scripted_options();
        options.controllers.session = {};
        options.worker_stop_wait_ms = 20000;
        if (adjust) adjust(options);
        options.browser_workers = [this](const QString& folder) -> browser::BrowserWorkerInterface* {
            folders << folder;
            auto* worker = new browser::BrowserWorker(folder, rig.options);
            workers << worker;
            return worker;
        };
        window = &fixture.build(std::move(options));
        window->shell->_easy_guide_timer->stop();
        window->resize(1280, 1000);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    // The close ends the workers' threads and their Chromium; the site, the state root and the
    // window go only once every worker's thread has ended and the worker is gone, and nothing runs
    // on the state root any more. A process left on the state root fails the test and is ended.
    ~WindowOnChromium() {
        window->close();
        for (const QPointer<browser::BrowserWorker>& worker : std::as_const(workers)) {
            if (worker) {
                EXPECT_TRUE(worker->wait(60000)) << "a worker's thread still runs after the close";
            }
        }
        EXPECT_TRUE(rig.wait_until([&] { return std::none_of(workers.begin(), workers.end(), [](const auto& w) { return !w.isNull(); }); }, 30000));
        const int left = end_processes_left_naming(fixture.state.path(), 30000);
        EXPECT_EQ(left, 0) << left << " processes still named the state root (ended now)";
    }
    template <typename Pred>
    bool wait(Pred done, int timeout_ms = 90000) {
        return rig.wait_until(done, timeout_ms);
    }
    browser::BrowserWorker* worker() const { return dynamic_cast<browser::BrowserWorker*>(window->session->own_state().browser_worker.data()); }
    bool log_has(const QString& line) const { return window->shell->widgets().log_box->toPlainText().contains(line); }
    QString browser_status() const {
        QTextDocument document;
        document.setHtml(window->session->widgets().browser_status->text());
        return document.toPlainText();
    }

    GuiApplicationFirst application;
    WorkerRig rig;
    std::shared_ptr<ScriptedRuns> runs = std::make_shared<ScriptedRuns>();
    WindowFixture fixture;
    MainWindow* window = nullptr;
    QStringList folders;
    QList<QPointer<browser::BrowserWorker>> workers;
};

// The video tab as the user sees it, saved under the build folder's test artifacts.
QString save_video_page(MainWindow& window, const QString& name) {
    const QString folder = vorlenta::testing::binary_path("/test_artifacts");
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    window.shell->widgets().tabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.shell->widgets().tabs->grab().save(path)) << path.toStdString();
    return path;
}

void click_row(MainWindow& window, int row, Qt::KeyboardModifiers modifiers) {
    QTableWidget* table = window.session->widgets().video_table;
    const QModelIndex index = table->model()->index(row, 1);
    table->scrollTo(index);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, table->visualRect(index).center());
}

TEST(WindowOnChromium, SavedLoginListRecoverySwitchAndScreenshots) {
    WindowOnChromium w;
    MainWindow& window = *w.window;
    w.rig.site().set_signed_in(true);

    window.session->open_browser_profile();
    ASSERT_TRUE(w.wait([&] { return window.session->own_state().browser_authorized; })) << window.shell->widgets().log_box->toPlainText().toStdString();
    EXPECT_EQ(w.folders, QStringList{window.workspace_profiles->browser_profile_dir(WorkspaceProfileStore::DEFAULT_ID)});
    EXPECT_EQ(w.browser_status(), QStringLiteral("авторизован"));
    EXPECT_EQ(window.session->widgets().connect_button->text(), QStringLiteral("Studio подключена"));
    // The connection's busy display is gone; the only busy that may already stand is the first
    // page's load, which the connection starts a moment later by itself.
    if (window.shell->own_state().ui_busy) {
        EXPECT_EQ(window.shell->own_state()._busy_scope, QStringLiteral("video-list"));
    }

    // The first page follows by itself.
    ASSERT_TRUE(w.wait([&] { return window.session->own_state().videos.size() == 5; })) << window.shell->widgets().log_box->toPlainText().toStdString();
    EXPECT_EQ(window.session->own_state().channel_id, QString::fromLatin1(FIXTURE_CHANNEL_ID));
    EXPECT_EQ(WorkspaceProfileStore(w.fixture.state.path()).profile(WorkspaceProfileStore::DEFAULT_ID).channel_id,
              QString::fromLatin1(FIXTURE_CHANNEL_ID));
    EXPECT_EQ(find_attribute<i18n::QLabel>(window, "channel_label")->text(), QStringLiteral("Канал: ") + QString::fromLatin1(FIXTURE_CHANNEL_ID));
    EXPECT_EQ(window.session->widgets().video_table->rowCount(), 5);

    // The whole channel.
    const auto arrivals = [&] {
        return window.shell->widgets().log_box->toPlainText().count(QStringLiteral("Список видео загружен через Studio: 5"));
    };
    const int before = arrivals();
    window.session->_start_video_catalog_load(std::nullopt, true, true, QStringLiteral("Загружаю весь канал."));
    ASSERT_TRUE(w.wait([&] { return arrivals() > before && !window.shell->own_state().ui_busy; }));
    EXPECT_TRUE(window.session->own_state()._video_catalog_complete);
    EXPECT_TRUE(w.log_has(QStringLiteral("Список видео загружен через Studio: 5 (весь канал)")));
    EXPECT_EQ(find_attribute<i18n::QLabel>(window, "video_page_label")->text(), QStringLiteral("Страница 1/1 · показано 1–5 · загружено 5 · весь канал загружен"));

    // Screenshots: the highlighted hint with nothing chosen, then a queue of three; the window tall
    // enough to show the video tab whole.
    window.resize(1280, 1900);
    ASSERT_TRUE(w.wait([&] { return window.size() == QSize(1280, 1900); }, 30000)) << window.width() << "x" << window.height();
    for (const QString& language : {QStringLiteral("ru"), QStringLiteral("en")}) {
        window.shell->widgets().ui_language_combo->setCurrentIndex(window.shell->widgets().ui_language_combo->findData(language));
        ASSERT_EQ(window.shell->own_state().ui_language, language);
        window.session->_clear_video_batch_selection();
        EXPECT_TRUE(find_attribute<i18n::QLabel>(window, "video_selection_help_label")->property("active").toBool());
        save_video_page(window, QStringLiteral("video_page_hint_") + language);
        click_row(window, 3, Qt::NoModifier);
        click_row(window, 0, Qt::ControlModifier);
        click_row(window, 2, Qt::ControlModifier);
        EXPECT_FALSE(window_widget<i18n::QGroupBox>(window, "video_queue_group")->isHidden());
        EXPECT_EQ(window_widget<i18n::QTableWidget>(window, "video_queue_table")->rowCount(), 3);
        save_video_page(window, QStringLiteral("video_page_queue_") + language);
    }
    window.shell->widgets().ui_language_combo->setCurrentIndex(window.shell->widgets().ui_language_combo->findData(QStringLiteral("ru")));

    // The service Chrome dies while connected: the window checks the saved login again in the
    // background and is connected again.
    browser::BrowserWorker* first = w.worker();
    ASSERT_NE(first, nullptr);
    const std::shared_ptr<platform::ChildProcess> chrome = first->_browser_process();
    ASSERT_TRUE(chrome);
    terminate_process_tree(chrome->pid());
    ASSERT_TRUE(w.wait([&] { return window.session->own_state()._youtube_connect_background_recovery; }));
    EXPECT_EQ(w.browser_status(), QStringLiteral("авторизован"));
    ASSERT_TRUE(w.wait([&] { return !window.session->own_state()._youtube_connect_flow_active; }));
    EXPECT_TRUE(window.session->own_state().browser_authorized);
    EXPECT_NE(first->_browser_process(), chrome) << "a new Chrome";
    EXPECT_EQ(w.folders.size(), 1) << "the same worker";

    // A switch to another profile ends this Chrome and connects the new profile on its own folder.
    const QString second = window.workspace_profiles->create(QStringLiteral("Второй канал"));
    window.session->_populate_workspace_profile_combo();
    const std::shared_ptr<platform::ChildProcess> old_chrome = first->_browser_process();
    auto* profile_combo = find_attribute<i18n::QComboBox>(window, "workspace_profile_combo");
    profile_combo->setCurrentIndex(profile_combo->findData(second));
    ASSERT_EQ(window.session->own_state().active_workspace_profile_id, second);
    // The worker is let go once it has stopped; its Chrome may take a moment longer to be reaped.
    EXPECT_TRUE(w.wait([&] { return !old_chrome || old_chrome->poll().has_value(); }, 20000)) << "the old Chrome ended";
    EXPECT_TRUE(window.session->own_state().videos.empty());
    ASSERT_TRUE(w.wait([&] { return w.folders.size() == 2 && window.session->own_state().browser_authorized; }));
    EXPECT_EQ(w.folders.back(), window.workspace_profiles->browser_profile_dir(second));
    EXPECT_NE(w.folders.back(), w.folders.front());
}

TEST(WindowOnChromium, TheSignInWaitEndsWhenTheUserSignsIn) {
    WindowOnChromium w;
    MainWindow& window = *w.window;
    w.rig.site().set_signed_in(false);
    window.session->open_browser_profile();
    ASSERT_TRUE(w.wait([&] { return window.session->own_state().browser_login_pending; })) << window.shell->widgets().log_box->toPlainText().toStdString();
    EXPECT_FALSE(window.session->own_state().browser_authorized);
    EXPECT_EQ(w.browser_status(), QStringLiteral("войдите в Google в открытом служебном браузере"));
    EXPECT_FALSE(window.shell->own_state().ui_busy);

    w.rig.site().finish_login(LoginEnd::Studio);
    ASSERT_TRUE(w.wait([&] { return window.session->own_state().browser_authorized; }));
    EXPECT_FALSE(window.session->own_state().browser_login_pending);
    EXPECT_EQ(w.browser_status(), QStringLiteral("авторизован"));
    ASSERT_TRUE(w.wait([&] { return window.session->own_state().videos.size() == 5; }));
}

// Studio out of reach (an origin that refuses connections): the check ends; the section and a box
// say in the interface language that Studio could not be reached and what to do; the browser's own
// words go to the log only.
TEST(WindowOnChromium, StudioOutOfReachEndsTheCheckAndSaysWhatToDo) {
    WindowOnChromium w;
    MainWindow& window = *w.window;
    w.rig.options.studio_root = QStringLiteral("https://127.0.0.1:%1/").arg(browser::BrowserWorker::_find_free_port());
    QString box_text;
    answer_next_modal<QMessageBox>([&](QMessageBox* box) {
        box_text = box->text();
        box->accept();
    }, 90000);
    window.session->open_browser_profile();
    ASSERT_TRUE(w.wait([&] { return !box_text.isEmpty(); })) << window.shell->widgets().log_box->toPlainText().toStdString();
    EXPECT_EQ(box_text, QStringLiteral("Не удалось связаться с YouTube Studio. Проверьте подключение к интернету и нажмите "
                                       "«Подключить YouTube» ещё раз."));
    EXPECT_FALSE(window.session->own_state()._youtube_connect_flow_active);
    EXPECT_FALSE(window.shell->own_state().ui_busy);
    EXPECT_FALSE(window.session->own_state().browser_authorized);
    EXPECT_EQ(w.browser_status(), QStringLiteral("нет связи с YouTube Studio"));
    EXPECT_EQ(window.session->widgets().connect_button->text(), QStringLiteral("Подключить YouTube"));
    EXPECT_TRUE(window.session->widgets().connect_button->isEnabled());
    EXPECT_TRUE(w.log_has(QStringLiteral("YouTube Studio не открылась: "))) << window.shell->widgets().log_box->toPlainText().toStdString();
    EXPECT_TRUE(w.log_has(QStringLiteral("net::ERR_CONNECTION_REFUSED")));

    // The status follows a later switch of the interface language.
    const std::pair<QString, QString> shown[] = {{QStringLiteral("en"), QStringLiteral("no connection to YouTube Studio")},
                                                 {QStringLiteral("ja"), QStringLiteral("YouTube Studio に接続できません")}};
    for (const auto& [language, status] : shown) {
        window.shell->widgets().ui_language_combo->setCurrentIndex(window.shell->widgets().ui_language_combo->findData(language));
        ASSERT_EQ(window.shell->own_state().ui_language, language);
        EXPECT_EQ(w.browser_status(), status) << language.toStdString();
        EXPECT_EQ(window.session->widgets().connect_button->text(), i18n::tr(QStringLiteral("Подключить YouTube")));
    }
    window.shell->widgets().ui_language_combo->setCurrentIndex(window.shell->widgets().ui_language_combo->findData(QStringLiteral("ru")));
}

// Whether the system lists a process of that id (an ended one waiting to be reaped is not listed).
bool process_listed(long long pid) {
    const std::vector<platform::ProcessEntry> all = platform::snapshot_processes();
    return std::any_of(all.begin(), all.end(), [pid](const platform::ProcessEntry& entry) { return entry.pid == pid; });
}

// A command that does not return (a provider that stopped answering) holds the worker's thread past
// the close's wait: the window then ends the service Chromium itself, every process of it, while the
// thread still hangs; the thread, once it goes on, gets no browser started again.
TEST(WindowOnChromium, AWindowClosedWhileTheWorkerHangsEndsItsBrowser) {
    WindowOnChromium w([](MainWindowOptions& options) { options.worker_stop_wait_ms = 1000; });
    MainWindow& window = *w.window;
    LogCapture log;
    w.rig.site().set_signed_in(true);
    Gate held;
    std::atomic<bool> relaunch_refused{false};
    w.runs->set_hook(QStringLiteral("auto_translate_missing_metadata"),
                     [&](browser::BrowserWorker& worker, const browser::PagePtr&, const Json&) {
                         held.arrive_and_wait(120000);
                         // As a recheck after a lost browser would: the session is asked for again.
                         try {
                             worker._ensure_browser_session();
                         } catch (const browser::BrowserWorkerError&) {
                             relaunch_refused = true;
                         }
                     });
    window.session->open_browser_profile();
    ASSERT_TRUE(w.wait([&] { return window.session->own_state().browser_authorized; })) << window.shell->widgets().log_box->toPlainText().toStdString();
    ASSERT_TRUE(w.wait([&] { return window.session->own_state().videos.size() == 5 && !window.shell->own_state().ui_busy; }));
    const QPointer<browser::BrowserWorker> worker = w.worker();
    ASSERT_TRUE(worker);
    const std::shared_ptr<platform::ChildProcess> chrome = worker->_browser_process();
    ASSERT_TRUE(chrome);
    const QString profile = w.folders.front();
    ASSERT_GT(processes_naming(profile), 1) << "Chromium runs with its helper processes";

    worker->submit(QStringLiteral("auto_translate_metadata"), Json::object({{"video_id", "vid"}}));
    ASSERT_TRUE(w.wait([&] { return held.arrived(); }));
    // Read while the thread is held: its driver does not change meanwhile.
    const long long driver = worker->_playwright->connection().driver_process_id();
    ASSERT_TRUE(process_listed(driver)) << "the Playwright driver runs";
    window.close();
    EXPECT_TRUE(log->with_prefix(QStringLiteral("BROWSER ENDED WITHOUT ITS THREAD | stopped=")).size() == 1)
        << log->with_prefix(QStringLiteral("BROWSER")).join(u'\n').toStdString();
    EXPECT_TRUE(w.wait([&] { return chrome->poll().has_value() && processes_naming(profile) == 0; }, 30000))
        << processes_naming(profile) << " processes left on the profile";
    // The hung thread's driver goes with the close too, not only when the thread goes on.
    EXPECT_TRUE(w.wait([&] { return !process_listed(driver); }, 30000)) << "the driver " << driver << " still runs";
    EXPECT_TRUE(worker && worker->isRunning()) << "the window, not the worker, ended the browser";

    held.open();
    ASSERT_TRUE(w.wait([&] { return !worker || worker->isFinished(); }, 60000));
    EXPECT_TRUE(relaunch_refused.load());
    EXPECT_EQ(log->with_prefix(QStringLiteral("LAUNCH REAL CHROME")).size(), 1);
    EXPECT_EQ(processes_naming(profile), 0);
}

// Deletes what it is asked to, noting how many processes still named the folder at that moment.
struct WatchedRemover final : FolderRemover {
    void remove_tree(const QString& path) override {
        processes_at_removal.append(processes_naming(path));
        FolderRemover::remove_tree(path);
    }
    QList<int> processes_at_removal;
};

// A Chromium already on a profile (a killed program's) that the session attached to ends when the
// window lets go of that profile: at a switch to another one, and at "Выйти / сменить аккаунт"
// before the profile's folder is removed. The clean browser the sign-out opens a moment later is
// not opened once the window has closed in between.
TEST(WindowOnChromium, AnAttachedBrowserEndsWhenTheWindowLetsGoOfItsProfile) {
    auto remover = std::make_shared<WatchedRemover>();
    auto timers = std::make_shared<ManualTimers>();
    WindowOnChromium w([remover, timers](MainWindowOptions& options) {
        options.folder_remover = remover;
        options.timers = timers;
    });
    MainWindow& window = *w.window;
    LogCapture log;
    w.rig.site().set_signed_in(true);
    const auto attached_chromium = [&](ChromiumProcess& chromium, const QString& folder) {
        ChromiumOptions options;
        options.private_root = w.rig.private_root();
        options.user_data_dir = folder;
        options.arguments = chromium_test_arguments(&w.rig.site().server());
        options.debugging_port = browser::BrowserWorker::_find_free_port();
        chromium.start(options);
        const int attached = log->with_prefix(QStringLiteral("REUSED EXISTING PROFILE CHROME")).size();
        window.session->open_browser_profile();
        return w.wait([&] {
            return window.session->own_state().browser_authorized &&
                   log->with_prefix(QStringLiteral("REUSED EXISTING PROFILE CHROME")).size() > attached;
        });
    };

    ChromiumProcess first;
    ASSERT_TRUE(attached_chromium(first, window.workspace_profiles->browser_profile_dir(WorkspaceProfileStore::DEFAULT_ID)))
        << window.shell->widgets().log_box->toPlainText().toStdString();
    const QString second = window.workspace_profiles->create(QStringLiteral("Второй канал"));
    window.session->_populate_workspace_profile_combo();
    window.session->_switch_workspace_profile(second, false);
    EXPECT_TRUE(w.wait([&] { return !first.is_running(); }, 20000)) << "the attached Chromium of the first profile ended";

    ChromiumProcess other;
    const QString folder = window.workspace_profiles->browser_profile_dir(second);
    ASSERT_TRUE(attached_chromium(other, folder)) << window.shell->widgets().log_box->toPlainText().toStdString();
    answer_next_modal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    window.session->_reset_active_workspace_login();
    EXPECT_EQ(remover->processes_at_removal, QList<int>{0}) << "nothing ran on the folder when it was removed";
    EXPECT_FALSE(other.is_running());

    window.close();
    timers->advance(1000);
    EXPECT_EQ(w.folders.size(), 2) << "no worker after the close";
}

}  // namespace
}  // namespace vorlenta::testing
