// Closing the real application in a child process: without a browser worker, with one that has
// ended, with one that stops when asked and with one that never stops. Every close ends with exit
// code 0, the clean-exit mark and the closing report.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <ostream>

#include "support/runtime_probe_run.h"
#include "support/temp_state_root.h"

using namespace vorlenta::testing;

namespace {

struct CloseCase {
    const char* scenario;
    int min_close_ms;  // the close waits at least this long
    int max_close_ms;  // and at most this long (-1: not printed)
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.scenario; }

struct MainWindowCloseTest : ::testing::TestWithParam<CloseCase> {};

// How long the close waits for a worker that ignores the stop.
constexpr int WORKER_STOP_WAIT_MS = 8000;

TEST_P(MainWindowCloseTest, ClosesInOrderWithExitZeroAndTheClosingReport) {
    const CloseCase& c = GetParam();
    TempStateRoot state;
    TempStateRoot runtime;
    const ProbeRun run = run_runtime_probe(state.path(), runtime.path(), QString::fromLatin1(c.scenario), 60000);
    ASSERT_TRUE(run.finished) << run.stdout_text.toStdString();
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exit_code, 0) << run.stderr_text.toStdString();
    const QStringList order{QStringLiteral("MAIN WINDOW SHOWN"), QStringLiteral("MAIN WINDOW CLOSE REQUEST"),
                            QStringLiteral("DIAGNOSTIC REPORT REQUESTED | reason=Завершение программы"),
                            QStringLiteral("QAPPLICATION EXIT | code=0"), QStringLiteral("END SESSION | uptime_seconds=")};
    qsizetype last = -1;
    for (const QString& event : order) {
        const qsizetype at = run.log.indexOf(event, last + 1);
        ASSERT_GT(at, last) << "missing or out of order: " << event.toStdString() << "\n" << run.log.toStdString();
        last = at;
    }
    EXPECT_FALSE(run.log.contains(QStringLiteral("BROWSER WORKER STOP FAILED")));
    EXPECT_FALSE(run.log.contains(QStringLiteral("FAILED |"))) << run.log.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(=== CLEAN EXIT \S+ ===\n$)")).match(run.crash).hasMatch())
        << run.crash.toStdString();
    if (c.max_close_ms >= 0) {
        const QRegularExpression took(QStringLiteral(R"(close took=(\d+)\n)"));
        const auto match = took.match(run.stdout_text);
        ASSERT_TRUE(match.hasMatch()) << run.stdout_text.toStdString();
        const int ms = match.captured(1).toInt();
        EXPECT_GE(ms, c.min_close_ms);
        EXPECT_LE(ms, c.max_close_ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, MainWindowCloseTest,
                         ::testing::Values(CloseCase{"close", 0, -1}, CloseCase{"close-ended-worker", 0, 5000},
                                           CloseCase{"close-stopping-worker", 0, 5000},
                                           CloseCase{"close-hanging-worker", WORKER_STOP_WAIT_MS,
                                                     WORKER_STOP_WAIT_MS + 6000}),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param.scenario);
                             return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });

}  // namespace
