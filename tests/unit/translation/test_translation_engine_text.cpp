/*
 * Pins down the pure text rules around a translation: shortening titles and descriptions to a
 * limit, mapping language codes to the ones Google uses, and flattening a segment to one line.
 * Every rule is a table of inputs and expected results run through a parameterised suite, so a new
 * case is usually a new table row. Titles and descriptions share one case type and are limited in
 * code points, not UTF-16 units. Their tables pair cases on both sides of a threshold, so changing
 * a threshold should break one of the two.
 */
#include <gtest/gtest.h>

#include <QString>

#include "core/base/text_utils.h"
#include "core/translation/translation_engine_text.h"

using namespace vorlenta;

namespace {

QString repeat(const QString& piece, int times) {
    return piece.repeated(times);
}
QString letters(int count, char letter = 'a') {
    return QString(count, QLatin1Char(letter));
}

// One row for the title and description suites. The flag shortened reports a cut only: collapsing
// blanks, trimming or converting line ends leaves it false.
struct FitCase {
    const char* label;
    QString input;
    int limit;
    QString expected;
    bool shortened;
};

// GoogleTest finds this overload through the namespace of FitCase, so it has to stay beside the
// type. Without it a failure would print the raw contents of the row, which can hold a million
// characters, instead of its label.
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.label;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Titles

class TitleFitting : public testing::TestWithParam<FitCase> {};

TEST_P(TitleFitting, FitsAsExpected) {
    const FitCase& c = GetParam();
    const auto [text, shortened] = fit_youtube_title(c.input, c.limit);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(shortened, c.shortened);
    // Also guards the table itself, since a row whose expected text is too long fails here. The
    // max covers a negative limit, which allows nothing but an empty text.
    EXPECT_LE(code_point_length(text), std::max(0, c.limit));
}

// Blocks for the worked title: 50 + 1 + 30 + 1 + 30 letters and spaces, plus the 5 characters of "
// [4K]", make 117.
const QString kWord50 = letters(50, 'a');
const QString kWord30b = letters(30, 'b');
const QString kWord30c = letters(30, 'c');
// 👨‍👩‍👧 is five code points (three people joined by two U+200D), eight UTF-16 units.
const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");

// A closing tag is kept by cutting the text before it to what remains. "[abcdefgh]" has 10
// characters: at limit 30 that is not below a third (10), so it counts as text, while at 33 it is
// below 11 and leaves 33 - 11 = 22 letters. A cut goes back to the last space only if that lies
// late enough: a space after 70 of 99 characters is used, one after 10 is ignored. Blanks are
// collapsed before counting, so 50 + 1 + 48 fits exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleFitting,
    testing::Values(
        FitCase{"blanks collapsed and ends stripped", QStringLiteral("  Hello \t\t world  \t"), 99,
                QStringLiteral("Hello world"), false},
        FitCase{"line breaks inside stay", QStringLiteral("One\nTwo  \t three"), 99,
                QStringLiteral("One\nTwo three"), false},
        FitCase{"99 letters with a blank run inside fits",
                letters(50) + QStringLiteral("  \t ") + letters(48), 99,
                letters(50) + QStringLiteral(" ") + letters(48), false},
        FitCase{"100 characters are shortened", letters(70) + QStringLiteral(" ") + letters(29), 99,
                letters(70), true},
        FitCase{"120 letters without spaces: hard cut", letters(120), 99, letters(99), true},
        FitCase{"short trailing tag survives the cut",
                kWord50 + " " + kWord30b + " " + kWord30c + QStringLiteral(" [4K]"), 99,
                kWord50 + " " + kWord30b + QStringLiteral(" [4K]"), true},
        FitCase{"late word boundary drops the last partial word",
                repeat(QStringLiteral("word "), 29) + "word", 99,
                repeat(QStringLiteral("word "), 18) + "word", true},
        FitCase{"punctuation before the boundary is trimmed",
                letters(70) + QStringLiteral(", -- ") + letters(40), 99, letters(70), true},
        FitCase{"early space keeps the hard cut", letters(10) + QStringLiteral(" ") + letters(100), 99,
                letters(10) + QStringLiteral(" ") + letters(88), true},
        FitCase{"tag of 13 characters inside is ordinary text",
                letters(100) + QStringLiteral(" [abcdefghijklm]"), 99, letters(99), true},
        FitCase{"tag not below a third of the limit is ordinary text",
                letters(25) + QStringLiteral(" [abcdefgh]"), 30, letters(25), true},
        FitCase{"the same tag below a third of a larger limit is kept",
                letters(25) + QStringLiteral(" [abcdefgh]"), 33, letters(22) + QStringLiteral(" [abcdefgh]"),
                true},
        FitCase{"tag followed by text is ordinary text", letters(60) + QStringLiteral(" [4K] ") + letters(60),
                99, letters(60) + QStringLiteral(" [4K]"), true},
        FitCase{"only the last tag counts",
                letters(60) + QStringLiteral(" [HD] ") + letters(60) + QStringLiteral(" [4K]"), 99,
                letters(60) + QStringLiteral(" [HD]") + QStringLiteral(" [4K]"), true},
        FitCase{"blank title", QStringLiteral(" \t \u00A0 "), 99, QString(), false},
        FitCase{"no value", QString(), 99, QString(), false},
        FitCase{"emoji count as one character each, not two units", repeat(QStringLiteral("\U0001F600"), 99),
                99, repeat(QStringLiteral("\U0001F600"), 99), false},
        FitCase{"emoji cut by code points", repeat(QStringLiteral("\U0001F600"), 120), 99,
                repeat(QStringLiteral("\U0001F600"), 99), true},
        FitCase{"joined emoji sequences are counted by their code points", repeat(kFamily, 20), 99,
                // the hard cut keeps four of the last sequence's five code points
                repeat(kFamily, 19) + QStringLiteral("\U0001F468\u200D\U0001F469\u200D"), true},
        FitCase{"emoji tag suffix kept",
                repeat(QStringLiteral("\U0001F600"), 120) + QStringLiteral(" [\U0001F525]"), 99,
                repeat(QStringLiteral("\U0001F600"), 95) + QStringLiteral(" [\U0001F525]"), true},
        FitCase{"zero limit", QStringLiteral("abc"), 0, QString(), true},
        FitCase{"very long title", letters(200000) + QStringLiteral(" [END]"), 99,
                letters(93) + QStringLiteral(" [END]"), true}));

// Calls the function without a limit, so the default has to give the same results as the 99 in the
// table.
TEST(TitleFittingDetail, TagSuffixLengthMatchesTheExample) {
    const QString title = kWord50 + " " + kWord30b + " " + kWord30c + QStringLiteral(" [4K]");
    ASSERT_EQ(code_point_length(title), 117);
    // The tag reserves 5 of 99, leaving 94. The last space within those is after 81 characters,
    // and 81 + 5 = 86.
    EXPECT_EQ(code_point_length(fit_youtube_title(title).text), 86);
    const QString words = repeat(QStringLiteral("word "), 29) + "word";
    ASSERT_EQ(code_point_length(words), 149);
    // The first 99 characters end exactly after the twentieth "word", yet the cut still goes back
    // to the last space inside them. That leaves 19 words: 18 * 5 + 4 = 94.
    EXPECT_EQ(code_point_length(fit_youtube_title(words).text), 94);
}

// ---------------------------------------------------------------------------------------------
// Descriptions

class DescriptionFitting : public testing::TestWithParam<FitCase> {};

// Unlike titles, descriptions keep blank runs inside the text; only their ends are trimmed.
TEST_P(DescriptionFitting, FitsAsExpected) {
    const FitCase& c = GetParam();
    const auto [text, shortened] = fit_youtube_description(c.input, c.limit);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(shortened, c.shortened);
}

// Line ends become LF before counting: three "ab" lines with CR LF plus "ab" are 14 characters raw
// but 11 afterwards, which just fits. In "d\r\r\ne" the lone CR and the CR LF pair give one LF
// each. As a boundary, a line feed after 4300 of 5000 characters is used, while one after 4000 is
// too early and the cut stays at 4000 + 2 + 998.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionFitting,
    testing::Values(FitCase{"late blank line is the boundary", letters(4300) + "\n\n" + letters(800), 5000,
                            letters(4300), true},
                    FitCase{"early line feed keeps the hard cut", letters(4000) + "\n\n" + letters(1200),
                            5000, letters(4000) + "\n\n" + letters(998), true},
                    FitCase{"late space is the boundary", letters(4500) + " " + letters(1000), 5000,
                            letters(4500), true},
                    FitCase{"mixed line endings become LF", QStringLiteral("a\r\nb\rc\nd\r\r\ne"), 5000,
                            QStringLiteral("a\nb\nc\nd\n\ne"), false},
                    FitCase{"blank runs inside stay", QStringLiteral("  a  \t b \r\n"), 5000,
                            QStringLiteral("a  \t b"), false},
                    FitCase{"CR LF counts as one character", repeat(QStringLiteral("ab\r\n"), 3) + "ab", 11,
                            QStringLiteral("ab\nab\nab\nab"), false},
                    FitCase{"emoji counted by code points", repeat(QStringLiteral("\U0001F600"), 5000), 5000,
                            repeat(QStringLiteral("\U0001F600"), 5000), false},
                    FitCase{"emoji cut by code points", repeat(QStringLiteral("\U0001F600"), 5001), 5000,
                            repeat(QStringLiteral("\U0001F600"), 5000), true},
                    FitCase{"empty", QString(), 5000, QString(), false},
                    FitCase{"very long", letters(1000000), 5000, letters(5000), true}));

// ---------------------------------------------------------------------------------------------
// Google codes

struct CodeCase {
    // A language code in the GoogleCodes suite, but any text in SegmentFlattening, which reuses
    // this type.
    QString input;
    QString expected;
};

class GoogleCodes : public testing::TestWithParam<CodeCase> {};

TEST_P(GoogleCodes, Maps) {
    EXPECT_EQ(google_language_code(GetParam().input), GetParam().expected) << GetParam().input.toStdString();
}

// A second part of two letters is taken as a region and dropped after a language of two or three
// letters, so pt-BR gives pt and yue-HK gives yue. Anything else there keeps the code whole:
// digits in es-419, a script in sr-Latn-RS, the mix in en-U1. Chinese is decided first, because
// its region or script selects zh-CN or zh-TW, and zh-MO stays as it is. Renamed codes such as fil
// match in any case, and blank input means auto.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoogleCodes,
    testing::Values(CodeCase{"pt-BR", "pt"}, CodeCase{"en_US", "en"}, CodeCase{"EN-us", "en"},
                    CodeCase{"zh-Hant", "zh-TW"}, CodeCase{"zh_TW", "zh-TW"}, CodeCase{"ZH-HANT", "zh-TW"},
                    CodeCase{"zh-Hans", "zh-CN"}, CodeCase{"zh-SG", "zh-CN"}, CodeCase{"zh-cn", "zh-CN"},
                    CodeCase{"zh-HK", "zh-TW"}, CodeCase{"zh", "zh"}, CodeCase{"zh-MO", "zh-MO"},
                    CodeCase{"fil", "tl"}, CodeCase{"FIL", "tl"}, CodeCase{"Fil", "tl"}, CodeCase{"jv", "jw"},
                    CodeCase{"nb", "no"}, CodeCase{"bh", "bho"}, CodeCase{"es-419", "es-419"},
                    CodeCase{"sr-Latn", "sr-Latn"}, CodeCase{"iw", "iw"}, CodeCase{"he", "he"},
                    CodeCase{"yue-HK", "yue"}, CodeCase{"mni-Mtei", "mni-Mtei"}, CodeCase{"  de-AT  ", "de"},
                    CodeCase{"sr-Latn-RS", "sr-Latn-RS"}, CodeCase{"de-AT-1996", "de"},
                    CodeCase{"abcd-EF", "abcd-EF"}, CodeCase{"x-YZ", "x-YZ"}, CodeCase{"en-U1", "en-U1"},
                    CodeCase{"English", "English"}, CodeCase{"ру-РУ", "ру"}, CodeCase{"", "auto"},
                    CodeCase{QString(), "auto"}, CodeCase{" \t ", "auto"}, CodeCase{"-", "-"}));

// ---------------------------------------------------------------------------------------------
// Structured segments

class SegmentFlattening : public testing::TestWithParam<CodeCase> {};

TEST_P(SegmentFlattening, Flattens) {
    EXPECT_EQ(sanitize_structured_segment(GetParam().input), GetParam().expected);
}

// A run of CR and LF becomes one space together with the blanks around it. In "a\n \nb" the space
// separates two runs: the first takes it along and the second adds its own, hence two spaces. Tabs
// inside a line, form feeds and U+2028 are not treated as breaks.
INSTANTIATE_TEST_SUITE_P(Cases, SegmentFlattening,
                         testing::Values(CodeCase{"  first line\n\n  second line", "first line second line"},
                                         CodeCase{"ends in a break\n", "ends in a break"},
                                         CodeCase{"a\n \nb", "a  b"}, CodeCase{"a \t\r\n\r\n\t b", "a b"},
                                         CodeCase{"a\rb", "a b"}, CodeCase{"tab\tinside", "tab\tinside"},
                                         CodeCase{"a\u2028b\fc", "a\u2028b\fc"},
                                         CodeCase{"\U0001F600\n\U0001F600", "\U0001F600 \U0001F600"},
                                         CodeCase{"", ""}, CodeCase{QString(), ""}));
