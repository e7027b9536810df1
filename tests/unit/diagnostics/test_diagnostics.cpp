#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <openssl/crypto.h>
#include <unicode/uversion.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/diagnostics/diagnostics.h"
#include "support/fake_clock.h"
#include "support/faulty_file_ops.h"
#include "support/qt_app.h"
#include "support/temp_state_root.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

QString session_log(const DiagnosticsManager& manager) { return QString::fromUtf8(read_bytes(manager.log_path)); }

QString run_tool(const QString& program, const QStringList& args, int* exit_code = nullptr) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    if (exit_code) *exit_code = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

QStringList zip_entries(const QString& zip) {
    QStringList names = run_tool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return names;
}

QByteArray zip_content(const QString& zip, const QString& entry) {
    QProcess process;
    process.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

TEST(DiagnosticsManager, CreatesFoldersSessionIdentityAndStartLines) {
    ensure_core_application();
    TempStateRoot root;
    DiagnosticsManager manager(root.file(QStringLiteral("state")), QStringLiteral("0.8.74"), root.file(QStringLiteral("runtime")));
    EXPECT_TRUE(QFileInfo(manager.logs_dir).isDir());
    EXPECT_TRUE(QFileInfo(manager.snapshots_dir).isDir());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_%1$)").arg(QCoreApplication::applicationPid()))
                    .match(manager.session_id).hasMatch()) << manager.session_id.toStdString();
    EXPECT_EQ(QFileInfo(manager.log_path).fileName(), QStringLiteral("session_%1.log").arg(manager.session_id));
    EXPECT_EQ(manager.report_path, QDir(manager.root_dir).filePath(QStringLiteral("logs.zip")));
    const QString log = session_log(manager);
    EXPECT_TRUE(log.contains(QString(88, QLatin1Char('='))));
    EXPECT_TRUE(log.contains(QStringLiteral("START SESSION | version=0.8.74 | session=") + manager.session_id));
    EXPECT_TRUE(log.contains(QStringLiteral("| state_root=") + manager.root_dir + QStringLiteral(" | runtime_root=")));
    EXPECT_TRUE(log.contains(QStringLiteral("| os=")));
    EXPECT_TRUE(manager.native_crash_log_open());

    manager.log_ui(QStringLiteral("Ключ сохранён: api_key=sk-abcdefghijklmnop1234"), LogLevel::Warning);
    EXPECT_TRUE(session_log(manager).contains(QStringLiteral("| WARNING  | ")));
    EXPECT_TRUE(session_log(manager).contains(QStringLiteral("UI | Ключ сохранён: api_key=<REDACTED>")));
    EXPECT_FALSE(session_log(manager).contains(QStringLiteral("abcdefghijklmnop1234")));

    manager.shutdown();
    const QString crash = QString::fromUtf8(read_bytes(manager.native_crash_path));
    EXPECT_TRUE(crash.endsWith(QStringLiteral("=== CLEAN EXIT %1 ===\n").arg(manager.session_id)));
    manager.shutdown();  // a second shut-down logs END SESSION again and nothing else
    EXPECT_EQ(session_log(manager).count(QStringLiteral("END SESSION | uptime_seconds=")), 2);
    EXPECT_EQ(QString::fromUtf8(read_bytes(manager.native_crash_path)).count(QStringLiteral("CLEAN EXIT")), 1);
}

TEST(DiagnosticsManager, WorksWithoutTheCrashLogWhenItCannotBeOpened) {
    ensure_core_application();
    TempStateRoot root;
    QDir().mkpath(root.file(QStringLiteral("data/logs/native_crash.log")));  // a folder in the way
    DiagnosticsManager manager(root.path(), QStringLiteral("0.8.74"));
    EXPECT_FALSE(manager.native_crash_log_open());
    EXPECT_TRUE(session_log(manager).contains(QStringLiteral("| ERROR    | ")));
    EXPECT_TRUE(session_log(manager).contains(QStringLiteral("Не удалось включить native crash log")));
    manager.shutdown();
    EXPECT_FALSE(session_log(manager).contains(QStringLiteral("Не удалось закрыть native crash log")));
    EXPECT_EQ(manager.runtime_root, manager.root_dir);
}

TEST(DiagnosticsManager, SecondManagerTakesTheRootLoggerOver) {
    ensure_core_application();
    TempStateRoot a, b;
    DiagnosticsManager first(a.path(), QStringLiteral("1"));
    DiagnosticsManager second(b.path(), QStringLiteral("2"));
    VLOG_INFO(area_logger("ui"), "AFTER TAKEOVER");
    EXPECT_FALSE(session_log(first).contains(QStringLiteral("AFTER TAKEOVER")));
    EXPECT_TRUE(session_log(second).contains(QStringLiteral("AFTER TAKEOVER")));
}

TEST(DiagnosticsManager, UncreatableStateRootFailsTheConstructor) {
    ensure_core_application();
    TempStateRoot root;
    write_bytes(root.file(QStringLiteral("file")), "x");
    EXPECT_THROW(DiagnosticsManager(root.file(QStringLiteral("file/state")), QStringLiteral("1")), std::exception);
}

// --- support report ----------------------------------------------------------------------------

struct ReportTest : ::testing::Test {
    TempStateRoot root;
    std::unique_ptr<DiagnosticsManager> manager;
    FakeClock clock;
    void SetUp() override {
        ensure_core_application();
        manager = std::make_unique<DiagnosticsManager>(root.path(), QStringLiteral("0.8.74"));
        manager->set_report_clock(clock);
    }
    QString log() { return session_log(*manager); }
};

constexpr const char* kOpenAiKey = "sk-proj-Zq9XvLm2Rt7YpW4sKd8NbQ1c";
constexpr const char* kGoogleKey = "AIzaSyD3f9Kq2LmZx8VtR7uW1yB4nP6sQ0eHjC";
constexpr const char* kBearer = "eyJhbGciOiJIUzI1NiJ9.c2VjcmV0LXRva2Vu.abc123def456";
constexpr const char* kCookie = "SAPISID=Hk3pQ9zLmW2xRt/AbCdEf";

TEST_F(ReportTest, RealisticStateRootGivesAValidArchiveWithoutAnySecret) {
    const QString secrets_line = QStringLiteral("key=%1 url=https://x.test/?key=%2 Authorization: Bearer %3 Cookie: %4\n")
                                     .arg(QLatin1String(kOpenAiKey), QLatin1String(kGoogleKey), QLatin1String(kBearer), QLatin1String(kCookie));
    write_bytes(root.data(QStringLiteral("settings.json")),
                QStringLiteral(R"({"ui_language": "ru", "openai_api_key": "%1", "note": "%2", "max_tokens": 400})")
                    .arg(QLatin1String(kOpenAiKey), QLatin1String(kGoogleKey)).toUtf8());
    write_bytes(root.data(QStringLiteral("automation_state.json")),
                QStringLiteral(R"({"video_id": "abc", "updated_at": "2026-01-01T00:00:00", "cookie": "%1", "log": "Bearer %2"})")
                    .arg(QLatin1String(kCookie), QLatin1String(kBearer)).toUtf8());
    write_bytes(root.data(QStringLiteral("logs/older.log")), secrets_line.toUtf8());
    write_bytes(root.data(QStringLiteral("logs/setup.log")), secrets_line.toUtf8());
    write_bytes(root.data(QStringLiteral("logs/nested/ignored.log")), "nested");
    write_bytes(root.data(QStringLiteral("diagnostics/metadata_dom_last/page.html")), secrets_line.toUtf8());
    write_bytes(root.data(QStringLiteral("diagnostics/browser_2026-01-01_10-00-00/sub/events.json")), secrets_line.toUtf8());
    write_bytes(root.data(QStringLiteral("openai_api_key.dpapi")), "blob");
    write_bytes(root.data(QStringLiteral("browser_profile/Default/Cookies")), kCookie);
    write_bytes(root.data(QStringLiteral("browser_profile_1a2b/Default/Cookies")), kCookie);
    VLOG_INFO(manager->logger(), "LEAK | %s", secrets_line);

    const QString path = manager->create_report(QStringLiteral("Отчёт по запросу"),
                                                QStringLiteral("Traceback\nRuntimeError: token=%1").arg(QLatin1String(kOpenAiKey)));
    EXPECT_EQ(path, manager->report_path);
    int code = -1;
    const QString test_output = run_tool(QStringLiteral("unzip"), {QStringLiteral("-t"), path}, &code);
    EXPECT_EQ(code, 0) << test_output.toStdString();

    const QStringList entries = zip_entries(path);
    const QStringList expected_first = {QStringLiteral("automation_state.json"), QStringLiteral("browser_diagnostics/browser_2026-01-01_10-00-00/sub/events.json"),
                                        QStringLiteral("browser_diagnostics/metadata_dom_last/page.html"), QStringLiteral("environment.json"),
                                        QStringLiteral("installed_packages.txt")};
    for (const QString& name : expected_first) EXPECT_TRUE(entries.contains(name)) << name.toStdString() << "\n" << test_output.toStdString();
    EXPECT_EQ(entries.first(), QStringLiteral("automation_state.json"));
    EXPECT_EQ(entries.last(), QStringLiteral("ОТЧЁТ.txt"));
    EXPECT_TRUE(entries.contains(QStringLiteral("logs/older.log")));
    EXPECT_TRUE(entries.contains(QStringLiteral("logs/setup.log")));
    EXPECT_FALSE(entries.contains(QStringLiteral("logs/ignored.log")));
    EXPECT_TRUE(entries.contains(QStringLiteral("project_tree.txt")));
    EXPECT_TRUE(entries.contains(QStringLiteral("settings_sanitized.json")));

    for (const QString& entry : entries) {
        const QByteArray bytes = zip_content(path, entry);
        for (const char* secret : {kOpenAiKey, kGoogleKey, kBearer, kCookie, "Zq9XvLm2Rt7YpW4sKd8NbQ1c", "Hk3pQ9zLmW2xRt"}) {
            EXPECT_FALSE(bytes.contains(secret)) << secret << " leaked in " << entry.toStdString();
        }
    }
    const QString tree = QString::fromUtf8(zip_content(path, QStringLiteral("project_tree.txt")));
    EXPECT_FALSE(tree.contains(QStringLiteral("browser_profile")));
    EXPECT_FALSE(tree.contains(QStringLiteral("openai_api_key.dpapi")));
    EXPECT_TRUE(tree.contains(QStringLiteral("data/settings.json | ")));
    const Json settings = parse_json_utf8(zip_content(path, QStringLiteral("settings_sanitized.json")).toStdString());
    EXPECT_EQ(settings["openai_api_key"], "<REDACTED>");
    EXPECT_EQ(settings["max_tokens"], "<REDACTED>");
    EXPECT_EQ(settings["ui_language"], "ru");

    const QString summary = QString::fromUtf8(zip_content(path, QStringLiteral("ОТЧЁТ.txt")));
    const QStringList lines = summary.split(QLatin1Char('\n'));
    EXPECT_EQ(lines[0], QStringLiteral("Vorlenta Localizer — отчёт для поддержки"));
    EXPECT_EQ(lines[5], QStringLiteral("Причина: Отчёт по запросу"));
    EXPECT_EQ(lines[14], QStringLiteral("ОШИБКА / TRACEBACK:"));
    EXPECT_TRUE(summary.contains(QStringLiteral("RuntimeError: token=sk-<REDACTED>")));
    EXPECT_TRUE(summary.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(log().contains(QStringLiteral("DIAGNOSTIC REPORT REQUESTED | reason=Отчёт по запросу")));
    EXPECT_TRUE(log().contains(QStringLiteral("DIAGNOSTIC REPORT CREATED/REPLACED | ") + path));
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral(".logs.zip.tmp"))));
}

TEST_F(ReportTest, ArchiveSetsTheUtf8FlagOnlyForNonAsciiNames) {
    const QString path = manager->create_report(QStringLiteral("flags"));
    const QByteArray zip = read_bytes(path);
    int checked = 0;
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        const auto u16 = [&](qsizetype o) { return static_cast<quint8>(zip[at + o]) | (static_cast<quint8>(zip[at + o + 1]) << 8); };
        const int flags = u16(8), method = u16(10), name_length = u16(28);
        const QByteArray name = zip.mid(at + 46, name_length);
        const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<quint8>(c) < 0x80; });
        EXPECT_EQ((flags & 0x0800) != 0, !ascii) << name.constData();
        EXPECT_EQ(method, 8);
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

TEST_F(ReportTest, EmptyErrorGivesFourteenLinesAndBadSettingsGiveTheErrorFile) {
    write_bytes(root.data(QStringLiteral("settings.json")), "{broken");
    write_bytes(root.file(QStringLiteral(".logs.zip.tmp")), "left by a crash");
    const QString path = manager->create_report(QStringLiteral("x"));
    const QString summary = QString::fromUtf8(zip_content(path, QStringLiteral("ОТЧЁТ.txt")));
    EXPECT_EQ(summary.count(QLatin1Char('\n')), 13);
    EXPECT_TRUE(summary.endsWith(QStringLiteral("содержимое node_modules.\n")));
    const QStringList entries = zip_entries(path);
    EXPECT_TRUE(entries.contains(QStringLiteral("settings_read_error.txt")));
    EXPECT_FALSE(entries.contains(QStringLiteral("settings_sanitized.json")));
    EXPECT_FALSE(entries.contains(QStringLiteral("automation_state.json")));
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral(".logs.zip.tmp"))));
}

TEST_F(ReportTest, CaptureFilesOfAnyExtensionAreMaskedBinariesListedAndProxyPasswordsMasked) {
    const QString capture = QStringLiteral("diagnostics/browser_2026-01-01_10-00-00/");
    const QByteArray bearer_line = QByteArray("headers.Authorization = 'Bearer ") + kBearer + "';\n";
    write_bytes(root.data(capture + QStringLiteral("trace.js")), bearer_line);
    write_bytes(root.data(capture + QStringLiteral("network.har.part")), QByteArray("cookie=") + kCookie + "\n");
    // A network capture: a header as a name/value pair, and the request's cookie list.
    write_bytes(root.data(capture + QStringLiteral("network.har")),
                R"({"log": {"entries": [{"request": {"headers": [{"name": "cookie", "value": "__Secure-3PSID=g.a000Pk7Hx; HSID=AqZ81"}],
                    "cookies": [{"name": "LOGIN_INFO", "value": "AFmmF2swRQ"}]}}]}})");
    write_bytes(root.data(capture + QStringLiteral("screenshot.png")), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + kBearer);
    write_bytes(root.data(QStringLiteral("settings.json")),
                R"({"proxy": "http://alice:Pr0xyS3cret@10.0.0.5:3128", "proxy_server": "bob:Hunter2Pass@proxy.lan:8080",
                    "channel_url": "https://www.youtube.com/@somechannel", "note": "mail me at x@y.test"})");

    const QString path = manager->create_report(QStringLiteral("capture"));
    const QStringList entries = zip_entries(path);
    const QString folder = QStringLiteral("browser_diagnostics/browser_2026-01-01_10-00-00/");
    ASSERT_TRUE(entries.contains(folder + QStringLiteral("trace.js"))) << entries.join(QLatin1Char(' ')).toStdString();
    const QByteArray trace = zip_content(path, folder + QStringLiteral("trace.js"));
    EXPECT_TRUE(trace.startsWith("headers.Authorization = ") && trace.contains("<REDACTED>")) << trace.constData();
    EXPECT_EQ(zip_content(path, folder + QStringLiteral("network.har.part")), QByteArray("cookie=<REDACTED>\n"));
    EXPECT_TRUE(zip_content(path, folder + QStringLiteral("network.har")).contains(R"("name": "cookie", "value": "<REDACTED>")"));
    EXPECT_FALSE(entries.contains(folder + QStringLiteral("screenshot.png")));
    const QString listed = QString::fromUtf8(zip_content(path, QString::fromLatin1(NOT_COPIED_LIST_NAME)));
    EXPECT_TRUE(listed.contains(folder + QStringLiteral("screenshot.png | 66 bytes"))) << listed.toStdString();
    for (const QString& entry : entries) {
        const QByteArray bytes = zip_content(path, entry);
        for (const char* secret : {kBearer, "Hk3pQ9zLmW2xRt", "Pr0xyS3cret", "Hunter2Pass", "g.a000Pk7Hx", "AqZ81", "AFmmF2swRQ"}) {
            EXPECT_FALSE(bytes.contains(secret)) << secret << " leaked in " << entry.toStdString();
        }
    }
    const Json settings = parse_json_utf8(zip_content(path, QStringLiteral("settings_sanitized.json")).toStdString());
    EXPECT_EQ(settings["proxy"], "http://alice:<REDACTED>@10.0.0.5:3128");
    EXPECT_EQ(settings["proxy_server"], "bob:<REDACTED>@proxy.lan:8080");
    EXPECT_EQ(settings["channel_url"], "https://www.youtube.com/@somechannel");
    EXPECT_EQ(settings["note"], "mail me at x@y.test");
}

// Session cookies and credentials in the shapes logs and captures hold them: the report keeps none of
// them, and its masked .har and .json captures are still JSON with their other members.
TEST_F(ReportTest, PlantedSecretsOfEveryShapeStayOutOfTheReportAndCapturesStayJson) {
    std::vector<QByteArray> secrets;
    for (int i = 0; i < 16; ++i) secrets.push_back("Qz7xLp2Mv9Rt" + QByteArray::number(100 + i) + "Kq");
    const auto secret = [&](int i) { return secrets[static_cast<size_t>(i)]; };
    const QString capture = QStringLiteral("diagnostics/browser_2026-01-01_10-00-00/");
    VLOG_INFO(manager->logger(), "JAR | SAPISID=\"%s\"", QString::fromLatin1(secret(0)));
    write_bytes(root.data(capture + QStringLiteral("cookies.txt")),
                ".youtube.com\tTRUE\t/\tTRUE\t1767225600\tSAPISID\t" + secret(1) + "\n.youtube.com\tTRUE\t/\tTRUE\t1767225600\t__Secure-3PSIDTS\t" +
                    secret(2) + "\nSAPISID: " + secret(3) + "\n");
    write_bytes(root.data(capture + QStringLiteral("trace.js")), "cookies = [{\"name\":\"__Secure-3PSIDCC\",\"value\":\"" + secret(4) + "\"}];\n");
    // A compact capture: a masked value must not take the rest of the document along.
    const QByteArray har =
        R"({"log":{"entries":[{"request":{"url":"https://www.youtube.com/youtubei/v1/x?alt=json&access_token=)" + secret(5) +
        R"(","method":"POST","queryString":[{"name":"access_token","value":"ya29.)" + secret(6) +
        R"("}],"headers":[{"name":"X-Goog-Api-Key","value":")" + secret(7) + R"("},{"name":"x-youtube-identity-token","value":")" +
        secret(8) + R"("},{"name":"Authorization","value":"SAPISIDHASH )" + secret(9) + R"("}],"cookies":[{"name":"SIDCC","value":")" +
        secret(10) + R"("}],"postData":{"mimeType":"application/json","text":"{\"password\":\")" + secret(11) +
        R"(\",\"n\":1}"}},"response":{"content":{"text":"{\"access_token\":\"ya29.)" + secret(12) +
        R"(\"}\r\nCookie: SID=)" + secret(13) + R"("}},"comment":"keep me"}]}})";
    ASSERT_TRUE(Json::accept(har.toStdString()));
    write_bytes(root.data(capture + QStringLiteral("network.har")), har);
    write_bytes(root.data(capture + QStringLiteral("events.json")),
                R"({
  "message": "JAR | SAPISID=\")" + secret(14) + R"(\"",
  "url": "https://h/p?token=)" + secret(15) + R"(",
  "c": "keep me"
})");

    const QString path = manager->create_report(QStringLiteral("plants"));
    const QStringList entries = zip_entries(path);
    const QString folder = QStringLiteral("browser_diagnostics/browser_2026-01-01_10-00-00/");
    for (const char* name : {"cookies.txt", "trace.js", "network.har", "events.json"}) {
        ASSERT_TRUE(entries.contains(folder + QLatin1String(name))) << name << " " << entries.join(QLatin1Char(' ')).toStdString();
    }
    for (const QString& entry : entries) {
        const QByteArray bytes = zip_content(path, entry);
        for (const QByteArray& planted : secrets) EXPECT_FALSE(bytes.contains(planted)) << planted.constData() << " leaked in " << entry.toStdString();
    }
    for (const char* name : {"network.har", "events.json"}) {
        const QByteArray masked = zip_content(path, folder + QLatin1String(name));
        ASSERT_TRUE(Json::accept(masked.toStdString())) << name << ": " << masked.constData();
        EXPECT_TRUE(masked.contains("keep me")) << name;
    }
    const Json entry = parse_json_utf8(zip_content(path, folder + QStringLiteral("network.har")).toStdString())["log"]["entries"][0];
    EXPECT_EQ(entry["request"]["method"], "POST");
    EXPECT_EQ(entry["request"]["queryString"][0]["value"], "<REDACTED>");
    EXPECT_EQ(entry["request"]["postData"]["text"], R"({"password":"<REDACTED>","n":1})");
}

// The shapes a scheme word, a cookie export, a script, a cookie jar in a string and a capture of a
// capture give session cookies: planted in a session log, a .har and a .json, none reaches logs.zip.
TEST_F(ReportTest, CookieExportsScriptsJarTextsAndCapturesOfCapturesStayOutOfTheReport) {
    std::vector<QByteArray> secrets;
    for (int i = 0; i < 15; ++i) secrets.push_back("Wm4tRk8Zq" + QByteArray::number(200 + i) + "Jx");
    const auto secret = [&](int i) { return QString::fromLatin1(secrets[static_cast<size_t>(i)]); };
    VLOG_INFO(manager->logger(), "AUTH | Bearer SAPISID=\"%s\" | bearer __Secure-1PSIDTS: %s", secret(0), secret(1));
    VLOG_INFO(manager->logger(), "COOKIES | {\"value\":\"%s\",\"name\":\"SAPISID\"} {name:'SID',value:'%s'}", secret(2), secret(3));
    const Json cookie_export = Json::array({Json{{"domain", ".youtube.com"}, {"hostOnly", false}, {"httpOnly", true},
                                                 {"name", "__Secure-3PSID"}, {"path", "/"}, {"secure", true}, {"value", to_utf8(secret(4))}}});
    const Json inner = Json{{"password", to_utf8(secret(5))}, {"cookies", Json::array({Json{{"name", "SIDCC"}, {"path", "/"}, {"value", to_utf8(secret(6))}}})}};
    const Json har{{"log", Json{{"entries", Json::array({Json{
        {"request", Json{{"method", "POST"}, {"cookies", cookie_export},
                         {"postData", Json{{"text", dump_json(Json{{"text", dump_json(inner, JsonStyle::Compact)}}, JsonStyle::Compact)}}}}},
        {"response", Json{{"content", Json{{"text", to_utf8(QStringLiteral(".youtube.com\tTRUE\t/\tTRUE\t0\tSAPISID\t") + secret(7) + QStringLiteral("\n"))}}}}},
        {"comment", "keep me"}}})}}}};
    const QString capture = QStringLiteral("diagnostics/browser_2026-01-02_10-00-00/");
    write_bytes(root.data(capture + QStringLiteral("network.har")), QByteArray::fromStdString(har.dump(2)));
    const Json events{{"script", to_utf8(QStringLiteral("document.cookie; c=[{name:'SAPISID',value:'") + secret(8) + QStringLiteral("'}]"))},
                      {"jar", to_utf8(QStringLiteral("x\tTRUE\t/\tTRUE\t0\t__Secure-3PSID\t") + secret(9) + QStringLiteral("\n"))},
                      {"export", dump_json(cookie_export, JsonStyle::Compact)},
                      {"twice", dump_json(Json{{"text", dump_json(Json{{"name", "SID"}, {"value", to_utf8(secret(10))}}, JsonStyle::Compact)}}, JsonStyle::Compact)},
                      {"reversed", Json::array({Json{{"value", to_utf8(secret(11))}, {"name", "HSID"}}})},
                      {"c", "keep me"}};
    write_bytes(root.data(capture + QStringLiteral("events.json")), QByteArray::fromStdString(events.dump()));

    const QString path = manager->create_report(QStringLiteral("plants"));
    const QStringList entries = zip_entries(path);
    const QString folder = QStringLiteral("browser_diagnostics/browser_2026-01-02_10-00-00/");
    for (const char* name : {"network.har", "events.json"}) {
        ASSERT_TRUE(entries.contains(folder + QLatin1String(name))) << name << " " << entries.join(QLatin1Char(' ')).toStdString();
        const QByteArray masked = zip_content(path, folder + QLatin1String(name));
        ASSERT_TRUE(Json::accept(masked.toStdString())) << name << ": " << masked.constData();
        EXPECT_TRUE(masked.contains("keep me")) << name;
    }
    bool session_log = false;
    for (const QString& entry : entries) {
        const QByteArray bytes = zip_content(path, entry);
        session_log = session_log || bytes.contains("COOKIES | ");
        for (const QByteArray& planted : secrets) EXPECT_FALSE(bytes.contains(planted)) << planted.constData() << " leaked in " << entry.toStdString();
    }
    EXPECT_TRUE(session_log);  // the session log went into the report
}

// Capitalised and bare cookie objects, a colon listing, a folded Cookie header, URL-encoded cookie
// strings and XML attributes: planted in a session log, a .har and a .json, none reaches logs.zip,
// and the prose beside them comes back as it was.
TEST_F(ReportTest, CookieListingsFoldedHeadersEncodedStringsAndAttributesStayOutOfTheReport) {
    std::vector<QByteArray> secrets;
    for (int i = 0; i < 21; ++i) secrets.push_back("Vb5nQx" + QByteArray::number(300 + i) + "Tz");
    const auto secret = [&](int i) { return QString::fromLatin1(secrets[static_cast<size_t>(i)]); };
    const auto utf8 = [&](const QString& text) { return to_utf8(text); };
    VLOG_INFO(manager->logger(), "EXPORT | {\"Name\":\"SAPISID\",\"Value\":\"%s\",\"Domain\":\".youtube.com\"} | {\"name\":\"__Secure-3PSID\",\"value\":g.a000%s}",
              secret(0), secret(1));
    VLOG_INFO(manager->logger(), "LISTING | cookies: SID: g.a000%s; HSID: x\nHSID: a\nSID: g.a000%s\nSAPISID: b", secret(2), secret(3));
    VLOG_INFO(manager->logger(), "HEADERS | Cookie: PREF=f1;\n OSID=%s", secret(4));
    VLOG_INFO(manager->logger(), "URL | https://h/?c=SAPISID%%3D%s%%3B%%20HSID%%3Dx&h=Cookie%%3A%%20PREF%%3Df1%%3B%%20SAPISID%%3D%s", secret(5), secret(6));
    VLOG_INFO(manager->logger(), "XML | <cookie name=\"SAPISID\" value=\"%s\"/>", secret(7));

    const QString prose = QStringLiteral("Give it to the\nbearer 10km away.");
    const Json har{{"log", Json{{"entries", Json::array({Json{
        {"request", Json{{"method", "GET"}, {"url", utf8(QStringLiteral("https://www.youtube.com/?c=SAPISID%3D") + secret(8) + QStringLiteral("%3B%20HSID%3Dx"))},
                         {"headers", Json::array({Json{{"name", "x-c"}, {"value", utf8(QStringLiteral("Cookie%3A%20PREF%3Df1%3B%20SAPISID%3D") + secret(9))}}})},
                         {"cookies", Json::array({Json{{"Name", "SID"}, {"Value", utf8(secret(10))}}})},
                         {"postData", Json{{"text", utf8(QStringLiteral("HSID: a\nSID: g.a000") + secret(11) + QStringLiteral("\nSAPISID: b"))}}}}},
        {"response", Json{{"content", Json{{"text", utf8(QStringLiteral("Cookie: PREF=f1;\r\n OSID=") + secret(12) + QStringLiteral("\r\nHost: y <cookie name=\"SAPISID\" value=\"") +
                                                          secret(13) + QStringLiteral("\"/> {\"name\":\"__Secure-3PSID\",\"value\":g.a000") + secret(14) + QStringLiteral("}"))}}}}},
        {"comment", utf8(prose)}}})}}}};
    const QString capture = QStringLiteral("diagnostics/browser_2026-01-03_10-00-00/");
    write_bytes(root.data(capture + QStringLiteral("network.har")), QByteArray::fromStdString(har.dump(2)));
    const Json events{{"export", Json::array({Json{{"Name", "SAPISID"}, {"Value", utf8(secret(15))}, {"Domain", ".youtube.com"}}})},
                      {"bare", utf8(QStringLiteral("{name:'SID',value:g.a000") + secret(16) + QStringLiteral("}"))},
                      {"listing", utf8(QStringLiteral("cookies: SID: g.a000") + secret(17) + QStringLiteral("; HSID: x"))},
                      {"folded", utf8(QStringLiteral("Cookie: PREF=f1;\n\tLSID=") + secret(18))},
                      {"url", utf8(QStringLiteral("https://h/?c=Cookie%3A%20SAPISID%3D") + secret(19))},
                      {"xml", utf8(QStringLiteral("<Cookie Name=\"HSID\" Value=\"") + secret(20) + QStringLiteral("\"/>"))},
                      {"prose", utf8(prose)},
                      {"account", "User SID: S-1-5-21-1004336348-1177238915-682003330-512"},
                      {"network", "Wi-Fi SSID: HomeNetwork5G"},
                      {"words", "name: Bob, value: 12"},
                      {"form", Json::array({Json{{"name", "password"}, {"value", ""}}})}};
    write_bytes(root.data(capture + QStringLiteral("events.json")), QByteArray::fromStdString(events.dump()));

    const QString path = manager->create_report(QStringLiteral("plants"));
    const QStringList entries = zip_entries(path);
    const QString folder = QStringLiteral("browser_diagnostics/browser_2026-01-03_10-00-00/");
    bool session_log = false;
    for (const QString& entry : entries) {
        const QByteArray bytes = zip_content(path, entry);
        session_log = session_log || bytes.contains("LISTING | ");
        for (const QByteArray& planted : secrets) EXPECT_FALSE(bytes.contains(planted)) << planted.constData() << " leaked in " << entry.toStdString();
    }
    EXPECT_TRUE(session_log);  // the session log went into the report
    for (const char* name : {"network.har", "events.json"}) {
        ASSERT_TRUE(entries.contains(folder + QLatin1String(name))) << name << " " << entries.join(QLatin1Char(' ')).toStdString();
        ASSERT_TRUE(Json::accept(zip_content(path, folder + QLatin1String(name)).toStdString())) << name;
    }
    const Json masked_har = parse_json_utf8(zip_content(path, folder + QStringLiteral("network.har")).toStdString());
    EXPECT_EQ(masked_har["log"]["entries"][0]["comment"], utf8(prose));
    const Json masked = parse_json_utf8(zip_content(path, folder + QStringLiteral("events.json")).toStdString());
    for (const char* key : {"prose", "account", "network", "words", "form"}) EXPECT_EQ(masked[key], events[key]) << key;
}

// One secret of each family (a scheme's token, a credential, a folded header, a cookie listing, a
// cookie string encoded twice, XML elements, a tuple, upper-case keys, a multipart field, a bare
// Google token, a URL's token), planted in a session log, a .har, a .json, settings.json and the
// automation state, and named values in the parsed files: none reaches logs.zip.
TEST_F(ReportTest, EveryFamilyPlantedInEveryFileStaysOutOfTheReport) {
    const char* const shapes[] = {
        "Bearer %1",
        "password: %1",
        "Cookie:\n PREF=f1; OSID=%1",
        "NID: abc; SID: %1",
        "c=SAPISID%253D%1&x=1",
        "<cookie><name>SAPISID</name><value>%1</value></cookie>",
        "(\"SID\", \"%1\")",
        "{\"NAME\":\"SID\",\"VALUE\":\"%1\"}",
        "--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n%1\r\n--b--",
        "ya29.%1",
        "https://h/?access_token=%1",
        "name: SID\nvalue: %1",
        "[[\"SAPISID\",\"%1\"]]",
        "{\"name\":\"OSID\",\"value\":\"%1\"}",
        "Bearer a=Authorization%3A+Bearer+%1",
    };
    std::vector<QByteArray> secrets;
    // The texts of every shape, each with a secret of its own.
    const auto plant = [&](const char* shape) {
        secrets.push_back("Wq8Lp" + QByteArray::number(static_cast<int>(secrets.size()) + 100) + "Mn4Rt7Ys2Xv9Kd");
        return QString::fromUtf8(shape).arg(QString::fromLatin1(secrets.back()));
    };
    const auto planted_texts = [&]() {
        Json texts = Json::array();
        for (const char* shape : shapes) texts.push_back(to_utf8(plant(shape)));
        return texts;
    };
    const auto named_values = [&]() {
        return Json{{"jar", Json::array({Json{{"name", "SAPISID"}, {"value", to_utf8(plant("%1"))}, {"domain", ".youtube.com"}}})},
                    {"last", Json{{"NAME", "SID"}, {"VALUE", to_utf8(plant("%1"))}}},
                    {"pairs", Json::array({Json{{"key", "__Secure-3PSID"}, {"val", to_utf8(plant("%1"))}}})},
                    {"jar_pairs", Json::array({Json::array({"SAPISID", to_utf8(plant("%1"))}), Json::array({"LSID", to_utf8(plant("%1"))})})}};
    };
    for (const char* shape : shapes) VLOG_INFO(manager->logger(), "PLANT | %s", plant(shape));
    const Json har{{"log", Json{{"entries", Json::array({Json{
        {"request", Json{{"method", "POST"}, {"url", "https://www.youtube.com/"}, {"postData", Json{{"text", to_utf8(plant(shapes[8]))}}}}},
        {"response", Json{{"content", Json{{"text", planted_texts().dump()}}}}},
        {"comment", planted_texts()}}})}}}};
    const QString capture = QStringLiteral("diagnostics/browser_2026-01-04_10-00-00/");
    write_bytes(root.data(capture + QStringLiteral("network.har")), QByteArray::fromStdString(har.dump(2)));
    write_bytes(root.data(capture + QStringLiteral("events.json")), QByteArray::fromStdString(Json{{"texts", planted_texts()}, {"named", named_values()}}.dump()));
    Json settings = named_values();
    settings["ui_language"] = "ru";
    settings["notes"] = planted_texts();
    write_bytes(root.data(QStringLiteral("settings.json")), QByteArray::fromStdString(settings.dump(2)));
    Json state = named_values();
    state["video_id"] = "abc";
    state["updated_at"] = "2026-01-01T00:00:00";
    state["log"] = planted_texts();
    write_bytes(root.data(QStringLiteral("automation_state.json")), QByteArray::fromStdString(state.dump()));

    const QString path = manager->create_report(QStringLiteral("plants"));
    const QStringList entries = zip_entries(path);
    for (const char* name : {"settings_sanitized.json", "automation_state.json", "browser_diagnostics/browser_2026-01-04_10-00-00/network.har",
                             "browser_diagnostics/browser_2026-01-04_10-00-00/events.json"}) {
        EXPECT_TRUE(entries.contains(QLatin1String(name))) << name;
    }
    bool session_log = false;
    for (const QString& entry : entries) {
        const QByteArray bytes = zip_content(path, entry);
        session_log = session_log || bytes.contains("PLANT | ");
        for (const QByteArray& planted : secrets) EXPECT_FALSE(bytes.contains(planted)) << planted.constData() << " leaked in " << entry.toStdString();
    }
    EXPECT_TRUE(session_log);
    EXPECT_EQ(parse_json_utf8(zip_content(path, QStringLiteral("settings_sanitized.json")).toStdString())["ui_language"], "ru");
}

// Secrets in the shapes an escape or an encoding hides, planted in a .json export, a .har capture, a
// TOML file and a mail: a key after an escaped break, an OAuth redirect in a parameter, a form body
// inside a payload inside the capture, a cookies table, a header after a soft break. None reaches
// logs.zip, and the captures stay JSON with their other strings as they were.
TEST_F(ReportTest, EscapedAndEncodedSecretsInPlantedFilesStayOutOfTheReport) {
    std::vector<QByteArray> secrets;
    const auto plant = [&](const char* shape) {
        secrets.push_back("Vq3Jt" + QByteArray::number(static_cast<int>(secrets.size()) + 10) + "Xw8Pz5Kb1Lm6Nc");
        return to_utf8(QString::fromUtf8(shape).arg(QString::fromLatin1(secrets.back())));
    };
    const Json exported{{"errors", Json::array({plant("bad key\nsk-%1"), plant("x\r\nsk-None-%1"), plant("x\tsk-ant-%1")})},
                        {"nested", Json{{"body", plant("x\\nsk-%1")}}.dump()},
                        {"note", "token bucket refilled"}};
    const Json har{{"log", Json{{"entries", Json::array({Json{
        {"request", Json{{"url", plant("https://h/login?next=https%3A%2F%2Fx%2Fcb%23access_token%3D%1%26state%3D1")},
                         {"postData", Json{{"text", Json{{"body", plant("--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n%1\r\n--b--")}}.dump()}}}}},
        {"response", Json{{"content", Json{{"text", Json::array({plant("Cookie: a=1; SID=%1"), "keep this line"}).dump()}}}}},
        {"comment", Json::array({plant("Cookie: PREF=f1; SID=%1"), "keep this line", "token bucket refilled", "next line"})}}})}}}};
    const QString capture = QStringLiteral("diagnostics/browser_2026-01-05_10-00-00/");
    write_bytes(root.data(capture + QStringLiteral("export.json")), QByteArray::fromStdString(exported.dump()));
    write_bytes(root.data(capture + QStringLiteral("network.har")), QByteArray::fromStdString(har.dump(1)));
    write_bytes(root.data(capture + QStringLiteral("settings.toml")),
                QByteArray::fromStdString(plant("[cookies]\nSAPISID = \"%1\"\nNID = \"1\"\n\n") + plant("[database]\npassword = \"%1\"\nhost = \"h\"\n") +
                                          plant("session = { NID = \"1\", __Secure-3PSID = \"%1\" }\n")));
    write_bytes(root.data(capture + QStringLiteral("mail.eml")),
                QByteArray::fromStdString(plant("Cookie: PREF=f1; SID=abcdef=\r\n%1; HSID=x\r\n") + plant("Authorization: Bearer q7=\r\n%1\r\n\r\nbody\r\n")));

    const QString path = manager->create_report(QStringLiteral("escapes"));
    const QStringList entries = zip_entries(path);
    const QString folder = QStringLiteral("browser_diagnostics/browser_2026-01-05_10-00-00/");
    for (const char* name : {"export.json", "network.har", "settings.toml", "mail.eml"}) {
        EXPECT_TRUE(entries.contains(folder + QLatin1String(name))) << name << " " << entries.join(QLatin1Char(' ')).toStdString();
    }
    for (const QString& entry : entries) {
        const QByteArray bytes = zip_content(path, entry);
        for (const QByteArray& planted : secrets) EXPECT_FALSE(bytes.contains(planted)) << planted.constData() << " leaked in " << entry.toStdString();
        if (entry.endsWith(QStringLiteral(".json")) || entry.endsWith(QStringLiteral(".har"))) {
            EXPECT_TRUE(Json::accept(bytes.toStdString())) << entry.toStdString();
        }
    }
    const Json masked_har = parse_json_utf8(zip_content(path, folder + QStringLiteral("network.har")).toStdString());
    const Json& entry = masked_har["log"]["entries"][0];
    EXPECT_EQ(entry["comment"][1], "keep this line");
    EXPECT_EQ(entry["comment"][2], "token bucket refilled");
    EXPECT_EQ(entry["comment"][3], "next line");
    const Json response = parse_json_utf8(entry["response"]["content"]["text"].get<std::string>());
    EXPECT_EQ(response[1], "keep this line");
    const Json payload = parse_json_utf8(entry["request"]["postData"]["text"].get<std::string>());
    EXPECT_TRUE(payload["body"].get<std::string>().starts_with("--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n"));
    const Json masked_export = parse_json_utf8(zip_content(path, folder + QStringLiteral("export.json")).toStdString());
    EXPECT_EQ(masked_export["note"], "token bucket refilled");
    EXPECT_TRUE(parse_json_utf8(masked_export["nested"].get<std::string>()).is_object());
}

TEST_F(ReportTest, LockedReportIsRetriedTwelveTimesThenTheErrorReachesTheCaller) {
    const QString first = manager->create_report(QStringLiteral("first"));
    const QByteArray previous = read_bytes(first);
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps guard(ops);
    ops->fail(FaultyFileOps::Op::Replace, QStringLiteral("logs.zip"), -1, "sharing violation");
    EXPECT_THROW(manager->create_report(QStringLiteral("locked")), FileOpError);
    EXPECT_EQ(log().count(QStringLiteral("REPORT REPLACE RETRY | attempt=")), 12);
    EXPECT_TRUE(log().contains(QStringLiteral("REPORT REPLACE RETRY | attempt=12 | error=")));
    EXPECT_EQ(clock.sleeps().size(), 12u);
    EXPECT_EQ(read_bytes(first), previous);
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral(".logs.zip.tmp"))));

    ops->clear();
    ops->fail(FaultyFileOps::Op::Replace, QStringLiteral("logs.zip"), 3, "sharing violation");
    EXPECT_EQ(manager->create_report(QStringLiteral("released")), first);
    EXPECT_EQ(log().count(QStringLiteral("REPORT REPLACE RETRY | attempt=")), 15);
}

TEST_F(ReportTest, ConcurrentRequestsRunOneAfterTheOther) {
    for (int i = 0; i < 3; ++i) write_bytes(root.data(QStringLiteral("logs/big_%1.log").arg(i)), QByteArray(2 << 20, 'x'));
    QString a, b;
    std::atomic<int> ready{0};
    auto request = [&](const QString& reason, QString& path) {
        ++ready;
        while (ready < 2) std::this_thread::yield();
        path = manager->create_report(reason);
    };
    std::thread other([&] { request(QStringLiteral("thread"), a); });
    request(QStringLiteral("main"), b);
    other.join();
    EXPECT_EQ(a, manager->report_path);
    EXPECT_EQ(b, manager->report_path);
    // One whole report after the other, never two at once.
    const QRegularExpression events(QStringLiteral("DIAGNOSTIC REPORT (REQUESTED \\| reason=(\\w+)|CREATED/REPLACED)"));
    QStringList order;
    for (auto it = events.globalMatch(log()); it.hasNext();) {
        const auto m = it.next();
        order << (m.captured(2).isEmpty() ? QStringLiteral("done") : m.captured(2));
    }
    ASSERT_EQ(order.size(), 4) << order.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(order[1], QStringLiteral("done"));
    EXPECT_EQ(order[3], QStringLiteral("done"));
    EXPECT_NE(order[0], order[2]);
    // logs.zip holds the report that was built second.
    const QString summary = QString::fromUtf8(zip_content(manager->report_path, QStringLiteral("ОТЧЁТ.txt")));
    EXPECT_TRUE(summary.contains(QStringLiteral("\nПричина: ") + order[2] + QLatin1Char('\n'))) << summary.toStdString();
    int code = -1;
    run_tool(QStringLiteral("unzip"), {QStringLiteral("-tq"), a}, &code);
    EXPECT_EQ(code, 0);
}

TEST_F(ReportTest, ProcessRowsAreWrittenAndExplorerGetsOneLineEach) {
    manager->set_report_process_rows([](const QStringList& names) {
        EXPECT_TRUE(names.contains(QStringLiteral("chrome.exe")));
        return Json::array({Json{{"pid", 10}, {"name", "explorer"}, {"working_set_bytes", 10485760}, {"private_bytes", nullptr},
                                 {"handles", 5}, {"threads", 2}},
                            Json{{"pid", 11}, {"name", "Explorer"}, {"working_set_bytes", 1048576}, {"private_bytes", 2097152},
                                 {"handles", 7}, {"threads", 3}},
                            Json{{"pid", 12}, {"name", "chrome"}}});
    });
    const QString path = manager->create_report(QStringLiteral("p"));
    EXPECT_EQ(parse_json_utf8(zip_content(path, QStringLiteral("process_snapshot.json")).toStdString()).size(), 3u);
    EXPECT_TRUE(log().contains(QStringLiteral(
        "RESOURCE SNAPSHOT | process=explorer.exe | pid=10 | working_mb=10.0 | private_mb=0.0 | handles=5 | threads=2")));
    EXPECT_EQ(log().count(QStringLiteral("RESOURCE SNAPSHOT")), 2);
}

TEST_F(ReportTest, ProjectTreeHoldsTheFirst4000FilesInPathOrder) {
    // Every file in the state root so far (the session's logs), counted here by walking it.
    auto file_count = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path().toStdString())) {
            if (entry.is_regular_file()) ++count;
        }
        return count;
    };
    const int existing = file_count();
    ASSERT_GT(existing, 0);
    for (int i = 0; i < 3999 - existing; ++i) write_bytes(root.data(QStringLiteral("many/f%1.txt").arg(i, 4, 10, QLatin1Char('0'))), "1");
    const auto tree = [&] {
        return QString::fromUtf8(zip_content(manager->create_report(QStringLiteral("tree")), QStringLiteral("project_tree.txt")))
            .split(QLatin1Char('\n'));
    };
    const QString limit_line = QStringLiteral("... список ограничен 4000 файлами ...");
    QStringList rows = tree();
    EXPECT_EQ(rows.size(), 3999);
    EXPECT_FALSE(rows.contains(limit_line));
    EXPECT_TRUE(rows.contains(QRegularExpression(QStringLiteral("^data/many/f0000\\.txt \\| 1 bytes \\| mtime=\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))));

    // The report just made, logs.zip, is the 4000th file.
    ASSERT_EQ(file_count(), 4000);
    rows = tree();
    EXPECT_EQ(rows.size(), 4001);
    EXPECT_EQ(rows.last(), limit_line);
    EXPECT_TRUE(rows[3999].startsWith(QStringLiteral("logs.zip | "))) << rows[3999].toStdString();

    // One more: the last file in path order, logs.zip, is the one left out.
    write_bytes(root.data(QStringLiteral("many/f9999.txt")), "1");
    rows = tree();
    EXPECT_EQ(rows.size(), 4001);
    EXPECT_EQ(rows.last(), limit_line);
    EXPECT_TRUE(rows[3999].startsWith(QStringLiteral("data/many/f9999.txt | ")));
    EXPECT_FALSE(rows.join(QLatin1Char('\n')).contains(QStringLiteral("logs.zip")));
}

TEST_F(ReportTest, ProjectTreeRowsForFilesThatCannotBeReadAndForAListingThatFails) {
    // A link whose target is gone cannot give its size and time.
    write_bytes(root.data(QStringLiteral("b.txt")), "b");
    ASSERT_TRUE(QFile::link(root.data(QStringLiteral("gone.txt")), root.data(QStringLiteral("a_link.txt"))));
    const QString path = manager->create_report(QStringLiteral("stat"));
    const QStringList rows = QString::fromUtf8(zip_content(path, QStringLiteral("project_tree.txt"))).split(QLatin1Char('\n'));
    const qsizetype link_row = rows.indexOf(QStringLiteral("data/a_link.txt | STAT ERROR: No such file or directory"));
    ASSERT_GE(link_row, 0) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows[link_row + 1].startsWith(QStringLiteral("data/b.txt | 1 bytes | ")));  // the listing goes on

    // A folder that cannot be listed (no read access, say) ends the listing with its error.
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps guard(ops);
    ops->fail(FaultyFileOps::Op::List, root.data(QStringLiteral("logs")), -1, "Permission denied");
    const QString tree = QString::fromUtf8(zip_content(manager->create_report(QStringLiteral("list")), QStringLiteral("project_tree.txt")));
    EXPECT_EQ(tree, QStringLiteral("TREE ERROR: list failed for ") + root.data(QStringLiteral("logs")) + QStringLiteral(": Permission denied"));
}

TEST_F(ReportTest, AutomationStateThatCannotBeReadGivesItsErrorFile) {
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps guard(ops);
    ops->fail(FaultyFileOps::Op::MakeDirs, root.data(), -1, "Access is denied");
    const QString path = manager->create_report(QStringLiteral("state"));
    const QStringList entries = zip_entries(path);
    EXPECT_FALSE(entries.contains(QStringLiteral("automation_state.json")));
    EXPECT_EQ(zip_content(path, QStringLiteral("automation_state_read_error.txt")),
              (QStringLiteral("make folder failed for ") + root.data() + QStringLiteral(": Access is denied")).toUtf8());
}

TEST_F(ReportTest, EnvironmentFactsAreTheSameInTheLogAndTheReport) {
    const QString path = manager->create_report(QStringLiteral("env"));
    const Json env = parse_json_utf8(zip_content(path, QStringLiteral("environment.json")).toStdString());
    std::vector<std::string> keys;
    for (auto it = env.begin(); it != env.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"app_version", "session_id", "session_started_at", "report_created_at", "root_dir",
                                              "cwd", "runtime_version", "runtime_executable", "platform", "system", "release",
                                              "version", "machine", "processor", "pid", "cpu_count"}));
    const auto text = [&](const char* key) { return QString::fromStdString(env[key].get<std::string>()); };
    // One text for each fact: the session log's start lines say the same.
    EXPECT_TRUE(log().contains(QStringLiteral(" | runtime_version=") + text("runtime_version") + QStringLiteral(" | executable=")));
    EXPECT_TRUE(log().contains(QStringLiteral("| os=%1 %2 | release=%3 | machine=%4\n")
                                   .arg(text("system"), text("version"), text("release"), text("machine"))))
        << log().toStdString();
    // The release is the kernel's here, as the system reports it, and the processor is described, not
    // just its architecture.
    EXPECT_EQ(text("release"), run_tool(QStringLiteral("uname"), {QStringLiteral("-r")}).trimmed());
    EXPECT_EQ(text("machine"), run_tool(QStringLiteral("uname"), {QStringLiteral("-m")}).trimmed());
    EXPECT_NE(text("processor"), text("machine"));
    EXPECT_EQ(env["pid"], QCoreApplication::applicationPid());
    EXPECT_EQ(env["cpu_count"], QThread::idealThreadCount());

    // Every library this program is linked with, with the version it reports at run time.
    const QStringList packages = QString::fromUtf8(zip_content(path, QStringLiteral("installed_packages.txt"))).split(QLatin1Char('\n'));
    for (const QString& expected : {QStringLiteral("Qt==") + QString::fromLatin1(qVersion()),
                                    QStringLiteral("zlib==") + QString::fromLatin1(zlibVersion()),
                                    QStringLiteral("OpenSSL==") + QString::fromLatin1(OpenSSL_version(OPENSSL_VERSION_STRING)),
                                    QStringLiteral("nlohmann-json==%1.%2.%3").arg(NLOHMANN_JSON_VERSION_MAJOR).arg(NLOHMANN_JSON_VERSION_MINOR).arg(NLOHMANN_JSON_VERSION_PATCH),
                                    QStringLiteral("ICU==") + QStringLiteral(U_ICU_VERSION)}) {
        EXPECT_TRUE(packages.contains(expected)) << expected.toStdString() << "\n" << packages.join(QLatin1Char('\n')).toStdString();
    }
    QStringList sorted = packages;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    EXPECT_EQ(packages, sorted);
}

// --- collection and filters ------------------------------------------------------------------

TEST(ReportCollection, SensitivePathsAndPathOrder) {
    struct Case { const char* path; bool sensitive; };
    const Case cases[] = {{"data/browser_profile_3f2a/Default/Cookies", true}, {"data/OpenAI_API_Key.dpapi", true},
                          {"data/backup/cookies.json", true},  {"data/client_secret_2.json", true},
                          {"data/logs/session_x.log", false},  {"data/oauth_token.json.bak", false},
                          {"data/browser_profile", true},      {"node_modules/x.js", true},
                          {"data/settings.json", false}};
    for (const auto& c : cases) EXPECT_EQ(is_sensitive_report_path(QString::fromLatin1(c.path)), c.sensitive) << c.path;
    QStringList paths{QStringLiteral("logs.txt"), QStringLiteral("logs/b"), QStringLiteral("Logs/a"), QStringLiteral("logs"), QStringLiteral("ОТЧЁТ.txt"), QStringLiteral("installed_packages.txt"), QStringLiteral("installation/setup.log")};
    std::stable_sort(paths.begin(), paths.end(), path_order_less);
    EXPECT_EQ(paths, (QStringList{QStringLiteral("installation/setup.log"), QStringLiteral("installed_packages.txt"), QStringLiteral("logs"),
                                  QStringLiteral("Logs/a"), QStringLiteral("logs/b"), QStringLiteral("logs.txt"), QStringLiteral("ОТЧЁТ.txt")}));
}

TEST(ReportCollection, BoundedCopyKeepsTheTailMasksTextAndTurnsErrorsIntoFiles) {
    TempStateRoot root;
    const qint64 limit = 64;
    struct Case { const char* name; QByteArray content; QByteArray expected; };
    const QByteArray key = QByteArray("api_key=") + kOpenAiKey;
    const Case cases[] = {
        {"exact.log", QByteArray(limit - key.size(), 'a') + key, QByteArray(limit - key.size(), 'a') + "api_key=<REDACTED>"},
        {"over.LOG", "X" + QByteArray(limit - key.size(), 'a') + key, "[FILE TRUNCATED TO LAST BYTES]\n" + QByteArray(limit - key.size(), 'a') + "api_key=<REDACTED>"},
        {"DATA.JSON", "{\"k\": \"" + key + "\"}", "{\"k\": \"api_key=<REDACTED>\"}"},
        {"bad.txt", "ok \xff end", "ok \xef\xbf\xbd end"},
        // A text file is masked whatever its name: a rotated backup, a script captured with a page.
        {"session.log.1", key, "api_key=<REDACTED>"},
        {"trace.js", "var k = 1; // " + key, "var k = 1; // api_key=<REDACTED>"},
        {"no_extension", key + "\n", "api_key=<REDACTED>\n"},
        {"big.png", QByteArray(10, 'H') + QByteArray(limit, 'p'), "[FILE TRUNCATED TO LAST BYTES]\n" + QByteArray(limit, 'p')},
        // A secret that stands across the cut is masked whole: its tail never reaches the copy.
        {"cut_in_value.log", "lead " + key + " end\n" + QByteArray(34, 'f'),
         "[FILE TRUNCATED TO LAST BYTES]\n<REDACTED> end\n" + QByteArray(34, 'f')},
        {"cut_in_key_name.log", "lead " + key + " end\n" + QByteArray(22, 'f'),
         "[FILE TRUNCATED TO LAST BYTES]\n_key=<REDACTED> end\n" + QByteArray(22, 'f')},
        {"cut_in_bare_key.txt", QByteArray("lead ") + kOpenAiKey + " end\n" + QByteArray(37, 'f'),
         "[FILE TRUNCATED TO LAST BYTES]\n<REDACTED> end\n" + QByteArray(37, 'f')},
        {"bom.txt", "\xef\xbb\xbfline", "\xef\xbb\xbfline"},
        {"snapshot.json", R"({"cookies": [{"SID": "abc"}], "u": 1})", R"({"cookies": "<REDACTED>", "u": 1})"},
    };
    for (const auto& c : cases) {
        const QString source = root.file(QStringLiteral("src/") + QLatin1String(c.name));
        write_bytes(source, c.content);
        const QString destination = root.file(QStringLiteral("dst/") + QLatin1String(c.name));
        EXPECT_EQ(copy_limited(source, destination, limit), CopyOutcome::Copied) << c.name;
        EXPECT_EQ(read_bytes(destination), c.expected) << c.name;
    }
    // Binary content cannot be masked: it is not copied, small or large, whatever its name.
    const struct { const char* name; QByteArray content; } binaries[] = {
        {"small.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + key},
        {"big.bin", QByteArray(limit * 2, '\0') + key},
        {"latin1.log.1", QByteArray("\xe9t\xe9 \xe0 \xf1") + key},
    };
    for (const auto& b : binaries) {
        const QString source = root.file(QStringLiteral("src/") + QLatin1String(b.name));
        write_bytes(source, b.content);
        const QString destination = root.file(QStringLiteral("dst/") + QLatin1String(b.name));
        EXPECT_EQ(copy_limited(source, destination, limit), CopyOutcome::Binary) << b.name;
        EXPECT_FALSE(QFile::exists(destination)) << b.name;
        EXPECT_FALSE(QFile::exists(destination + QStringLiteral(".copy_error.txt"))) << b.name;
    }

    EXPECT_EQ(copy_limited(root.file(QStringLiteral("src/missing.log")), root.file(QStringLiteral("dst/missing.log")), limit),
              CopyOutcome::Failed);
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("dst/missing.log"))));
    EXPECT_FALSE(read_bytes(root.file(QStringLiteral("dst/missing.log.copy_error.txt"))).isEmpty());

    // A file that another program holds locked (read through the file seam) gives its error file.
    for (const char* name : {"locked.log", "locked.png"}) {
        const QString source = root.file(QStringLiteral("src/") + QLatin1String(name));
        write_bytes(source, "content");
        auto ops = std::make_shared<FaultyFileOps>();
        ScopedFileOps guard(ops);
        ops->fail(FaultyFileOps::Op::Read, source, -1, "sharing violation");
        const QString destination = root.file(QStringLiteral("dst/") + QLatin1String(name));
        copy_limited(source, destination, limit);
        EXPECT_FALSE(QFile::exists(destination)) << name;
        EXPECT_EQ(read_bytes(destination + QStringLiteral(".copy_error.txt")),
                  (QStringLiteral("read failed for ") + source + QStringLiteral(": sharing violation")).toUtf8());
    }
}

TEST_F(ReportTest, NewestTwelveLogsSnapshotAgesAndInstallationLogNames) {
    const QDateTime now = QDateTime::currentDateTime();
    auto touch = [](const QString& path, const QDateTime& when) {
        const auto age = std::chrono::milliseconds(QDateTime::currentDateTime().msecsTo(when));
        std::filesystem::last_write_time(path.toStdString(), std::filesystem::file_time_type::clock::now() + age);
    };
    // Newer than the session's own logs, so the twelve newest are known whatever else the folder holds.
    for (int i = 0; i < 15; ++i) {
        const QString p = root.data(QStringLiteral("logs/old_%1.log").arg(i, 2, 10, QLatin1Char('0')));
        write_bytes(p, "x");
        touch(p, now.addSecs(3600 + i * 60));
    }
    write_bytes(root.data(QStringLiteral("logs/session_x.log.1")), "backup");
    for (int i = 0; i < 7; ++i) {
        const QString dir = root.data(QStringLiteral("diagnostics/browser_%1").arg(i));
        write_bytes(dir + QStringLiteral("/f.txt"), "f");
        touch(dir, now.addSecs(-60 * (i + 1)));
    }
    const QString stale = root.data(QStringLiteral("diagnostics/browser_stale"));
    write_bytes(stale + QStringLiteral("/f.txt"), "f");
    touch(stale, now.addSecs(-3 * 3600));
    const QString named = root.data(QStringLiteral("diagnostics/translation_table_last"));
    write_bytes(named + QStringLiteral("/t.html"), "t");
    touch(named, now.addDays(-5));
    TempStateRoot runtime;
    write_bytes(runtime.file(QStringLiteral("setup.log")), "runtime setup");
    write_bytes(root.file(QStringLiteral("setup.log")), "state setup");

    DiagnosticsManager with_runtime(root.path(), QStringLiteral("0.8.74"), runtime.path());
    const QString path = with_runtime.create_report(QStringLiteral("collect"));
    const QStringList entries = zip_entries(path);
    QStringList newest;
    for (int i = 3; i < 15; ++i) newest << QStringLiteral("logs/old_%1.log").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(entries.filter(QRegularExpression(QStringLiteral("^logs/"))), newest);
    EXPECT_FALSE(entries.contains(QStringLiteral("logs/session_x.log.1")));
    EXPECT_EQ(entries.filter(QRegularExpression(QStringLiteral("^browser_diagnostics/browser_\\d/"))).size(), 6);
    EXPECT_FALSE(entries.contains(QStringLiteral("browser_diagnostics/browser_6/f.txt")));
    EXPECT_FALSE(entries.contains(QStringLiteral("browser_diagnostics/browser_stale/f.txt")));
    EXPECT_TRUE(entries.contains(QStringLiteral("browser_diagnostics/translation_table_last/t.html")));
    EXPECT_EQ(zip_content(path, QStringLiteral("installation/setup.log")), QByteArray("runtime setup"));
    const QString state_name = QFileInfo(root.path()).fileName();
    EXPECT_EQ(zip_content(path, QStringLiteral("installation/%1_setup.log").arg(state_name)), QByteArray("state setup"));
}

}  // namespace
