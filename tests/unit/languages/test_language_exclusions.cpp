#include <gtest/gtest.h>

#include <QSet>
#include <QString>

#include "core/languages/language_exclusions.h"
#include "support/fixture_json.h"

using namespace vorlenta;

namespace {

struct LookupCase {
    QString code;
    QString name;
    QString expected;  // code of the record found; empty: none
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << "code \"" << c.code.toStdString() << "\" name \"" << c.name.toStdString() << '"';
}

QString found_code(const std::optional<ExcludedStudioLanguage>& found) {
    return found ? found->code : QString();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables

// Both tables, row by row in their order, against tests/fixtures/languages/excluded.json and
// caption_excluded.json.
TEST(ExclusionTables, AreTheFixturesTablesRowByRow) {
    const auto expected_rows = [](const char* file) {
        std::vector<ExcludedStudioLanguage> rows;
        for (const Json& row : vorlenta::testing::read_fixture_json(QString::fromLatin1(file))) {
            rows.push_back({QString::fromStdString(row["code"].get<std::string>()),
                            QString::fromStdString(row["russian_name"].get<std::string>()),
                            vorlenta::testing::fixture_texts(row["aliases"]),
                            vorlenta::testing::fixture_texts(row["code_aliases"])});
        }
        return rows;
    };
    EXPECT_EQ(*EXCLUDED_STUDIO_LANGUAGES, expected_rows("languages/excluded.json"));
    EXPECT_EQ(*CAPTION_EXCLUDED_STUDIO_LANGUAGES, expected_rows("languages/caption_excluded.json"));
}

TEST(ExclusionTables, HoldBothListsWithTheirIndexes) {
    ASSERT_EQ(EXCLUDED_STUDIO_LANGUAGES.size(), 33u);
    ASSERT_EQ(CAPTION_EXCLUDED_STUDIO_LANGUAGES.size(), 31u);
    EXPECT_EQ(EXCLUDED_LANGUAGE_COUNT, 33);
    EXPECT_EQ(CAPTION_EXCLUDED_LANGUAGE_COUNT, 31);
    EXPECT_EQ(EXCLUDED_STUDIO_LANGUAGES[1],
              (ExcludedStudioLanguage{"bh", "Бходжпури", {"Bhojpuri"}, {"bho"}}));
    EXPECT_EQ(EXCLUDED_STUDIO_LANGUAGES[32].code, "nan-TW");
    EXPECT_EQ(
        CAPTION_EXCLUDED_STUDIO_LANGUAGES[29],
        (ExcludedStudioLanguage{"frp", "Frp", {"Arpitan", "Franco-Provençal", "Franco-Provencal"}, {}}));

    const detail::ExclusionIndexSizes sizes = detail::exclusion_index_sizes();
    EXPECT_EQ(sizes.codes, 34u);
    EXPECT_EQ(sizes.names, 86u);
    EXPECT_EQ(sizes.caption_codes, 31u);
    EXPECT_EQ(sizes.caption_names, 73u);

    // Every record is found by its code and each of its names, and no code is in both tables.
    QSet<QString> subtitle_excluded;
    for (const ExcludedStudioLanguage& language : EXCLUDED_STUDIO_LANGUAGES) {
        EXPECT_EQ(excluded_language(language.code), language);
        EXPECT_EQ(excluded_language({}, language.russian_name), language);
        for (const QString& alias : language.aliases) EXPECT_EQ(excluded_language({}, alias), language);
        EXPECT_FALSE(caption_excluded_language(language.code)) << language.code.toStdString();
        subtitle_excluded.insert(language.code);
    }
    for (const ExcludedStudioLanguage& language : CAPTION_EXCLUDED_STUDIO_LANGUAGES) {
        EXPECT_EQ(caption_excluded_language(language.code), language);
        for (const QString& alias : language.aliases)
            EXPECT_EQ(caption_excluded_language({}, alias), language);
        EXPECT_FALSE(excluded_language(language.code)) << language.code.toStdString();
        EXPECT_TRUE(is_caption_translation_excluded(language.code));
        subtitle_excluded.insert(language.code);
    }
    EXPECT_EQ(subtitle_excluded.size(), 64);
}

// ---------------------------------------------------------------------------------------------
// Lookups

class ExcludedLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ExcludedLookup, Finds) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(found_code(excluded_language(c.code, c.name)), c.expected);
    EXPECT_EQ(is_language_excluded(c.code, c.name), !c.expected.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExcludedLookup,
    ::testing::Values(
        LookupCase{"zh-Hans", "", "zh-Hans"}, LookupCase{"ZH-HANS", "", "zh-Hans"},
        LookupCase{"zh_hans", "", "zh-Hans"}, LookupCase{" zh-hant ", "", "zh-Hant"},
        LookupCase{"zh", "", ""}, LookupCase{"zh-CN", "", ""},
        LookupCase{"", "Китайский (упрощённая)", "zh-Hans"},
        LookupCase{"", "Китайский  (упрощённая)", "zh-Hans"},
        LookupCase{"", "Китайский\u00A0(упрощённая)", "zh-Hans"},
        LookupCase{"", "КИТАЙСКИЙ (ТРАДИЦИОННАЯ)", "zh-Hant"}, LookupCase{"bho", "", "bh"},
        LookupCase{"BH", "", "bh"}, LookupCase{"", "Сербский", ""}, LookupCase{"", "Русский", ""},
        LookupCase{"", "Хинди", ""}, LookupCase{"", "Сербский (латиница)", "sr-Latn"},
        LookupCase{"", "Русский (латиница)", "ru-Latn"}, LookupCase{"", "Хинди (латиница)", "hi-Latn"},
        LookupCase{"sr-latn", "", "sr-Latn"}, LookupCase{"SR_CYRL", "", "sr-Cyrl"}, LookupCase{"sr", "", ""},
        // a code outside the table does not hide a name inside it; a code inside wins over any name
        LookupCase{"fil", "Тагалог", "tl"}, LookupCase{"tl", "English", "tl"},
        LookupCase{"de", "Тагалог", "tl"},
        // a malformed code falls through to the name
        LookupCase{"tagalog", "Tagalog", "tl"}, LookupCase{"t", "Тви", "tw"},
        // prefix: a known name, a space and anything, a parenthesised region included
        LookupCase{"", "Тви (Гана)", "tw"}, LookupCase{"", "Тви Ашанти", "tw"}, LookupCase{"", "Твир", ""},
        LookupCase{"", "Mixe, Tlahuitoltepec (Oaxaca)", "mxp"}, LookupCase{"", "Volapük", "vo"},
        LookupCase{"", "VOLAPÜK", "vo"}, LookupCase{"", "Миньнань (Тайвань)", "nan-TW"},
        LookupCase{"nan", "", ""}, LookupCase{"", "", ""}, LookupCase{QString(), QString(), ""},
        LookupCase{"", QString(10000, 'x'), ""}));

class CaptionExcludedLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(CaptionExcludedLookup, Finds) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(found_code(caption_excluded_language(c.code, c.name)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptionExcludedLookup,
                         ::testing::Values(LookupCase{"", "Хакка (Тайвань)", "hak-TW"},
                                         LookupCase{"", "Хакка (Гонконг)", "hak"},
                                         LookupCase{"", "Миньнань (Тайвань)", "nan"},
                                         LookupCase{"nan-TW", "", ""}, LookupCase{"HAK_tw", "", "hak-TW"},
                                         LookupCase{"", "Franco-Provencal", "frp"},
                                         LookupCase{"", "ase", "ase"}, LookupCase{"", "Võro", "vro"},
                                         LookupCase{"", "Кашмирский", "ks"}, LookupCase{"ks", "", "ks"},
                                         LookupCase{"", "Тагалог", ""}, LookupCase{"", "", ""}));

struct ExclusionFlagsCase {
    QString code;
    QString name;
    bool excluded;
    bool captions_excluded;
};

void PrintTo(const ExclusionFlagsCase& c, std::ostream* os) {
    *os << "code \"" << c.code.toStdString() << "\" name \"" << c.name.toStdString() << '"';
}

class ExclusionFlags : public ::testing::TestWithParam<ExclusionFlagsCase> {};

TEST_P(ExclusionFlags, Answer) {
    const ExclusionFlagsCase& c = GetParam();
    EXPECT_EQ(is_language_excluded(c.code, c.name), c.excluded);
    EXPECT_EQ(is_caption_translation_excluded(c.code, c.name), c.captions_excluded);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExclusionFlags,
                         ::testing::Values(ExclusionFlagsCase{"ks", "", false, true},
                                         ExclusionFlagsCase{"tl", "", true, true},
                                         ExclusionFlagsCase{"de", "Немецкий", false, false},
                                         ExclusionFlagsCase{"", "Хакка", false, true},
                                         ExclusionFlagsCase{"", "Тагалог", true, true},
                                         ExclusionFlagsCase{"", "", false, false}));

// ---------------------------------------------------------------------------------------------
// Marking language rows

TEST(MarkExcludedRows, SourceLanguageRowIsNeverExcluded) {
    const std::vector<LanguageRow> rows = {
        {{"code", "tl"}, {"name", "Тагалог"}, {"is_original", true}},
        {{"code", "ks"}, {"is_original", true}, {"caption_translation_excluded", true}},
    };
    const std::vector<LanguageRow> marked = mark_excluded_translation_rows(rows);
    ASSERT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked[0], (Json{{"code", "tl"},
                               {"name", "Тагалог"},
                               {"is_original", true},
                               {"translation_excluded", false},
                               {"caption_translation_excluded", false}}));
    EXPECT_EQ(marked[1], (Json{{"code", "ks"},
                               {"is_original", true},
                               {"caption_translation_excluded", true},
                               {"translation_excluded", false}}));
}

TEST(MarkExcludedRows, FullyExcludedRowLosesItsPickerStateAndKeepsItAside) {
    const LanguageRow row = {{"index", 4},
                             {"code", ""},
                             {"name", "Тагалог"},
                             {"available_to_add", true},
                             {"catalog_conflict", " picker-disabled-without-table-row "},
                             {"automation_unavailable", true},
                             {"automation_unavailable_reason", "Нет строки"},
                             {"caption_translation_exclusion_code", "stale"}};
    const LanguageRow marked = mark_excluded_translation_rows(std::vector<LanguageRow>{row})[0];
    EXPECT_EQ(marked["index"], 4);
    EXPECT_EQ(marked["name"], "Тагалог");
    EXPECT_EQ(marked["translation_excluded"], true);
    EXPECT_EQ(marked["translation_exclusion_code"], "tl");
    EXPECT_EQ(marked["translation_exclusion_name"], "Тагалог");
    EXPECT_EQ(marked["translation_exclusion_reason"], EXCLUSION_REASON_RU);
    EXPECT_EQ(marked["caption_translation_excluded"], true);
    EXPECT_EQ(marked["caption_translation_exclusion_reason"], EXCLUSION_REASON_RU);
    EXPECT_EQ(marked["translation_exclusion_original_conflict"], "picker-disabled-without-table-row");
    EXPECT_EQ(marked["translation_exclusion_original_unavailable"], true);
    EXPECT_EQ(marked["available_to_add"], false);
    EXPECT_EQ(marked["catalog_conflict"], "");
    EXPECT_EQ(marked["automation_unavailable"], false);
    EXPECT_EQ(marked["automation_unavailable_reason"], "");
    EXPECT_EQ(marked["caption_translation_exclusion_code"], "stale");  // not a key this marking sets
    EXPECT_FALSE(marked.contains("caption_translation_exclusion_name"));
}

TEST(MarkExcludedRows, RowWithoutPickerKeysGetsEmptyOriginals) {
    const LanguageRow marked =
        mark_excluded_translation_rows(std::vector<LanguageRow>{{{"code", "zh_hans"}}})[0];
    EXPECT_EQ(marked["translation_exclusion_code"], "zh-Hans");
    EXPECT_EQ(marked["translation_exclusion_name"], "Китайский (упрощенная)");
    EXPECT_EQ(marked["translation_exclusion_original_conflict"], "");
    EXPECT_EQ(marked["translation_exclusion_original_unavailable"], false);
}

TEST(MarkExcludedRows, SubtitleExcludedRowKeepsItsPickerState) {
    const LanguageRow row = {{"code", "hak-TW"},
                             {"name", "Хакка (Тайвань)"},
                             {"available_to_add", true},
                             {"catalog_conflict", "x"},
                             {"automation_unavailable", true}};
    const LanguageRow marked = mark_excluded_translation_rows(std::vector<LanguageRow>{row})[0];
    EXPECT_EQ(marked, (Json{{"code", "hak-TW"},
                            {"name", "Хакка (Тайвань)"},
                            {"available_to_add", true},
                            {"catalog_conflict", "x"},
                            {"automation_unavailable", true},
                            {"translation_excluded", false},
                            {"caption_translation_excluded", true},
                            {"caption_translation_exclusion_code", "hak-TW"},
                            {"caption_translation_exclusion_name", "Хакка (Тайвань)"},
                            {"caption_translation_exclusion_reason", CAPTION_EXCLUSION_REASON_RU}}));
}

TEST(MarkExcludedRows, OrdinaryRowKeepsExistingFlagsAndOnlyGainsAbsentOnes) {
    const std::vector<LanguageRow> rows = {
        {{"code", "de"}, {"name", "Немецкий"}, {"translation_excluded", true}},
        {{"code", "fr"}},
        {{"code", 42}, {"name", nullptr}},  // values of other kinds are taken by their text form
    };
    const std::vector<LanguageRow> marked = mark_excluded_translation_rows(rows);
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_EQ(marked[0], (Json{{"code", "de"},
                               {"name", "Немецкий"},
                               {"translation_excluded", true},
                               {"caption_translation_excluded", false}}));
    EXPECT_EQ(
        marked[1],
        (Json{{"code", "fr"}, {"translation_excluded", false}, {"caption_translation_excluded", false}}));
    EXPECT_EQ(marked[2]["translation_excluded"], false);
}

TEST(MarkExcludedRows, InputIsNeverModifiedAndOrderIsKept) {
    const std::vector<LanguageRow> rows = {
        {{"code", "ks"}, {"name", "Кашмири"}},
        {{"code", "tl"}, {"catalog_conflict", "c"}},
        {{"code", "en"}, {"is_original", true}},
    };
    // The rows are taken by const reference; what is checked is that the copies come back in order.
    const std::vector<LanguageRow> marked = mark_excluded_translation_rows(rows);
    ASSERT_EQ(marked.size(), 3u);
    EXPECT_EQ(marked[0]["code"], "ks");
    EXPECT_EQ(marked[1]["code"], "tl");
    EXPECT_EQ(marked[2]["code"], "en");
    EXPECT_TRUE(mark_excluded_translation_rows(std::vector<LanguageRow>{}).empty());

    const Json array = mark_excluded_translation_rows(Json(rows));
    ASSERT_TRUE(array.is_array());
    EXPECT_EQ(array, Json(marked));
    EXPECT_EQ(mark_excluded_translation_rows(Json::object()), Json::array());
}
