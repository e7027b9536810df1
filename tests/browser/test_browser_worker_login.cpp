// Following the user's Google login into Studio on the fixture site: the sign-in page shows the
// browser with the instructions; the finished login is announced once; it is noticed by the
// navigation fast path inside a command, by the poll that brings a page Google left elsewhere back to
// Studio, and by the remote probe while a command blocks the worker; and Studio is announced every
// time the user asks to see it.

#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/browser_worker_rig.h"
#include "tests/support/qt_printers.h"
#include "tests/support/scripted_handlers.h"

namespace vorlenta::testing {
namespace {

using browser::BrowserWorker;

const QString kInstructions = QStringLiteral(
    "Первый вход выполняется вручную: в открытом служебном браузере нажмите «Далее», введите пароль и подтвердите "
    "вход. Окно закрывать не нужно.");
const QString kHandsFree = QStringLiteral(
    "Вход обнаружен автоматически: YouTube Studio готова. Служебный браузер скрыт; продолжаю без действий пользователя.");

// open_profile on a signed-out profile: the sign-in page, shown.
void open_signed_out(WorkerRig& rig, BrowserWorker& worker) {
    rig.site().set_signed_in(false);
    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("login_required")));
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile")));
    EXPECT_TRUE(rig.recorder.texts(QStringLiteral("log")).contains(kInstructions));
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 0);
    EXPECT_EQ(worker._last_navigation_state(), QStringLiteral("login"));
}

// Runs one more open_profile to its end. The worker takes commands in order and ends each with a
// poll of the pages that announces whatever an idle poll would, so once its end is logged (and the
// signals queued before it delivered) every announcement of what came before has arrived.
void run_a_later_command(WorkerRig& rig, BrowserWorker& worker) {
    const QString end = QStringLiteral("COMMAND SUCCESS | command=open_profile");
    const int ends = static_cast<int>(rig.log->with_prefix(end).size());
    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(rig.wait_for_log(end, ends + 1, 60000)) << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
}

// A headful chromium under the test display: its windows are placed by the window route. The
// finished login is noticed by whichever of the three comes first (the page event, the idle poll,
// the probe of the page list), once.
TEST(BrowserWorkerLogin, TheFinishedLoginIsAnnouncedOnceAndTheBrowserHidden) {
    WorkerRig rig(RigOptions{.headless = false});
    BrowserWorker& worker = rig.start();
    ASSERT_EQ(rig.recorder.count(QStringLiteral("ready")), 1) << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    open_signed_out(rig, worker);
    const QStringList shown = rig.log->with_prefix(QStringLiteral("OWNED CHROME TREE WINDOW STATE | show=True"));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.back().endsWith(QStringLiteral("windows=0"))) << shown.back().toStdString();

    rig.log->clear();
    const int logins = rig.recorder.count(QStringLiteral("login_required"));
    rig.site().finish_login(LoginEnd::Studio);
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("studio_ready")));
    EXPECT_GE(rig.log->with_prefix(QStringLiteral("LOGIN NAVIGATION FAST-PATH")).size() +
                  rig.log->with_prefix(QStringLiteral("BROWSER NAVIGATION STATE | state=studio")).size() +
                  rig.log->with_prefix(QStringLiteral("REMOTE AUTH STUDIO DETECTED")).size(),
              1);
    EXPECT_TRUE(rig.recorder.texts(QStringLiteral("log")).contains(kHandsFree));
    const QStringList hidden = rig.log->with_prefix(QStringLiteral("OWNED CHROME TREE WINDOW STATE | show=False"));
    ASSERT_FALSE(hidden.isEmpty());
    EXPECT_FALSE(hidden.back().endsWith(QStringLiteral("windows=0")));

    // Later polls and commands that still see Studio announce nothing more.
    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile")));
    run_a_later_command(rig, worker);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 1);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("login_required")), logins);

    // The window shown and hidden at once from this (the window's) thread.
    EXPECT_TRUE(worker.show_browser_window_immediately());
    EXPECT_TRUE(worker.hide_browser_window_immediately());
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("IMMEDIATE CHROME VISIBILITY REQUEST | visible=")),
              (QStringList{QStringLiteral("IMMEDIATE CHROME VISIBILITY REQUEST | visible=True | changed=True"),
                           QStringLiteral("IMMEDIATE CHROME VISIBILITY REQUEST | visible=False | changed=True")}));
}

// A navigation to Studio during a command, from the sign-in state: the page event, handled inside
// the command's own call, gives the notice at once.
TEST(BrowserWorkerLogin, TheFastPathNoticesStudioInsideACommand) {
    WorkerRig rig;
    auto readers = std::make_shared<ScriptedReaders>();
    rig.options.handlers.page_readers = readers;
    bool announced_inside = false;
    readers->set_hook(QStringLiteral("collect_dictionary_sources"), [&](BrowserWorker& worker, const browser::PagePtr& page) {
        page->goto_url(QStringLiteral("https://studio.youtube.com/"));
        announced_inside = worker.shared->studio_ready_notified.load();
    });
    BrowserWorker& worker = rig.start();
    open_signed_out(rig, worker);
    rig.site().set_signed_in(true);
    worker.submit(QStringLiteral("collect_dictionary_sources"));
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=collect_dictionary_sources")));
    EXPECT_TRUE(announced_inside);
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("LOGIN NAVIGATION FAST-PATH | url=https://studio.youtube.com/channel/UCfixtureChannel01"))
                  .size(),
              1);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 1);
}

TEST(BrowserWorkerLogin, APageGoogleLeftOutsideStudioIsBroughtBack) {
    WorkerRig rig;
    BrowserWorker& worker = rig.start();
    open_signed_out(rig, worker);
    rig.site().finish_login(LoginEnd::Elsewhere);
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("studio_ready")));
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("LOGIN COMPLETION PROBE | post_login_url=https://myaccount.google.com/ | "
                                                  "action=return_to_studio"))
                  .size(),
              1);
    const auto roots = rig.site().requests(QStringLiteral("/"));
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.back().query, QStringLiteral("hl=en&persist_hl=1"));
    run_a_later_command(rig, worker);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 1) << "once, though the fast path may fire on the way";
    EXPECT_EQ(worker._last_navigation_state(), QStringLiteral("studio"));
}

// While a command keeps the worker thread busy (no Playwright call runs, so no page event is
// handled), only the watchdog thread's probe of Chrome's page list sees the login finish.
TEST(BrowserWorkerLogin, TheProbeNoticesTheLoginWhileACommandBlocks) {
    WorkerRig rig;
    auto readers = std::make_shared<ScriptedReaders>();
    rig.options.handlers.page_readers = readers;
    auto gate = std::make_shared<Gate>();
    readers->set_hook(QStringLiteral("collect_dictionary_sources"),
                      [gate](BrowserWorker&, const browser::PagePtr&) { gate->arrive_and_wait(); });
    BrowserWorker& worker = rig.start();
    open_signed_out(rig, worker);
    worker.submit(QStringLiteral("collect_dictionary_sources"));
    ASSERT_TRUE(rig.wait_until([&] { return gate->arrived(); }));
    rig.site().finish_login(LoginEnd::Studio);
    const bool detected = rig.wait_for_log(QStringLiteral("REMOTE AUTH STUDIO DETECTED | action=queue-hands-free-ready | "
                                                          "url=https://studio.youtube.com/channel/UCfixtureChannel01"));
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 0) << "the worker thread is still blocked";
    gate->open();
    ASSERT_TRUE(detected);
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("REMOTE AUTH HANDOFF | url=https://studio.youtube.com/channel/UCfixtureChannel01 | "
                                                "action=hide-browser-and-notify-ui")));
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("studio_ready")));
    run_a_later_command(rig, worker);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 1);
    EXPECT_GE(rig.log->with_prefix(QStringLiteral("REMOTE AUTH PROBE | state=studio")).size(), 1);
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("REMOTE AUTH STUDIO DETECTED")).size(), 1) << "queued once per login";
}

// Chrome's page list may show Studio before the driver reports the navigation (a busy machine;
// here the driver is held stopped): the hand-off announces Studio, and the sign-in page that the
// worker's own view still shows for that moment is no second sign-in, neither for an idle poll nor
// for a command that starts then; the driver's late report announces nothing more.
TEST(BrowserWorkerLogin, StudioThePageListShowsBeforeTheDriverIsAnnouncedOnce) {
    WorkerRig rig;
    BrowserWorker& worker = rig.start();
    open_signed_out(rig, worker);
    rig.log->clear();
    const int logins = rig.recorder.count(QStringLiteral("login_required"));
    const auto driver = static_cast<pid_t>(worker._playwright->connection().driver_process_id());
    ASSERT_GT(driver, 0);
    ASSERT_EQ(::kill(driver, SIGSTOP), 0);
    rig.site().finish_login(LoginEnd::Studio);
    const bool handed_off = rig.wait_for_log(QStringLiteral("REMOTE AUTH HANDOFF | url=https://studio.youtube.com/channel/UCfixtureChannel01"));
    // An idle poll reads the page as the stopped driver last reported it.
    const bool polled = rig.wait_until([&] {
        return !rig.log->with_prefix(QStringLiteral("BROWSER NAVIGATION STATE BEHIND HANDOFF | state=studio | "
                                                    "page_url=https://accounts.google.com/"))
                    .isEmpty() ||
               !rig.log->with_prefix(QStringLiteral("BROWSER NAVIGATION STATE | state=login")).isEmpty();
    });
    // A command reads it too: its first placement of the window comes before any call the stopped
    // driver would have to answer.
    rig.log->clear();
    worker.submit(QStringLiteral("open_profile"));
    const bool placed = rig.wait_for_log(QStringLiteral("OWNED CHROME TREE WINDOW STATE | show="));
    ASSERT_EQ(::kill(driver, SIGCONT), 0);
    ASSERT_TRUE(handed_off);
    ASSERT_TRUE(polled);
    ASSERT_TRUE(placed);
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("OWNED CHROME TREE WINDOW STATE | show=")).value(0).left(43),
              QStringLiteral("OWNED CHROME TREE WINDOW STATE | show=False"));

    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile"), 1, 60000));
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 1);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("login_required")), logins);
    EXPECT_EQ(worker._last_navigation_state(), QStringLiteral("studio"));
    EXPECT_TRUE(rig.log->with_prefix(QStringLiteral("LOGIN NAVIGATION FAST-PATH")).isEmpty());
}

TEST(BrowserWorkerLogin, StudioShownOnRequestIsAnnouncedEveryTime) {
    WorkerRig rig;
    BrowserWorker& worker = rig.start();
    worker.submit(QStringLiteral("open_profile"), Json{{"show", true}});
    worker.submit(QStringLiteral("open_profile"), Json{{"show", true}});
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile"), 2));
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 2);
    EXPECT_EQ(rig.recorder.texts(QStringLiteral("log")).count(QStringLiteral("YouTube Studio выведен на экран по явной команде пользователя.")), 2);
    EXPECT_TRUE(worker.shared->studio_ready_notified.load());
    // A page anywhere on Studio is not navigated again.
    EXPECT_EQ(rig.site().requests(QStringLiteral("/")).size(), 1u);

    // A profile payload that is no record counts as one without "show".
    worker.submit(QStringLiteral("open_profile"), Json("show"));
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile"), 3));
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 2);

    // The window's connection check is answered although Studio was announced before.
    worker.submit(QStringLiteral("open_profile"), Json{{"show", false}, {"_ui_connection_attempt", 1}});
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile"), 4));
    EXPECT_EQ(rig.recorder.count(QStringLiteral("studio_ready")), 3);

    // A hand-off without an address: logged empty, no session check, no command lines.
    worker.submit(QStringLiteral("_remote_studio_ready"), Json(5));
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("REMOTE AUTH HANDOFF | url= | action=hide-browser-and-notify-ui")));
    EXPECT_TRUE(rig.log->with_prefix(QStringLiteral("COMMAND START | command=_remote_studio_ready")).isEmpty());
    EXPECT_EQ(worker._last_navigation_state(), QStringLiteral("studio"));
}

}  // namespace
}  // namespace vorlenta::testing
