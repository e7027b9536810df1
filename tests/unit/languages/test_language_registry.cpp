#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <algorithm>
#include <unordered_set>

#include "core/base/text_utils.h"
#include "core/languages/language_registry.h"
#include "support/fixture_json.h"

using namespace vorlenta;
namespace testing_support = vorlenta::testing;

namespace {

struct TextCase {
    QString input;
    QString expected;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.input.toStdString() << "\" -> \"" << c.expected.toStdString() << '"';
}

bool has_cyrillic(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x400 && c.unicode() <= 0x4FF; });
}

const Language& row(const QString& code) {
    for (const Language& language : LANGUAGES) {
        if (language.code == code) return language;
    }
    throw std::out_of_range(code.toStdString());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The table

TEST(LanguageTable, HasEveryLanguageWithDistinctCanonicalCodesAndNames) {
    ASSERT_EQ(LANGUAGES.size(), static_cast<std::size_t>(LANGUAGE_COUNT));
    EXPECT_EQ(LANGUAGES[0], (Language{"af", "Afrikaans", {"Африкаанс"}}));
    EXPECT_EQ(LANGUAGES[LANGUAGES.size() - 1].code, "zu");

    int aliases = 0;
    int russian_aliases = 0;
    for (const Language& language : LANGUAGES) {
        EXPECT_EQ(normalize_language_code(language.code), language.code) << language.code.toStdString();
        EXPECT_FALSE(language.aliases.isEmpty()) << language.code.toStdString();
        aliases += static_cast<int>(language.aliases.size());
        for (const QString& alias : language.aliases) russian_aliases += has_cyrillic(alias) ? 1 : 0;
        // A row with one alias carries the language's Russian name.
        if (language.aliases.size() == 1) {
            EXPECT_TRUE(has_cyrillic(language.aliases[0])) << language.code.toStdString();
        }
    }
    EXPECT_EQ(aliases, 241);
    EXPECT_EQ(russian_aliases, 209);
    EXPECT_EQ(detail::language_code_key_count(), 175u);
    EXPECT_EQ(detail::language_name_key_count(), 416u);  // 175 English names + 241 aliases, none shadowed
}

// The whole table, row by row in its order, against tests/fixtures/languages/registry.json.
TEST(LanguageTable, IsTheFixturesTableRowByRow) {
    const Json rows = testing_support::read_fixture_json(QStringLiteral("languages/registry.json"));
    ASSERT_EQ(rows.size(), LANGUAGES.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Language expected{QString::fromStdString(rows[i]["code"].get<std::string>()),
                                QString::fromStdString(rows[i]["english_name"].get<std::string>()),
                                testing_support::fixture_texts(rows[i]["aliases"])};
        EXPECT_EQ(LANGUAGES[i], expected) << "row " << i << " (" << expected.code.toStdString() << ")";
    }
}

TEST(LanguageTable, EveryNameAndCodeResolvesToItsOwnRow) {
    for (const Language& language : LANGUAGES) {
        EXPECT_EQ(language_by_code(language.code), language);
        EXPECT_EQ(language_by_code(language.code.toUpper().replace('-', '_')), language);
        EXPECT_EQ(language_by_name(language.english_name), language);
        EXPECT_EQ(language_by_name(language.english_name.toUpper()), language);
        for (const QString& alias : language.aliases) {
            EXPECT_EQ(language_by_name(alias), language) << alias.toStdString();
            EXPECT_EQ(resolve_language_code(QStringLiteral("  ") + alias.toUpper() + QStringLiteral("\u00A0"),
                                            "xx"),
                      language.code)
                << alias.toStdString();
        }
    }
}

TEST(LanguageTable, RowsWithSeveralAliasesKeepTheirOrder) {
    EXPECT_EQ(row("zh-Hans").aliases,
              (QStringList{"Chinese Simplified", "Simplified Chinese", "Китайский (упрощенный)",
                           "Китайский (упрощённый)", "Китайский (Упрощенная)", "Китайский (Упрощённая)"}));
    EXPECT_EQ(row("my").aliases, (QStringList{"Myanmar (Burmese)", "Myanmar", "Бирманский",
                                              "Мьянманский (бирманский)", "Мьянманский"}));
    EXPECT_EQ(row("or").english_name, "Odia (Oriya)");
    EXPECT_EQ(row("or").aliases, (QStringList{"Odia", "Oriya", "Одиа (ория)", "Одиа", "Ория"}));
    EXPECT_EQ(row("mi").aliases, (QStringList{"Māori", "Маори"}));
    EXPECT_EQ(row("xh").aliases, (QStringList{"Коса", "Кхоса"}));
}

TEST(LanguageTable, RecordsAreValuesUsableAsHashKeys) {
    QSet<Language> set;
    for (const Language& language : LANGUAGES) set.insert(language);
    set.insert(*language_by_code("de"));
    EXPECT_EQ(set.size(), LANGUAGE_COUNT);
    std::unordered_set<Language> std_set(LANGUAGES.begin(), LANGUAGES.end());
    EXPECT_EQ(std_set.size(), static_cast<std::size_t>(LANGUAGE_COUNT));
    EXPECT_NE(row("de"), row("de-AT"));
}

// ---------------------------------------------------------------------------------------------
// Canonical codes

class CanonicalCodes : public ::testing::TestWithParam<TextCase> {};

TEST_P(CanonicalCodes, Normalize) {
    EXPECT_EQ(normalize_language_code(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CanonicalCodes,
    ::testing::Values(
        // well-formed, in or out of the registry
        TextCase{"pt_BR", "pt-BR"}, TextCase{"en_us", "en-US"}, TextCase{"zh-hans", "zh-Hans"},
        TextCase{"  fr_CA  ", "fr-CA"}, TextCase{"\u00A0\tfr_ca\n", "fr-CA"}, TextCase{"es-419", "es-419"},
        TextCase{"sr-Latn", "sr-Latn"}, TextCase{"mni-Mtei", "mni-Mtei"}, TextCase{"MNI-MTEI", "mni-Mtei"},
        TextCase{"EN", "en"}, TextCase{"Fil", "fil"}, TextCase{"zh-HANT-tw", "zh-Hant-TW"},
        TextCase{"sr_latn_rs", "sr-Latn-RS"}, TextCase{"en-US-POSIX", "en-US-POSIX"},
        TextCase{"de-1996", "de-1996"}, TextCase{"de-ch-1901", "de-CH-1901"}, TextCase{"en-u1", "en-u1"},
        TextCase{"yue-hk", "yue-HK"}, TextCase{"xx", "xx"}, TextCase{"en-abc", "en-abc"},
        TextCase{"en-abcdefgh", "en-abcdefgh"},
        // malformed
        TextCase{"english", ""}, TextCase{"abcd", ""}, TextCase{"e", ""}, TextCase{"en-a", ""},
        TextCase{"en-US-x-private", ""}, TextCase{"en-US-Latn-CA", ""}, TextCase{"en-abcdefghi", ""},
        TextCase{"en-", ""}, TextCase{"-en", ""}, TextCase{"en--US", ""}, TextCase{"en_-US", ""},
        TextCase{"12-US", ""}, TextCase{"e1", ""}, TextCase{"en.US", ""}, TextCase{"en US", ""},
        TextCase{"ру", ""}, TextCase{"ＥＮ", ""}, TextCase{"en-\U0001F600", ""}, TextCase{"", ""},
        TextCase{QString(), ""}, TextCase{"   ", ""}, TextCase{QString(5000, 'a'), ""},
        TextCase{"en-" + QString(3000, 'b'), ""}));

// ---------------------------------------------------------------------------------------------
// Name keys

TEST(NameKeys, SpacingCaseAndQuotesDoNotMatter) {
    const QString plain = normalize_name("Chinese (Simplified)");
    EXPECT_EQ(plain, "chinese (simplified)");
    for (const QString& variant : {QString("Chinese\u00A0(Simplified)"), QString("  Chinese   (Simplified) "),
                                   QString("CHINESE\t(simplified)"), QString("Chinese\n\r(Simplified)"),
                                   QString("\u3000Chinese\u2003(Simplified)\u202F")}) {
        EXPECT_EQ(normalize_name(variant), plain) << variant.toStdString();
    }
    EXPECT_EQ(normalize_name("N\u2019Ko"), normalize_name("n'ko"));
    EXPECT_EQ(normalize_name("Straße"), "strasse");  // full case folding, not lower-casing
    EXPECT_EQ(normalize_name("МАОРИ"), "маори");
    EXPECT_EQ(normalize_name("Māori"), normalize_name("MĀORI"));
    EXPECT_EQ(normalize_name(""), "");
    EXPECT_EQ(normalize_name(QString()), "");
    EXPECT_EQ(normalize_name(" \t\u00A0 "), "");
    EXPECT_EQ(normalize_name("\U0001F1EC\U0001F1E7  English"), "\U0001F1EC\U0001F1E7 english");
}

// ---------------------------------------------------------------------------------------------
// Lookups

struct LookupCase {
    QString text;
    QString code;  // empty: no record
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << '"' << c.text.toStdString() << '"';
}

class LookupByCode : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupByCode, Finds) {
    const std::optional<Language> found = language_by_code(GetParam().text);
    EXPECT_EQ(found ? found->code : QString(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Cases, LookupByCode,
                         ::testing::Values(LookupCase{"zh-hans", "zh-Hans"}, LookupCase{"ZH_HANS", "zh-Hans"},
                                         LookupCase{" zh-Hant ", "zh-Hant"}, LookupCase{"PT-br", "pt-BR"},
                                         LookupCase{"ES-419", "es-419"}, LookupCase{"mni-mtei", "mni-Mtei"},
                                         LookupCase{"FIL", "fil"}, LookupCase{"sr-Latn", ""},
                                         LookupCase{"de-LI", ""}, LookupCase{"zh-Hans-CN", ""},
                                         LookupCase{"english", ""}, LookupCase{"iw", ""}, LookupCase{"", ""},
                                         LookupCase{"-", ""}));

class LookupByName : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupByName, Finds) {
    const std::optional<Language> found = language_by_name(GetParam().text);
    EXPECT_EQ(found ? found->code : QString(), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookupByName,
    ::testing::Values(
        // exact names, English and Russian, with their regional variants
        LookupCase{"English (UK)", "en-GB"}, LookupCase{"english (united kingdom)", "en-GB"},
        LookupCase{"Английский (Великобритания)", "en-GB"}, LookupCase{"Английский (США)", "en-US"},
        LookupCase{"Английский (Соединенные Штаты)", "en-US"}, LookupCase{"Английский", "en"},
        LookupCase{"Китайский (упрощённый)", "zh-Hans"}, LookupCase{"Китайский (упрощенный)", "zh-Hans"},
        LookupCase{"КИТАЙСКИЙ (УПРОЩЁННАЯ)", "zh-Hans"}, LookupCase{"Китайский (Тайвань)", "zh-TW"},
        LookupCase{"Portuguese  (Brazil)", "pt-BR"}, LookupCase{"Португальский (Бразилия)", "pt-BR"},
        LookupCase{"Испанский (Латинская Америка)", "es-419"}, LookupCase{"FRENCH (CANADA)", "fr-CA"},
        LookupCase{"Немецкий (Швейцария)", "de-CH"}, LookupCase{"Farsi", "fa"}, LookupCase{"Дари", "fa-AF"},
        LookupCase{"Tagalog", "fil"}, LookupCase{"MĀORI", "mi"}, LookupCase{"Беларусский", "be"},
        LookupCase{"Kurdish (Kurmanji)", "ku"}, LookupCase{"Курдский (сорани)", "ckb"},
        // a known name followed by further words; the longest name wins
        LookupCase{"Chinese Traditional Hong Kong", "zh-Hant"}, LookupCase{"English subtitles", "en"},
        LookupCase{"Английский британский", "en"}, LookupCase{"Chinese Simplified (beta)", "zh"},
        LookupCase{"Myanmar (Burmese) auto", "my"},
        // a known name followed by a parenthesised qualifier that is not itself a name
        LookupCase{"Chinese (Macau)", ""}, LookupCase{"Немецкий (Лихтенштейн)", ""},
        LookupCase{"English (auto-generated)", ""}, LookupCase{"English(UK)", ""},
        // unknown
        LookupCase{"Deutsch", ""}, LookupCase{"Français", ""}, LookupCase{"Englishman", ""},
        LookupCase{"en", ""}, LookupCase{"", ""}, LookupCase{"   ", ""},
        LookupCase{QString(20000, 'x') + " " + QString(20000, 'y'), ""},
        LookupCase{"English " + QString(20000, 'y'), "en"}));

// ---------------------------------------------------------------------------------------------
// Resolution

struct ResolveCase {
    QString name;
    QString dom_code;
    QString expected;
};

void PrintTo(const ResolveCase& c, std::ostream* os) {
    *os << '"' << c.name.toStdString() << "\" / \"" << c.dom_code.toStdString() << '"';
}

class Resolution : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(Resolution, Resolves) {
    EXPECT_EQ(resolve_language_code(GetParam().name, GetParam().dom_code), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Resolution,
    ::testing::Values(ResolveCase{"English", "fr", "en"}, ResolveCase{"Французский (Канада)", "", "fr-CA"},
                    ResolveCase{"Klingonish", "zh-hans", "zh-Hans"},
                    ResolveCase{"Klingonish", "sr-Latn", "sr-Latn"},
                    ResolveCase{"Klingonish", "sr_latn", "sr-Latn"}, ResolveCase{"", "PT_br", "pt-BR"},
                    ResolveCase{"Klingonish", "english", ""}, ResolveCase{"Klingonish", "", ""},
                    ResolveCase{"", "", ""}, ResolveCase{"", "qaa", "qaa"}, ResolveCase{"", " IW ", "iw"}));

// ---------------------------------------------------------------------------------------------
// Video-language heading

struct HeadingCase {
    const char* label;
    QStringList headings;
    QString expected;
};

void PrintTo(const HeadingCase& c, std::ostream* os) {
    *os << c.label;
}

class Headings : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(Headings, ReadSourceLanguageName) {
    EXPECT_EQ(source_language_name_from_headings(GetParam().headings), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Headings,
    ::testing::Values(
        HeadingCase{"Russian label", {"Язык видео: Русский"}, "Русский"},
        HeadingCase{"case and spacing",
                    {"  VIDEO\u00A0\u00A0language :\t English (United States) "},
                    "English (United States)"},
        HeadingCase{
            "each interface language", {"Videosprache: Deutsch", "Idioma del video: Español"}, "Deutsch"},
        HeadingCase{"Portuguese", {"Idioma do vídeo: Português"}, "Português"},
        HeadingCase{"French", {"Langue de la vidéo : Français"}, "Français"},
        HeadingCase{"Japanese", {"動画の言語: 日本語"}, "日本語"},
        HeadingCase{"empty value is skipped",
                    {"Video language:   ", "Other: x", "Язык видео: Английский"},
                    "Английский"},
        HeadingCase{
            "value keeps further colons", {"Video language: Chinese: Simplified"}, "Chinese: Simplified"},
        HeadingCase{"full-width colon is not a colon", {"動画の言語：日本語"}, ""},
        HeadingCase{"other labels", {"Title: Video language", "Video language English"}, ""},
        HeadingCase{"missing headings count as empty", {QString(), "", "Video language: Latin"}, "Latin"},
        HeadingCase{"no headings", {}, ""}));

// ---------------------------------------------------------------------------------------------
// Rows to targets

TEST(RowsToTargets, ResolvesDeduplicatesAndCollectsUnresolvedNames) {
    const std::vector<Json> rows = {
        {{"name", " Немецкий "}, {"code", "fr"}},       // the name wins over the code
        {{"name", "German"}, {"code", "de"}},           // same code again: dropped
        {{"name", ""}, {"code", "zh_hant"}},            // no name: the code stands in
        {{"name", "Elvish"}, {"code", "qya-x"}},        // unknown name, malformed code
        {{"name", "  Sindarin  "}},                     // unknown name, no code
        {{"name", "Klingonish"}, {"code", "SR-latn"}},  // unknown name, well-formed code
        {{"code", "ZH-HANT"}},                          // same code in another case: dropped
    };
    const auto [targets, unresolved] = rows_to_targets(rows);
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0], (Json{{"code", "de"}, {"name", "Немецкий"}}));
    EXPECT_EQ(targets[1], (Json{{"code", "zh-Hant"}, {"name", "zh-Hant"}}));
    EXPECT_EQ(targets[2], (Json{{"code", "sr-Latn"}, {"name", "Klingonish"}}));
    EXPECT_EQ(unresolved, (QStringList{"Elvish", "Sindarin"}));
    EXPECT_TRUE(rows_to_targets({}).first.empty());
}
