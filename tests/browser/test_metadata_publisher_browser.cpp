// The per-language publisher through the real Studio steps, in Debian's chromium on the fixture
// site's picker-and-editor pages, with a real state store and translation memory in a temporary
// root: one language added through the picker (a new row, or its details dialog), filled, published
// and verified against what the server received; a publication the table never confirms; a
// force-republished language whose existing text is overwritten; and a row that carries another
// language's code.

#include <gtest/gtest.h>

#include <QFile>

#include "core/studio/picker/translation_row_ensure.h"
#include "tests/support/qt_printers.h"
#include "tests/support/studio_fixture_metadata.h"
#include "tests/support/metadata_publisher_rig.h"

namespace vorlenta::testing {
namespace {

const QString kFrench = QStringLiteral("Construire un bateau en bois à la maison");
const QString kFrenchDescription = QStringLiteral("Nous utilisons des outils simples.\nTout est au sous-sol.");

class PublisherBrowserTest : public MetadataPublisherTest {
protected:
    metadata::PublishRequest request(const QString& code, const QString& name) {
        metadata::PublishRequest r;
        r.video_id = QStringLiteral("pk-video");
        r.source_title = QStringLiteral("How to build a wooden boat at home");
        r.source_description = QStringLiteral("We use simple tools.\nEverything is in the basement.");
        r.source_language = QStringLiteral("en");
        r.language_code = code;
        r.language_name = name;
        r.title_provider = QStringLiteral("google");
        r.description_provider = QStringLiteral("google");
        r.openai_title_model = QStringLiteral("gpt-5.4-mini");
        r.openai_description_model = QStringLiteral("gpt-5.4-nano");
        r.dictionary_rules = Json::array();
        return r;
    }
    // A current stored record of the language: the publisher translates nothing.
    void store(const metadata::PublishRequest& r, const QString& title, const QString& description) {
        const QString hash = metadata::publish_source_hash(r);
        state["generated_localizations"][to_utf8(r.language_code)] =
            Json::object({{"name", to_utf8(r.language_name)}, {"title", to_utf8(title)},
                          {"description", to_utf8(description)}, {"status", "generated"},
                          {"title_provider", "google"}, {"description_provider", "google"},
                          {"title_model", "google"}, {"description_model", "google"}, {"source_hash", to_utf8(hash)}});
    }
    Json published() { return parse_json_utf8(to_utf8(server().state(QStringLiteral("pk_published")))); }
    Json snapshot_record() {
        QFile file(studio_.diagnostics_dir + QStringLiteral("/metadata_dom_last/metadata.json"));
        if (!file.open(QIODevice::ReadOnly)) return Json();
        return parse_json_utf8(file.readAll().toStdString());
    }
};

TEST_F(PublisherBrowserTest, ALanguageAddedThroughThePickerIsPublishedAndVerified) {
    int number = 40;
    for (const char* after : {"row", "details"}) {
        SCOPED_TRACE(after);
        log->clear();
        samples.clear();
        state = Json::object();
        server().set_state(QStringLiteral("pk_added"), QStringLiteral("[]"));
        server().set_state(QStringLiteral("pk_published"), QStringLiteral("{}"));
        open_picker_page(number++, QStringLiteral("after=") + QString::fromLatin1(after) + QStringLiteral("&publish=300"));
        ScaledClock clock(6.0);
        const auto r = request(QStringLiteral("fr"), QStringLiteral("French"));
        store(r, kFrench, kFrenchDescription);

        EXPECT_EQ(publish(clock, r), done_);
        EXPECT_EQ(published().at("fr"), Json({{"title", to_utf8(kFrench)}, {"description", to_utf8(kFrenchDescription)}}));
        const Json& item = state["generated_localizations"]["fr"];
        EXPECT_EQ(item["status"], "published");
        EXPECT_TRUE(item.contains("published_at"));
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_GT(samples[0]["total"].get<double>(), 0.0);
        EXPECT_EQ(log->with_prefix(QStringLiteral("METADATA ENTRY ROUTE | language=French | code=fr | row_exists=false")).size(), 1);
        EXPECT_EQ(log->with_prefix(QStringLiteral("METADATA PERF | language=French | code=fr")).size(), 1);
        if (QLatin1String(after) == QLatin1String("details")) {
            EXPECT_EQ(log->with_prefix(QStringLiteral("METADATA TARGET SURFACE READY | language=French | code=fr | status=details-open")).size(), 1);
        }
    }
    EXPECT_GE(memory_.count(), 2);
}

// Studio receives French's texts, but no page shows them, however often it is loaded again.
TEST_F(PublisherBrowserTest, APublicationTheTableNeverConfirmsFailsAndStaysUnpublished) {
    const QString video = metadata_fixture_video(53);
    set_metadata_spec(server(), video,
                      Json{{"publish", 300},
                           {"never_confirm", Json::array({"fr"})},
                           {"rows", Json::array({Json{{"code", "en"}, {"original", true}}, Json{{"code", "fr"}}})}});
    page_->goto_url(url(QStringLiteral("/video/%1/translations").arg(video)),
                    {.wait_until = playwright::LoadState::Load, .timeout_ms = 30000});
    page_->wait_for_function(QStringLiteral("() => window.fixtureReady === true"));
    ScaledClock clock(25.0);
    auto r = request(QStringLiteral("fr"), QStringLiteral("French"));
    r.video_id = video;
    store(r, kFrench, kFrenchDescription);

    EXPECT_EQ(publish(clock, r),
              (metadata::PublishResult{QStringLiteral("failed"), QStringLiteral("Studio не подтвердила публикацию в строке языка.")}));
    // Studio received the texts, but its table never showed them.
    EXPECT_EQ(metadata_published_texts(server(), video).at("fr").at("title"), to_utf8(kFrench));
    EXPECT_EQ(state["generated_localizations"]["fr"]["status"], "generated");
    EXPECT_FALSE(state["generated_localizations"]["fr"].contains("published_at"));
    EXPECT_TRUE(samples.empty());
    EXPECT_EQ(memory_.count(), 0);
    EXPECT_EQ(snapshot_record().value("stage", std::string()), "publish_not_verified");
}

// The row of Italian carries its code under German's name, and the picker shows Italian as added
// (or never opens): the conflict is told, nothing is picked and nothing published.
TEST_F(PublisherBrowserTest, ARowConflictIsToldWhateverThePickerShows) {
    int number = 47;
    for (const char* open : {"any", "never"}) {
        SCOPED_TRACE(open);
        server().set_state(QStringLiteral("pk_added"), QStringLiteral(R"(["it"])"));
        server().set_state(QStringLiteral("pk_published"), QStringLiteral("{}"));
        open_picker_page(number++, QStringLiteral("publish=300&mislabel=it:de&open=") + QString::fromLatin1(open));
        ScaledClock clock(6.0);
        const auto r = request(QStringLiteral("it"), QStringLiteral("Italian"));
        store(r, QStringLiteral("Costruire una barca di legno a casa"), QStringLiteral("Usiamo attrezzi semplici."));

        EXPECT_EQ(publish(clock, r),
                  (metadata::PublishResult{QStringLiteral("failed"), QString::fromUtf8(studio::ROW_STATUS_ROW_CONFLICT)}));
        EXPECT_TRUE(actions().filter(QStringLiteral("option:")).isEmpty());
        EXPECT_TRUE(actions().filter(QStringLiteral("add-translation")).isEmpty());
        EXPECT_EQ(published(), Json::object());
        EXPECT_NE(state["generated_localizations"]["it"]["status"], "published");
    }
}

// Rows drawn 3.75 s apart: French, which the picker shows as added, is in the third row. The table
// is read again until it shows, and French is published into that row once.
TEST_F(PublisherBrowserTest, ALanguageWhoseRowIsDrawnLateIsPublishedIntoItOnce) {
    server().set_state(QStringLiteral("pk_added"), QStringLiteral(R"(["fr"])"));
    server().set_state(QStringLiteral("pk_published"), QStringLiteral("{}"));
    open_picker_page(49, QStringLiteral("publish=300&rowgap=3750"));
    const auto r = request(QStringLiteral("fr"), QStringLiteral("French"));
    store(r, kFrench, kFrenchDescription);

    EXPECT_EQ(publish(system_clock(), r), done_);
    EXPECT_EQ(log->with_prefix(QStringLiteral("METADATA ENTRY ROUTE | language=French | code=fr | row_exists=false")).size(), 1);
    EXPECT_EQ(log->with_prefix(QStringLiteral("METADATA STUDIO ACTION END | language=French | code=fr | action=ensure-translation-row"))
                  .filter(QStringLiteral("status=recovered-existing-row"))
                  .size(),
              1);
    EXPECT_EQ(published(), Json({{"fr", {{"title", to_utf8(kFrench)}, {"description", to_utf8(kFrenchDescription)}}}}));
    EXPECT_EQ(actions().filter(QStringLiteral("publish:fr")).size(), 1);
    EXPECT_EQ(state["generated_localizations"]["fr"]["status"], "published");
}

// German's row holds an older title: its cell reads "exists" before the click too, so the
// publication is confirmed by the sent texts in the row (its editor read again for the new
// description), and the force list gives German up only then.
TEST_F(PublisherBrowserTest, AForceRepublishedLanguageIsOverwrittenAndItsCodeResolved) {
    const QString video = metadata_fixture_video(52);
    set_metadata_spec(server(), video,
                      Json{{"publish", 300},
                           {"rows", Json::array({Json{{"code", "en"}, {"original", true}},
                                                 Json{{"code", "de"}, {"title", "Titel auf Deutsch"}}})}});
    page_->goto_url(url(QStringLiteral("/video/%1/translations").arg(video)),
                    {.wait_until = playwright::LoadState::Load, .timeout_ms = 30000});
    page_->wait_for_function(QStringLiteral("() => window.fixtureReady === true"));
    ScaledClock clock(6.0);
    const QString german = QStringLiteral("Wie man zu Hause ein Holzboot baut");
    const QString german_description = QStringLiteral("Wir nutzen einfache Werkzeuge.\nAlles ist im Keller.");
    auto r = request(QStringLiteral("de"), QStringLiteral("German"));
    r.video_id = video;
    store(r, german, german_description);
    state["metadata_force_republish"] = Json::array({" DE ", "fr"});

    EXPECT_EQ(publish(clock, r), done_);
    EXPECT_EQ(log->with_prefix(QStringLiteral("METADATA FORCE REPUBLISH BYPASS | language=German | code=de | stage=existing-row")).size(), 1);
    EXPECT_EQ(metadata_published_texts(server(), video).at("de"),
              Json({{"title", to_utf8(german)}, {"description", to_utf8(german_description)}}));
    EXPECT_EQ(metadata_publish_count(server(), video, QStringLiteral("de")), 1);
    EXPECT_EQ(state["metadata_force_republish"], Json::array({"fr"}));
    const Json saved = states_.read_latest_snapshot().value_or(Json());
    EXPECT_EQ(saved["metadata_force_republish"], Json::array({"fr"}));
    EXPECT_EQ(saved["generated_localizations"]["de"]["status"], "published");

    // Without force-republish the same filled row is left alone.
    state.erase("metadata_force_republish");
    EXPECT_EQ(publish(clock, r),
              (metadata::PublishResult{QStringLiteral("already"),
                                       QStringLiteral("Локализованные название и описание уже существуют; перезапись запрещена.")}));
}

// A Russian table whose row named "Немецкий" carries Italian's code, with Italian to add: the user is
// told of that row once, however often the steps look for Italian's row, and hears that nothing is
// published only when nothing is.
TEST_F(PublisherBrowserTest, ARowThatCarriesAnotherLanguagesCodeIsToldOnceAndTruly) {
    const QString video = metadata_fixture_video(51);
    set_metadata_spec(server(), video,
                      Json{{"lang", "ru"}, {"publish", 300},
                           {"rows", Json::array({Json{{"code", "en"}, {"original", true}},
                                                 Json{{"code", "de"}, {"name", "Немецкий"}, {"carries", "it"}, {"title", "Titel"}}})}});
    page_->goto_url(url(QStringLiteral("/video/%1/translations").arg(video)),
                    {.wait_until = playwright::LoadState::Load, .timeout_ms = 30000});
    page_->wait_for_function(QStringLiteral("() => window.fixtureReady === true"));
    ScaledClock clock(6.0);
    // The picker's and the new row's name, as the language scan gives it on this page.
    auto r = request(QStringLiteral("it"), QStringLiteral("Italian"));
    r.video_id = video;
    store(r, QStringLiteral("Costruire una barca di legno a casa"), QStringLiteral("Usiamo strumenti semplici."));

    const metadata::PublishResult result = publish(clock, r);
    EXPECT_GE(log->with_prefix(QStringLiteral("LANGUAGE ROW CONFLICT | language=Italian | code=it")).size(), 1);
    const QStringList told = record.logs.filter(QStringLiteral("относится к другому языку (de)"));
    EXPECT_EQ(told.size(), 1) << record.logs.join(u'\n').toStdString();
    const bool published = metadata_publish_count(server(), video, QStringLiteral("it")) > 0;
    EXPECT_EQ(result.first == QLatin1String("done"), published) << result.second.toStdString();
    const QString nothing = QStringLiteral("ничего не публикуется");
    if (published) {
        EXPECT_TRUE(record.logs.filter(nothing).isEmpty()) << record.logs.join(u'\n').toStdString();
    } else {
        EXPECT_EQ(result.second, QString::fromUtf8(studio::ROW_STATUS_ROW_CONFLICT));
    }
    EXPECT_EQ(metadata_publish_count(server(), video, QStringLiteral("de")), 0);
}

}  // namespace
}  // namespace vorlenta::testing
