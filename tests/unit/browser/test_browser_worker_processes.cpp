// The Chrome processes of the workspace's profile folder: only those whose user-data folder is exactly
// that folder are listed (a real process whose command line names it in the default state root, with
// its space, included), ended tree by tree with a bounded wait, and the profile's stale locks are
// removed only while none runs.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <filesystem>

#include "core/browser/browser_worker.h"
#include "platform/process_launch.h"
#include "tests/support/fake_clock.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_state_root.h"

namespace vorlenta::browser {
namespace {

using testing::LogCapture;
using testing::TempStateRoot;

struct Rig {
    TempStateRoot root;
    QString profile = QDir(root.path()).filePath(QStringLiteral("Vorlenta Localizer/data/browser_profile"));
    testing::FakeClock clock;
    std::vector<ProcessRow> rows;
    int listings = 0;
    std::vector<qint64> terminated;
    std::function<int(qint64)> terminate = [](qint64) { return 1; };
    std::unique_ptr<BrowserWorker> worker;
    QStringList shown;

    Rig() {
        BrowserWorkerOptions options;
        options.resource_dir = root.path();
        options.clock = &clock;
        options.chrome_process_rows = [this] {
            ++listings;
            return rows;
        };
        options.terminate_process_tree = [this](qint64 pid) {
            terminated.push_back(pid);
            return terminate(pid);
        };
        worker = std::make_unique<BrowserWorker>(profile, options);
        QObject::connect(worker.get(), &BrowserWorker::log, [this](const QString& text) { shown.append(text); });
    }
    ProcessRow row(qint64 pid, const QString& command_line) const {
        ProcessRow r;
        r.pid = pid;
        r.name = QStringLiteral("chrome.exe");
        r.command_line = command_line;
        return r;
    }
    QString own(const QString& extra = {}) const {
        return QStringLiteral("chrome.exe \"--user-data-dir=%1\" %2").arg(QDir::toNativeSeparators(profile), extra);
    }
};

TEST(ProfileChromeProcesses, OnlyTheProfilesOwnChromeIsListed) {
    Rig rig;
    ProcessRow no_pid = rig.row(0, rig.own());
    ProcessRow unreadable = rig.row(12, QString());
    ProcessRow missing = rig.row(13, QString());
    missing.command_line.reset();
    rig.rows = {rig.row(10, rig.own(QStringLiteral("--remote-debugging-port=9555"))),
                rig.row(11, QStringLiteral("chrome.exe --user-data-dir=C:\\Users\\me\\Chrome")),
                rig.row(14, QStringLiteral("chrome.exe \"--user-data-dir=%1\\Default\"").arg(rig.profile)),
                no_pid,
                unreadable,
                missing,
                rig.row(15, QStringLiteral("chrome.exe --type=renderer --user-data-dir=%1").arg(rig.profile)),
                rig.row(16, QStringLiteral("CHROME.EXE \"--USER-DATA-DIR=%1/\"").arg(rig.profile.toUpper()))};
    const std::vector<ProfileChromeProcess> found = rig.worker->_list_exact_profile_chrome_processes();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].pid, 10);
    EXPECT_EQ(found[0].debug_port, 9555);
    EXPECT_EQ(found[0].command_line, rig.own(QStringLiteral("--remote-debugging-port=9555")));
    EXPECT_EQ(found[1].pid, 16) << "letter case and a trailing separator do not matter";
    EXPECT_EQ(found[1].debug_port, std::nullopt);

    // A listing that fails gives nothing.
    BrowserWorkerOptions options;
    options.resource_dir = rig.root.path();
    options.chrome_process_rows = []() -> std::vector<ProcessRow> { throw std::runtime_error("snapshot failed"); };
    BrowserWorker failing(rig.profile, options);
    LogCapture log;
    EXPECT_TRUE(failing._list_exact_profile_chrome_processes().empty());
    EXPECT_EQ(log->messages(LogLevel::Debug, QStringLiteral("PROFILE CHROME PROCESS QUERY EXCEPTION")).size(), 1);
}

TEST(ProfileChromeProcesses, TerminationCountsTreesAndWaitsBoundedly) {
    Rig rig;
    EXPECT_EQ(rig.worker->_terminate_exact_profile_chrome_processes(), 0);
    EXPECT_TRUE(rig.terminated.empty());

    // Nothing stopped: no wait.
    rig.rows = {rig.row(20, rig.own()), rig.row(21, rig.own())};
    rig.terminate = [](qint64) { return 0; };
    EXPECT_EQ(rig.worker->_terminate_exact_profile_chrome_processes(), 0);
    EXPECT_EQ(rig.terminated, (std::vector<qint64>{20, 21}));
    EXPECT_TRUE(rig.clock.sleeps().empty());

    // Stopped, and gone at the next listing.
    rig.terminated.clear();
    rig.terminate = [&rig](qint64 pid) {
        if (pid == 21) throw std::runtime_error("access denied");
        rig.rows.clear();
        return 3;
    };
    LogCapture log;
    EXPECT_EQ(rig.worker->_terminate_exact_profile_chrome_processes(), 1);
    EXPECT_EQ(log->messages(LogLevel::Debug, QStringLiteral("PROFILE CHROME NATIVE TERMINATION FAILED | pid=21")).size(), 1);
    EXPECT_TRUE(rig.clock.sleeps().empty()) << "the list was empty at once";

    // Processes that never go: the wait ends after 5 s of the clock.
    rig.rows = {rig.row(30, rig.own())};
    rig.terminate = [](qint64) { return 1; };
    const double before = rig.clock.monotonic();
    EXPECT_EQ(rig.worker->_terminate_exact_profile_chrome_processes(), 1);
    EXPECT_NEAR(rig.clock.monotonic() - before, 5.0, 0.21);
    for (double pause : rig.clock.sleeps()) EXPECT_DOUBLE_EQ(pause, 0.2);
}

TEST(ProfileChromeProcesses, StaleLocksGoOnlyWhileNoProfileChromeRuns) {
    namespace fs = std::filesystem;
    Rig rig;
    QDir().mkpath(rig.profile);
    const fs::path profile(rig.profile.toStdString());
    fs::create_symlink(profile / "gone-target", profile / "SingletonLock");  // a link whose target is gone
    testing::write_bytes(rig.profile + QStringLiteral("/SingletonCookie"), "cookie");
    fs::create_directory(profile / "SingletonSocket");  // a folder of that name is no lock
    testing::write_bytes(rig.profile + QStringLiteral("/gone-target.keep"), "other file");

    rig.rows = {rig.row(40, rig.own())};
    rig.worker->_clear_stale_profile_locks();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(profile / "SingletonLock"))) << "a running Chrome owns its locks";

    rig.rows.clear();
    LogCapture log;
    rig.worker->_clear_stale_profile_locks();
    EXPECT_FALSE(fs::exists(fs::symlink_status(profile / "SingletonLock")));
    EXPECT_FALSE(fs::exists(profile / "SingletonCookie"));
    EXPECT_TRUE(fs::is_directory(profile / "SingletonSocket"));
    EXPECT_TRUE(fs::exists(profile / "gone-target.keep"));
    EXPECT_EQ(log->messages(LogLevel::Info, QStringLiteral("REMOVED STALE CHROME PROFILE LOCK")).size(), 2);
    EXPECT_EQ(log->messages(LogLevel::Debug, QStringLiteral("STALE PROFILE LOCK REMOVE FAILED | path=") +
                                                 QDir(rig.profile).filePath(QStringLiteral("SingletonSocket")))
                  .size(),
              1);
}

TEST(ProfileChromeProcesses, ReleaseSpeaksOnlyWhenItEndsSomething) {
    Rig rig;
    rig.worker->_release_unusable_profile_processes();
    EXPECT_TRUE(rig.shown.isEmpty());
    EXPECT_TRUE(rig.terminated.empty());

    rig.rows = {rig.row(50, rig.own())};
    rig.terminate = [&rig](qint64) {
        rig.rows.clear();
        return 1;
    };
    LogCapture log;
    rig.worker->_release_unusable_profile_processes();
    EXPECT_EQ(rig.shown, QStringList{QStringLiteral("Обнаружен зависший служебный браузер. Восстанавливаю только его профиль…")});
    EXPECT_EQ(log->messages(LogLevel::Warning, QStringLiteral("RELEASED UNUSABLE PROFILE CHROME | found=1 | stopped=1")).size(), 1);
}

// A real process of the profile, started in the default state root's layout (a folder name with a
// space), is found from its command line and ended with its children.
TEST(ProfileChromeProcesses, ARealProcessOnTheProfileIsFoundAndEnded) {
    TempStateRoot root;
    const QString profile = QDir(root.path()).filePath(QStringLiteral("VorlentaWorks/Vorlenta Localizer/data/browser_profile"));
    const QString chromium = root.file(QStringLiteral("bin/chromium"));
    QDir().mkpath(QFileInfo(chromium).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), chromium));
    QFile::setPermissions(chromium, QFile::permissions(chromium) | QFileDevice::ExeOwner);
    platform::ChildProcessSpec spec;
    spec.program = chromium.toStdString();
    spec.arguments = {"-c", "sleep 60; :", "chromium", ("--user-data-dir=" + profile).toStdString(),
                      "--remote-debugging-port=9"};
    auto process = platform::ChildProcess::start(spec);

    BrowserWorkerOptions options;
    options.resource_dir = root.path();
    BrowserWorker worker(profile, options);
    std::vector<ProfileChromeProcess> found;
    // Until the child has run its exec (a busy machine can take a while), it shows its parent's
    // command line.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (found.empty() && std::chrono::steady_clock::now() < until) {
        found = worker._list_exact_profile_chrome_processes();
        if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(found.size(), 1u) << "the profile's process was not recognised";
    EXPECT_EQ(found[0].pid, process->pid());
    EXPECT_EQ(found[0].debug_port, std::nullopt) << "a one-digit port is no port";

    EXPECT_EQ(worker._terminate_exact_profile_chrome_processes(), 1);
    EXPECT_TRUE(process->wait(std::chrono::seconds(5)).has_value());
    EXPECT_TRUE(worker._list_exact_profile_chrome_processes().empty());
}

}  // namespace
}  // namespace vorlenta::browser
