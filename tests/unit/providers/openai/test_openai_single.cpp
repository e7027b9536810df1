// Translation into one language against the fake model: segments with repair rounds, whole texts
// in bounded batches, and a title with its description.

#include "openai_test_fixture.h"

#include "core/base/text_utils.h"
#include "core/style/style_guide.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

using Kind = ModelRequest::Kind;

Json enabled_guide(int title_limit = 60) {
    Json guide = STYLE_GUIDE_DEFAULTS();
    guide["style_guide_enabled"] = true;
    guide["style_guide_title_max_chars"] = title_limit;
    guide["style_guide_banned_words"] = "epic, insane";
    return guide;
}

std::vector<SubtitleLine> lines(const QStringList& texts) {
    std::vector<SubtitleLine> out;
    for (qsizetype i = 0; i < texts.size(); ++i) out.push_back({i, texts[i]});
    return out;
}

class OpenAISingleTest : public OpenAIClientTest {
protected:
    std::unique_ptr<OpenAITranslationClient> c = client();
    const QString model_id = QStringLiteral("gpt-5.4-nano");
};

TEST_F(OpenAISingleTest, SegmentsGoOutOnceEachAndComeBackById) {
    EXPECT_TRUE(c->translate_segments({}, "en", "de", model_id).empty());
    EXPECT_TRUE(model.requests().empty());

    const SegmentTexts result =
        c->translate_segments({{3, "Hello"}, {1, "Wörld"}, {3, "Hi again"}}, QString(), "de", model_id);
    EXPECT_EQ(result.keys(), (std::vector<qint64>{3, 1}));
    EXPECT_EQ(result.at(3), "de:Hi again");
    EXPECT_EQ(result.at(1), "de:Wörld");
    ASSERT_EQ(model.creations().size(), 1u);
    const ModelRequest sent = model.creations()[0];
    EXPECT_EQ(sent.input_text(), QStringLiteral(R"([{"id": 3, "text": "Hi again"}, {"id": 1, "text": "Wörld"}])"));
    EXPECT_EQ(sent.schema_name(), "translation_segments");
    EXPECT_EQ(sent.max_output_tokens(), 512);
    EXPECT_EQ(sent.instructions(),
              "You are a professional YouTube localization translator. Source language: auto. Target language: de. "
              "Translate naturally for native speakers. Preserve meaning and tone. Do not add facts. Each item is one "
              "subtitle segment. Keep each segment concise and self-contained; do not merge, split, reorder, omit, or "
              "duplicate IDs. Return only data matching the supplied JSON schema.");
    EXPECT_EQ(sent.schema()["properties"]["segments"]["items"]["required"], Json::array({"id", "text"}));

    // The output budget follows what is sent: 3 tokens a character (emoji count one each), at most 32000.
    c->translate_segments(lines({astral_text(300)}), "en", "de", model_id);
    c->translate_segments(lines({astral_text(10000, U'\U00020000')}), "en", "de", model_id);
    c->translate_segments(lines({QString(20000, QChar(u'b'))}), "en", "de", model_id);
    EXPECT_EQ(model.creations()[1].max_output_tokens(), 900);
    EXPECT_EQ(model.creations()[2].max_output_tokens(), 30000);
    EXPECT_EQ(model.creations()[3].max_output_tokens(), 32000);
}

TEST_F(OpenAISingleTest, InstructionsByPurposeAndWithAGuide) {
    const QString head = QStringLiteral(
        "You are a professional YouTube localization translator. Source language: en. Target language: fr. ");
    const QString tail = QStringLiteral("Return only data matching the supplied JSON schema.");
    EXPECT_EQ(OpenAITranslationClient::_translation_instructions("en", "fr", "youtube_description"),
              head + "Translate naturally for native speakers. Preserve meaning and tone. Do not add facts. " + tail);
    EXPECT_TRUE(OpenAITranslationClient::_translation_instructions("en", "fr", "youtube_title")
                    .startsWith(head + "For a YouTube title, make the translation natural and compelling"));
    EXPECT_TRUE(OpenAITranslationClient::_translation_instructions("en", "fr", "youtube_title_quality_repair")
                    .contains("This is a QUALITY REPAIR for a YouTube title"));
    EXPECT_TRUE(OpenAITranslationClient::_translation_instructions("en", "fr", "youtube_description_quality_repair")
                    .contains("This is a QUALITY REPAIR for a YouTube description"));
    // Purposes are compared with their case.
    EXPECT_FALSE(OpenAITranslationClient::_translation_instructions("en", "fr", "Subtitles").contains("subtitle segment"));
    const Json guide = enabled_guide();
    const QString with_guide = OpenAITranslationClient::_translation_instructions("en", "fr", "youtube_title", guide);
    ASSERT_FALSE(style_guide_prompt(guide, "youtube_title").isEmpty());
    EXPECT_TRUE(with_guide.endsWith(QStringLiteral(" ") + style_guide_prompt(guide, "youtube_title") + " " + tail));
    // A guide that is off adds nothing.
    EXPECT_EQ(OpenAITranslationClient::_translation_instructions("en", "fr", "youtube_title", STYLE_GUIDE_DEFAULTS()),
              OpenAITranslationClient::_translation_instructions("en", "fr", "youtube_title"));
}

TEST_F(OpenAISingleTest, OnlyMissingOrBlankSegmentsAreAskedAgain) {
    auto seen = std::make_shared<int>(0);
    model.configure([&](FakeModelOptions& o) {
        o.edit_output = [seen](const ModelRequest& request, Json& output) {
            if ((*seen)++ > 0) return;
            // First answer: id 1 missing, id 2 blank, id 0 repeated (the first non-blank wins), an id
            // not asked for, one given as text, one fractional, and an item that is no object.
            output["segments"] = Json::parse(R"([
                {"id": 0, "text": "  "}, {"id": 0, "text": "  first\tkept "}, {"id": 0, "text": "second"},
                {"id": 2, "text": " \n "}, {"id": 99, "text": "not asked"}, {"id": "3", "text": "from text"},
                {"id": 4.5, "text": "fractional"}, "loose", {"id": 4, "text": 42}])");
            (void)request;
        };
    });
    const SegmentTexts result = c->translate_segments(lines({"zero", "one", "two", "three", "four"}), "en", "de", model_id);
    EXPECT_EQ(result.keys(), (std::vector<qint64>{0, 3, 4, 1, 2}));
    EXPECT_EQ(result.at(0), "  first\tkept ");
    EXPECT_EQ(result.at(3), "from text");
    EXPECT_EQ(result.at(4), "42");
    EXPECT_EQ(result.at(1), "de:one");
    ASSERT_EQ(model.creations().size(), 2u);
    EXPECT_EQ(model.creations()[1].input_text(), QStringLiteral(R"([{"id": 1, "text": "one"}, {"id": 2, "text": "two"}])"));
    EXPECT_EQ(model.creations()[1].instructions(), model.creations()[0].instructions());
    EXPECT_EQ(logs->messages(LogLevel::Warning, "OPENAI STRUCTURED OUTPUT REPAIR"),
              QStringList{"OPENAI STRUCTURED OUTPUT REPAIR | purpose=subtitles | model=gpt-5.4-nano | round=1 | missing=[1, 2]"});
    EXPECT_EQ(user(), QStringList{"OpenAI вернул не все элементы (3/5); повторяю только 2 отсутствующих."});
    EXPECT_EQ(clock.sleeps().size(), 4u);  // the 0.35 s pause in steps of 0.1 s
}

TEST_F(OpenAISingleTest, SegmentsStillMissingAfterTheLastRoundFail) {
    std::vector<SubtitleLine> many;
    for (qint64 id = 30; id > 0; --id) many.push_back({id, QStringLiteral("line %1").arg(id)});
    model.configure([&](FakeModelOptions& o) {
        o.leave_out_segment_keys.clear();
        for (int id = 1; id <= 25; ++id) o.leave_out_segment_keys << QStringLiteral("s%1").arg(id);
    });
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] { c->translate_segments(many, "en", "de", model_id); }).message(),
              QStringLiteral("OpenAI не вернул обязательные элементы после точечного повтора: 1, 2, 3, 4, 5, 6, 7, 8, 9, "
                             "10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20"));
    EXPECT_EQ(model.creations().size(), 3u);
    EXPECT_EQ(logs->with_prefix("OPENAI STRUCTURED OUTPUT REPAIR").size(), 2);

    // Without repair rounds: one request, then the error at once, without warning, line or pause.
    logs->clear();
    user_lines.clear();
    const size_t sleeps = clock.sleeps().size();
    EXPECT_THROW(c->translate_segments(many, "en", "de", model_id, "subtitles", 0), OpenAITranslationError);
    EXPECT_EQ(model.creations().size(), 4u);
    EXPECT_TRUE(logs->with_prefix("OPENAI STRUCTURED OUTPUT REPAIR").isEmpty());
    EXPECT_TRUE(user().isEmpty());
    EXPECT_EQ(clock.sleeps().size(), sleeps);
}

TEST_F(OpenAISingleTest, AStopAfterACompleteAnswerIsStillSeen) {
    // The stop arrives as the answer is booked: the request core books it, then honours the stop,
    // with or without repair rounds left.
    bool stopped = false;
    auto stoppable = client([&](OpenAIClientOptions& o) {
        o.cancel_check = [&] { return stopped; };
        o.usage_callback = [&](const QString&, const OpenAIUsage&) { stopped = true; };
    });
    for (const int repair_rounds : {2, 0}) {
        SCOPED_TRACE(repair_rounds);
        stopped = false;
        const size_t before = model.creations().size();
        EXPECT_THROW(stoppable->translate_segments(lines({"one"}), "en", "de", model_id, "subtitles", repair_rounds),
                     OpenAICancelledError);
        EXPECT_EQ(model.creations().size(), before + 1);
    }
}

TEST_F(OpenAISingleTest, StructuredTextGoesInBoundedBatches) {
    EXPECT_EQ(c->translate_structured_text({}, "en", "de", model_id, "youtube_description"), "");
    EXPECT_EQ(c->translate_structured_text("https://a.example #tag 🚀\r\n2024 — 12:30", "en", "de", model_id, "youtube_description"),
              "https://a.example #tag 🚀\n2024 — 12:30");
    EXPECT_TRUE(model.requests().empty());

    QStringList words;
    for (int i = 0; i < 41; ++i) words << QStringLiteral("word%1").arg(i);
    const QString text = words.join(QLatin1Char('\n'));
    const QString translated = c->translate_structured_text(text, "en", "de", model_id, "youtube_description");
    QStringList expected;
    for (const QString& word : words) expected << "de:" + word;
    EXPECT_EQ(translated, expected.join(QLatin1Char('\n')));
    ASSERT_EQ(model.creations().size(), 2u);
    EXPECT_EQ(model.creations()[0].input().size(), 40u);
    EXPECT_EQ(model.creations()[1].input(), Json::parse(R"([{"id": 40, "text": "word40"}])"));

    struct Case {
        std::vector<int> lengths;
        std::vector<size_t> per_request;
    };
    const Case cases[] = {
        {{4000, 4000, 4000, 4000, 4000}, {2, 2, 1}},
        {{4468, 4468}, {2}},
        {{4468, 4469}, {1, 1}},
        {{9000, 1}, {1, 1}},
        {{20000, 5}, {1, 1}},
    };
    for (const Case& t : cases) {
        const size_t before = model.creations().size();
        QStringList long_lines;
        // Ideographs of CJK Extension B: the estimates count characters, not UTF-16 units.
        for (int length : t.lengths) long_lines << astral_text(length, U'\U00020000');
        c->translate_structured_text(long_lines.join(QLatin1Char('\n')), "en", "de", model_id, "subtitles");
        std::vector<size_t> sizes;
        for (size_t i = before; i < model.creations().size(); ++i) sizes.push_back(model.creations()[i].input().size());
        EXPECT_EQ(sizes, t.per_request);
    }

    // The rebuild names the language and purpose in its log line.
    model.configure([](FakeModelOptions& o) {
        o.alter_value = [](const QStringList&, const QString& value) { return value + "\nextra"; };
    });
    EXPECT_EQ(c->translate_structured_text("Hallo", "en", "de", model_id, "youtube_title"), "de:Hallo extra");
    EXPECT_TRUE(logs->with_prefix("OPENAI SEGMENT NEWLINES NORMALIZED").value(0).contains("context=de:youtube_title"));
}

TEST_F(OpenAISingleTest, MetadataPairFitsTitleAndDescription) {
    TranslationPair pair = c->translate_metadata_pair("Best trip", "", "en", "de", model_id, "gpt-5.4-mini");
    EXPECT_EQ(pair.language_code, "de");
    EXPECT_EQ(pair.title, "de:Best trip");
    EXPECT_EQ(pair.description, "");
    EXPECT_FALSE(pair.description_was_shortened);
    EXPECT_EQ(model.creations().size(), 1u);
    pair = c->translate_metadata_pair("Best trip", "   ", "en", "de", model_id, "gpt-5.4-mini");
    EXPECT_EQ(pair.description, "");
    EXPECT_EQ(model.creations().size(), 2u);  // a description of blanks has no segment

    pair = c->translate_metadata_pair("Title", "Line one\nLine two", "en", "de", model_id, "gpt-5.4-mini");
    EXPECT_EQ(pair.description, "de:Line one\nde:Line two");
    EXPECT_EQ(model.creations()[3].model(), "gpt-5.4-mini");
    EXPECT_EQ(model.creations()[3].instructions(),
              OpenAITranslationClient::_translation_instructions("en", "de", "youtube_description"));

    // A long translation is cut to YouTube's limit, then to the guide's.
    model.configure([](FakeModelOptions& o) {
        o.translate = [](const QString& text, const QString&) {
            return text == "Long" ? QString("word ").repeated(24).trimmed() : text;
        };
    });
    pair = c->translate_metadata_pair("Long", "", "en", "de", model_id, model_id);
    EXPECT_TRUE(pair.title_was_shortened);
    EXPECT_LE(code_point_length(pair.title), 99);
    pair = c->translate_metadata_pair("Long", "", "en", "de", model_id, model_id, enabled_guide(60));
    EXPECT_TRUE(pair.title_was_shortened);
    EXPECT_LE(code_point_length(pair.title), 60);
    EXPECT_TRUE(model.creations().back().instructions().contains(style_guide_prompt(enabled_guide(60), "youtube_title")));

    // An empty title fails, after the description was translated.
    const size_t before = model.creations().size();
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] {
                  c->translate_metadata_pair(" \t ", "Body", "en", "de", model_id, model_id);
              }).message(),
              QStringLiteral("OpenAI вернул пустое название для языка de."));
    EXPECT_EQ(model.creations().size(), before + 1);
}

}  // namespace
