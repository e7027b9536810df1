#include <gtest/gtest.h>

#include <QRegularExpression>

#include <stdexcept>
#include <thread>

#include "core/diagnostics/diagnostics.h"
#include "core/diagnostics/thread_guard.h"
#include "playwright/thread_guard.h"
#include "support/qt_app.h"
#include "support/temp_state_root.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// Every thread the program starts, the Playwright client's included, ends alone when an exception
// escapes its body: one critical line naming it, one report, and the process goes on.
TEST(ThreadGuard, EscapingExceptionGivesOneCriticalLineAndOneReportPerThread) {
    ensure_core_application();
    TempStateRoot root;
    DiagnosticsManager manager(root.path(), QStringLiteral("0.8.74"));
    manager.install_exception_hooks();
    struct Case {
        const char* thread;
        const char* message;
        std::function<std::thread()> start;
    };
    const Case cases[] = {
        {"ReportCopy-1", "copy failed: password=abc123",
         [] { return start_thread(QStringLiteral("ReportCopy-1"), [] { throw std::runtime_error("copy failed: password=abc123"); }); }},
        {"PlaywrightReader", "std::logic_error: frame without a guid",
         [] { return playwright::start_thread("PlaywrightReader", [] { throw std::logic_error("frame without a guid"); }); }},
        {"Untyped", "int", [] { return start_thread(QStringLiteral("Untyped"), [] { throw 42; }); }},
    };
    int reports = 0;
    for (const Case& c : cases) {
        const qint64 before = QFileInfo(manager.log_path).size();
        c.start().join();
        ++reports;
        const QString log = QString::fromUtf8(read_bytes(manager.log_path).mid(before));
        const QString thread = QString::fromLatin1(c.thread);
        EXPECT_EQ(log.count(QStringLiteral("| CRITICAL | ")), 1) << log.toStdString();
        // Logged on the failing thread itself, which carries its name.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\| CRITICAL \\| pid=\\d+ \\| thread=%1 \\|[^\\n]*UNHANDLED THREAD EXCEPTION \\| thread=%1\\n")
                                           .arg(QRegularExpression::escape(thread)))
                        .match(log).hasMatch()) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.message).replace(QStringLiteral("abc123"), QStringLiteral("<REDACTED>"))))
            << log.toStdString();
        EXPECT_EQ(log.count(QStringLiteral("DIAGNOSTIC REPORT REQUESTED | reason=Необработанное исключение фонового потока")), 1);
        EXPECT_EQ(log.count(QStringLiteral("DIAGNOSTIC REPORT CREATED/REPLACED")), 1);
    }
    EXPECT_EQ(reports, 3);
    EXPECT_TRUE(QFile::exists(manager.report_path));
}

// Before the application installs its handler (or in a program that has none) the exception's text
// goes to the standard error, and still only the failing thread ends: this test would abort.
TEST(ThreadGuard, WithoutAHandlerThePlaywrightThreadStillEndsAlone) {
    playwright::set_thread_exception_handler({});
    playwright::start_thread("PlaywrightDriverStderr", [] { throw std::runtime_error("pipe broke"); }).join();
    SUCCEED();
}

}  // namespace
