#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

#include "core/base/disk_full.h"
#include "core/base/state_files.h"
#include "support/fake_clock.h"
#include "support/faulty_file_ops.h"
#include "support/temp_state_root.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

TEST(StateFiles, TempSiblingReplacesOnlyTheLastExtension) {
    struct Case { QString in, out; };
    const Case cases[] = {
        {QStringLiteral("/s/data/settings.json"), QStringLiteral("/s/data/settings.tmp")},
        {QStringLiteral("/s/data/automation_state.recovery.json"), QStringLiteral("/s/data/automation_state.recovery.tmp")},
        {QStringLiteral("/s/data/openai_api_key.dpapi"), QStringLiteral("/s/data/openai_api_key.tmp")},
        {QStringLiteral("/s/data/noext"), QStringLiteral("/s/data/noext.tmp")},
    };
    for (const auto& c : cases) EXPECT_EQ(temp_sibling_path(c.in), c.out);
}

TEST(StateFiles, WriteGoesThroughTheTemporarySiblingAndReplacesAtomically) {
    TempStateRoot root;
    const QString path = root.file(QStringLiteral("state.json"));
    write_json_state_file(path, Json{{"a", "б"}});
    EXPECT_EQ(read_bytes(path), QByteArray("{\n  \"a\": \"б\"\n}"));
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("state.tmp"))));

    // A failed replace leaves the target as it was and takes its temporary file away.
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps guard(ops);
    ops->fail(FaultyFileOps::Op::Replace, QStringLiteral("state.json"), 1);
    EXPECT_THROW(write_json_state_file(path, Json{{"a", 2}}), FileOpError);
    EXPECT_EQ(read_bytes(path), QByteArray("{\n  \"a\": \"б\"\n}"));
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("state.tmp"))));
    // A leftover of a killed save is overwritten by the next save.
    write_bytes(root.file(QStringLiteral("state.tmp")), "{\"a\": ");
    write_json_state_file(path, Json{{"a", 3}});
    EXPECT_EQ(read_bytes(path), QByteArray("{\n  \"a\": 3\n}"));
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("state.tmp"))));
}

// A disk that fills up during a write: the first half of the bytes reach the file, then the write
// fails as the system reports a full disk.
class FullDiskOps : public FileOps {
public:
    void write_file(const QString& path, const std::string& bytes) override {
        FileOps::write_file(path, bytes.substr(0, bytes.size() / 2));
        throw FileOpError("write", path, "No space left on device");
    }
};

TEST(StateFiles, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<FileOps>()> ops;
        QString temp;  // the write's own temporary name, when it gives one
    };
    const auto refused_replace = [] {
        auto ops = std::make_shared<FaultyFileOps>();
        ops->fail(FaultyFileOps::Op::Replace, QStringLiteral("state.json"));
        return std::shared_ptr<FileOps>(ops);
    };
    const Case cases[] = {
        {"full disk", [] { return std::make_shared<FullDiskOps>(); }, {}},
        {"full disk, named temporary", [] { return std::make_shared<FullDiskOps>(); }, QStringLiteral("state.json.part")},
        {"replace refused", refused_replace, {}},
        {"replace refused, named temporary", refused_replace, QStringLiteral("state.json.part")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStateRoot root;
        const QString path = root.file(QStringLiteral("state.json"));
        write_bytes(path, "{\"kept\": true}");
        {
            ScopedFileOps guard(c.ops());
            const QString temp = c.temp.isEmpty() ? QString() : root.file(c.temp);
            EXPECT_THROW(write_state_file(path, std::string(4096, 'x'), TextMode::Binary, temp), FileOpError);
        }
        EXPECT_EQ(read_bytes(path), QByteArray("{\"kept\": true}"));
        EXPECT_EQ(list_names(root.path()), QStringList{"state.json"});
    }
}

TEST(StateFiles, UniqueTemporariesNameTheirWriter) {
    const QString temp = unique_temp_sibling_path(QStringLiteral("/s/data/video_batch_state.json"));
    const QRegularExpression form(QStringLiteral("^/s/data/\\.video_batch_state\\.json\\.(\\d+)\\.\\d+\\.[0-9a-f]{32}\\.tmp$"));
    const QRegularExpressionMatch match = form.match(temp);
    ASSERT_TRUE(match.hasMatch()) << temp.toStdString();
    EXPECT_EQ(match.captured(1).toLongLong(), QCoreApplication::applicationPid());
    EXPECT_NE(unique_temp_sibling_path(QStringLiteral("/s/data/video_batch_state.json")), temp);

    // A writer's own thread name stays the same from one write to the next.
    const QString thread_temp = thread_temp_sibling_path(QStringLiteral("/s/data/gemini_language_reputation.json"));
    const QRegularExpression thread_form(
        QStringLiteral("^/s/data/\\.gemini_language_reputation\\.json\\.(\\d+)\\.\\d+\\.tmp$"));
    const QRegularExpressionMatch thread_match = thread_form.match(thread_temp);
    ASSERT_TRUE(thread_match.hasMatch()) << thread_temp.toStdString();
    EXPECT_EQ(thread_match.captured(1).toLongLong(), QCoreApplication::applicationPid());
    EXPECT_EQ(thread_temp_sibling_path(QStringLiteral("/s/data/gemini_language_reputation.json")), thread_temp);
}

// Writes killed half-way leave their temporaries; only those of ended writers, and the writer-less
// names of earlier versions, are removed, and only for the targets named.
TEST(StateFiles, StaleTemporariesOfEndedWritersAreRemoved) {
    QProcess ended;  // a writer that has ended: `cat` runs until its input closes
    ended.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(ended.waitForStarted(10000));
    const QString dead = QString::number(ended.processId());
    ended.closeWriteChannel();
    ASSERT_TRUE(ended.waitForFinished(10000));
    const QString own = QString::number(QCoreApplication::applicationPid());
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef");

    TempStateRoot root;
    const QStringList stale = {
        QStringLiteral(".a.json.%1.77.%2.tmp").arg(dead, hex),
        QStringLiteral(".b.json.%1.1.%2.tmp").arg(dead, hex),
        QStringLiteral(".a.json.%1.tmp").arg(hex),  // an earlier version's name, without its writer
    };
    const QStringList kept = {
        QStringLiteral(".a.json.%1.1.%2.tmp").arg(own, hex),  // this process may be writing it
        QStringLiteral(".a.json.1.1.%1.tmp").arg(hex),        // process 1 is running
        QStringLiteral(".c.json.%1.1.%2.tmp").arg(dead, hex),  // another target's
        QStringLiteral(".a.json.%1.1.%2.tmp").arg(dead, hex.toUpper()),
        QStringLiteral("a.tmp"),
        QStringLiteral("a.json"),
    };
    for (const QString& name : stale + kept) write_bytes(root.file(name), "{}");

    auto ops = std::make_shared<FaultyFileOps>();
    ops->fail(FaultyFileOps::Op::Remove, QStringLiteral(".b.json."), 1, "file is in use");
    std::vector<StaleTemporary> found;
    {
        ScopedFileOps guard(ops);
        found = remove_stale_temporaries(root.path(), {QStringLiteral("a.json"), QStringLiteral("b.json")});
    }
    ASSERT_EQ(found.size(), 3u);
    QStringList removed;
    for (const StaleTemporary& item : found) {
        const QString name = QFileInfo(item.path).fileName();
        EXPECT_EQ(item.writer_pid, name.contains(dead) ? dead.toLongLong() : 0) << name.toStdString();
        if (item.removed) {
            removed << name;
        } else {
            EXPECT_EQ(name, stale[1]);
            EXPECT_NE(item.error.find("file is in use"), std::string::npos);
        }
    }
    removed.sort();
    QStringList expected_removed{stale[0], stale[2]};
    expected_removed.sort();
    EXPECT_EQ(removed, expected_removed);
    QStringList left = kept + QStringList{stale[1]};
    left.sort();
    EXPECT_EQ(list_names(root.path()), left);

    // The next open removes what could not be removed before.
    EXPECT_EQ(remove_stale_temporaries(root.path(), {QStringLiteral("b.json")}).size(), 1u);
    EXPECT_FALSE(QFile::exists(root.file(stale[1])));
    EXPECT_TRUE(remove_stale_temporaries(root.file(QStringLiteral("missing")), {QStringLiteral("a.json")}).empty());
}

TEST(StateFiles, ReadingTellsEveryKindOfBadFileApart) {
    TempStateRoot root;
    struct Case { QByteArray bytes; StateReadStatus status; };
    const Case cases[] = {
        {"{\"k\": 1}", StateReadStatus::Ok},
        {"\xEF\xBB\xBF{\"k\": 1}", StateReadStatus::InvalidJson},
        {"{\"k\": \"\xff\"}", StateReadStatus::InvalidUtf8},
        {"{\"k\": ", StateReadStatus::InvalidJson},
        {"", StateReadStatus::InvalidJson},
        {"[1, 2]", StateReadStatus::NotAnObject},
        {"\"text\"", StateReadStatus::NotAnObject},
        {"null", StateReadStatus::NotAnObject},
    };
    const QString path = root.file(QStringLiteral("f.json"));
    for (const auto& c : cases) {
        write_bytes(path, c.bytes);
        const auto result = read_json_object_file(path);
        EXPECT_EQ(result.status, c.status) << c.bytes.toStdString();
        EXPECT_EQ(result.damaged(), c.status != StateReadStatus::Ok);
    }
    EXPECT_EQ(read_json_object_file(root.file(QStringLiteral("missing.json"))).status, StateReadStatus::Missing);

    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps guard(ops);
    ops->fail(FaultyFileOps::Op::Read, QStringLiteral("f.json"), 1, "sharing violation");
    const auto locked = read_json_object_file(path);
    EXPECT_EQ(locked.status, StateReadStatus::Unreadable);
    EXPECT_NE(locked.detail.find("sharing violation"), std::string::npos);
    // Content that could not be read is unknown, not damaged.
    EXPECT_TRUE(locked.unreadable());
    EXPECT_FALSE(locked.damaged());

    // Tried again with the clock's sleep between tries, a read that failed for a moment succeeds.
    write_bytes(path, "{\"k\": 1}");
    FakeClock clock;
    const double start = clock.monotonic();
    ops->fail(FaultyFileOps::Op::Read, QStringLiteral("f.json"), STATE_READ_ATTEMPTS - 1);
    EXPECT_TRUE(read_json_object_file(path, clock).ok());
    EXPECT_DOUBLE_EQ(clock.monotonic() - start, (STATE_READ_ATTEMPTS - 1) * STATE_READ_RETRY_DELAY_SECONDS);
    ops->fail(FaultyFileOps::Op::Read, QStringLiteral("f.json"), STATE_READ_ATTEMPTS);
    EXPECT_TRUE(read_json_object_file(path, clock).unreadable());
}

// A write on a full file system fails with the error of a full disk, which the user is told with
// the folder of the file, not with the system's words and the temporary file's name.
TEST(StateFiles, AWriteOnAFullDiskFailsAsAFullDisk) {
    TempStateRoot root;
    const QString folder = root.file(QStringLiteral("small"));
    QDir().mkpath(folder);
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=64k"), QStringLiteral("tmpfs"), folder}) != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    const QString target = QDir(folder).filePath(QStringLiteral("state.json"));
    std::exception_ptr error;
    try {
        write_state_file(target, std::string(256 * 1024, 'x'));
    } catch (const FileOpError&) {
        error = std::current_exception();
    }
    QProcess::execute(QStringLiteral("umount"), {folder});
    ASSERT_TRUE(error);
    EXPECT_EQ(disk_full_text_of(error),
              QStringLiteral("На диске не осталось места: не удалось сохранить файл в папке ") + QDir::toNativeSeparators(folder) +
                  QStringLiteral(". Освободите место на диске; до тех пор изменения не сохраняются."));
    EXPECT_FALSE(disk_full_text_of(std::make_exception_ptr(FileOpError("write", target, "Permission denied"))));
}

TEST(StateFiles, MovingAsideKeepsTheBytesUnderANewName) {
    TempStateRoot root;
    const QString path = root.file(QStringLiteral("settings.json"));
    write_bytes(path, "{broken");
    const QString first = move_aside_unreadable(path);
    write_bytes(path, "{broken again");
    const QString second = move_aside_unreadable(path);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.contains(QStringLiteral("settings.json.unreadable-")));
    EXPECT_EQ(read_bytes(first), QByteArray("{broken"));
    EXPECT_EQ(read_bytes(second), QByteArray("{broken again"));
    EXPECT_FALSE(QFile::exists(path));
}

}  // namespace

// A thread that fetched the seam while a test's replacement was in force may still be inside a call
// on it when the scope ends: the replacement is not freed under it, and later fetches get the
// previous seam again.
TEST(StateFiles, ASeamFetchedInsideAScopeOutlivesTheScope) {
    auto ops = std::make_shared<FaultyFileOps>();
    std::weak_ptr<FileOps> watched = ops;
    FileOps* fetched = nullptr;
    {
        ScopedFileOps guard(ops);
        fetched = &file_ops();
        EXPECT_EQ(fetched, ops.get());
    }
    ops.reset();
    EXPECT_FALSE(watched.expired());
    EXPECT_NE(&file_ops(), fetched);
    TempStateRoot root;
    EXPECT_FALSE(fetched->exists(root.file(QStringLiteral("missing.json"))));
}
