// The dictionary file on a real temporary state root: creation, repair, moving unusable content
// aside, the written form, failing writes; levels, the rules in force, counts and projects.

#include <gtest/gtest.h>

#include <QDir>

#include <optional>

#include "core/base/disk_full.h"
#include "core/base/state_files.h"
#include "core/base/text_utils.h"
#include "core/dictionary/dictionary_store.h"
#include "support/fake_clock.h"
#include "support/faulty_file_ops.h"
#include "support/locale_fixture.h"
#include "support/temp_state_root.h"

namespace vorlenta {
namespace {

using testing::FakeClock;
using testing::FaultyFileOps;
using testing::TempStateRoot;
using Op = FaultyFileOps::Op;

// The time the fake clock shows until a test advances it. The other stamps expected below are this
// time plus the seconds advanced.
const char* const kLoadTime = "2026-03-05T14:07:09+00:00";

// Builds a rule with the four fields in the order the store writes them, so it can be compared
// directly with a cleaned rule from the store or the file.
Json rule(const char* source, const char* action = "keep", const char* replacement = "", const char* note = "") {
    return Json{{"source", source}, {"action", action}, {"replacement", replacement}, {"note", note}};
}

// Returns the text of a dictionary error so that a test can compare it. An exception of another
// type passes through and fails the test, and a call that does not throw gives a marker no real
// message matches.
QString message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const TranslationDictionaryError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

// GoogleTest builds a new fixture for each test, so each has its own root and a clock at the start
// time. The store is not a member because many tests must first write a file or install failing
// file operations, and the constructor already reads and may write.
class DictionaryStoreTest : public ::testing::Test {
protected:
    QString file() const { return root.data(QStringLiteral("translation_dictionary.json")); }
    QByteArray bytes() const { return testing::read_bytes(file()); }
    Json file_json() const { return parse_json_utf8(bytes().toStdString()); }
    void write_file(const QByteArray& content) const { testing::write_bytes(file(), content); }
    // Finds the files moved aside by pattern, as the end of their names varies.
    QStringList aside() const {
        return QDir(root.data()).entryList({QStringLiteral("translation_dictionary.json.unreadable-*")});
    }
    // Gives the keys in the order of the object, for checks that the order in the file is kept or
    // set.
    std::vector<std::string> keys(const Json& object) const {
        std::vector<std::string> out;
        for (auto& [key, value] : object.items()) out.push_back(key);
        return out;
    }

    TempStateRoot root;
    FakeClock clock;
};

TEST_F(DictionaryStoreTest, NewRootGetsTheDefaultDocumentInTheWrittenForm) {
    // The constructor alone creates the file; no save is needed. The expected bytes have an indent
    // of two spaces and no line break at the end.
    TranslationDictionaryStore store(root.path(), clock);
    EXPECT_EQ(store.path(), file());
    EXPECT_EQ(bytes(), "{\n  \"version\": 1,\n  \"global\": [],\n  \"channels\": {},\n  \"projects\": {}\n}");
    EXPECT_EQ(dump_json(TranslationDictionaryStore::_default_data(), JsonStyle::Compact),
              R"({"version":1,"global":[],"channels":{},"projects":{}})");

    // One rule covers the text handling: Cyrillic letters are written as they are, quotes and
    // backslashes are escaped, and the tab in the note becomes a space before saving.
    store.set_entries("global", "", Json::array({rule("Ёлка \"x\"\\", "keep", "", "tab\there")}));
    EXPECT_EQ(bytes(),
              "{\n  \"version\": 1,\n  \"global\": [\n    {\n      \"source\": \"Ёлка \\\"x\\\"\\\\\",\n"
              "      \"action\": \"keep\",\n      \"replacement\": \"\",\n      \"note\": \"tab here\"\n    }\n"
              "  ],\n  \"channels\": {},\n  \"projects\": {}\n}");
    // No temporary sibling and no copy may be left beside the file after an ordinary save.
    EXPECT_EQ(testing::list_names(root.data()), QStringList{"translation_dictionary.json"});
}

TEST_F(DictionaryStoreTest, UnusableFilesAreMovedAsideBeforeTheDefaultIsSaved) {
    // In turn: a byte order mark before valid JSON, a byte that is not UTF-8, a list cut short,
    // and two valid JSON texts whose top level is not an object.
    const std::vector<QByteArray> unusable = {"\xEF\xBB\xBF{\"version\": 1}", "{\"global\": [\"\xFF\"]}",
                                              "{\"global\": [", "[1, 2]", "\"text\""};
    for (const QByteArray& content : unusable) {
        // Clears what the previous round moved aside, so the single file counted below belongs to
        // this content.
        for (const QString& name : aside()) QFile::remove(QDir(root.data()).filePath(name));
        write_file(content);
        TranslationDictionaryStore store(root.path(), clock);
        EXPECT_EQ(file_json(), TranslationDictionaryStore::_default_data()) << content.toStdString();
        ASSERT_EQ(aside().size(), 1) << content.toStdString();
        // The moved file must hold the original bytes, since the default document has taken its
        // place.
        EXPECT_EQ(testing::read_bytes(QDir(root.data()).filePath(aside().first())), content);
    }
}

// A file that cannot be read is no damage: a failed read is tried again, and a file that stays
// unreadable is kept as it is and not written, until a save can read it and joins the rules.
TEST_F(DictionaryStoreTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    const QByteArray stored = R"({"global": [{"source": "Keep me"}, {"source": "Both", "action": "keep"}], )"
                              R"("channels": {"p1": [{"source": "Chan"}]}})";
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps scoped(ops);
    {
        write_file(stored);
        // One failed read is absorbed inside the constructor: both stored rules are there, and the
        // merge then adds a third instead of replacing them.
        ops->fail(Op::Read, "translation_dictionary.json", 1, "sharing violation");
        TranslationDictionaryStore store(root.path(), clock);
        EXPECT_EQ(store.entries("global").size(), 2u);
        store.merge_entries("global", "", Json::array({rule("New")}));
        EXPECT_EQ(file_json()["global"].size(), 3u);
        EXPECT_TRUE(aside().isEmpty());
    }
    write_file(stored);
    // With -1 the fault lasts until clear(), so the retries run out as well and the store opens
    // with an empty session.
    ops->fail(Op::Read, "translation_dictionary.json", -1, "sharing violation");
    TranslationDictionaryStore store(root.path(), clock);
    EXPECT_TRUE(store.entries("global").empty());
    // A save has to read the file before it may write. Writing the session as it stands would
    // erase "Keep me" and "Chan", so the call fails and the stored bytes stay.
    EXPECT_THROW(store.set_entries("global", "", Json::array({rule("Both", "replace", "Beide")})), FileOpError);
    EXPECT_EQ(bytes(), stored);
    EXPECT_TRUE(aside().isEmpty());
    EXPECT_EQ(store.entries("global").size(), 1u);  // the change stays in memory

    ops->clear();
    // The first save after the fault joins both sides. The file's "Keep me" and "Both" keep their
    // places, "Both" takes the session's replacement, and "Chan2" goes beside the stored "Chan",
    // although this call names the channel level only.
    store.merge_entries("channel", "p1", Json::array({rule("Chan2")}));
    const Json written = file_json();
    ASSERT_EQ(written["global"].size(), 2u);
    EXPECT_EQ(written["global"][0]["source"], "Keep me");
    EXPECT_EQ(written["global"][1]["replacement"], "Beide");  // the session's rule for the term
    EXPECT_EQ(written["channels"]["p1"].size(), 2u);
    EXPECT_EQ(store.entries("global").size(), 2u);
}

// A store whose first reads failed reads the file again on its next use, not only on a save: the
// rules in force, the counts, the levels and the projects are the file's from then on, joined with
// what the session changed while the file was unreadable.
TEST_F(DictionaryStoreTest, AStoreThatCouldNotReadItsFileReadsItOnTheNextUse) {
    const QByteArray stored = R"({"global": [{"source": "Keep me"}, {"source": "Both", "action": "keep"}], )"
                              R"("channels": {"p1": [{"source": "Chan"}]}, )"
                              R"("projects": {"p1": [{"id": "s1", "name": "Series", "entries": [{"source": "Proj"}]}]}})";
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps scoped(ops);
    // Each use must trigger the second read by itself, so each gets a new store. Two return the
    // count of rules in force, 2 global + 1 channel + 1 project; the other two find a single item
    // and add 3, which lets one expected value serve the whole table.
    const std::vector<std::pair<const char*, std::function<std::size_t(TranslationDictionaryStore&)>>> uses{
        {"effective entries", [](TranslationDictionaryStore& s) { return s.effective_entries("p1", "s1").size(); }},
        {"counts", [](TranslationDictionaryStore& s) { return std::size_t(s.counts("p1", "s1")["effective"].get<int>()); }},
        {"entries", [](TranslationDictionaryStore& s) { return s.entries("channel", "p1").size() + 3; }},
        {"projects", [](TranslationDictionaryStore& s) { return s.list_projects("p1").size() + 3; }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        write_file(stored);
        ops->clear();
        // Exactly as many failures as one read has attempts: the constructor uses them up, and the
        // next read of the file succeeds.
        ops->fail(Op::Read, "translation_dictionary.json", static_cast<int>(STATE_READ_ATTEMPTS), "sharing violation");
        TranslationDictionaryStore store(root.path(), clock);
        EXPECT_EQ(bytes(), stored);
        EXPECT_EQ(use(store), 4u);  // Keep me, Both, Chan, Proj
        // A reader that caches by revision would otherwise keep the empty result from before the
        // file was read.
        EXPECT_GT(store.revision(), 0u);  // what a reader derived from the empty session is stale
        EXPECT_EQ(file_json()["global"].size(), 2u);  // the file read again is written back in its form
        EXPECT_EQ(store.project_name("p1", "s1"), "Series");
    }

    // What the session set while the file could not be read joins the file's rules on the next use.
    write_file(stored);
    ops->clear();
    ops->fail(Op::Read, "translation_dictionary.json", -1, "sharing violation");
    TranslationDictionaryStore store(root.path(), clock);
    // The save fails but the rule stays in the session, and the next lines show it in force alone,
    // then joined with the file.
    EXPECT_THROW(store.set_entries("global", "", Json::array({rule("Both", "replace", "Beide")})), FileOpError);
    EXPECT_EQ(store.effective_entries("p1").size(), 1u);  // still unreadable: the session's rule only
    ops->clear();
    // No project is named, so "Proj" stays out and three rules remain: two global ones and "Chan".
    const Json effective = store.effective_entries("p1");
    ASSERT_EQ(effective.size(), 3u);
    EXPECT_EQ(effective[0]["source"], "Keep me");
    EXPECT_EQ(effective[1]["replacement"], "Beide");
    EXPECT_EQ(effective[2]["source"], "Chan");
    // Asking for the rules in force was enough to write the joined document back; no further save
    // was called.
    EXPECT_EQ(file_json()["global"][1]["replacement"], "Beide");
    EXPECT_TRUE(aside().isEmpty());
}

TEST_F(DictionaryStoreTest, LoadRepairsEveryLevelAndWritesTheRepairBack) {
    // Each level holds usable and unusable content side by side. Among the projects, "SERIES"
    // repeats a name, the second "p3" repeats an id once the padded one is trimmed, "p4" has a
    // blank name, and one item is not a record, which leaves two of six.
    write_file(R"({
  "extra_first": {"kept": true},
  "version": 2,
  "projects": {
    "chan": [
      {"name": "Series", "entries": [{"note": "n", "source": "Tiger", "bogus": 1}], "created_at": "2020-01-01T00:00:00+00:00"},
      {"id": "p2", "name": "SERIES"},
      {"id": "  p3 ", "name": "  Other \t name ", "entries": "not a list", "updated_at": 7},
      {"id": "p3", "name": "Third"},
      {"id": "p4", "name": "   "},
      "not a record"
    ],
    "gone": {"id": "x"},
    "  ": []
  },
  "global": [{"source": "Nova"}, {"source": ""}, {"source": "X", "action": "replace"}, 5, {"source": "NOVA", "action": "replace", "replacement": "Nova!"}],
  "channels": {"  ": [{"source": "A"}], " spaced ": [{"source": "B"}], "obj": {"source": "C"}, "": []},
  "extra_last": [1]
})");
    TranslationDictionaryStore store(root.path(), clock);
    const Json saved = file_json();
    // The four known keys come first in a fixed order, wherever they stood in the file. Unknown
    // keys follow with their values, in their own order.
    EXPECT_EQ(keys(saved), (std::vector<std::string>{"version", "global", "channels", "projects", "extra_first",
                                                      "extra_last"}));
    EXPECT_EQ(saved["version"], 1);
    EXPECT_EQ(saved["extra_first"], (Json{{"kept", true}}));
    // "Nova" and "NOVA" are one term, so the later rule takes over. The empty source, the number
    // and the replace rule without a replacement are dropped.
    EXPECT_EQ(saved["global"], Json::array({rule("NOVA", "replace", "Nova!")}));
    // Blank channel names are dropped, but " spaced " keeps its spaces, and "obj" stays with an
    // empty list in place of its object.
    EXPECT_EQ(keys(saved["channels"]), (std::vector<std::string>{" spaced ", "obj"}));
    EXPECT_EQ(saved["channels"]["obj"], Json::array());
    // Projects differ from channels here: a blank key holding a list is kept, while "gone" is
    // dropped because its value is not a list.
    EXPECT_EQ(keys(saved["projects"]), (std::vector<std::string>{"chan", "  "}));
    const Json& projects = saved["projects"]["chan"];
    ASSERT_EQ(projects.size(), 2u);
    const std::string generated = projects[0]["id"];
    // The record had no id, so the store made one of twelve hexadecimal digits. Its value cannot
    // be known beforehand, so it is taken from the file for the comparison.
    EXPECT_TRUE(make_regex("^[0-9a-f]{12}$").match(from_utf8(generated)).hasMatch()) << generated;
    EXPECT_EQ(projects[0], (Json{{"id", generated},
                                 {"name", "Series"},
                                 {"entries", Json::array({rule("Tiger", "keep", "", "n")})},
                                 {"created_at", "2020-01-01T00:00:00+00:00"},
                                 {"updated_at", kLoadTime}}));
    // The id is trimmed, inner white space in the name shrinks to one space, the entries that are
    // no list become an empty one, and the number 7 becomes text. Just the missing creation stamp
    // gets the load time.
    EXPECT_EQ(projects[1], (Json{{"id", "p3"}, {"name", "Other name"}, {"entries", Json::array()},
                                 {"created_at", kLoadTime}, {"updated_at", "7"}}));

    // The generated id stays the same on later starts.
    TranslationDictionaryStore again(root.path(), clock);
    // The id was saved with the repair. If it were made anew at each start, ids held elsewhere
    // would stop matching.
    EXPECT_EQ(again.list_projects("chan")[0]["id"], generated);
    EXPECT_EQ(file_json(), saved);
    EXPECT_TRUE(aside().isEmpty());
}

// The repaired document is written over the file at once: when the repair dropped or changed some
// of what the file held, the original bytes are copied beside it first; a repair that only adds
// (defaults, stamps, the version) and the store's own files make no copy.
TEST_F(DictionaryStoreTest, ALoadThatDropsOrChangesContentKeepsTheOriginalFirst) {
    struct Case {
        const char* name;
        QByteArray content;
        bool copied;
    };
    // The first five lose or change a value, such as a replace rule without a replacement or
    // version 2 turned into 1. An unknown key such as "own" is carried over, so it does not call
    // for a copy.
    const Case cases[] = {
        {"rules of the wrong type", R"({"global": {"source": "Tiger"}})", true},
        {"channels a list", R"({"global": [], "channels": [{"source": "A"}]})", true},
        {"a rule it cannot take", R"({"global": [{"source": "A"}, {"source": "B", "action": "replace"}]})", true},
        {"a duplicate term", R"({"global": [{"source": "A"}, {"source": "a", "action": "keep"}]})", true},
        {"another version", R"({"version": 2, "global": []})", true},
        {"only additions", R"({"global": [{"source": "A"}], "own": {"kept": [1]}})", false},
        {"the store's own form", R"({
  "version": 1,
  "global": [{"source": "A", "action": "keep", "replacement": "", "note": ""}],
  "channels": {},
  "projects": {}
})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the root between cases, so copies from an earlier case are not counted.
        for (const QString& name : testing::list_names(root.data())) QFile::remove(root.data(name));
        write_file(c.content);
        TranslationDictionaryStore store(root.path(), clock);
        const QStringList copies = QDir(root.data()).entryList({QStringLiteral("translation_dictionary.json.original-*")});
        // Asserted before the branch below, which takes the first name from this list.
        ASSERT_EQ(copies.size(), c.copied ? 1 : 0);
        if (c.copied) {
            EXPECT_EQ(testing::read_bytes(root.data(copies.first())), c.content);
        }
        // Content of this kind is repaired in place. Moving aside is for files that cannot be used
        // as a document at all.
        EXPECT_TRUE(aside().isEmpty());
        // Once repaired, the file is the store's own form and later starts copy nothing.
        TranslationDictionaryStore again(root.path(), clock);
        EXPECT_EQ(QDir(root.data()).entryList({QStringLiteral("translation_dictionary.json.original-*")}).size(), copies.size());
    }
}

TEST_F(DictionaryStoreTest, FailingWritesReachTheCallerAndKeepTheOldFile) {
    TranslationDictionaryStore store(root.path(), clock);
    store.set_entries("global", "", Json::array({rule("Old")}));
    const QByteArray before = bytes();
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps scoped(ops);

    // Lets the temporary file be written and fails the step that puts it in place, once. The old
    // file must survive a failure this late.
    ops->fail(Op::Replace, "translation_dictionary.json", 1);
    EXPECT_THROW(store.set_entries("global", "", Json::array({rule("New")})), FileOpError);
    EXPECT_EQ(bytes(), before);
    // The failed write takes its temporary sibling away; the change stays in memory for the next save.
    EXPECT_FALSE(QFile::exists(root.data("translation_dictionary.tmp")));
    EXPECT_EQ(store.entries("global"), Json::array({rule("New")}));
    // A save writes the whole document, so this change to a channel also brings the earlier failed
    // global change to disk.
    store.set_entries("channel", "c", Json::array({rule("C")}));
    EXPECT_EQ(file_json()["global"], Json::array({rule("New")}));

    // A constructor that only reads the file writes nothing, so a write that would fail does not
    // stop it, and the file stays as it was.
    const QByteArray current = bytes();
    // Armed for the next write of the temporary file. The constructor does not reach it, so the
    // fault is still waiting and has to be cleared before the next step.
    ops->fail(Op::Write, "translation_dictionary.tmp", 1);
    EXPECT_NO_THROW(TranslationDictionaryStore(root.path(), clock));
    EXPECT_EQ(bytes(), current);
    ops->clear();
    ops->fail(Op::MakeDirs, "data", 1);
    // A data directory that cannot be made does stop the constructor, unlike a write that is not
    // needed.
    EXPECT_THROW(TranslationDictionaryStore(root.path(), clock), FileOpError);
}

// On a full disk the store still opens: a plain read writes nothing, and a repair that cannot be
// written leaves the repaired rules in force, its later saves failing until there is space again.
TEST_F(DictionaryStoreTest, AFullDiskWritesNothingOnOpenAndLeavesAWorkingStore) {
    { TranslationDictionaryStore(root.path(), clock).set_entries("global", "", Json::array({rule("A")})); }
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps scoped(ops);
    // The common start of the names covers the file itself, its temporary sibling and the copies
    // made beside it.
    for (const Op op : {Op::Write, Op::Copy, Op::Replace}) ops->fail_disk_full(op, "translation_dictionary");
    {
        TranslationDictionaryStore plain(root.path(), clock);
        // No failure was triggered, which shows that opening did not even try to write, rather
        // than that an error was swallowed.
        EXPECT_EQ(ops->failures(), 0);
        EXPECT_FALSE(plain.unsaved_at_open());
    }

    // The global level is an object instead of a list, so opening needs a repair that drops
    // content and therefore both a copy and a write.
    const QByteArray damaged_levels(R"({"global": {"source": "Tiger"}, "channels": {"c": [{"source": "B"}]}})");
    write_file(damaged_levels);
    // The optional lets the store be built inside the no-throw check and still be used after it.
    std::optional<TranslationDictionaryStore> store;
    ASSERT_NO_THROW(store.emplace(root.path(), clock));
    // The constructor keeps the error instead of throwing it, so a caller can learn that the
    // repaired form is not on disk.
    ASSERT_TRUE(store->unsaved_at_open());
    EXPECT_TRUE(disk_full_text_of(store->unsaved_at_open()));
    EXPECT_EQ(bytes(), damaged_levels);
    // The repair holds in memory: the channel rule has its missing fields filled in, although the
    // file still has the damaged form.
    EXPECT_EQ(store->entries("channel", "c"), Json::array({rule("B")}));
    EXPECT_THROW(store->set_entries("global", "", Json::array({rule("C")})), FileOpError);
    EXPECT_EQ(bytes(), damaged_levels);

    ops->clear();
    // The first save with space available writes the new global rule together with the repaired
    // channel that had been waiting in memory.
    store->set_entries("global", "", Json::array({rule("D")}));
    EXPECT_EQ(file_json()["global"], Json::array({rule("D")}));
    EXPECT_EQ(file_json()["channels"]["c"], Json::array({rule("B")}));
    // The file as it was is copied beside before the repaired form first replaces it.
    const QStringList copies = QDir(root.data()).entryList({QStringLiteral("translation_dictionary.json.original-*")});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(testing::read_bytes(root.data(copies.first())), damaged_levels);
}

TEST_F(DictionaryStoreTest, LevelsAreAddressedByTrimmedFoldedNamesAndMergeTermByTerm) {
    TranslationDictionaryStore store(root.path(), clock);
    store.set_entries("global", "", Json::array({rule("Alpha"), rule("Beta")}));
    // Level name and channel id are both given with spaces, and the level in capitals. Reading
    // back with the plain names below shows they address the same list.
    store.set_entries(" CHANNEL ", " prof ", Json::array({rule("BETA", "replace", "Beta!"), rule("Gamma")}));
    const QString project = store.create_project("prof", "Series");
    store.set_entries("Project", "prof", Json::array({rule("alpha", "keep", "", "p")}), project);

    EXPECT_EQ(store.entries("channel", "prof").size(), 2u);
    // Walks global, then channel, then project. "BETA" replaces "Beta" and "alpha" replaces
    // "Alpha", each in the place of the global rule, and "Gamma" is appended, so five rules become
    // three.
    EXPECT_EQ(store.effective_entries("prof", project),
              Json::array({rule("alpha", "keep", "", "p"), rule("BETA", "replace", "Beta!"), rule("Gamma")}));
    const Json without_project = Json::array({rule("Alpha"), rule("BETA", "replace", "Beta!"), rule("Gamma")});
    EXPECT_EQ(store.effective_entries("prof"), without_project);
    // For the rules in force an unknown project counts as none, and an unknown channel leaves the
    // global rules. The counts follow the same rule, with 0 for the project.
    EXPECT_EQ(store.effective_entries("prof", "nope"), without_project);
    EXPECT_EQ(store.effective_entries("other"), Json::array({rule("Alpha"), rule("Beta")}));
    EXPECT_EQ(dump_json(store.counts("prof", project), JsonStyle::Compact),
              R"({"global":2,"channel":2,"project":1,"effective":3})");
    EXPECT_EQ(dump_json(store.counts("prof", "nope"), JsonStyle::Compact),
              R"({"global":2,"channel":2,"project":0,"effective":3})");
    // A channel without rules reads as an empty list and is no error.
    EXPECT_TRUE(store.entries("channel", "empty").empty());

    const QString not_found = QStringLiteral("Проект/серия не найдены.");
    // Direct access is strict where the rules in force are lenient: a project level without an id
    // or with an unknown one is an error for reading and for setting, and so is the plural
    // "channels".
    EXPECT_EQ(message_of([&] { store.entries("channels", "prof"); }), "Неизвестный уровень словаря.");
    EXPECT_EQ(message_of([&] { store.entries("project", "prof"); }), not_found);
    EXPECT_EQ(message_of([&] { store.entries("project", "prof", "nope"); }), not_found);
    EXPECT_EQ(message_of([&] { store.set_entries("project", "prof", Json::array(), "nope"); }), not_found);
}

TEST_F(DictionaryStoreTest, SettingALevelDropsBadRulesAndStampsOnlyItsProject) {
    TranslationDictionaryStore store(root.path(), clock);
    const QString first = store.create_project("prof", "First");
    const QString second = store.create_project("prof", "Second");
    // Moves the clock an hour on, so a stamp set by the next call differs from the creation
    // stamps.
    clock.advance(3600);
    // The sharp s folds to "ss", so the first and last rules share a term and the last one wins.
    // The empty source and the plain string are dropped without an error.
    store.set_entries("project", "prof",
                      Json::array({rule("Straße"), rule(""), Json("x"), rule("STRASSE", "keep", "", "later")}), first);
    EXPECT_EQ(store.entries("project", "prof", first), Json::array({rule("STRASSE", "keep", "", "later")}));
    const Json projects = store.list_projects("prof");
    EXPECT_EQ(projects[0]["updated_at"], "2026-03-05T15:07:09+00:00");
    EXPECT_EQ(projects[0]["created_at"], kLoadTime);
    // The sibling project keeps its stamp, as its rules did not change.
    EXPECT_EQ(projects[1]["updated_at"], kLoadTime);
    // Uses the overload for typed entries; an entry with just a source is stored as a keep rule.
    // The project stamps must not move, although the clock is an hour ahead of the second project.
    store.set_entries("global", "", std::vector<DictionaryEntry>{{"Z"}});
    EXPECT_EQ(store.list_projects("prof"), projects);
    EXPECT_EQ(file_json()["global"], Json::array({rule("Z")}));
    (void)second;
}

TEST_F(DictionaryStoreTest, MergingRulesReplacesTheirTermsInPlaceAndAppendsTheRest) {
    struct Case {
        const char* name;
        Json level;
        Json merged;
        Json expected;
        int added;
        int updated;
    };
    // In the case of a new term given twice, the first rule is added and the second updates it, so
    // the counts are 1 and 1 for a single new row.
    const Case cases[] = {
        {"new term", Json::array({rule("Alpha")}), Json::array({rule("Beta")}),
         Json::array({rule("Alpha"), rule("Beta")}), 1, 0},
        {"same term in place", Json::array({rule("Alpha"), rule("Beta"), rule("Gamma")}),
         Json::array({rule("BETA", "replace", "Beta!")}),
         Json::array({rule("Alpha"), rule("BETA", "replace", "Beta!"), rule("Gamma")}), 0, 1},
        {"twice the same new term", Json::array({rule("Alpha")}),
         Json::array({rule("Neu", "keep", "", "a"), rule("NEU", "keep", "", "b")}),
         Json::array({rule("Alpha"), rule("NEU", "keep", "", "b")}), 1, 1},
        {"full case folding", Json::array({rule("Straße"), rule("Zeta")}), Json::array({rule("STRASSE")}),
         Json::array({rule("STRASSE"), rule("Zeta")}), 0, 1},
        // The term is matched as given, so a padded one counts as new; the cleaning then merges it
        // onto the old rule in its place.
        {"padded term", Json::array({rule("Alpha"), rule("Beta")}), Json::array({rule(" Alpha ", "keep", "", "n")}),
         Json::array({rule("Alpha", "keep", "", "n"), rule("Beta")}), 1, 0},
    };
    TranslationDictionaryStore store(root.path(), clock);
    const QString project = store.create_project("prof", "Series");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the level anew for each case, so that one case does not build on the result of the
        // one before.
        store.set_entries("channel", "prof", c.level);
        const auto counts = store.merge_entries(" Channel ", "prof", c.merged);
        EXPECT_EQ(store.entries("channel", "prof"), c.expected);
        EXPECT_EQ(file_json()["channels"]["prof"], c.expected);
        EXPECT_EQ(counts.added, c.added);
        EXPECT_EQ(counts.updated, c.updated);
    }

    // A project level gets its change stamp; an unknown level or project changes nothing.
    clock.advance(60);
    store.merge_entries("project", "prof", Json::array({rule("P")}), project);
    EXPECT_EQ(file_json()["projects"]["prof"][0]["entries"], Json::array({rule("P")}));
    EXPECT_EQ(file_json()["projects"]["prof"][0]["updated_at"], "2026-03-05T14:08:09+00:00");
    const QByteArray saved = bytes();
    // Taken before the failing calls. An equal revision and equal bytes show that the level and
    // project are checked before anything is changed or saved.
    const std::uint64_t revision = store.revision();
    EXPECT_EQ(message_of([&] { store.merge_entries("project", "prof", Json::array({rule("Q")}), "nope"); }),
              "Проект/серия не найдены.");
    EXPECT_EQ(message_of([&] { store.merge_entries("levels", "prof", Json::array({rule("Q")})); }),
              "Неизвестный уровень словаря.");
    EXPECT_EQ(store.revision(), revision);
    EXPECT_EQ(bytes(), saved);

    // A failed write reaches the caller and leaves the file as it was; as with set_entries the
    // merge stays in memory for the next successful save.
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps scoped(ops);
    // Fails the final replacement once. "Late" then exists in memory but not in the file.
    ops->fail(Op::Replace, "translation_dictionary.json", 1);
    EXPECT_THROW(store.merge_entries("channel", "prof", Json::array({rule("Late")})), FileOpError);
    EXPECT_EQ(bytes(), saved);
    // The list builds on the last case of the table, which left "Alpha" with its note and "Beta".
    EXPECT_EQ(store.entries("channel", "prof"), Json::array({rule("Alpha", "keep", "", "n"), rule("Beta"), rule("Late")}));
    // Even a call that sets an empty level saves the whole document, and with it the pending
    // channel merge.
    store.set_entries("global", "", Json::array());
    EXPECT_EQ(file_json()["channels"]["prof"], store.entries("channel", "prof"));
}

TEST_F(DictionaryStoreTest, ProjectsAreCreatedRenamedDeletedAndCopied) {
    TranslationDictionaryStore store(root.path(), clock);
    const QString empty_name = QStringLiteral("Название проекта/серии не может быть пустым.");
    const QString duplicate = QStringLiteral("Проект/серия с таким названием уже существует.");
    const QString not_found = QStringLiteral("Проект/серия не найдены.");

    // Spaces and tabs alone count as an empty name.
    EXPECT_EQ(message_of([&] { store.create_project("prof", " \t "); }), empty_name);
    // A name over 100 characters is cut to 100 and not refused, as the listing below shows.
    const QString id = store.create_project("prof", QString(120, u'n'));
    EXPECT_TRUE(make_regex("^[0-9a-f]{12}$").match(id).hasMatch()) << id.toStdString();
    Json listed = store.list_projects("prof");
    EXPECT_EQ(keys(listed[0]), (std::vector<std::string>{"id", "name", "entries", "created_at", "updated_at"}));
    EXPECT_EQ(listed[0]["name"], std::string(100, 'n'));
    EXPECT_EQ(listed[0]["created_at"], listed[0]["updated_at"]);

    const QString street = store.create_project("prof", "Straße");
    // Names are compared folded, so "STRASSE" clashes with "Straße", but just within one channel:
    // the same name under "other" is accepted.
    EXPECT_EQ(message_of([&] { store.create_project("prof", "STRASSE"); }), duplicate);
    EXPECT_NE(store.create_project("other", "STRASSE"), street);

    // Renaming: own name in other case is fine; another's name fails even for an unknown id.
    clock.advance(10);
    // The project's own name is left out of the duplicate check. The new name is trimmed, and ten
    // seconds on the clock show up in its change stamp.
    store.rename_project("prof", street, "  STRASSE ");
    EXPECT_EQ(store.project_name("prof", street), "STRASSE");
    EXPECT_EQ(store.list_projects("prof")[1]["updated_at"], "2026-03-05T14:07:19+00:00");
    // These three lines fix the order of the checks: with an unknown id, a taken or empty name is
    // reported first, and a free name leads to the not-found error. The 100 letters "N" fold to
    // the first project's cut name.
    EXPECT_EQ(message_of([&] { store.rename_project("prof", "nope", QString(100, u'N')); }), duplicate);
    EXPECT_EQ(message_of([&] { store.rename_project("prof", "nope", "Free"); }), not_found);
    EXPECT_EQ(message_of([&] { store.rename_project("prof", "nope", ""); }), empty_name);

    // A caller's change to a listed copy leaves the store alone.
    listed = store.list_projects("prof");
    listed[0]["entries"].push_back(rule("Injected"));
    EXPECT_TRUE(store.list_projects("prof")[0]["entries"].empty());

    // Deleting: an unknown id fails without rewriting; a delete keeps the others in their order.
    store.set_entries("global", "", Json::array({rule("G")}));
    store.set_entries("channel", "prof", Json::array({rule("C")}));
    const QString third = store.create_project("prof", "Third");
    const QByteArray before = bytes();
    EXPECT_EQ(message_of([&] { store.delete_project("prof", "nope"); }), not_found);
    EXPECT_EQ(bytes(), before);
    store.delete_project("prof", street);
    Json remaining = store.list_projects("prof");
    ASSERT_EQ(remaining.size(), 2u);
    EXPECT_EQ(remaining[0]["id"], to_utf8(id));
    EXPECT_EQ(remaining[1]["id"], to_utf8(third));
    // Asking for the name of a deleted project or of an empty id gives an empty text, not an error
    // as with entries().
    EXPECT_EQ(store.project_name("prof", street), "");
    EXPECT_EQ(store.project_name("prof", ""), "");
    EXPECT_EQ(store.entries("global"), Json::array({rule("G")}));
    EXPECT_EQ(store.entries("channel", "prof"), Json::array({rule("C")}));
    // A second store reads from the disk, which shows that the deletion was saved and not just
    // made in memory.
    EXPECT_EQ(TranslationDictionaryStore(root.path(), clock).list_projects("prof"), remaining);
}

}  // namespace
}  // namespace vorlenta
