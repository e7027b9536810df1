// The worker's routes to a service browser with the real driver and Debian's chromium: a Chrome it
// starts itself, a Chrome that already runs on the profile folder (a path with a space), and the
// driver's own Chromium, installed by the driver's installer once the Chrome channel fails by itself;
// start failures reported once, an installed Chromium that ends at once reported with what it wrote,
// a deep state root; a driver that dies, in a command or between commands, is replaced
// and the Chrome kept; and the way out.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "core/base/windows_native.h"
#include "core/net/http_client.h"
#include "platform/process_tools.h"
#include "tests/support/browser_worker_rig.h"
#include "tests/support/scripted_handlers.h"

namespace vorlenta::testing {
namespace {

using browser::BrowserWorker;

const QString kLaunchLine = QStringLiteral("BROWSER READY | mode=");

// The driver's own path of its Chromium for this environment.
QString driver_chromium_path(const WorkerRig& rig) {
    playwright::DriverOptions options;
    options.environment = rig.environment();
    auto driver = playwright::Driver::start(options);
    return driver->chromium()->executable_path();
}

// A shell script as a program file.
QString write_script(const QString& path, const QString& body) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(("#!/bin/sh\n" + body).toUtf8());
    file.close();
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

// The worker's driver: the child of this process that runs node.
qint64 driver_process_id() {
    const qint64 own = QCoreApplication::applicationPid();
    for (const ProcessRow& row : list_processes(QStringList{QStringLiteral("node")}))
        if (row.parent_pid == own) return row.pid;
    return 0;
}

TEST(BrowserWorkerRoutes, ItsOwnChromeOnTheProfileThenAnOrderlyWayOut) {
    WorkerRig rig;
    auto readers = std::make_shared<ScriptedReaders>();
    rig.options.handlers.page_readers = readers;
    BrowserWorker& worker = rig.start();
    ASSERT_EQ(rig.recorder.count(QStringLiteral("ready")), 1) << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    EXPECT_EQ(rig.log->with_prefix(kLaunchLine).value(0).section(QStringLiteral(" | "), 1, 1), QStringLiteral("mode=system-chrome-cdp"));

    // The Chrome the worker started: its own child, with every one of the twenty arguments (Chromium
    // writes its command line back in an order of its own).
    const std::shared_ptr<platform::ChildProcess> chrome = worker._browser_process();
    ASSERT_TRUE(chrome);
    const QString command_line = query_process_command_line(chrome->pid());
    const int port = BrowserWorker::_extract_remote_debugging_port(command_line).value_or(0);
    EXPECT_GT(port, 0);
    EXPECT_TRUE(worker._command_line_uses_owned_profile(command_line)) << command_line.toStdString();
    const QStringList arguments = BrowserWorker::_chrome_arguments(QStringLiteral("x"), port, rig.profile_dir()).mid(1);
    for (const QString& argument : arguments) {
        const QString written = argument.contains(u' ') ? QStringLiteral("\"") + argument + QStringLiteral("\"") : argument;
        EXPECT_TRUE(command_line.contains(written)) << argument.toStdString() << " in " << command_line.toStdString();
    }
    EXPECT_EQ(read_bytes(rig.profile_dir() + QStringLiteral("/Default/Preferences")).contains("\"exit_type\":\"Normal\""), true);

    // open_profile on a signed-in profile: Studio with the English hint, in the background.
    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("studio_ready")));
    EXPECT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile")));
    const auto roots = rig.site().requests(QStringLiteral("/"));
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.back().query, QStringLiteral("hl=en&persist_hl=1"));
    EXPECT_TRUE(rig.recorder.texts(QStringLiteral("log")).contains(QStringLiteral("YouTube Studio запущен активным за пределами экрана.")));
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("CONNECTION WATCHDOG ARMED | command=open_profile | timeout=45s")).size(), 1);

    // The way out: the browser closed, Chrome ended, the thread gone; later commands never run.
    ASSERT_TRUE(rig.stop());
    worker.submit(QStringLiteral("load_videos"), Json(5));
    EXPECT_TRUE(chrome->poll().has_value());
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("BROWSER THREAD END")).size(), 1);
    EXPECT_TRUE(readers->calls().empty());
    EXPECT_EQ(rig.recorder.count(QStringLiteral("error")), 0);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("ready")), 1);
}

TEST(BrowserWorkerRoutes, AChromeAlreadyOnTheProfileIsAttachedToAndLeftRunning) {
    WorkerRig rig;
    ChromiumProcess chromium;
    ChromiumOptions options;
    options.private_root = rig.private_root();
    options.user_data_dir = rig.profile_dir();  // ".../Vorlenta Localizer/data/browser_profile"
    options.arguments = chromium_test_arguments(&rig.site().server());
    options.debugging_port = BrowserWorker::_find_free_port();
    // It shows a Google page whose address carries a token.
    options.start_url = rig.site().url(QStringLiteral("/?access_token=ready-secret-123"), QStringLiteral("myaccount.google.com"));
    chromium.start(options);
    HttpClient http;
    HttpRequest list;
    list.url = QStringLiteral("http://127.0.0.1:%1/json/list").arg(options.debugging_port);
    const auto page_loaded = [&] {
        for (const Json& page : parse_json_utf8(http.send(list).body.toStdString()))
            if (page.value("title", "") == "Google Account") return true;
        return false;
    };
    ASSERT_TRUE(rig.wait_until(page_loaded));

    BrowserWorker& worker = rig.start();
    ASSERT_EQ(rig.recorder.count(QStringLiteral("ready")), 1) << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    EXPECT_EQ(rig.log->with_prefix(kLaunchLine),
              QStringList{QStringLiteral("BROWSER READY | mode=existing-system-chrome-cdp | pages=1 | "
                                         "url=https://myaccount.google.com/?access_token=<REDACTED>")});
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("REUSED EXISTING PROFILE CHROME | pid=%1 | endpoint=http://127.0.0.1:%2")
                                       .arg(chromium.process_id())
                                       .arg(options.debugging_port))
                  .size(),
              1);
    EXPECT_TRUE(rig.recorder.texts(QStringLiteral("log")).contains(
        QStringLiteral("Найден уже запущенный служебный браузер — подключаюсь к нему без перезапуска.")));
    EXPECT_FALSE(worker._browser_process()) << "an attached Chrome is not the worker's child";
    EXPECT_TRUE(rig.log->with_prefix(QStringLiteral("LAUNCH REAL CHROME")).isEmpty());

    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("studio_ready")));
    EXPECT_FALSE(worker.show_browser_window_immediately()) << "no window of its own to place";

    // A "stop" command from the queue ends the loop as the stop operation does.
    worker.submit(QStringLiteral("stop"));
    ASSERT_TRUE(worker.wait(20000));
    EXPECT_TRUE(worker.shared->running.load());
    EXPECT_TRUE(chromium.is_running()) << "the worker only lets go of a Chrome it did not start";
}

TEST(BrowserWorkerRoutes, TheDriversChromiumIsInstalledWhenChromeCannotServe) {
    // Headful, as the program launches it (the driver keeps a separate build for headless runs).
    WorkerRig rig(RigOptions{.headless = false});
    const QString expected = driver_chromium_path(rig);
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_FALSE(QFileInfo::exists(expected));
    // A "Chrome" that ends at once, so the installed-Chrome route fails; the driver's Chrome channel
    // fails by itself on this machine; the installer links Debian's chromium where the driver wants it.
    rig.options.chrome_candidates = [&rig] {
        return QStringList{write_script(rig.temp_path(QStringLiteral("bin/chrome")), QStringLiteral("exit 0\n"))};
    };
    rig.options.chromium_installer_command = {
        QStringLiteral("/bin/sh"),
        write_script(rig.temp_path(QStringLiteral("installer.sh")),
                     QStringLiteral("echo \"installing $*\"\nmkdir -p \"$(dirname '%1')\"\nln -s /usr/lib/chromium/chromium '%1'\n")
                         .arg(expected))};
    BrowserWorker& worker = rig.start();
    ASSERT_EQ(rig.recorder.count(QStringLiteral("ready")), 1) << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    EXPECT_EQ(rig.log->with_prefix(kLaunchLine).value(0).section(QStringLiteral(" | "), 1, 1), QStringLiteral("mode=playwright-chromium"));
    const QStringList failed = rig.log->messages(LogLevel::Warning, QStringLiteral("REAL CHROME CDP FAILED | "));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QStringLiteral("Google Chrome завершился сразу после запуска, код 0."))) << failed[0].toStdString();
    EXPECT_EQ(rig.log->messages(LogLevel::Warning, QStringLiteral("PLAYWRIGHT SYSTEM CHROME FAILED | ")).size(), 1);
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("LAUNCH FALLBACK CONTEXT | channel=")).size(), 2);
    EXPECT_EQ(rig.recorder.texts(QStringLiteral("log")),
              (QStringList{QStringLiteral("Открываю служебный браузер с отдельным сохранённым профилем…"),
                           QStringLiteral("Подготавливаю встроенный служебный браузер…"),
                           QStringLiteral("Встроенный служебный браузер ещё не установлен. Устанавливаю его автоматически; "
                                          "пожалуйста, подождите…"),
                           QStringLiteral("Встроенный служебный браузер готов. Продолжаю подключение YouTube.")}));
    EXPECT_FALSE(worker._browser_process());

    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("studio_ready")));
}

TEST(BrowserWorkerRoutes, AStartThatCannotGetABrowserIsReportedOnce) {
    struct Case {
        const char* name;
        QString installer;
        double limit_seconds;
        QString message;
    };
    const QString not_installed = QStringLiteral(
        "Встроенный служебный браузер не установился автоматически. Проверьте интернет или установите Google "
        "Chrome вручную и запустите программу снова; подробности записаны в logs.zip.");
    const QString cannot_install = QStringLiteral(
        "Не удалось автоматически установить встроенный служебный браузер. Проверьте интернет или установите "
        "Google Chrome вручную и запустите программу снова.");
    const Case cases[] = {
        {"fails", QStringLiteral("echo 'network unreachable' >&2\nexit 1\n"), 60, not_installed},
        {"no file", QStringLiteral("echo done\nexit 0\n"), 60, not_installed},
        {"hangs", QStringLiteral("exec sleep 120\n"), 1.0, cannot_install},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerRig rig;
        rig.options.chrome_candidates = [] { return QStringList{}; };
        rig.options.chromium_installer_command = {QStringLiteral("/bin/sh"), write_script(rig.temp_path(QStringLiteral("installer.sh")), c.installer)};
        rig.options.chromium_install_timeout_seconds = c.limit_seconds;
        BrowserWorker& worker = rig.start();
        ASSERT_TRUE(worker.wait(30000)) << "the thread ends after a failed start";
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.recorder.count(QStringLiteral("ready")), 0);
        EXPECT_EQ(rig.recorder.texts(QStringLiteral("error")), QStringList{QStringLiteral("Не удалось запустить браузер: ") + c.message});
        const QStringList sequence = rig.recorder.sequence();
        ASSERT_EQ(sequence, (QStringList{QStringLiteral("diagnostic_created"), QStringLiteral("error")}));
        const QString folder = rig.recorder.texts(QStringLiteral("diagnostic_created")).value(0);
        const Json metadata = parse_json_utf8(read_bytes(folder + QStringLiteral("/metadata.json")).toStdString());
        EXPECT_EQ(metadata["command"], "browser_startup");
        EXPECT_EQ(metadata["payload"], "null");
        EXPECT_EQ(metadata["exception_type"], "BrowserWorkerError");
        EXPECT_EQ(metadata["launch_mode"], "");
        EXPECT_EQ(metadata["pages"], Json::array());
        EXPECT_EQ(rig.log->messages(LogLevel::Critical, QStringLiteral("BROWSER STARTUP ERROR | ")).size(), 1);
        EXPECT_EQ(rig.log->with_prefix(QStringLiteral("BROWSER THREAD END")).size(), 1);
        worker.submit(QStringLiteral("open_profile"));  // nobody reads it any more
    }
}

// A driver that goes away in the middle of a command fails that command as an error, not as a closed
// browser, and the next command brings a new driver.
TEST(BrowserWorkerRoutes, ADeadDriverFailsTheCommandAndIsReplaced) {
    WorkerRig rig;
    auto readers = std::make_shared<ScriptedReaders>();
    rig.options.handlers.page_readers = readers;
    auto gate = std::make_shared<Gate>();
    readers->set_hook(QStringLiteral("collect_dictionary_sources"), [gate](BrowserWorker&, const browser::PagePtr& page) {
        gate->arrive_and_wait();
        page->title();  // the first call after the driver went away
    });
    BrowserWorker& worker = rig.start();
    ASSERT_EQ(rig.recorder.count(QStringLiteral("ready")), 1);
    worker.submit(QStringLiteral("collect_dictionary_sources"), Json{{"mode", "selected"}});
    ASSERT_TRUE(rig.wait_until([&] { return gate->arrived(); }));
    const std::shared_ptr<platform::ChildProcess> chrome = worker._browser_process();
    ASSERT_TRUE(chrome);
    const qint64 driver = driver_process_id();
    ASSERT_GT(driver, 0);
    ASSERT_TRUE(terminate_process(driver));
    gate->open();
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("error")));
    const QString text = rig.recorder.texts(QStringLiteral("error")).value(0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("Браузер: The Playwright driver"))) << text.toStdString();
    EXPECT_EQ(rig.recorder.count(QStringLiteral("diagnostic_created")), 1);
    EXPECT_TRUE(rig.log->with_prefix(QStringLiteral("BROWSER WINDOW CLOSED BY USER")).isEmpty());
    // The idle poll attaches a new driver to the same Chrome, and the next command works on it;
    // nothing was closed, neither by the polls between (the worker takes the command after them)
    // nor by the command, which ends with a poll of its own.
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("BROWSER RECONNECTED AFTER DRIVER RESTART | mode=system-chrome-cdp | endpoint=")));
    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile"), 1, 60000))
        << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    EXPECT_TRUE(rig.log->with_prefix(QStringLiteral("BROWSER DISCONNECTED DURING POLL")).isEmpty());
    EXPECT_EQ(rig.recorder.count(QStringLiteral("browser_closed")), 0);
    EXPECT_FALSE(chrome->poll().has_value());
    EXPECT_EQ(worker._browser_process(), chrome);
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("PLAYWRIGHT DRIVER RESTART | reason=")).size(), 1);
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("LAUNCH REAL CHROME")).size(), 1);
    EXPECT_GE(rig.recorder.count(QStringLiteral("studio_ready")), 1);
}

// A driver that dies while the worker waits for commands is no closed browser either: the idle poll
// starts a new driver on the Chrome that still runs, which the worker keeps as its own.
TEST(BrowserWorkerRoutes, ADriverThatDiesBetweenCommandsLeavesTheChromeRunning) {
    WorkerRig rig;
    BrowserWorker& worker = rig.start();
    ASSERT_EQ(rig.recorder.count(QStringLiteral("ready")), 1);
    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile")));
    const std::shared_ptr<platform::ChildProcess> chrome = worker._browser_process();
    ASSERT_TRUE(chrome);
    const qint64 driver = driver_process_id();
    ASSERT_GT(driver, 0);
    ASSERT_TRUE(terminate_process(driver));

    // The next command, which the worker takes after the polls that follow the reconnection and
    // which ends with a poll of its own, finds the same Chrome and no close.
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("BROWSER RECONNECTED AFTER DRIVER RESTART | mode=system-chrome-cdp | endpoint=")));
    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(rig.wait_for_log(QStringLiteral("COMMAND SUCCESS | command=open_profile"), 2, 60000))
        << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("PLAYWRIGHT DRIVER RESTART | reason=")).size(), 1);
    EXPECT_TRUE(rig.log->with_prefix(QStringLiteral("BROWSER DISCONNECTED DURING POLL")).isEmpty());
    EXPECT_EQ(rig.recorder.count(QStringLiteral("browser_closed")), 0);
    EXPECT_FALSE(chrome->poll().has_value()) << "the service Chrome still runs";
    EXPECT_EQ(worker._browser_process(), chrome);
    EXPECT_EQ(worker._last_navigation_state(), QStringLiteral("studio"));
    EXPECT_EQ(rig.log->with_prefix(QStringLiteral("LAUNCH REAL CHROME")).size(), 1);
    EXPECT_EQ(rig.recorder.count(QStringLiteral("error")), 0);
    ASSERT_TRUE(rig.stop());
    EXPECT_TRUE(chrome->poll().has_value()) << "the way out still ends the worker's own Chrome";
}

// A state root so deep that Chromium's socket would not fit below the temporary folder the browser
// inherits: the worker gives its browser a short one, and its own Chrome starts on the profile.
TEST(BrowserWorkerRoutes, ADeepStateRootStillStartsItsOwnChrome) {
    WorkerRig rig(RigOptions{.below = QString(72, u'd')});
    const QString inherited = QDir(rig.private_root()).filePath(QStringLiteral("tmp"));
    ASSERT_GT(inherited.size() + 45, 107) << "the socket would not fit below " << inherited.toStdString();
    // Nothing from the network whatever happens.
    rig.options.chromium_installer_command = {QStringLiteral("/bin/sh"),
                                              write_script(rig.temp_path(QStringLiteral("installer.sh")), QStringLiteral("exit 1\n"))};
    BrowserWorker& worker = rig.start();
    ASSERT_EQ(rig.recorder.count(QStringLiteral("ready")), 1) << rig.recorder.texts(QStringLiteral("error")).join(u'\n').toStdString();
    EXPECT_EQ(rig.log->with_prefix(kLaunchLine).value(0).section(QStringLiteral(" | "), 1, 1), QStringLiteral("mode=system-chrome-cdp"));
    EXPECT_TRUE(rig.log->messages(LogLevel::Warning, QStringLiteral("REAL CHROME CDP FAILED | ")).isEmpty());

    // The Chrome runs with a temporary folder short enough for its socket.
    const std::shared_ptr<platform::ChildProcess> chrome = worker._browser_process();
    ASSERT_TRUE(chrome);
    const QByteArray environ = read_bytes(QStringLiteral("/proc/%1/environ").arg(chrome->pid()));
    QString temp_dir;
    for (const QByteArray& entry : environ.split('\0'))
        if (entry.startsWith("TMPDIR=")) temp_dir = QString::fromUtf8(entry.mid(7));
    EXPECT_FALSE(temp_dir.isEmpty());
    EXPECT_LE(temp_dir.size() + 45, 107) << temp_dir.toStdString();
    EXPECT_TRUE(QFileInfo(temp_dir).isDir()) << temp_dir.toStdString();

    worker.submit(QStringLiteral("open_profile"));
    ASSERT_TRUE(rig.wait_for_signal(QStringLiteral("studio_ready")));
}

// An installed Chromium that ends at once with an error: the start fails with its exit code and the
// last lines it wrote, and no browser is downloaded in its place.
TEST(BrowserWorkerRoutes, AnInstalledChromiumThatEndsAtStartSaysWhyAndDownloadsNothing) {
    WorkerRig rig;
    const QString installer_ran = rig.temp_path(QStringLiteral("installer-ran"));
    rig.options.chrome_candidates = [&rig] {
        return QStringList{write_script(rig.temp_path(QStringLiteral("bin/chromium")),
                                        QStringLiteral("for n in 1 2 3 4 5 6 7 8; do echo \"line $n\"; done\n"
                                                       "echo 'FATAL: Socket path too long' >&2\nexit 134\n"))};
    };
    rig.options.chromium_installer_command = {
        QStringLiteral("/bin/sh"),
        write_script(rig.temp_path(QStringLiteral("installer.sh")), QStringLiteral("touch '%1'\nexit 1\n").arg(installer_ran))};
    BrowserWorker& worker = rig.start();
    ASSERT_TRUE(worker.wait(30000)) << "the thread ends after a failed start";
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.recorder.count(QStringLiteral("ready")), 0);
    EXPECT_EQ(rig.recorder.texts(QStringLiteral("error")),
              QStringList{browser::START_ERROR_PREFIX +
                          QStringLiteral("Google Chrome завершился сразу после запуска, код 134.\n"
                                         "Последние строки его вывода:\nline 4\nline 5\nline 6\nline 7\nline 8\n"
                                         "FATAL: Socket path too long")});
    EXPECT_FALSE(QFileInfo::exists(installer_ran)) << "no browser was downloaded";
    EXPECT_FALSE(rig.recorder.texts(QStringLiteral("log")).join(u'\n').contains(QStringLiteral("Устанавливаю")));
}

}  // namespace
}  // namespace vorlenta::testing
