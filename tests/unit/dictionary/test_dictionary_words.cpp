// Word rules of the term analysis: snippets, keys, display forms, token tests, title terms and
// keyword lines; description cleaning and the evidence of descriptions and subtitles.

#include <gtest/gtest.h>

#include "core/base/text_utils.h"
#include "core/dictionary/dictionary_suggestions.h"
#include "support/locale_fixture.h"

namespace vorlenta {
namespace {

using namespace dictionary;
using Pairs = EvidenceList;

// The sizes are pinned, so adding or removing a word in either set fails here until the number is
// changed with it.
TEST(DictionaryWords, WordSetsHoldTheirMembers) {
    EXPECT_EQ(STOPWORDS().size(), 178);
    EXPECT_EQ(GENERIC_SINGLE().size(), 39);
    // Both "всё" and "все" are members: `contains` compares exactly, so a text written with ё or
    // with plain е is recognised only because each spelling is stored.
    for (const char* word : {"battle", "youtube", "всё", "все", "финал"}) EXPECT_TRUE(STOPWORDS().contains(word));
    EXPECT_TRUE(STOPWORDS().contains("её") && STOPWORDS().contains("ее"));
    EXPECT_FALSE(STOPWORDS().contains("Battle"));  // members are case-folded
    int both = 0;
    for (const QString& word : GENERIC_SINGLE()) both += STOPWORDS().contains(word);
    // Six words sit in both sets, so together they hold 178 + 39 - 6 = 211 distinct words. Moving
    // a word from one set to the other can change this number as well as the sizes.
    EXPECT_EQ(both, 6);
}

TEST(DictionaryWords, ContextSnippets) {
    EXPECT_EQ(_clean_context("\t a \n\n b  \u00A0 c \u2028"), "a b c");
    const QString long_text = QString(200, u'x');
    // The default limit is 140 and the ellipsis counts towards it: 200 letters become 139 plus the
    // ellipsis, while exactly 140 letters pass unchanged.
    EXPECT_EQ(_clean_context(long_text), QString(139, u'x') + QChar(0x2026));
    EXPECT_EQ(_clean_context(QString(140, u'x')), QString(140, u'x'));
    EXPECT_EQ(_clean_context("abcdef", 4), "abc\u2026");
    // The cut at limit 4 leaves three characters, "ab ", and the trailing space is dropped before
    // the ellipsis, so the result is shorter than the limit.
    EXPECT_EQ(_clean_context("ab cdef", 4), "ab\u2026");
    // At least one character is kept even with limit 0, so here the result is longer than the
    // limit.
    EXPECT_EQ(_clean_context("abcdef", 0), "a\u2026");
    EXPECT_EQ(_clean_context(QString()), "");
}

TEST(DictionaryWords, CanonicalKeysAndDisplayForms) {
    // A key is case-folded ("ß" becomes "ss") and loses spaces and joining signs, so "T-34" and
    // "T34" meet under one key. Apostrophes stay, with the typographic one turned into the plain
    // one, and parentheses stay too, so "(T-34)" has a different key from "T-34".
    const std::vector<std::pair<QString, QString>> keys = {
        {"U.S. Army", "usarmy"}, {"Rock\u2019n\u2019Roll", "rock'n'roll"}, {"Straße", "strasse"},
        {"AT&T", "att"},         {"R2-D2", "r2d2"},                          {"X++", "x"},
        {"a/b:c_d", "abcd"},     {"(T-34)", "(t34)"}};
    for (const auto& [term, key] : keys) EXPECT_EQ(_canonical_key(term), key) << term.toStdString();

    struct Case {
        TermVariants variants;
        QString display;
    };
    // The higher count wins first: 5 uses of "STALINGRAD" beat 1 of "Stalingrad". On equal counts
    // the expected values fit "longer form, then greater code point": "T-34" beats "T34", and
    // "Nato" beats "NATO" because "a" sorts after "A". The two Stalingrad rows with swapped
    // variants show that the listing order doesn't matter. In the last row the emoji begins with
    // the UTF-16 unit 0xD83D, below 0xFF41, so comparing units would pick the other form.
    const std::vector<Case> cases = {
        {{{"NATO", 3}, {"Nato", 3}}, "Nato"},
        {{{"STALINGRAD", 2}, {"Stalingrad", 2}}, "Stalingrad"},
        {{{"Stalingrad", 2}, {"STALINGRAD", 2}}, "Stalingrad"},
        {{{"stalingrad", 1}, {"Stalingrad", 1}}, "stalingrad"},
        {{{"T-34", 2}, {"T34", 2}}, "T-34"},
        {{{"Stalingrad", 1}, {"STALINGRAD", 5}}, "STALINGRAD"},
        {{{"\uFF41b", 1}, {"\U0001F600b", 1}}, "\U0001F600b"},  // code-point order, not UTF-16 units
    };
    for (const Case& c : cases) EXPECT_EQ(_display_term(c.variants), c.display) << c.display.toStdString();
}

TEST(DictionaryWords, CodeLikeAndContentTokens) {
    // A hyphen helps only together with a capital letter: "Jean-Paul" and "x-Ray" pass,
    // "well-known" below doesn't.
    for (const char* token : {"NATO", "WWII", "PvP", "T-34", "A1", "4K", "Jean-Paul", "x-Ray", "ДНК", "X²"})
        EXPECT_TRUE(_is_code_like(token)) << token;
    // Mixed case alone isn't enough ("GmbH", "McDonald"), nor are digits alone ("2024"), and a run
    // of eleven capitals is too long to count as an abbreviation.
    for (const char* token : {"Nato", "GmbH", "McDonald", "2024", "ab", "well-known", "ABCDEFGHIJK"})
        EXPECT_FALSE(_is_code_like(token)) << token;
    // The length limit is 28 characters: 27 letters and a digit pass, one letter more is refused.
    EXPECT_TRUE(_is_code_like(QString(27, u'a') + "1"));
    EXPECT_FALSE(_is_code_like(QString(28, u'a') + "1"));

    // "4K" is code-like above and still no content token, so the two tests can't stand in for each
    // other. Quotes are ignored when the length is judged, which leaves 'x' as a single letter,
    // and digits of other scripts count as digits.
    for (const char* token : {"the", "VIDEO", "vs", "2024", "4K", "1.5M", "10k", "a", "'x'", "--", "\u0661\u0662"})
        EXPECT_FALSE(_is_content_token(token)) << token;
    // "90s" stays although "10k" is refused, and the quotes and full stop around "Kursk" don't
    // disqualify it.
    for (const char* token : {"T-34", "Nato", "90s", "Ёлка", "'Kursk.'", "x2"}) EXPECT_TRUE(_is_content_token(token)) << token;
}

TEST(DictionaryWords, TitleTerms) {
    // Single words come first, then pairs, then triples, with repeats kept. A dropped word breaks
    // a phrase: "vs" prevents "Tank T-34" and "of" prevents "Siege Kyiv.". The "[4K]" tag doesn't,
    // so "Kursk Tiger" forms across it. The letter "é" is outside the token alphabet, which is why
    // "Café" ends as "Caf".
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"Battle of Kursk [4K] Tiger Tank vs T-34",
         {"Kursk", "Tiger", "Tank", "T-34", "Kursk Tiger", "Tiger Tank", "Kursk Tiger Tank"}},
        {"Attack on the City Wall", {}},
        {"MAP vs Map: Siege of Kyiv.", {"MAP", "Map:", "Siege", "Kyiv.", "Map: Siege"}},
        {"Kazan Kazan", {"Kazan", "Kazan", "Kazan Kazan"}},
        {"Café Москва|Казань", {"Caf", "Москва", "Казань", "Caf Москва", "Москва Казань", "Caf Москва Казань"}},
        {"", {}},
    };
    for (const auto& [title, terms] : cases) EXPECT_EQ(_title_terms(title), terms) << title.toStdString();
    // A token is at most 80 code points; matching goes on after it.
    const QStringList long_run = _title_terms(QString(85, u'q'));
    // The two pieces of the run touch in the title, yet their pair is joined with a space like any
    // other.
    EXPECT_EQ(long_run, (QStringList{QString(80, u'q'), QString(5, u'q'), QString(80, u'q') + " " + QString(5, u'q')}));
}

TEST(DictionaryWords, KeywordLines) {
    // A single hashtag is enough, but a separated list needs four items: the same list with three
    // is refused below.
    for (const char* line : {"#history #ww2", "#shorts", "tanks, ww2, history, documentary",
                             "tanks \u2022 ww2 \u2022 history \u2022 documentary", "WORLD WAR II DOCUMENTARY",
                             "  #one  ", "a | b ; c , d"})
        EXPECT_TRUE(_looks_like_metadata_keyword_line(line)) << line;
    // Sentence punctuation marks prose: a closing "!" saves the line in capitals, and a full stop
    // inside saves the list of four. Blank lines are not keyword lines either.
    for (const char* line : {"Watch more on #history", "tanks, ww2, history", "WORLD WAR II DOCUMENTARY!",
                             "tanks, ww2, history. documentary", " \t ", "", "Hello world"})
        EXPECT_FALSE(_looks_like_metadata_keyword_line(line)) << line;
}

TEST(DictionaryEvidence, DescriptionCleaningCountsWhatItRemoves) {
    // Each removed piece leaves one space, so "line #tag here" keeps three spaces in a row. Lines
    // with nothing left are dropped, and U+2028 ends a line just as a newline does. "[HD ]" and
    // the unclosed "[4K" don't match the quality tags and stay.
    const QString description = QStringLiteral(
        "Intro line #tag here\r\n"
        "#history #ww2\n"
        "https://example.com/x\n"
        "mail me@site.org or @channel now\n"
        "C# rocks [4K] [full hd] [FULLHD] [HD ] [4K\n"
        "\n"
        "12:30 - 15:00\u2028"
        "  spaced  \n");
    const DescriptionCleaning cleaned = _clean_description_for_dictionary(description);
    EXPECT_EQ(cleaned.text, QStringLiteral("Intro line   here\n"
                                           "mail   or   now\n"
                                           "C# rocks       [HD ] [4K\n"
                                           "  spaced  "));
    // The three are #tag, #history and #ww2, so hashtags of a dropped line are counted too.
    EXPECT_EQ(cleaned.ignored_hashtags, 3);
    EXPECT_EQ(cleaned.ignored_metadata_lines, 1);
    // Lines are counted, not matches: the line with both an e-mail address and a mention adds one,
    // the link line the other. The time range is dropped without entering any counter.
    EXPECT_EQ(cleaned.ignored_url_mention_lines, 2);
    const DescriptionCleaning empty = _clean_description_for_dictionary(QString());
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.ignored_hashtags + empty.ignored_metadata_lines + empty.ignored_url_mention_lines, 0);
    // A "#" directly after another hashtag doesn't start a new one.
    EXPECT_EQ(_find_all(HASHTAG_RE(), "#one#two"), QStringList{"#one"});
}

TEST(DictionaryEvidence, DescriptionTerms) {
    const QString s = QStringLiteral("We visit Old Kazan today.");
    // Each term carries its sentence as evidence. The first word of a sentence is no term by
    // itself, though it can open a phrase, as "Помощь: Москва" shows. Unlike in titles, a phrase
    // reaches over a skipped word or a comma: "Москва и Казань." yields "Москва Казань.".
    const std::vector<std::pair<QString, Pairs>> cases = {
        {"Welcome to the channel\nWe visit Old Kazan today.\nSubscribe", {{"Old", s}, {"Kazan", s}, {"Old Kazan", s}}},
        {"Hello. World\nNext one.", {}},
        {"Visit Middle Earth now.", {}},
        {"Tour of Saint Petersburg, Moscow.",
         {{"Saint", "Tour of Saint Petersburg, Moscow."},
          {"Petersburg", "Tour of Saint Petersburg, Moscow."},
          {"Moscow.", "Tour of Saint Petersburg, Moscow."},
          {"Saint Petersburg", "Tour of Saint Petersburg, Moscow."},
          {"Saint Petersburg Moscow.", "Tour of Saint Petersburg, Moscow."},
          {"Petersburg Moscow.", "Tour of Saint Petersburg, Moscow."}}},
        {"Помощь: Москва и Казань.",
         {{"Москва", "Помощь: Москва и Казань."},
          {"Казань.", "Помощь: Москва и Казань."},
          {"Помощь: Москва", "Помощь: Москва и Казань."},
          {"Помощь: Москва Казань.", "Помощь: Москва и Казань."},
          {"Москва Казань.", "Помощь: Москва и Казань."}}},
        {"the NATO summit", {{"NATO", "the NATO summit"}}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(_description_terms(text), expected) << text.toStdString();
}

TEST(DictionaryEvidence, SubtitleEvidence) {
    const QString line = QStringLiteral("The Siege of Kazan began");
    // Lowercase words count here, as "began" shows, and phrases close up over the skipped "of".
    EXPECT_EQ(_subtitle_evidence(line), (Pairs{{"Siege", line}, {"Kazan", line}, {"began", line}, {"Siege Kazan", line},
                                               {"Kazan began", line}, {"Siege Kazan began", line}}));
    const QString house = QStringLiteral("big old house");
    // The pairs "big old" and "old house" are left out while the triple is kept.
    EXPECT_EQ(_subtitle_evidence(house),
              (Pairs{{"big", house}, {"old", house}, {"house", house}, {"big old house", house}}));
    EXPECT_EQ(_subtitle_evidence("Middle Earth"), (Pairs{{"Middle", "Middle Earth"}, {"Earth", "Middle Earth"}}));
    EXPECT_TRUE(_subtitle_evidence(" \t  \t").empty());
    EXPECT_TRUE(_subtitle_evidence("x").empty());
    // Lines are cleaned and cut to 180 code points; each line is its own context.
    const QString long_line = QString(200, u'k');
    const Pairs cut = _subtitle_evidence("one Two\r\n" + long_line);
    ASSERT_EQ(cut.size(), 9u);  // one, Two, "one Two"; three tokens of at most 80, two pairs, one triple
    EXPECT_EQ(cut[0], (std::pair<QString, QString>{"one", "one Two"}));
    // Entry 3 is the first of the long line. Its 179 letters split into tokens of 80, 80 and 19,
    // which give three words, two pairs and one triple, six of the nine entries.
    EXPECT_EQ(cut[3].second, QString(179, u'k') + QChar(0x2026));
}

}  // namespace
}  // namespace vorlenta
