// A video's title and description into many languages against the fake model: batches, halving,
// re-asking missing languages, single-language repair, fitting and delivery.

#include "openai_test_fixture.h"

#include "core/base/text_utils.h"
#include "core/style/style_guide.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

using Kind = ModelRequest::Kind;

// Codes run l0, l1 and so on, while names read "Lang l0". The fake model prefixes a batch answer
// with the code and a single-language answer with the name, so a result shows which path produced
// it: "l4:Big trip" against "Lang l3:Big trip".
Json targets(int count) {
    Json out = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string code = "l" + std::to_string(i);
        out.push_back(Json::object({{"code", code}, {"name", "Lang " + code}}));
    }
    return out;
}

// Turns requests into short strings that compare as one list. A batch becomes its number of
// languages, such as "10", and a single-language request becomes "one:Lang l3:title". The
// instructions tell title from description there: without the words "YouTube title" the request
// counts as a description.
QStringList request_shapes(const std::vector<ModelRequest>& requests) {
    QStringList shapes;
    for (const ModelRequest& request : requests) {
        shapes << (request.schema_name() == "translation_segments"
                       ? QStringLiteral("one:%1:%2").arg(request.target_language(), request.instructions().contains("YouTube title") ? "title" : "description")
                       : QString::number(request.languages().size()));
    }
    return shapes;
}

// Builds a hook that spoils one batch answer and leaves later ones alone, so the follow-up request
// can succeed. The flag sits behind a shared pointer because copies of a std::function must agree
// on whether the edit is spent; a bool captured by value would be duplicated with each copy.
std::function<void(const ModelRequest&, Json&)> first_metadata_answer(std::function<void(Json&)> edit) {
    auto done = std::make_shared<bool>(false);
    return [edit = std::move(edit), done](const ModelRequest& request, Json& output) {
        // Single-language requests leave here without using up the edit.
        if (request.schema_name() != "multi_language_metadata_exact" || *done) return;
        *done = true;
        // The map is passed by reference, so an edit can drop a language, spoil one field or
        // replace the whole map.
        edit(output["translations"]);
    };
}

Json enabled_guide(int title_limit) {
    Json guide = STYLE_GUIDE_DEFAULTS();
    guide["style_guide_enabled"] = true;
    guide["style_guide_title_max_chars"] = title_limit;
    return guide;
}

class OpenAIMetadataTest : public OpenAIClientTest {
protected:
    // The default texts hold 24 translatable characters: 8 in the title and 8 in each of two
    // description lines. The link between those lines is not sent. The token and log figures in
    // the first test depend on these lengths.
    TargetPairs run(const Json& wanted, const PairChunkCallback& on_chunk = {}, const Json& guide = nullptr,
                    const QString& title = QStringLiteral("Big trip"),
                    const QString& description = QStringLiteral("Line one\nhttps://x.example\nLine two")) {
        return c->translate_metadata_many_same_model(title, description, "en", wanted, model_id, on_chunk, guide);
    }
    std::unique_ptr<OpenAITranslationClient> c = client();
    const QString model_id = QStringLiteral("gpt-5.4-mini");
};

TEST_F(OpenAIMetadataTest, OneRequestPerBatchWithTitleAndDescriptionTogether) {
    // Neither target has a usable code, one being blank and the other absent, so the call ends
    // with an empty result before any request or user message.
    EXPECT_TRUE(run(Json::parse(R"([{"code":" "},{"name":"x"}])")).empty());
    EXPECT_TRUE(model.requests().empty());
    EXPECT_TRUE(user().isEmpty());

    // Codes are trimmed and compared without regard to case, and the first spelling wins. "DE" is
    // dropped together with its name "Deutsch", which is why the request below names the language
    // "de".
    const TargetPairs pairs = run(Json::parse(R"([{"code":"de"},{"code":"DE","name":"Deutsch"},{"code":" fr ","name":" French "},{"code":""}])"));
    EXPECT_EQ(pairs.keys(), (std::vector<QString>{"de", "fr"}));
    const TranslationPair& german = pairs.at("de");
    EXPECT_EQ(german.language_code, "de");
    EXPECT_EQ(german.title, "de:Big trip");
    // The link line comes back untouched in its old place, between two lines that were translated
    // separately.
    EXPECT_EQ(german.description, "de:Line one\nhttps://x.example\nde:Line two");
    EXPECT_FALSE(german.title_was_shortened);
    EXPECT_TRUE(german.title_provider_used.isEmpty());
    ASSERT_EQ(model.creations().size(), 1u);
    const ModelRequest sent = model.creations()[0];
    EXPECT_EQ(sent.schema_name(), "multi_language_metadata_exact");
    // Title and description are numbered apart, each from 0. The link takes no number, so "Line
    // two" is segment 1 although it is the third line of the text.
    EXPECT_EQ(sent.input(), Json::parse(R"({"source_language":"en",
        "targets":[{"code":"de","name":"de"},{"code":"fr","name":"French"}],
        "title_segments":[{"id":0,"text":"Big trip"}],
        "description_segments":[{"id":0,"text":"Line one"},{"id":1,"text":"Line two"}]})"));
    const Json schema = sent.schema();
    const Json& language = schema["properties"]["translations"]["properties"]["fr"];
    EXPECT_EQ(language["required"], Json::array({"title", "description"}));
    EXPECT_EQ(language["properties"]["description"]["required"], Json::array({"s0", "s1"}));
    EXPECT_EQ(schema["properties"]["translations"]["required"], Json::array({"de", "fr"}));
    // The budget is source characters times languages plus a fixed 4096, here 48 + 4096 = 4144.
    EXPECT_EQ(sent.max_output_tokens(), 24 * 2 + 4096);
    // The two spaces before "Return" are where the style guide text goes. Without a guide the slot
    // is empty and both spaces remain; the last check of this test fills it.
    EXPECT_TRUE(sent.instructions().endsWith("Never omit a target or a segment.  Return only the schema."));
    EXPECT_TRUE(sent.instructions().startsWith("You are a professional YouTube localization translator. Translate the title"));
    EXPECT_EQ(user(), (QStringList{"OpenAI пакет метаданных: 2 языков, 1 надёжных пакет(а/ов), заголовок+описание вместе через gpt-5.4-mini.",
                                   "OpenAI: пакет метаданных 1/1 — 2 языков.", "OpenAI: пакет метаданных 1/1 готов и сохранён."}));
    EXPECT_EQ(logs->messages(LogLevel::Info, "OPENAI METADATA SAME MODEL PLAN"),
              QStringList{"OPENAI METADATA SAME MODEL PLAN | model=gpt-5.4-mini | targets=2 | source_chars=24 | chunk_size=10 | chunks=1"});

    const Json guide = enabled_guide(70);
    run(Json::parse(R"([{"code":"es"}])"), {}, guide);
    EXPECT_TRUE(model.creations().back().instructions().endsWith(
        "Never omit a target or a segment. " + style_guide_prompt(guide, "metadata_combined") + " Return only the schema."));
}

TEST_F(OpenAIMetadataTest, BatchesAndDelivery) {
    std::vector<TargetPairs> chunks;
    // 25 languages at ten a batch give 10, 10 and 5. The callback gets each batch by itself, so
    // the last chunk holds l20 to l24, while the returned map holds all 25.
    const TargetPairs pairs = run(targets(25), [&](const TargetPairs& chunk) { chunks.push_back(chunk); });
    EXPECT_EQ(pairs.size(), 25u);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 10u);
    EXPECT_EQ(chunks[2].size(), 5u);
    EXPECT_EQ(chunks[2].at("l24"), pairs.at("l24"));
    EXPECT_EQ(request_shapes(model.creations()), (QStringList{"10", "10", "5"}));
    EXPECT_TRUE(user().contains("OpenAI: пакет метаданных 3/3 — 5 языков."));

    // A 60-character title and a 5000-character description in 80 lines: five languages a batch.
    QStringList lines;
    // 40 lines of 62 and 40 of 63 characters make 2480 + 2520 = 5000. With the title that is the
    // 5060 in the plan line, so line breaks are not counted.
    for (int i = 0; i < 80; ++i) lines << QString(i < 40 ? 62 : 63, QChar(u'a' + i % 26));
    // The fake model keeps its requests across calls, so this offset skips the three batches sent
    // above.
    const size_t before = model.creations().size();
    run(targets(12), {}, nullptr, QString(60, QChar(u't')), lines.join(QLatin1Char('\n')));
    EXPECT_EQ(request_shapes(model.creations()).mid(static_cast<qsizetype>(before)), (QStringList{"5", "5", "2"}));
    EXPECT_TRUE(logs->with_prefix("OPENAI METADATA SAME MODEL PLAN").last().contains("source_chars=5060 | chunk_size=5 | chunks=3"));
}

TEST_F(OpenAIMetadataTest, OneMissingLanguageIsRepairedTextByTextWithoutTheGuide) {
    model.configure([](FakeModelOptions& o) {
        o.edit_output = first_metadata_answer([](Json& translations) { translations.erase("l3"); });
    });
    const Json guide = enabled_guide(70);
    // With a single incomplete language, title and description are each asked for separately. The
    // expected instructions below are built without a guide argument, although the batch itself
    // ran with one.
    const TargetPairs pairs = run(targets(10), {}, guide);
    EXPECT_EQ(request_shapes(model.creations()), (QStringList{"10", "one:Lang l3:title", "one:Lang l3:description"}));
    EXPECT_EQ(pairs.at("l3").title, "Lang l3:Big trip");
    EXPECT_EQ(pairs.at("l3").description, "Lang l3:Line one\nhttps://x.example\nLang l3:Line two");
    EXPECT_EQ(pairs.at("l4").title, "l4:Big trip");
    const auto creations = model.creations();
    EXPECT_EQ(creations[1].instructions(), OpenAITranslationClient::_translation_instructions("en", "Lang l3", "youtube_title"));
    EXPECT_EQ(creations[2].instructions(),
              OpenAITranslationClient::_translation_instructions("en", "Lang l3", "youtube_description"));

    // Without description rows only the title is repaired; a target without a name is asked by its code.
    model.configure([](FakeModelOptions& o) {
        o.edit_output = first_metadata_answer([](Json& translations) { translations["xx"]["title"]["s0"] = "  "; });
    });
    const size_t before = model.creations().size();
    // The title of "xx" is only blanks, which counts as missing. The empty description yields no
    // rows, so one repair request is enough.
    run(Json::parse(R"([{"code":"xx"},{"code":"yy"}])"), {}, nullptr, "Big trip", "");
    EXPECT_EQ(request_shapes(model.creations()).mid(static_cast<qsizetype>(before)), (QStringList{"2", "one:xx:title"}));
}

TEST_F(OpenAIMetadataTest, SeveralMissingAreAskedAgainAndEmptyOrCutShortAnswersAreHalved) {
    model.configure([](FakeModelOptions& o) {
        o.edit_output = first_metadata_answer([](Json& t) {
            t.erase("l1");
            t["l5"]["description"].erase("s1");
            t["l7"] = "not a map";
        });
    });
    // Three languages are incomplete in different ways: l1 is absent, l5 lacks one description
    // segment and l7 is not a map. They share one new request, and l5 is asked again in full. The
    // spoiling hook is spent by then, so the second answer completes all ten.
    EXPECT_EQ(run(targets(10)).size(), 10u);
    EXPECT_EQ(request_shapes(model.creations()), (QStringList{"10", "3"}));
    EXPECT_EQ(model.creations()[1].languages(), (QStringList{"l1", "l5", "l7"}));

    model.configure([](FakeModelOptions& o) {
        o.edit_output = first_metadata_answer([](Json& t) { t = Json::object(); });
    });
    user_lines.clear();
    // An answer without any language is halved, the smaller half first: 5 becomes 2 and 3. The
    // user is not told that the batch was too big, because that message belongs to answers cut
    // short.
    run(targets(5));
    EXPECT_EQ(request_shapes(model.creations()).mid(2), (QStringList{"5", "2", "3"}));
    EXPECT_FALSE(user().join('\n').contains("слишком большим"));

    model.configure([](FakeModelOptions& o) {
        o.edit_output = {};
        o.incomplete_above_languages = 4;
    });
    user_lines.clear();
    // Seven languages exceed the limit of 4 and are cut short, while the halves of 3 and 4 both
    // pass. The offset 5 below skips the two requests of the first case and the three of the
    // second.
    EXPECT_EQ(run(targets(7)).size(), 7u);
    EXPECT_EQ(request_shapes(model.creations()).mid(5), (QStringList{"7", "3", "4"}));
    EXPECT_TRUE(user().contains("OpenAI: пакет метаданных на 7 языков оказался слишком большим; автоматически делю его "
                                "пополам без потери уже готовых данных."));

    // A batch of one language cut short cannot be split.
    model.configure([](FakeModelOptions& o) { o.incomplete_above_languages = 0; });
    // With the limit at 0 even one language is too many, so the error reaches the caller.
    EXPECT_THROW(run(targets(1)), OpenAIIncompleteResponseError);
}

TEST_F(OpenAIMetadataTest, BatchResultsKeepValuesAndNumberTitleAndDescriptionApart) {
    model.configure([](FakeModelOptions& o) {
        o.alter_value = [](const QStringList& path, const QString& value) {
            return path.value(2) == "title" ? " " + value + " " : value;
        };
    });
    const Json title_rows = Json::parse(R"([{"id":0,"text":"Title"}])");
    const Json description_rows = Json::parse(R"([{"id":0,"text":"First"},{"id":1,"text":"Second"}])");
    const TargetMetadataTexts maps =
        c->_translate_metadata_chunk_exact(title_rows, description_rows, "", targets(2), model_id);
    // The padded title keeps its spaces, so this step returns values as the model wrote them. In
    // each pair the title map comes first and the description map second, and both have a segment
    // 0.
    EXPECT_EQ(maps.at("l1").first.at(0), " l1:Title ");
    EXPECT_EQ(maps.at("l1").second.at(0), "l1:First");
    EXPECT_EQ(maps.at("l1").second.at(1), "l1:Second");
    EXPECT_EQ(model.creations()[0].input()["source_language"], "auto");

    // 10 languages over 1560 characters ask for 19696 tokens.
    const Json long_rows = Json::array({Json::object({{"id", 0}, {"text", std::string(1560, 'z')}})});
    // 1560 characters times 10 languages is 15600, and 4096 more gives the expected figure. The
    // description has no rows and adds nothing.
    c->_translate_metadata_chunk_exact(long_rows, Json::array(), "en", targets(10), model_id);
    EXPECT_EQ(model.creations().back().max_output_tokens(), 19696);

    // A title without a segment goes out as it is, the request is still made.
    const TargetPairs pairs = run(targets(2), {}, nullptr, "https://example.com/v", "Words here");
    EXPECT_EQ(pairs.at("l0").title, "https://example.com/v");
    EXPECT_EQ(model.creations().back().input()["title_segments"], Json::array());
}

TEST_F(OpenAIMetadataTest, TitlesAreFittedAndAStopBeforeDeliveryDropsTheBatch) {
    model.configure([](FakeModelOptions& o) {
        o.translate = [](const QString& text, const QString&) {
            // 24 repeats of five characters, less the trailing space, make a title of 119
            // characters, over both limits tested here: 99 without a guide and 60 with one.
            return text == "Long" ? QString("word ").repeated(24).trimmed() : text;
        };
    });
    TargetPairs pairs = run(targets(1), {}, nullptr, "Long", "");
    EXPECT_TRUE(pairs.at("l0").title_was_shortened);
    EXPECT_LE(code_point_length(pairs.at("l0").title), 99);
    pairs = run(targets(1), {}, enabled_guide(60), "Long", "");
    EXPECT_TRUE(pairs.at("l0").title_was_shortened);
    EXPECT_LE(code_point_length(pairs.at("l0").title), 60);

    int answered = 0;
    // The stop turns on as soon as the first answer is counted. Three languages fit in one batch,
    // so it falls between the answer and the delivery, and the callback must not run. Both hooks
    // hold the counter by reference, so it has to outlive this client.
    auto stoppable = client([&](OpenAIClientOptions& o) {
        o.cancel_check = [&] { return answered >= 1; };
        o.usage_callback = [&](const QString&, const OpenAIUsage&) { ++answered; };
    });
    int delivered = 0;
    EXPECT_THROW(stoppable->translate_metadata_many_same_model("Title", "Body", "en", targets(3), model_id,
                                                               [&](const TargetPairs&) { ++delivered; }),
                 OpenAICancelledError);
    EXPECT_EQ(delivered, 0);
}

}  // namespace
