// The Gemini language reputation store on a real file: blocks and their growth, successes, keys,
// reasons, the exact file text and log lines, damaged files kept aside, failing writes, two threads.

#include <gtest/gtest.h>

#include <QDir>

#include <memory>
#include <thread>
#include <vector>

#include "core/base/state_files.h"
#include "core/prefetch/reputation_store.h"
#include "support/fake_clock.h"
#include "support/faulty_file_ops.h"
#include "support/log_capture.h"
#include "support/temp_state_root.h"

namespace vorlenta::prefetch {
namespace {

using testing::FakeClock;
using testing::FaultyFileOps;
using testing::LogCapture;
using testing::read_bytes;
using testing::TempStateRoot;
using testing::write_bytes;
using Op = FaultyFileOps::Op;

// The fake clock starts at this whole second, which lets the tests state end times exactly: T plus
// seven days is 1700604800.
constexpr double T = 1700000000.0;
constexpr double DAY = 86400.0;

// GoogleTest builds a new fixture for each test, so the state root, the clock and the store start
// afresh. The helpers read the file directly and not through the store, so they show what was
// really saved.
class ReputationStoreTest : public ::testing::Test {
protected:
    QString file() const { return root.data(QStringLiteral("gemini_language_reputation.json")); }
    // A damaged file is kept under its own name plus an "unreadable" suffix; this lists those
    // copies.
    QStringList aside() const {
        return QDir(root.data()).entryList({QStringLiteral("gemini_language_reputation.json.unreadable-*")},
                                           QDir::Files);
    }
    Json on_disk() const { return parse_json_utf8(read_bytes(file()).toStdString()); }

    // The order of these members matters: the store's initializer uses the root, through file(),
    // and the clock, and members are built in the order of declaration and destroyed in reverse.
    TempStateRoot root;
    FakeClock clock{QDateTime::fromSecsSinceEpoch(static_cast<qint64>(T), Qt::UTC)};
    GeminiLanguageReputationStore store{file(), clock};
};

TEST_F(ReputationStoreTest, ASevereFailureBlocksForSevenDaysAndWritesTheExactFile) {
    LogCapture capture(QStringLiteral("vorlenta_core.provider_reputation"));
    // Leaving out the third argument makes the failure severe, which is what starts a block.
    const Json record = store.record_failure(QStringLiteral("sw"), QStringLiteral("unexpected-writing-system"));
    EXPECT_EQ(record["failures"], 1);
    EXPECT_EQ(record["blocked_until"], T + 604800.0);
    // The whole text is compared, so the format is fixed: sorted keys, an indent of two spaces, no
    // newline at the end, times as floating-point numbers and counts as integers.
    EXPECT_EQ(read_bytes(file()), QByteArray("{\n"
                                             "  \"languages\": {\n"
                                             "    \"sw\": {\n"
                                             "      \"blocked_until\": 1700604800.0,\n"
                                             "      \"consecutive_failures\": 1,\n"
                                             "      \"failures\": 1,\n"
                                             "      \"last_failure_at\": 1700000000.0,\n"
                                             "      \"last_failure_reason\": \"unexpected-writing-system\"\n"
                                             "    }\n"
                                             "  },\n"
                                             "  \"schema_version\": 1,\n"
                                             "  \"updated_at\": 1700000000.0\n"
                                             "}"));
    // The block excludes its end: one second before blocked_until the language is refused, and at
    // that very second it is allowed.
    EXPECT_FALSE(store.allowed(QStringLiteral("sw"), T + 604799.0));
    EXPECT_TRUE(store.allowed(QStringLiteral("sw"), T + 604800.0));
    EXPECT_DOUBLE_EQ(store.remaining_block_seconds(QStringLiteral("sw"), T), 604800.0);
    // The log writes the end time as whole seconds, while the file keeps the ".0".
    EXPECT_EQ(capture->messages(LogLevel::Warning, QStringLiteral("GEMINI REPUTATION UPDATE")),
              QStringList{"GEMINI REPUTATION UPDATE | target=sw | event=failure | failures=1 | consecutive=1 | "
                          "blocked_until=1700604800 | reason=unexpected-writing-system"});
}

// A severe failure blocks for seven days times the failures in a row, with a ceiling of 28 days.
// The third gives 21 days; the fifth would give 35 and is cut to 28.
TEST_F(ReputationStoreTest, BlocksGrowWithFailuresInARowUpToFourWeeks) {
    const double days[] = {7, 14, 21, 28, 28};
    for (int i = 0; i < 5; ++i) {
        const double at = T + i * 10.0;
        const Json record = store.record_failure(QStringLiteral("haw"), QStringLiteral("bad"));
        // The block counts from the time of this failure and not from the first one: the second
        // ends 14 days after T + 10.
        EXPECT_DOUBLE_EQ(record["blocked_until"].get<double>(), at + days[i] * DAY) << i;
        EXPECT_EQ(record["consecutive_failures"], i + 1);
        clock.advance(10.0);
    }
    // A success resets the failures in a row but keeps the running block; a shorter new block never
    // replaces the longer one.
    const double running = store.snapshot(QStringLiteral("haw"))["blocked_until"].get<double>();
    const Json after_success = store.record_success(QStringLiteral("haw"));
    EXPECT_EQ(after_success["consecutive_failures"], 0);
    EXPECT_DOUBLE_EQ(after_success["blocked_until"].get<double>(), running);
    EXPECT_FALSE(store.allowed(QStringLiteral("haw")));
    // The streak is back at one, so the new block would end at T + 50 s + 7 days. The running one
    // ends at T + 40 s + 28 days and therefore stays.
    EXPECT_DOUBLE_EQ(store.record_failure(QStringLiteral("haw"), {})["blocked_until"].get<double>(), running);
    // After the block, the first severe failure blocks for seven days again.
    store.record_success(QStringLiteral("haw"));
    // Forty days go past the longest possible block. The success just before has reset the streak,
    // otherwise the next failure would count as the second in a row and block for 14 days.
    clock.advance(40 * DAY);
    EXPECT_TRUE(store.allowed(QStringLiteral("haw")));
    const Json record = store.record_failure(QStringLiteral("haw"), QStringLiteral("x"));
    EXPECT_DOUBLE_EQ(record["blocked_until"].get<double>(), wall_clock_seconds(clock) + 7 * DAY);
    // The totals are not reset by a success: five failures in the loop and two after it make 7.
    EXPECT_EQ(record["failures"], 7);
    EXPECT_EQ(record["successes"], 2);
}

// A failure passed as not severe raises the counters but leaves blocked_until out of the record.
// The next success writes the field as 0.0, so readers must cope with both forms.
TEST_F(ReputationStoreTest, ANonSevereFailureCountsButDoesNotBlock) {
    const Json record = store.record_failure(QStringLiteral("yo"), QStringLiteral("missing-pair"), false);
    EXPECT_EQ(record["consecutive_failures"], 1);
    EXPECT_FALSE(record.contains("blocked_until"));
    EXPECT_TRUE(store.allowed(QStringLiteral("yo")));
    const Json success = store.record_success(QStringLiteral("yo"));
    EXPECT_EQ(success["blocked_until"], 0.0);
    EXPECT_EQ(success["successes"], 1);
}

// Codes are trimmed, put in lower case and given hyphens for underscores before use, so " PT_br "
// and "pt-BR" both land on "pt-br". Without this, one language could be blocked under one spelling
// and allowed under another.
TEST_F(ReputationStoreTest, CodesShareARecordAcrossCaseUnderscoreAndSpaces) {
    store.record_failure(QStringLiteral(" PT_br "), QStringLiteral("a"));
    store.record_failure(QStringLiteral("pt-BR"), QStringLiteral("b"));
    EXPECT_EQ(store.snapshot(QStringLiteral("pt_BR"))["failures"], 2);
    EXPECT_EQ(on_disk()["languages"].size(), 1u);
    EXPECT_TRUE(on_disk()["languages"].contains("pt-br"));
    // A code that is blank after trimming has no record: it counts as allowed, and recording it
    // returns an empty object and leaves the existing record as it was.
    for (const QString& blank : {QString(), QStringLiteral("  \t")}) {
        EXPECT_TRUE(store.allowed(blank));
        EXPECT_EQ(store.record_failure(blank, QStringLiteral("x")), Json::object());
        EXPECT_EQ(store.record_success(blank), Json::object());
    }
    EXPECT_EQ(store.snapshot(QStringLiteral("pt-br"))["failures"], 2);
}

TEST_F(ReputationStoreTest, ReasonsAreCutForTheFileAndForTheLog) {
    LogCapture capture(QStringLiteral("vorlenta_core.provider_reputation"));
    const QString long_reason = QString(599, QChar(u'я')) + QStringLiteral("!");
    EXPECT_EQ(json_string(store.record_failure(QStringLiteral("ha"), long_reason)["last_failure_reason"]),
              long_reason.left(500));
    // An empty reason is replaced by a fixed word, in the file as well as in the log.
    EXPECT_EQ(json_string(store.record_failure(QStringLiteral("ig"), QString())["last_failure_reason"]),
              "quality-failure");
    const QStringList lines = capture->messages(LogLevel::Warning, QStringLiteral("GEMINI REPUTATION UPDATE"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("reason=") + long_reason.left(240)));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("reason=quality-failure")));
    store.record_success(QStringLiteral("ig"));
    // Successes are logged at Info and failures at Warning. The line still shows the block's end,
    // because a success does not lift a running block.
    EXPECT_EQ(capture->messages(LogLevel::Info, QStringLiteral("GEMINI REPUTATION UPDATE")),
              QStringList{"GEMINI REPUTATION UPDATE | target=ig | event=success | successes=1 | failures=1 | "
                          "consecutive=0 | blocked_until=1700604800"});
}

TEST_F(ReputationStoreTest, BlockedCodesListsOnlyRunningBlocks) {
    store.record_failure(QStringLiteral("zu"), QStringLiteral("a"));
    clock.advance(DAY);
    store.record_failure(QStringLiteral("am"), QStringLiteral("a"));
    store.record_failure(QStringLiteral("om"), QStringLiteral("a"), false);
    // At this moment the block of "zu" ends exactly and no longer counts. That of "am" began a day
    // later and has one day left, and "om" has none because its failure was not severe.
    const auto blocked = store.blocked_codes(T + 7 * DAY);
    ASSERT_EQ(blocked.size(), 1u);
    EXPECT_EQ(blocked[0].first, "am");
    EXPECT_DOUBLE_EQ(blocked[0].second, DAY);
    // Only the end of a block is compared with the given time, so "am" is listed at T although its
    // failure was recorded a day after that.
    EXPECT_EQ(store.blocked_codes(T).size(), 2u);
}

// The store changes the fields it knows and writes the rest back. One entry that is no object does
// not make the file damaged: it reads as an empty record and is replaced when that language is
// next recorded.
TEST_F(ReputationStoreTest, UnknownContentAndTheSchemaVersionSurvive) {
    write_bytes(file(), R"({"schema_version": 7, "extra": [1, 2], "languages": {"fr": {"note": "x", "failures": 2},)"
                        R"( "de": "not a record"}})");
    EXPECT_TRUE(store.allowed(QStringLiteral("de")));
    EXPECT_EQ(store.snapshot(QStringLiteral("de")), Json::object());
    store.record_failure(QStringLiteral("fr"), QStringLiteral("r"));
    store.record_success(QStringLiteral("de"));
    const Json written = on_disk();
    EXPECT_EQ(written["schema_version"], 7);
    EXPECT_EQ(written["extra"], Json::array({1, 2}));
    EXPECT_EQ(written["languages"]["fr"]["note"], "x");
    // The count goes on from the 2 already in the file, even though that record lacks the store's
    // other fields.
    EXPECT_EQ(written["languages"]["fr"]["failures"], 3);
    EXPECT_EQ(written["languages"]["de"]["successes"], 1);
    EXPECT_TRUE(aside().isEmpty());
    // Line ends must be plain newlines on Windows too, so the file cannot be written in text mode
    // there.
    EXPECT_FALSE(read_bytes(file()).contains('\r'));
}

TEST_F(ReputationStoreTest, ADamagedFileIsKeptAsideBeforeItIsReplaced) {
    // The cases are an array at the top, broken JSON, a byte order mark, a UTF-8 sequence cut
    // short, an empty file, and a readable object whose "languages" has the wrong type.
    const QByteArray damaged[] = {"[1]", "{oops", "\xEF\xBB\xBF{\"languages\": {}}", "{\"languages\": \"\xC3\"}", "",
                                  R"({"languages": ["fr"], "schema_version": 3})"};
    for (const QByteArray& bytes : damaged) {
        // The copy from the previous round is removed, so the count of one below belongs to this
        // round.
        for (const QString& name : aside()) QFile::remove(QDir(root.data()).filePath(name));
        write_bytes(file(), bytes);
        LogCapture capture;
        // The previous round left "fr" blocked. The answer is now "allowed", so the store must
        // have read the changed file again and not answered from memory.
        EXPECT_TRUE(store.allowed(QStringLiteral("fr"))) << bytes.toStdString();
        EXPECT_TRUE(store.blocked_codes().empty());
        // Reading alone leaves the damaged file where it is; it is moved aside only when a save is
        // about to replace it.
        EXPECT_EQ(read_bytes(file()), bytes);
        store.record_failure(QStringLiteral("fr"), QStringLiteral("bad"));
        ASSERT_EQ(aside().size(), 1) << bytes.toStdString();
        EXPECT_EQ(read_bytes(QDir(root.data()).filePath(aside().first())), bytes);
        const Json written = on_disk();
        EXPECT_EQ(written["languages"].size(), 1u);
        EXPECT_EQ(written["languages"]["fr"]["failures"], 1);
        EXPECT_TRUE(written.contains("updated_at"));
        EXPECT_EQ(capture->with_prefix(QStringLiteral("GEMINI REPUTATION FILE KEPT ASIDE")).size(), 1);
    }
    EXPECT_EQ(on_disk()["schema_version"], 3);  // a readable object keeps its version
}

TEST_F(ReputationStoreTest, AFailingSaveReportsItsErrorAndKeepsTheFile) {
    store.record_failure(QStringLiteral("fr"), QStringLiteral("first"));
    const QByteArray before = read_bytes(file());
    auto ops = std::make_shared<FaultyFileOps>();
    // The faulty operations are put in place after the first save, so that save gives the file its
    // good content.
    ScopedFileOps scope(ops);
    LogCapture capture(QStringLiteral("vorlenta_core.provider_reputation"));
    // A save writes a temporary file and then puts it in place of the real one. A failure in
    // either step must leave the old bytes untouched and no temporary file behind.
    for (Op op : {Op::Write, Op::Replace}) {
        ops->fail(op, QStringLiteral("gemini_language_reputation"), 1);
        EXPECT_THROW(store.record_failure(QStringLiteral("fr"), QStringLiteral("second")), FileOpError);
        EXPECT_EQ(read_bytes(file()), before);
        // The failed change is dropped from memory as well, so the count stays at 1 and does not
        // run ahead of the file.
        EXPECT_EQ(store.snapshot(QStringLiteral("fr"))["failures"], 1);  // what the next operation reads
        EXPECT_TRUE(QDir(root.data()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
    }
    // The update line is logged only after the save has succeeded.
    EXPECT_TRUE(capture->with_prefix(QStringLiteral("GEMINI REPUTATION UPDATE")).isEmpty());
}

// A read that fails for a moment is tried again; while the file stays unreadable it is neither kept
// aside nor written, the store answers from memory, and the first save after it reads again keeps
// every language's block.
TEST_F(ReputationStoreTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    store.record_failure(QStringLiteral("fr"), QStringLiteral("first"));
    store.record_failure(QStringLiteral("de"), QStringLiteral("first"));
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps scope(ops);
    LogCapture capture(QStringLiteral("vorlenta_core.provider_reputation"));

    // Only one read fails, so the second try sees the file. If the failed read were taken for an
    // empty store, this save would wipe out "fr" and "de".
    ops->fail(Op::Read, QStringLiteral("gemini_language_reputation"), 1, "sharing violation");
    store.record_success(QStringLiteral("ja"));
    for (const char* code : {"fr", "de", "ja"}) EXPECT_TRUE(on_disk()["languages"].contains(code)) << code;

    const QByteArray kept = read_bytes(file());
    // The count of -1 keeps reads failing until clear() is called, so trying again does not help
    // here.
    ops->fail(Op::Read, QStringLiteral("gemini_language_reputation"), -1, "sharing violation");
    EXPECT_FALSE(store.allowed(QStringLiteral("fr")));  // what the store last read
    // Unlike a failing write, an unreadable file does not make the call throw.
    store.record_failure(QStringLiteral("es"), QStringLiteral("second"));
    EXPECT_FALSE(store.allowed(QStringLiteral("es")));  // the change lives on in memory
    EXPECT_EQ(read_bytes(file()), kept);
    EXPECT_TRUE(aside().isEmpty());
    // Three calls have met the unreadable file, yet the warning appears once.
    EXPECT_EQ(capture->with_prefix(QStringLiteral("GEMINI REPUTATION FILE UNREADABLE; KEPT AS IT IS")).size(), 1);
    EXPECT_EQ(capture->with_prefix(QStringLiteral("GEMINI REPUTATION NOT SAVED; FILE UNREADABLE")).size(), 1);

    ops->clear();
    // This save reads the file first and adds its change to what is there: "ja" goes from 1 to 2,
    // and the other two records come through with their counts.
    store.record_success(QStringLiteral("ja"));
    const Json languages = on_disk()["languages"];
    EXPECT_EQ(languages["fr"]["failures"], 1);
    EXPECT_EQ(languages["de"]["failures"], 1);
    EXPECT_EQ(languages["ja"]["successes"], 2);
    EXPECT_FALSE(store.allowed(QStringLiteral("fr")));
}

TEST_F(ReputationStoreTest, AFileThatCannotBeKeptAsideStays) {
    write_bytes(file(), "garbage");
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps scope(ops);
    // The copy must be kept before anything is written, so a failing rename ends the save with an
    // error and the damaged bytes stay in place.
    ops->fail(Op::Rename, QStringLiteral("gemini_language_reputation"), 1);
    EXPECT_THROW(store.record_failure(QStringLiteral("fr"), QStringLiteral("x")), FileOpError);
    EXPECT_EQ(read_bytes(file()), QByteArray("garbage"));
    EXPECT_TRUE(store.allowed(QStringLiteral("fr")));
}

// Each update reads the record, changes it and saves the file. If two threads could interleave
// these steps, one would write back an old count and a total would end below 15.
TEST_F(ReputationStoreTest, TwoThreadsNeverLoseEachOthersUpdates) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) {
                // Both threads use the same code on purpose, so that the two counters share one
                // record and a lost update shows in either of them.
                if (t == 0) store.record_failure(QStringLiteral("sn"), QStringLiteral("x"), false);
                else store.record_success(QStringLiteral("sn"));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const Json record = store.snapshot(QStringLiteral("sn"));
    EXPECT_EQ(record["failures"], 15);
    EXPECT_EQ(record["successes"], 15);
    // Overlapping saves must not leave a temporary file behind either.
    EXPECT_TRUE(QDir(root.data()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
}  // namespace vorlenta::prefetch
