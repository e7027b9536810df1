// The multi-video queue's state file and report, against real files in a temporary state root.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include <nlohmann/json.hpp>

#include "core/base/disk_full.h"
#include "core/base/state_files.h"
#include "core/browser/browser_worker.h"
#include "core/i18n/i18n.h"
#include "core/runs/video_batch.h"
#include "core/runs/not_reached.h"
#include "core/studio/captions/caption_publish.h"
#include "support/fake_clock.h"
#include "support/faulty_file_ops.h"
#include "support/qt_printers.h"
#include "support/temp_state_root.h"

namespace vorlenta {
namespace {

using testing::FakeClock;
using testing::FaultyFileOps;
using testing::TempStateRoot;
using testing::list_names;
using testing::read_bytes;
using testing::write_bytes;
using Op = FaultyFileOps::Op;

// Builds one queue entry. The members are given here as index, video_id, title, but the stored
// text lists them sorted: video(3, "vid1", ...) comes out as index, title, video_id in the
// expected file of the first test.
Json video(int index, const char* id, const char* title) {
    return Json{{"index", index}, {"video_id", id}, {"title", title}};
}

// Gives each test its own state root, clock and store. The member order matters: the store is
// built from `root.path()` and `clock`, so both must be declared before it, and it is destroyed
// before either of them.
class VideoBatchTest : public ::testing::Test {
protected:
    QString state() const { return root.data("video_batch_state.json"); }
    // Parses the file on disk again, so a check against this sees what was written and not merely
    // what a store method returned.
    Json stored() const { return parse_json_utf8(read_bytes(state()).toStdString()); }

    TempStateRoot root;
    // The 123 milliseconds make the fraction visible in timestamps: they are written with six
    // digits, as .123000. The clock moves when a test advances it, so expected times can be
    // spelled out exactly.
    FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 123), Qt::UTC)};
    VideoBatchStore store{root.path(), clock};
};

TEST_F(VideoBatchTest, StartWritesTheQueueInItsOwnFileForm) {
    // Checked before `start`, so the data directory does not depend on a queue having been
    // written.
    EXPECT_EQ(store.data_dir, root.data());
    EXPECT_TRUE(QDir(root.data()).exists());
    const Json settings{{"z_key", {{"b", 1}, {"a", "Пример"}}}, {"target_language_selection", {{"mode", "all"}}}};
    const Json started = store.start(Json::array({video(3, "vid1", "Первое видео")}), "profile-1", settings);
    EXPECT_EQ(started["started_at"], "2026-03-01T14:05:09.123000+00:00");
    EXPECT_EQ(started["profile_id"], "profile-1");

    const QByteArray bytes = read_bytes(state());
    // The whole file is compared, so this pins the two-space indentation, the key order at each
    // level and the absence of a newline after the closing brace. A change to any of these changes
    // the stored form of every queue.
    EXPECT_EQ(QString::fromUtf8(bytes), QString::fromUtf8(R"({
  "active": true,
  "next_index": 0,
  "profile_id": "profile-1",
  "results": [],
  "settings_snapshot": {
    "target_language_selection": {
      "mode": "all"
    },
    "z_key": {
      "a": "Пример",
      "b": 1
    }
  },
  "started_at": "2026-03-01T14:05:09.123000+00:00",
  "updated_at": "2026-03-01T14:05:09.123000+00:00",
  "version": 1,
  "videos": [
    {
      "index": 3,
      "title": "Первое видео",
      "video_id": "vid1"
    }
  ]
})"));
    // The three views must agree: `load` returns the file's content as it stands, and `active`
    // returns the same queue because its flag is true and it has a video.
    EXPECT_EQ(store.load(), stored());
    EXPECT_EQ(store.active()["videos"].size(), 1u);
    // The write goes through a temporary file, so the listing also shows that none is left after a
    // success.
    EXPECT_EQ(list_names(root.data()), QStringList{"video_batch_state.json"});

    // No profile and no snapshot; a whole second has no fraction.
    FakeClock whole{QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC)};
    EXPECT_EQ(VideoBatchStore::now_iso(whole), "2026-03-01T14:05:09+00:00");
    // A second store on the same root writes over the first one's queue. The later
    // `store.active()` goes through the first store and still sees the new, empty queue, so a
    // store reads the file again instead of answering from memory.
    const Json bare = VideoBatchStore(root.path(), whole).start(Json::array(), QString(), nullptr);
    // A null profile becomes an empty string and a null snapshot an empty object, so both members
    // are present with their usual types whatever the caller left out.
    EXPECT_EQ(bare["profile_id"], "");
    EXPECT_EQ(bare["settings_snapshot"], Json::object());
    EXPECT_TRUE(store.active().empty());  // no videos
}

TEST(VideoBatchFiles, TheTextIsTheSortedIndentedFormOfTheRecord) {
    Json payload = Json::object();
    // Keys are ordered by their bytes, not by any alphabet: E (0x45), a, b, e (0x65), then é,
    // whose first UTF-8 byte is 0xC3. The empty array and object test the forms without inner line
    // breaks.
    payload["z"] = Json{{"b", Json::array()}, {"a", Json::object()}, {"é", 1.5}, {"e", -2}, {"E", 1e300}};
    // Values that writers tend to spell differently: control characters that need escapes, 0x7F
    // which needs none, letters outside ASCII, and 18446744073709551615, the largest unsigned
    // 64-bit integer, which a signed integer or a double could not hold exactly.
    payload["a"] = Json{"tab\there", "quote \" and \\ slash", std::string("\x01\x1f\x7f"), "Пример ✓", nullptr, true,
                        18446744073709551615ull, 0.1};
    payload[""] = "empty key";
    // These two bytes are not valid UTF-8. The library's strict mode would throw on them; the
    // expected dump uses the replacing mode, so a bad title cannot stop the state from being
    // written.
    payload["bad"] = std::string("\xFF\xFE");
    const std::string text = VideoBatchStore::json_text(payload);
    // `nlohmann::json` keeps its keys sorted, so its dump serves as the reference. The `false`
    // argument leaves non-ASCII letters unescaped.
    EXPECT_EQ(text, nlohmann::json(payload).dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.back(), '\n');
}

// Follows one queue through its checkpoints: no stored state, a running queue, an ended one and a
// reopened one. Each checkpoint reads the stored record, changes the progress members and writes
// the whole record back, so what it does not touch must come through unchanged.
TEST_F(VideoBatchTest, CheckpointsKeepTheQueueAndRecordProgress) {
    // Without a stored state: a record with no videos, which `active` treats as none.
    Json state = store.checkpoint(-3, Json::array({Json{{"video_id", "a"}}}));
    EXPECT_EQ(state["next_index"], 0);
    EXPECT_EQ(state["version"], 1);
    EXPECT_EQ(state["videos"], Json::array());
    // A checkpoint does not invent what it cannot know: without a stored queue there is no profile
    // and no start time, and with the queue not ended there is no end time.
    EXPECT_FALSE(state.contains("profile_id") || state.contains("started_at") || state.contains("finished_at"));
    EXPECT_TRUE(store.active().empty());

    // The snapshot has a member named "results", like the record's own. Replacing the record's
    // results must not reach into the snapshot, which is checked again after the checkpoint.
    store.start(Json::array({video(1, "a", "A"), video(2, "b", "B")}), "p", Json{{"k", "v"}, {"results", {1}}});
    clock.advance(1.0);
    state = store.checkpoint(1, Json::array({Json{{"video_id", "a"}, {"extra", {3, 2}}}}));
    // After one second `updated_at` moves from 09.123 to 10.123 while `started_at` stays at
    // 09.123, so a checkpoint stamps the first and carries the second over.
    EXPECT_EQ(state["updated_at"], "2026-03-01T14:05:10.123000+00:00");
    EXPECT_EQ(state["started_at"], "2026-03-01T14:05:09.123000+00:00");
    EXPECT_EQ(state["settings_snapshot"], (Json{{"k", "v"}, {"results", {1}}}));
    EXPECT_EQ(store.active()["next_index"], 1);
    EXPECT_EQ(stored()["results"][0]["extra"], (Json{3, 2}));

    // The third argument false ends the queue: it stamps `finished_at`, and `active` returns
    // nothing from then on although the two videos are still stored.
    state = store.checkpoint(2, Json::array(), false);
    EXPECT_EQ(state["results"], Json::array());  // replaced, not extended
    EXPECT_EQ(state["finished_at"], "2026-03-01T14:05:10.123000+00:00");
    EXPECT_TRUE(store.active().empty());
    clock.advance(5.0);
    state = store.checkpoint(2, Json::array(), true);  // an ended queue reopened keeps its end time
    EXPECT_EQ(state["finished_at"], "2026-03-01T14:05:10.123000+00:00");
    // The queue counts as active again while it still has an end time, so `active` goes by the
    // flag and the videos and not by `finished_at`.
    EXPECT_FALSE(store.active().empty());
}

// Reading is forgiving and leaves the file alone: whatever cannot be a queue reads as an empty
// object, so callers need no error path for it. Keeping a damaged file aside is left to the
// methods that write, which later tests cover.
TEST_F(VideoBatchTest, DamagedOrForeignStateFilesReadAsNoQueue) {
    // Three cases are sound JSON but not objects, one is cut off in the middle of a word, and one
    // holds a byte that is not valid UTF-8 inside a string.
    const QByteArray cases[] = {"[1, 2]", "\"text\"", "null", "{\"active\": tr", QByteArray("{\"a\": \"\xFF\"}"),
                                QByteArray("\xEF\xBB\xBF{}")};
    for (const QByteArray& bytes : cases) {
        write_bytes(state(), bytes);
        EXPECT_EQ(store.load(), Json::object()) << bytes.toStdString();
        EXPECT_EQ(read_bytes(state()), bytes);  // left untouched
    }
    // Here the file is a sound object, yet there is no queue to resume: `videos` is an object or
    // an empty array, or the flag is 0 or an empty string, which count as false even with a video
    // listed.
    for (const Json& stored_state :
         {Json{{"active", true}, {"videos", Json::object()}}, Json{{"active", true}, {"videos", Json::array()}},
          Json{{"active", 0}, {"videos", {1}}}, Json{{"active", ""}, {"videos", {1}}}}) {
        write_bytes(state(), QByteArray::fromStdString(stored_state.dump()));
        EXPECT_EQ(store.active(), Json::object()) << stored_state.dump();
    }
    // The flag is judged by truth and not by type, so the string "yes" counts as active. Members
    // the store does not know are passed on to the caller.
    write_bytes(state(), R"({"active": "yes", "videos": [{"video_id": "x"}], "unknown": {"kept": true}})");
    EXPECT_EQ(store.active()["unknown"]["kept"], true);
}

// Tells "cannot be read now" from "is damaged". If a failed read were taken for an empty state,
// the next checkpoint would write a record without videos over a good queue, so a read error is
// retried and then passed to the caller.
TEST_F(VideoBatchTest, AQueueSurvivesAStateFileThatCannotBeReadForAMoment) {
    store.start(Json::array({video(1, "a", "A"), video(2, "b", "B")}), "p", Json{{"target_language_selection", "r"}});
    const QByteArray before = read_bytes(state());

    // Held by another program for two reads: read again, then checkpointed with the queue intact.
    auto ops = std::make_shared<FaultyFileOps>();
    // Puts the faulty operations in place until the end of the test. The queue was started before
    // this, so its file was written without interference.
    const ScopedFileOps scoped(ops);
    // The count 2 makes two reads fail and lets the third succeed.
    ops->fail(Op::Read, "video_batch_state.json", 2);
    const Json state_after = store.checkpoint(1, Json::array({Json{{"video_id", "a"}}}));
    // One pause of 0.05 seconds follows each failed read, two in all. The fake clock records the
    // pauses, so their number and length can be checked.
    EXPECT_EQ(clock.sleeps(), (std::vector<double>{0.05, 0.05}));
    // Both videos and the snapshot came from the third read. A record built without it would have
    // no videos, as the earlier checkpoint test shows.
    EXPECT_EQ(state_after["videos"].size(), 2u);
    EXPECT_EQ(stored()["settings_snapshot"], (Json{{"target_language_selection", "r"}}));

    // Held for longer: nothing is written, the error reaches the caller.
    const QByteArray checkpointed = read_bytes(state());
    // Without a count the fault lasts until `clear`, so the retries run out and the checkpoint
    // throws.
    ops->fail(Op::Read, "video_batch_state.json");
    EXPECT_THROW(store.checkpoint(2, Json::array(), false), FileOpError);
    ops->clear();
    EXPECT_EQ(read_bytes(state()), checkpointed);
    // Shows that the first checkpoint really changed the file. Otherwise the comparison with
    // `checkpointed` would also hold if nothing had ever been written.
    EXPECT_NE(checkpointed, before);
    EXPECT_EQ(list_names(root.data()), QStringList{"video_batch_state.json"});

    // The temporary file: ".video_batch_state.json.<pid>.<thread>.<random>.tmp", removed when its
    // write fails.
    ops->fail(Op::Write, ".tmp", 1);
    // A plain try block instead of EXPECT_THROW, because the path carried by the error is the way
    // to learn the temporary file's name: the file itself is gone by the time the caller sees the
    // error.
    try {
        store.checkpoint(2, Json::array(), false);
        ADD_FAILURE() << "the injected write failure did not reach the caller";
    } catch (const FileOpError& error) {
        // The dots and anchors are exact, so a change of the name's form fails here. The process
        // id is captured because the cleanup on opening a store depends on it to tell a running
        // writer from an ended one.
        const QRegularExpression temp_name(R"(^\.video_batch_state\.json\.(\d+)\.\d+\.[0-9a-f]{32}\.tmp$)");
        const QRegularExpressionMatch match = temp_name.match(QFileInfo(error.path()).fileName());
        EXPECT_TRUE(match.hasMatch()) << error.what();
        EXPECT_EQ(match.captured(1).toLongLong(), QCoreApplication::applicationPid());
        // The temporary file is in the state file's own directory, so moving it into place stays
        // within one directory.
        EXPECT_EQ(QFileInfo(error.path()).absolutePath(), QFileInfo(state()).absolutePath());
    }
    EXPECT_EQ(list_names(root.data()), QStringList{"video_batch_state.json"});
    EXPECT_EQ(read_bytes(state()), checkpointed);
}

// A checkpoint that finds an unreadable file starts a new record, but first puts the old bytes
// aside under a name beginning with ".unreadable-" after the state file's own name, so what can
// still be recovered by hand is not lost.
TEST_F(VideoBatchTest, ADamagedStateFileIsKeptBesideBeforeANewStateIsWritten) {
    const QByteArray damaged("{\"videos\": [\"\xFF\xFE");
    write_bytes(state(), damaged);
    const Json state_after = store.checkpoint(0, Json::array());
    EXPECT_EQ(state_after["videos"], Json::array());
    const QStringList names = list_names(root.data());
    ASSERT_EQ(names.size(), 2);
    EXPECT_TRUE(names.contains("video_batch_state.json"));
    // Picks the other of the two names without relying on the order of the listing.
    const QString kept = names[0] == "video_batch_state.json" ? names[1] : names[0];
    EXPECT_TRUE(kept.startsWith("video_batch_state.json.unreadable-")) << kept.toStdString();
    EXPECT_EQ(read_bytes(root.data(kept)), damaged);

    // An array parses, but only an object can be a state, so it is kept aside as well. The count
    // goes from 2 to 3: the second copy gets a name of its own although the test has not moved the
    // clock.
    write_bytes(state(), "[\"a JSON array\"]");
    store.checkpoint(0, Json::array());
    EXPECT_EQ(list_names(root.data()).size(), 3);

    // Nesting deeper than any state file has, and a number beyond a double, count as damage too;
    // 256 levels are still read.
    const auto nested = [](int levels) {
        return QByteArray("{\"videos\": [], \"deep\": ") + QByteArray(levels - 1, '[') + QByteArray(levels - 1, ']') + "}";
    };
    // At the limit the file is sound: its "deep" member comes through the checkpoint and the
    // number of files stays at 3.
    write_bytes(state(), nested(256));
    EXPECT_EQ(store.checkpoint(0, Json::array())["deep"].is_array(), true);
    EXPECT_EQ(list_names(root.data()).size(), 3);
    // Each of the two files adds one copy, taking the count from 3 to 5. A double ends near
    // 1.8e308, so 1e999 has no finite value. That case has no "deep" member to lose, so for it the
    // final count is the telling check.
    for (const QByteArray& bytes : {nested(257), QByteArray(R"({"videos": [], "n": 1e999})")}) {
        write_bytes(state(), bytes);
        EXPECT_FALSE(store.checkpoint(0, Json::array()).contains("deep"));
    }
    EXPECT_EQ(list_names(root.data()).size(), 5);
}

// `start` replaces the whole record and needs nothing from the old file, yet it must keep a
// damaged one aside just as a checkpoint does.
TEST_F(VideoBatchTest, ANewQueueKeepsADamagedStateFileBeside) {
    const QByteArray damaged("{\"videos\": [\"\xFF\xFE");
    for (const QByteArray& bytes : {damaged, QByteArray("[\"a JSON array\"]")}) {
        SCOPED_TRACE(bytes.toStdString());
        // Taken before the damaged file is written, so the difference between the two listings is
        // the work of this round alone.
        const QStringList before = list_names(root.data());
        write_bytes(state(), bytes);
        store.start(Json::array({{{"video_id", "v1"}}}), "p");
        EXPECT_EQ(store.load()["videos"].size(), 1u);
        const QStringList names = list_names(root.data());
        // In the first round the directory is empty, so the state file and the copy make two new
        // names. In the second the state file is already there, which leaves one, the copy.
        ASSERT_EQ(names.size(), before.size() + (before.contains("video_batch_state.json") ? 1 : 2));
        QStringList added;
        for (const QString& name : names) {
            if (!before.contains(name) && name != "video_batch_state.json") added << name;
        }
        ASSERT_EQ(added.size(), 1);
        EXPECT_TRUE(added[0].startsWith("video_batch_state.json.unreadable-")) << added[0].toStdString();
        // The copy must hold the exact bytes, including those that are not valid UTF-8; text
        // decoded and encoded again would not match.
        EXPECT_EQ(read_bytes(root.data(added[0])), bytes);
    }
    // A sound earlier queue is simply replaced.
    const int count = static_cast<int>(list_names(root.data()).size());
    store.start(Json::array({{{"video_id", "v2"}}}), "p");
    EXPECT_EQ(list_names(root.data()).size(), count);
}

// A state file holding members of the wrong types is kept as a copy before a new queue or a
// checkpoint writes over it, once: what is written holds members of the right types only, so later
// checkpoints find nothing more to keep. A sound one is written over without a copy.
TEST_F(VideoBatchTest, AStateFileOfWrongTypesIsCopiedBesideBeforeItIsWrittenOver) {
    // Each file parses as an object, so it is not unreadable; what is wrong is the type of some
    // members. The second has a single wrong one, the string "2" for `next_index`, which is enough
    // to call for a copy.
    const QByteArray wrong_types[] = {
        R"({"videos": "a, b", "next_index": "1", "active": "yes"})",
        R"({"active": true, "videos": [{"video_id": "a"}], "next_index": "2"})",
        R"({"active": true, "videos": [{"video_id": "a"}], "settings_snapshot": [1], "profile_id": 7})",
        R"({"version": "1", "videos": [], "started_at": 1700000000})",
    };
    // Lists the copies made for wrong types. Their names carry ".original-", apart from
    // ".unreadable-" for files that do not parse as an object, so the two kinds can be told apart
    // in the directory.
    const auto copies = [this] {
        QStringList found;
        for (const QString& name : list_names(root.data())) {
            if (name.startsWith("video_batch_state.json.original-")) found << name;
        }
        return found;
    };
    // Runs the four files through both writing methods, eight rounds in all, since `start` and
    // `checkpoint` must each make the copy before they write.
    for (const bool by_checkpoint : {false, true}) {
        for (const QByteArray& bytes : wrong_types) {
            SCOPED_TRACE(bytes.toStdString() + (by_checkpoint ? " checkpoint" : " start"));
            // Empties the directory first, so the copies counted at the end of the round were made
            // in that round.
            for (const QString& name : list_names(root.data())) QFile::remove(root.data(name));
            write_bytes(state(), bytes);
            if (by_checkpoint) {
                // Three checkpoints, but one copy is expected below. If the first wrote a wrong
                // type back, the second would find it and make another copy.
                for (int checkpoint = 0; checkpoint < 3; ++checkpoint) store.checkpoint(1, Json::array());
                const Json written = stored();
                // Pairs each member's name with the test for its type, called below through the
                // member pointer. The first entry names `std::pair` so that the list's type can be
                // deduced; the others follow it.
                for (const auto& [key, is_type] : {std::pair{"version", &Json::is_number}, {"active", &Json::is_boolean},
                                                   {"profile_id", &Json::is_string}, {"started_at", &Json::is_string},
                                                   {"next_index", &Json::is_number}, {"videos", &Json::is_array},
                                                   {"settings_snapshot", &Json::is_object}}) {
                    // A member of the wrong type may be absent afterwards, so only those present
                    // are checked.
                    if (written.contains(key)) {
                        EXPECT_TRUE((written[key].*is_type)()) << key << " " << written.dump();
                    }
                }
                // What was of the right type stays.
                Json original = parse_json_utf8(bytes.toStdString());
                // Skips the first file, whose `videos` is the string "a, b". In the other three it
                // is an array and has to survive all three checkpoints, even though another member
                // was wrong.
                if (original["videos"].is_array()) {
                    EXPECT_EQ(written["videos"], original["videos"]);
                }
            } else {
                store.start(Json::array({video(1, "v1", "V")}), "p");
            }
            const QStringList kept = copies();
            ASSERT_EQ(kept.size(), 1);
            // The copy holds the original bytes and the state file no longer does, so the record
            // was rewritten and not merely duplicated.
            EXPECT_EQ(read_bytes(root.data(kept[0])), bytes);
            EXPECT_NE(read_bytes(state()), bytes);
        }
    }
    for (const QString& name : list_names(root.data())) QFile::remove(root.data(name));
    // The counterexample: every member has a right type, and a null `finished_at` counts as one
    // too. Neither the checkpoint nor the start after it may leave a copy.
    write_bytes(state(), R"({"active": false, "videos": [{"video_id": "a"}], "next_index": 1, "finished_at": null})");
    store.checkpoint(1, Json::array(), false);
    store.start(Json::array({video(1, "v1", "V")}), "p");
    EXPECT_TRUE(copies().isEmpty());
}

// A write has two steps that can fail, filling the temporary file and moving it over the state
// file. After a failure in either, the old state must be there byte for byte.
TEST_F(VideoBatchTest, FailedWritesLeaveThePreviousFileAndNoTemporaryFile) {
    store.start(Json::array({video(1, "a", "A")}), "p");
    auto ops = std::make_shared<FaultyFileOps>();
    const ScopedFileOps scoped(ops);
    // The baseline is the queue as started. It must hold through all four failed calls, as nothing
    // in this test succeeds in writing afterwards.
    const QByteArray written = read_bytes(state());
    for (const Op op : {Op::Write, Op::Replace}) {
        // The temporary file's name contains the state file's name, so this one pattern catches
        // the write to the temporary file as well as the replacement.
        ops->fail(op, "video_batch_state.json", 1);
        EXPECT_THROW(store.checkpoint(1, Json::array()), FileOpError);
        ops->clear();
        EXPECT_EQ(read_bytes(state()), written);
        EXPECT_EQ(list_names(root.data()), QStringList{"video_batch_state.json"});
        // Armed again because the earlier fault was good for one failure. A failed `start` for
        // profile "q" must leave the queue of "p" in place.
        ops->fail(op, "video_batch_state.json", 1);
        EXPECT_THROW(store.start(Json::array(), "q"), FileOpError);
        ops->clear();
        EXPECT_EQ(read_bytes(state()), written);
    }
}

// Every write that a kill cut short leaves its temporary file; opening the store removes those of
// writers that have ended, of earlier versions' names too, and leaves a running writer's alone.
TEST_F(VideoBatchTest, OpeningTheStoreRemovesTemporariesOfEndedWriters) {
    // A real process supplies an id that existed and no longer runs; a made-up number could belong
    // to a running program.
    QProcess ended;  // a writer that has ended: `cat` runs until its input closes
    ended.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(ended.waitForStarted(10000));
    // The id has to be read while the process runs, because QProcess reports 0 once it has
    // finished.
    const QString dead = QString::number(ended.processId());
    ended.closeWriteChannel();
    ASSERT_TRUE(ended.waitForFinished(10000));
    const QString own = QString::number(QCoreApplication::applicationPid());
    const QString hex = QStringLiteral("00112233445566778899aabbccddeeff");
    // Files that must go: temporaries of the state and of the report record, both with the ended
    // process's id, and the older form of the name. That one holds no process id, so there is no
    // writer to look up and the name alone decides.
    const QStringList stale = {
        QStringLiteral(".video_batch_state.json.%1.140245.%2.tmp").arg(dead, hex),
        QStringLiteral(".video_batch_last_report.json.%1.3.%2.tmp").arg(dead, hex),
        QStringLiteral(".video_batch_state.json.%1.tmp").arg(hex),  // the name earlier versions gave
    };
    // Files that must stay: a temporary with this process's id, whose writer is running; one of
    // another state file, not this store's to remove although its writer has ended; and the state
    // file itself.
    const QStringList kept = {
        QStringLiteral(".video_batch_state.json.%1.1.%2.tmp").arg(own, hex),
        QStringLiteral(".automation_state.json.%1.1.%2.tmp").arg(dead, hex),
        QStringLiteral("video_batch_state.json"),
    };
    // All files get the same cut-off content, so the outcome can depend only on their names. It
    // also shows that opening a store does not touch a damaged state file.
    for (const QString& name : stale + kept) write_bytes(root.data(name), "{\"videos\": [");

    // The constructor does the cleaning. The fixture's own store was opened before these files
    // existed, so it had nothing to remove.
    const VideoBatchStore reopened(root.path(), clock);
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(list_names(root.data()), expected);
}

// The report is stored twice, as text for reading and as a JSON record. The text goes out exactly
// as given, with its own final newline, while the record takes the state file's form: sorted,
// indented, with no newline at the end.
TEST_F(VideoBatchTest, TheReportIsWrittenAsTextAndAsRecord) {
    const Json payload{{"version", 1}, {"cancelled", false}, {"results", Json::array()}, {"processed", 0}};
    store.write_report("Отчёт\n", payload);
    EXPECT_EQ(read_bytes(store.report_path), QByteArray("Отчёт\n"));
    EXPECT_EQ(read_bytes(store.report_json_path),
              QByteArray("{\n  \"cancelled\": false,\n  \"processed\": 0,\n  \"results\": [],\n  \"version\": 1\n}"));

    auto ops = std::make_shared<FaultyFileOps>();
    const ScopedFileOps scoped(ops);
    // When the text fails, the record still has version 1, so the text is written first and its
    // failure ends the call before the record is touched.
    ops->fail(Op::Write, "video_batch_last_report.txt", 1);
    EXPECT_THROW(store.write_report("Новый\n", Json{{"version", 2}}), FileOpError);
    EXPECT_EQ(parse_json_utf8(read_bytes(store.report_json_path).toStdString())["version"], 1);
    // When the record fails, the new text is already in place and the record is still version 1.
    // The two files are replaced one after the other, so after an error the text can be newer than
    // the record.
    ops->fail(Op::Replace, "video_batch_last_report.json", 1);
    EXPECT_THROW(store.write_report("Новый\n", Json{{"version", 2}}), FileOpError);
    EXPECT_EQ(read_bytes(store.report_path), QByteArray("Новый\n"));
    EXPECT_EQ(parse_json_utf8(read_bytes(store.report_json_path).toStdString())["version"], 1);
}

// The first video shows how counts turn into a status: no metadata errors plus one failed caption
// give "(1)". The second was stopped: its "failed" entry carries a message about the user's stop,
// so it joins the two under "stopped" for a count of 3 and leaves the errors at 0.
TEST(BatchReport, TheWholeReportOfAStoppedQueue) {
    const Json results = Json::array({
        Json{{"video_id", "XXXXXXXXXX1"},
             {"title", "Первое видео"},
             {"cancelled", false},
             {"message", "Общий процесс локализации завершён."},
             {"metadata", {{"done", {"a", "b", "c", "d", "e"}}, {"already", {"f", "g"}}, {"unavailable", {"h"}}}},
             {"captions", {{"done", {"a", "b", "c"}}, {"failed", {{"x", "boom"}}}}},
             {"remaining_metadata", 0},
             {"remaining_captions", 1}},
        Json{{"video_id", "XXXXXXXXXX2"},
             {"title", ""},
             {"cancelled", true},
             {"message", "Общий процесс остановлен пользователем."},
             {"metadata", {{"done", {"a"}}, {"stopped", {"b", "c"}}, {"failed", {{"d", "Перевод остановлен пользователем."}}}}},
             {"captions", Json::object()}},
    });
    // The stopped video is in the report but not among the processed, hence 1 of 4. It has no
    // title, so its id heads the entry, and no remaining counts, so the line about the final check
    // is left out.
    EXPECT_EQ(format_batch_report(results, 4, true), QString::fromUtf8(R"(Очередь видео остановлена пользователем. Обработано: 1 из 4. Остановлено пользователем: 1.

1. Первое видео
   Video ID: XXXXXXXXXX1
   Статус: Завершено с ошибками (1)
   Примечание: Общий процесс локализации завершён.
   Заголовки/описания: опубликовано 5, уже было 2, недоступно 1, ошибок 0.
   Субтитры: создано 3, уже было 0, недоступно 0, ошибок 1.
   После итоговой проверки осталось: метаданные 0, субтитры 1.

2. XXXXXXXXXX2
   Video ID: XXXXXXXXXX2
   Статус: Остановлено
   Примечание: Общий процесс остановлен пользователем.
   Заголовки/описания: опубликовано 1, уже было 0, недоступно 0, ошибок 0, остановлено пользователем 3.
   Субтитры: создано 0, уже было 0, недоступно 0, ошибок 0.
)"));
    // With no results the report is the headline alone, still with the queue's full length.
    EXPECT_EQ(format_batch_report(Json::array(), 3), "Очередь видео завершена. Обработано: 0 из 3.\n");
    // A queue a full disk ended opens with it and is cut short; a stopped one is told as stopped.
    const Json cut = Json::array({Json{{"video_id", "v1"}, {"title", "T"}, {"cut_short", "disk_full"}}});
    // The text for the ending comes first, on its own line, and its braces must stay as they are:
    // it is inserted as a value and not read as a template with a placeholder. The video cut short
    // is named by its position, 1, and is not counted as processed.
    EXPECT_EQ(format_batch_report(cut, 3, false, QStringLiteral("Диск {полон}.")),
              QString::fromUtf8("Диск {полон}.\nОчередь видео прервана. Обработано: 0 из 3, прервано на видео 1.\n\n1. T\n   Video ID: v1\n"
                                "   Статус: Прервано: диск заполнен\n"
                                "   Заголовки/описания: опубликовано 0, уже было 0, недоступно 0, ошибок 0.\n"
                                "   Субтитры: создано 0, уже было 0, недоступно 0, ошибок 0.\n"));
    // With both a user's stop and an ending text given, the stop decides and the text does not
    // open the report.
    EXPECT_TRUE(format_batch_report(cut, 3, true, QStringLiteral("Диск.")).startsWith(QStringLiteral("Очередь видео остановлена пользователем.")));
    testing::use_delivered_tables();
    // Renders a report in a given language. The joined phrase still has its source template and
    // values apart, so one report can be put into any language at the moment it is shown.
    const auto shown = [](const BatchReport& report, const char* language) {
        const i18n::Phrase whole = report.joined(QStringLiteral("\n"));
        return i18n::trf_for(whole.source_template, whole.values, QString::fromLatin1(language));
    };
    // The first five lines: headline, blank line, title, id and status. The title is the user's
    // own and stays Russian in the German report.
    EXPECT_EQ(shown(batch_report(results, 4, true), "de").section(u'\n', 0, 4),
              "Die Videowarteschlange wurde vom Benutzer gestoppt. Verarbeitet: 1 von 4. Vom Benutzer gestoppt: 1.\n\n"
              "1. Первое видео\n   Video ID: XXXXXXXXXX1\n   Status: Mit Fehlern abgeschlossen (1)");
    // Starts at the second line, as the first is the ending text passed in by this test.
    EXPECT_EQ(shown(batch_report(cut, 3, false, QStringLiteral("Диск.")), "en").section(u'\n', 1, 5),
              "The video queue was cut short. Processed: 0 of 3, cut short at video 1.\n\n1. T\n   Video ID: v1\n   Status: Cut short: disk full");

    // A record with unusable members still gives a full report. With no title and no id the
    // heading falls back to a general word and the id line is dropped, a `metadata` that is not an
    // object counts as zeros, and a null remaining count is shown as 0.
    const QString odd = format_batch_report(
        Json::array({Json{{"title", ""}, {"video_id", ""}, {"metadata", "not a map"}, {"remaining_metadata", nullptr}}}), 1);
    EXPECT_EQ(odd, QString::fromUtf8("Очередь видео завершена. Обработано: 1 из 1.\n\n1. Видео\n   Статус: Готово\n"
                                     "   Заголовки/описания: опубликовано 0, уже было 0, недоступно 0, ошибок 0.\n"
                                     "   Субтитры: создано 0, уже было 0, недоступно 0, ошибок 0.\n"
                                     "   После итоговой проверки осталось: метаданные 0, субтитры 0.\n"));
}

// The report reads in every interface language as whole sentences of that language: no line holds
// another script's letters but the user's own titles, the videos' ids and Studio's own names, for a
// queue ended each way (finished, stopped, cut short) and every kind of count, note and status.
TEST(BatchReport, EveryLineReadsInTheInterfaceLanguage) {
    testing::use_delivered_tables();
    // The file name is not in the `kept` list below, so in Russian, where no Latin letters may
    // remain, the text passes only if it shows no more of the path than the directory.
    const QString full = disk_full_text(QStringLiteral("/data/video_batch_state.json"));
    // The first video fills nearly every kind of count at once, with "failed" messages for
    // unconfirmed, cut-off and not-reached languages beside a plain error. The others are a
    // stopped video, one cut short without a title, and one with neither title nor id.
    const Json results = Json::array({
        Json{{"video_id", "AAAAAAAAAA1"},
             {"title", "Первое видео"},
             {"message", "Общий процесс локализации завершён."},
             {"resumed_after_close", true},
             {"metadata",
              {{"done", {"de"}},
               {"already", {"fr"}},
               {"excluded", {{"la", "x"}}},
               {"quality_blocked", {{"it", "q"}}},
               {"publication_retry_pending", {{"pt", "p"}}},
               {"studio_deferred", {{"nl", "d"}}},
               {"failed", {{"pt", "p"}, {"es", to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT)}, {"pl", to_utf8(BROWSER_GONE_CUT_OFF_TEXT)},
                           {"sv", to_utf8(BROWSER_GONE_NOT_REACHED_TEXT)}, {"cs", "boom"}}}}},
             {"captions", {{"done", {"de"}}, {"stopped", {"fr"}}, {"failed", {{"x", "boom"}}}}},
             {"remaining_metadata", 1},
             {"remaining_captions", 2}},
        Json{{"video_id", "AAAAAAAAAA2"}, {"title", "Latin title"}, {"cancelled", true}, {"message", "Общий процесс остановлен пользователем."}},
        Json{{"video_id", "AAAAAAAAAA3"}, {"title", ""}, {"cut_short", "disk_full"}},
        Json{{"title", ""}},
    });
    // One way for a queue to end. `ended_by` stays empty unless something other than the user cut
    // the queue short.
    struct Ending {
        const char* name;
        bool cancelled;
        QString ended_by;
    };
    const Ending endings[] = {{"finished", false, {}}, {"stopped", true, {}}, {"cut short", false, full}};
    const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    // What stays as given in every language: the user's titles, the ids, Studio's and the program's names.
    const QStringList kept{"Первое видео", "Latin title", "AAAAAAAAAA1", "AAAAAAAAAA2", "AAAAAAAAAA3", "Video ID", "YouTube", "Studio",
                           "/data"};
    for (const char* language : {"ru", "en", "de", "es", "ja", "pt-br"}) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(language) + " " + ending.name);
            const i18n::Phrase report = batch_report(results, 5, ending.cancelled, ending.ended_by).joined(QStringLiteral("\n"));
            const QString shown = i18n::trf_for(report.source_template, report.values, QString::fromLatin1(language));
            // Taken by value because the loop removes the permitted names from it; `as_shown`
            // keeps the full line for the failure message.
            for (QString line : shown.split(u'\n')) {
                const QString as_shown = line;
                for (const QString& given : kept) line.remove(given);
                // Russian may hold no Latin letters and the other languages no Cyrillic ones, so a
                // sentence left untranslated in the Russian source shows up in each of the other
                // five.
                const bool foreign = QLatin1String(language) == QLatin1String("ru") ? line.contains(latin) : line.contains(cyrillic);
                EXPECT_FALSE(foreign) << as_shown.toStdString();
                // A brace left in the line would be a placeholder that got no value, for example
                // from a translation that names it differently.
                EXPECT_FALSE(line.contains(u'{') || line.contains(u'}')) << as_shown.toStdString();
            }
        }
    }
    // The saved report is the Russian reading, word for word.
    const i18n::Phrase whole = batch_report(results, 5, false, full).joined(QStringLiteral("\n"));
    // The saved text ends with a newline that the joined phrase lacks, hence the character added
    // here.
    EXPECT_EQ(format_batch_report(results, 5, false, full),
              i18n::trf_for(whole.source_template, whole.values, QStringLiteral("ru")) + u'\n');
    const QStringList japanese = i18n::trf_for(whole.source_template, whole.values, QStringLiteral("ja")).split(u'\n');
    ASSERT_GE(japanese.size(), 2);
    // The second line, after the disk text. Two videos count as processed, the first and the last;
    // the third is the one cut short and one was stopped by the user. The numbers stand elsewhere
    // in the sentence than in Russian, so they must be placed by name and not by order.
    EXPECT_EQ(japanese[1], QStringLiteral("動画キューは中断されました。処理済み: 2 / 5、中断した動画: 3。ユーザーが停止: 1。"));
}

// The report counts each kind of outcome as the run's own summary line does: a publication Studio has
// not confirmed yet and one waiting for its next attempt are no errors, and a video with no error is
// not "with errors"; one whose language waits for its next attempt is not done either.
TEST(BatchReport, NotConfirmedAndPendingLanguagesAreCountedApartFromErrors) {
    // In the first video "fr" is both pending and under "failed"; it counts once, as pending. "es"
    // is recognised as unconfirmed by its message, so the metadata errors come to 0. Both failed
    // captions are unconfirmed in the same way, in two different wordings.
    const Json results = Json::array({
        Json{{"video_id", "XXXXXXXXXX1"},
             {"title", "Видео"},
             {"message", "Общий процесс локализации завершён."},
             {"metadata",
              {{"done", {"de"}},
               {"publication_retry_pending", {{"fr", "p"}}},
               {"failed", {{"fr", "p"}, {"es", "Служебный браузер закрыт до того, как Studio подтвердила публикацию; следующий запуск "
                                               "проверит этот язык."}}}}},
             {"captions",
              {{"done", {"de"}},
               {"failed", {{"fr", "YouTube Studio ещё не подтвердил публикацию субтитров; следующий запуск проверит этот язык снова."},
                           {"es", "SRT загружен, но YouTube Studio ещё не подтвердил его публикацию; следующий запуск проверит этот язык "
                                  "снова."}}}}}},
        Json{{"video_id", "XXXXXXXXXX2"},
             {"title", "Второе"},
             {"metadata", {{"quality_blocked", {{"de", "q"}}}, {"studio_deferred", {{"fr", "d"}}}, {"failed", {{"it", "boom"}}}}}},
    });
    // The first video has pending and unconfirmed languages, and its status names the pending
    // ones. In the second, the blocked and the deferred language have counts of their own, so of
    // three troubled languages only "it" is an error.
    const QString report = format_batch_report(results, 2);
    EXPECT_EQ(report, QString::fromUtf8(R"(Очередь видео завершена. Обработано: 2 из 2.

1. Видео
   Video ID: XXXXXXXXXX1
   Статус: Не завершено: ожидает повторной публикации
   Примечание: Общий процесс локализации завершён.
   Заголовки/описания: опубликовано 1, уже было 0, недоступно 0, ожидает повторной публикации 1, не подтверждено Studio 1, ошибок 0.
   Субтитры: создано 1, уже было 0, недоступно 0, не подтверждено Studio 2, ошибок 0.

2. Второе
   Video ID: XXXXXXXXXX2
   Статус: Завершено с ошибками (1)
   Заголовки/описания: опубликовано 0, уже было 0, недоступно 0, не удалось качественно 1 (заблокировано качеством 1), ждёт готовности Studio 1, ошибок 1.
   Субтитры: создано 0, уже было 0, недоступно 0, ошибок 0.
)"));
    testing::use_delivered_tables();
    const i18n::Phrase whole = batch_report(results, 2).joined(QStringLiteral("\n"));
    const QStringList english = i18n::trf_for(whole.source_template, whole.values, QStringLiteral("en")).split(u'\n');
    ASSERT_GE(english.size(), 13);
    EXPECT_EQ(english[4], "   Status: Not finished: awaiting republication");
    // The counts read in the words of the run's own summary line.
    EXPECT_EQ(english[6], "   Titles/descriptions: published 1, already there 0, unavailable 0, awaiting republication 1, "
                          "not confirmed by Studio 1, errors 0.");
    EXPECT_EQ(english[7], "   Subtitles: created 1, already there 0, unavailable 0, not confirmed by Studio 2, errors 0.");
    EXPECT_EQ(english[12], "   Titles/descriptions: published 0, already there 0, unavailable 0, not done to quality 1 (blocked by the "
                           "quality check 1), waiting for Studio to be ready 1, errors 1.");
}

// A video whose run lost its browser at German: German is an error, the languages the run never
// began are counted apart as not started, on both sides, for a lost browser and for a full disk.
TEST(BatchReport, LanguagesACutShortRunNeverBeganAreCountedApartFromErrors) {
    const Json gone = to_utf8(browser::BROWSER_GONE_STEP_TEXT);
    // Of the three failed metadata languages, "de" has the message of the step that lost the
    // browser, and "fr" and "it" that of a language not reached. This gives 2 not started and 1
    // error. The caption side uses the full disk's wording and gives 1 not started and no error.
    const Json result{{"video_id", "XXXXXXXXXX1"},
                      {"title", "Видео"},
                      {"cut_short", "browser_lost"},
                      {"metadata",
                       {{"done", {"en"}},
                        {"failed", {{"de", gone}, {"fr", to_utf8(BROWSER_GONE_NOT_REACHED_TEXT)},
                                    {"it", to_utf8(BROWSER_GONE_NOT_REACHED_TEXT)}}}}},
                      {"captions", {{"failed", {{"de", to_utf8(DISK_FULL_NOT_REACHED_TEXT)}}}}}};
    const QStringList report = format_batch_report(Json::array({result}), 1).split(u'\n');
    EXPECT_TRUE(report.contains(QStringLiteral("   Статус: Прервано: служебный браузер закрыт"))) << report.join(u'\n').toStdString();
    EXPECT_TRUE(report.contains(
        QStringLiteral("   Заголовки/описания: опубликовано 1, уже было 0, недоступно 0, не начато (запуск прерван) 2, ошибок 1.")))
        << report.join(u'\n').toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("   Субтитры: создано 0, уже было 0, недоступно 0, не начато (запуск прерван) 1, ошибок 0.")))
        << report.join(u'\n').toStdString();
    // The count behind the line leaves out the languages not reached too, so callers of
    // `phase_counts` see the same single error as the reader of the report.
    EXPECT_EQ(phase_counts(result["metadata"])["failed"], 1);
}

TEST(BatchReport, StatusesAndCounts) {
    const Json failed_metadata{{"failed", {{"de", "boom"}}}};
    struct Case {
        Json result;
        const char* status;
    };
    // The mixed cases fix which reason wins: a user's stop before everything, then a run cut
    // short, then a failed or skipped scan, then errors, then work left. Errors also beat
    // `nothing_to_do`: one failed metadata language and two failed captions give "(3)", not
    // "already done".
    const Case cases[] = {
        {Json{{"cancelled", true}, {"status", "scan_failed"}}, "Остановлено"},
        {Json{{"status", "scan_failed"}, {"metadata", failed_metadata}}, "Ошибка/пропуск"},
        {Json{{"status", "skipped_unsafe"}}, "Ошибка/пропуск"},
        {Json{{"status", "fatal"}}, "Ошибка/пропуск"},
        {Json{{"nothing_to_do", true}, {"metadata", failed_metadata}, {"captions", {{"failed", {"x", "y"}}}}},
         "Завершено с ошибками (3)"},
        {Json{{"nothing_to_do", true}}, "Уже готово"},
        {Json{{"metadata", "x"}}, "Готово"},
        // A run a full disk or the browser's loss cut short is never done, whatever else it holds.
        {Json{{"cut_short", "disk_full"}}, "Прервано: диск заполнен"},
        {Json{{"cut_short", "disk_full"}, {"metadata", failed_metadata}, {"status", "fatal"}}, "Прервано: диск заполнен"},
        {Json{{"cut_short", "browser_lost"}, {"nothing_to_do", true}}, "Прервано: служебный браузер закрыт"},
        {Json{{"cut_short", "disk_full"}, {"cancelled", true}}, "Остановлено"},
        // A language waiting for its republication, or left after the final rescan, is work left.
        {Json{{"metadata", {{"done", {"fr"}}, {"publication_retry_pending", {{"de", "p"}}}}}, {"remaining_metadata", 0}},
         "Не завершено: ожидает повторной публикации"},
        {Json{{"metadata", {{"done", {"fr"}}}}, {"remaining_metadata", 1}, {"remaining_captions", 0}},
         "Не завершено: осталось после итоговой проверки"},
        {Json{{"remaining_metadata", 0}, {"remaining_captions", 2}}, "Не завершено: осталось после итоговой проверки"},
        {Json{{"metadata", {{"done", {"fr"}}}}, {"remaining_metadata", 0}, {"remaining_captions", 0}}, "Готово"},
        // A publication Studio has not confirmed yet is read again: never done, with or without a
        // final scan's count.
        {Json{{"captions", {{"done", {"fr"}}, {"failed", {{"de", studio::CAPTION_UNCONFIRMED_MESSAGE}}}}}},
         "Не завершено: публикация ещё не подтверждена Studio"},
        {Json{{"captions", {{"failed", {{"de", studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE}}}}}, {"remaining_captions", 0}},
         "Не завершено: публикация ещё не подтверждена Studio"},
        {Json{{"metadata", {{"failed", {{"de", to_utf8(browser::BROWSER_GONE_UNCONFIRMED_TEXT)}}}}}},
         "Не завершено: публикация ещё не подтверждена Studio"},
    };
    for (const Case& c : cases) {
        const QString status = batch_video_status(c.result);
        EXPECT_EQ(status, QString::fromUtf8(c.status)) << c.result.dump();
        // Done, already done and stopped are the videos not to start again.
        const bool again = status != QStringLiteral("Готово") && status != QStringLiteral("Уже готово") && status != QStringLiteral("Остановлено");
        // Ties the yes-or-no answer to the status text, so a status added later must be placed on
        // one side or the other. Everything but the three finished forms, "skipped" and "not
        // confirmed" included, asks for another run.
        EXPECT_EQ(batch_video_unfinished(c.result), again) << c.result.dump();
    }

    // The two messages differ in wording, capital letter and final mark, and both are taken as the
    // user's stop. With the one under "stopped" that makes 3, and none is left as an error.
    const Json stops{{"stopped", {"a"}}, {"failed", {{"b", "Остановлено пользователем"}, {"c", "процесс остановлен пользователем!"}}}};
    EXPECT_EQ(phase_counts(stops), (Json{{"done", 0}, {"already", 0}, {"unavailable", 0}, {"failed", 0}}));
    EXPECT_EQ(phase_stopped_count(stops), 3);
    // "failed" may also be a plain list without messages. Nothing then marks an entry as stopped,
    // so both count as errors and the stopped count is 0.
    EXPECT_EQ(phase_counts(Json{{"failed", {"a", "b"}}})["failed"], 2);
    EXPECT_EQ(phase_stopped_count(Json{{"failed", {"a", "b"}}}), 0);
    // A phase that never ran may be null; both functions answer with zeros, so callers need no
    // check of their own.
    EXPECT_EQ(phase_counts(nullptr)["done"], 0);
    EXPECT_EQ(phase_stopped_count(nullptr), 0);
}

}  // namespace
}  // namespace vorlenta
