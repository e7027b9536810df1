/*
 * Tests the store of workspace profiles: how it loads and repairs its JSON file, how profiles are
 * created, changed and deleted, and how it behaves when file operations fail. A load normalises
 * the stored document and writes it back if that changed anything; before stored content is lost,
 * the old file is copied or moved aside, and the tests compare those bytes with the input. Most
 * tests use the fixture's root, clock and log, while table tests that count kept files or waits
 * build a fresh root for each case. Faults are injected through the file operations or through a
 * folder remover that fails on purpose.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>

#include <optional>
#include <vector>

#include "core/base/logging.h"
#include "core/base/disk_full.h"
#include "core/base/state_files.h"
#include "core/settings/settings.h"
#include "core/settings/workspace_profiles.h"
#include "support/fake_clock.h"
#include "support/faulty_file_ops.h"
#include "support/log_capture.h"
#include "support/temp_state_root.h"

namespace vorlenta {
namespace {

using testing::FakeClock;
using testing::FaultyFileOps;
using testing::LogCapture;
using testing::TempStateRoot;
using Op = FaultyFileOps::Op;

const char* const kStart = "2026-03-05T14:07:09+00:00";  // the fake clock's first time stamp

// A folder that stays: fails `failures` times (all when negative), then removes for real.
class StubbornRemover : public FolderRemover {
public:
    // A negative count never reaches zero and so fails for good. With silently set, the failure
    // looks like a success to the caller, which can notice it only by checking that the folder is
    // gone.
    explicit StubbornRemover(int failures, bool silently = false)
        : failures_(failures), silently_(silently) {}
    void remove_tree(const QString& path) override {
        // Counted before the outcome is decided, so a final successful attempt is included. The
        // number also goes into the exception text, which lets a test tell which attempt's error
        // was reported.
        ++calls;
        if (failures_ != 0) {
            if (failures_ > 0) --failures_;
            if (silently_) return;  // reports success, but the folder is still there
            throw FileOpError("remove folder", path,
                              "Chrome still holds a file (attempt " + std::to_string(calls) + ")");
        }
        FolderRemover::remove_tree(path);
    }
    int calls = 0;

private:
    int failures_;
    bool silently_;
};

// Shared ground for the tests: one temporary root, a clock that the tests move by hand, and a log
// capture that is running before a store is built. Members are destroyed in reverse order, so the
// folder outlives the capture. Stores are locals of the test bodies and are gone before any of
// these.
class WorkspaceProfilesTest : public ::testing::Test {
protected:
    QString file() const { return root.data(QStringLiteral("workspace_profiles.json")); }
    Json file_json() const { return file_json_of(file()); }
    static Json file_json_of(const QString& path) { return parse_json_utf8(testing::read_bytes(path).toStdString()); }
    void write_file(const QByteArray& bytes) const { testing::write_bytes(file(), bytes); }
    // Files that could not be used at all are renamed to this pattern. The ".original-" pattern
    // below marks copies of files that did load, so the two lists tell which way the store took.
    QStringList kept_aside() const {
        return QDir(root.data()).entryList({QStringLiteral("workspace_profiles.json.unreadable-*")});
    }
    // Copies of readable files whose load dropped or changed something.
    QStringList kept_copies() const {
        return QDir(root.data()).entryList({QStringLiteral("workspace_profiles.json.original-*")});
    }
    // Each call loads the file anew, so a second store shows what really reached the disk. Without
    // a remover the store still deletes folders for real, as the deletion tests rely on.
    WorkspaceProfileStore make_store(std::shared_ptr<FolderRemover> remover = nullptr) {
        return WorkspaceProfileStore(root.path(), clock, std::move(remover));
    }
    // Keeps the store's own order, so comparing the result with a list also checks the position of
    // each profile.
    static QStringList ids(const WorkspaceProfileStore& store) {
        QStringList out;
        for (const WorkspaceProfile& p : store.list_profiles()) out << p.id;
        return out;
    }

    // What has been logged at warning level or above, oldest first.
    QStringList warnings() const { return log->at_least(LogLevel::Warning); }

    TempStateRoot root;
    FakeClock clock;
    LogCapture log;
};

TEST_F(WorkspaceProfilesTest, FirstStartWritesTheBuiltInProfile) {
    const WorkspaceProfileStore store = make_store();
    const std::vector<WorkspaceProfile> profiles = store.list_profiles();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].id, QStringLiteral("default"));
    EXPECT_EQ(profiles[0].name, QStringLiteral("Основной канал"));
    EXPECT_EQ(profiles[0].channel_id, QString());
    EXPECT_EQ(profiles[0].settings, Json::object());
    EXPECT_EQ(profiles[0].created_at, QString::fromLatin1(kStart));
    EXPECT_EQ(profiles[0].updated_at, profiles[0].created_at);
    EXPECT_EQ(store.last_profile_id(), QStringLiteral("default"));

    // Compared as bytes because the layout is part of the check: the order of the members, the
    // two-space indent, the name in plain UTF-8, and empty settings written on one line. Both time
    // stamps are the clock's first value, since nothing has moved it.
    const QByteArray expected =
        QByteArray(
            "{\n  \"version\": 1,\n  \"last_profile_id\": \"default\",\n  \"profiles\": [\n"
            "    {\n      \"id\": \"default\",\n      \"name\": \"Основной канал\",\n"
            "      \"channel_id\": \"\",\n      \"settings\": {},\n"
            "      \"created_at\": \"") +
        kStart + "\",\n      \"updated_at\": \"" + kStart + "\"\n    }\n  ]\n}";
    EXPECT_EQ(testing::read_bytes(file()), expected);
    EXPECT_TRUE(kept_aside().isEmpty());
}

TEST_F(WorkspaceProfilesTest, TheLoadNormalisesRecordsAndDropsUnusableOnes) {
    const QString long_name(100, QLatin1Char('x'));
    write_file(QByteArray(R"({"version": 7, "extra": true, "last_profile_id": "0123456789ab", "profiles": [
        {"id": " 0123456789ab ", "name": " \t Мой \t  канал\u3000 ", "channel_id": " UC1 ",
         "settings": {"gemini_model": "g", "not_a_profile_key": 1}, "created_at": "c1", "updated_at": "u1",
         "color": "red"},
        {"id": "0123456789ab", "name": "duplicate id"},
        {"id": "   ", "name": "blank id"},
        {"name": "no id"},
        "not an object",
        {"id": "default", "name": "Мой основной", "settings": []},
        {"id": 123456789012, "name": ")") +
               long_name.toUtf8() + R"(", "created_at": null, "channel_id": 0}
    ]})");
    const QByteArray original = testing::read_bytes(file());
    const WorkspaceProfileStore store = make_store();

    // Of the seven entries three remain. The first id is trimmed before the comparison, so the
    // second record counts as its duplicate and is dropped; the first one wins. The number
    // 123456789012 becomes a string of twelve digits, which is an accepted form of id.
    EXPECT_EQ(ids(store),
              (QStringList{"0123456789ab", "default", "123456789012"}));  // "default" keeps its place
    EXPECT_EQ(store.last_profile_id(), QStringLiteral("0123456789ab"));
    const WorkspaceProfile first = store.profile(QStringLiteral("0123456789ab"));
    EXPECT_EQ(first.name, QStringLiteral("Мой канал"));
    EXPECT_EQ(first.channel_id, QStringLiteral(" UC1 "));  // not trimmed
    // Loading keeps settings keys it does not know; it is update_settings() that filters them, as
    // a later test shows.
    EXPECT_EQ(first.settings, (Json{{"gemini_model", "g"}, {"not_a_profile_key", 1}}));
    EXPECT_EQ(first.created_at, QStringLiteral("c1"));
    EXPECT_EQ(store.profile(QStringLiteral("default")).name, QStringLiteral("Мой основной"));
    EXPECT_EQ(store.profile(QStringLiteral("default")).settings, Json::object());
    const WorkspaceProfile numeric = store.profile(QStringLiteral("123456789012"));
    // The stored name has 100 letters and is cut to 80. The null and absent time stamps both
    // become the time of the load, and the number 0 as channel id becomes an empty string.
    EXPECT_EQ(numeric.name, QString(80, QLatin1Char('x')));
    EXPECT_EQ(numeric.created_at, QString::fromLatin1(kStart));
    EXPECT_EQ(numeric.updated_at, QString::fromLatin1(kStart));
    EXPECT_EQ(numeric.channel_id, QString());

    // The rewritten file holds exactly the normalised document.
    const Json saved = file_json();
    EXPECT_EQ(saved["version"], 1);
    EXPECT_FALSE(saved.contains("extra"));
    EXPECT_FALSE(saved["profiles"][0].contains("color"));
    EXPECT_EQ(saved["profiles"][2]["created_at"], kStart);
    // What the load dropped or changed survives in a copy of the file as it was.
    EXPECT_TRUE(kept_aside().isEmpty());
    const QStringList copies = kept_copies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(testing::read_bytes(root.data(copies.front())), original);
    EXPECT_EQ(warnings().filter(QStringLiteral("WORKSPACE PROFILES FILE KEPT | path=")).size(), 1);
}

// Loading may only add to what the file holds; whenever it drops or changes stored content, the file
// as it was is copied beside it before the normalised form replaces it.
TEST_F(WorkspaceProfilesTest, ALoadThatDropsOrChangesContentKeepsTheOriginalFirst) {
    // The flag kept says whether the load must leave a copy. Turning a number into a string,
    // collapsing two blanks or replacing an unknown last profile all change stored content and
    // need one. Filling in missing members or adding the built-in profile only adds to it, so
    // those cases leave no copy although the file is rewritten.
    const struct {
        const char* name;
        const char* file;
        bool kept;
    } cases[] = {
        {"profiles keyed by id", R"({"profiles": {"aaaaaaaaaaaa": {"name": "A"}}})", true},
        {"numeric id", R"({"profiles": [{"id": 123456789012, "name": "N"}]})", true},
        {"settings as a list", R"({"profiles": [{"id": "aaaaaaaaaaaa", "name": "A", "settings": ["gemini_model"]}]})",
         true},
        {"a record that is not an object", R"({"profiles": [{"id": "aaaaaaaaaaaa", "name": "A"}, 7]})", true},
        {"a member of a record", R"({"profiles": [{"id": "aaaaaaaaaaaa", "name": "A", "color": "red"}]})", true},
        {"a top-level member", R"({"theme": "dark", "profiles": []})", true},
        {"another version", R"({"version": 2, "profiles": []})", true},
        {"a blank in a name", R"({"profiles": [{"id": "aaaaaaaaaaaa", "name": "A  B"}]})", true},
        {"a last profile that names none", R"({"last_profile_id": "bbbbbbbbbbbb", "profiles": []})", true},
        {"only missing members", R"({"profiles": [{"id": "aaaaaaaaaaaa", "name": "A", "settings": {"k": [1]}}]})",
         false},
        {"the built-in profile stored last",
         R"({"version": 1, "last_profile_id": "default", "profiles": [{"id": "aaaaaaaaaaaa", "name": "A"},
            {"id": "default", "name": "D", "channel_id": "UC", "settings": {},
             "created_at": "c", "updated_at": "u"}]})",
         false},
        {"no profiles at all", R"({})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A root of its own for each case, since copies left by earlier cases would spoil the
        // count.
        TempStateRoot fresh;
        const QString path = fresh.data(QStringLiteral("workspace_profiles.json"));
        testing::write_bytes(path, c.file);
        const WorkspaceProfileStore store(fresh.path(), clock);
        const QStringList copies =
            QDir(fresh.data()).entryList({QStringLiteral("workspace_profiles.json.original-*")});
        ASSERT_EQ(copies.size(), c.kept ? 1 : 0);
        if (c.kept) {
            EXPECT_EQ(testing::read_bytes(fresh.data(copies.front())), QByteArray(c.file));
        }
        EXPECT_EQ(file_json_of(path)["version"], 1);  // the normalised form is written all the same
        // Normalising must reach a fixed point in one pass. If the written form were changed again
        // by the next load, every start would leave one more copy beside the file.
        const WorkspaceProfileStore again(fresh.path(), clock);  // a normalised file loads as it is
        EXPECT_EQ(QDir(fresh.data()).entryList({QStringLiteral("workspace_profiles.json.original-*")}).size(),
                  copies.size());
    }
}

TEST_F(WorkspaceProfilesTest, NamesAndLastProfileFallBack) {
    // A null name_of_second skips the name check. An empty or non-text name becomes the stock
    // name. The last profile id is compared without trimming, so " aaaaaaaaaaaa" with its leading
    // blank matches nothing and falls back to "default", although blanks around a record's own id
    // are removed. In the last two cases profiles is not a list, so no record is taken from it.
    const struct {
        const char* file;
        const char* last;
        const char* name_of_second;
    } cases[] = {
        {R"({"last_profile_id": "aaaaaaaaaaaa", "profiles": [{"id": "aaaaaaaaaaaa"}]})", "aaaaaaaaaaaa",
         nullptr},
        {R"({"last_profile_id": "bbbbbbbbbbbb", "profiles": [{"id": "aaaaaaaaaaaa", "name": ""}]})",
         "default", "Профиль"},
        {R"({"last_profile_id": " aaaaaaaaaaaa", "profiles": [{"id": "aaaaaaaaaaaa", "name": false}]})",
         "default", "Профиль"},
        {R"({"profiles": {"id": "aaaaaaaaaaaa"}})", "default", nullptr},
        {R"({"profiles": "aaaaaaaaaaaa"})", "default", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(c.file);
        const WorkspaceProfileStore store = make_store();
        EXPECT_EQ(store.last_profile_id(), QString::fromUtf8(c.last));
        // None of the files has a record with the id "default"; the store adds it in front, which
        // moves the stored profile to index 1.
        EXPECT_EQ(store.list_profiles().front().id, QStringLiteral("default"));
        if (c.name_of_second) {
            EXPECT_EQ(store.list_profiles().at(1).name, QString::fromUtf8(c.name_of_second));
        }
        EXPECT_EQ(file_json()["last_profile_id"], c.last);
    }
}

// A file that holds nothing usable is kept aside, never silently replaced.
TEST_F(WorkspaceProfilesTest, AnUnusableFileIsMovedAsideBeforeTheNewOneIsWritten) {
    // Each input must be rejected as a whole. In the first, 0xC3 opens a two-byte UTF-8 sequence
    // but 0x28 cannot continue it. The number cases are correct JSON syntax whose values no double
    // can hold. The last one breaks off inside a string value, which lets the test check what the
    // log says about it.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not utf-8", "{\"profiles\": [{\"id\": \"aaaaaaaaaaaa\", \"name\": \"\xc3\x28\"}]}"},
        {"json syntax", "{\"profiles\": ["},
        {"not an object", "[1, 2, 3]"},
        {"nested too deep", "{\"profiles\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}"},
        {"number beyond a double", "{\"profiles\": [], \"n\": -1e999}"},
        {"integer of 400 digits", "{\"profiles\": [{\"id\": " + QByteArray(400, '1') + "}]}"},
        {"cut inside a key", "{\"profiles\": [{\"id\": \"aaaaaaaaaaaa\", \"settings\": {\"token\": "
                             "\"sk-proj-Zq8vN3xWc5LmR7tY2kPa9dFh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStateRoot fresh;
        const QString path = fresh.data(QStringLiteral("workspace_profiles.json"));
        testing::write_bytes(path, c.bytes);
        // The log belongs to the fixture and gathers the warnings of all cases, so only those
        // after this count belong to the current one.
        const size_t warnings_before = warnings().size();

        const WorkspaceProfileStore store(fresh.path(), clock);
        EXPECT_EQ(store.list_profiles().size(), 1u);
        const QStringList kept =
            QDir(fresh.data()).entryList({QStringLiteral("workspace_profiles.json.unreadable-*")});
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(testing::read_bytes(fresh.data(kept.front())), c.bytes);
        EXPECT_EQ(parse_json_utf8(testing::read_bytes(path).toStdString())["profiles"].size(), 1u);
        const QStringList logged = warnings().mid(static_cast<qsizetype>(warnings_before));
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(
            logged.front().startsWith(QStringLiteral("WORKSPACE PROFILES FILE UNREADABLE | path=") + path));
        // The parse stopped inside this value. The warning may name the path, but it must not
        // quote the text around the error, because settings can hold keys that do not belong in a
        // log.
        EXPECT_FALSE(logged.front().contains(QStringLiteral("Zq8vN3xWc5LmR7tY2kPa9dFh"))) << logged.front().toStdString();
    }
}

// A read failure is no damage: a failed read is tried again, and a file that stays unreadable is
// kept as it is while the store shows the default profile and refuses every change, until the
// file reads again and its profiles are back.
TEST_F(WorkspaceProfilesTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    const QByteArray stored =
        R"({"last_profile_id": "aaaaaaaaaaaa", "profiles": [{"id": "default", "name": "Main"}, )"
        R"({"id": "aaaaaaaaaaaa", "name": "A", "settings": {"ui_language": "de"}}]})";
    auto ops = std::make_shared<FaultyFileOps>();
    const ScopedFileOps scoped(ops);
    {
        write_file(stored);
        // One failed read is covered by the retry within the constructor: both profiles load and
        // the store accepts changes at once.
        ops->fail(Op::Read, file(), 1, "sharing violation");
        WorkspaceProfileStore store = make_store();
        EXPECT_EQ(ids(store), (QStringList{"default", "aaaaaaaaaaaa"}));
        store.rename(QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("B"));
        EXPECT_EQ(file_json()["profiles"].size(), 2u);
    }
    write_file(stored);
    // Now reads fail until clear(). The store shows only the built-in profile, and saving that
    // would wipe out the second record, so the update has to throw and the file has to keep its
    // bytes. It is not moved aside either, since nothing shows that it is damaged.
    ops->fail(Op::Read, file(), -1, "sharing violation");
    WorkspaceProfileStore store = make_store();
    EXPECT_EQ(ids(store), QStringList{"default"});
    EXPECT_THROW(store.update_settings(QStringLiteral("default"), Json{{"ui_language", "en"}}), FileOpError);
    EXPECT_EQ(testing::read_bytes(file()), stored);
    EXPECT_TRUE(kept_aside().isEmpty());

    ops->clear();
    // The change was made on the defaults shown: refused once more while the profiles come back.
    EXPECT_THROW(store.update_settings(QStringLiteral("default"), Json{{"ui_language", "en"}}), FileOpError);
    EXPECT_EQ(ids(store), (QStringList{"default", "aaaaaaaaaaaa"}));
    EXPECT_EQ(store.profile(QStringLiteral("aaaaaaaaaaaa")).settings, (Json{{"ui_language", "de"}}));
    // The profiles are back in memory by now, so a change applies to the real records and is saved
    // as usual. The renamed record is at index 1 because "default" comes first in the stored list.
    store.rename(QStringLiteral("aaaaaaaaaaaa"), QStringLiteral("B"));
    EXPECT_EQ(file_json()["profiles"][1]["name"], "B");
    EXPECT_TRUE(kept_aside().isEmpty());
}

TEST_F(WorkspaceProfilesTest, AFileThatCannotBeMovedAsideStopsTheStoreAndStaysAsItIs) {
    write_file("{\"profiles\": [");
    auto ops = std::make_shared<FaultyFileOps>();
    // The file can be read but is cut short, so it would have to be moved aside before a new one
    // is written. As that move fails, the constructor throws instead of writing over the only
    // copy.
    ops->fail(Op::Rename, file(), -1, "sharing violation");
    const ScopedFileOps scoped(ops);
    EXPECT_THROW(make_store(), FileOpError);
    EXPECT_EQ(testing::read_bytes(file()), QByteArray("{\"profiles\": ["));
}

// Ids become part of a folder path: only the store's own forms are accepted.
TEST_F(WorkspaceProfilesTest, IdsOfForeignFormsNeverNameAFolder) {
    const QByteArray original = R"({"last_profile_id": "../../outside", "profiles": [
        {"id": "../../outside", "name": "Escape"}, {"id": "ABCDEF012345", "name": "Upper"},
        {"id": "abc", "name": "Short"}, {"id": "default/../../x", "name": "Sneaky"},
        {"id": "0123456789ab", "name": "Fine"}]})";
    write_file(original);
    const WorkspaceProfileStore store = make_store();

    // Accepted ids are "default" and exactly twelve lowercase hexadecimal digits. Capitals, a
    // wrong length and anything with a path in it are rejected, one warning for each of the four
    // records. "default/../../x" does not count as the built-in profile, so that one is added in
    // front.
    EXPECT_EQ(ids(store), (QStringList{"default", "0123456789ab"}));
    EXPECT_EQ(store.last_profile_id(), QStringLiteral("default"));
    const QStringList kept = kept_copies();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(testing::read_bytes(root.data(kept.front())), original);
    EXPECT_EQ(warnings().filter(QStringLiteral("WORKSPACE PROFILE ID REJECTED")).size(), 4);

    // The directory lookup checks the form again and does not rely on the load having done it. The
    // last entry begins with a valid id, so the whole string must match and not just its start.
    for (const char* bad :
         {"../../outside", "ABCDEF012345", "abc", "default/../../x", "", "0123456789ab/.."}) {
        EXPECT_THROW(store.browser_profile_dir(QString::fromUtf8(bad)), ProfileLookupError) << bad;
    }
    // The built-in profile uses the bare folder name; other profiles append their id to it.
    EXPECT_EQ(store.browser_profile_dir(QStringLiteral("default")),
              root.data(QStringLiteral("browser_profile")));
    EXPECT_EQ(store.browser_profile_dir(QStringLiteral("0123456789ab")),
              root.data(QStringLiteral("browser_profile_0123456789ab")));

    // A clean file loads without anything more being kept.
    const WorkspaceProfileStore again = make_store();
    EXPECT_EQ(kept_copies().size(), 1);
}

TEST_F(WorkspaceProfilesTest, CreateCleansAndRefusesNames) {
    WorkspaceProfileStore store = make_store();
    try {
        // Tab, blank and the ideographic space U+3000 all count as white space, so nothing is left
        // of this name.
        store.create(QStringLiteral(" \t\u3000 "));
        FAIL();
    } catch (const ProfileValidationError& error) {
        EXPECT_STREQ(error.what(), "Название профиля не может быть пустым.");
    }
    try {
        // Differs from the built-in name in case and has two blanks in the middle. It is refused
        // because names are cleaned first and then compared without regard to case.
        store.create(QStringLiteral("ОСНОВНОЙ  канал"));
        FAIL();
    } catch (const ProfileValidationError& error) {
        EXPECT_STREQ(error.what(), "Профиль с таким названием уже существует.");
    }
    EXPECT_EQ(store.list_profiles().size(), 1u);

    // 14:07:09 plus 61 seconds gives the 14:08:10 expected below, which shows that the stamp is
    // taken at creation and not when the store was opened.
    clock.advance(61);
    const QString id = store.create(QStringLiteral("  Второй   канал "), Json{{"custom", 1}});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}$")).match(id).hasMatch())
        << id.toStdString();
    // Creating a profile also selects it, so tests that need another one selected have to call
    // set_last_profile() afterwards.
    EXPECT_EQ(store.last_profile_id(), id);
    const WorkspaceProfile created = store.profile(id);
    EXPECT_EQ(created.name, QStringLiteral("Второй канал"));
    // Only white space goes: a U+FEFF inside or at the start of a name is part of it.
    EXPECT_EQ(WorkspaceProfileStore::clean_name(QStringLiteral("\uFEFFA\uFEFFB  C ")), QStringLiteral("\uFEFFA\uFEFFB C"));
    EXPECT_EQ(created.settings, (Json{{"custom", 1}}));  // not filtered
    EXPECT_EQ(created.created_at, QStringLiteral("2026-03-05T14:08:10+00:00"));
    EXPECT_EQ(created.updated_at, created.created_at);

    // A new store reads the same profiles back.
    const WorkspaceProfileStore reloaded = make_store();
    EXPECT_EQ(ids(reloaded), (QStringList{"default", id}));
    EXPECT_EQ(reloaded.last_profile_id(), id);
    EXPECT_EQ(reloaded.profile(id).name, QStringLiteral("Второй канал"));
}

TEST_F(WorkspaceProfilesTest, RenameAndUpdates) {
    WorkspaceProfileStore store = make_store();
    const QString id = store.create(QStringLiteral("Second"));
    clock.advance(5);
    // The comparison ignores case, so the profile's own record must be left out of the duplicate
    // test, or a change of letters alone would be refused.
    store.rename(id, QStringLiteral("SECOND"));  // its own name in other letters
    EXPECT_EQ(store.profile(id).name, QStringLiteral("SECOND"));
    // Five seconds after the start at 14:07:09. A rename renews updated_at.
    EXPECT_EQ(store.profile(id).updated_at, QStringLiteral("2026-03-05T14:07:14+00:00"));
    EXPECT_THROW(store.rename(id, QStringLiteral("основной канал")), ProfileValidationError);
    // The name test comes before the lookup.
    EXPECT_THROW(store.rename(QStringLiteral("ffffffffffff"), QStringLiteral("second")),
                 ProfileValidationError);
    // A free name gets past the name test, so here the unknown id is what fails. The call before
    // it used the same id with a taken name and got the other exception.
    EXPECT_THROW(store.rename(QStringLiteral("ffffffffffff"), QStringLiteral("Third")), ProfileLookupError);

    store.update_settings(id, Json{{"style_guide_enabled", true},
                                   {"unknown", 1},
                                   {"translation_profile", "paid"},
                                   {"gemini_model", "g"}});
    // Compared as text so that the order of keys counts. The call passes style_guide_enabled
    // first, yet it is stored last: the order is the store's own and not the caller's. The key
    // "unknown" is dropped.
    EXPECT_EQ(dump_json(store.profile(id).settings),
              dump_json(Json{
                  {"translation_profile", "paid"}, {"gemini_model", "g"}, {"style_guide_enabled", true}}));
    store.update_channel_id(id, QStringLiteral("UC123"));
    EXPECT_EQ(store.profile(id).channel_id, QStringLiteral("UC123"));
    // A null QString is stored as an empty string and not as JSON null.
    store.update_channel_id(id, QString());
    EXPECT_EQ(file_json()["profiles"][1]["channel_id"], "");
    EXPECT_EQ(file_json()["profiles"][1]["settings"]["translation_profile"], "paid");

    try {
        store.update_channel_id(QStringLiteral("ffffffffffff"), QStringLiteral("x"));
        FAIL();
    } catch (const ProfileLookupError& error) {
        EXPECT_EQ(error.profile_id(), QStringLiteral("ffffffffffff"));
    }
}

TEST_F(WorkspaceProfilesTest, SetLastProfileNeedsAnExistingRecord) {
    WorkspaceProfileStore store = make_store();
    const QString id = store.create(QStringLiteral("Second"));
    // create() has just selected the new profile, so the test first goes back to "default";
    // otherwise the later switch to the new id would change nothing.
    store.set_last_profile(QStringLiteral("default"));
    const QByteArray before = testing::read_bytes(file());
    EXPECT_THROW(store.set_last_profile(QStringLiteral("ffffffffffff")), ProfileLookupError);
    EXPECT_EQ(store.last_profile_id(), QStringLiteral("default"));
    // The lookup comes before any change, so an unknown id alters neither memory nor the file.
    EXPECT_EQ(testing::read_bytes(file()), before);
    store.set_last_profile(id);
    EXPECT_EQ(file_json()["last_profile_id"], to_utf8(id));
}

TEST_F(WorkspaceProfilesTest, SnapshotSettingsReadsEveryKeyFromTheSettingsFile) {
    ASSERT_EQ(PROFILE_SETTING_KEYS.size(), 37);
    AppSettings settings(root.path());
    // No settings file exists yet, so each value has to come from the table of defaults. The
    // comparison as text also covers the order of the keys.
    const Json defaults = WorkspaceProfileStore::snapshot_settings(settings);
    EXPECT_EQ(dump_json(defaults), dump_json(PROFILE_SETTING_DEFAULTS));
    EXPECT_EQ(defaults["target_language_selection"], (Json{{"mode", "all"}, {"codes", Json::array()}}));
    EXPECT_TRUE(defaults["target_language_selection_by_phase"].is_null());
    EXPECT_EQ(defaults["style_guide_title_max_chars"], 99);
    EXPECT_EQ(defaults["style_guide_custom_instructions"],
              "Не добавлять новых фактов.\nСохранять численность армий в начале заголовка.\n"
              "Заголовок должен звучать естественно и эмоционально, но не менять смысл.");

    settings.update_many(Json{{"gemini_model", "other"}, {"ui_language", "en"}});
    const Json snapshot = WorkspaceProfileStore::snapshot_settings(settings);
    // Two values were set, but the snapshot still has all 37 keys: those without a stored value
    // get their default. The key ui_language is stored in the same file and is left out because it
    // is not a profile key.
    EXPECT_EQ(snapshot.size(), 37u);
    EXPECT_EQ(snapshot["gemini_model"], "other");
    EXPECT_FALSE(snapshot.contains("ui_language"));
    QStringList order;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) order << from_utf8(it.key());
    EXPECT_EQ(order, PROFILE_SETTING_KEYS);
}

TEST_F(WorkspaceProfilesTest, DeleteRemovesTheFolderThenTheRecord) {
    WorkspaceProfileStore store = make_store();
    const QString first = store.create(QStringLiteral("First"));
    const QString second = store.create(QStringLiteral("Second"));
    // Gives these two profiles a folder with content, so that the checks below see a real removal
    // and not just a folder that never existed.
    testing::write_bytes(store.browser_profile_dir(second) + QStringLiteral("/Default/Cookies"), "c");
    testing::write_bytes(store.browser_profile_dir(QStringLiteral("default")) + QStringLiteral("/x"), "x");

    try {
        store.delete_profile(QStringLiteral("default"));
        FAIL();
    } catch (const ProfileValidationError& error) {
        EXPECT_STREQ(error.what(),
                     "Основной профиль нельзя удалить. Его можно переименовать или сбросить вход.");
    }
    // Both refusals have to come before any removal; the folder of the built-in profile is still
    // there afterwards.
    EXPECT_THROW(store.delete_profile(QStringLiteral("ffffffffffff")), ProfileLookupError);
    EXPECT_TRUE(QFileInfo::exists(store.browser_profile_dir(QStringLiteral("default"))));

    // The last selected profile goes: "default" becomes the last one.
    EXPECT_EQ(store.delete_profile(second), QStringLiteral("default"));
    // The id no longer names a record, yet the lookup of its folder does not throw: it checks the
    // form of the id and not whether the profile exists.
    EXPECT_FALSE(QFileInfo::exists(store.browser_profile_dir(second)));
    EXPECT_EQ(file_json()["last_profile_id"], "default");
    // Another profile goes: the last one stays.
    store.set_last_profile(first);
    const QString third = store.create(QStringLiteral("Third"));
    // Needed because creating the third profile selected it. Only with another profile selected
    // does the deletion leave the last id alone.
    store.set_last_profile(first);
    EXPECT_EQ(store.delete_profile(third), first);  // no folder: no wait
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_EQ(ids(store), (QStringList{"default", first}));
    EXPECT_EQ(ids(make_store()), (QStringList{"default", first}));
}

TEST_F(WorkspaceProfilesTest, ClearBrowserLoginRemovesOnlyTheFolder) {
    WorkspaceProfileStore store = make_store();
    const QString folder = store.browser_profile_dir(QStringLiteral("default"));
    EXPECT_EQ(QFileInfo(folder).fileName(), QStringLiteral("browser_profile"));
    testing::write_bytes(folder + QStringLiteral("/Default/Login Data"), "secret");
    const WorkspaceProfile before = store.profile(QStringLiteral("default"));
    // Time moves on so that an unwanted change of updated_at would show: clearing the login does
    // not count as an edit of the profile.
    clock.advance(30);
    store.clear_browser_login(QStringLiteral("default"));
    EXPECT_FALSE(QFileInfo::exists(folder));
    const WorkspaceProfile after = store.profile(QStringLiteral("default"));
    EXPECT_EQ(after.updated_at, before.updated_at);
    EXPECT_EQ(after.name, before.name);
    store.clear_browser_login(QStringLiteral("default"));  // nothing left to remove
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_THROW(store.clear_browser_login(QStringLiteral("ffffffffffff")), ProfileLookupError);
}

TEST_F(WorkspaceProfilesTest, AFolderThatStaysLockedFailsAfterTenAttempts) {
    // The store gives up after ten attempts and waits after each failed one, the tenth included:
    // ten waits in 2.0 seconds. With two failures there are two waits and the third call succeeds.
    // In the silent case the remover throws nothing, so the store must check the folder itself and
    // supply its own reason text.
    const struct {
        const char* name;
        int failures;
        bool silently;
        const char* message_end;  // empty: the removal succeeds
        size_t waits;
    } cases[] = {
        {"locked throughout", -1, false, "Chrome still holds a file (attempt 10)", 10},
        {"reported removed but still there", -1, true, "папка занята", 10},
        {"locked for a moment", 2, false, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempStateRoot fresh;
        // A clock for each case, because the total time and the number of waits are checked from
        // zero.
        FakeClock local_clock;
        auto remover = std::make_shared<StubbornRemover>(c.failures, c.silently);
        WorkspaceProfileStore store(fresh.path(), local_clock, remover);
        const QString id = store.create(QStringLiteral("Locked"));
        const QString folder = store.browser_profile_dir(id);
        testing::write_bytes(folder + QStringLiteral("/lock"), "l");

        if (*c.message_end) {
            try {
                store.delete_profile(id);
                FAIL();
            } catch (const ProfileFileSystemError& error) {
                const QString message = QString::fromUtf8(error.what());
                EXPECT_TRUE(message.startsWith(QStringLiteral("Не удалось удалить браузерный профиль ") +
                                               folder + QStringLiteral(": ")))
                    << error.what();
                // For the throwing remover the text ends with attempt 10, so the last error is
                // reported and not the first.
                EXPECT_TRUE(message.endsWith(QString::fromUtf8(c.message_end))) << error.what();
            }
            EXPECT_EQ(remover->calls, 10);
            EXPECT_NEAR(local_clock.monotonic(), 2.0, 1e-9);
            // The folder goes first and the record only after that. If the record went first, a
            // locked folder would be left with no profile from which to try again.
            EXPECT_EQ(ids(store), (QStringList{"default", id}));  // the record stays, also in the file
            EXPECT_EQ(parse_json_utf8(testing::read_bytes(store.path).toStdString())["profiles"].size(), 2u);
        } else {
            EXPECT_EQ(store.delete_profile(id), QStringLiteral("default"));
            EXPECT_FALSE(QFileInfo::exists(folder));
        }
        EXPECT_EQ(local_clock.sleeps().size(), c.waits);
    }
}

TEST_F(WorkspaceProfilesTest, AFailedSaveKeepsTheOldFileAndTheChangeInMemory) {
    WorkspaceProfileStore store = make_store();
    const QByteArray before = testing::read_bytes(file());
    auto ops = std::make_shared<FaultyFileOps>();
    // Only one replacement fails, so the save made by set_last_profile() below goes through
    // without the fault being cleared.
    ops->fail(Op::Replace, file(), 1, "disk full");
    {
        const ScopedFileOps scoped(ops);
        EXPECT_THROW(store.create(QStringLiteral("Pending")), FileOpError);
        EXPECT_EQ(testing::read_bytes(file()), before);
        // The exception reports the save and does not undo the creation. A caller that simply
        // tried again with the same name would meet the duplicate test.
        EXPECT_EQ(store.list_profiles().size(), 2u);
        store.set_last_profile(QStringLiteral("default"));  // the next save carries both changes
    }
    const Json saved = file_json();
    EXPECT_EQ(saved["profiles"].size(), 2u);
    EXPECT_EQ(saved["profiles"][1]["name"], "Pending");
}

// On a full disk the store still opens: a plain read writes nothing, and a new or repaired file that
// cannot be written leaves the store working, its later saves failing until there is space again.
TEST_F(WorkspaceProfilesTest, AFullDiskWritesNothingOnOpenAndLeavesAWorkingStore) {
    { make_store().create(QStringLiteral("Второй канал")); }
    const QByteArray sound = testing::read_bytes(file());
    auto ops = std::make_shared<FaultyFileOps>();
    const ScopedFileOps scoped(ops);
    // Reads stay intact, so a store can still load. Writing, copying and replacing all fail, which
    // covers the new file as well as the copy kept beside a repaired one.
    for (const Op op : {Op::Write, Op::Copy, Op::Replace}) ops->fail_disk_full(op, QStringLiteral("workspace_profiles"));
    {
        const WorkspaceProfileStore plain = make_store();
        // The count shows that no write was even tried: a file that needs no repair is left alone
        // on opening.
        EXPECT_EQ(ops->failures(), 0);
        EXPECT_FALSE(plain.unsaved_at_open());
        EXPECT_EQ(plain.list_profiles().size(), 2u);
    }
    EXPECT_EQ(testing::read_bytes(file()), sound);

    struct Case {
        const char* name;
        QByteArray content;  // empty: no file
    };
    // The blanks around the name force a rewrite and, since stored content changes, a copy as
    // well. With no file at all the built-in document has to be written.
    const Case cases[] = {{"a repair", R"({"profiles": [{"id": "aaaaaaaaaaaa", "name": "  A  "}]})"}, {"a new file", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        if (!c.content.isEmpty()) write_file(c.content);
        // Held in an optional so that the construction can stand inside the assertion while the
        // store lives on for the checks after it.
        std::optional<WorkspaceProfileStore> store;
        ASSERT_NO_THROW(store.emplace(root.path(), clock));
        // The constructor does not throw here but keeps the failure for the caller to ask for, and
        // what it keeps can be recognised as a full disk.
        ASSERT_TRUE(store->unsaved_at_open());
        EXPECT_TRUE(disk_full_text_of(store->unsaved_at_open()));
        EXPECT_EQ(QFile::exists(file()), !c.content.isEmpty());
        if (!c.content.isEmpty()) {
            // The stored bytes are unchanged while memory already has the cleaned name, so the
            // profiles can be used although the repair has not reached the disk.
            EXPECT_EQ(testing::read_bytes(file()), c.content);
            EXPECT_EQ(store->profile(QStringLiteral("aaaaaaaaaaaa")).name, QStringLiteral("A"));
        }
        EXPECT_THROW(store->create(QStringLiteral("Третий")), FileOpError);
        // A copy that failed must not leave a partial file under the name of a kept original.
        EXPECT_TRUE(kept_copies().isEmpty());
    }
    ops->clear();
    QFile::remove(file());
    write_file(cases[0].content);
    // With space again the same repair runs to its end: nothing is left unsaved, and the original
    // bytes are kept in exactly one copy.
    WorkspaceProfileStore store = make_store();
    EXPECT_FALSE(store.unsaved_at_open());
    const QStringList copies = kept_copies();
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(testing::read_bytes(root.data(copies.front())), cases[0].content);
}

}  // namespace
}  // namespace vorlenta
