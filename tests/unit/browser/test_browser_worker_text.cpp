// The worker's text rules: the profile folder and DevTools port on a Chrome command line (also one
// joined by the Windows quoting rules, as the worker starts Chrome), path normal forms, the redacted
// payload text, the comparison form of interface texts, the watchdog's command keys, the URL
// patterns and Chrome's argument list.

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>
#include <limits>

#include "core/base/disk_full.h"
#include "core/base/state_files.h"
#include "core/browser/browser_worker.h"
#include "platform/process_launch.h"
#include "tests/support/faulty_file_ops.h"
#include "tests/support/temp_state_root.h"

namespace vorlenta::browser {
namespace {

TEST(BrowserWorkerText, UserDataFolderOnACommandLine) {
    struct Case {
        QString command_line;
        QString folder;
    };
    const Case cases[] = {
        {R"(chrome.exe --user-data-dir="C:\Users\a b\profile" --x)", R"(C:\Users\a b\profile)"},
        {R"(chrome.exe --user-data-dir=C:\plain\profile --x)", R"(C:\plain\profile)"},
        {R"(chrome.exe --USER-DATA-DIR C:\upper)", R"(C:\upper)"},
        {"chrome.exe --user-data-dir \"C:\\quoted after blank\"", R"(C:\quoted after blank)"},
        // The whole argument quoted, as the Windows rules join one that holds a space.
        {R"(chrome.exe "--user-data-dir=C:\Users\x\AppData\Local\VorlentaWorks\Vorlenta Localizer\data\browser_profile" --profile-directory=Default)",
         R"(C:\Users\x\AppData\Local\VorlentaWorks\Vorlenta Localizer\data\browser_profile)"},
        {R"(chrome.exe --user-data-dir=C:\with"quote" x)", R"(C:\with"quote)"},
        {"chrome.exe --profile-directory=Default", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BrowserWorker::_extract_user_data_dir_from_command_line(c.command_line), c.folder)
            << c.command_line.toStdString();
    }
}

TEST(BrowserWorkerText, DevToolsPortOnACommandLine) {
    struct Case {
        QString command_line;
        std::optional<int> port;
    };
    const Case cases[] = {
        {"chrome --remote-debugging-port=9222", 9222},
        {"chrome --REMOTE-DEBUGGING-PORT 65535", 65535},
        {"chrome --remote-debugging-port=12", 12},
        {"chrome --remote-debugging-port=7", std::nullopt},
        {"chrome --remote-debugging-port=0", std::nullopt},
        {"chrome --remote-debugging-port=65536", std::nullopt},
        {"chrome --remote-debugging-port=123456 --x", std::nullopt},
        {"chrome --remote-debugging-port=9222000", std::nullopt},
        {"chrome --remote-debugging-port=00", std::nullopt},
        {"chrome --no-port", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BrowserWorker::_extract_remote_debugging_port(c.command_line), c.port) << c.command_line.toStdString();
    }
}

TEST(BrowserWorkerText, NormalFormsOfPaths) {
    const QString expected = QStringLiteral(R"(c:\users\a b\profile)");
    for (const QString& path : {QStringLiteral(R"(C:\Users\a b\profile)"), QStringLiteral("C:/Users/a b/profile/"),
                                QStringLiteral(R"("C:\\Users\\\a b\profile\\")"), QStringLiteral(" C:\\USERS\\A B\\Profile ")}) {
        EXPECT_EQ(BrowserWorker::_normalized_windows_path(path), expected) << path.toStdString();
    }
    EXPECT_EQ(BrowserWorker::_normalized_windows_path(QString()), QString());
    EXPECT_EQ(BrowserWorker::_normalized_windows_path(QStringLiteral("\"\"")), QString());
    EXPECT_EQ(BrowserWorker::_normalized_windows_path(QStringLiteral("C:\\Straße")), QStringLiteral("c:\\strasse"));
}

// The command line as Windows writes it for the argument list the worker starts Chrome with, in the
// default state root (whose folder name holds a space): the worker must know its own Chrome by it.
TEST(BrowserWorkerText, TheWorkersOwnChromeIsRecognisedOnItsWindowsCommandLine) {
    testing::TempStateRoot root;
    const QString state_root = QDir(root.path()).filePath(QStringLiteral("VorlentaWorks/Vorlenta Localizer"));
    const QString profile = QDir(state_root).filePath(QStringLiteral("data/browser_profile"));
    BrowserWorkerOptions options;
    options.resource_dir = root.path();
    BrowserWorker worker(profile, options);

    std::vector<std::string> arguments;
    for (const QString& argument : BrowserWorker::_chrome_arguments(QStringLiteral(R"(C:\Program Files\Google\Chrome\Application\chrome.exe)"), 9333, profile))
        arguments.push_back(argument.toStdString());
    const QString command_line = QString::fromStdString(platform::windows_command_line(arguments));
    EXPECT_TRUE(command_line.contains(QStringLiteral("\"--user-data-dir=")));
    EXPECT_TRUE(worker._command_line_uses_owned_profile(command_line)) << command_line.toStdString();
    EXPECT_EQ(BrowserWorker::_extract_remote_debugging_port(command_line), 9333);

    // Another profile folder, a folder inside this one, or no folder at all is not this profile.
    EXPECT_FALSE(worker._command_line_uses_owned_profile(QStringLiteral("chrome.exe \"--user-data-dir=%1_2\"").arg(profile)));
    EXPECT_FALSE(worker._command_line_uses_owned_profile(QStringLiteral("chrome.exe \"--user-data-dir=%1/Default\"").arg(profile)));
    EXPECT_FALSE(worker._command_line_uses_owned_profile(QStringLiteral("chrome.exe --type=renderer")));
    EXPECT_FALSE(worker._command_line_uses_owned_profile(QString()));
}

TEST(BrowserWorkerText, ChromeIsStartedWithTheTwentyArgumentsInOrder) {
    const QStringList arguments = BrowserWorker::_chrome_arguments(QStringLiteral("/opt/chrome"), 40123, QStringLiteral("/state/a b/data/browser_profile"));
    const QStringList expected{QStringLiteral("/opt/chrome"),
                               QStringLiteral("--remote-debugging-port=40123"),
                               QStringLiteral("--remote-debugging-address=127.0.0.1"),
                               QStringLiteral("--user-data-dir=") + QDir::toNativeSeparators(QStringLiteral("/state/a b/data/browser_profile")),
                               QStringLiteral("--profile-directory=Default"),
                               QStringLiteral("--no-first-run"),
                               QStringLiteral("--no-default-browser-check"),
                               QStringLiteral("--hide-crash-restore-bubble"),
                               QStringLiteral("--disable-session-crashed-bubble"),
                               QStringLiteral("--disable-infobars"),
                               QStringLiteral("--disable-background-mode"),
                               QStringLiteral("--disable-background-timer-throttling"),
                               QStringLiteral("--disable-renderer-backgrounding"),
                               QStringLiteral("--disable-backgrounding-occluded-windows"),
                               QStringLiteral("--window-position=-10000,50"),
                               QStringLiteral("--window-size=1280,900"),
                               QStringLiteral("--lang=en-US"),
                               QStringLiteral("--accept-lang=en-US,en"),
                               QStringLiteral("--new-window"),
                               QStringLiteral("about:blank")};
    EXPECT_EQ(arguments, expected);
}

TEST(BrowserWorkerText, PayloadTextIsOneRedactedLineInKeyOrder) {
    EXPECT_EQ(BrowserWorker::_safe_payload(Json()), QStringLiteral("null"));
    EXPECT_EQ(BrowserWorker::_safe_payload(Json("a \"quoted\" text")), QStringLiteral(R"("a \"quoted\" text")"));
    const Json record{{"phase", "subtitles"}, {"current", 2}, {"message", "Перевод \n готов"}, {"list", {1, true, nullptr}}};
    EXPECT_EQ(BrowserWorker::_safe_payload(record),
              QStringLiteral(R"({"phase": "subtitles", "current": 2, "message": "Перевод \n готов", "list": [1, true, null]})"));
    const Json numbers{{"nan", std::numeric_limits<double>::quiet_NaN()},
                       {"up", std::numeric_limits<double>::infinity()},
                       {"down", -std::numeric_limits<double>::infinity()},
                       {"half", 0.5}};
    EXPECT_EQ(BrowserWorker::_safe_payload(numbers), QStringLiteral(R"({"nan": NaN, "up": Infinity, "down": -Infinity, "half": 0.5})"));
    const QString masked = BrowserWorker::_safe_payload(Json{{"note", "key AIzaSyAbcdefghijklmnopqrstuvwxyz0123456"}});
    EXPECT_FALSE(masked.contains(QStringLiteral("AIzaSyAbcdef")));
    EXPECT_TRUE(masked.contains(QStringLiteral("<REDACTED>")));
    // Text that is not UTF-8 has no JSON form: a printable form, still one line.
    const QString broken = BrowserWorker::_safe_payload(Json(std::string("bad \xff byte")));
    EXPECT_FALSE(broken.contains(u'\n'));
    EXPECT_TRUE(broken.startsWith(u'"'));
}

TEST(BrowserWorkerText, ComparisonFormOfInterfaceTexts) {
    EXPECT_EQ(BrowserWorker::_normalize_ui_text(QString()), QString());
    EXPECT_EQ(BrowserWorker::_normalize_ui_text(QStringLiteral("   ")), QString());
    EXPECT_EQ(BrowserWorker::_normalize_ui_text(QStringLiteral("  Add\u00a0 translation\n")), QStringLiteral("add translation"));
    EXPECT_EQ(BrowserWorker::_normalize_ui_text(QStringLiteral("ÉTÉ")), QStringLiteral("été"));
    EXPECT_EQ(BrowserWorker::_normalize_ui_text(QStringLiteral("STRASSE")), BrowserWorker::_normalize_ui_text(QStringLiteral("Straße")));
    EXPECT_EQ(BrowserWorker::_normalize_ui_text(QStringLiteral("a\u200bb")), QStringLiteral("a\u200bb"));
    EXPECT_EQ(BrowserWorker::_normalize_ui_text(QStringLiteral("x\u3000\u001cy")), QStringLiteral("x y"));
}

TEST(BrowserWorkerText, WatchdogCommandKeysAndPayloadTexts) {
    EXPECT_EQ(BrowserWorker::_watchdog_command_key(QStringLiteral("auto_translate_captions"), Json{{"video_id", "abc"}}),
              QStringLiteral("auto_translate_captions:abc"));
    EXPECT_EQ(BrowserWorker::_watchdog_command_key(QStringLiteral("auto_translate_captions"), Json()),
              QStringLiteral("auto_translate_captions:"));
    EXPECT_EQ(BrowserWorker::_watchdog_command_key(QStringLiteral("c"), Json{{"video_id", ""}}), QStringLiteral("c:"));
    EXPECT_EQ(BrowserWorker::_watchdog_command_key(QStringLiteral("c"), Json{{"video_id", 42}}), QStringLiteral("c:42"));
    EXPECT_EQ(BrowserWorker::_watchdog_command_key(QStringLiteral("c"), Json("abc")), QStringLiteral("c:"));

    EXPECT_EQ(json_text_value(Json("  id ")), QStringLiteral("  id "));
    EXPECT_EQ(json_text_value(Json(50)), QStringLiteral("50"));
    EXPECT_EQ(json_text_value(Json()), QString());
    EXPECT_EQ(json_text_value(Json::object()), QString());
    EXPECT_EQ(json_text_value(Json(true)), QStringLiteral("True"));
    for (const Json& value : {Json(), Json(false), Json(0), Json(0.0), Json(""), Json::object(), Json::array()})
        EXPECT_FALSE(json_truth(value)) << value.dump();
    for (const Json& value : {Json(true), Json(-5), Json(0.5), Json("0"), Json{1}}) EXPECT_TRUE(json_truth(value)) << value.dump();
}

// A step that fails on a full disk is told in the user's words with the folder of the file, not
// with the system's text and the name of the temporary file; other failures keep their text.
TEST(BrowserWorkerText, AStepThatFailsOnAFullDiskTellsTheFolder) {
    vorlenta::testing::TempStateRoot root;
    QDir().mkpath(root.data());
    auto ops = std::make_shared<vorlenta::testing::FaultyFileOps>();
    const vorlenta::ScopedFileOps scoped(ops);
    ops->fail_disk_full(vorlenta::testing::FaultyFileOps::Op::Write, QStringLiteral(".tmp"));
    const QString temp = root.data(QStringLiteral(".automation_state.recovery.json.4242.1.0123abcd.tmp"));
    std::exception_ptr error;
    try {
        vorlenta::write_state_file(root.data(QStringLiteral("automation_state.recovery.json")), "{}",
                                   vorlenta::TextMode::Platform, temp);
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    const QString text = step_failure_text(error);
    EXPECT_EQ(text, vorlenta::disk_full_text(temp));
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(root.data()))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral(".tmp")) || text.contains(QStringLiteral("No space"))) << text.toStdString();
    EXPECT_EQ(step_failure_text(std::make_exception_ptr(std::runtime_error("page script failed"))),
              QStringLiteral("page script failed"));
}

TEST(BrowserWorkerText, ChannelAndVideoPatterns) {
    const auto channel = CHANNEL_RE().match(QStringLiteral("https://studio.youtube.com/channel/UCabc_-9/videos"));
    ASSERT_TRUE(channel.hasMatch());
    EXPECT_EQ(channel.captured(1), QStringLiteral("UCabc_-9"));
    for (const QString& path : {QStringLiteral("/video/abcdef/edit"), QStringLiteral("/video/abcdef/edit?x=1"),
                                QStringLiteral("/video/abc_-DEF9/edit#top")})
        EXPECT_TRUE(VIDEO_RE().match(path).hasMatch()) << path.toStdString();
    for (const QString& path : {QStringLiteral("/video/abcde/edit"), QStringLiteral("/video/abcdef/edit/more"),
                                QStringLiteral("x/video/abcdef/edit")})
        EXPECT_FALSE(VIDEO_RE().match(path).hasMatch()) << path.toStdString();
    EXPECT_EQ(VIDEO_RE().match(QStringLiteral("/video/abcdef/edit")).captured(1), QStringLiteral("abcdef"));
}

}  // namespace
}  // namespace vorlenta::browser
