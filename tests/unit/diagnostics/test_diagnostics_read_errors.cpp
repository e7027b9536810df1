// Error texts that quote a damaged file reach the support report with their secrets masked.

#include <gtest/gtest.h>

#include <QProcess>

#include "core/diagnostics/diagnostics.h"
#include "support/fake_clock.h"
#include "support/qt_app.h"
#include "support/temp_state_root.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

QByteArray unzip(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("unzip"), arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

TEST(ReportReadErrors, ASettingsFileCutInsideAKeysValueGivesAMaskedErrorText) {
    ensure_core_application();
    TempStateRoot root;
    const QByteArray secret = "Zq9XvLm2Rt7YpW4sKd8NbQ1cTf6H";
    // A crash while another program wrote the file cut it inside the value of the key.
    write_bytes(root.data(QStringLiteral("settings.json")),
                R"({"ui_language": "ru", "openai_api_key": "sk-proj-)" + secret);
    DiagnosticsManager manager(root.path(), QStringLiteral("0.8.74"));
    FakeClock clock;
    manager.set_report_clock(clock);
    const QString report = manager.create_report(QStringLiteral("x"));

    const QString error = QString::fromUtf8(unzip({QStringLiteral("-p"), report, QStringLiteral("settings_read_error.txt")}));
    EXPECT_TRUE(error.contains(QStringLiteral("last read: '\"sk-<REDACTED>"))) << error.toStdString();
    EXPECT_FALSE(unzip({QStringLiteral("-p"), report}).contains(secret)) << "no entry of the report holds the key";
    manager.shutdown();
}

}  // namespace
