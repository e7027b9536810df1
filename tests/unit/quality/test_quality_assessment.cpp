// The local quality assessment: base codes, words, scripts, every rejection reason at its threshold,
// and the line layout check of long descriptions.

#include <gtest/gtest.h>

#include "core/quality/quality_assessment.h"

namespace vorlenta::quality {
namespace {

QString repeat(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// `latin` Latin letters and `cyrillic` Cyrillic letters, in words of five, no digits.
QString mixed_letters(int latin, int cyrillic) {
    // Spaces belong to no script, so the script counts of the result are exactly the two
    // arguments. For example, 24 and 8 give four Latin words of five and one of four, then
    // Cyrillic words of five and three.
    QString text;
    const auto words = [&](QChar letter, int count) {
        for (int i = 0; i < count; ++i) {
            text += letter;
            if (i % 5 == 4) text += QLatin1Char(' ');
        }
        // Parts the last Latin word from the first Cyrillic one when the count is no multiple of
        // five; otherwise it only doubles a space.
        text += QLatin1Char(' ');
    };
    // Latin letters come first in the result. A test that needs Cyrillic first has to join two
    // calls, as the tie of equal counts does below.
    words(QChar(u'q'), latin);
    words(QChar(u'ж'), cyrillic);
    return text;
}

TEST(QualityAssessment, BaseLanguageCodeMapsNoAliases) {
    // The code is trimmed, lowercased and cut at the first hyphen or underscore: "  de_AT "
    // becomes "de". With nothing before the separator the base is empty, as for "-x". The old code
    // "iw" stays as it is, so a caller that wants it treated as "he" must see to that itself.
    const std::pair<const char*, const char*> cases[] = {
        {"iw", "iw"}, {"zh_Hant", "zh"}, {"pt-BR", "pt"}, {"EN-us", "en"}, {"  de_AT ", "de"},
        {"-x", ""},   {"", ""},          {"ase", "ase"},  {"sr-Latn-RS", "sr"}};
    for (const auto& [code, base] : cases) EXPECT_EQ(base_language_code(QString::fromUtf8(code)), base) << code;
}

TEST(QualityAssessment, WordsAreLetterRunsWithOneApostrophe) {
    // An apostrophe joins two letter runs once per word, so the second one in "rock'n'roll" ends
    // the word and "roll" starts anew. One with no letter after it is dropped, as at the end of
    // "it's'". The curly apostrophe joins too and is kept as written, so "don’t" and "don't" are
    // different words.
    const std::pair<const char*, QStringList> cases[] = {
        {"rock'n'roll", {"rock'n", "roll"}},
        {"Don’t STOP", {"don’t", "stop"}},
        {"abc_def1ghi 2024", {"abc", "def", "ghi"}},
        {"x²y ½", {"x²y", "½"}},           // numeric characters that are no decimal digits belong to words
        {"Straße", {"strasse"}},           // full case folding
        {"नमस्ते", {"नमस", "त"}},          // vowel signs and viramas break words
        {"it's' fine", {"it's", "fine"}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(quality_words(QString::fromUtf8(text)), words) << text;
    EXPECT_TRUE(is_ascii_word(QStringLiteral("don't")));
    EXPECT_TRUE(is_ascii_word(QString::fromUtf8("ıs")));   // the dotless i matches caselessly
    EXPECT_FALSE(is_ascii_word(QString::fromUtf8("café")));
}

TEST(QualityAssessment, ScriptsFollowTheTableInOrder) {
    // The table goes by ranges, not by letters alone: the bracket and the guillemet count as
    // Latin, while digits, spaces, emoji and combining marks have no script. Half-width katakana
    // falls to "other-letter", and for that reason a Japanese target made of it is rejected in the
    // verdicts below.
    const std::pair<char32_t, const char*> cases[] = {
        {U'A', "latin"},      {U'[', "latin"},       {0x00A0, "latin"},       {0x00AB, "latin"},
        {0x00D7, "latin"},    {0x1E9E, "latin"},     {U'я', "cyrillic"},      {0x0710, "syriac"},
        {0x0627, "arabic"},   {0x0964, "devanagari"}, {0x30FB, "katakana"},   {0x3400, "han"},
        {0xAC00, "hangul"},   {0x0531, "armenian"},  {0xFF76, "other-letter"}, {U'0', ""},
        {U' ', ""},           {0x1F600, ""},         {0x0301, ""},
    };
    for (const auto& [ch, script] : cases) EXPECT_EQ(char_script(ch), script) << std::hex << static_cast<unsigned>(ch);
    const auto counts = script_counts(QString::fromUtf8("да, ok да"));
    // Stops the test before the indexing below if a script is missing or an extra one is counted,
    // say for the comma.
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0], (std::pair<QString, int>{"cyrillic", 4}));
    EXPECT_EQ(counts[1], (std::pair<QString, int>{"latin", 2}));
}

struct Case {
    const char* name;
    QString source;
    QString target;
    QString code;
    bool ok;
    // Empty for an accepted target.
    QString reason;
};

// The rows sit in pairs on either side of a limit, so a changed threshold shows up in one row by
// name. A target is judged by the first check that rejects it: with both texts blank the verdict
// is "empty-output", although a blank source alone is accepted.
TEST(QualityAssessment, VerdictsAtEachCheck) {
    const QString sentence = QStringLiteral("This is a very long sentence that the translator carried over unchanged here.");
    // The long block rows need a sentence of 70 characters or more to reach the limit; this one
    // has 77.
    ASSERT_GE(sentence.size(), 70);
    // One character below the block limit. Its row puts a word in front, so that the target is no
    // exact copy either and has to pass the block check by its length.
    const QString short_sentence = sentence.left(68) + QLatin1Char('.');  // 69 characters
    // Thirteen copied words and five Russian ones: 13 of 18 is 0.72 and is rejected.
    const QString eighteen_copied = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu "
                                                   "слово слово слово слово слово");
    // One copied word fewer at the same length: 12 of 18 is 0.67 and passes. The row also has to
    // pass the script check, and does, with 30 Cyrillic letters of 85, about 0.35.
    const QString twelve_copied = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu "
                                                 "слово слово слово слово слово слово");
    // Fourteen words, one more than the targets ever copy, so that neither of them is an exact
    // copy. The capital in the first word shows that words are compared without regard to case.
    const QString source_words = QStringLiteral("Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi");
    // Scripts are judged from 24 classified characters on. Russian then needs a quarter in its own
    // script: 8 of 32 passes, while seven Cyrillic letters among 25 bracket and guillemet
    // characters, 7 of 32, do not. French is held to a stricter limit on foreign letters: 18 of
    // 60, or 0.30, fails and 18 of 61 passes. An unknown code follows the strict limit, since its
    // 10 Latin letters of 40 would satisfy the quarter. Serbian and Kazakh accept the scripts
    // tried here, and Inuktitut and Santali accept Latin.
    const Case cases[] = {
        {"blank target", QStringLiteral("Hello"), QStringLiteral(" \n\u00A0"), "de", false, "empty-output"},
        {"blank target, empty source", {}, QStringLiteral("  "), "de", false, "empty-output"},
        {"blank source", QStringLiteral("  "), QStringLiteral("Hallo"), "de", true, {}},
        {"copy", QStringLiteral("Hello   World"), QStringLiteral("hello world"), "fr", false, "exact-source-copy"},
        {"long block", sentence + QStringLiteral(" Second part."),
         QStringLiteral("Préface. ") + sentence.toUpper() + QStringLiteral(" Fin."), "fr", false,
         "long-source-block-copied"},
        {"long block with a hashtag", sentence.chopped(1) + QStringLiteral(" #tag."),
         sentence.chopped(1) + QStringLiteral(" #tag. Fin"), "fr", true, {}},
        {"69 characters", short_sentence, QStringLiteral("Avant ") + short_sentence, "fr", true, {}},
        {"13 of 18 copied", source_words, eighteen_copied, "ru", false, "excessive-source-language-copy"},
        {"12 of 18 copied", source_words, twelve_copied, "ru", true, {}},
        {"23 classified", QStringLiteral("Привет"), mixed_letters(23, 0), "ru", true, {}},
        {"24 classified", QStringLiteral("Привет"), mixed_letters(24, 0), "ru", false, "unexpected-writing-system"},
        {"8 of 32 expected", QStringLiteral("Hello"), mixed_letters(24, 8), "ru", true, {}},
        {"pinyin", QStringLiteral("Привет"), QStringLiteral("Ni hao pengyou women qu chi fan ba hao"), "zh-Hant", false,
         "unexpected-writing-system"},
        {"half-width katakana", QStringLiteral("Hello"), repeat(QStringLiteral("ｶﾀｶﾅ "), 6), "ja", false,
         "unexpected-writing-system"},
        {"Inuktitut in Latin", QStringLiteral("Hello"), mixed_letters(40, 0), "iu", true, {}},
        {"Santali in Latin", QStringLiteral("Hello"), mixed_letters(40, 0), "sat", true, {}},
        {"Serbian in anything", QStringLiteral("Hello"), repeat(QStringLiteral("ｶﾀｶﾅ "), 8), "sr-Latn", true, {}},
        {"Kazakh in anything", QStringLiteral("Hello"), mixed_letters(0, 40), "kk", true, {}},
        {"French 42+18", QStringLiteral("Hello"), mixed_letters(42, 18), "fr", false, "unexpected-writing-system"},
        {"French 43+17", QStringLiteral("Hello"), mixed_letters(43, 17), "fr", true, {}},
        {"French 43+18", QStringLiteral("Hello"), mixed_letters(43, 18), "fr", true, {}},
        {"unknown code", QStringLiteral("Hello"), mixed_letters(10, 30), "-x", false, "unexpected-writing-system"},
        {"Cyrillic among guillemets", QStringLiteral("Hello"),
         QStringLiteral("жжжжжжж ") + repeat(QStringLiteral("«[_]» "), 5), "ru", false, "unexpected-writing-system"},
    };
    for (const Case& c : cases) {
        const TranslationQualityAssessment verdict = assess_translation_quality(c.source, c.target, c.code);
        // The reason is printed as well, so a row that is rejected unexpectedly names the check
        // that did it.
        EXPECT_EQ(verdict.ok, c.ok) << c.name << " " << verdict.reason.toStdString();
        EXPECT_EQ(verdict.reason, c.reason) << c.name;
    }
}

// A copy is accepted when the target is English and the source is English or has no named
// language. "ase" counts as an English target here although its base code stays "ase". A source
// named as another language is still rejected, also for a regional English target.
TEST(QualityAssessment, EnglishTargetsTakeCopiesOfEnglishOrUnnamedSources) {
    const struct {
        const char* source_code;
        const char* target_code;
        QString source;
        bool ok;
    } cases[] = {
        {"en", "EN_us", QStringLiteral("Same text"), true},
        {"en-US", "en-GB", QStringLiteral("Same text"), true},
        {"EN_gb", "ase", QStringLiteral("Same text"), true},
        {"ru", "en", QStringLiteral("Поездка в горы"), false},
        {"ru", "en-GB", QStringLiteral("Поездка в горы"), false},
        {"ru", "ase", QStringLiteral("Поездка в горы"), false},
        {"de", "en", QStringLiteral("Eine Reise in die Berge"), false},
        // A source whose language nobody named may well be English: its copies into English pass.
        {"", "en-GB", QStringLiteral("Same text"), true},
        {"auto", "en-GB", QStringLiteral("Same text"), true},
        {" AUTO ", "ase", QStringLiteral("Same text"), true},
        {"und", "en", QStringLiteral("Same text"), true},
        {"", "de", QStringLiteral("Same text"), false},  // the exemption is for English targets only
    };
    for (const auto& c : cases) {
        // The added space makes the two texts differ, yet they still count as a copy because
        // whitespace is evened out before the comparison.
        const auto verdict = assess_translation_quality(c.source, c.source + QStringLiteral(" "), c.target_code, {},
                                                        c.source_code);
        EXPECT_EQ(verdict.ok, c.ok) << c.source_code << " -> " << c.target_code;
        EXPECT_EQ(verdict.reason, c.ok ? QString() : QStringLiteral("exact-source-copy")) << c.source_code;
    }
}

TEST(QualityAssessment, RatiosAndHintsOfRejections) {
    EXPECT_EQ(assess_translation_quality({}, QStringLiteral(""), QStringLiteral("de")),
              (TranslationQualityAssessment{false, QStringLiteral("empty-output")}));
    // A full copy reports a copy ratio of 1, whereas the empty output above leaves the ratios at
    // their defaults.
    EXPECT_EQ(assess_translation_quality(QStringLiteral("A b"), QStringLiteral("a  B"), QStringLiteral("de")),
              (TranslationQualityAssessment{false, QStringLiteral("exact-source-copy"), 1.0}));

    // 7 Cyrillic letters of 37 are about 0.19, below the quarter a Russian target needs. The
    // foreign ratio is the rest, 30 of 37.
    const auto russian = assess_translation_quality(QStringLiteral("Hello"), mixed_letters(30, 7), QStringLiteral("ru"));
    EXPECT_EQ(russian.reason, "unexpected-writing-system");
    EXPECT_DOUBLE_EQ(russian.foreign_script_ratio, 1.0 - 7.0 / 37.0);
    EXPECT_EQ(russian.detected_hint, "latin");
    // 20 Cyrillic letters of 50 are 0.4, above the limit for French, although Latin is still the
    // larger part.
    const auto french = assess_translation_quality(QStringLiteral("Hello"), mixed_letters(30, 20), QStringLiteral("fr"));
    EXPECT_EQ(french.detected_hint, "latin");  // the dominant script can be an expected one
    EXPECT_DOUBLE_EQ(french.foreign_script_ratio, 0.4);
    // Equal counts: the script that comes first in the target.
    const auto tie = assess_translation_quality(QStringLiteral("Hello"), mixed_letters(0, 20) + mixed_letters(20, 0),
                                                QStringLiteral("de"));
    EXPECT_EQ(tie.detected_hint, "cyrillic");

    const QString source = QStringLiteral("Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi");
    // The same 13 of 18 words as in the verdict table, here to check the number that is reported
    // with the rejection.
    const auto copied = assess_translation_quality(
        source, QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu "
                               "слово слово слово слово слово"),
        QStringLiteral("ru"));
    EXPECT_DOUBLE_EQ(copied.source_copy_ratio, 13.0 / 18.0);
    // A Cyrillic source has no ASCII words to copy.
    EXPECT_DOUBLE_EQ(natural_source_copy_ratio(QStringLiteral("Привет мир hello"), QStringLiteral("Привет мир")), 0.0);
    // Here the target is all ASCII words, but the source offers none that they could be copied
    // from, so the ratio is zero and not undefined.
    EXPECT_DOUBLE_EQ(natural_source_copy_ratio(QStringLiteral("Привет мир"), QStringLiteral("hello world")), 0.0);
    EXPECT_DOUBLE_EQ(assess_translation_quality(QStringLiteral("Привет мир"), QStringLiteral("Bonjour le monde"),
                                                QStringLiteral("fr"))
                         .source_copy_ratio,
                     0.0);
    const QString sentence = QStringLiteral("This is a very long sentence that the translator carried over unchanged here.");
    const auto block = assess_translation_quality(sentence, QStringLiteral("Voilà: ") + sentence, QStringLiteral("fr"));
    EXPECT_EQ(block.reason, "long-source-block-copied");
    // Only a floor is checked, so the exact ratio reported for a copied block may change without
    // breaking the test.
    EXPECT_GE(block.source_copy_ratio, 0.8);
}

TEST(QualityAssessment, HugeAndOddInputsNeverFail) {
    // 17 characters repeated 20000 times, 340000 in all, so a check whose cost grows with the
    // square of the length would show up as a very slow test.
    const QString huge = repeat(QStringLiteral("Слово word 123 ✓ "), 20000);
    // Five Cyrillic letters to every four Latin ones would fail the limit that French is held to.
    // The text passes because an accepted English copy is not rejected for its scripts.
    EXPECT_FALSE(assess_translation_quality(huge, huge, QStringLiteral("EN_us"), {}, QStringLiteral("en")).reason.size() > 0);
    EXPECT_EQ(assess_translation_quality(huge, huge, QStringLiteral("de")).reason, "exact-source-copy");
    EXPECT_TRUE(assess_translation_quality(QStringLiteral("x"), QStringLiteral("y"), QString()).ok);
    // The source is one huge line without a break, so its layout is not checked and even an empty
    // translation passes.
    EXPECT_TRUE(description_structure_ok(huge, QString()));
}

TEST(QualityAssessment, LongDescriptionsKeepTheirLineLayout) {
    // Six breaks are the fewest for which the layout is compared; the text after it has five and
    // may be translated into a single line.
    const QString six_breaks = QStringLiteral("one\ntwo\n\nfour\nfive\nsix\nseven");
    const QString five_breaks = QStringLiteral("one\ntwo\n\nfour\nfive\nsix");
    EXPECT_TRUE(description_structure_ok(six_breaks, QStringLiteral("1\n2\n\n4\n5\n6\n7")));
    EXPECT_TRUE(description_structure_ok(five_breaks, QStringLiteral("all on one line")));
    // The break at the end makes seven against six, so a trailing newline is enough to fail.
    EXPECT_FALSE(description_structure_ok(six_breaks, QStringLiteral("1\n2\n\n4\n5\n6\n7\n")));
    // A carriage return with its line feed counts as one break. Counted apart they would make
    // twelve.
    EXPECT_TRUE(description_structure_ok(six_breaks, QStringLiteral("1\r\n2\r\n\r\n4\r\n5\r\n6\r\n7")));
    EXPECT_FALSE(description_structure_ok(six_breaks, QStringLiteral("1\n\n3\n4\n5\n6\n7")));
    EXPECT_FALSE(description_structure_ok(six_breaks, QString()));
    // Lone carriage returns are breaks too. The source has exactly six of them, so the layout is
    // compared and has to match the line feeds.
    EXPECT_TRUE(description_structure_ok(QStringLiteral("a\r\rb\rc\r\rd\re"), QStringLiteral("A\n\nB\nC\n\nD\nE")));
}

}  // namespace
}  // namespace vorlenta::quality
