// The operations a Claude client inherits from the OpenAI client, run on Claude against the fake
// model: metadata batches and pairs, texts, segments, subtitles, dictionary suggestions and the
// language audit, with Claude's own kinds and label in their failures.

#include "claude_test_fixture.h"

#include "core/style/style_guide.h"

using namespace vorlenta;
using namespace vorlenta::anthropic;
using namespace vorlenta::testing;

namespace {

using Kind = ModelRequest::Kind;
using openai::SubtitleLine;

Json targets(std::initializer_list<const char*> codes) {
    Json out = Json::array();
    for (const char* code : codes) out.push_back(Json::object({{"code", code}, {"name", std::string("Lang ") + code}}));
    return out;
}

class ClaudeOperationsTest : public ClaudeClientTest {
protected:
    QStringList request_languages() {
        QStringList out;
        for (const ModelRequest& request : model.creations()) out << request.languages().join(",");
        return out;
    }
    std::unique_ptr<AnthropicTranslationClient> c = client();
    const QString model_id = QStringLiteral("claude-sonnet-5-5");
};

TEST_F(ClaudeOperationsTest, MetadataBatchesAndPairsRunOnClaude) {
    const openai::TargetPairs pairs = c->translate_metadata_many_same_model(
        "Big trip", "Line one\nhttps://x.example\nLine two", "en", targets({"de", "fr"}), model_id);
    EXPECT_EQ(pairs.keys(), (std::vector<QString>{"de", "fr"}));
    EXPECT_EQ(pairs.at("de").title, "de:Big trip");
    EXPECT_EQ(pairs.at("fr").description, "fr:Line one\nhttps://x.example\nfr:Line two");
    ASSERT_EQ(model.creations().size(), 1u);
    const ModelRequest sent = model.creations()[0];
    EXPECT_EQ(sent.format, ModelRequest::Format::Anthropic);
    EXPECT_EQ(sent.model(), model_id);
    EXPECT_TRUE(sent.streamed());
    EXPECT_TRUE(sent.structured());
    EXPECT_EQ(sent.languages(), (QStringList{"de", "fr"}));
    EXPECT_TRUE(sent.instructions().endsWith(QString::fromUtf8(DATA_ONLY_GUARD)));
    EXPECT_TRUE(logs->with_prefix("ANTHROPIC REQUEST").at(0).contains("schema=multi_language_metadata_exact"));
    EXPECT_TRUE(user().first().startsWith("Claude"));

    const TranslationPair pair = c->translate_metadata_pair("Big trip", "Desc", "en", "de", model_id, model_id);
    EXPECT_EQ(pair.title, "de:Big trip");
    EXPECT_EQ(pair.description, "de:Desc");
    EXPECT_GT(c->request_count, 1);
}

TEST_F(ClaudeOperationsTest, CutShortAndBrokenAnswersAreHalvedOnClaudesKinds) {
    model.configure([](FakeModelOptions& o) { o.incomplete_above_languages = 2; });
    const openai::TargetPairs cut =
        c->translate_metadata_many_same_model("Big trip", "Desc", "en", targets({"de", "fr", "es", "it"}), model_id);
    EXPECT_EQ(cut.keys(), (std::vector<QString>{"de", "fr", "es", "it"}));
    EXPECT_EQ(request_languages(), (QStringList{"de,fr,es,it", "de,fr", "es,it"}));
    EXPECT_EQ(logs->with_prefix("ANTHROPIC RESPONSE").at(0).contains("stop_reason=max_tokens"), true);

    // A batch whose JSON breaks although the model says it finished: structured output is not asked
    // again, the batch is halved.
    model.configure([](FakeModelOptions& o) {
        o.incomplete_above_languages.reset();
        o.broken_json_above_languages = 1;
    });
    const openai::TargetPairs broken =
        c->translate_metadata_many_same_model("Big trip", "Desc", "en", targets({"de", "fr"}), model_id);
    EXPECT_EQ(broken.at("fr").title, "fr:Big trip");
    EXPECT_EQ(request_languages().mid(3), (QStringList{"de,fr", "de", "fr"}));
}

TEST_F(ClaudeOperationsTest, TextsSegmentsSubtitlesAndSuggestions) {
    EXPECT_EQ(c->translate_structured_text("Hello\r\nWorld", "en", "de", model_id, "youtube_description"), "de:Hello\nde:World");
    const openai::SegmentTexts segments = c->translate_segments({{3, "Hello"}, {1, "Wörld"}}, "en", "ja", model_id);
    EXPECT_EQ(segments.at(1), "ja:Wörld");

    std::vector<SubtitleLine> lines;
    for (int i = 0; i < 5; ++i) lines.push_back({10 + i, QStringLiteral("line %1").arg(i)});
    const openai::TargetSegmentTexts subtitles = c->translate_subtitle_segments_many(lines, "en", targets({"de", "pt-BR"}), model_id);
    EXPECT_EQ(subtitles.at("pt-BR").at(14), "pt-BR:line 4");
    const openai::TargetTexts texts =
        c->translate_structured_text_many("Line one\nLine two", "en", targets({"de", "fr"}), model_id, "youtube_description");
    EXPECT_EQ(texts.at("fr"), "fr:Line one\nfr:Line two");

    // Claude's proposal comes back through the local filters, matched with its candidate.
    model.configure([](FakeModelOptions& o) {
        o.edit_output = [](const ModelRequest&, Json& output) {
            if (!output.contains("suggestions")) return;
            output["suggestions"] = Json::parse(R"([{"source":"gta 6","policy":"keep_original","category":"brand_or_product",
                                                     "replacement":"","note":"n","reason":"r","confidence":80}])");
        };
    });
    const Json suggestions = c->suggest_dictionary_entries(
        Json::parse(R"({"candidates":[{"term":"GTA6","frequency":9,"videos":4,"variants":["Gta 6"]}]})"), model_id);
    ASSERT_EQ(suggestions.size(), 1u);
    EXPECT_EQ(suggestions[0]["frequency"], 9);
    EXPECT_EQ(suggestions[0]["video_count"], 4);
    for (const ModelRequest& request : model.creations()) {
        EXPECT_EQ(request.format, ModelRequest::Format::Anthropic);
        EXPECT_EQ(request.model(), model_id);
    }
}

TEST_F(ClaudeOperationsTest, TheLanguageAuditAndFailuresNameClaude) {
    model.configure([](FakeModelOptions& o) {
        o.edit_output = [](const ModelRequest&, Json& output) {
            if (!output.contains("verdicts")) return;
            output["verdicts"]["de"] = Json::parse(R"({"ok":true,"detected_language":"German","confidence":150,"reason":" fine "})");
        };
    });
    const openai::TargetVerdicts verdicts = c->audit_target_languages({{"de", "German", "Hallo Welt"}, {"fr", "", "Bonjour"}}, model_id);
    EXPECT_EQ(verdicts.at("de"), (openai::LanguageAuditVerdict{true, "German", 100, "fine"}));
    EXPECT_TRUE(verdicts.contains("fr"));

    model.configure([](FakeModelOptions& o) {
        o.edit_output = [](const ModelRequest&, Json& output) {
            if (output.contains("verdicts")) output["verdicts"] = Json::array();
        };
    });
    const auto no_verdicts = expect_error<AnthropicTranslationError>([&] {
        c->audit_target_languages({{"de", "German", "Hallo"}}, model_id);
    });
    EXPECT_EQ(no_verdicts.message(), "Claude не вернул verdicts для языкового аудита.");

    model.configure([](FakeModelOptions& o) {
        o.edit_output = {};
        o.leave_out_segment_keys = {"s0"};
    });
    const auto missing = expect_error<AnthropicTranslationError>([&] {
        c->translate_segments({{0, "Hello"}}, "en", "de", model_id, "subtitles", 0);
    });
    EXPECT_TRUE(missing.message().startsWith("Claude")) << missing.message().toStdString();

    // A run-fatal answer leaves an inherited operation as Claude's kind.
    model.fail_next_creation(api_error(402, "billing_error", "no credits"));
    EXPECT_TRUE(is_anthropic_run_fatal(expect_error<AnthropicBillingError>([&] {
        c->translate_structured_text("Hello", "en", "de", model_id, "youtube_title");
    })));
    // A stop before the request.
    const auto stopped = client([](AnthropicClientOptions& o) { o.cancel_check = [] { return true; }; });
    EXPECT_THROW(stopped->translate_structured_text("Hello", "en", "de", model_id, "youtube_title"), AnthropicCancelledError);
}

}  // namespace
