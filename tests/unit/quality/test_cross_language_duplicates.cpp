// Cross-language duplicates: the meaningful test at its bounds, whole metadata groups by family, and
// description units by base language.

#include <gtest/gtest.h>

#include "core/quality/cross_language_duplicates.h"

namespace vorlenta::quality {
namespace {

using Peers = std::set<QString>;

// Feeds hand-made translations to three functions that look for the same text under different
// languages. The first judges a single source and target pair; the other two group equal texts and
// return, for a language code, the set of its peers. Peers are symmetric and a language is not
// listed as its own peer. A group counts once it spans more than one language family or base, and
// from then on close relatives such as pt-BR and pt-PT name each other too. No state is shared
// between the tests.
TEST(CrossLanguageDuplicates, MeaningfulNeedsLettersAndWordsOrLength) {
    struct Case {
        const char* source;
        const char* target;
        bool meaningful;
    };
    // The rows pin a rule in two parts: at least 18 letters, and besides that either three words
    // or 28 characters. The dashes add length without adding letters or words, so 9 + 10 + 9 = 28
    // passes where 9 + 9 + 9 = 27 fails.
    const Case cases[] = {
        {"Hello   World again", "hello world AGAIN", false},             // same comparison form
        {"x", "abcdef ghijkl mnopqr", true},                             // 18 letters, 3 words
        {"x", "abcdefghi jklmnopqr", false},                             // 18 letters, 2 words, 19 characters
        {"x", "abcdefghi----------jklmnopqr", true},                     // 2 words but 28 characters
        {"x", "abcdefghi---------jklmnopqr", false},                     // 27 characters
        {"x", "abcdefgh ijklmnop q -------------------", false},        // 17 letters, however long
        {"x", "1234567890 !!! ??? 1234567890 ###", false},               // no letters at all
        {"x", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meaningful_cross_language_duplicate(QString::fromUtf8(c.source), QString::fromUtf8(c.target)),
                  c.meaningful)
            << c.target;
    }
}

Json localization(const QString& title, const QString& description) {
    return Json{{"title", to_utf8(title)}, {"description", to_utf8(description)}};
}

TEST(CrossLanguageDuplicates, MetadataGroupsNeedLongTextsAndTwoFamilies) {
    const QString title = QStringLiteral("Une vidéo sur les montagnes");
    const QString description = QString(120, QChar(u'a')) + QString(80, QChar(u'.'));  // 200 characters, 120 letters
    Json all;
    all["fr"] = localization(title, description);
    // Upper case and trailing spaces vanish in the comparison form, so these two records count as
    // equal.
    all["de"] = localization(title.toUpper(), description + QStringLiteral("   "));  // same comparison form
    EXPECT_EQ(exact_cross_language_metadata_duplicates(all), (DuplicatePeers{{"fr", {"de"}}, {"de", {"fr"}}}));

    Json shorter;
    // Cutting at 159 removes dots and leaves all 120 letters, so it is the total length that rules
    // the pair out.
    shorter["fr"] = localization(title, description.left(159));
    shorter["de"] = localization(title, description.left(159));
    EXPECT_TRUE(exact_cross_language_metadata_duplicates(shorter).empty());

    Json one_family;
    one_family["pt-BR"] = localization(title, description);
    one_family["pt-PT"] = localization(title, description);
    // en and ase share both texts with each other, yet they count as one family, just as the two
    // Portuguese variants do. Two equal groups therefore still give no result.
    one_family["en"] = localization(QStringLiteral("Other"), description);
    one_family["ase"] = localization(QStringLiteral("Other"), description);
    EXPECT_TRUE(exact_cross_language_metadata_duplicates(one_family).empty());
    // French brings a second family to the Portuguese group, so all three codes are now reported.
    // The en and ase pair stays out.
    one_family["fr"] = localization(title, description);
    // A value that is not an object is passed over and does not spoil the groups around it.
    one_family["es"] = QStringLiteral("not a record").toStdString();
    EXPECT_EQ(exact_cross_language_metadata_duplicates(one_family),
              (DuplicatePeers{{"pt-BR", {"pt-PT", "fr"}}, {"pt-PT", {"pt-BR", "fr"}}, {"fr", {"pt-BR", "pt-PT"}}}));

    Json titles_differ;
    titles_differ["fr"] = localization(title, description);
    // One extra mark is enough to part the titles: punctuation survives the comparison form, and
    // an equal description alone does not make a duplicate.
    titles_differ["de"] = localization(title + QStringLiteral("!"), description);
    EXPECT_TRUE(exact_cross_language_metadata_duplicates(titles_differ).empty());
    EXPECT_TRUE(exact_cross_language_metadata_duplicates(Json::object()).empty());
    EXPECT_TRUE(exact_cross_language_metadata_duplicates(Json::array()).empty());

    // Values that are no text are taken in their text form; a missing key is empty.
    Json odd;
    // The number 42 and the text "42" meet in one group, while the record without a title is
    // compared with an empty one and stays alone.
    odd["fr"] = Json{{"title", 42}, {"description", to_utf8(description)}};
    odd["de"] = Json{{"title", "42"}, {"description", to_utf8(description)}};
    odd["it"] = Json{{"description", to_utf8(description)}};
    EXPECT_EQ(exact_cross_language_metadata_duplicates(odd), (DuplicatePeers{{"fr", {"de"}}, {"de", {"fr"}}}));
}

TEST(CrossLanguageDuplicates, UnitsGroupByPositionAndBase) {
    const QStringList sources{QStringLiteral("Subscribe to the channel"), QStringLiteral("#music #live"),
                              QStringLiteral("Thanks for watching everyone")};
    // With 30 letters and 5 words the line clears the meaningful bounds, so grouping alone decides
    // the result.
    const QString shared = QStringLiteral("Abonnez-vous à la chaîne maintenant");
    // The lists differ in length on purpose: a language with fewer lines takes no part at the
    // later positions, and a fourth line has no source to be compared with. The shared line stands
    // at position 0 for fr and at position 2 for en, yet the two do not become peers, because
    // lines are compared within one position.
    const std::vector<std::pair<QString, QStringList>> translated{
        {QStringLiteral("fr"), {shared, QStringLiteral("#music #live"), QStringLiteral("Merci")}},
        {QStringLiteral("fr-CA"), {shared}},
        {QStringLiteral("en"), {QStringLiteral("x"), QStringLiteral("#music #live"), shared}},
        {QStringLiteral("ase"), {QStringLiteral("y"), QStringLiteral("#music #live"), shared, QStringLiteral("extra")}},
        {QStringLiteral("de"), {shared.toUpper(), QStringLiteral("#music #live")}},
    };
    // Position 0: fr, fr-CA and de share the line; position 2: en and ase (two bases here); the
    // untranslated hashtag line equals its source and never counts.
    EXPECT_EQ(cross_language_duplicate_codes(sources, translated),
              (DuplicatePeers{{"fr", {"fr-CA", "de"}},
                              {"fr-CA", {"fr", "de"}},
                              {"de", {"fr", "fr-CA"}},
                              {"en", {"ase"}},
                              {"ase", {"en"}}}));
    // Without sources there is no position to compare, whatever the translations hold.
    EXPECT_TRUE(cross_language_duplicate_codes({}, translated).empty());
    EXPECT_TRUE(cross_language_duplicate_codes(sources, {}).empty());
}

}  // namespace
}  // namespace vorlenta::quality
