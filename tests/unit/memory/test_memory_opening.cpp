// Opening the memory for the browser worker: damaged files are kept aside and replaced, files that
// cannot be used leave no memory and a message that names the file and the cause, and nothing throws.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/base/free_space.h"
#include "support/faulty_file_ops.h"
#include "support/log_capture.h"
#include "support/temp_state_root.h"
#include "unit/memory/memory_test_support.h"

namespace vorlenta::memory::testing {
namespace {

using vorlenta::testing::FaultyFileOps;
using vorlenta::testing::read_bytes;
using vorlenta::testing::write_bytes;

// The files beside the memory whose names start with "translation_memory.sqlite3.unreadable-".
QStringList kept_files(const QString& data_dir) {
    return QDir(data_dir).entryList({QStringLiteral("translation_memory.sqlite3*.unreadable-*")}, QDir::Files, QDir::Name);
}

class MemoryOpeningTest : public MemoryTest {
protected:
    OpenedMemory open_for_worker(double busy_timeout = 0.2) {
        return open_translation_memory(root.path(), TranslationMemoryOptions{true, busy_timeout});
    }
    QString data_dir() const { return root.data(QString()); }
    // Opens for the worker where no memory can be had: nothing throws, and the message names the file.
    OpenedMemory open_unavailable() {
        OpenedMemory opened;
        EXPECT_NO_THROW(opened = open_for_worker());
        EXPECT_FALSE(opened.memory);
        EXPECT_TRUE(opened.unavailable_message.startsWith(QStringLiteral("Память переводов недоступна: ") +
                                                          QDir::toNativeSeparators(db_path())))
            << opened.unavailable_message.toStdString();
        return opened;
    }
    // A real memory with one learned title, its write-ahead log folded into the file.
    QByteArray learned_file() {
        {
            auto memory = open(false);
            memory->remember(QStringLiteral("Hello world"), QStringLiteral("Hallo Welt"), title_ctx(), from_video("v1"));
            for (int i = 0; i < 200; ++i)
                memory->remember(QStringLiteral("Line %1 of a long description").arg(i), QStringLiteral("Zeile %1").arg(i),
                                 title_ctx(), from_video("v1"));
            RawDb raw(db_path());
            raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        return read_bytes(db_path());
    }
};

TEST_F(MemoryOpeningTest, AGarbageOrTruncatedFileIsKeptAsideOnceAndANewMemoryStarts) {
    const QByteArray sound = learned_file();
    ASSERT_GT(sound.size(), 8192);
    const struct { const char* name; QByteArray content; } cases[] = {
        {"garbage", QByteArray("this is not a database file, just some text that happens to sit here\n").repeated(40)},
        {"truncated", sound.left(sound.size() / 3)},
        {"header only", sound.left(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(data_dir()).entryList(QDir::Files)) QFile::remove(QDir(data_dir()).filePath(name));
        write_bytes(db_path(), c.content);
        write_bytes(db_path() + QStringLiteral("-wal"), "stale log of the damaged file");
        vorlenta::testing::LogCapture log;
        OpenedMemory opened = open_for_worker();
        ASSERT_TRUE(opened.memory);
        EXPECT_TRUE(opened.unavailable_message.isEmpty());
        EXPECT_EQ(opened.memory->count(), 0);
        EXPECT_TRUE(opened.memory->remember(QStringLiteral("Bye"), QStringLiteral("Tschüss"), title_ctx(), from_video("v2")));
        // The user's data is kept, byte for byte, with its log beside it (where SQLite left one): no
        // log of the damaged file stays to be read into the new memory.
        const QStringList kept = kept_files(data_dir());
        ASSERT_EQ(kept.filter(QStringLiteral("sqlite3.unreadable-")).size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(QDir(data_dir()).filePath(kept.filter(QStringLiteral("sqlite3.unreadable-")).value(0)), opened.moved_aside);
        EXPECT_EQ(read_bytes(opened.moved_aside), c.content);
        EXPECT_NE(read_bytes(db_path() + QStringLiteral("-wal")), QByteArray("stale log of the damaged file"));
        EXPECT_TRUE(opened.notice.contains(QDir::toNativeSeparators(opened.moved_aside))) << opened.notice.toStdString();
        EXPECT_EQ(log->with_prefix(QStringLiteral("TRANSLATION MEMORY DAMAGED, KEPT ASIDE")).size(), 1);
        opened.memory.reset();
        // The new memory opens as it is the next time: nothing more is moved.
        OpenedMemory again = open_for_worker();
        ASSERT_TRUE(again.memory);
        EXPECT_EQ(again.memory->count(), 1);
        EXPECT_TRUE(again.moved_aside.isEmpty());
        EXPECT_EQ(kept_files(data_dir()), kept);
    }
}

// A database that this program did not write is neither upgraded nor refused as unopenable: it is
// kept aside unchanged, named as another program's, and a new memory starts.
TEST_F(MemoryOpeningTest, TheDatabaseOfAnotherProgramIsKeptAsideUnchanged) {
    const struct { const char* name; const char* sql; } cases[] = {
        {"an entries table of other columns",
         "CREATE TABLE entries (id INTEGER PRIMARY KEY, word TEXT, meaning TEXT);"
         "INSERT INTO entries(word, meaning) VALUES('hello', 'greeting');"},
        {"tables of its own", "CREATE TABLE videos (id TEXT PRIMARY KEY, title TEXT); CREATE TABLE meta (k TEXT, v TEXT);"
                              "INSERT INTO videos VALUES('v1', 'First');"},
        {"the memory's tables beside one of another program",
         "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, source_lang TEXT NOT NULL, target_lang TEXT NOT "
         "NULL, scope_id TEXT NOT NULL, surface TEXT NOT NULL, dictionary_signature TEXT NOT NULL DEFAULT '', "
         "style_signature TEXT NOT NULL DEFAULT '', source_raw TEXT NOT NULL, source_norm TEXT NOT NULL, skeleton TEXT "
         "NOT NULL, slots_json TEXT NOT NULL DEFAULT '[]', target_text TEXT NOT NULL, target_template TEXT, provider "
         "TEXT NOT NULL DEFAULT '', model TEXT NOT NULL DEFAULT '', origin_video_id TEXT NOT NULL DEFAULT '', "
         "created_at REAL NOT NULL, last_used_at REAL NOT NULL, use_count INTEGER NOT NULL DEFAULT 0);"
         "CREATE TABLE accounts (name TEXT);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : QDir(data_dir()).entryList(QDir::Files)) QFile::remove(QDir(data_dir()).filePath(name));
        QDir().mkpath(data_dir());
        { RawDb(db_path()).exec(c.sql); }
        const QByteArray foreign = read_bytes(db_path());
        vorlenta::testing::LogCapture log;
        OpenedMemory opened = open_for_worker();
        ASSERT_TRUE(opened.memory) << opened.unavailable_message.toStdString();
        EXPECT_EQ(opened.memory->count(), 0);
        EXPECT_TRUE(opened.memory->remember(QStringLiteral("Bye"), QStringLiteral("Tschüss"), title_ctx(), from_video("v2")));
        ASSERT_FALSE(opened.moved_aside.isEmpty());
        EXPECT_EQ(read_bytes(opened.moved_aside), foreign);
        EXPECT_TRUE(opened.notice.startsWith(QStringLiteral("Файл памяти переводов оказался базой данных другой программы")))
            << opened.notice.toStdString();
        EXPECT_TRUE(opened.notice.contains(QDir::toNativeSeparators(opened.moved_aside)));
        EXPECT_EQ(log->with_prefix(QStringLiteral("TRANSLATION MEMORY OF ANOTHER PROGRAM, KEPT ASIDE")).size(), 1);
        EXPECT_TRUE(log->with_prefix(QStringLiteral("TRANSLATION MEMORY DAMAGED")).isEmpty());
    }
}

TEST_F(MemoryOpeningTest, ALockedFileLeavesNoMemoryAndAMessageNamingTheFileAndTheCause) {
    learned_file();
    const QByteArray before = read_bytes(db_path());
    RawDb raw(db_path());
    raw.exec("PRAGMA locking_mode=EXCLUSIVE");
    raw.exec("BEGIN EXCLUSIVE");
    raw.exec("UPDATE entries SET provider='held'");
    OpenedMemory opened;
    EXPECT_NO_THROW(opened = open_for_worker());
    EXPECT_FALSE(opened.memory);
    EXPECT_TRUE(opened.unavailable_message.contains(QDir::toNativeSeparators(db_path()))) << opened.unavailable_message.toStdString();
    EXPECT_TRUE(opened.unavailable_message.contains(QStringLiteral("файл занят другой программой")))
        << opened.unavailable_message.toStdString();
    // A file that is only held is never moved or written over.
    EXPECT_TRUE(kept_files(data_dir()).isEmpty());
    raw.exec("ROLLBACK");
    EXPECT_EQ(raw.value("SELECT provider FROM entries LIMIT 1"), "openai");
    EXPECT_EQ(read_bytes(db_path()).size(), before.size());
}

TEST_F(MemoryOpeningTest, FailuresOfTheFileSeamLeaveNoMemoryAndKeepTheFile) {
    const QByteArray junk("not a database at all; the copy aside must not be lost");
    struct Case {
        const char* name;
        FaultyFileOps::Op op;
        bool garbage;
        const char* cause;
    };
    const Case cases[] = {
        {"data folder cannot be made", FaultyFileOps::Op::MakeDirs, false, "нет доступа на запись к файлу или его папке"},
        {"damaged file cannot be moved", FaultyFileOps::Op::Rename, true, "файл повреждён, и его не удалось отложить в сторону"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(db_path());
        if (c.garbage) write_bytes(db_path(), junk);
        auto ops = std::make_shared<FaultyFileOps>();
        ScopedFileOps guard(ops);
        ops->fail(c.op, c.op == FaultyFileOps::Op::MakeDirs ? QStringLiteral("data") : QStringLiteral("translation_memory"), -1,
                  "Permission denied");
        const OpenedMemory opened = open_unavailable();
        EXPECT_TRUE(opened.unavailable_message.contains(QString::fromUtf8(c.cause))) << opened.unavailable_message.toStdString();
        if (c.garbage) {
            EXPECT_EQ(read_bytes(db_path()), junk);
        }
    }
}

// A disk with no space left is told as a full disk, whatever the failure says: the folder's refused
// write, or a file SQLite cannot open while the free space is zero; with room left the failure's own
// cause stands.
TEST_F(MemoryOpeningTest, AFullDiskIsToldAsOneWhateverTheFailure) {
    const QString full = QStringLiteral("на диске не осталось места");
    struct Case {
        const char* name;
        bool folder_refused;          // the data folder's making fails with the full disk's error
        std::optional<qint64> free;   // what the free-space seam answers
        bool told_full;
    };
    const Case cases[] = {
        {"folder refused, free space unknown", true, std::nullopt, true},
        {"file unopenable, no free space", false, qint64{0}, true},
        {"file unopenable, room left", false, qint64{1} << 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(db_path()).removeRecursively();
        QFile::remove(db_path());
        auto ops = std::make_shared<FaultyFileOps>();
        ScopedFileOps guard(ops);
        if (c.folder_refused) {
            ops->fail_disk_full(FaultyFileOps::Op::MakeDirs, QStringLiteral("data"));
        } else {
            // SQLite cannot open a folder as its file, whatever the disk.
            ASSERT_TRUE(QDir().mkpath(db_path()));
        }
        ScopedFreeDiskSpace space([&c](const QString&) { return c.free; });
        const OpenedMemory opened = open_unavailable();
        EXPECT_EQ(opened.unavailable_message.contains(full), c.told_full) << opened.unavailable_message.toStdString();
    }
    QDir(db_path()).removeRecursively();
}

}  // namespace
}  // namespace vorlenta::memory::testing
