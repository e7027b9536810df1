#include <gtest/gtest.h>

#include "core/settings/settings.h"
#include "support/faulty_file_ops.h"
#include "support/temp_state_root.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

QString settings_path(const TempStateRoot& root) { return root.data(QStringLiteral("settings.json")); }

TEST(AppSettings, FirstStartHasNoFileUntilTheFirstChange) {
    TempStateRoot root;
    AppSettings settings(root.path());
    EXPECT_TRUE(QFileInfo(root.data()).isDir());
    EXPECT_EQ(settings.get(QStringLiteral("ui_language"), "ru"), "ru");
    EXPECT_EQ(settings.get(QStringLiteral("missing")), nullptr);
    settings.update_many(Json::object());
    EXPECT_FALSE(QFile::exists(settings_path(root)));
    settings.set(QStringLiteral("ui_language"), "ja");
    EXPECT_TRUE(QFile::exists(settings_path(root)));
    EXPECT_EQ(AppSettings(root.path()).get(QStringLiteral("ui_language")), "ja");
}

TEST(AppSettings, KeepsKeyOrderAndWritesRawUtf8InTheIndentedLayout) {
    TempStateRoot root;
    write_bytes(settings_path(root), R"({"zeta": 1, "alpha": {"x": [1]}, "nul": null})");
    AppSettings settings(root.path());
    EXPECT_EQ(settings.get(QStringLiteral("nul"), "default"), nullptr);  // stored null is not the default
    settings.set(QStringLiteral("zeta"), "Привет");
    settings.update_many(Json{{"new", true}, {"alpha", Json::array()}});
#ifdef Q_OS_WIN
    const QByteArray nl = "\r\n";
#else
    const QByteArray nl = "\n";
#endif
    const QByteArray expected =
        "{" + nl + "  \"zeta\": \"Привет\"," + nl + "  \"alpha\": []," + nl + "  \"nul\": null," + nl + "  \"new\": true" + nl + "}";
    EXPECT_EQ(read_bytes(settings_path(root)), expected);
}

TEST(AppSettings, SettingAnEqualValueStillRewritesTheFile) {
    TempStateRoot root;
    AppSettings settings(root.path());
    settings.set(QStringLiteral("k"), 1);
    write_bytes(settings_path(root), "{\"k\": 1, \"external\": true}");
    settings.set(QStringLiteral("k"), 1);
    EXPECT_EQ(read_bytes(settings_path(root)), QByteArray("{\n  \"k\": 1\n}"));
}

TEST(AppSettings, UnreadableFileIsMovedAsideBeforeAnythingReplacesIt) {
    const QByteArray damaged[] = {"\xEF\xBB\xBF{\"ui_language\": \"de\"}", "{\"ui_language\": \"\xff\"}", "{not json",
                                  "", "[1, 2, 3]", "42"};
    for (const QByteArray& bytes : damaged) {
        TempStateRoot root;
        write_bytes(settings_path(root), bytes);
        AppSettings settings(root.path());
        EXPECT_EQ(settings.get(QStringLiteral("ui_language"), "ru"), "ru");
        const QStringList kept = list_names(root.data()).filter(QStringLiteral("settings.json.unreadable-"));
        ASSERT_EQ(kept.size(), 1) << bytes.toStdString();
        EXPECT_EQ(read_bytes(root.data(kept.first())), bytes);
        settings.set(QStringLiteral("ui_language"), "en");
        EXPECT_EQ(read_bytes(root.data(kept.first())), bytes);  // the user's bytes survive the save
    }
}

TEST(AppSettings, ReadFailureKeepsTheFileAndFailedSaveKeepsThePreviousContent) {
    TempStateRoot root;
    write_bytes(settings_path(root), R"({"ui_language": "de"})");
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps guard(ops);
    ops->fail(FaultyFileOps::Op::Read, QStringLiteral("settings.json"), 1, "locked");
    AppSettings settings(root.path());
    EXPECT_EQ(settings.get(QStringLiteral("ui_language"), "ru"), "ru");
    // The locked file was moved aside intact, not lost.
    const QStringList kept = list_names(root.data()).filter(QStringLiteral("unreadable"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(read_bytes(root.data(kept.first())), QByteArray(R"({"ui_language": "de"})"));

    settings.set(QStringLiteral("a"), 1);
    ops->fail(FaultyFileOps::Op::Replace, QStringLiteral("settings.json"), 1, "disk full");
    EXPECT_THROW(settings.set(QStringLiteral("a"), 2), FileOpError);
    EXPECT_EQ(settings.get(QStringLiteral("a")), 2);  // memory keeps the new value
    EXPECT_EQ(read_bytes(settings_path(root)), QByteArray("{\n  \"a\": 1\n}"));
}

TEST(AppSettings, LeftoverTemporaryFileIsIgnoredAndReplaced) {
    TempStateRoot root;
    write_bytes(root.data(QStringLiteral("settings.tmp")), "{\"stale\": true}");
    AppSettings settings(root.path());
    EXPECT_EQ(settings.get(QStringLiteral("stale")), nullptr);
    settings.set(QStringLiteral("fresh"), true);
    EXPECT_FALSE(QFile::exists(root.data(QStringLiteral("settings.tmp"))));
}

}  // namespace
