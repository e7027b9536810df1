// A click an earlier command made for German, 10 s before, its row still empty, then the next
// command on another route (a dictionary rule added, another provider or model, an edited source
// title): the writer of that route stores a new record for German over the held one (the Google
// prefetch, the OpenAI and Gemini prebatches against the fake model, a stream chunk's merge), the
// state saved through the real store, and the real publisher then meets the language on a scripted
// double of the Studio steps. The click is read whatever wrote the record: nothing is published
// within its hold, the language is done once the row shows the texts the click sent, and a row that
// never shows them is published once, after the hold.

#include <gtest/gtest.h>

#include "core/runs/metadata/access/held_publication.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/metadata/run/run_context.h"
#include "core/runs/metadata/stream/stream.h"
#include "tests/unit/runs/metadata/publisher_test_support.h"

namespace vorlenta::testing {
namespace {

using metadata::PublishRequest;
using metadata::PublishResult;

const QString kSent = QStringLiteral("Wie man zu Hause ein Holzboot baut");
const Json kRule = Json::parse(R"([{"source": "Holzboot", "action": "keep", "replacement": "", "note": ""}])");

enum class Writer { GooglePrefetch, OpenAIPrebatch, GeminiPrebatch, StreamMerge };

class HeldRecordRewrite : public PublisherTest {
protected:
    // German's record of the route `before`, its texts clicked 10 s ago, saved.
    void clicked_on(const PublishRequest& before) {
        state = AutomationStateStore::new_state(QStringLiteral("vid1"));
        store(before, kSent);
        metadata::note_held_publication(item(), {}, {}, kSent, {}, clock.now_utc().addSecs(-10));
        state_store->save(state);
    }

    void write(Writer writer, const PublishRequest& r) {
        switch (writer) {
            case Writer::GooglePrefetch: {
                metadata::PrefetchApplyOptions o;
                o.source_title = r.source_title;
                o.source_description = r.source_description;
                o.source_language = r.source_language;
                o.language_code = r.language_code;
                o.language_name = r.language_name;
                o.title_provider = r.title_provider;
                o.description_provider = r.description_provider;
                o.title_model = r.openai_title_model;
                o.description_model = r.openai_description_model;
                o.dictionary_rules = r.dictionary_rules;
                access()._apply_google_metadata_prefetch(Json{{"title", "Ein neuer Titel"}}, state, o);
                break;
            }
            case Writer::OpenAIPrebatch:
                store_keys();
                access()._prepare_openai_metadata_batches(r.source_title, r.source_description, r.source_language,
                                                          languages({"de"}), state, batch_options(r));
                break;
            case Writer::GeminiPrebatch:
                store_keys();
                access()._prepare_gemini_metadata_batches(r.source_title, r.source_description, r.source_language,
                                                          languages({"de"}), state, batch_options(r));
                break;
            case Writer::StreamMerge: {
                // A chunk prepared on a copy of the state taken before the click.
                Json prepared = metadata::fresh_localization(r.language_name, hash_of(r), clock);
                prepared["title"] = "Ein neuer Titel";
                metadata::MetadataRunServices services;
                services.access = &access();
                services.state_store = state_store.get();
                services.translation_memory = tm.get();
                services.root_dir = root.path();
                metadata::MetadataRunContext ctx(services, nullptr, Json::object());
                ctx.state = state;
                metadata::_apply_stream_chunk(ctx, Json{{"generated", {{"de", prepared}}}}, languages({"de"}));
                state = ctx.state;
                break;
            }
        }
    }

    static metadata::MetadataBatchOptions batch_options(const PublishRequest& r) {
        metadata::MetadataBatchOptions o;
        o.title_provider = r.title_provider;
        o.description_provider = r.description_provider;
        o.title_model = r.openai_title_model;
        o.description_model = r.openai_description_model;
        o.dictionary_rules = r.dictionary_rules;
        return o;
    }

    PublishResult publish(const PublishRequest& r) {
        // The next command's own access, as a new run has it.
        metadata::MetadataAccess next(context());
        return metadata::_translate_one_metadata(next, studio, nullptr, QString(), r, state);
    }

    ScriptedStudio studio{&clock};
};

TEST_F(HeldRecordRewrite, AClickSurvivesEveryWriterOfTheRecordAndHoldsItsLanguage) {
    const auto rule_added = [](PublishRequest& r) { r.dictionary_rules = kRule; };
    const auto title_edited = [](PublishRequest& r) { r.source_title = QStringLiteral("How to build a wooden boat"); };
    const auto on_openai = [](PublishRequest& r) { r.title_provider = r.description_provider = QStringLiteral("openai"); };
    const auto on_gemini = [](PublishRequest& r) { r.title_provider = r.description_provider = QStringLiteral("gemini"); };
    const auto model_changed = [](PublishRequest& r) { r.openai_title_model = QStringLiteral("gpt-5.4-nano"); };
    const struct {
        const char* name;
        Writer writer;
        std::function<void(PublishRequest&)> before;  // the clicked record's route, from the default
        std::function<void(PublishRequest&)> next;    // the next command's, from the clicked one
    } cases[] = {
        {"Google prefetch, a dictionary rule added", Writer::GooglePrefetch, nullptr, rule_added},
        {"Google prefetch, the source title edited", Writer::GooglePrefetch, nullptr, title_edited},
        {"OpenAI prebatch, the provider moved to OpenAI", Writer::OpenAIPrebatch, nullptr, on_openai},
        {"OpenAI prebatch, another model", Writer::OpenAIPrebatch, on_openai, model_changed},
        {"Gemini prebatch, the provider moved to Gemini", Writer::GeminiPrebatch, nullptr, on_gemini},
        {"Gemini prebatch, a dictionary rule added", Writer::GeminiPrebatch, on_gemini, rule_added},
        {"stream merge, a dictionary rule added", Writer::StreamMerge, nullptr, rule_added},
        {"stream merge, another model", Writer::StreamMerge, on_openai, model_changed},
    };
    for (const auto& c : cases) {
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (shown ? ", shown within the hold" : ", never shown"));
            PublishRequest before = request();
            if (c.before) c.before(before);
            PublishRequest next = before;
            c.next(next);
            clicked_on(before);
            const QDateTime clicked_at = clock.now_utc().addSecs(-10);

            write(c.writer, next);
            const Json written = state["generated_localizations"]["de"];
            ASSERT_NE(written["source_hash"], to_utf8(hash_of(before))) << "the writer stored a record of the new route";
            const std::optional<metadata::HeldPublication> held = metadata::held_publication(written);
            EXPECT_TRUE(held) << "the new record still holds the click";
            if (held) {
                EXPECT_EQ(held->clicked_at, clicked_at);
                EXPECT_EQ(held->title, kSent);
            }

            studio = ScriptedStudio(&clock);
            studio.cell = "missing";
            studio.held_shows = shown;
            QDateTime filled_at;
            studio.on_fill = [&] { filled_at = clock.now_utc(); };
            const PublishResult result = publish(next);

            EXPECT_EQ(studio.count("wait_held_publication"), 1);
            EXPECT_EQ(studio.held_title_seen, kSent);
            EXPECT_DOUBLE_EQ(studio.since_click_seen, 10.0);
            EXPECT_EQ(result.first, "done") << result.second.toStdString();
            if (shown) {
                EXPECT_FALSE(studio.called("click_metadata_publish"));
                const Json saved = state_store->load_for_video("vid1")["generated_localizations"]["de"];
                EXPECT_EQ(saved["status"], "published");
                EXPECT_FALSE(saved.contains("publication_sent"));
            } else {
                EXPECT_EQ(studio.count("click_metadata_publish"), 1);
                ASSERT_TRUE(filled_at.isValid());
                EXPECT_GE(clicked_at.msecsTo(filled_at), static_cast<qint64>(studio.hold_seconds * 1000.0))
                    << "published again only once the hold had passed";
            }
        }
    }
}

// The one function every writer stores through: a held click stays as it was, a record filed
// published, or one holding nothing, is replaced whole, and a click noted before the sent texts
// were kept with it keeps the texts of the record it was made for.
TEST(StoreLocalization, KeepsAnUnfilledClickAndNothingElse) {
    const Json clicked_at = "2026-03-05T14:07:09.000Z";
    const Json sent{{"row_before", {{"title", ""}, {"description", ""}}}, {"clicked_at", clicked_at}, {"title", "Gesendet"},
                    {"description", ""}};
    const Json fresh{{"name", "Deutsch"}, {"status", "generated-partial"}, {"title", "Neu"}};
    const struct {
        const char* name;
        Json stored;
        Json kept;  // the `publication_sent` the new record holds; null: none
    } cases[] = {
        {"a held click", {{"title", "Gesendet"}, {"status", "generated"}, {"publication_sent", sent}}, sent},
        {"a click whose time cannot be read", {{"title", "Gesendet"}, {"publication_sent", {{"clicked_at", "soon"}, {"title", "Gesendet"}}}},
         {{"clicked_at", "soon"}, {"title", "Gesendet"}}},
        {"a click noted without its texts", {{"title", "Alt"}, {"description", "Text"}, {"publication_sent", {{"clicked_at", clicked_at}}}},
         {{"clicked_at", clicked_at}, {"title", "Alt"}, {"description", "Text"}}},
        {"a record filed published", {{"title", "Gesendet"}, {"status", "published"}, {"publication_sent", sent}}, nullptr},
        {"a record without a click", {{"title", "Alt"}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json items{{"de", c.stored}, {"fr", {{"title", "Titre"}}}};
        metadata::store_localization(items, "de", fresh);
        Json expected = fresh;
        if (!c.kept.is_null()) expected["publication_sent"] = c.kept;
        EXPECT_EQ(items["de"], expected);
        EXPECT_EQ(items["fr"], (Json{{"title", "Titre"}}));
    }
    Json items = Json::object();
    metadata::store_localization(items, "de", fresh);
    EXPECT_EQ(items, (Json{{"de", fresh}}));
}

}  // namespace
}  // namespace vorlenta::testing
