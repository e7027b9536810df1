// Translation into many languages per request against the fake model: numbered segments with
// halving and repair, whole texts in groups, and subtitle lines in chunks.

#include "openai_test_fixture.h"

#include "core/base/text_utils.h"
#include "core/style/style_guide.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

using Kind = ModelRequest::Kind;

// Each text carries its own number, so a translation filed under the wrong id shows up: segment 2
// must come back ending in "seg2".
Json rows(int count, const QString& word = QStringLiteral("seg")) {
    Json out = Json::array();
    for (int i = 0; i < count; ++i) out.push_back(Json::object({{"id", i}, {"text", to_utf8(word + QString::number(i))}}));
    return out;
}

// The name differs from the code on purpose. A batch answer begins with "de:" and a
// single-language one with "Name-de:", which lets the tests see which path a text took.
Json targets(const QStringList& codes) {
    Json out = Json::array();
    for (const QString& code : codes) out.push_back(Json::object({{"code", to_utf8(code)}, {"name", to_utf8("Name-" + code)}}));
    return out;
}

// Codes asked for by each multi-language request, and the target named by each single-language one.
QStringList request_shapes(const std::vector<ModelRequest>& requests) {
    // Unlike a bare count, the joined codes also show the order of languages and how a batch was
    // split, as in "de" followed by "fr,es".
    QStringList shapes;
    for (const ModelRequest& request : requests) {
        shapes << (request.schema_name() == "translation_segments" ? "one:" + request.target_language()
                                                                   : request.languages().join(','));
    }
    return shapes;
}

// Edits only the first multi-language answer.
std::function<void(const ModelRequest&, Json&)> first_multi_answer(std::function<void(Json&)> edit) {
    // The flag is shared by all copies of the returned function, so the edit happens once however
    // often the options are copied. Later answers stay intact, and retries can finish.
    auto done = std::make_shared<bool>(false);
    return [edit = std::move(edit), done](const ModelRequest& request, Json& output) {
        if (request.schema_name() != "multi_language_translation_exact" || *done) return;
        *done = true;
        // The edit gets the whole answer, so callers reach into "translations" themselves.
        edit(output);
    };
}

class OpenAIMultiTest : public OpenAIClientTest {
protected:
    // Calls the shared engine directly, below the public operations for texts and subtitles, so no
    // grouping of lines or languages happens first.
    TargetSegmentTexts many(const Json& source, const QStringList& codes, const QString& purpose = QStringLiteral("subtitles")) {
        return c->_translate_segments_many_targets(source, "en", targets(codes), model_id, purpose);
    }
    std::unique_ptr<OpenAITranslationClient> c = client();
    const QString model_id = QStringLiteral("gpt-5.4-nano");
};

TEST_F(OpenAIMultiTest, OneRequestCarriesEveryLanguage) {
    // Without targets there is nothing to ask, and the engine returns before any request.
    EXPECT_TRUE(many(rows(3), {}).empty());
    EXPECT_TRUE(model.requests().empty());
    model.configure([](FakeModelOptions& o) {
        o.alter_value = [](const QStringList&, const QString& value) { return " " + value + " "; };
    });
    const TargetSegmentTexts result = many(rows(3), {"de", "fr", "pt-BR"});
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result.at("pt-BR").at(2), " pt-BR:seg2 ");  // kept as the model wrote it
    ASSERT_EQ(model.creations().size(), 1u);
    const ModelRequest sent = model.creations()[0];
    EXPECT_EQ(sent.schema_name(), "multi_language_translation_exact");
    EXPECT_EQ(sent.input(), Json::object({{"source_language", "en"}, {"targets", targets({"de", "fr", "pt-BR"})}, {"segments", rows(3)}}));
    // The comparison above looks at parsed values. This one fixes the raw text as well: the order
    // of the keys and the spaces after colons and commas.
    EXPECT_TRUE(sent.input_text().startsWith(R"({"source_language": "en", "targets": [{"code": "de", "name": "Name-de"}, )"));
    EXPECT_EQ(sent.schema()["properties"]["translations"],
              OpenAITranslationClient::_exact_segment_map_schema(targets({"de", "fr", "pt-BR"}), 3));
    // Three languages times 12 characters ("seg0", "seg1", "seg2") plus 4096 makes 4132.
    EXPECT_EQ(sent.max_output_tokens(), 3 * 12 + 4096);
    EXPECT_EQ(sent.instructions(),
              "You are a professional YouTube localization translator. Source language: en. Translate naturally and "
              "concisely. Do not merge, split, reorder, omit or duplicate segment IDs. Translate every segment for "
              "every target in the input. Use the target name together with its code to choose the correct "
              "language/region. The output schema already contains one required object for every target code and one "
              "required s0, s1, s2... field for every segment. Fill every field with a non-empty translation and "
              "return only data matching the JSON schema.");

    // Output budgets; an empty row list still asks, and every language is complete without fields.
    Json hundred = Json::array();
    // 100 rows of ten characters for ten languages make 10000, and 4096 on top gives 14096.
    for (int i = 0; i < 100; ++i) hundred.push_back(Json::object({{"id", i}, {"text", "ten chars!"}}));
    many(hundred, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    EXPECT_EQ(model.creations().back().max_output_tokens(), 14096);
    // The smallest case here: ten characters for one language, 10 + 4096 = 4106.
    many(Json::parse(R"([{"id":0,"text":"0123456789"}])"), {"a"});
    EXPECT_EQ(model.creations().back().max_output_tokens(), 4106);
    // The row is 30001 characters long, since its number is appended. Five languages would make
    // 150005 + 4096 = 154101, so the budget is held at its ceiling of 120000.
    many(rows(1, QString(30000, QChar(u'w'))), {"a", "b", "c", "d", "e"});
    EXPECT_EQ(model.creations().back().max_output_tokens(), 120000);
    const TargetSegmentTexts empty = many(Json::array(), {"de", "fr"});
    EXPECT_EQ(empty.keys(), (std::vector<QString>{"de", "fr"}));
    EXPECT_TRUE(empty.at("de").empty());

    const Json guide = [] {
        Json g = STYLE_GUIDE_DEFAULTS();
        g["style_guide_enabled"] = true;
        return g;
    }();
    // An empty source language is written as "auto". The guide text stands between the advice for
    // the purpose and the general rules about segments.
    EXPECT_TRUE(OpenAITranslationClient::_multi_target_instructions("", "youtube_title", guide)
                    .contains("Source language: auto. Translate each source segment as a natural, compelling YouTube "
                              "title for native viewers. Preserve meaning, numbers, proper names, franchise names, "
                              "punctuation intent and emotional intensity. Do not invent facts. " +
                              style_guide_prompt(guide, "youtube_title") + " Translate every segment"));
    // Without a guide the two sentences are joined by one space, so no gap is left where the guide
    // would go.
    EXPECT_TRUE(OpenAITranslationClient::_multi_target_instructions("en", "youtube_description")
                    .contains("will be reinserted by the application. Translate every segment"));
}

TEST_F(OpenAIMultiTest, ACutShortAnswerHalvesTheLanguages) {
    model.configure([](FakeModelOptions& o) { o.incomplete_above_languages = 2; });
    // Three languages exceed the limit of 2. The split puts the smaller half first, one language
    // and then two, and both halves pass. The results are merged, so a segment of "es" can be read
    // as if there had been one request.
    const TargetSegmentTexts result = many(rows(2), {"de", "fr", "es"});
    EXPECT_EQ(request_shapes(model.creations()), (QStringList{"de,fr,es", "de", "fr,es"}));
    EXPECT_EQ(result.at("es").at(1), "es:seg1");
    EXPECT_EQ(user(), QStringList{"OpenAI: пакет на 3 языков остановился по лимиту вывода; уменьшаю пакет автоматически."});

    // One language cut short goes to the one-language translation, under its name, with one repair round.
    model.configure([](FakeModelOptions& o) { o.incomplete_above_languages = 0; });
    // The batch path answers under the code, but this fallback asks by name, hence the prefix
    // "Name-de". The purpose goes along, so the title instructions still apply. The offset 3 below
    // skips the requests of the first part.
    const TargetSegmentTexts single = many(rows(3), {"de"}, "youtube_title");
    EXPECT_EQ(request_shapes(model.creations()).mid(3), (QStringList{"de", "one:Name-de"}));
    EXPECT_EQ(single.at("de").at(0), "Name-de:seg0");
    EXPECT_EQ(model.creations().back().instructions(),
              OpenAITranslationClient::_translation_instructions("en", "Name-de", "youtube_title"));
}

TEST_F(OpenAIMultiTest, AnAnswerWithoutAnyCompleteLanguageIsHalvedToo) {
    model.configure([](FakeModelOptions& o) {
        o.edit_output = first_multi_answer([](Json& output) { output["translations"] = Json::object(); });
    });
    // The answer arrived whole but holds no language. It is split like one cut short, with a
    // different message to the user. The edit is spent after the first answer, so both halves come
    // back complete.
    many(rows(2), {"de", "fr", "es"});
    EXPECT_EQ(request_shapes(model.creations()), (QStringList{"de,fr,es", "de", "fr,es"}));
    EXPECT_EQ(user(), QStringList{"OpenAI: Structured Output не заполнил пакет из 3 языков; повторяю двумя меньшими "
                                  "пакетами, а не по одному языку."});
}

TEST_F(OpenAIMultiTest, SeveralIncompleteLanguagesGetOneRequestOfTheirOwn) {
    model.configure([](FakeModelOptions& o) {
        o.edit_output = first_multi_answer([](Json& output) {
            output["translations"].erase("fr");
            output["translations"]["pt"]["s1"] = "   ";
        });
    });
    // "fr" is absent and "pt" has a blank segment, which counts as missing. With two languages
    // incomplete they share one smaller request, in their original order, instead of going one by
    // one. "pt" is asked again with all its rows, and the three complete languages are kept.
    const TargetSegmentTexts result = many(rows(2), {"de", "fr", "es", "pt", "it"});
    EXPECT_EQ(request_shapes(model.creations()), (QStringList{"de,fr,es,pt,it", "fr,pt"}));
    EXPECT_EQ(result.size(), 5u);
    EXPECT_EQ(result.at("pt").at(1), "pt:seg1");
    EXPECT_EQ(user(), QStringList{"OpenAI: не полностью вернул 2 язык(а/ов); повторяю только их одной уменьшенной пачкой."});
}

TEST_F(OpenAIMultiTest, OneIncompleteLanguageIsRepairedWholeOnItsOwn) {
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
    };
    // Each case damages "es" alone, in a different way, and all must lead to the same repair.
    // Twelve rows make "s11" the last key, so the cases touch the first segment, the last and one
    // between.
    const Case cases[] = {
        {"a missing segment key", [](Json& t) { t["es"].erase("s3"); }},
        {"a blank value", [](Json& t) { t["es"]["s0"] = " \t "; }},
        {"a value of the wrong type", [](Json& t) { t["es"]["s11"] = Json::object({{"x", 1}}); }},
        {"the language missing", [](Json& t) { t.erase("es"); }},
        {"a language that is no map", [](Json& t) { t["es"] = "all of it"; }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const size_t before = model.creations().size();
        user_lines.clear();
        // The hook stored in the model takes its own copy of the function and does not refer back
        // to the loop variable. Configuring anew in each round also brings a fresh flag; otherwise
        // the edit would be spent after the first case.
        auto spoil = t.spoil;
        model.configure([&](FakeModelOptions& o) {
            o.edit_output = first_multi_answer([spoil](Json& output) { spoil(output["translations"]); });
        });
        const TargetSegmentTexts result = many(rows(12), {"de", "fr", "es", "pt", "it"});
        const auto creations = model.creations();
        // One batch and one repair. The fake model keeps requests from earlier cases, so the count
        // is relative.
        ASSERT_EQ(creations.size(), before + 2);
        EXPECT_EQ(creations.back().schema_name(), "translation_segments");
        EXPECT_EQ(creations.back().input(), rows(12));  // every segment, whatever the first answer held
        EXPECT_EQ(result.at("es").size(), 12u);
        // Segment 5 was not damaged in the first three cases, yet it carries the name prefix: the
        // repair replaces the whole language and does not patch single segments. That is also why
        // the message below counts 12.
        EXPECT_EQ(result.at("es").at(5), "Name-es:seg5");
        EXPECT_EQ(result.at("fr").at(5), "fr:seg5");
        EXPECT_EQ(user(), QStringList{"OpenAI: для Name-es не хватило 12 фрагмент(а/ов); повторяю только эти фрагменты."});
    }
}

TEST_F(OpenAIMultiTest, StructuredTextInGroupsOfLanguages) {
    // The three spellings of "de" collapse into the first, the empty and the absent code are
    // dropped, and the blank name of "fr" falls back to its code. Three languages remain, in the
    // order given.
    const Json odd_targets = Json::parse(R"([{"code":"de"},{"code":"DE"},{"code":" de "},{"code":""},{"name":"x"},
                                             {"code":"fr","name":"  "},{"code":" es ","name":" Spanish "}])");
    std::vector<TargetTexts> chunks;
    const auto on_chunk = [&](const TargetTexts& chunk) { chunks.push_back(chunk); };
    EXPECT_TRUE(c->translate_structured_text_many("Hi", "en", Json::array(), model_id, "youtube_title", on_chunk).empty());
    // An empty text still gives an entry for each valid target, holding an empty string. No
    // request is made and the callback does not run.
    const TargetTexts empty = c->translate_structured_text_many("", "en", odd_targets, model_id, "youtube_title", on_chunk);
    EXPECT_EQ(empty.keys(), (std::vector<QString>{"de", "fr", "es"}));
    EXPECT_EQ(empty.at("es"), "");
    // A hashtag and a number leave nothing to translate, so the text is returned without a
    // request. The Windows line break comes back as a plain newline.
    const TargetTexts literal = c->translate_structured_text_many("#tag\r\n2024", "en", odd_targets, model_id, "youtube_title", on_chunk);
    EXPECT_EQ(literal.at("fr"), "#tag\n2024");
    EXPECT_TRUE(model.requests().empty());
    EXPECT_TRUE(chunks.empty());

    const TargetTexts title = c->translate_structured_text_many("Hello 🚀", "en", odd_targets, model_id, "youtube_title", on_chunk);
    EXPECT_EQ(title.at("es"), "es:Hello 🚀");
    EXPECT_EQ(model.creations().at(0).input()["targets"],
              Json::parse(R"([{"code":"de","name":"de"},{"code":"fr","name":"fr"},{"code":"es","name":"Spanish"}])"));

    // Eleven lines of 1000 characters: two languages per description request.
    QStringList paragraph;
    // 999 letters and one digit make 1000 characters a line, so the plan counts 11000, without the
    // line breaks.
    for (int i = 0; i < 11; ++i) paragraph << QString(999, QChar(u'a' + i)) + QString::number(i % 10);
    const QString description = paragraph.join(QLatin1Char('\n'));
    chunks.clear();
    user_lines.clear();
    const TargetTexts five = c->translate_structured_text_many(description, "en", targets({"de", "fr", "es", "pt", "it"}),
                                                               model_id, "youtube_description", on_chunk);
    // Five languages at two a request give groups of 2, 2 and 1, each delivered separately.
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].keys(), (std::vector<QString>{"de", "fr"}));
    EXPECT_EQ(chunks[2].keys(), (std::vector<QString>{"it"}));
    EXPECT_EQ(five.at("it"), *chunks[2].find("it"));
    EXPECT_TRUE(five.at("pt").startsWith("pt:" + QString(999, QChar(u'a')) + "0\npt:"));
    const auto creations = model.creations();
    ASSERT_EQ(creations.size(), 4u);
    // Request 0 belongs to the title above. The other three each carry all 11 segments, because
    // the languages are divided here and not the text.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(creations[i].input()["segments"].size(), 11u);
    EXPECT_EQ(user(), (QStringList{"OpenAI пакетный перевод: 5 языков, 3 надёжных пакет(а/ов), модель gpt-5.4-nano.",
                                   "OpenAI: пакет 1/3 — 2 языков, 11 текстовых фрагмент(а/ов).",
                                   "OpenAI: пакет 1/3 готов и сохранён.",
                                   "OpenAI: пакет 2/3 — 2 языков, 11 текстовых фрагмент(а/ов).",
                                   "OpenAI: пакет 2/3 готов и сохранён.",
                                   "OpenAI: пакет 3/3 — 1 языков, 11 текстовых фрагмент(а/ов).",
                                   "OpenAI: пакет 3/3 готов и сохранён."}));
    EXPECT_EQ(logs->messages(LogLevel::Info, "OPENAI MULTI TARGET PLAN").last(),
              "OPENAI MULTI TARGET PLAN | purpose=youtube_description | model=gpt-5.4-nano | targets=5 | "
              "source_chars=11000 | segments=11 | chunk_size=2 | chunks=3");
}

TEST_F(OpenAIMultiTest, GroupsHandedOverStayWithTheCallerWhenALaterOneFails) {
    QStringList paragraph;
    // Eleven lines of 1000 characters again allow two languages a group, so three languages need
    // two groups.
    for (int i = 0; i < 11; ++i) paragraph << QString(1000, QChar(u'b'));
    const QString description = paragraph.join(QLatin1Char('\n'));
    std::vector<TargetTexts> chunks;
    // The order matters: the first creation is let through and the second gets the 404. The group
    // "de,fr" has been handed over by then, and the error does not take it back.
    model.pass_next(Kind::Create);
    model.fail_next_creation(ScriptedResponse::json(404, Json::parse(R"({"error":{"message":"gone"}})")));
    EXPECT_THROW(c->translate_structured_text_many(description, "en", targets({"de", "fr", "es"}), model_id,
                                                   "youtube_description",
                                                   [&](const TargetTexts& chunk) { chunks.push_back(chunk); }),
                 OpenAIHTTPError);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].keys(), (std::vector<QString>{"de", "fr"}));

    // A stop seen after a group was translated drops that group.
    int answered = 0;
    // The stop turns on with the second answer. The first group was delivered before that; the
    // second is translated but not handed over, so the callback runs once. The hooks refer to the
    // local counter, which has to outlive the client.
    auto stoppable = client([&](OpenAIClientOptions& o) {
        o.cancel_check = [&] { return answered >= 2; };
        o.usage_callback = [&](const QString&, const OpenAIUsage&) { ++answered; };
    });
    chunks.clear();
    EXPECT_THROW(stoppable->translate_structured_text_many(description, "en", targets({"de", "fr", "es"}), model_id,
                                                           "youtube_description",
                                                           [&](const TargetTexts& chunk) { chunks.push_back(chunk); }),
                 OpenAICancelledError);
    EXPECT_EQ(chunks.size(), 1u);
}

TEST_F(OpenAIMultiTest, SubtitleLinesInChunksBackUnderTheirOwnIds) {
    // Here the first spelling is "DE", and it is kept as written: results are filed under "DE",
    // not "de".
    const Json odd_targets = Json::parse(R"([{"code":"DE"},{"code":"de"},{"code":" de "},{"code":""},{"code":"fr","name":"French"}])");
    EXPECT_TRUE(c->translate_subtitle_segments_many({}, "en", Json::array(), model_id).empty());
    // Without lines each valid target still gets an entry with no segments, and neither a request
    // nor a user message is produced.
    const TargetSegmentTexts nothing = c->translate_subtitle_segments_many({}, "en", odd_targets, model_id);
    EXPECT_EQ(nothing.keys(), (std::vector<QString>{"DE", "fr"}));
    EXPECT_TRUE(model.requests().empty());
    EXPECT_TRUE(user().isEmpty());

    std::vector<SubtitleLine> lines;
    // 41 lines are one more than fits in a chunk, which gives 40 and 1. The ids start at 100, so
    // the last line has index 40 and id 140.
    for (int i = 0; i < 41; ++i) lines.push_back({100 + i, QStringLiteral("line %1").arg(i)});
    std::vector<TargetSegmentTexts> chunks;
    const TargetSegmentTexts result = c->translate_subtitle_segments_many(
        lines, "en", odd_targets, model_id, [&](const TargetSegmentTexts& chunk) { chunks.push_back(chunk); });
    EXPECT_EQ(result.at("DE").size(), 41u);
    EXPECT_EQ(result.at("DE").at(140), "DE:line 40");
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].at("fr").keys(), (std::vector<qint64>{140}));
    const auto creations = model.creations();
    ASSERT_EQ(creations.size(), 2u);
    // Rows are numbered from 0 again in each chunk. The last line travels as id 0 and is put back
    // under 140 afterwards, as the checks above show.
    EXPECT_EQ(creations[1].input()["segments"], Json::parse(R"([{"id": 0, "text": "line 40"}])"));
    EXPECT_EQ(creations[0].input()["targets"], Json::parse(R"([{"code":"DE","name":"DE"},{"code":"fr","name":"French"}])"));
    EXPECT_EQ(creations[0].instructions(), OpenAITranslationClient::_multi_target_instructions("en", "subtitles"));
    EXPECT_EQ(user(), (QStringList{"OpenAI SRT: 41 сегментов × 2 языков, исходник разбит на 2 безопасных пакет(а/ов).",
                                   "OpenAI SRT: пакет 1/2 готов.", "OpenAI SRT: пакет 2/2 готов."}));

    // Long lines: two of 3000 characters to a chunk (a third would make 9096), a line of 12000 alone;
    // a repeated id keeps the translation processed last. Characters outside the Basic Multilingual
    // Plane count one each.
    std::vector<SubtitleLine> long_lines{{1, astral_text(3000, U'\U0001F600')}, {2, astral_text(3000, U'\U00020000')},
                                         {3, astral_text(3000, U'\U0001F680')}, {4, astral_text(12000, U'\U00020001')},
                                         {3, QStringLiteral("again")}};
    const TargetSegmentTexts long_result = c->translate_subtitle_segments_many(long_lines, "en", targets({"de"}), model_id);
    std::vector<size_t> sizes;
    // Starts at 2 to skip the two requests of the 41-line call.
    for (size_t i = 2; i < model.creations().size(); ++i) sizes.push_back(model.creations()[i].input()["segments"].size());
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 1, 1, 1}));
    EXPECT_EQ(long_result.at("de").at(3), "de:again");
}

// A client whose multi-language engine leaves lines out, so the subtitle operation's own check runs.
class ForgetfulClient : public OpenAITranslationClient {
public:
    using OpenAITranslationClient::OpenAITranslationClient;
    // Answers without the fake model and reports no error of its own, so the gaps travel up to the
    // caller. Row ids are positions within the chunk, not the ids of the subtitle lines.
    TargetSegmentTexts _translate_segments_many_targets(const Json& source_rows, const QString&, const Json& targets,
                                                        const QString&, const QString&, const Json&) override {
        TargetSegmentTexts out;
        for (const Json& target : targets) {
            SegmentTexts texts;
            for (const Json& row : source_rows) {
                const qint64 position = row["id"].get<qint64>();
                // "de" loses two scattered segments and "fr" loses everything from 20 on; other
                // languages stay complete.
                if (target["code"] == "de" && (position == 5 || position == 9)) continue;
                if (target["code"] == "fr" && position >= 20) continue;
                texts.set(position, QStringLiteral("x"));
            }
            // An incomplete language is still entered, so the caller has to look at segments and
            // not just at which languages are present.
            out.set(from_utf8(target["code"].get<std::string>()), texts);
        }
        return out;
    }
};

TEST_F(OpenAIMultiTest, SubtitleLinesStillMissingFailTheCall) {
    ForgetfulClient forgetful(QStringLiteral("sk-test"), options());
    std::vector<SubtitleLine> lines;
    // 35 lines fit in one chunk and their ids start at 0, so the positions left out above are also
    // the ids in the message.
    for (int i = 0; i < 35; ++i) lines.push_back({i, QStringLiteral("line")});
    // The languages were asked as fr, de, es, yet the message lists "de" before "fr" and leaves
    // out the complete "es". "fr" lacks 15 lines, 20 to 34, and just the first ten are named.
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] {
                  forgetful.translate_subtitle_segments_many(lines, "en", targets({"fr", "de", "es"}), model_id);
              }).message(),
              QStringLiteral("OpenAI SRT не вернул все обязательные сегменты: de: 5,9; fr: 20,21,22,23,24,25,26,27,28,29"));
}

}  // namespace
