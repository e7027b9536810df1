#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

#include "core/base/json_text.h"
#include "support/full_file_system.h"
#include "support/runtime_probe_run.h"
#include "support/temp_state_root.h"
#include "support/test_paths.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

struct MainSequenceTest : ::testing::Test {
    TempStateRoot state;
    TempStateRoot runtime;

    QString runtime_root;  // empty: the temporary runtime folder

    ProbeRun run(const QString& scenario, int timeout_ms = 30000) {
        ProbeRun result =
            run_runtime_probe(state.path(), runtime_root.isEmpty() ? runtime.path() : runtime_root, scenario, timeout_ms);
        EXPECT_TRUE(result.finished);
        return result;
    }
};

// Positions of the given events in the log, which must rise.
void expect_in_order(const QString& log, const QStringList& events) {
    qsizetype last = -1;
    for (const QString& event : events) {
        const qsizetype at = log.indexOf(event, last + 1);
        ASSERT_GT(at, last) << "missing or out of order: " << event.toStdString() << "\n" << log.toStdString();
        last = at;
    }
}

// installed_packages.txt of the report names every library the program itself is linked with (its
// own dependencies as the linker recorded them) and none that it is not.
void expect_packages_name_the_linked_libraries(const QString& zip) {
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, QStringLiteral("installed_packages.txt")});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'));
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), vorlenta::testing::binary_path("/tests/runtime_probe")});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString needed = QString::fromUtf8(readelf.readAllStandardOutput());
    struct Library { const char* soname; const char* package; };
    const Library libraries[] = {{"[libQt6Core.so", "Qt=="},    {"[libicuuc.so", "ICU=="},      {"[libz.so", "zlib=="},
                                 {"[libcrypto.so", "OpenSSL=="}, {"[libcurl.so", "libcurl=="},   {"[libsqlite3.so", "SQLite=="},
                                 {"[libstdc++.so", "libstdc++=="}};
    for (const Library& library : libraries) {
        const bool linked = needed.contains(QLatin1String(library.soname));
        const bool listed = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(QLatin1String(library.package)) && line.size() > qsizetype(std::strlen(library.package));
        });
        EXPECT_EQ(listed, linked) << library.package << "\n" << lines.join(QLatin1Char('\n')).toStdString();
    }
    // The JSON library is compiled in: it has no file of its own to link.
    EXPECT_TRUE(lines.contains(QRegularExpression(QStringLiteral("^nlohmann-json==\\d+\\.\\d+\\.\\d+$"))));
}

TEST_F(MainSequenceTest, NormalRunLogsTheSequenceAndExitsWithTheLoopsCode) {
    const ProbeRun result = run(QStringLiteral("close"));
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.exit_code, 0);
    expect_in_order(result.log, {QStringLiteral("START SESSION | version=0.8.74 | session="),
                                 QStringLiteral("COMMERCIAL PATHS | runtime=") + QDir(runtime.path()).canonicalPath() +
                                     QStringLiteral(" | state=") + QDir(state.path()).canonicalPath() +
                                     QStringLiteral(" | migration={'migrated': False, 'reason': 'completed'"),
                                 QStringLiteral("QAPPLICATION CREATE"), QStringLiteral("MAIN WINDOW SHOWN"),
                                 QStringLiteral("MAIN WINDOW CLOSE REQUEST"), QStringLiteral("QAPPLICATION EXIT | code=0"),
                                 QStringLiteral("END SESSION | uptime_seconds=")});
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(END SESSION \| uptime_seconds=\d+\.\d\n)")).match(result.log).hasMatch());
    const QRegularExpression marks(QStringLiteral(R"(^\n=== START (\S+) \| version=0\.8\.74 ===\n=== CLEAN EXIT (\S+) ===\n$)"));
    const auto match = marks.match(result.crash);
    ASSERT_TRUE(match.hasMatch()) << result.crash.toStdString();
    EXPECT_EQ(match.captured(1), match.captured(2));
    EXPECT_TRUE(QFile::exists(state.file(QStringLiteral("logs.zip"))));  // the report made at close
    const Json profiles = parse_json_utf8(read_bytes(state.data(QStringLiteral("workspace_profiles.json"))).toStdString());
    EXPECT_TRUE(profiles.dump().find("translation_provider") != std::string::npos);  // the active profile was saved
    expect_packages_name_the_linked_libraries(state.file(QStringLiteral("logs.zip")));

    const ProbeRun second = run(QStringLiteral("quit:7"));
    EXPECT_EQ(second.exit_code, 7);
    EXPECT_TRUE(second.log.contains(QStringLiteral("migration={'migrated': False, 'reason': 'already-migrated', 'copied_files': 0}")));
    EXPECT_TRUE(second.log.contains(QStringLiteral("QAPPLICATION EXIT | code=7")));
    EXPECT_EQ(second.crash.count(QStringLiteral("=== START ")), 2);
}

TEST_F(MainSequenceTest, InterfaceLanguageComesFromTheSettings) {
    write_bytes(state.data(QStringLiteral("settings.json")), R"({"ui_language": "ja"})");
    runtime_root = vorlenta::testing::source_path();  // the locale tables of the source tree
    const ProbeRun result = run(QStringLiteral("title"));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(result.stdout_text.contains(QStringLiteral("ui_language=ja\n"))) << result.stdout_text.toStdString();
    // The title's phrase is shown in Japanese from the first moment.
    EXPECT_TRUE(result.stdout_text.contains(QStringLiteral("title=Vorlenta Localizer — ブラウザーのみ v0.8.74\n")))
        << result.stdout_text.toStdString();
}

TEST_F(MainSequenceTest, WindowIconComesFromTheRuntimeAssetsWhenPresent) {
    const ProbeRun without = run(QStringLiteral("icon"));
    EXPECT_EQ(without.exit_code, 0);
    EXPECT_TRUE(without.stdout_text.contains(QStringLiteral("icon=none"))) << without.stdout_text.toStdString();
    EXPECT_FALSE(without.log.contains(QStringLiteral("icon"), Qt::CaseInsensitive));

    runtime_root = vorlenta::testing::source_path();  // holds resources/assets/vorlenta_localizer.ico
    const ProbeRun with_icon = run(QStringLiteral("icon"));
    EXPECT_EQ(with_icon.exit_code, 0);
    EXPECT_TRUE(with_icon.stdout_text.contains(QStringLiteral("icon=set")));
    EXPECT_TRUE(with_icon.stdout_text.contains(QStringLiteral("window_icon=set")));
    EXPECT_FALSE(with_icon.log.contains(QStringLiteral("ICON FILE UNREADABLE")));

    // A damaged icon file: the window goes without it, and the log names the file.
    runtime_root.clear();
    const QString damaged = runtime.file(QStringLiteral("resources/assets/vorlenta_localizer.ico"));
    write_bytes(damaged, QByteArray("not an icon at all"));
    const ProbeRun with_damaged = run(QStringLiteral("icon"));
    EXPECT_EQ(with_damaged.exit_code, 0);
    EXPECT_TRUE(with_damaged.stdout_text.contains(QStringLiteral("icon=none"))) << with_damaged.stdout_text.toStdString();
    EXPECT_TRUE(with_damaged.log.contains(QStringLiteral("ICON FILE UNREADABLE | path=") + QDir(runtime.path()).canonicalPath() +
                                          QStringLiteral("/resources/assets/vorlenta_localizer.ico")))
        << with_damaged.log.toStdString();
}

TEST_F(MainSequenceTest, QtMessagesReachTheLogWithTheirLevelsAndMaskedSecrets) {
    const ProbeRun result = run(QStringLiteral("qt-messages"));
    EXPECT_EQ(result.exit_code, 0);
    struct Case { const char* level; const char* message; };
    const Case cases[] = {{"DEBUG   ", "debug message"}, {"INFO    ", "info message"},
                          {"WARNING ", "warning with Authorization: <REDACTED>"}, {"ERROR   ", "critical message"}};
    for (const auto& c : cases) {
        const QRegularExpression line(QStringLiteral("\\| %1 \\|[^\\n]*\\| QT \\| [^|\\n]*runtime_probe\\.cpp:\\d+ \\| %2")
                                          .arg(QString::fromLatin1(c.level), QRegularExpression::escape(QString::fromLatin1(c.message))));
        EXPECT_TRUE(line.match(result.log).hasMatch()) << c.message << "\n" << result.log.toStdString();
    }
    EXPECT_FALSE(result.log.contains(QStringLiteral("abcdef0123456789xyz")));
    EXPECT_TRUE(result.log.contains(QStringLiteral("| QT | :0 | no location")));
}

// The full disk's text with the folder of the data files, in Russian or in English.
QString full_disk_text(const QString& data_folder, bool english = false) {
    const QString folder = QDir::toNativeSeparators(data_folder);
    return english ? QStringLiteral("There is no space left on the disk: a file could not be saved in the folder ") + folder +
                         QStringLiteral(". Free some space on the disk; until then, changes are not saved.")
                   : QStringLiteral("На диске не осталось места: не удалось сохранить файл в папке ") + folder +
                         QStringLiteral(". Освободите место на диске; до тех пор изменения не сохраняются.");
}

// What the window told of a full disk at its start, from the probe's "notices" scenario: `told` in
// the log view once and in one box titled `title`; gives the file whose save told it.
QString expect_told_once_in_log_and_box(const ProbeRun& result, const QString& told,
                                        const QString& title = QStringLiteral("Диск заполнен")) {
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text.toStdString();
    const QString shown = result.stdout_text;
    EXPECT_TRUE(shown.contains(QStringLiteral("LOG BOX END"))) << shown.toStdString() << result.stderr_text.toStdString();
    const QString log_view = shown.section(QStringLiteral("LOG BOX END"), 0, 0);
    EXPECT_EQ(log_view.count(told), 1) << shown.toStdString();
    EXPECT_EQ(shown.count(QStringLiteral("\nBOX | ")), 1) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("\nBOX | ") + title + QStringLiteral(" | ") + told)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("No space left"))) << shown.toStdString();
    const QRegularExpressionMatch teller = QRegularExpression(QStringLiteral("DISK FULL TOLD FOR (.*)\n")).match(shown);
    return teller.hasMatch() ? teller.captured(1) : QString();
}

// The window starts on a full disk: stores that only read their files write nothing, a repair that
// cannot be written leaves the window running, and the user is told once, in the log and in a box,
// that the disk is full: by the first store whose repair failed, whichever others failed after it.
TEST_F(MainSequenceTest, TheWindowStartsOnAFullDisk) {
    FullFileSystem disk(state.path());
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here; the stores' unit tests cover a full disk through their file seam";
    ASSERT_EQ(run(QStringLiteral("close")).exit_code, 0);
    const QString profiles = state.data(QStringLiteral("workspace_profiles.json"));
    const QString dictionary = state.data(QStringLiteral("translation_dictionary.json"));
    const QByteArray sound_profiles = read_bytes(profiles);
    const QByteArray sound_dictionary = read_bytes(dictionary);
    Json document = parse_json_utf8(sound_profiles.toStdString());
    document["profiles"][0]["name"] = "  Основной    канал ";
    const QByteArray repaired_profiles = QByteArray::fromStdString(document.dump());
    const QByteArray repaired_dictionary = R"({"global": {"source": "Tiger"}})";
    // The stores whose next open repairs their file, on a filled disk; the teller's file name.
    struct Case {
        const char* stores;
        bool profiles;
        bool dictionary;
        const char* teller;
    };
    for (const Case& c : {Case{"both", true, true, "workspace_profiles"}, Case{"the profiles", true, false, "workspace_profiles"},
                          Case{"the dictionary", false, true, "translation_dictionary"}}) {
        SCOPED_TRACE(c.stores);
        QFile::remove(state.file(QStringLiteral("filler.bin")));
        write_bytes(profiles, c.profiles ? repaired_profiles : sound_profiles);
        write_bytes(dictionary, c.dictionary ? repaired_dictionary : sound_dictionary);
        disk.fill();
        const QByteArray profiles_before = read_bytes(profiles);
        const QByteArray dictionary_before = read_bytes(dictionary);

        const ProbeRun result = run(QStringLiteral("notices"));
        const QString teller = expect_told_once_in_log_and_box(result, full_disk_text(QFileInfo(profiles).absolutePath()));
        EXPECT_TRUE(QFileInfo(teller).fileName().contains(QLatin1String(c.teller))) << teller.toStdString();
        EXPECT_EQ(read_bytes(profiles), profiles_before);
        EXPECT_EQ(read_bytes(dictionary), dictionary_before);
    }
}

// The first start after the installation, with a new state root on a full disk: nothing the start
// writes (the merge's marker, the new profiles, settings and dictionary) ends the program; the window
// opens and tells once that the disk is full, in the interface language.
TEST_F(MainSequenceTest, AFirstStartOnAFullDiskOpensTheWindowAndTellsOnce) {
    FullFileSystem disk(state.path());
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here; the stores' unit tests cover a full disk through their file seam";
    disk.fill();
    const ProbeRun result = run(QStringLiteral("notices"));
    EXPECT_FALSE(result.stderr_text.contains(QStringLiteral("Unhandled exception"))) << result.stderr_text.toStdString();
    expect_told_once_in_log_and_box(result, full_disk_text(state.data()));
    EXPECT_FALSE(QFile::exists(state.data(QStringLiteral("commercial_state_migration_v0857.json"))));

    // The same start with English chosen at the installation, and the locale tables of the source tree.
    QFile::remove(state.file(QStringLiteral("filler.bin")));
    write_bytes(state.data(QStringLiteral("settings.json")), R"({"ui_language": "en"})");
    disk.fill();
    runtime_root = vorlenta::testing::source_path();
    expect_told_once_in_log_and_box(run(QStringLiteral("notices")), full_disk_text(state.data(), true), QStringLiteral("Disk full"));
}

// A start whose only refused write is the merge's marker (the disk full for it alone): no store
// tells of it, so the start itself tells once that the disk is full, in the log and in a box, naming
// the data folder; the window opens all the same, and the next start merges again.
TEST_F(MainSequenceTest, AMarkerTheFullDiskRefusesIsToldByTheStartItself) {
    const QString marker = state.data(QStringLiteral("commercial_state_migration_v0857.json"));
    const QString teller = expect_told_once_in_log_and_box(run(QStringLiteral("marker-refused")), full_disk_text(state.data()));
    EXPECT_TRUE(QFileInfo(teller).fileName().startsWith(QLatin1String("commercial_state_migration_v0857"))) << teller.toStdString();
    EXPECT_FALSE(QFile::exists(marker));
    ASSERT_EQ(run(QStringLiteral("close")).exit_code, 0);
    EXPECT_TRUE(QFile::exists(marker));
}

// An older installation's memory merged onto a disk with no room for it: the start tells once, in
// the log and in a box, that the disk is full, in the window's words with the data folder, and names
// the memory that the next start copies; not the copy's own error. With room again, the next start
// copies it.
TEST_F(MainSequenceTest, ALegacyMemoryTheFullDiskRefusesIsToldOnceAndWaitsForTheNextStart) {
    FullFileSystem disk(state.path());
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here; the merge's unit tests cover a full disk through their file seam";
    ASSERT_EQ(run(QStringLiteral("close")).exit_code, 0);
    const QString marker = state.data(QStringLiteral("commercial_state_migration_v0857.json"));
    ASSERT_TRUE(QFile::remove(marker));
    const QString legacy = QDir(runtime.path()).filePath(QStringLiteral("data/translation_memory.sqlite3"));
    QDir().mkpath(QFileInfo(legacy).absolutePath());
    write_bytes(legacy, QByteArray(2 * 1024 * 1024, 'm'));
    disk.fill();

    const ProbeRun result = run(QStringLiteral("notices"));
    const QString waiting = QStringLiteral("Данные прежней установки перенесены не полностью. При следующем запуске, когда на диске "
                                           "будет место, программа скопирует: translation_memory.sqlite3.");
    expect_told_once_in_log_and_box(result, full_disk_text(state.data()));
    EXPECT_TRUE(result.stdout_text.contains(QStringLiteral(" | ") + full_disk_text(state.data()) + QLatin1Char('\n') + waiting +
                                            QLatin1Char('\n')))
        << result.stdout_text.toStdString();
    const QString log_view = result.stdout_text.section(QStringLiteral("LOG BOX END"), 0, 0);
    EXPECT_EQ(log_view.count(waiting), 1) << result.stdout_text.toStdString();
    for (const QString& shown : {result.stdout_text, result.stderr_text}) {
        EXPECT_FALSE(shown.contains(QStringLiteral("Input/output error"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("LEGACY FILE COPY FAILED"))) << shown.toStdString();
    }
    EXPECT_FALSE(QFile::exists(state.data(QStringLiteral("translation_memory.sqlite3"))));
    EXPECT_FALSE(QFile::exists(marker));

    ASSERT_TRUE(disk.resize(QStringLiteral("64m")));
    ASSERT_EQ(run(QStringLiteral("close")).exit_code, 0);
    EXPECT_EQ(QFileInfo(state.data(QStringLiteral("translation_memory.sqlite3"))).size(), 2 * 1024 * 1024);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(MainSequenceTest, ErrorAfterStartIsLoggedReportedAndEndsWithStatusOne) {
    const ProbeRun result = run(QStringLiteral("throw"));
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.log.contains(QStringLiteral("| CRITICAL | ")));
    EXPECT_TRUE(result.log.contains(QStringLiteral("UNHANDLED MAIN THREAD EXCEPTION\n")));
    EXPECT_TRUE(result.log.contains(QStringLiteral("window wiring failed")));
    EXPECT_FALSE(result.log.contains(QStringLiteral("abcdefgh12345678")));
    EXPECT_FALSE(result.log.contains(QStringLiteral("QAPPLICATION EXIT")));
    EXPECT_FALSE(result.log.contains(QStringLiteral("END SESSION")));
    EXPECT_FALSE(result.crash.contains(QStringLiteral("CLEAN EXIT")));
    EXPECT_TRUE(QFile::exists(state.file(QStringLiteral("logs.zip"))));
}

TEST_F(MainSequenceTest, NativeCrashLeavesStacksAndNoCleanExitMark) {
    const ProbeRun result = run(QStringLiteral("crash"));
    EXPECT_EQ(result.status, QProcess::CrashExit);
    EXPECT_TRUE(result.crash.contains(QStringLiteral("=== START ")));
    EXPECT_TRUE(result.crash.contains(QStringLiteral("Fatal fault: ")));
    EXPECT_GE(result.crash.count(QStringLiteral("(most recent call first)")), 2) << result.crash.toStdString();
    EXPECT_FALSE(result.crash.contains(QStringLiteral("CLEAN EXIT")));
    // The next session appends a line break and its own START mark.
    const ProbeRun next = run(QStringLiteral("close"));
    EXPECT_EQ(next.exit_code, 0);
    EXPECT_EQ(next.crash.count(QStringLiteral("\n\n=== START ")), 1);
    EXPECT_TRUE(next.crash.endsWith(QStringLiteral("===\n")));
}

TEST_F(MainSequenceTest, ExceptionEscapingAWorkerThreadEndsOnlyThatThread) {
    const ProbeRun result = run(QStringLiteral("thread-throw"));
    EXPECT_EQ(result.status, QProcess::NormalExit);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.log.count(QStringLiteral("| CRITICAL | ")), 1) << result.log.toStdString();
    EXPECT_EQ(result.log.count(QStringLiteral("UNHANDLED THREAD EXCEPTION | thread=ProbeWorker\n")), 1);
    EXPECT_TRUE(result.log.contains(QStringLiteral("worker exploded: api_key=<REDACTED>")));
    EXPECT_FALSE(result.log.contains(QStringLiteral("abcdefgh12345678")));
    EXPECT_EQ(result.log.count(QStringLiteral("DIAGNOSTIC REPORT REQUESTED | reason=Необработанное исключение фонового потока")), 1);
    EXPECT_FALSE(result.log.contains(QStringLiteral("Не удалось автоматически собрать")));
    // The event loop went on after the thread had ended, and the session closed normally.
    EXPECT_TRUE(result.stdout_text.contains(QStringLiteral("loop answered")));
    expect_in_order(result.log, {QStringLiteral("UNHANDLED THREAD EXCEPTION"), QStringLiteral("MAIN WINDOW CLOSE REQUEST"),
                                 QStringLiteral("QAPPLICATION EXIT | code=0"), QStringLiteral("END SESSION")});
    EXPECT_TRUE(result.crash.contains(QStringLiteral("=== CLEAN EXIT ")));
    EXPECT_FALSE(result.crash.contains(QStringLiteral("Fatal fault")));
}

}  // namespace
