// The confirmation of a clicked title-and-description publication, through the real publisher and
// Studio steps in Debian's chromium on the fixture site's metadata pages, with a real state store and
// translation memory in a temporary root and fast time that the fixture's landings are counted on:
// rows Studio shows only on a page loaded well after the click, a cell that shows a state in place
// of the title, and the checks that keep a publication Studio dropped from being taken for one it
// holds.

#include <gtest/gtest.h>

#include "tests/support/qt_printers.h"
#include "tests/support/studio_fixture_metadata.h"
#include "tests/support/metadata_publisher_rig.h"

namespace vorlenta::testing {
namespace {

const QString kTitle = QStringLiteral("Wie man zu Hause ein Holzboot baut");
const QString kDescription = QStringLiteral("Wir nutzen einfache Werkzeuge.\nAlles ist im Keller.");
const QString kOldTitle = QStringLiteral("Alter Titel");
const QString kOldDescription = QStringLiteral("Eine frühere Beschreibung.");
const QString kNotConfirmed = QStringLiteral("Studio не подтвердила публикацию в строке языка.");

class MetadataConfirmationBrowserTest : public MetadataPublisherTest {
protected:
    // Opens `video` with the English original and the German row `german` (none: no German row yet).
    void open_video(const QString& video, const Json& german, const Json& extra = Json::object()) {
        Json rows = Json::array({Json{{"code", "en"}, {"original", true}}});
        if (!german.is_null()) rows.push_back(german);
        Json spec{{"publish", 300}, {"rows", rows}};
        spec.update(extra);
        set_metadata_spec(server(), video, spec);
        page_->goto_url(url(QStringLiteral("/video/%1/translations").arg(video)),
                        {.wait_until = playwright::LoadState::Load, .timeout_ms = 30000});
        page_->wait_for_function(QStringLiteral("() => window.fixtureReady === true"));
    }
    metadata::PublishRequest german_request(const QString& video) {
        metadata::PublishRequest r;
        r.video_id = video;
        r.source_title = QStringLiteral("How to build a wooden boat at home");
        r.source_description = QStringLiteral("We use simple tools.\nEverything is in the basement.");
        r.source_language = QStringLiteral("en");
        r.language_code = QStringLiteral("de");
        r.language_name = QStringLiteral("German");
        r.title_provider = QStringLiteral("google");
        r.description_provider = QStringLiteral("google");
        r.dictionary_rules = Json::array();
        return r;
    }
    // German's current stored record, `forced` on the force-republish list: nothing is translated.
    void store(const metadata::PublishRequest& r, const QString& title, const QString& description, bool forced) {
        state = Json::object();
        state["generated_localizations"]["de"] =
            Json::object({{"name", "German"}, {"title", to_utf8(title)}, {"description", to_utf8(description)},
                          {"status", "generated"}, {"title_provider", "google"}, {"description_provider", "google"},
                          {"title_model", "google"}, {"description_model", "google"},
                          {"source_hash", to_utf8(metadata::publish_source_hash(r))}});
        if (forced) state["metadata_force_republish"] = Json::array({"de"});
    }
    int fresh_pages() const { return log->with_prefix(QStringLiteral("METADATA CONFIRMATION FRESH PAGE | language=German")).size(); }
};

// Studio takes German's texts but shows them only on a page loaded 45 s or 90 s after they arrived,
// the page in front never: the confirmation loads pages at its steady rhythm from the click on, and
// the first that shows them confirms the publication, asked of Studio once, for a new translation and
// for a forced republication over an older one alike. The wait is told once, from the click, as
// Studio's hold with its time, for the window to name it (the free Google route: no provider waits).
TEST_F(MetadataConfirmationBrowserTest, ARowStudioShowsLateOnAFreshPageIsConfirmedByItsFirstPageOnce) {
    struct Case {
        const char* name;
        bool forced;
        double land_seconds;
    };
    const std::vector<Case> cases{{"a new translation, 45 s", false, 45.0},
                                  {"a new translation, 90 s", false, 90.0},
                                  {"a forced republication, 45 s", true, 45.0},
                                  {"a forced republication, 90 s", true, 90.0}};
    int number = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        held_told.clear();
        const QString video = metadata_fixture_video(number++);
        ScaledClock clock(8.0);
        const ScopedMetadataClock studio_clock(server(), [&clock] { return clock.monotonic(); });
        const Json german = c.forced ? Json{{"code", "de"}, {"title", to_utf8(kOldTitle)}, {"description", to_utf8(kOldDescription)}}
                                     : Json{{"code", "de"}};
        open_video(video, german, Json{{"land_s", Json{{"de", c.land_seconds}}}});
        const metadata::PublishRequest r = german_request(video);
        store(r, kTitle, kDescription, c.forced);

        EXPECT_EQ(publish(clock, r, browser::METADATA_PUBLISH_HOLD_SECONDS), done_);
        // The time left of the hold, read right after the click.
        ASSERT_EQ(held_told.size(), 1u);
        EXPECT_LE(held_told[0], browser::METADATA_PUBLISH_HOLD_SECONDS);
        EXPECT_GT(held_told[0], browser::METADATA_PUBLISH_HOLD_SECONDS - 5.0);
        const std::vector<MetadataPublication> sent = metadata_publications(server(), video);
        ASSERT_EQ(sent.size(), 1u);
        // Confirmed by the first page the rhythm loads after the landing.
        EXPECT_GE(clock.monotonic() - sent[0].received_at, c.land_seconds);
        EXPECT_LT(clock.monotonic() - sent[0].received_at, c.land_seconds + 30.0);
        EXPECT_EQ(log->with_prefix(QStringLiteral("METADATA CONFIRMATION FRESH PAGE | language=German")).filter(QStringLiteral("shown=True")).size(), 1);
        EXPECT_EQ(state["generated_localizations"]["de"]["status"], "published");
        if (c.forced) {
            EXPECT_EQ(state["metadata_force_republish"], Json::array());
        }
    }
}

// German's cell reads "Published" with no title, before its republication and after it: the editor
// tells what Studio holds, so a publication Studio takes at once is confirmed on the page in front,
// without a page loaded again.
TEST_F(MetadataConfirmationBrowserTest, AForcedRepublicationWhoseCellShowsOnlyAStateIsConfirmedOnThePageInFront) {
    const QString video = metadata_fixture_video(45);
    open_video(video, Json{{"code", "de"}, {"title", to_utf8(kOldTitle)}, {"description", to_utf8(kOldDescription)}},
               Json{{"cell", "state"}});
    ScaledClock clock(6.0);
    const metadata::PublishRequest r = german_request(video);
    store(r, kTitle, kDescription, true);

    EXPECT_EQ(publish(clock, r, browser::METADATA_PUBLISH_HOLD_SECONDS), done_);
    EXPECT_EQ(metadata_publish_count(server(), video, QStringLiteral("de")), 1);
    EXPECT_EQ(fresh_pages(), 0);
    EXPECT_EQ(state["metadata_force_republish"], Json::array());
}

// A forced republication Studio drops (nothing is received) over a row whose cell shows a title that
// proves nothing of what was sent: the title the row already held, with a new description; or an
// older title over an editor that reads blank. Neither is taken for Studio's confirmation: German is
// not confirmed once a page loaded past the hold time shows it unchanged, and stays to be republished.
TEST_F(MetadataConfirmationBrowserTest, ADroppedRepublicationIsNotConfirmedByACellThatProvesNothingOfIt) {
    struct Case {
        const char* name;
        Json german;
    };
    const std::vector<Case> cases{
        {"the kept title with a new description",
         Json{{"code", "de"}, {"title", to_utf8(kTitle)}, {"description", to_utf8(kOldDescription)}}},
        {"an older title over a blank editor", Json{{"code", "de"}, {"title", to_utf8(kOldTitle)}, {"editor", "blank"}}},
    };
    int number = 46;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        const QString video = metadata_fixture_video(number++);
        open_video(video, c.german, Json{{"confirm", "none"}});
        ScaledClock clock(6.0);
        const metadata::PublishRequest r = german_request(video);
        store(r, kTitle, kDescription, true);

        EXPECT_EQ(publish(clock, r, 30.0), (metadata::PublishResult{QStringLiteral("failed"), kNotConfirmed}));
        EXPECT_EQ(metadata_publish_count(server(), video, QStringLiteral("de")), 0);
        EXPECT_GE(fresh_pages(), 2) << "pages loaded up to the hold time";
        EXPECT_NE(state["generated_localizations"]["de"]["status"], "published");
        EXPECT_EQ(state["metadata_force_republish"], Json::array({"de"}));
    }
}

// A forced republication over a cell that shows only a state, confirmed through the editor: once
// German's texts are sent, reading the editor's fields on the page in front fails. A failed read
// tells nothing of the publication, so the confirmation goes on at its rhythm, never publishing again
// before the hold, and the first page loaded afresh after the landing confirms it.
TEST_F(MetadataConfirmationBrowserTest, AReadThatFailsAfterTheClickIsNoReasonToPublishAgain) {
    const QString video = metadata_fixture_video(49);
    ScaledClock clock(8.0);
    const ScopedMetadataClock studio_clock(server(), [&clock] { return clock.monotonic(); });
    open_video(video, Json{{"code", "de"}, {"title", to_utf8(kOldTitle)}, {"description", to_utf8(kOldDescription)}},
               Json{{"cell", "state"}, {"reads", "fail"}, {"land_s", Json{{"de", 30.0}}}});
    const metadata::PublishRequest r = german_request(video);
    store(r, kTitle, kDescription, true);

    EXPECT_EQ(publish(clock, r, browser::METADATA_PUBLISH_HOLD_SECONDS), done_);
    EXPECT_EQ(metadata_publish_count(server(), video, QStringLiteral("de")), 1);
    EXPECT_FALSE(log->with_prefix(QStringLiteral("METADATA CONFIRMATION READ FAILED | language=German | code=de")).isEmpty());
    EXPECT_EQ(state["generated_localizations"]["de"]["status"], "published");
}

}  // namespace
}  // namespace vorlenta::testing
