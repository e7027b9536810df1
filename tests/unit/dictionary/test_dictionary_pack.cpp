// The candidate pack (evidence, filters, scores, order, row limits, budget and slimming) and the
// choice of representative videos.

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/text_utils.h"
#include "core/dictionary/dictionary_suggestions.h"
#include "support/locale_fixture.h"

namespace vorlenta {
namespace {

// Leaves omitted fields as empty strings rather than absent keys, so a test that needs a record
// without an id has to write its Json by hand.
Json source(const QString& video_id, const QString& title, const QString& description = {},
            const QString& subtitles = {}) {
    return Json{{"video_id", to_utf8(video_id)},
                {"title", to_utf8(title)},
                {"description", to_utf8(description)},
                {"subtitles", to_utf8(subtitles)}};
}

// Keeps the order of the pack, which lets the order tests read the ranking from first() and
// last().
QStringList terms_of(const Json& pack) {
    QStringList terms;
    for (const Json& row : pack["candidates"]) terms << json_string(row["term"]);
    return terms;
}

// Compares the written form exactly, case included, and gives nullptr when no row has it. The
// pointer leads into the given pack, so that pack has to outlive it.
const Json* row_of(const Json& pack, const QString& term) {
    for (const Json& row : pack["candidates"]) {
        if (json_string(row["term"]) == term) return &row;
    }
    return nullptr;
}

// Looks at rows by canonical key where it does not matter which written form won: "Tiger-Tank" and
// "TIGER TANK" both become "tigertank".
QSet<QString> keys_of(const Json& pack) {
    QSet<QString> keys;
    for (const Json& row : pack["candidates"]) keys.insert(dictionary::_canonical_key(json_string(row["term"])));
    return keys;
}

TEST(DictionaryPack, NoSourcesGiveTheEmptyPack) {
    const Json pack = preprocess_dictionary_sources(Json::array());
    EXPECT_EQ(dump_json(pack, JsonStyle::Compact),
              R"({"candidates":[],"raw_chars":0,"compact_chars":33,"video_count":0,"candidate_count":0,)"
              R"("compression_percent":0.0,"ignored_hashtags":0,"ignored_metadata_lines":0,"ignored_url_mention_lines":0})");
    // A null source list counts as an empty one. The 33 is the length of
    // {"video_count":0,"candidates":[]}, the part of the pack that is measured.
    EXPECT_EQ(preprocess_dictionary_sources(nullptr)["compact_chars"], 33);
}

TEST(DictionaryPack, EvidenceIsMergedByKeyAndCountedPerVideo) {
    // Two records share the id "v1" and the third has none. This separates the number of records,
    // 3, from the number of distinct videos a term is seen in.
    const Json sources = Json::array({
        source("v1", "Kursk Kursk"),
        source("v1", "Tiger-Tank"),
        Json{{"title", "Kursk"}, {"description", "#history #ww2\nSee @me at https://x.y now"}},
    });
    const Json pack = preprocess_dictionary_sources(sources);
    EXPECT_EQ(pack["video_count"], 3);
    // Two hashtags on one line count as two, while the mention and the link sharing the next line
    // count as one ignored line.
    EXPECT_EQ(pack["ignored_hashtags"], 2);
    EXPECT_EQ(pack["ignored_metadata_lines"], 1);
    EXPECT_EQ(pack["ignored_url_mention_lines"], 1);
    // Two titles of 11 and 10, then the third title of 5 and its description of 40. The line break
    // and the ignored lines count as raw text too.
    EXPECT_EQ(pack["raw_chars"], 11 + 10 + 5 + 40);
    const Json* kursk = row_of(pack, "Kursk");
    ASSERT_NE(kursk, nullptr);
    // Twice from one title, once from the third record, which got the id "video-3".
    EXPECT_EQ(dump_json(*kursk, JsonStyle::Compact),
              R"({"term":"Kursk","frequency":3,"videos":2,"titles":3,"descriptions":0,"subtitles":0,)"
              R"("variants":["Kursk"],"contexts":["Kursk Kursk","Kursk"]})");
    EXPECT_EQ(pack["candidate_count"], static_cast<int>(pack["candidates"].size()));

    // Terms already in the dictionary stay out under their key; a blank entry hides nothing.
    const Json titles = Json::array({source("a", "Tiger-Tank"), source("b", "TIGER TANK"), source("c", "tiger tank."),
                                     source("d", "Kazan")});
    // Checked without the dictionary first, since the key's absence below would otherwise prove
    // nothing.
    EXPECT_TRUE(keys_of(preprocess_dictionary_sources(titles)).contains("tigertank"));
    const Json existing = Json::array({Json{{"source", "Tiger Tank"}}, Json{{"source", "  "}}, Json("x")});
    const Json hidden = preprocess_dictionary_sources(titles, existing);
    EXPECT_FALSE(keys_of(hidden).contains("tigertank"));
    EXPECT_TRUE(keys_of(hidden).contains("kazan"));
    EXPECT_EQ(keys_of(preprocess_dictionary_sources(titles, Json::array({Json{{"source", " "}}}))),
              keys_of(preprocess_dictionary_sources(titles)));
}

// A phrase that is too long does not take its words with it: the 45 letters "s" still get a row of
// their own. The brackets around the passing phrase are trimmed before the lookup, so it is found
// bare.
TEST(DictionaryPack, TrimmedFormsAndKeysHaveLimits) {
    // Phrases of two tokens: 44 + 1 + 45 code points pass, 45 + 1 + 45 do not.
    const QString ninety = QString(44, u'q') + " " + QString(45, u'r');
    const QString ninety_one = QString(45, u's') + " " + QString(45, u't');
    const Json pack = preprocess_dictionary_sources(
        Json::array({source("a", "(" + ninety + ")"), source("b", "A+ " + ninety_one)}));
    EXPECT_NE(row_of(pack, ninety), nullptr);
    EXPECT_EQ(row_of(pack, ninety_one), nullptr);
    EXPECT_NE(row_of(pack, QString(45, u's')), nullptr);
    EXPECT_EQ(row_of(pack, "A+"), nullptr);
}

TEST(DictionaryPack, EvidenceFilterAndGenericTerms) {
    // Numbers the lines, so no two are equal and the word occurs as often as there are lines.
    auto subtitle_lines = [](const QString& word, int times) {
        QStringList lines;
        for (int i = 0; i < times; ++i) lines << QStringLiteral("%1 line%2").arg(word).arg(i);
        return lines.join('\n');
    };
    // Most kept terms stand beside a near miss. Four subtitle lines keep "Bastion", three lose
    // "Redoubt", and "Fox" is lost even with four. A phrase seen twice in a description stays, one
    // seen once goes, while a single title is enough for "Valley". "MAP" is dropped although it is
    // in titles and repeated.
    const Json pack = preprocess_dictionary_sources(Json::array({
        source("a", "", "", subtitle_lines("Bastion", 4)),
        source("b", "", "", subtitle_lines("Redoubt", 3)),
        source("c", "", "", subtitle_lines("Fox", 4)),
        source("d", "", "We saw Stone Gate there. Then Stone Gate again.", ""),
        source("e", "", "We saw Iron Bridge there.", ""),
        source("f", "Valley", "", ""),
        source("g", "", "it was WWII then.", ""),
        source("h", "MAP Map: map", "", ""),
        source("i", "MAP Map:", "", ""),
    }));
    const QStringList terms = terms_of(pack);
    for (const char* kept : {"Bastion", "Stone Gate", "Valley", "WWII"}) EXPECT_TRUE(terms.contains(kept)) << kept;
    for (const char* dropped : {"Redoubt", "Fox", "Iron Bridge", "MAP", "Map"})
        EXPECT_FALSE(terms.contains(dropped)) << dropped;
}

TEST(DictionaryPack, ScoresCoverageAndOrder) {
    // A phrase in 2 videos, once in a title and 3 times in descriptions: 12 + 2.5 + 2.4 + 2.6 + 1.5.
    const Json pack = preprocess_dictionary_sources(Json::array({
        source("a", "Nova Prime", "", ""),
        source("b", "", "Meet Nova Prime now. Meet Nova Prime again. Meet Nova Prime once more.", ""),
        source("c", "", "It was ZX81 then.", ""),
    }));
    // One occurrence in the title of "a" and three in the description of "b" give frequency 4 in 2
    // videos.
    const Json* phrase = row_of(pack, "Nova Prime");
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ((*phrase)["frequency"], 4);
    EXPECT_EQ((*phrase)["videos"], 2);
    // The single words are covered by the phrase (same videos, same frequency) and dropped.
    EXPECT_EQ(row_of(pack, "Nova"), nullptr);
    EXPECT_EQ(row_of(pack, "Prime"), nullptr);
    // The rows carry no score, so the sum of 21.0 shows only through the place of the phrase ahead
    // of "ZX81".
    EXPECT_EQ(terms_of(pack).first(), "Nova Prime");
    EXPECT_EQ(terms_of(pack).last(), "ZX81");

    // Words seen more widely than the phrase stay; a code-like single word always stays.
    const Json wider = preprocess_dictionary_sources(Json::array({
        source("a", "Nova Prime T-34"), source("b", "Nova Prime T-34"), source("c", "Nova"),
    }));
    EXPECT_NE(row_of(wider, "Nova"), nullptr);
    EXPECT_EQ(row_of(wider, "Prime"), nullptr);
    EXPECT_NE(row_of(wider, "T-34"), nullptr);

    // Equal scores: more videos first; then the case-folded term in code-point order.
    const Json ties = preprocess_dictionary_sources(Json::array({source("a", "beta"), source("b", "Alpha")}));
    EXPECT_EQ(terms_of(ties), (QStringList{"Alpha", "beta"}));
}

TEST(DictionaryPack, RowLimitsFollowTheRawText) {
    QStringList titles;
    // Padding to three digits makes each title seven characters long, so the 150 titles take 1050
    // characters of raw text.
    for (int i = 0; i < 150; ++i) titles << QStringLiteral("Term%1").arg(i, 3, 10, QLatin1Char('0'));
    // The wanted length must be at least those 1050 characters, or the filler length would be
    // negative.
    auto pack_with_raw = [&](qsizetype raw, int max_candidates) {
        Json sources = Json::array();
        qsizetype used = 0;
        for (const QString& title : titles) {
            sources.push_back(source(title, title));
            used += title.size();
        }
        // Filler without terms brings the raw text to the wanted length.
        sources.push_back(source("filler", "", QString(raw - used, u'.')));
        return preprocess_dictionary_sources(sources, nullptr, max_candidates);
    };
    // One more raw character, 11899 to 11900, lifts the limit from 20 rows to 21, well below the
    // 120 asked for.
    EXPECT_EQ(pack_with_raw(11899, 120)["candidate_count"], 20);
    const Json more = pack_with_raw(11900, 120);
    EXPECT_EQ(more["raw_chars"], 11900);
    EXPECT_EQ(more["candidate_count"], 21);
    // A limit of zero still leaves one row. In the last case the 150 terms that exist are the
    // bound, not the 500 asked for.
    EXPECT_EQ(pack_with_raw(11900, 0)["candidate_count"], 1);
    EXPECT_EQ(pack_with_raw(200000, 500)["candidate_count"], 150);
}

TEST(DictionaryPack, BudgetDropsRowsDownToTwentyThenSlimsThem) {
    // 25 heavy rows (three variants, two long contexts); 12 000 raw characters allow 21 rows and a
    // budget of 5 400 code points, which 20 full rows still exceed.
    Json sources = Json::array();
    qsizetype raw = 0;
    for (int i = 0; i < 25; ++i) {
        // The same word is written as "Zorg00", "ZORG00" and "zorg00" in title, description and
        // subtitles, giving one key with three variants.
        const QString word = QStringLiteral("Zorg%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString title = word + " " + QString(130, u'.');
        const QString description = "Here " + word.toUpper() + " " + QString(125, u'-') + ".";
        const QString subtitles = word.toLower() + " " + QString(130, u'~');
        sources.push_back(source(QString::number(i), title, description, subtitles));
        raw += code_point_length(title) + code_point_length(description) + code_point_length(subtitles);
    }
    // Each record has 137 + 138 + 137 = 412 characters, so 25 of them make 10300 and the filler
    // adds 1700.
    sources.push_back(source("filler", "", QString(12000 - raw, u'.')));
    const Json pack = preprocess_dictionary_sources(sources, nullptr, 120);
    EXPECT_EQ(pack["raw_chars"], 12000);
    // The raw text allows 21 of the 25 rows and the budget takes one more. Below 20 no row is
    // dropped; the rows are shortened instead, to two variants and one context of 96 code points.
    EXPECT_EQ(pack["candidate_count"], 20);
    for (const Json& row : pack["candidates"]) {
        EXPECT_TRUE(json_string(row["term"]).startsWith("zorg"));
        ASSERT_EQ(row["variants"].size(), 2u);
        EXPECT_TRUE(json_string(row["variants"][0]).startsWith("Zorg"));  // first seen first on equal counts
        EXPECT_TRUE(json_string(row["variants"][1]).startsWith("ZORG"));
        ASSERT_EQ(row["contexts"].size(), 1u);
        EXPECT_EQ(code_point_length(json_string(row["contexts"][0])), 96);
    }
    // The size is measured after the slimming, over these two fields alone. The 26 videos are the
    // 25 heavy records and the filler.
    EXPECT_EQ(pack["compact_chars"].get<qsizetype>(),
              code_point_length(dump_json_qstring(Json{{"video_count", 26}, {"candidates", pack["candidates"]}})));
}

TEST(DictionaryPack, CompressionPercentRoundsTheExactValueHalfToEven) {
    // Dots give no candidates, so the compact text stays at 33 characters and the raw length alone
    // sets the result: (48 - 33) / 48 is 31.25 percent.
    auto percent_for = [](int raw) {
        const Json pack = preprocess_dictionary_sources(Json::array({source("a", "", QString(raw, u'.'))}));
        EXPECT_EQ(pack["compact_chars"], 33);
        return pack["compression_percent"].get<double>();
    };
    // The tie goes to the even digit, so 31.25 becomes 31.2 where rounding half up would give
    // 31.3.
    EXPECT_EQ(percent_for(48), 31.2);    // exactly 31.25
    EXPECT_EQ(percent_for(176), 81.2);   // exactly 81.25
    EXPECT_EQ(percent_for(330), 90.0);
    // With 20 raw characters the formula would give -65 percent; the result is held at zero.
    EXPECT_EQ(percent_for(20), 0.0);     // the compact text is longer than the raw text
}

TEST(RepresentativeVideos, ChoosesTitlesThatAddTheMostNewWords) {
    auto videos = [](const QStringList& titles) {
        std::vector<VideoItem> out;
        for (int i = 0; i < titles.size(); ++i) out.push_back(VideoItem{i + 1, QStringLiteral("id%1").arg(i), titles[i]});
        return out;
    };
    // When the limit leaves room for the whole list, the videos come back in their input order.
    EXPECT_EQ(representative_video_ids(videos({"a", "b", "c"})), (QStringList{"id0", "id1", "id2"}));
    EXPECT_TRUE(representative_video_ids({}).isEmpty());
    // The first title brings three new words and leaves nothing new in "Tiger Tank", so the later
    // title with two new words takes the second place.
    EXPECT_EQ(representative_video_ids(videos({"Tiger Tank Kursk", "Tiger Tank", "Panther Normandy"}), 2),
              (QStringList{"id0", "id2"}));
    // A limit of zero still chooses one video, here the title with three words rather than the
    // first in the list.
    EXPECT_EQ(representative_video_ids(videos({"Tiger", "Kursk Battle Tank", "Panther"}), 0), QStringList{"id1"});
    // None of these titles offers a word that counts, so the places are filled in input order up
    // to the limit.
    EXPECT_EQ(representative_video_ids(videos({"the", "of and", "2024", "vs"}), 3), (QStringList{"id0", "id1", "id2"}));
    // Keys merge written forms: a title repeating covered words in another form adds nothing new.
    EXPECT_EQ(representative_video_ids(videos({"T-34 Kursk", "t34 KURSK", "Panther"}), 2), (QStringList{"id0", "id2"}));
}

}  // namespace
}  // namespace vorlenta
