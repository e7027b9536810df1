// Term protection and restoration: matching, protected addresses and hashtags, token numbering,
// exact restoration and its refusal.

#include <gtest/gtest.h>

#include <thread>

#include "core/dictionary/term_protection.h"
#include "support/locale_fixture.h"

namespace vorlenta {
namespace {

using dictionary::DICT_TOKEN_PREFIX;

// The rule carries no replacement; the term is written back in the spelling of `source`, whatever
// case the text used.
Json keep(const char* source) { return Json{{"source", source}, {"action", "keep"}}; }
Json replace(const char* source, const char* replacement) {
    return Json{{"source", source}, {"action", "replace"}, {"replacement", replacement}};
}
// Pads to at least four digits, so `tok(7)` ends in "0007". It doesn't fit a call with more than
// 10000 matches, where the tokens have five digits; the test of many tokens spells those out.
QString tok(int number) { return DICT_TOKEN_PREFIX + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')); }

// The full message is compared, so a change of its wording has to be made here as well.
const QString kDamaged =
    QStringLiteral("Переводчик повредил защищённый термин словаря; публикация остановлена безопасно.");

// The fallback text differs from any real message, so a restoration that wrongly succeeds shows up
// as "<no error>" in the failed comparison. Exceptions of other types pass through and fail the
// test by themselves.
QString restore_error(const QString& text, const DictionaryMapping& mapping) {
    try {
        restore_dictionary_terms(text, mapping);
    } catch (const TranslationDictionaryError& error) {
        return error.message();
    }
    return QStringLiteral("<no error>");
}

TEST(TermProtection, TheWorkedExample) {
    // A token looks like a web address under the reserved top-level domain ".invalid", so it can't
    // name a real host.
    EXPECT_TRUE(DICT_TOKEN_PREFIX.startsWith("https://"));
    EXPECT_TRUE(DICT_TOKEN_PREFIX.endsWith(".invalid/t"));
    const Json rules = Json::array({keep("Nova"), replace("nova prime", "Nova Prime")});
    const ProtectedText result = protect_dictionary_terms("NOVA and nova prime #nova", rules);
    // Tokens are numbered in text order. At "nova prime" the longer rule wins over "Nova", and the
    // hashtag is left as it is.
    EXPECT_EQ(result.text, tok(0) + " and " + tok(1) + " #nova");
    EXPECT_EQ(result.mapping, (DictionaryMapping{{tok(0), "Nova"}, {tok(1), "Nova Prime"}}));
    EXPECT_EQ(restore_dictionary_terms(result.text, result.mapping), "Nova and Nova Prime #nova");
    EXPECT_EQ(apply_dictionary_without_translation("NOVA and nova prime #nova", rules), "Nova and Nova Prime #nova");
}

TEST(TermProtection, WhatMatchesAndWhatIsLeftAlone) {
    struct Case {
        const char* name;
        Json rules;
        QString text;
        QString applied;  // the text after applying the rules without translation
    };
    // The guard against partial words applies only at an end of the term that is a word character,
    // and "_" counts as one: "my_API" is refused, while "Pro+" matches inside "pro+5". With
    // overlapping rules the leftmost match takes its text, so "New York" leaves only "city" and
    // "York City" can't match. A match that overlaps an address even partly is given up whole.
    const std::vector<Case> cases = {
        {"whole words only", Json::array({keep("API")}), "my_API APIs api", "my_API APIs API"},
        {"no right guard", Json::array({keep("Pro+")}), "pro+5", "Pro+5"},
        {"no left guard", Json::array({keep(".mov")}), "clip.MOV", "clip.mov"},
        {"one space only", Json::array({keep("New York")}),
         "new  york new\nyork new\u00A0york new york", "new  york new\nyork new\u00A0york New York"},
        {"address, e-mail, hashtag", Json::array({keep("Nova")}),
         "see https://nova.example/x. www.nova.org nova@mail.com #nova #supernova nova",
         "see https://nova.example/x. www.nova.org nova@mail.com #nova #supernova Nova"},
        {"a term right before a hashtag", Json::array({keep("Nova")}), "nova#shorts", "Nova#shorts"},
        {"partial overlap with an address", Json::array({keep("go https")}), "go https://x.y", "go https://x.y"},
        {"overlapping rules", Json::array({keep("New York"), keep("York City")}), "new york city",
         "New York city"},
        {"longest first", Json::array({keep("Deep"), keep("Deep Space")}), "deep space deep", "Deep Space Deep"},
        {"keep writes the normalized source", Json::array({keep("  Deep \t Space ")}), "DEEP SPACE", "Deep Space"},
        {"cyrillic case", Json::array({keep("Ёлка")}), "ЁЛКА и ёлка", "Ёлка и Ёлка"},
        {"invalid rules dropped", Json::array({Json("x"), keep(""), Json{{"source", "A"}, {"action", "zap"}}}),
         "A x", "A x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply_dictionary_without_translation(c.text, c.rules), c.applied) << c.name;
    }
    // Touching matches get tokens right after each other.
    const ProtectedText touching = protect_dictionary_terms("a--b", Json::array({keep("A-"), keep("-B")}));
    // "a-" and "-b" share no character, so both match. Restoration therefore can't count on a
    // separator between tokens.
    EXPECT_EQ(touching.text, tok(0) + tok(1));
}

TEST(TermProtection, EmptyInputsAndFreshNumbersPerCall) {
    EXPECT_EQ(protect_dictionary_terms("", Json::array({keep("A")})).text, "");
    EXPECT_TRUE(protect_dictionary_terms(QString(), nullptr).mapping.empty());
    const ProtectedText none = protect_dictionary_terms("A text", nullptr);
    EXPECT_EQ(none.text, "A text");
    EXPECT_TRUE(none.mapping.empty());
    EXPECT_TRUE(protect_dictionary_terms("A text", Json::array()).mapping.empty());
    EXPECT_EQ(restore_dictionary_terms("", {}), "");
    // Only tokens named in the mapping are looked for, so with an empty mapping even a text that
    // looks like a token comes back unchanged.
    EXPECT_EQ(restore_dictionary_terms(tok(0), {}), tok(0));
    // A mapping of other tokens is restored token by token.
    EXPECT_EQ(restore_dictionary_terms("<1> <2> <1>", {{"<1>", "a"}, {"<2>", "b"}}), "a b a");
    // One lost token is enough for refusal, even though "<1>" could still be restored.
    EXPECT_EQ(restore_error("<1>", {{"<1>", "a"}, {"<2>", "b"}}), kDamaged);

    // Numbering starts again at 0 in each call, so both texts below carry the same token. Each
    // must be restored with its own mapping: the first text with the second mapping would read
    // "Beta".
    const Json rules = Json::array({keep("Alpha"), keep("Beta")});
    const ProtectedText first = protect_dictionary_terms("alpha", rules);
    const ProtectedText second = protect_dictionary_terms("beta", rules);
    EXPECT_EQ(first.text, tok(0));
    EXPECT_EQ(second.text, tok(0));
    EXPECT_EQ(restore_dictionary_terms(first.text, first.mapping), "Alpha");
    EXPECT_EQ(restore_dictionary_terms(second.text, second.mapping), "Beta");
    // Records work like maps.
    EXPECT_EQ(apply_dictionary_without_translation("alpha", std::vector<DictionaryEntry>{{"Alpha"}}), "Alpha");
}

TEST(TermProtection, RestorationIsExactOrRefused) {
    const ProtectedText result = protect_dictionary_terms("Nova meets Orion", Json::array({keep("Nova"), keep("Orion")}));
    ASSERT_EQ(result.mapping.size(), 2u);
    // Moved, repeated and surrounded tokens come back everywhere.
    EXPECT_EQ(restore_dictionary_terms("«" + tok(1) + "» / " + tok(0) + tok(1) + "!", result.mapping),
              "«Orion» / NovaOrion!");
    QString uppercase_scheme = result.text;
    // "https" has five letters, so only the case of the scheme changes; tokens are matched with
    // exact case.
    uppercase_scheme.replace(tok(0), "HTTPS" + tok(0).mid(5));
    QString spaced = result.text;
    spaced.replace(tok(1), tok(1).left(10) + " " + tok(1).mid(10));
    QString changed_digit = result.text;
    // `tok(2)` has the right shape but isn't in the mapping, and `tok(1)` is now missing.
    changed_digit.replace(tok(1), tok(2));
    for (const QString& damaged : {QString("Nova meets " + tok(1)), uppercase_scheme, spaced, changed_digit}) {
        EXPECT_EQ(restore_error(damaged, result.mapping), kDamaged) << damaged.toStdString();
    }
}

TEST(TermProtection, ManyTokensNeverPrefixOneAnother) {
    QString text;
    for (int i = 0; i < 10002; ++i) text += QStringLiteral("x ");
    // With 10002 matches the numbers pass 9999, so the whole call switches to five digits. With
    // mixed widths, the token ending in "1000" would be a prefix of the one ending in "10001", and
    // replacing the shorter first would spoil the longer.
    const ProtectedText result = protect_dictionary_terms(text, Json::array({replace("x", "y")}));
    ASSERT_EQ(result.mapping.size(), 10002u);
    EXPECT_EQ(result.mapping.front().first, DICT_TOKEN_PREFIX + "00000");
    EXPECT_EQ(result.mapping.back().first, DICT_TOKEN_PREFIX + "10001");
    QString expected;
    for (int i = 0; i < 10002; ++i) expected += QStringLiteral("y ");
    EXPECT_EQ(restore_dictionary_terms(result.text, result.mapping), expected);
    // Up to 10000 tokens keep four digits.
    const ProtectedText four = protect_dictionary_terms(text.left(20000), Json::array({keep("x")}));
    EXPECT_EQ(four.mapping.back().first, DICT_TOKEN_PREFIX + "9999");
}

TEST(TermProtection, ThreadsShareTheRuleCache) {
    const Json rules = Json::array({keep("Nova"), replace("orion", "Orion")});
    std::vector<std::thread> threads;
    // The threads only count good results, and the comparison happens once at the end: 8 threads
    // with 200 rounds each must reach 1600, so a single wrong text shows.
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (apply_dictionary_without_translation("nova and ORION", rules) == "Nova and Orion") ++good;
            }
        });
    }
    // The threads hold references to `rules` and `good`, so they must be joined before the count
    // is read and before those locals go away.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(good.load(), 1600);
}

}  // namespace
}  // namespace vorlenta
