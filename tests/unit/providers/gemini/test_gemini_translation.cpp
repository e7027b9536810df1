// Gemini translation against the fake model: one text into one language, and a title with its
// description into many languages with halving.

#include "gemini_test_fixture.h"

#include "core/style/style_guide.h"

using namespace vorlenta;
using namespace vorlenta::gemini;
using namespace vorlenta::testing;

namespace {

// Gives the name a "Lang " prefix, so {"de"} becomes [{"code":"de","name":"Lang de"}] and a code
// can't be mistaken for a name in a request.
Json targets(std::initializer_list<const char*> codes) {
    Json out = Json::array();
    for (const char* code : codes) out.push_back(Json::object({{"code", code}, {"name", std::string("Lang ") + code}}));
    return out;
}

// Starts from the defaults and changes just the switch and the title limit, so the rest of the
// guide stays as the library defines it.
Json enabled_guide(int title_limit) {
    Json guide = STYLE_GUIDE_DEFAULTS();
    guide["style_guide_enabled"] = true;
    guide["style_guide_title_max_chars"] = title_limit;
    return guide;
}

// An edit of the answers whose input is a batch (it has "targets") or a single text (it has "segments").
std::function<void(const ModelRequest&, Json&)> edit_batches(std::function<void(Json&)> edit) {
    // The edit is moved into the returned closure, because that closure is stored in the fake
    // model's options and runs later, when an answer is built. A request for a single text passes
    // through unedited.
    return [edit = std::move(edit)](const ModelRequest& request, Json& output) {
        if (request.input().contains("targets")) edit(output);
    };
}

// googletest builds a new fixture object for every test, so a client isn't shared between tests.
// Options set through model.configure do last within a test, which is why later blocks clear or
// replace what earlier ones set.
class GeminiTranslationTest : public GeminiClientTest {
protected:
    // Writes the request history as short strings in sending order: a batch becomes its number of
    // targets, a single text becomes "one:" and its language. A batch of five that falls to single
    // texts is thus readable as "5", "1", "one:de".
    QStringList shapes() {
        QStringList out;
        for (const ModelRequest& request : model.creations()) {
            const Json input = request.input();
            out << (input.contains("targets") ? QString::number(input["targets"].size())
                                              : QStringLiteral("one:") + request.target_language());
        }
        return out;
    }
    // The initializer runs after the base class is constructed, so client() can rely on the base's
    // members.
    std::unique_ptr<GeminiTranslationClient> c = client();
};

// ---- One text -------------------------------------------------------------------------------------------

TEST_F(GeminiTranslationTest, OnlySegmentsAreSentAndTheLayoutComesBack) {
    // Text with no words to translate, whether empty or made of links, hashtags, emoji and digits,
    // is returned without asking the model. It comes back untouched, so the \r\n below survives
    // here.
    EXPECT_EQ(c->translate_structured_text(QString(), "en", "de"), "");
    EXPECT_EQ(c->translate_structured_text("https://a.example #tag 🚀 2024", "en", "de"), "https://a.example #tag 🚀 2024");
    EXPECT_EQ(c->translate_structured_text("2024\r\n— 12:30", "en", "de"), "2024\r\n— 12:30");
    EXPECT_TRUE(model.requests().empty());

    // Once something is translated the text is rebuilt line by line, and \r\n becomes \n. The fake
    // model puts the language code before every segment, so the two "de:" marks show two segments,
    // and the link, which has no mark, was put back from the source.
    EXPECT_EQ(c->translate_structured_text("Hello\r\nWorld https://x.example", "", "de", "gemini-3.5-flash"),
              "de:Hello\nde:World https://x.example");
    const ModelRequest sent = model.creations().at(0);
    EXPECT_EQ(sent.path_model, "gemini-3.5-flash");
    // Compared as raw text, so key order and spacing count too. The ids are numbers here, while
    // the answer is keyed "s0", "s1" and so on.
    EXPECT_EQ(sent.input_text(), R"({"segments": [{"id": 0, "text": "Hello"}, {"id": 1, "text": "World"}]})");
    // The segment schema is built for the exact number of segments sent, here two, and no other
    // top-level key is allowed.
    EXPECT_EQ(sent.schema(), Json::object({{"type", "object"},
                                           {"properties", {{"segments", gemini::_exact_segment_schema(2)}}},
                                           {"required", Json::array({"segments"})},
                                           {"additionalProperties", false}}));
    // An empty source language is written as "auto". The comparison is exact, including the two
    // spaces after "do not add facts."
    EXPECT_EQ(sent.instructions(),
              "You are a professional YouTube localization translator. Source language: auto. Target language/code: de. "
              "Translate naturally for native viewers. Preserve meaning and tone and do not add facts.  Translate every "
              "input segment exactly once. Do not merge, split, reorder, omit or duplicate IDs. Application "
              "placeholders/tokens inside a segment must be preserved exactly.");
    // A short text gets 2048 tokens; the next test shows the budget growing with length up to
    // 65536.
    EXPECT_EQ(sent.max_output_tokens(), 2048);
}

// Four calls with the same title differ in purpose and guide, so a difference in the instructions
// can come from nothing else.
TEST_F(GeminiTranslationTest, PurposesGuidesAndTheOutputBudget) {
    c->translate_structured_text("Title", "en", "de", GEMINI_DEFAULT_MODEL, "youtube_title");
    c->translate_structured_text("Title", "en", "de", GEMINI_DEFAULT_MODEL, "YouTube_Title", enabled_guide(60));
    c->translate_structured_text("Title", "en", "de", GEMINI_DEFAULT_MODEL, "youtube_title_quality_repair");
    c->translate_structured_text("Title", "en", "de", GEMINI_DEFAULT_MODEL, "youtube_description_quality_repair");
    // This is a copy of the first four requests, indexed in call order. The two calls further down
    // need a new model.creations(), at positions 4 and 5.
    const auto creations = model.creations();
    EXPECT_TRUE(creations[0].instructions().contains(". Translate as a natural, compelling YouTube title."));
    // The purpose picks the instruction by its exact spelling; the guide reads it case-folded.
    EXPECT_TRUE(creations[1].instructions().contains("Translate naturally for native viewers."));
    EXPECT_TRUE(creations[1].instructions().contains("CHANNEL STYLE GUIDE"));
    // The limit of 60 given to enabled_guide reaches the prompt as a wish; in a batch the returned
    // title is also cut to it, as the last test checks.
    EXPECT_TRUE(creations[1].instructions().contains("Keep the final title at or below 60 characters when practical."));
    EXPECT_TRUE(creations[2].instructions().contains("QUALITY REPAIR: translate the natural-language words fully"));
    EXPECT_TRUE(creations[3].instructions().contains("QUALITY REPAIR: translate every natural-language sentence"));
    EXPECT_TRUE(creations[0].instructions().contains("Source language: en."));

    // 1000 letters ask for 3524 tokens, above the 2048 of a short text, while 30000 letters run
    // into the ceiling of 65536.
    c->translate_structured_text(QString(1000, u'a'), "en", "de");
    c->translate_structured_text(QString(30000, u'b'), "en", "de");
    EXPECT_EQ(model.creations()[4].max_output_tokens(), 3524);
    EXPECT_EQ(model.creations()[5].max_output_tokens(), 65536);
}

TEST_F(GeminiTranslationTest, EverySegmentMustComeBack) {
    // Two of the three segments are missing, and the error names the first one in order, s1.
    model.configure([](FakeModelOptions& o) { o.leave_out_segment_keys = {"s1", "s2"}; });
    EXPECT_EQ(expect_error<GeminiTranslationError>([&] { c->translate_structured_text("One\nTwo\nThree", "en", "de"); }).message(),
              "Gemini не вернул обязательный сегмент s1.");
    // The omission has to be cleared first, or s1 would still be missing. Spaces around a
    // translated segment are kept, and a key that was never asked for, s9, is ignored.
    model.configure([](FakeModelOptions& o) {
        o.leave_out_segment_keys.clear();
        o.edit_output = [](const ModelRequest&, Json& output) {
            output["segments"]["s0"] = "  eins  ";
            output["segments"]["s9"] = "extra";
        };
    });
    EXPECT_EQ(c->translate_structured_text("One\nTwo", "en", "de"), "  eins  \nde:Two");
    // This replaces the previous edit. A segment of pure whitespace counts as missing, just like
    // an absent key.
    model.configure([](FakeModelOptions& o) { o.edit_output = [](const ModelRequest&, Json& output) { output["segments"]["s1"] = " \t"; }; });
    EXPECT_EQ(expect_error<GeminiTranslationError>([&] { c->translate_structured_text("One\nTwo", "en", "de"); }).message(),
              "Gemini не вернул обязательный сегмент s1.");
    // When the map itself has the wrong type there is no segment to name, so the message is a
    // different one.
    model.configure([](FakeModelOptions& o) { o.edit_output = [](const ModelRequest&, Json& output) { output["segments"] = "no"; }; });
    EXPECT_EQ(expect_error<GeminiTranslationError>([&] { c->translate_structured_text("One", "en", "de"); }).message(),
              "Gemini не вернул обязательную карту сегментов.");

    // A translation with a line break of its own is flattened onto its line.
    LogCapture openai_logs(QStringLiteral("vorlenta_core.openai"));
    model.configure([](FakeModelOptions& o) {
        o.edit_output = [](const ModelRequest&, Json& output) { output["segments"]["s0"] = "Ein\nTitel"; };
    });
    EXPECT_EQ(c->translate_structured_text("A title", "en", "de", GEMINI_DEFAULT_MODEL, "youtube_title"), "Ein Titel");
    // The flattening is logged under the openai logger, hence the separate capture; the context
    // tells provider, language and purpose apart.
    EXPECT_EQ(openai_logs->with_prefix("OPENAI SEGMENT NEWLINES NORMALIZED"),
              QStringList{"OPENAI SEGMENT NEWLINES NORMALIZED | context=gemini:de:youtube_title | invented_newlines=1"});
}

// ---- Many languages --------------------------------------------------------------------------------------

TEST_F(GeminiTranslationTest, OneRequestCarriesEveryTarget) {
    // With no usable target, because the list is empty or its codes are blank or absent, the
    // result is empty and neither the model nor the user hears of the call.
    EXPECT_TRUE(c->translate_metadata_many_same_model("T", "D", "en", Json::array()).empty());
    EXPECT_TRUE(c->translate_metadata_many_same_model("T", "D", "en", Json::parse(R"([{"code":" "},{"name":"x"}])")).empty());
    EXPECT_TRUE(model.requests().empty());
    EXPECT_TRUE(user().isEmpty());

    // Codes are trimmed and compared without case, and the first spelling wins: "DE" is dropped
    // along with its name "X", so "de" falls back to its code as its name. The empty code is
    // skipped, leaving two targets of four.
    const openai::TargetPairs pairs = c->translate_metadata_many_same_model(
        "Big trip", "Line one\nhttps://x.example #trip", "", Json::parse(R"([{"code":"de"},{"code":"DE","name":"X"},{"code":""},
                                                                           {"code":" pt-BR ","name":" Português "}])"),
        "gemini-3.5-flash");
    EXPECT_EQ(pairs.keys(), (std::vector<QString>{"de", "pt-BR"}));
    EXPECT_EQ(pairs.at("pt-BR"), (TranslationPair{"pt-BR", "pt-BR:Big trip", "pt-BR:Line one\nhttps://x.example #trip", false,
                                                  false, "gemini", "gemini", "gemini-3.5-flash", "gemini-3.5-flash"}));
    const ModelRequest sent = model.creations().at(0);
    // Title and description number their segments separately, both from 0. The second description
    // line is just a link and a hashtag, so it isn't sent, yet it is present in the pair above.
    EXPECT_EQ(sent.input(), Json::parse(R"({"source_language":"auto","targets":[{"code":"de","name":"de"},
        {"code":"pt-BR","name":"Português"}],"title_segments":[{"id":0,"text":"Big trip"}],
        "description_segments":[{"id":0,"text":"Line one"}]})"));
    EXPECT_EQ(sent.languages(), (QStringList{"de", "pt-BR"}));
    // The schema nests an object under every language code, so a target is found in the answer by
    // key and not by position.
    const Json target_schema = sent.schema()["properties"]["translations"]["properties"]["pt-BR"];
    EXPECT_EQ(target_schema["properties"]["title"], gemini::_exact_segment_schema(1));
    EXPECT_EQ(target_schema["required"], Json::array({"title", "description"}));
    EXPECT_TRUE(sent.instructions().startsWith("You are a professional YouTube localization translator. Source language: auto. "
                                               "Translate every title segment"));
    EXPECT_TRUE(sent.instructions().endsWith("Preserve application placeholders exactly. Use both target code and target name "
                                             "to choose the correct regional language. Return only schema-valid JSON."));
    // "Big trip" and "Line one" have 8 characters each, so 16 are counted for each of 2 targets:
    // 4096 + 32 = 4128. The link and the hashtag add nothing.
    EXPECT_EQ(sent.max_output_tokens(), 4096 + 16 * 2);
    EXPECT_EQ(user(), QStringList{"Gemini: перевожу метаданные сразу для 2 язык(а/ов) через gemini-3.5-flash."});

    // A description without letters is carried as it is, and still asked for as an empty map.
    const openai::TargetPairs literal = c->translate_metadata_many_same_model("Trip", "https://x.example\r\n#tag", "en", targets({"de"}), "");
    // Unlike a single text without words, which keeps its \r\n, a description carried through a
    // batch has its line breaks turned into \n.
    EXPECT_EQ(literal.at("de").description, "https://x.example\n#tag");
    // The pair records the model name as the caller passed it, even when it is empty and the
    // request itself went to the default model.
    EXPECT_EQ(literal.at("de").title_model_used, "");
    EXPECT_EQ(model.creations().at(1).path_model, GEMINI_DEFAULT_MODEL);
    EXPECT_EQ(model.creations().at(1).input()["description_segments"], Json::array());
    EXPECT_EQ(model.creations().at(1).max_output_tokens(), 4096 + 4);
}

// The batch budget is 4096 plus the segment characters times the targets, with a ceiling: 1000 * 2
// gives 6096, and 20000 * 4 would give 84096 but stops at 65536. The middle call has no segment
// text and still adds 1. It is sent all the same, unlike a single text without words.
TEST_F(GeminiTranslationTest, OutputBudgetOfABatch) {
    c->translate_metadata_many_same_model(QString(400, u'a'), QString(600, u'b'), "en", targets({"de", "fr"}));
    c->translate_metadata_many_same_model("123", "https://x.example", "en", targets({"de"}));
    c->translate_metadata_many_same_model(QString(10000, u'a'), QString(10000, u'b'), "en", targets({"de", "fr", "es", "it"}));
    EXPECT_EQ(model.creations()[0].max_output_tokens(), 6096);
    EXPECT_EQ(model.creations()[1].max_output_tokens(), 4097);
    EXPECT_EQ(model.creations()[2].max_output_tokens(), 65536);
}

TEST_F(GeminiTranslationTest, UnreadableAnswersHalveTheBatchDownToSingleTexts) {
    // Batches of more than one language now get unreadable JSON, while a batch of one still
    // succeeds, so the splitting stops at one language and no single-text request appears.
    model.configure([](FakeModelOptions& o) { o.broken_json_above_languages = 1; });
    const openai::TargetPairs pairs =
        c->translate_metadata_many_same_model("Trip", "Desc", "en", targets({"a1", "b2", "c3", "d4", "e5"}));
    EXPECT_EQ(pairs.keys(), (std::vector<QString>{"a1", "b2", "c3", "d4", "e5"}));
    EXPECT_EQ(pairs.at("d4").title, "d4:Trip");
    // Each broken batch is asked once more by the request itself before it is split.
    EXPECT_EQ(shapes(), (QStringList{"5", "5", "2", "2", "1", "1", "3", "3", "1", "2", "2", "1", "1"}));
    // One warning per split, in the order of the work: the smaller half goes left and is finished
    // before the right one starts. So 5 becomes 2 and 3, the 2 is split first, then the 3 into 1
    // and 2, and that 2 last.
    EXPECT_EQ(logs->messages(LogLevel::Warning, "GEMINI STRUCTURED JSON SPLIT"),
              (QStringList{"GEMINI STRUCTURED JSON SPLIT | model=gemini-3.5-flash-lite | targets=5 | left=2 | right=3",
                           "GEMINI STRUCTURED JSON SPLIT | model=gemini-3.5-flash-lite | targets=2 | left=1 | right=1",
                           "GEMINI STRUCTURED JSON SPLIT | model=gemini-3.5-flash-lite | targets=3 | left=1 | right=2",
                           "GEMINI STRUCTURED JSON SPLIT | model=gemini-3.5-flash-lite | targets=2 | left=1 | right=1"}));
    EXPECT_TRUE(user().contains("Gemini: пакет на 5 языка не собрался в JSON; делю его на меньшие пакеты вместо отключения "
                                "Gemini целиком."));

    // A single language that still breaks is translated text by text; an empty description costs nothing.
    model.configure([](FakeModelOptions& o) { o.broken_json_above_languages = 0; });
    // The history holds the requests of the first part too, so its length is kept to cut them off
    // below.
    const size_t before = model.creations().size();
    const openai::TargetPairs single = c->translate_metadata_many_same_model("Trip", "", "en", targets({"de"}), "m-1",
                                                                             enabled_guide(60));
    // The pair built from single texts looks the same as one from a batch, including the model
    // name "m-1".
    EXPECT_EQ(single.at("de"), (TranslationPair{"de", "de:Trip", "", false, false, "gemini", "gemini", "m-1", "m-1"}));
    // The batch of one is tried twice, then the title is sent alone. The empty description causes
    // no request, so the title is the last one recorded.
    EXPECT_EQ(shapes().mid(static_cast<qsizetype>(before)), (QStringList{"1", "1", "one:de"}));
    EXPECT_TRUE(model.creations().back().instructions().contains("Translate as a natural, compelling YouTube title."));
    model.configure([](FakeModelOptions& o) { o.broken_json_above_languages = 0; });
    // With a description present the last request is the description's, which shows that it
    // follows the title and uses the general instruction.
    c->translate_metadata_many_same_model("Trip", "Desc", "en", targets({"de"}));
    EXPECT_TRUE(model.creations().back().instructions().contains("Translate naturally for native viewers."));

    // An empty title is refused there as in a batch.
    EXPECT_EQ(expect_error<GeminiTranslationError>([&] { c->translate_metadata_many_same_model(" ", "Desc", "en", targets({"de"})); })
                  .message(),
              "Gemini вернул пустой заголовок для de.");

    // Other failures are not split.
    model.fail_next_creation(gemini_error(403, "PERMISSION_DENIED", "no"));
    // A refused key says nothing about the batch size, so the error leaves the call as
    // GeminiAuthError and the two languages aren't tried one by one.
    EXPECT_THROW(c->translate_metadata_many_same_model("Trip", "Desc", "en", targets({"de", "fr"})), GeminiAuthError);
}

// One bad target fails the whole call: in the cases below "es" is answered properly, yet no
// partial result is returned.
TEST_F(GeminiTranslationTest, EveryTargetIsCheckedAndFitted) {
    struct Case {
        std::function<void(Json&)> edit;
        QString message;
    };
    // The cases go wrong at different depths of the answer: a language absent, a part of the wrong
    // type, a segment absent or blank, and finally the outer object itself. The message names the
    // language wherever one is known.
    const Case cases[] = {
        {[](Json& o) { o["translations"].erase("fr"); }, "Gemini не вернул перевод для fr."},
        {[](Json& o) { o["translations"]["de"]["description"] = "text"; }, "Gemini вернул неполные метаданные для de."},
        {[](Json& o) { o["translations"]["fr"]["title"].erase("s0"); }, "Gemini пропустил обязательный сегмент для fr."},
        {[](Json& o) { o["translations"]["de"]["description"]["s0"] = "  "; }, "Gemini пропустил обязательный сегмент для de."},
        {[](Json& o) { o["translations"] = Json::array(); }, "Gemini не вернул объект translations."},
    };
    for (const Case& k : cases) {
        model.configure([&](FakeModelOptions& o) { o.edit_output = edit_batches(k.edit); });
        EXPECT_EQ(expect_error<GeminiTranslationError>([&] {
                      c->translate_metadata_many_same_model("Trip", "Desc", "en", targets({"de", "fr", "es"}));
                  }).message(),
                  k.message);
    }
    // Without this the last case's edit would still replace "translations" by an array, and the
    // calls below would fail for that reason.
    model.configure([](FakeModelOptions& o) { o.edit_output = {}; });
    EXPECT_EQ(expect_error<GeminiTranslationError>([&] { c->translate_metadata_many_same_model("", "Desc", "en", targets({"de"})); })
                  .message(),
              "Gemini вернул пустой заголовок для de.");

    // The fake's "de:" makes 120 characters out of 117, which is over the limit of 99 that applies
    // without a guide.
    const openai::TargetPairs long_title =
        c->translate_metadata_many_same_model(QString(117, u'x'), "Desc", "en", targets({"de"}));
    EXPECT_LE(long_title.at("de").title.size(), 99);
    EXPECT_TRUE(long_title.at("de").title_was_shortened);
    // The title has 71 characters, 74 with "de:". That is under 99, so only the guide's 60 can
    // cause the shortening.
    const openai::TargetPairs styled = c->translate_metadata_many_same_model(
        QStringLiteral("Seventy characters of a title that fits YouTube but not the guide of 60"), "Desc", "en",
        targets({"de"}), GEMINI_DEFAULT_MODEL, enabled_guide(60));
    EXPECT_LE(styled.at("de").title.size(), 60);
    EXPECT_TRUE(styled.at("de").title_was_shortened);
}

}  // namespace
