// The memory file: schema of a new file, upgrade of older files, opening errors and locks, two
// instances on two threads, count and close.

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <thread>

#include "support/temp_state_root.h"
#include "unit/memory/memory_test_support.h"

namespace vorlenta::memory::testing {
namespace {

using vorlenta::testing::read_bytes;
using vorlenta::testing::write_bytes;

// Opening with maintenance on an empty folder must create every table, column and index, and
// record the maintenance steps as done even though there was nothing to repair.
TEST_F(MemoryTest, ANewFileGetsTheWholeSchema) {
    auto memory = open(/*run_maintenance=*/true);
    EXPECT_EQ(memory->path(), db_path());
    EXPECT_EQ(memory->count(), 0);
    // A second connection inspects the file while the instance is still open, so the checks rest
    // on committed state.
    RawDb raw(db_path());
    const QStringList columns = raw.column("SELECT name FROM pragma_table_info('entries')");
    EXPECT_EQ(columns, (QStringList{"id", "source_lang", "target_lang", "scope_id", "surface", "dictionary_signature",
                                    "style_signature", "source_raw", "source_norm", "skeleton", "slots_json",
                                    "target_text", "target_template", "provider", "model", "origin_video_id",
                                    "created_at", "last_used_at", "use_count", "quality_status", "quality_reason",
                                    "context_signature"}));
    // The name pattern leaves out the indexes SQLite makes by itself. The sort is needed because
    // the query has no ORDER BY and so promises no order.
    QStringList indexes = raw.column("SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_tm_%'");
    indexes.sort();
    EXPECT_EQ(indexes, (QStringList{"idx_tm_confirmation_entry", "idx_tm_exact_v2", "idx_tm_source_any_context",
                                    "idx_tm_source_any_target", "idx_tm_template_v2"}));
    EXPECT_EQ(raw.column("PRAGMA index_info('idx_tm_source_any_target')").size(), 6);
    // WAL mode is stored in the file itself, so a fresh connection reports it without having set
    // it.
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.rows("SELECT key, value FROM meta ORDER BY key"),
              (std::vector<QStringList>{{"cross_language_contamination_audit_v1", "done"},
                                        {"description_units_v2_consensus", "done"}}));
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM confirmations"), "0");
}

TEST_F(MemoryTest, EveryLookupQueryIsAnIndexedEqualityMatch) {
    auto memory = open(false);
    RawDb raw(db_path());
    // Each query is paired with the index that must serve it. An index is used up to the first of
    // its columns that the WHERE clause does not fix, so changing a condition or the column order
    // of an index can turn a lookup into a slow walk through many rows.
    const std::pair<const char*, const char*> queries[] = {
        {"SELECT id,target_text,source_raw FROM entries WHERE source_lang=? AND target_lang=? AND scope_id=? AND "
         "surface=? AND dictionary_signature=? AND style_signature=? AND context_signature=? AND source_norm=? AND "
         "quality_status='trusted' ORDER BY use_count DESC, id DESC",
         "idx_tm_exact_v2"},
        {"SELECT 1 FROM entries WHERE source_lang=? AND target_lang=? AND scope_id=? AND surface=? AND "
         "dictionary_signature=? AND style_signature=? AND source_norm=? AND quality_status='trusted' LIMIT 1",
         "idx_tm_source_any_context"},
        {"SELECT id FROM entries WHERE source_lang=? AND target_lang=? AND scope_id=? AND surface=? AND "
         "dictionary_signature=? AND style_signature=? AND context_signature=? AND skeleton=? AND target_template IS "
         "NOT NULL AND quality_status='trusted'",
         "idx_tm_template_v2"},
        // The contamination check asks for the output under any target language.
        {"SELECT id,target_lang FROM entries WHERE source_lang=? AND scope_id=? AND surface=? AND "
         "dictionary_signature=? AND style_signature=? AND source_norm=? AND target_text=? AND "
         "quality_status='trusted'",
         "idx_tm_source_any_target"},
        {"SELECT COUNT(*) FROM confirmations WHERE entry_id=?", "idx_tm_confirmation_entry"},
    };
    // EXPLAIN QUERY PLAN prepares the statement without running it, so the parameters can stay
    // unbound. SEARCH means that rows are found through a key, where SCAN would mean reading them
    // all, and the index name rules out a search through a less fitting index.
    for (const auto& [sql, index] : queries) {
        QString plan;
        for (const QStringList& row : raw.rows(std::string("EXPLAIN QUERY PLAN ") + sql)) plan += row.join(u' ') + u'\n';
        EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH"))) << plan.toStdString();
        EXPECT_TRUE(plan.contains(QString::fromLatin1(index))) << sql << "\n" << plan.toStdString();
    }
}

TEST_F(MemoryTest, WithoutMaintenanceTheMarkersAreNeitherReadNorWritten) {
    { auto memory = open(false); }
    // The block above closed the instance, so the meta table is read after all its writes are
    // finished.
    RawDb raw(db_path());
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM meta"), "0");
    // "pending" is neither missing nor "done". A run without maintenance must leave it as it is,
    // and a run with maintenance must treat it as unfinished.
    raw.exec("INSERT INTO meta(key, value) VALUES('description_units_v2_consensus', 'pending')");
    { auto memory = open(false); }
    EXPECT_EQ(raw.value("SELECT value FROM meta WHERE key='description_units_v2_consensus'"), "pending");
    { auto memory = open(true); }  // a marker other than "done" lets its step run
    EXPECT_EQ(raw.value("SELECT value FROM meta WHERE key='description_units_v2_consensus'"), "done");
}

TEST_F(MemoryTest, OlderFilesUpgradeInPlace) {
    // SQLite creates a missing file but not a missing folder, and here the raw connection comes
    // before any instance that could make the folder.
    QDir().mkpath(root.data());
    {
        // The connection lives in its own block and is closed before the upgrade, so it cannot
        // hold a lock on the file.
        RawDb raw(db_path());
        // This older layout has 19 columns and lacks context_signature, quality_status and
        // quality_reason. The confirmations and meta tables are missing as well.
        raw.exec(
            "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, source_lang TEXT NOT NULL, target_lang TEXT NOT "
            "NULL, scope_id TEXT NOT NULL, surface TEXT NOT NULL, dictionary_signature TEXT NOT NULL DEFAULT '', "
            "style_signature TEXT NOT NULL DEFAULT '', source_raw TEXT NOT NULL, source_norm TEXT NOT NULL, skeleton TEXT "
            "NOT NULL, slots_json TEXT NOT NULL DEFAULT '[]', target_text TEXT NOT NULL, target_template TEXT, provider "
            "TEXT NOT NULL DEFAULT '', model TEXT NOT NULL DEFAULT '', origin_video_id TEXT NOT NULL DEFAULT '', "
            "created_at REAL NOT NULL, last_used_at REAL NOT NULL, use_count INTEGER NOT NULL DEFAULT 0)");
        // The language, scope, surface and signatures have to agree with what title_ctx yields, or
        // the lookup after the upgrade would miss this row.
        raw.exec("INSERT INTO entries(source_lang,target_lang,scope_id,surface,dictionary_signature,style_signature,"
                 "source_raw,source_norm,skeleton,target_text,origin_video_id,created_at,last_used_at) VALUES('en','de',"
                 "'browser_profile','metadata-title','dictionary:none','style:1','Hello world','hello world',"
                 "'hello world','Hallo Welt','vid1',1,1)");
        // The origin of this row is two spaces. It is there to show that a blank origin does not
        // become a confirmation.
        raw.exec("INSERT INTO entries(source_lang,target_lang,scope_id,surface,source_raw,source_norm,skeleton,"
                 "target_text,origin_video_id,created_at,last_used_at) VALUES('en','fr','browser_profile',"
                 "'metadata-title','Hello world','hello world','hello world','Bonjour','  ',1,1)");
    }
    auto memory = open(false);
    RawDb raw(db_path());
    // ALTER TABLE appends columns, so the added ones follow the 19 old ones with context_signature
    // first. In a new file it comes last, so column positions differ between the two kinds of file
    // and rows have to be read by column name.
    EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('entries')").mid(19),
              (QStringList{"context_signature", "quality_status", "quality_reason"}));
    // Old rows take the column defaults: trusted, without a reason and with an empty context.
    EXPECT_EQ(raw.rows("SELECT quality_status, quality_reason, context_signature FROM entries"),
              (std::vector<QStringList>{{"trusted", "", ""}, {"trusted", "", ""}}));
    // Seeding: the entry's origin video confirms it; an origin of spaces does not.
    EXPECT_EQ(raw.rows("SELECT entry_id, origin_video_id FROM confirmations"), (std::vector<QStringList>{{"1", "vid1"}}));
    EXPECT_EQ(memory->lookup(QStringLiteral("Hello world"), title_ctx()).text, QStringLiteral("Hallo Welt"));
    // Opening again changes nothing but the ignored inserts.
    const QString confirmed_at = raw.value("SELECT confirmed_at FROM confirmations");
    // Resetting first closes the old instance before the next one opens. A plain assignment would
    // open the new one while the old one still existed.
    memory.reset();
    memory = open(true);
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM confirmations"), "1");
    EXPECT_EQ(raw.value("SELECT confirmed_at FROM confirmations"), confirmed_at);
    // 19 old columns plus 3 added make 22, so a later opening does not try to add them again.
    EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('entries')").size(), 22);
}

TEST_F(MemoryTest, AFileThatIsNoDatabaseIsLeftAlone) {
    const QByteArray junk("this is not a database file, just some text that happens to sit here");
    write_bytes(db_path(), junk);
    // The error code matters here and not just the throw, so the test catches the exception
    // itself. FAIL reports the case in which opening succeeds.
    try {
        open(false);
        FAIL() << "opened";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_NOTADB) << error.what();
    }
    // Comparing the bytes shows that the failed opening neither replaced the file nor wrote a
    // header into it.
    EXPECT_EQ(read_bytes(db_path()), junk);
}

TEST_F(MemoryTest, ALockHeldPastTheBusyTimeoutReachesTheCaller) {
    auto memory = open(false, /*busy_timeout=*/0.2);
    memory->remember(QStringLiteral("Hello world"), QStringLiteral("Hallo Welt"), title_ctx(), from_video("v1"));
    RawDb raw(db_path());
    // The raw connection holds the write lock until its ROLLBACK, far longer than the 0.2 s that
    // the instance waits.
    raw.exec("BEGIN IMMEDIATE");
    raw.exec("UPDATE entries SET provider='held'");
    const auto started = std::chrono::steady_clock::now();
    try {
        memory->remember(QStringLiteral("Bye"), QStringLiteral("Tschüss"), title_ctx(), from_video("v1"));
        FAIL() << "no busy error";
    } catch (const DatabaseError& error) {
        EXPECT_TRUE(error.busy()) << error.what();
    }
    // The lower bound shows that the write waited for the lock and did not give up at once. 150 ms
    // leaves some slack below the 200 ms timeout.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
    // Reads still work while the other connection writes; a second instance cannot open to seed.
    EXPECT_EQ(memory->count(), 1);
    // In WAL mode a reader sees the last committed state and does not wait for the writer. The
    // text is one that was never learned because a hit also raises use_count, which would need the
    // lock.
    EXPECT_EQ(memory->lookup(QStringLiteral("Never learned"), title_ctx()).reason, "not-found");
    EXPECT_THROW(TranslationMemory(root.path(), TranslationMemoryOptions{false, 0.1}), DatabaseError);
    raw.exec("ROLLBACK");
    // The provider is again the one stored by the first remember, since the uncommitted update was
    // dropped with the rollback.
    EXPECT_EQ(raw.value("SELECT provider FROM entries"), "openai");
    EXPECT_EQ(memory->count(), 1);  // nothing of the failed write stayed
    // The same call that failed now succeeds on the same instance, so a busy error leaves the
    // connection usable.
    EXPECT_TRUE(memory->remember(QStringLiteral("Bye"), QStringLiteral("Tschüss"), title_ctx(), from_video("v1")));
}

TEST_F(MemoryTest, TwoInstancesShareOneFileFromTwoThreads) {
    // Both instances are opened before the threads start, so the test covers concurrent learning
    // and lookup and not concurrent creation of the file.
    auto worker = open(true);
    auto second = open(false);
    constexpr int kPerThread = 60;
    std::atomic<int> failures{0};
    // Exceptions are caught inside the lambda because one that escapes a thread function ends the
    // whole process. The failures are counted atomically and asserted after both joins.
    const auto learn = [&](TranslationMemory& memory, const QString& video) {
        for (int i = 0; i < kPerThread; ++i) {
            try {
                // Both threads learn the same pairs: each becomes one entry with two confirmations.
                memory.remember(QStringLiteral("Title %1").arg(i), QStringLiteral("Titel %1").arg(i), title_ctx(),
                                from_video(video));
                // A hit raises use_count, so the lookups add writes that compete with the other
                // thread's remember calls.
                memory.lookup(QStringLiteral("Title %1").arg(i), title_ctx());
            } catch (const std::exception&) {
                ++failures;
            }
        }
    };
    std::thread a([&] { learn(*worker, QStringLiteral("video-a")); });
    std::thread b([&] { learn(*second, QStringLiteral("video-b")); });
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // Both threads learn the same 60 pairs, so there must be 60 entries and not 120. Two
    // confirmations for each pair, one per video, give 120 rows in the other table.
    EXPECT_EQ(worker->count(), kPerThread);
    EXPECT_EQ(second->count(), kPerThread);
    RawDb raw(db_path());
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM confirmations"), QString::number(2 * kPerThread));
    // Each sees the other's committed work.
    second->remember(QStringLiteral("Only in second"), QStringLiteral("Nur im zweiten"), title_ctx(), from_video("v"));
    EXPECT_TRUE(worker->lookup(QStringLiteral("Only in second"), title_ctx()).hit);
}

TEST_F(MemoryTest, CloseIsFinal) {
    auto memory = open(false);
    memory->close();
    // A second close does nothing and does not throw. Any later use reports a DatabaseError
    // instead of opening the file again.
    memory->close();
    EXPECT_THROW(memory->count(), DatabaseError);
    EXPECT_THROW(memory->lookup(QStringLiteral("Hello"), title_ctx()), DatabaseError);
}

}  // namespace
}  // namespace vorlenta::memory::testing
