/*
 * Tests the settings store through its public calls and the bytes it leaves on disk. Each test
 * builds its own temporary root, so nothing passes from one test to the next. A store loads its
 * file in the constructor, which is why stored bytes and injected faults are put in place before
 * one is built. Saves are checked by reading the file or by opening another store on the same
 * root. The failure tests share one rule: memory takes a change even when its save throws, and
 * content that could not be loaded is not lost to a later save.
 */
#include <gtest/gtest.h>

#include "core/settings/settings.h"
#include "support/fake_clock.h"
#include "support/faulty_file_ops.h"
#include "support/log_capture.h"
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
    // An empty update must not count as a change: if it saved, a fresh root would get a file
    // holding nothing but an empty object.
    settings.update_many(Json::object());
    EXPECT_FALSE(QFile::exists(settings_path(root)));
    settings.set(QStringLiteral("ui_language"), "ja");
    EXPECT_TRUE(QFile::exists(settings_path(root)));
    // The second store is built while the first still exists, so its value can only come from the
    // file: set() has finished the save by the time it returns.
    EXPECT_EQ(AppSettings(root.path()).get(QStringLiteral("ui_language")), "ja");
}

TEST(AppSettings, KeepsKeyOrderAndWritesRawUtf8InTheIndentedLayout) {
    TempStateRoot root;
    write_bytes(settings_path(root), R"({"zeta": 1, "alpha": {"x": [1]}, "nul": null})");
    AppSettings settings(root.path());
    EXPECT_EQ(settings.get(QStringLiteral("nul"), "default"), nullptr);  // stored null is not the default
    // Replacing a value keeps the place of its key and a new key goes to the end. So zeta stays
    // first although it turns from a number into a string, alpha is replaced whole by the empty
    // list rather than merged, and new follows nul.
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
    // The file is changed behind the store's back. The next set() stores the same value again, yet
    // the external key disappears, because a save writes the whole of the store's memory and does
    // not skip values that compare equal.
    write_bytes(settings_path(root), "{\"k\": 1, \"external\": true}");
    settings.set(QStringLiteral("k"), 1);
    EXPECT_EQ(read_bytes(settings_path(root)), QByteArray("{\n  \"k\": 1\n}"));
}

TEST(AppSettings, UnreadableFileIsMovedAsideBeforeAnythingReplacesIt) {
    // In order: a byte order mark before good JSON, a byte that is not UTF-8, broken text, no
    // text, two valid documents that are not objects, 100000 nested lists, and two numbers past
    // the largest double of about 1.8e308, one of them a plain integer of 400 digits.
    const QByteArray damaged[] = {"\xEF\xBB\xBF{\"ui_language\": \"de\"}",
                                  "{\"ui_language\": \"\xff\"}",
                                  "{not json",
                                  "",
                                  "[1, 2, 3]",
                                  "42",
                                  "{\"a\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}",
                                  "{\"zoom\": 1e999}",
                                  "{\"total\": " + QByteArray(400, '7') + "}"};
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        TempStateRoot root;
        write_bytes(settings_path(root), bytes);
        // The capture has to exist before the store, because the constructor logs the warning.
        LogCapture log;
        AppSettings settings(root.path());
        EXPECT_EQ(log->messages(LogLevel::Warning, QStringLiteral("SETTINGS FILE UNREADABLE | path=")).size(), 1);
        EXPECT_EQ(settings.get(QStringLiteral("ui_language"), "ru"), "ru");
        const QStringList kept = list_names(root.data()).filter(QStringLiteral("settings.json.unreadable-"));
        ASSERT_EQ(kept.size(), 1) << bytes.toStdString();
        EXPECT_EQ(read_bytes(root.data(kept.first())), bytes);
        settings.set(QStringLiteral("ui_language"), "en");
        EXPECT_EQ(read_bytes(root.data(kept.first())), bytes);  // the user's bytes survive the save
    }
}

// A read that fails for a moment is tried again; a file that stays unreadable is neither moved
// aside nor written, and the first save after it reads again puts the values set since over the
// file's own.
TEST(AppSettings, ReadFailureKeepsTheFileAndFailedSaveKeepsThePreviousContent) {
    const QByteArray stored = R"({"ui_language": "de", "zoom": 2})";
    struct Case {
        const char* name;
        int failed_reads;
    };
    for (const Case& c : {Case{"one failed read", 1}, Case{"reads fail until cleared", -1}}) {
        SCOPED_TRACE(c.name);
        TempStateRoot root;
        write_bytes(settings_path(root), stored);
        FakeClock clock;
        auto ops = std::make_shared<FaultyFileOps>();
        ScopedFileOps guard(ops);
        // Armed before the store is built, because the constructor does the first read. A count of
        // 1 is used up by that read, so the retry succeeds; -1 keeps reads failing until clear().
        ops->fail(FaultyFileOps::Op::Read, QStringLiteral("settings.json"), c.failed_reads, "locked");
        AppSettings settings(root.path(), clock);
        EXPECT_EQ(list_names(root.data()), QStringList{QStringLiteral("settings.json")});
        if (c.failed_reads < 0) {
            EXPECT_EQ(settings.get(QStringLiteral("ui_language"), "ru"), "ru");
            EXPECT_THROW(settings.set(QStringLiteral("ui_language"), "en"), FileOpError);
            EXPECT_EQ(read_bytes(settings_path(root)), stored);
            ops->clear();
        }
        // In the second case this repeats the refused call. The store now reads the file first,
        // lays its own "en" over the stored "de" and picks up zoom = 2, in memory as well as in
        // the file.
        settings.set(QStringLiteral("ui_language"), "en");
        const Json written = parse_json_utf8(read_bytes(settings_path(root)).toStdString());
        EXPECT_EQ(written, (Json{{"ui_language", "en"}, {"zoom", 2}}));
        EXPECT_EQ(settings.get(QStringLiteral("zoom")), 2);

        ops->fail(FaultyFileOps::Op::Replace, QStringLiteral("settings.json"), 1, "disk full");
        EXPECT_THROW(settings.set(QStringLiteral("a"), 2), FileOpError);
        EXPECT_EQ(settings.get(QStringLiteral("a")), 2);  // memory keeps the new value
        EXPECT_EQ(parse_json_utf8(read_bytes(settings_path(root)).toStdString()), written);
    }
}

// A file that another program holds (Windows refuses both the read and the move) keeps the user's
// settings: the store runs empty in memory and never replaces the file, until a later start reads it.
TEST(AppSettings, AFileThatCanBeNeitherReadNorMovedIsNeverWritten) {
    TempStateRoot root;
    const QByteArray stored = R"({"ui_language": "de", "openai_title_model": "gpt-5.4-mini"})";
    write_bytes(settings_path(root), stored);
    {
        auto ops = std::make_shared<FaultyFileOps>();
        ScopedFileOps guard(ops);
        // The negative counts keep both faults active until the guard leaves this block, so the
        // later store meets a readable file.
        ops->fail(FaultyFileOps::Op::Read, QStringLiteral("settings.json"), -1, "sharing violation");
        ops->fail(FaultyFileOps::Op::Rename, QStringLiteral("settings.json"), -1, "sharing violation");
        LogCapture log;
        FakeClock clock;
        AppSettings settings(root.path(), clock);
        EXPECT_FALSE(settings.writable());
        EXPECT_EQ(settings.get(QStringLiteral("ui_language"), "ru"), "ru");
        EXPECT_THROW(settings.set(QStringLiteral("ui_language"), "en"), FileOpError);
        EXPECT_EQ(settings.get(QStringLiteral("ui_language")), "en");  // memory takes the change
        EXPECT_THROW(settings.update_many(Json{{"a", 1}}), FileOpError);
        settings.update_many(Json::object());  // nothing to write, nothing refused
        EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("SETTINGS FILE UNREADABLE | path=")).size(), 1);
        // The two refusals come from set() and from the update with a key in it; the empty update
        // adds none.
        EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("SETTINGS SAVE REFUSED | path=") + settings_path(root)).size(),
                  2);
    }
    EXPECT_EQ(read_bytes(settings_path(root)), stored);
    EXPECT_EQ(list_names(root.data()), QStringList{QStringLiteral("settings.json")});  // no temporary file either
    AppSettings later(root.path());
    EXPECT_TRUE(later.writable());
    EXPECT_EQ(later.get(QStringLiteral("ui_language")), "de");
    later.set(QStringLiteral("ui_language"), "ja");
    EXPECT_EQ(AppSettings(root.path()).get(QStringLiteral("ui_language")), "ja");
}

TEST(AppSettings, LeftoverTemporaryFileIsIgnoredAndReplaced) {
    TempStateRoot root;
    // Valid JSON under the temporary name must not be mistaken for settings, and the next save has
    // to cope with the name being taken.
    write_bytes(root.data(QStringLiteral("settings.tmp")), "{\"stale\": true}");
    AppSettings settings(root.path());
    EXPECT_EQ(settings.get(QStringLiteral("stale")), nullptr);
    settings.set(QStringLiteral("fresh"), true);
    EXPECT_FALSE(QFile::exists(root.data(QStringLiteral("settings.tmp"))));
}

}  // namespace
