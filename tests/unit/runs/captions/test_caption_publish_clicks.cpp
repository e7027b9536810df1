// The publish clicks a caption run keeps in the video's automation state, through the real store on a
// temporary state root: a click survives a save and a load as a member after the base keys, a state
// that never held one keeps its keys as they were, a language is found and replaced whatever the
// case of its code, a damaged member or entry reads as no click, and the clicks still held of a
// video stay in the file while other videos' states take it. A click recorded before it is sent is
// saved with it, and one whose save fails leaves the clicks as they were.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/runs/automation_state.h"
#include "core/runs/captions/caption_publish_clicks.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_state_root.h"

namespace vorlenta::testing {
namespace {

using captions::CaptionClickKind;
using captions::RecordedPublishClick;

std::vector<std::string> keys_of(const Json& state) {
    std::vector<std::string> keys;
    for (auto it = state.begin(); it != state.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST(CaptionPublishClicks, AreKeptInTheAutomationStateAfterItsKeys) {
    TempStateRoot root;
    const AutomationStateStore store(root.path());
    Json state = AutomationStateStore::new_state(QStringLiteral("vid"));
    const std::vector<std::string> base = keys_of(state);

    // No click: the state keeps its keys.
    captions::store_publish_clicks(state, captions::publish_clicks_of(state));
    EXPECT_EQ(keys_of(state), base);

    const QDateTime clicked = QDateTime::fromString(QStringLiteral("2026-03-01T14:05:09.250Z"), Qt::ISODateWithMs);
    Json clicks = captions::publish_clicks_of(state);
    captions::record_publish_click(clicks, QStringLiteral("FR"), {CaptionClickKind::AutoTranslation, clicked});
    captions::record_publish_click(clicks, QStringLiteral("fr"), {CaptionClickKind::Upload, clicked.addSecs(30)});
    captions::record_publish_click(clicks, QStringLiteral("de"), {CaptionClickKind::AutoTranslation, clicked});
    captions::store_publish_clicks(state, clicks);
    store.save(state);

    const Json loaded = store.load_for_video(QStringLiteral("vid"));
    std::vector<std::string> expected = base;
    expected.push_back(captions::CAPTION_PUBLISH_CLICKS_KEY);
    EXPECT_EQ(keys_of(loaded), expected);
    EXPECT_EQ(loaded[captions::CAPTION_PUBLISH_CLICKS_KEY],
              Json({{"fr", {{"kind", "upload"}, {"clicked_at", "2026-03-01T14:05:39.250Z"}}},
                    {"de", {{"kind", "auto_translation"}, {"clicked_at", "2026-03-01T14:05:09.250Z"}}}}));
    Json read = captions::publish_clicks_of(loaded);
    const std::optional<RecordedPublishClick> french = captions::find_publish_click(read, QStringLiteral("Fr"));
    ASSERT_TRUE(french.has_value());
    EXPECT_EQ(french->kind, CaptionClickKind::Upload);
    EXPECT_EQ(french->clicked_at, clicked.addSecs(30));
    EXPECT_DOUBLE_EQ(captions::seconds_since_click(*french, clicked.addSecs(130)), 100.0);
    EXPECT_DOUBLE_EQ(captions::seconds_since_click(*french, clicked), 0.0) << "a clock set back counts as no time passed";

    // Forgotten, the member stays, empty.
    EXPECT_TRUE(captions::forget_publish_click(read, QStringLiteral("FR")));
    EXPECT_TRUE(captions::forget_publish_click(read, QStringLiteral("de")));
    EXPECT_FALSE(captions::forget_publish_click(read, QStringLiteral("de")));
    Json again = loaded;
    captions::store_publish_clicks(again, read);
    EXPECT_EQ(keys_of(again), expected);
    EXPECT_EQ(again[captions::CAPTION_PUBLISH_CLICKS_KEY], Json::object());
}

// A later click of French is recorded and saved before it is sent: the save sees it; when the save
// fails, French keeps the earlier click's record (that click is on its way) and the failure goes on.
TEST(CaptionPublishClicks, AClickWhoseSaveFailsLeavesTheEarlierRecord) {
    const QDateTime first = QDateTime::fromString(QStringLiteral("2026-03-01T14:05:09.250Z"), Qt::ISODateWithMs);
    Json clicks = Json::object();
    captions::record_click_before_sending(clicks, QStringLiteral("fr"), {CaptionClickKind::AutoTranslation, first}, [&] {
        EXPECT_EQ(captions::find_publish_click(clicks, QStringLiteral("fr"))->clicked_at, first);
    });
    const Json saved = clicks;
    EXPECT_THROW(captions::record_click_before_sending(clicks, QStringLiteral("FR"), {CaptionClickKind::AutoTranslation, first.addSecs(20)},
                                                       [] { throw std::runtime_error("full"); }),
                 std::runtime_error);
    EXPECT_EQ(clicks, saved);
    EXPECT_THROW(captions::record_click_before_sending(clicks, QStringLiteral("de"), {CaptionClickKind::Upload, first},
                                                       [] { throw std::runtime_error("full"); }),
                 std::runtime_error);
    EXPECT_FALSE(captions::find_publish_click(clicks, QStringLiteral("de"))) << "a first click whose save failed leaves no record";
}

// A queue goes on to its next videos, each taking the state file: a video's clicks still within the
// hold time ride along and are its own again when its state is made anew; a click past the hold time
// and a state that held none add nothing.
TEST(CaptionPublishClicks, HeldClicksOutliveTheStatesOfTheVideosAfterThem) {
    TempStateRoot root;
    FakeClock clock;
    const AutomationStateStore store(root.path(), clock);
    const auto stored_clicks = [](const Json& state, const char* video) {
        return state.value(captions::OTHER_VIDEOS_PUBLISH_CLICKS_KEY, Json::object()).value(video, Json::object());
    };

    Json a = store.load_for_video(QStringLiteral("vidA"));
    Json clicks = Json::object();
    captions::record_publish_click(clicks, QStringLiteral("fr"), {CaptionClickKind::Upload, clock.now_utc().addSecs(-60)});
    captions::record_publish_click(
        clicks, QStringLiteral("de"),
        {CaptionClickKind::AutoTranslation, clock.now_utc().addSecs(-static_cast<int>(captions::CAPTION_PUBLISH_HOLD_SECONDS) - 1)});
    captions::store_publish_clicks(a, clicks);
    store.save(a);
    const Json held_fr = Json{{"fr", a[captions::CAPTION_PUBLISH_CLICKS_KEY]["fr"]}};

    // The next video's state carries A's click still held, not the one past the hold time.
    Json b = store.load_for_video(QStringLiteral("vidB"));
    EXPECT_EQ(b.value(captions::CAPTION_PUBLISH_CLICKS_KEY, Json::object()), Json::object());
    EXPECT_EQ(stored_clicks(b, "vidA"), held_fr) << dump_json(b);
    store.save(b);
    Json c = store.load_for_video(QStringLiteral("vidC"));
    EXPECT_EQ(stored_clicks(c, "vidA"), held_fr) << dump_json(c);
    EXPECT_FALSE(stored_clicks(c, "vidA").contains("de"));
    store.save(c);

    // A's state made anew holds its click again.
    const Json a_again = store.load_for_video(QStringLiteral("vidA"));
    EXPECT_EQ(a_again[captions::CAPTION_PUBLISH_CLICKS_KEY], held_fr) << dump_json(a_again);
    EXPECT_FALSE(a_again.contains(captions::OTHER_VIDEOS_PUBLISH_CLICKS_KEY)) << dump_json(a_again);

    // Past the hold time nothing rides along, and the new state keeps its keys as they were.
    clock.advance(captions::CAPTION_PUBLISH_HOLD_SECONDS);
    const Json d = store.load_for_video(QStringLiteral("vidD"));
    EXPECT_EQ(keys_of(d), keys_of(AutomationStateStore::new_state(QStringLiteral("vidD"), clock)));
}

// A command that keeps only a click for video B (the standalone upload) while the stored state is
// video A's writes the click among those A's state carries for other videos: A's progress stays as
// it was, B's next state takes the click over, and a click cleared leaves no member behind.
TEST(CaptionPublishClicks, AClickKeptForAnotherVideoLeavesTheStoredProgressAsItWas) {
    TempStateRoot root;
    FakeClock clock;
    const AutomationStateStore store(root.path(), clock);
    Json a = store.load_for_video(QStringLiteral("vidA"));
    a["caption_done"] = Json::array({"de"});
    a["metadata_done"] = Json::array({"fr"});
    a["generated_localizations"] = Json{{"fr", {{"title", "T"}}}};
    store.save(a);
    const Json saved_a = store.load_for_video(QStringLiteral("vidA"));

    Json latest = store.load_latest_or_new(QStringLiteral("vidB"));
    EXPECT_EQ(latest["video_id"], "vidA");
    Json clicks = captions::publish_clicks_of_video(latest, QStringLiteral("vidB"));
    EXPECT_EQ(clicks, Json::object());
    captions::record_publish_click(clicks, QStringLiteral("en"), {CaptionClickKind::Upload, clock.now_utc()});
    captions::store_publish_clicks_of_video(latest, QStringLiteral("vidB"), clicks);
    store.save(latest);

    Json a_after = store.load_for_video(QStringLiteral("vidA"));
    EXPECT_EQ(captions::publish_clicks_of_video(a_after, QStringLiteral("vidB")), clicks);
    a_after.erase(captions::OTHER_VIDEOS_PUBLISH_CLICKS_KEY);
    a_after["updated_at"] = saved_a["updated_at"];
    EXPECT_EQ(a_after, saved_a);
    EXPECT_EQ(captions::publish_clicks_of(store.load_for_video(QStringLiteral("vidB"))), clicks);

    // Its own state, once stored, takes the click among its own.
    Json b = store.load_for_video(QStringLiteral("vidB"));
    store.save(b);
    Json own = store.load_latest_or_new(QStringLiteral("vidB"));
    EXPECT_EQ(captions::publish_clicks_of_video(own, QStringLiteral("vidB")), clicks);
    captions::store_publish_clicks_of_video(own, QStringLiteral("vidB"), Json::object());
    EXPECT_EQ(captions::publish_clicks_of(own), Json::object());

    captions::store_publish_clicks_of_video(latest, QStringLiteral("vidB"), Json::object());
    EXPECT_FALSE(latest.contains(captions::OTHER_VIDEOS_PUBLISH_CLICKS_KEY)) << dump_json(latest);
    EXPECT_EQ(store.load_latest_or_new(QStringLiteral("vidC"))["video_id"], "vidB") << "a load writes nothing";
}

// A click dated ahead of the clock (the clock set back since, or a state edited by hand) by more
// than a minute is dated now, by the run's read and by the carry to the next video's state alike; up
// to a minute ahead it stays as it is.
TEST(CaptionPublishClicks, AClickDatedAheadOfTheClockIsDatedNow) {
    TempStateRoot root;
    FakeClock clock;
    const AutomationStateStore store(root.path(), clock);
    const QDateTime now = clock.now_utc();
    const auto stamp = [](const QDateTime& at) { return to_utf8(at.toUTC().toString(Qt::ISODateWithMs)); };
    Json clicks = Json::object();
    captions::record_publish_click(clicks, QStringLiteral("fr"), {CaptionClickKind::Upload, now.addDays(1)});
    captions::record_publish_click(clicks, QStringLiteral("de"), {CaptionClickKind::AutoTranslation, now.addSecs(30)});
    captions::record_publish_click(clicks, QStringLiteral("ja"), {CaptionClickKind::AutoTranslation,
                                                                  QDateTime(QDate(2099, 1, 1), QTime(0, 0), Qt::UTC)});
    Json a = store.load_for_video(QStringLiteral("vidA"));
    captions::store_publish_clicks(a, clicks);
    store.save(a);

    Json read = captions::publish_clicks_of(a);
    EXPECT_EQ(captions::date_clicks_ahead_now(read, now), QStringList({QStringLiteral("fr"), QStringLiteral("ja")}));
    EXPECT_EQ(read["fr"], Json({{"kind", "upload"}, {"clicked_at", stamp(now)}}));
    EXPECT_EQ(read["ja"]["clicked_at"], stamp(now));
    EXPECT_EQ(read["de"]["clicked_at"], stamp(now.addSecs(30)));
    EXPECT_TRUE(captions::date_clicks_ahead_now(read, now).isEmpty()) << "dated once";

    // The carry: the next video's state holds A's clicks dated now, and they end with the hold time.
    clock.advance(10.0);
    Json b = store.load_for_video(QStringLiteral("vidB"));
    const Json carried = b.value(captions::OTHER_VIDEOS_PUBLISH_CLICKS_KEY, Json::object()).value("vidA", Json::object());
    EXPECT_EQ(carried.value("fr", Json::object()).value("clicked_at", std::string()), stamp(clock.now_utc())) << dump_json(b);
    EXPECT_EQ(carried.value("ja", Json::object()).value("clicked_at", std::string()), stamp(clock.now_utc())) << dump_json(b);
    store.save(b);
    clock.advance(captions::CAPTION_PUBLISH_HOLD_SECONDS + 30.0);
    const Json c = store.load_for_video(QStringLiteral("vidC"));
    EXPECT_FALSE(c.contains(captions::OTHER_VIDEOS_PUBLISH_CLICKS_KEY)) << dump_json(c);
}

TEST(CaptionPublishClicks, ADamagedMemberOrEntryReadsAsNoClick) {
    const std::vector<Json> members{
        Json::array({"fr"}),
        Json("fr"),
        Json{{"fr", "auto_translation"}},
        Json{{"fr", {{"kind", "upload"}}}},
        Json{{"fr", {{"kind", "deepl"}, {"clicked_at", "2026-03-01T14:05:09Z"}}}},
        Json{{"fr", {{"kind", "upload"}, {"clicked_at", "yesterday"}}}},
        Json{{"fr", {{"kind", "upload"}, {"clicked_at", 1700000000}}}},
    };
    for (const Json& member : members) {
        SCOPED_TRACE(dump_json(member));
        Json state = AutomationStateStore::new_state(QStringLiteral("vid"));
        state[captions::CAPTION_PUBLISH_CLICKS_KEY] = member;
        const Json clicks = captions::publish_clicks_of(state);
        EXPECT_EQ(clicks, Json::object());
        EXPECT_FALSE(captions::find_publish_click(clicks, QStringLiteral("fr")).has_value());
    }
}

}  // namespace
}  // namespace vorlenta::testing
