#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>

#include "core/base/disk_full.h"
#include "core/settings/runtime_paths.h"
#include "support/faulty_file_ops.h"
#include "support/full_file_system.h"
#include "support/temp_state_root.h"
#include "support/unprivileged_rerun.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

TEST(RuntimeRoots, EnvironmentOverridesAreTrimmedAndBlankCountsAsUnset) {
    TempStateRoot tmp;
    const QString folder = tmp.file(QStringLiteral("with space/state"));
    {
        ScopedEnv state("VORLENTA_STATE_ROOT", QStringLiteral("  ") + folder + QStringLiteral("\t"));
        EXPECT_EQ(user_state_root(), resolve_path(folder));  // no publisher/product folders below
    }
    {
        ScopedEnv state("VORLENTA_STATE_ROOT", QStringLiteral("   "));
        ScopedEnv local("LOCALAPPDATA", tmp.path());
        EXPECT_EQ(user_state_root(), resolve_path(tmp.file(QStringLiteral("VorlentaWorks/Vorlenta Localizer"))));
    }
    {
        ScopedEnv runtime("VORLENTA_RUNTIME_ROOT", QStringLiteral(" ") + tmp.path() + QStringLiteral(" "));
        EXPECT_EQ(application_root(), resolve_path(tmp.path()));
    }
    {
        ScopedEnv runtime("VORLENTA_RUNTIME_ROOT", QStringLiteral(" "));
        EXPECT_TRUE(QFileInfo(application_root() + QStringLiteral("/app")).isDir());  // the source tree
    }
}

// Without overrides the state root lies in the platform's place for application data (on Linux
// ~/.local/share, or XDG_DATA_HOME); a root that earlier builds made under ~/AppData/Local stays in
// use where it is, until the platform's place holds one.
TEST(RuntimeRoots, TheDefaultStateRootIsThePlatformsDataPlaceAndAnEarlierRootIsKeptWhereItIs) {
    TempStateRoot tmp;
    auto state = ScopedEnv::unset("VORLENTA_STATE_ROOT");
    auto local = ScopedEnv::unset("LOCALAPPDATA");
    auto data_home = ScopedEnv::unset("XDG_DATA_HOME");
    ScopedEnv home("HOME", tmp.file(QStringLiteral("home")));
    QDir().mkpath(tmp.file(QStringLiteral("home")));
    const QString platform_root = resolve_path(tmp.file(QStringLiteral("home/.local/share/VorlentaWorks/Vorlenta Localizer")));
    const QString earlier_root = resolve_path(tmp.file(QStringLiteral("home/AppData/Local/VorlentaWorks/Vorlenta Localizer")));

    // A new machine: the platform's place, which is Qt's application data location for this
    // publisher and product; asking creates nothing.
    EXPECT_EQ(user_state_root(), platform_root);
    {
        const QString organization = QCoreApplication::organizationName();
        const QString application = QCoreApplication::applicationName();
        QCoreApplication::setOrganizationName(QLatin1String(PUBLISHER_DIR));
        QCoreApplication::setApplicationName(QLatin1String(PRODUCT_DIR));
        EXPECT_EQ(resolve_path(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)), platform_root);
        QCoreApplication::setOrganizationName(organization);
        QCoreApplication::setApplicationName(application);
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("home/.local"))));
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("home/AppData"))));
    {
        ScopedEnv xdg("XDG_DATA_HOME", tmp.file(QStringLiteral("xdg")));
        EXPECT_EQ(user_state_root(), resolve_path(tmp.file(QStringLiteral("xdg/VorlentaWorks/Vorlenta Localizer"))));
    }

    // The user's existing root at the old place is read there, and the start moves nothing.
    write_bytes(QDir(earlier_root).filePath(QStringLiteral("data/settings.json")), "{\"ui_language\": \"en\"}");
    EXPECT_EQ(user_state_root(), earlier_root);
    const RuntimePaths paths = prepare_runtime_paths();
    EXPECT_EQ(paths.state_root, earlier_root);
    EXPECT_EQ(read_bytes(QDir(earlier_root).filePath(QStringLiteral("data/settings.json"))), "{\"ui_language\": \"en\"}");
    EXPECT_FALSE(QFileInfo::exists(platform_root));

    // Once the platform's place holds a root, that one is used.
    QDir().mkpath(platform_root);
    EXPECT_EQ(user_state_root(), platform_root);
    // LOCALAPPDATA, when given, still names the base.
    ScopedEnv given("LOCALAPPDATA", tmp.file(QStringLiteral("given")));
    EXPECT_EQ(user_state_root(), resolve_path(tmp.file(QStringLiteral("given/VorlentaWorks/Vorlenta Localizer"))));
}

TEST(RuntimeRoots, RelativeAndHomeOverridesResolveToAbsolutePaths) {
    TempStateRoot tmp;
    ScopedEnv home("HOME", tmp.path());
    {
        ScopedEnv state("VORLENTA_STATE_ROOT", QStringLiteral("~/state"));
        EXPECT_EQ(user_state_root(), resolve_path(tmp.file(QStringLiteral("state"))));
    }
    {
        ScopedEnv state("VORLENTA_STATE_ROOT", QStringLiteral("relative/state"));
        EXPECT_TRUE(QFileInfo(user_state_root()).isAbsolute());
        EXPECT_TRUE(user_state_root().endsWith(QStringLiteral("/relative/state")));
    }
    // Links are followed as far as the path exists.
    QDir().mkpath(tmp.file(QStringLiteral("real")));
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("real")), tmp.file(QStringLiteral("link"))));
    EXPECT_EQ(resolve_path(tmp.file(QStringLiteral("link/missing/deeper"))),
              resolve_path(tmp.file(QStringLiteral("real"))) + QStringLiteral("/missing/deeper"));
}

TEST(RuntimeRoots, DataFilesLieInResourcesOfACheckoutAndInAppOfAnInstalledRuntime) {
    TempStateRoot tmp;
    QDir().mkpath(tmp.file(QStringLiteral("installed/app/locales")));
    EXPECT_EQ(runtime_resource_dir(tmp.file(QStringLiteral("installed"))), tmp.file(QStringLiteral("installed/app")));
    QDir().mkpath(tmp.file(QStringLiteral("checkout/resources/locales")));
    QDir().mkpath(tmp.file(QStringLiteral("checkout/app")));
    EXPECT_EQ(runtime_resource_dir(tmp.file(QStringLiteral("checkout"))),
              tmp.file(QStringLiteral("checkout/resources")));
    // The source tree the development build runs from is a checkout.
    EXPECT_TRUE(QFileInfo::exists(QDir(runtime_resource_dir(application_root())).filePath(QStringLiteral("locales/ru.json"))));
}

struct MergeFixture : ::testing::Test {
    TempStateRoot tmp;
    QString runtime = tmp.file(QStringLiteral("runtime"));
    QString state = tmp.file(QStringLiteral("state"));
    QString data = tmp.file(QStringLiteral("state/data"));
    QString marker = tmp.file(QStringLiteral("state/data/commercial_state_migration_v0857.json"));
    void SetUp() override {
        QDir().mkpath(runtime);
        QDir().mkpath(state);
    }
};

TEST_F(MergeFixture, FirstStartWithoutSourcesWritesTheMarkerOnce) {
    const Json first = migrate_legacy_user_state(runtime, state);
    EXPECT_EQ(dump_json(first, JsonStyle::Compact),
              R"({"migrated":false,"reason":"completed","copied_files":0,"sources":[]})");
    ASSERT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("state/data/commercial_state_migration_v0857.tmp"))));
    const Json record = parse_json_utf8(read_bytes(marker).toStdString());
    EXPECT_EQ(record["schema"], 1);
    EXPECT_EQ(record["version"], "0.8.57");
    EXPECT_EQ(record["sources"], Json::array());
    EXPECT_EQ(record["non_destructive"], true);
    EXPECT_TRUE(QString::fromStdString(record["migrated_at_utc"]).endsWith(QStringLiteral("+00:00")));
    EXPECT_EQ(record.begin().key(), "schema");

    write_bytes(runtime + QStringLiteral("/data/new.txt"), "late");
    EXPECT_EQ(dump_json(migrate_legacy_user_state(runtime, state), JsonStyle::Compact),
              R"({"migrated":false,"reason":"already-migrated","copied_files":0})");
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/new.txt")));
}

TEST_F(MergeFixture, MergesBothSourcesWithoutOverwritingAndKeepsTimes) {
    write_bytes(runtime + QStringLiteral("/data/settings.json"), "runtime");
    write_bytes(runtime + QStringLiteral("/data/logs/old.log"), "log");
    write_bytes(runtime + QStringLiteral("/data/.hidden"), "h");
    write_bytes(state + QStringLiteral("/PreservedData/settings.json"), "preserved");
    write_bytes(state + QStringLiteral("/PreservedData/translation_memory.sqlite3"), "tm");
    QDir().mkpath(state + QStringLiteral("/PreservedData/empty/nested"));
    write_bytes(data + QStringLiteral("/translation_memory.sqlite3"), "current");
    const QDateTime old_time = QDateTime::currentDateTime().addDays(-30);
    {
        QFile f(runtime + QStringLiteral("/data/logs/old.log"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(old_time, QFileDevice::FileModificationTime);
    }

    const Json result = migrate_legacy_user_state(runtime, state);
    EXPECT_EQ(result["migrated"], true);
    EXPECT_EQ(result["reason"], "completed");
    EXPECT_EQ(result["copied_files"], 3);
    EXPECT_EQ(result["sources"], Json::array({resolve_path(runtime + "/data").toStdString(),
                                              resolve_path(state + "/PreservedData").toStdString()}));
    EXPECT_EQ(read_bytes(data + QStringLiteral("/settings.json")), QByteArray("runtime"));
    EXPECT_EQ(read_bytes(data + QStringLiteral("/translation_memory.sqlite3")), QByteArray("current"));
    EXPECT_EQ(read_bytes(data + QStringLiteral("/.hidden")), QByteArray("h"));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("/empty/nested")).isDir());
    EXPECT_EQ(QFileInfo(data + QStringLiteral("/logs/old.log")).lastModified().toSecsSinceEpoch(),
              old_time.toSecsSinceEpoch());
    EXPECT_EQ(read_bytes(state + QStringLiteral("/PreservedData/settings.json")), QByteArray("preserved"));

    // The marker records the merge: every member in its place, with what was merged and how much.
    const QByteArray marker_bytes = read_bytes(marker);
    const Json record = parse_json_utf8(marker_bytes.toStdString());
    QStringList keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys << QString::fromStdString(it.key());
    EXPECT_EQ(keys, (QStringList{"schema", "version", "migrated_at_utc", "runtime_root", "state_root", "sources",
                                 "copied_files", "non_destructive"}));
    EXPECT_EQ(record["sources"], result["sources"]);
    EXPECT_EQ(record["copied_files"], 3);
    EXPECT_EQ(record["runtime_root"], resolve_path(runtime).toStdString());
    EXPECT_EQ(record["state_root"], resolve_path(state).toStdString());
    EXPECT_EQ(record["non_destructive"], true);
    EXPECT_EQ(marker_bytes.toStdString(), dump_json(record, JsonStyle::Indented));  // no final line break
}

// A runtime `data` folder that is a link to the data folder is that folder: merging it would list the
// data folder as a source of itself.
TEST_F(MergeFixture, ALinkToTheDataFolderIsTheDataFolder) {
    write_bytes(data + QStringLiteral("/own.json"), "own");
    ASSERT_TRUE(QFile::link(data, runtime + QStringLiteral("/data")));
    ASSERT_TRUE(QFile::link(state, tmp.file(QStringLiteral("state-link"))));
    write_bytes(state + QStringLiteral("/PreservedData/kept.json"), "kept");
    const Json result = migrate_legacy_user_state(runtime, tmp.file(QStringLiteral("state-link")));
    EXPECT_EQ(result["sources"], Json::array({resolve_path(state + "/PreservedData").toStdString()}));
    EXPECT_EQ(result["copied_files"], 1);
    EXPECT_EQ(parse_json_utf8(read_bytes(marker).toStdString())["sources"], result["sources"]);
    EXPECT_EQ(read_bytes(data + QStringLiteral("/own.json")), QByteArray("own"));
}

// Times are set before the read-only attribute: a read-only copy cannot be opened to set them by
// anyone but root, and the merge runs as the user.
TEST_F(MergeFixture, AReadOnlyFileKeepsItsTimesAndItsAttribute) {
    vorlenta::test::expect_passes_unprivileged();
    const QString source = runtime + QStringLiteral("/data/readonly.json");
    write_bytes(source, "kept");
    const QDateTime modified = QDateTime::currentDateTime().addDays(-40);
    const QDateTime accessed = QDateTime::currentDateTime().addDays(-20);
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        ASSERT_TRUE(file.setFileTime(accessed, QFileDevice::FileAccessTime));
    }
    namespace fs = std::filesystem;
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(source.toStdString(), read_only);

    const Json result = migrate_legacy_user_state(runtime, state);
    EXPECT_EQ(result["reason"], "completed") << dump_json(result);
    EXPECT_EQ(result["copied_files"], 1);
    const QString copy = data + QStringLiteral("/readonly.json");
    const QFileInfo info(copy);
    EXPECT_EQ(info.lastModified().toSecsSinceEpoch(), modified.toSecsSinceEpoch());
    EXPECT_EQ(info.lastRead().toSecsSinceEpoch(), accessed.toSecsSinceEpoch());
    EXPECT_EQ(fs::status(copy.toStdString()).permissions(), read_only);
    EXPECT_EQ(read_bytes(copy), QByteArray("kept"));  // last: reading moves the access time
    fs::permissions(source.toStdString(), fs::perms::owner_write, fs::perm_options::add);  // so the folder can go
}

TEST_F(MergeFixture, StateRootEqualToRuntimeRootStillMergesPreservedData) {
    write_bytes(runtime + QStringLiteral("/data/own.json"), "own");
    write_bytes(runtime + QStringLiteral("/PreservedData/kept.json"), "kept");
    const Json result = migrate_legacy_user_state(runtime, runtime);
    EXPECT_EQ(result["sources"], Json::array({resolve_path(runtime + "/PreservedData").toStdString()}));
    EXPECT_EQ(result["copied_files"], 1);
}

TEST_F(MergeFixture, FailedCopyIsReportedSkippedAndRetriedOnTheNextStart) {
    write_bytes(runtime + QStringLiteral("/data/locked.db"), "locked");
    write_bytes(runtime + QStringLiteral("/data/fine.json"), "fine");
    auto ops = std::make_shared<FaultyFileOps>();
    {
        ScopedFileOps guard(ops);
        ops->fail(FaultyFileOps::Op::Copy, QStringLiteral("locked.db"), 1, "sharing violation");
        const Json result = migrate_legacy_user_state(runtime, state);
        EXPECT_EQ(result["reason"], "incomplete");
        EXPECT_EQ(result["copied_files"], 1);
        ASSERT_EQ(result["failed_files"].size(), 1u);
        EXPECT_NE(result["failed_files"][0].get<std::string>().find("sharing violation"), std::string::npos);
        EXPECT_FALSE(QFile::exists(marker));
    }
    const Json retry = migrate_legacy_user_state(runtime, state);
    EXPECT_EQ(retry["reason"], "completed");
    EXPECT_EQ(retry["copied_files"], 1);
    EXPECT_EQ(read_bytes(data + QStringLiteral("/locked.db")), QByteArray("locked"));
    EXPECT_TRUE(QFile::exists(marker));
}

// A legacy memory larger than the room left on the data folder's disk: each start on the full disk
// leaves no copy cut short and no marker, and names the memory as waiting for room, with the full
// disk of the data folder (not the copy's short write) as its error; the start after space was
// freed copies the file whole.
TEST_F(MergeFixture, ACopyCutShortByAFullDiskLeavesNothingAndIsCopiedWholeOnceThereIsRoom) {
    FullFileSystem disk(data, QStringLiteral("4m"));
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    QByteArray memory(6 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < memory.size(); ++i) memory[i] = static_cast<char>(i * 7 % 251);
    const QString legacy = runtime + QStringLiteral("/data/translation_memory.sqlite3");
    write_bytes(legacy, memory);
    write_bytes(runtime + QStringLiteral("/data/settings.json"), "{}");
    const QString copy = data + QStringLiteral("/translation_memory.sqlite3");
    for (const int start : {1, 2}) {
        SCOPED_TRACE(start);
        std::exception_ptr unsaved;
        const Json result = migrate_legacy_user_state(runtime, state, &unsaved);
        EXPECT_EQ(result["reason"], "incomplete") << dump_json(result);
        EXPECT_EQ(result["copied_files"], start == 1 ? 1 : 0);
        EXPECT_FALSE(result.contains("failed_files")) << dump_json(result);
        EXPECT_EQ(result["waiting_for_space"], Json::array({"translation_memory.sqlite3"})) << dump_json(result);
        EXPECT_EQ(disk_full_text_of(unsaved), disk_full_text(copy));
        EXPECT_FALSE(QFileInfo::exists(copy)) << QFileInfo(copy).size() << " bytes left behind";
        EXPECT_FALSE(QFile::exists(marker));
    }
    ASSERT_TRUE(disk.resize(QStringLiteral("16m")));
    const Json retry = migrate_legacy_user_state(runtime, state);
    EXPECT_EQ(retry["reason"], "completed") << dump_json(retry);
    EXPECT_EQ(retry["copied_files"], 1);
    EXPECT_TRUE(read_bytes(copy) == memory) << QFileInfo(copy).size() << " bytes";
    EXPECT_TRUE(QFile::exists(marker));
}

TEST_F(MergeFixture, UncreatableStateRootIsAClearError) {
    write_bytes(tmp.file(QStringLiteral("blocker")), "a file where a folder should be");
    ScopedEnv env("VORLENTA_STATE_ROOT", tmp.file(QStringLiteral("blocker/state")));
    try {
        prepare_runtime_paths();
        FAIL() << "expected an error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("blocker"), std::string::npos) << error.what();
    }
}

TEST(MigrationResult, IsWrittenAsABraceEnclosedListInKeyOrder) {
    EXPECT_EQ(format_migration_result(
                  Json{{"migrated", true}, {"reason", "completed"}, {"copied_files", 2}, {"sources", {"/a/data"}}}),
              QStringLiteral("{'migrated': True, 'reason': 'completed', 'copied_files': 2, 'sources': ['/a/data']}"));
}

}  // namespace
