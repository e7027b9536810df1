// A title-and-description publication an earlier command clicked and no row has shown yet, met by
// the next publication of the language on a scripted double of the Studio steps, with a real state
// store in a temporary root: within its hold nothing is clicked again, whatever the table shows and
// whatever ends the wait; past it the language is published once, and the new click is the one held.

#include <gtest/gtest.h>

#include "core/browser/browser_worker.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/unconfirmed_publication.h"
#include "tests/unit/runs/metadata/publisher_test_support.h"

namespace vorlenta::testing {
namespace {

using metadata::PublishResult;

const QString kGerman = QStringLiteral("Wie man zu Hause ein Holzboot baut");
const QString kOldTitle = QStringLiteral("Alter Titel");
const PublishResult kDone{"done", metadata::PUBLISH_DONE_MESSAGE};
const PublishResult kStoppedHeld{"unconfirmed", STOP_UNCONFIRMED_TEXT};

class PublisherHeld : public PublisherTest {
protected:
    PublishResult publish(const metadata::PublishRequest& r) {
        if (!access_) access_ = std::make_unique<metadata::MetadataAccess>(context());
        state["video_id"] = "vid1";
        return metadata::_translate_one_metadata(*access_, studio, nullptr, QString(), r, state);
    }
    // German's stored record whose texts an earlier command clicked `ago` seconds before now.
    void store_clicked(const metadata::PublishRequest& r, double ago, const QString& row_before_title = {}) {
        store(r, kGerman);
        metadata::note_held_publication(item(), row_before_title, QString(), kGerman, QString(),
                                        clock.now_utc().addMSecs(static_cast<qint64>(-ago * 1000.0)));
        state["video_id"] = "vid1";
        state_store->save(state);
    }
    Json saved_record() { return state_store->load_for_video("vid1")["generated_localizations"]["de"]; }

    ScriptedStudio studio{&clock};
    std::unique_ptr<metadata::MetadataAccess> access_;
};

TEST_F(PublisherHeld, WithinItsHoldAClickIsNeverSentAgain) {
    const struct {
        const char* name;
        double ago;
        const char* cell;  // the table before the wait: "" no row
        bool shows;        // the row shows the sent texts within the hold
        bool forced;
        bool stop_in_wait;
        PublishResult result;
        int clicks;
    } cases[] = {
        // Studio fills the row late: the wait finds it, and nothing is asked of Studio again.
        {"no row yet, shown later", 10.0, "", true, false, false, kDone, 0},
        {"an empty row, shown later", 60.0, "missing", true, false, false, kDone, 0},
        {"a forced republication over an older title, shown later", 5.0, "exists", true, true, false, kDone, 0},
        // ... or never: once the hold has passed, the language is published once more.
        {"never shown", 10.0, "missing", false, false, false, kDone, 1},
        {"a forced republication never shown", 10.0, "exists", false, true, false, kDone, 1},
        // A click whose hold passed before the command is published again at once.
        {"past its hold", 200.0, "missing", false, false, false, kDone, 1},
        // A stop during the wait leaves the language not confirmed: Studio may still fill it.
        {"stopped in the wait", 10.0, "missing", false, false, true, kStoppedHeld, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        access_.reset();
        cancel = false;
        state = Json::object();
        const auto r = request();
        store_clicked(r, c.ago, c.forced ? kOldTitle : QString());
        if (c.forced) state["metadata_force_republish"] = Json::array({"de"});
        studio = ScriptedStudio(&clock);
        studio.cell = c.cell;
        if (c.forced) studio.title = kOldTitle;
        studio.held_shows = c.shows;
        if (c.stop_in_wait) studio.on_held_wait = [this] { cancel = true; };
        const QDateTime started = clock.now_utc();

        EXPECT_EQ(publish(r), c.result);
        EXPECT_EQ(studio.count("click_metadata_publish"), c.clicks);
        EXPECT_EQ(studio.count("wait_held_publication"), c.ago < studio.hold_seconds ? 1 : 0);
        if (studio.called("wait_held_publication")) {
            EXPECT_DOUBLE_EQ(studio.since_click_seen, c.ago);
            EXPECT_EQ(studio.held_title_seen, kGerman);
            EXPECT_EQ(studio.held_seen, (metadata::RowTexts{c.forced ? kOldTitle : QString(), QString()}));
        }
        const Json record = saved_record();
        if (c.result == kDone) {
            EXPECT_EQ(item()["status"], "published");
            EXPECT_FALSE(item().contains("publication_sent")) << "the record is cleared once a row shows the texts";
        }
        if (c.clicks == 0 && c.result == kDone) {
            EXPECT_EQ(record["status"], "published") << "saved at once";
            if (c.forced) {
                EXPECT_EQ(state["metadata_force_republish"], Json::array());
            }
        }
        if (c.result == kStoppedHeld) {
            ASSERT_TRUE(record.contains("publication_sent"));
            EXPECT_EQ(metadata::held_publication(record)->clicked_at, started.addSecs(-10)) << "still held from its click";
        }
        if (c.clicks == 1) {
            // The one new publication was held from its own click before it was sent.
            EXPECT_FALSE(logs->with_prefix(QStringLiteral("METADATA HELD PUBLICATION READ | language=Name de | code=de")).isEmpty());
        }
    }
}

// Every way the earlier click's record may read: dated a day ahead (the clock set back, a hand-edited
// state) it holds from its first read, saved so; a row read that fails on a closed page leaves the
// language held, not failed.
TEST_F(PublisherHeld, AClickDatedAheadHoldsFromItsFirstReadAndAClosedPageLeavesItHeld) {
    const auto r = request();
    store_clicked(r, -86400.0);
    studio.cell = "missing";
    studio.held_shows = true;
    EXPECT_EQ(publish(r), kDone);
    EXPECT_DOUBLE_EQ(studio.since_click_seen, 0.0);
    EXPECT_EQ(logs->with_prefix(QStringLiteral("METADATA HELD PUBLICATION DATED AHEAD; HELD FROM NOW | language=Name de | code=de")).size(), 1);
    EXPECT_FALSE(studio.called("click_metadata_publish"));

    // Dated ahead, the wait cut off by a closed page: the new date is in the saved state.
    state = Json::object();
    access_.reset();
    store_clicked(r, -86400.0);
    studio = ScriptedStudio(&clock);
    studio.cell = "missing";
    studio.on_held_wait = [] { throw playwright::TargetClosedError(QStringLiteral("Target page has been closed")); };
    EXPECT_THROW(publish(r), metadata::PublicationUnconfirmedError);
    EXPECT_FALSE(studio.called("click_metadata_publish"));
    const std::optional<metadata::HeldPublication> held = metadata::held_publication(saved_record());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->clicked_at, clock.now_utc());
}

// This command's own click: saved, with the sent texts and its time, before it goes out; a failure
// of the confirmation that is no closed page leaves it held for the retry, which then clicks nothing
// within the hold; Studio's refusal or a click that never went out leaves nothing held.
TEST_F(PublisherHeld, AClickIsSavedBeforeItGoesOutAndHeldForTheRetry) {
    const auto r = request();
    store(r, kGerman);
    studio.cell = "missing";
    studio.on_wait = [this] {
        const std::optional<metadata::HeldPublication> held = metadata::held_publication(saved_record());
        ASSERT_TRUE(held) << "saved before the click";
        EXPECT_EQ(held->title, kGerman);
        EXPECT_EQ(held->clicked_at, clock.now_utc());
        throw std::runtime_error("row read failed");
    };
    EXPECT_THROW(publish(r), std::runtime_error);
    EXPECT_EQ(studio.count("click_metadata_publish"), 1);

    // The run's retry of the language, 30 s later: the row shows the texts within the hold.
    clock.advance(30.0);
    studio.on_wait = nullptr;
    studio.held_shows = true;
    EXPECT_EQ(publish(r), kDone);
    EXPECT_EQ(studio.count("click_metadata_publish"), 1);
    EXPECT_DOUBLE_EQ(studio.since_click_seen, 30.0);

    const struct {
        const char* name;
        std::function<void(ScriptedStudio&)> setup;
    } cleared[] = {
        {"refused", [](ScriptedStudio& s) { s.confirms = false; s.messages_after_click = {"Title is too long"}; }},
        {"no button", [](ScriptedStudio& s) { s.publish_button = false; }},
    };
    for (const auto& c : cleared) {
        SCOPED_TRACE(c.name);
        state = Json::object();
        access_.reset();
        store(r, kGerman);
        studio = ScriptedStudio(&clock);
        studio.cell = "missing";
        c.setup(studio);
        EXPECT_EQ(publish(r).first, "failed");
        EXPECT_FALSE(saved_record().contains("publication_sent"));
    }
}

// A page or browser gone while the click ran: Studio may have taken it, so the language is left not
// confirmed with the click saved, never failed, and the retry within the hold clicks nothing.
TEST_F(PublisherHeld, APageGoneWhileTheClickRanLeavesTheClickHeld) {
    const auto r = request();
    store(r, kGerman);
    studio.cell = "missing";
    studio.on_click = [] { throw playwright::TargetClosedError(QStringLiteral("Target page, context or browser has been closed")); };
    EXPECT_THROW(publish(r), metadata::PublicationUnconfirmedError);
    EXPECT_FALSE(studio.called("snapshot")) << "not told as a page without a publish button";
    const std::optional<metadata::HeldPublication> held = metadata::held_publication(saved_record());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->title, kGerman);

    clock.advance(30.0);
    access_.reset();
    studio = ScriptedStudio(&clock);
    studio.cell = "missing";
    studio.held_shows = true;
    EXPECT_EQ(publish(r), kDone);
    EXPECT_FALSE(studio.called("click_metadata_publish"));
}

// A queue goes on to another video: the first video's held publication rides in the other video's
// state and comes back with its texts when the first video is worked on again, and so does a row
// filed as showing other texts than those sent, however old; a published record, or one clicked
// longer ago than any hold, is not carried.
TEST_F(PublisherHeld, AHeldPublicationIsCarriedOverAnotherVideosState) {
    const auto r = request();
    store_clicked(r, 10.0);
    state["video_id"] = "vid1";
    Json published = item();
    metadata::file_record_published(published, QStringLiteral("2026-03-05T14:07:09"));
    state["generated_localizations"]["fr"] = published;
    Json stale = item();
    metadata::note_held_publication(stale, {}, {}, QStringLiteral("Titre"), {}, clock.now_utc().addDays(-2));
    state["generated_localizations"]["es"] = stale;
    Json other_texts = item();
    metadata::note_held_publication(other_texts, {}, {}, QStringLiteral("Titolo"), {}, clock.now_utc().addDays(-2));
    metadata::file_other_texts_shown(other_texts, QStringLiteral("Titolo"), {});
    state["generated_localizations"]["it"] = other_texts;
    state_store->save(state);

    Json other = state_store->load_for_video("vid2");
    EXPECT_EQ(other["generated_localizations"], Json::object());
    EXPECT_EQ(other["metadata_publications_of_other_videos"], (Json{{"vid1", {{"de", item()}, {"it", other_texts}}}}));
    state_store->save(other);
    Json third = state_store->load_for_video("vid3");
    state_store->save(third);

    const Json back = state_store->load_for_video("vid1");
    EXPECT_EQ(back["generated_localizations"], (Json{{"de", item()}, {"it", other_texts}}));
    EXPECT_FALSE(back.contains("metadata_publications_of_other_videos"));

    // The first video's run within the hold: nothing is clicked again.
    state = back;
    studio.cell = "missing";
    studio.held_shows = true;
    EXPECT_EQ(publish(r), kDone);
    EXPECT_FALSE(studio.called("click_metadata_publish"));
}

// A click whose time cannot be read (a state edited by hand) rides over another video's state as
// its own video's read takes it: dated at the carry, and held from then when its video comes back.
TEST_F(PublisherHeld, AClickWhoseTimeCannotBeReadIsCarriedDatedAtTheCarry) {
    const auto r = request();
    store_clicked(r, 10.0);
    item()["publication_sent"]["clicked_at"] = "not a time";
    state_store->save(state);
    clock.advance(5.0);
    const QDateTime carried_at = clock.now_utc();

    Json other = state_store->load_for_video("vid2");
    const Json carried = other["metadata_publications_of_other_videos"]["vid1"]["de"];
    const std::optional<metadata::HeldPublication> held = metadata::held_publication(carried);
    ASSERT_TRUE(held) << dump_json(other);
    EXPECT_EQ(held->clicked_at, carried_at);
    EXPECT_EQ(held->title, kGerman);
    state_store->save(other);

    clock.advance(20.0);
    state = state_store->load_for_video("vid1");
    studio.cell = "missing";
    studio.held_shows = true;
    EXPECT_EQ(publish(r), kDone);
    EXPECT_FALSE(studio.called("click_metadata_publish"));
    EXPECT_DOUBLE_EQ(studio.since_click_seen, 20.0);
}

// Studio keeps a text with its runs of whitespace and line breaks made one space and its ends
// trimmed: texts that differ only there are the same, any other difference is another text.
TEST(StudioText, DiffersOnlyWhereStudioKeepsAnotherText) {
    const struct {
        const char* shown;
        const char* sent;
        bool same;
    } cases[] = {
        {"Un bateau en bois", "Un bateau en bois", true},
        {"  Un bateau\ten  bois ", "Un bateau en bois", true},
        {"Première ligne.\r\nDeuxième ligne.", "Première ligne.\nDeuxième ligne.", true},
        {"Première ligne.\n\n\nDeuxième ligne.\n", "Première ligne.\nDeuxième ligne.", true},
        {"Un bateau\u00a0en bois", "Un bateau en bois", true},
        {"Un bateau en bois (version revue)", "Un bateau en bois", false},
        {"Un bateau en bois", "Un bateau en bois (version revue)", false},
        {"Un Bateau en bois", "Un bateau en bois", false},
        {"Une description. Avec des mots ajoutés.", "Une description.", false},
        {"", "Un bateau en bois", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(metadata::same_studio_text(QString::fromUtf8(c.shown), QString::fromUtf8(c.sent)), c.same);
    }
}

// A new row Studio filled with other texts than the ones sent, found by the clicking command once
// its confirmation ends or by a later command past the hold: never done, never "already", filed so
// with no click held, and every later command, whatever rewrites the record, publishes nothing more.
TEST_F(PublisherHeld, ANewRowShowingOtherTextsIsFiledSoAndNeverPublishedAgain) {
    const PublishResult other{"failed", metadata::OTHER_TEXTS_SHOWN_MESSAGE};
    const struct {
        const char* name;
        double ago;  // an earlier command's click; below zero: none, this command clicks
    } cases[] = {{"the clicking command", -1.0}, {"a later command past the hold", 200.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        access_.reset();
        state = Json::object();
        const auto r = request("de", QStringLiteral("How we built it."));
        studio = ScriptedStudio(&clock);
        if (c.ago < 0) {
            store(r, kGerman, QStringLiteral("Wie wir es gebaut haben."));
            studio.cell = "missing";
            studio.confirms = false;
            studio.on_wait = [this] { studio.cell = "exists"; };
        } else {
            store_clicked(r, c.ago);
            studio.cell = "exists";
        }

        EXPECT_EQ(publish(r), other);
        EXPECT_EQ(studio.count("click_metadata_publish"), c.ago < 0 ? 1 : 0);
        const Json record = saved_record();
        EXPECT_FALSE(record.contains("publication_sent")) << "no hold is kept for it";
        EXPECT_TRUE(metadata::other_texts_shown(record)) << dump_json(record);
        EXPECT_NE(record["status"], "published");
        EXPECT_FALSE(logs->with_prefix(QStringLiteral("METADATA ROW SHOWS OTHER TEXTS THAN SENT | language=Name de | code=de")).isEmpty());

        // A later command on another route stores a fresh record: the language stays filed so.
        Json fresh = item();
        fresh.erase(metadata::OTHER_TEXTS_SHOWN_KEY);
        fresh["title"] = "Ein anderer Titel";
        metadata::store_localization(state["generated_localizations"], "de", fresh);
        studio = ScriptedStudio(&clock);
        studio.cell = "exists";
        access_.reset();
        EXPECT_EQ(publish(r), other);
        EXPECT_EQ(studio.calls, QStringList{}) << "neither read nor published";
    }
    // Filed published by a read that sees the sent texts, the mark goes.
    metadata::file_record_published(item(), QStringLiteral("2026-12-30 12:00:00"));
    EXPECT_FALSE(metadata::other_texts_shown(item()));
}

}  // namespace
}  // namespace vorlenta::testing
