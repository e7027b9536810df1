// The browser tests' teardown on processes left on a state root: it says how many there were and
// ends them, so that one failing test does not load every later one. A real process (tail -f on a
// file below the root) stands for a browser left behind.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/json_lines_process.h"

namespace vorlenta::testing {
namespace {

TEST(ProcessesLeftOnAStateRoot, AreCountedThenEnded) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString file = QDir(root.path()).filePath(QStringLiteral("profile.log"));
    QFile created(file);
    ASSERT_TRUE(created.open(QIODevice::WriteOnly));
    created.close();

    // None there: nothing to end, at once.
    EXPECT_EQ(end_processes_left_naming(root.path(), 0), 0);

    // Detached, as a browser whose worker is gone: no QProcess of the test waits for it, and it
    // holds none of the test's output.
    QProcess left;
    left.setProgram(QStringLiteral("tail"));
    left.setArguments({QStringLiteral("-f"), file});
    left.setStandardOutputFile(QProcess::nullDevice());
    left.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    ASSERT_TRUE(left.startDetached(&pid));
    QDeadlineTimer started(30000);
    while (processes_naming(root.path()) == 0 && !started.hasExpired()) QThread::msleep(20);
    ASSERT_EQ(processes_naming(root.path()), 1);

    EXPECT_EQ(end_processes_left_naming(root.path(), 50), 1);
    const bool ended = processes_naming(root.path()) == 0;
    EXPECT_TRUE(ended) << "the left process still runs";
    if (!ended) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace
}  // namespace vorlenta::testing
