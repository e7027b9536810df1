#include <gtest/gtest.h>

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

    // A failed replace leaves the target as it was and the temporary file behind.
    auto ops = std::make_shared<FaultyFileOps>();
    ScopedFileOps guard(ops);
    ops->fail(FaultyFileOps::Op::Replace, QStringLiteral("state.json"), 1);
    EXPECT_THROW(write_json_state_file(path, Json{{"a", 2}}), FileOpError);
    EXPECT_EQ(read_bytes(path), QByteArray("{\n  \"a\": \"б\"\n}"));
    EXPECT_TRUE(QFile::exists(root.file(QStringLiteral("state.tmp"))));
    // The next save overwrites the leftover.
    write_json_state_file(path, Json{{"a", 3}});
    EXPECT_EQ(read_bytes(path), QByteArray("{\n  \"a\": 3\n}"));
    EXPECT_FALSE(QFile::exists(root.file(QStringLiteral("state.tmp"))));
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
