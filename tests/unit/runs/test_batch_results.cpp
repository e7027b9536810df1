// The queue's own records: each producer's result, the final rescan's keys, the counts and the
// report record, the confirmation preview, and the rebuild of stored queues with their start.

#include <gtest/gtest.h>

#include <vector>

#include "core/browser/browser_worker.h"
#include "core/runs/batch_results.h"
#include "support/qt_printers.h"

namespace vorlenta {
namespace {

using namespace batch;

// Iteration follows the order in which the keys were written, so comparing this list checks the
// layout of a record and not just its contents.
std::vector<std::string> keys_of(const Json& record) {
    std::vector<std::string> out;
    for (auto it = record.begin(); it != record.end(); ++it) out.push_back(it.key());
    return out;
}

TEST(BatchResults, EachProducerWritesItsOwnKeysInOrder) {
    const Json metadata{{"phase", "metadata"}, {"done", {"de"}}};
    // Phases given as an object are read by key. The plain metadata phase is not repeated, because
    // it has its own argument; the text entry is dropped; and the subtitles retry is stored under
    // a captions key.
    const Json phases{{"metadata", {{"phase", "metadata"}}},
                      {"metadata_catchup", {{"phase", "metadata_catchup"}, {"done", {"fr"}}}},
                      {"subtitles_final_retry", {{"phase", "subtitles_final_retry"}}},
                      {"metadata_final_retry", "not a record"}};
    const Json run = run_result("v1", "", metadata, nullptr, true, "Итог\nметаданные: 1\r\nсубтитры: 0", phases);
    EXPECT_EQ(keys_of(run), (std::vector<std::string>{"video_id", "title", "metadata", "captions", "cancelled", "message",
                                                      "metadata_catchup", "captions_final_retry"}));
    // An empty title is replaced by the video id.
    EXPECT_EQ(run["title"], "v1");
    // Missing captions become an empty object, so readers of the record find the same type in
    // either case.
    EXPECT_EQ(run["captions"], Json::object());
    EXPECT_EQ(run["metadata"], metadata);
    // The message is kept on one line: a line feed and a carriage return with line feed each
    // become a single space.
    EXPECT_EQ(run["message"], "Итог метаданные: 1 субтитры: 0");
    EXPECT_EQ(run["metadata_catchup"]["done"], Json::array({"fr"}));

    // The same phases as a list: the key now comes from the "phase" field of each record, and the
    // extra keys follow the order of the list.
    const Json listed = run_result("v1", "T", metadata, metadata, false, "s",
                                   Json::array({{{"phase", "metadata"}}, {{"phase", "subtitles_final_retry"}, {"n", 1}},
                                                {{"phase", "metadata_final_retry"}}, "x"}));
    EXPECT_EQ(keys_of(listed), (std::vector<std::string>{"video_id", "title", "metadata", "captions", "cancelled", "message",
                                                         "captions_final_retry", "metadata_final_retry"}));
    EXPECT_EQ(listed["captions_final_retry"]["n"], 1);

    // Without further phases the record holds its six basic keys and nothing else, not even an
    // empty cut_short.
    const Json plain = run_result("v2", "Title", metadata, metadata, false, "x", Json::object());
    EXPECT_EQ(keys_of(plain), (std::vector<std::string>{"video_id", "title", "metadata", "captions", "cancelled", "message"}));

    // A failed scan is known by its status key, which a normal run does not have. The empty title
    // is replaced by the id here too.
    const Json failed = scan_failure_result("v3", "", "Не удалось");
    EXPECT_EQ(failed, (Json{{"video_id", "v3"}, {"title", "v3"}, {"status", "scan_failed"}, {"message", "Не удалось"},
                            {"metadata", Json::object()}, {"captions", Json::object()}}));

    const Json nothing = nothing_to_do_result("v4", "");
    EXPECT_EQ(keys_of(nothing), (std::vector<std::string>{"video_id", "title", "nothing_to_do", "message", "metadata",
                                                          "captions", "remaining_metadata", "remaining_captions"}));
    // Unlike the two records above, this one keeps an empty title as it is.
    EXPECT_EQ(nothing["title"], "");
    EXPECT_EQ(nothing["message"], "Для выбранных настроек недостающих переводов нет.");
}

// A run a full disk or the browser's loss ended before its plan is cut short (the full disk first);
// one the user stopped is not. The videos to start again are those failed or cut short.
TEST(BatchResults, ARunCutShortIsMarkedSoAndCountedToStartAgain) {
    // The two causes are found in different ways: a full disk by its own key in the phase record,
    // a lost browser by the text of a failure.
    const Json full{{"phase", "metadata"}, {"disk_full", "Диск заполнен."}, {"done", {"de"}}};
    const Json lost{{"phase", "subtitles"}, {"failed", {{"fr", to_utf8(browser::BROWSER_GONE_STEP_TEXT)}}}};
    struct Case {
        const char* name;
        Json phases;
        bool cancelled;
        Json cut_short;  // null: none
    };
    // The table mixes lists and objects on purpose, since both forms of phases must be searched.
    // In "both" the lost browser comes first in the list and the full disk still wins. In
    // "stopped" the same two causes are ignored because the user cancelled.
    const Case cases[] = {
        {"full disk", Json::array({full}), false, "disk_full"},
        {"browser lost", Json{{"subtitles", lost}}, false, "browser_lost"},
        {"both", Json::array({lost, full}), false, "disk_full"},
        {"stopped", Json::array({full, lost}), true, nullptr},
        {"neither", Json::array({{{"phase", "metadata"}, {"done", {"de"}}}}), false, nullptr},
    };
    for (const Case& c : cases) {
        const Json run = run_result("v1", "T", Json::object(), Json::object(), c.cancelled, "s", c.phases);
        // The key is looked up before it is read because the record is const, and reading a
        // missing key from a const JSON object is undefined behaviour.
        EXPECT_EQ(run.contains("cut_short") ? run["cut_short"] : Json(nullptr), c.cut_short) << c.name;
    }
    // The message is found in the second phase, so the search does not end at the first record.
    EXPECT_EQ(full_disk_of_run(Json::array({lost, full})), QStringLiteral("Диск заполнен."));
    EXPECT_EQ(full_disk_of_run(Json("x")), QString());

    const Json results = Json::array({run_result("a", "A", {}, {}, false, "s", Json::array({full})),
                                      scan_failure_result("b", "B", "Не удалось"), nothing_to_do_result("c", "C"),
                                      run_result("d", "D", {}, {}, false, "s", Json::array()),
                                      run_result("e", "E", {{"failed", {{"de", "boom"}}}}, {}, false, "s", Json::array()),
                                      run_result("f", "F", {}, {}, true, "s", Json::array())});
    // "a" was cut short, "b" failed its scan and "e" has a failed language. "c" had nothing to do,
    // "d" ended cleanly and "f" was cancelled, so these three are not started again. The order of
    // the results is kept.
    EXPECT_EQ(unfinished_video_ids(results), (QStringList{"a", "b", "e"}));
    EXPECT_EQ(unfinished_video_ids(Json("x")), QStringList());
}

TEST(BatchResults, FinalRescanCompletesOnlyTheSameVideosLastResult) {
    struct Case {
        const char* name;
        Json results;
        bool changed;
    };
    // Each case asks for video "b", and the last entry alone is compared. With "b" first and "a"
    // last nothing changes, although "b" has a result.
    const std::vector<Case> cases = {
        {"same video", Json::array({{{"video_id", "a"}}, {{"video_id", "b"}}}), true},
        {"numeric id read as text", Json::array({{{"video_id", 42}}}), false},
        {"other video last", Json::array({{{"video_id", "b"}}, {{"video_id", "a"}}}), false},
        {"no results", Json::array(), false},
        {"last is not a record", Json::array({{{"video_id", "b"}}, "b"}), false},
        {"not a list", Json::object(), false},
    };
    for (const Case& c : cases) {
        // The function edits the list in place, so each case works on a copy and the original
        // remains for the comparison after a refusal.
        Json results = c.results;
        EXPECT_EQ(complete_with_final_scan(results, "b", 3, 1, true, "en"), c.changed) << c.name;
        if (c.changed) {
            EXPECT_EQ(results.back(), (Json{{"video_id", "b"}, {"remaining_metadata", 3}, {"remaining_captions", 1},
                                            {"final_scan_safe", true}, {"source_language", "en"}}));
        } else {
            EXPECT_EQ(results, c.results) << c.name;
        }
    }
    // The counterpart of the numeric case above: the stored number 42 matches the id "42", because
    // the id is compared as text.
    Json numeric = Json::array({{{"video_id", 42}}});
    EXPECT_TRUE(complete_with_final_scan(numeric, "42", 0, 0, false, ""));
}

TEST(BatchResults, CountsAndReportRecord) {
    struct Case {
        const char* name;
        Json results;
        long long processed, finished;
        // The place counts from 1, which leaves 0 free to mean that no video was cut short.
        long long cut_short_at = 0;
    };
    // In "mixed" one of four videos was cancelled, which leaves three finished: a failed scan and
    // a video with nothing to do count as finished too. In "all stopped" the number 1 counts as a
    // cancellation like true does.
    const std::vector<Case> cases = {
        {"empty", Json::array(), 0, 0},
        {"mixed", Json::array({{{"cancelled", true}}, {{"cancelled", false}}, {{"status", "scan_failed"}},
                               {{"nothing_to_do", true}}}),
         4, 3},
        {"all stopped", Json::array({{{"cancelled", true}}, {{"cancelled", 1}}}), 2, 0},
        {"not a list", Json("x"), 0, 0},
        // The video a full disk or the browser's loss cut short is not finished; its place is kept.
        {"cut short", Json::array({{{"video_id", "a"}}, {{"video_id", "b"}, {"cut_short", "browser_lost"}}}), 2, 1, 2},
    };
    for (const Case& c : cases) {
        const BatchCounts counts = batch_counts(c.results, 5);
        EXPECT_EQ(counts.total_requested, 5) << c.name;
        EXPECT_EQ(counts.processed, c.processed) << c.name;
        EXPECT_EQ(counts.finished, c.finished) << c.name;
        EXPECT_EQ(counts.cut_short_at, c.cut_short_at) << c.name;
    }
    const Json results = Json::array({{{"video_id", "a"}}});
    const Json record = report_record(true, "p1", batch_counts(results, 3), results);
    // The record keeps the requested and processed counts but not the finished count or the place
    // of the cut. The cancelled flag is the caller's argument and is not worked out from the
    // results.
    EXPECT_EQ(record, (Json{{"version", 1}, {"cancelled", true}, {"profile_id", "p1"}, {"total_requested", 3},
                            {"processed", 1}, {"results", results}}));
}

// Numbering starts at 1 because the preview prints the stored index in front of each title.
std::vector<VideoItem> numbered(int count) {
    std::vector<VideoItem> out;
    for (int i = 1; i <= count; ++i) out.push_back({i, QStringLiteral("v%1").arg(i), QStringLiteral("Видео %1").arg(i), {}, {}});
    return out;
}

TEST(BatchResults, PreviewListsTwelveThenTheRest) {
    struct Case {
        int count;
        int lines;
        QString last;
    };
    // Twelve videos fit exactly and need no closing line. With 13 the last line stands for 1 more,
    // and with 40 for 40 - 12 = 28, so the preview never grows past 13 lines here.
    const std::vector<Case> cases = {
        {1, 1, QStringLiteral("1. Видео 1")},
        {12, 12, QStringLiteral("12. Видео 12")},
        {13, 13, QStringLiteral("…ещё 1")},
        {40, 13, QStringLiteral("…ещё 28")},
    };
    for (const Case& c : cases) {
        const QStringList lines = queue_preview(numbered(c.count)).split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines) << c.count;
        EXPECT_EQ(lines.back(), c.last) << c.count;
    }
    EXPECT_EQ(video_records(numbered(1)), Json::array({{{"index", 1}, {"video_id", "v1"}, {"title", "Видео 1"}}}));
}

TEST(BatchResults, IntegersFromStoredValues) {
    struct Case {
        Json value;
        std::optional<long long> expected;
    };
    // Numbers are cut towards zero, so 3.9 gives 3 and -2.7 gives -2, but the text "3.5" is
    // refused. Text may have outer spaces and a sign, yet needs digits. Digits too large for the
    // type give its largest value instead of no value.
    const std::vector<Case> cases = {
        {3, 3},          {-5, -5},         {3.9, 3},       {-2.7, -2},       {true, 1},
        {" 7 ", 7},      {"+4", 4},        {"-1", -1},     {"3.5", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {nullptr, std::nullopt}, {Json::array(), std::nullopt},
        {Json::object(), std::nullopt}, {"99999999999999999999", std::numeric_limits<long long>::max()},
    };
    for (const Case& c : cases) EXPECT_EQ(to_integer(c.value), c.expected) << c.value.dump();
}

TEST(BatchResults, ResumeStartPosition) {
    struct Case {
        Json stored;
        std::optional<long long> expected;
    };
    // A missing or null position means the start, and a negative one is raised to 0. A value that
    // cannot be read gives no position at all, so the caller can tell damage from a fresh start.
    const std::vector<Case> cases = {
        {Json::object(), 0},
        {{{"next_index", nullptr}}, 0},
        {{{"next_index", -5}}, 0},
        {{{"next_index", 3}}, 3},
        {{{"next_index", "2"}}, 2},
        {{{"next_index", 1.8}}, 1},
        {{{"next_index", "zwei"}}, std::nullopt},
        {{{"next_index", Json::array()}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(resume_start_position(c.stored), c.expected) << c.stored.dump();
}

TEST(BatchResults, RebuildDropsBadEntriesAndFillsUnknownOnes) {
    const std::vector<VideoItem> loaded = {{7, "known", "Из списка", "2026", "Браузер"}};
    const Json stored = Json::array({
        "not a record",
        {{"video_id", "  "}, {"title", "blank"}},
        {{"video_id", " known "}, {"index", 1}, {"title", "old title"}},
        {{"video_id", "lost"}, {"index", 0}, {"title", ""}},
        {{"video_id", 123}, {"index", "9"}, {"title", "Числовой"}},
        {{"video_id", "odd"}, {"index", "x"}, {"title", nullptr}},
        {{"video_id", nullptr}},
    });
    const std::vector<VideoItem> queue = rebuild_queue(stored, loaded);
    // A loaded video wins over its stored entry: "known" takes index 7 and its title from the
    // list. "lost" has the unusable index 0 and gets its place in the stored list, 4, counted from
    // 1 with the dropped entries included; "odd" gets 6 in the same way. The text "9" is a valid
    // index, and an empty or null title becomes the id.
    const std::vector<VideoItem> expected = {
        {7, "known", "Из списка", "2026", "Браузер"},
        {4, "lost", "lost", {}, SAVED_QUEUE_SOURCE},
        {9, "123", "Числовой", {}, SAVED_QUEUE_SOURCE},
        {6, "odd", "odd", {}, SAVED_QUEUE_SOURCE},
    };
    // Ends the test on a different length, because the loop reads both lists by the same index.
    ASSERT_EQ(queue.size(), expected.size());
    for (std::size_t i = 0; i < queue.size(); ++i) {
        EXPECT_EQ(queue[i].index, expected[i].index) << i;
        EXPECT_EQ(queue[i].video_id, expected[i].video_id) << i;
        EXPECT_EQ(queue[i].title, expected[i].title) << i;
        EXPECT_EQ(queue[i].source, expected[i].source) << i;
    }
    EXPECT_TRUE(rebuild_queue(Json::object(), loaded).empty());
    EXPECT_TRUE(rebuild_queue(Json("videos"), loaded).empty());
}

// Dropped entries shift the places of those after them, so a stored position must be translated
// before it is used on the rebuilt queue.
TEST(BatchResults, RebuiltPositionCountsOnlyKeptEntries) {
    const Json stored = Json::array({{{"video_id", "a"}}, "damaged", {{"video_id", "b"}}, {{"video_id", " "}}, {{"video_id", "c"}}});
    struct Case {
        long long stored_position;
        long long expected;
    };
    // The answer is the number of kept entries before the stored position. For 4 these are "a" and
    // "b", which gives 2; from 5 on all three are counted, and 99 gives no more than that.
    const std::vector<Case> cases = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {99, 3}};
    for (const Case& c : cases) EXPECT_EQ(rebuilt_position(stored, c.stored_position), c.expected) << c.stored_position;
    EXPECT_EQ(rebuilt_position(Json("videos"), 3), 0);
}

TEST(BatchResults, ErrorResumeIndexSkipsAVideoAlreadyRecorded) {
    const Json recorded = Json::array({{{"video_id", "a"}}, {{"video_id", "b"}}});
    struct Case {
        const char* name;
        int index;
        bool final_pending;
        QString current;
        long long queue_length;
        long long expected;
    };
    // During a run the index stays, so the failed video is started again, and -1 is raised to 0.
    // In the final rescan a video that already has a result is passed over: 1 becomes 2, and 2
    // becomes 3, the queue's length, with nothing left to start. "c" has no result, so index 1
    // stays.
    const std::vector<Case> cases = {
        {"during a run", 1, false, "b", 3, 1},
        {"before the first video", -1, false, "", 3, 0},
        {"final rescan of a recorded video", 1, true, "b", 3, 2},
        {"final rescan of the last video", 2, true, "b", 3, 3},
        {"final rescan, result of another video", 1, true, "c", 3, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_resume_index(c.index, c.final_pending, recorded, c.current, c.queue_length), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace vorlenta
