/*
 * Runs tables of language codes through the routing functions and compares the results with fixed
 * answers: base code, base for copying, value tier, provider route and the choice to go through
 * English. Three parameterised suites share one row type, the bridge suite has its own, and the
 * INSTANTIATE_TEST_SUITE_P blocks feed the rows to the TEST_P bodies. The tier sets are also
 * compared with a JSON fixture and with each other, so moving a base to another tier means
 * changing the sets, the fixture and the rows here together.
 */
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>

#include "core/languages/language_routing.h"
#include "support/fixture_json.h"

using namespace vorlenta;

namespace {

// What expected holds depends on the suite: a base code, a copy base or a tier name.
struct CodeCase {
    QString code;
    QString expected;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CodeCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << '"' << c.code.toStdString() << '"';
}

}  // namespace

class BaseCodes : public ::testing::TestWithParam<CodeCase> {};

// The base is what stands before the first '-' or '_', trimmed and lowercased, and a legacy code
// is then swapped for its current one: "IN_XX" gives "in", then "id".
TEST_P(BaseCodes, Reduce) {
    EXPECT_EQ(base_language_code(GetParam().code), GetParam().expected);
}

// "iwx" stays as it is because a legacy code must match the whole base, not a prefix. "-x" has
// nothing before the separator and so gives an empty base, the same result as blank or null input.
// "ÉN-us" needs lowercasing beyond ASCII.
INSTANTIATE_TEST_SUITE_P(Cases, BaseCodes,
                         ::testing::Values(CodeCase{"pt-BR", "pt"}, CodeCase{"zh-Hant", "zh"},
                                         CodeCase{"zh_Hant", "zh"}, CodeCase{"  IW ", "he"},
                                         CodeCase{"in-ID", "id"}, CodeCase{"IN_XX", "id"},
                                         CodeCase{"jw", "jv"}, CodeCase{"fil", "fil"},
                                         CodeCase{"FIL-PH", "fil"}, CodeCase{"english", "english"},
                                         CodeCase{"iwx", "iwx"}, CodeCase{"-x", ""}, CodeCase{"", ""},
                                         CodeCase{QString(), ""}, CodeCase{" \t ", ""},
                                         CodeCase{"ÉN-us", "én"}));

class CopyBases : public ::testing::TestWithParam<CodeCase> {};

// Codes other than Chinese give their plain base, while Chinese ones keep a script.
TEST_P(CopyBases, KeepChineseScriptsApart) {
    EXPECT_EQ(copy_language_base(GetParam().code), GetParam().expected);
}

// Plain "zh" counts as simplified, and the regions TW, HK and MO imply the traditional script. A
// script that is written out wins over the region: "zh-Hans-HK" stays "zh-hans" although "zh-hk"
// alone gives "zh-hant".
INSTANTIATE_TEST_SUITE_P(Cases, CopyBases,
                         ::testing::Values(CodeCase{"pt-BR", "pt"}, CodeCase{" IW ", "he"}, CodeCase{"", ""},
                                         CodeCase{"zh", "zh-hans"}, CodeCase{"zh-CN", "zh-hans"},
                                         CodeCase{"ZH_Hans", "zh-hans"}, CodeCase{"zh-Hans-HK", "zh-hans"},
                                         CodeCase{"zh-Hant", "zh-hant"}, CodeCase{"zh-TW", "zh-hant"},
                                         CodeCase{"zh-hk", "zh-hant"}, CodeCase{"zh-MO", "zh-hant"},
                                         CodeCase{"zh-Hant-SG", "zh-hant"}));

class Tiers : public ::testing::TestWithParam<CodeCase> {};

TEST_P(Tiers, ByBaseCode) {
    EXPECT_EQ(language_value_tier(GetParam().code), GetParam().expected);
    // The name never changes the tier.
    EXPECT_EQ(language_value_tier(GetParam().code, "English"), GetParam().expected);
    EXPECT_EQ(language_value_tier(GetParam().code, "Суахили"), GetParam().expected);
}

// Legacy codes are converted before the tier is chosen, so "iw" lands in reach as "he". "tl" is
// not treated as "fil": the first is long_tail, the second reach. Empty and unknown codes fall
// through to long_tail.
INSTANTIATE_TEST_SUITE_P(Cases, Tiers,
                         ::testing::Values(CodeCase{"en-US", "premium"}, CodeCase{"nb", "premium"},
                                         CodeCase{"no", "premium"}, CodeCase{"DE_at", "premium"},
                                         CodeCase{"pt-BR", "reach"}, CodeCase{"fil", "reach"},
                                         CodeCase{"iw", "reach"}, CodeCase{"in", "reach"},
                                         CodeCase{"es-419", "reach"}, CodeCase{"zh-Hans", "long_tail"},
                                         CodeCase{"tl", "long_tail"}, CodeCase{"jw", "long_tail"},
                                         CodeCase{"sw", "long_tail"}, CodeCase{"", "long_tail"},
                                         CodeCase{"Klingon", "long_tail"}));

// Both sets against tests/fixtures/languages/tiers.json, and every code of them placed in its tier.
TEST(TierSets, AreTheFixturesSets) {
    const Json tiers = vorlenta::testing::read_fixture_json(QStringLiteral("languages/tiers.json"));
    // Generic, so that both sets can be passed whatever their container types are.
    const auto as_texts = [](const auto& bases) {
        QStringList texts;
        for (const QLatin1String base : bases) texts.append(base);
        return texts;
    };
    const QStringList premium = vorlenta::testing::fixture_texts(tiers["premium"]);
    const QStringList reach = vorlenta::testing::fixture_texts(tiers["reach"]);
    // QStringList equality depends on order, so the fixture must list the bases in the same order
    // as the constants.
    EXPECT_EQ(as_texts(PREMIUM_LANGUAGE_BASES), premium);
    EXPECT_EQ(as_texts(MASS_REACH_LANGUAGE_BASES), reach);
    // Equal lists alone would not show that the tier function gives each base its tier, so every
    // code is also sent through it.
    for (const QString& code : premium) EXPECT_EQ(language_value_tier(code), "premium") << code.toStdString();
    for (const QString& code : reach) EXPECT_EQ(language_value_tier(code), "reach") << code.toStdString();
}

TEST(TierSets, AreDisjointAndSummarised) {
    for (const QLatin1String base : PREMIUM_LANGUAGE_BASES) {
        EXPECT_EQ(std::count(MASS_REACH_LANGUAGE_BASES.begin(), MASS_REACH_LANGUAGE_BASES.end(), base), 0);
    }
    const QMap<QString, int> summary = smart_routing_summary();
    // The whole map is compared, so an added key, for example one for long_tail, fails as well as
    // a changed number.
    EXPECT_EQ(summary, (QMap<QString, int>{{"premium", 12}, {"reach", 25}}));
}

TEST(SmartRoute, FollowsTheTier) {
    EXPECT_EQ(smart_language_route("de"), (LanguageRoute{"premium", "openai", "gpt-5.4-mini"}));
    EXPECT_EQ(smart_language_route("es"), (LanguageRoute{"reach", "openai", "gpt-5.4-nano"}));
    EXPECT_EQ(smart_language_route("sw"), (LanguageRoute{"long_tail", "google", ""}));
    // The designated initialiser sets one option and leaves the others at their defaults.
    EXPECT_EQ(smart_language_route("ja", {}, {.premium_model = "gpt-5.4"}).model, "gpt-5.4");
    EXPECT_EQ(smart_language_route("ru", "Русский", {.premium_model = "a", .reach_model = "b"}),
              (LanguageRoute{"reach", "openai", "b"}));
    // Model overrides reach only their own tiers; a long_tail route keeps its provider and its
    // empty model.
    EXPECT_EQ(smart_language_route("sw", {}, {.premium_model = "a", .reach_model = "b"}),
              (LanguageRoute{"long_tail", "google", ""}));
    // An explicitly empty model is passed on as given and not replaced by the default.
    EXPECT_EQ(smart_language_route("fr", {}, {.premium_model = ""}),
              (LanguageRoute{"premium", "openai", ""}));
}

struct BridgeCase {
    QString mode;
    QString source;
    bool openai_available;
    bool expected;
};

void PrintTo(const BridgeCase& c, std::ostream* os) {
    *os << "mode \"" << c.mode.toStdString() << "\" source \"" << c.source.toStdString() << "\" openai "
        << c.openai_available;
}

class EnglishBridge : public ::testing::TestWithParam<BridgeCase> {};

// The source is decided first: an English or undetermined one gives false even in the mode
// "english". Only then does the mode count.
TEST_P(EnglishBridge, Decides) {
    const BridgeCase& c = GetParam();
    EXPECT_EQ(should_use_english_bridge(c.mode, c.source, c.openai_available), c.expected);
}

// The mode is trimmed and read without regard to case. "english" bridges even without OpenAI and
// "direct" does not bridge even with it, while "auto", an empty mode and an unknown one such as
// "sideways" follow openai_available. The source "-ru" has an empty base and therefore counts as
// undetermined.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnglishBridge,
    ::testing::Values(
        // an English or undetermined source is never bridged
        BridgeCase{"english", "en-GB", true, false}, BridgeCase{"english", "auto", true, false},
        BridgeCase{"english", "und", true, false}, BridgeCase{"english", "", true, false},
        BridgeCase{"auto", "EN_us", true, false}, BridgeCase{"english", "-ru", true, false},
        // the modes
        BridgeCase{"english", "ru", false, true}, BridgeCase{"direct", "ru", true, false},
        BridgeCase{"auto", "ru", true, true}, BridgeCase{"auto", "ru", false, false},
        BridgeCase{"  AUTO ", "ru", true, true}, BridgeCase{" ENGLISH\t", "ru", false, true},
        BridgeCase{"Direct", "ru", true, false}, BridgeCase{"", "ru", true, true},
        BridgeCase{"", "ru", false, false}, BridgeCase{"sideways", "ru", true, true},
        BridgeCase{"sideways", "ru", false, false},
        // legacy codes are read as their current ones
        BridgeCase{"english", "iw", false, true}, BridgeCase{"auto", "iw", true, true},
        BridgeCase{"direct", "iw-IL", true, false}));
