/*
 * Checks the helpers for translating through Google's web page: the address to open, the reduced
 * forms of page text used for comparison, the verdict on whether a text can be a translation, and
 * the choice among elements read from the page. Plain strings and JSON records stand in for the
 * page, so no browser runs. Candidate records go to choose_translation_candidate, which returns a
 * text with its place, or a default-constructed choice when nothing qualifies. Several inputs sit
 * right at a limit, so a changed weight or bound shows up here.
 */
#include <gtest/gtest.h>

#include "core/translation/browser_translation.h"

using namespace vorlenta;

namespace {

// Region suffixes are dropped with either separator (pt-BR gives pt, en_US gives en), but zh-Hant
// becomes zh-TW because the script has to survive. The two pages also name the text parameter
// differently, q and text.
TEST(TranslatePageUrls, CarryTextAndGoogleLanguageCodes) {
    EXPECT_EQ(build_mobile_translate_url("Hi", "", "pt-BR"), "https://translate.google.com/m?sl=auto&tl=pt&q=Hi");
    EXPECT_EQ(build_desktop_translate_url("Hi", "en", "zh-Hant"),
              "https://translate.google.com/?sl=en&tl=zh-TW&text=Hi&op=translate");
    // One text with the characters that matter in a query. Unescaped, & would start a new
    // parameter and # would cut the rest off. A space becomes +, so a real plus has to be %2B, and
    // ж becomes its two UTF-8 bytes D0 B6.
    const QString text = QStringLiteral("a b\nc&d+e#f ж~_.-");
    EXPECT_EQ(build_mobile_translate_url(text, "ru", "de"),
              "https://translate.google.com/m?sl=ru&tl=de&q=a+b%0Ac%26d%2Be%23f+%D0%B6~_.-");
    EXPECT_EQ(build_desktop_translate_url(text, QString(), "en_US"),
              "https://translate.google.com/?sl=auto&tl=en&text=a+b%0Ac%26d%2Be%23f+%D0%B6~_.-&op=translate");
}

// Three reductions, increasingly strict: _normalize trims and turns whitespace runs, no-break
// spaces included, into one space; _folded_form also folds case, so ß becomes ss; _compact_form
// keeps letters and digits, so error-500 and error500 compare equal.
TEST(PageTexts, NormalizedAndFolded) {
    EXPECT_EQ(_normalize(QStringLiteral("  a\u00a0\u00a0b\t\tc\n\nd  ")), "a b c d");
    EXPECT_EQ(_normalize(QString()), QString());
    EXPECT_EQ(_folded_form(QStringLiteral(" Straße\u00a0GROSS ")), "strasse gross");
    EXPECT_EQ(_compact_form("error-500, ошибка!"), QStringLiteral("error500ошибка"));
}

TEST(PlausibleTranslation, RejectsWhatIsNoTranslation) {
    const QString source = QStringLiteral("Hello my friends");
    // The value is what the page showed; the source stays the same for the whole table.
    struct Case {
        QString value;
        bool plausible;
    };
    const Case cases[] = {
        {"Hallo meine Freunde", true},
        {"", false},
        {QStringLiteral("  hello\u00a0MY   friends "), false},  // the source in other case and spacing
        {"Google Translate", false},
        {"Übersetzt mit GOOGLE   translate", false},
        {"Fehler: Error-500", false},
        {"Bitte try again später", false},  // a genuine translation with an error phrase is refused too
        {"Поменять языки местами", false},
        {"text, images and documents", false},
        {"textual imagesque documentsx", false},  // words inside longer words count
        {"text and images only", true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_plausible_translation_result(c.value, source), c.plausible) << c.value.toStdString();

    // The length limit grows with the source: 50 characters admit 500 but not 501, while 200
    // characters admit 2,000.
    const QString fifty(50, 'e');
    EXPECT_TRUE(is_plausible_translation_result(QString(500, 'x'), fifty));
    EXPECT_FALSE(is_plausible_translation_result(QString(501, 'x'), fifty));
    EXPECT_TRUE(is_plausible_translation_result(QString(2000, 'x'), QString(200, 'e')));
    EXPECT_TRUE(is_plausible_translation_result(QString(2000, 'x'), QString(200, 'e') + " "));
}

// The product's own name and button labels are not an error here, although
// is_plausible_translation_result refuses Google Translate as a translation. Case, no-break spaces
// and repeated spaces do not hide a phrase, and a null string is no error.
TEST(PageError, RecognisesErrorPhrasesOnly) {
    EXPECT_TRUE(page_indicates_translate_error("Oops. ERROR-500 happened"));
    EXPECT_TRUE(page_indicates_translate_error(QStringLiteral("Ошибка\u00a0500")));
    EXPECT_TRUE(page_indicates_translate_error("Something   went wrong"));
    EXPECT_FALSE(page_indicates_translate_error("Google Translate Detect language Swap languages"));
    EXPECT_FALSE(page_indicates_translate_error(QString()));
}

// Builds a record as read from the page. Entries of extra are written last and would replace text
// or tag; fields not given stay absent, which also exercises the chooser's defaults.
Json candidate(const QString& text, const char* tag, const Json& extra = Json::object()) {
    Json record{{"text", to_utf8(text)}, {"tag", tag}};
    for (auto it = extra.begin(); it != extra.end(); ++it) record[it.key()] = it.value();
    return record;
}

TEST(CandidateChoice, SkipsWhatCannotHoldTheTranslation) {
    const QString source = QStringLiteral("Twenty seven characters ok");  // 26 + 1 below
    EXPECT_EQ(choose_translation_candidate({}, source), TranslationCandidateChoice{});
    const QString good = QStringLiteral("Siebenundzwanzig Zeichen ok");
    // Apart from the last, these records carry the strong result-container marker, so a rejection
    // comes from the one property that differs: editable, hidden, a button, a tab, the source
    // repeated, or blank. BUTTON and Tab are written in mixed case on purpose of matching without
    // regard to case. The last record has no text field.
    const std::vector<Json> useless{
        candidate(good, "div", {{"editable", true}, {"selector_hint", "result-container"}}),
        candidate(good, "div", {{"visible", false}, {"selector_hint", "result-container"}}),
        candidate(good, "BUTTON", {{"selector_hint", "result-container"}}),
        candidate(good, "span", {{"role", "Tab"}, {"selector_hint", "result-container"}}),
        candidate(source, "div", {{"selector_hint", "result-container"}}),  // the source itself
        candidate(QStringLiteral("   "), "div", {{"selector_hint", "result-container"}}),
        Json{{"tag", "div"}},
    };
    EXPECT_EQ(choose_translation_candidate(useless, source), TranslationCandidateChoice{});
}

TEST(CandidateChoice, ScoresMarkersLanguageAndLength) {
    // Source and candidates share the length 27, which takes length out of the comparison.
    const QString source(27, 's');
    const QString same_length(27, 't');
    // Markers weigh most: result-container beats W297wb at equal length, tag and language.
    const std::vector<Json> marked{
        candidate(same_length, "span", {{"lang", "de"}, {"selector_hint", "span.W297wb|lang"}}),
        candidate(QString(27, 'u'), "span", {{"lang", "de"}, {"selector_hint", "div.result-container"}}),
    };
    // The winner stands second in the list, so the score decided and not the order.
    EXPECT_EQ(choose_translation_candidate(marked, source),
              (TranslationCandidateChoice{QString(27, 'u'), "div.result-container"}));
    // Equal scores keep the earlier candidate.
    const std::vector<Json> tie{candidate(same_length, "div", {{"selector_hint", "a"}}),
                                candidate(QString(27, 'v'), "div", {{"selector_hint", "b"}})};
    EXPECT_EQ(choose_translation_candidate(tie, source).place, "a");
    // A lone div of 34 characters for a 27-character source scores 78 and is not chosen; one of the
    // source's length scores 90, with the empty hint or "semantic" when it has none.
    EXPECT_EQ(choose_translation_candidate({candidate(QString(34, 't'), "div")}, source), TranslationCandidateChoice{});
    EXPECT_EQ(choose_translation_candidate({candidate(same_length, "div", {{"selector_hint", ""}})}, source),
              (TranslationCandidateChoice{same_length, ""}));
    // The text comes back without its surrounding two spaces and newline.
    EXPECT_EQ(choose_translation_candidate({candidate("  " + same_length + "\n", "div")}, source),
              (TranslationCandidateChoice{same_length, "semantic"}));
    // A short text that says "translate" loses 80 points.
    const QString with_word = QStringLiteral("please translate it now xyz");
    // Keeps the length equal to that of the 27-character candidate above, so the word is the sole
    // difference: 90 - 80 = 10 is far below what gets chosen. With the result-container marker the
    // same text wins despite the penalty.
    ASSERT_EQ(with_word.size(), 27);
    EXPECT_EQ(choose_translation_candidate({candidate(with_word, "div")}, source), TranslationCandidateChoice{});
    EXPECT_EQ(choose_translation_candidate({candidate(with_word, "div", {{"selector_hint", "result-container"}})}, source).text,
              with_word);
}

}  // namespace
