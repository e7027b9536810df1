// Languages per multi-language request, the segment-map answer schema, and prices.

#include "openai_test_fixture.h"

#include "core/providers/openai/openai_costs.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

// Calls the helpers directly and compares exact results: static functions of the translation
// client for batch size and schema, free functions for price and money text. No test here sends a
// request or shares state with another, so their order does not matter. A price goes from model
// name to an optional amount and on to text, where an empty amount means the model has no known
// price.
TEST(OpenAISizing, LanguagesPerRequest) {
    struct Case {
        qint64 chars;
        qint64 segments;
        const char* purpose;
        int size;
    };
    // The purpose sets the ceiling: with a tiny load youtube_title allows 100 languages and
    // subtitles 20. It is matched with exact case, so YouTube_Title gets 20 as well. Zero and
    // negative counts give the full ceiling, and the heaviest loads here still yield 1 or 2, not
    // 0. The rows with 10000 and 10774 characters bracket a step from 3 to 2.
    const Case cases[] = {
        {60, 1, "youtube_title", 100},         {400, 10, "youtube_title", 61},
        {0, 0, "youtube_title", 100},          {-5, -1, "youtube_title", 100},
        {40000, 10, "youtube_title", 1},       {2000, 30, "youtube_description", 12},
        {5000, 80, "youtube_description", 5},  {40000, 400, "youtube_description", 2},
        {10000, 1, "youtube_description", 3},  {10774, 1, "youtube_description", 2},
        {100, 2, "subtitles", 20},             {100, 2, "YouTube_Title", 20},
        {4000, 100, "subtitles", 6},           {90000, 1, "other", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.chars) + " chars, " + std::to_string(c.segments) + " segments, " + c.purpose);
        EXPECT_EQ(OpenAITranslationClient::_multi_target_chunk_size(c.chars, c.segments, QString::fromLatin1(c.purpose)), c.size);
    }
}

TEST(OpenAISizing, SegmentMapSchema) {
    const Json targets = Json::parse(R"([{"code":"de","name":"German"},{"code":"pt-BR"},{"code":"de"}])");
    const Json schema = OpenAITranslationClient::_exact_segment_map_schema(targets, 11);
    std::vector<std::string> keys;
    for (int i = 0; i < 11; ++i) keys.push_back("s" + std::to_string(i));
    Json language = Json::object();
    language["type"] = "object";
    Json properties = Json::object();
    for (const auto& key : keys) properties[key] = Json::object({{"type", "string"}});
    language["properties"] = properties;
    language["required"] = keys;
    language["additionalProperties"] = false;
    Json expected = Json::object();
    expected["type"] = "object";
    expected["properties"] = Json::object({{"de", language}, {"pt-BR", language}});
    // A repeated code stays twice in required, although properties, being keyed by code, holds it
    // once.
    expected["required"] = Json::array({"de", "pt-BR", "de"});
    expected["additionalProperties"] = false;
    EXPECT_EQ(schema.dump(), expected.dump());  // key order included: s10 follows s9

    EXPECT_EQ(OpenAITranslationClient::_exact_segment_map_schema(Json::array(), 3).dump(),
              R"({"type":"object","properties":{},"required":[],"additionalProperties":false})");
    // A language with zero segments still gets a closed object: nothing required, no extra keys
    // allowed.
    EXPECT_EQ(OpenAITranslationClient::_exact_segment_map_schema(Json::parse(R"([{"code":"fr"}])"), 0)["properties"]["fr"].dump(),
              R"({"type":"object","properties":{},"required":[],"additionalProperties":false})");
}

TEST(OpenAICosts, PricesAndMoneyText) {
    const auto cost = [](const char* model, qint64 in, qint64 out) {
        return estimate_openai_text_cost_usd(QString::fromLatin1(model), in, out);
    };
    EXPECT_DOUBLE_EQ(*cost("gpt-5.4-mini", 10000, 2000), 0.0165);
    EXPECT_DOUBLE_EQ(*cost("gpt-5.6-sol", 1000, 500), 0.014);
    EXPECT_DOUBLE_EQ(*cost("  gpt-5.6-sol ", 1000, 500), 0.014);
    // A dated name is priced as its base model, here 0.2 dollars per million input tokens. The
    // nanox name below shows that a matching prefix alone is not enough.
    EXPECT_DOUBLE_EQ(*cost("gpt-5.4-nano-2026-01-15", 1000000, 0), 0.2);
    EXPECT_DOUBLE_EQ(*cost("gpt-5.4-nano", -5, 0), 0.0);
    EXPECT_FALSE(cost("gpt-5.4-nanox", 1, 1).has_value());
    EXPECT_FALSE(cost("gpt-4o", 1, 1).has_value());
    EXPECT_EQ(_base_model(QStringLiteral("gpt-5.6-terra-preview")), "gpt-5.6-terra");
    EXPECT_EQ(_base_model(QStringLiteral(" other ")), "other");

    struct Money {
        std::optional<double> value;
        const char* text;
    };
    // Decimals grow as the amount shrinks: four from 0.01, five from 0.0001, six below that.
    // Negative amounts print as zero.
    const Money cases[] = {{0.00005, "$0.000050"}, {0.0001, "$0.00010"}, {0.005, "$0.00500"}, {0.01, "$0.0100"},
                           {1.23456, "$1.2346"},   {-3.0, "$0.000000"}, {0.0, "$0.000000"}, {std::nullopt, "—"}};
    for (const Money& m : cases) EXPECT_EQ(format_usd(m.value), QString::fromUtf8(m.text));
    EXPECT_EQ(format_usd(cost("gpt-4o", 1, 1)), "—");
    EXPECT_EQ(OPENAI_BILLING_URL, openai_billing_url());
}

}  // namespace
