// Locale tables and the interface language: discovery, loading with its fallbacks, the chooser list,
// flags and the current language.

#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QLocale>

#include "core/i18n/i18n.h"
#include "support/locale_fixture.h"
#include "support/log_capture.h"

using namespace vorlenta;
using vorlenta::testing::locale_table;
using vorlenta::testing::LocaleFolder;

namespace {

std::vector<std::pair<QString, QString>> choices() {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& [code, label] : i18n::available_languages()) out.emplace_back(code, label);
    return out;
}

using Choices = std::vector<std::pair<QString, QString>>;

}  // namespace

TEST(I18nLocale, DeliveredTablesGiveSixLanguagesWithNativeNamesAndFlags) {
    vorlenta::testing::use_delivered_tables();
    EXPECT_EQ(i18n::supported_ui_languages(), (QStringList{"ru", "de", "en", "es", "ja", "pt-br"}));
    EXPECT_EQ(choices(), (Choices{{"ru", "Русский"},
                                  {"de", "Deutsch"},
                                  {"en", "English"},
                                  {"es", "Español"},
                                  {"ja", "日本語"},
                                  {"pt-br", "Português (Brasil)"}}));
    const std::pair<const char*, const char*> flags[] = {{"ru", "ru.svg"}, {"de", "de.svg"},
                                                         {"en", "gb.svg"}, {"es", "es.svg"},
                                                         {"ja", "jp.svg"}, {"pt-br", "br.svg"}};
    for (const auto& [code, file] : flags) {
        const auto path = i18n::language_flag_path(code);
        ASSERT_TRUE(path.has_value()) << code;
        EXPECT_TRUE(path->endsWith(QStringLiteral("assets/flags/") + file)) << path->toStdString();
    }
    // An unsupported code shows the Russian flag.
    EXPECT_EQ(i18n::language_flag_path("fr"), i18n::language_flag_path("ru"));
}

TEST(I18nLocale, NormalizeLanguageKeepsOnlySupportedCodes) {
    vorlenta::testing::use_delivered_tables();
    const std::pair<const char*, const char*> cases[] = {
        {" DE ", "de"},     {"EN", "en"},      {"\ten\n", "en"}, {"pt-br", "pt-br"},
        {"PT-BR", "pt-br"}, {"ja", "ja"},      {"de-AT", "ru"},  {"en-US", "ru"},
        {"pt_BR", "ru"},    {"english", "ru"}, {"", "ru"},       {"xx", "ru"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(i18n::normalize_language(input), expected) << input;
    EXPECT_EQ(i18n::normalize_language(QString()), "ru");
}

TEST(I18nLocale, SetLanguageMakesTheNormalizedCodeCurrent) {
    vorlenta::testing::use_delivered_tables();
    EXPECT_EQ(i18n::language(), "ru");
    EXPECT_EQ(i18n::set_language("JA"), "ja");
    EXPECT_EQ(i18n::language(), "ja");
    EXPECT_FALSE(i18n::is_english());
    EXPECT_EQ(QLocale().language(), QLocale::Japanese);
    EXPECT_EQ(i18n::set_language(" en "), "en");
    EXPECT_TRUE(i18n::is_english());
    // An unknown code from the settings selects Russian.
    EXPECT_EQ(i18n::set_language("klingon"), "ru");
    EXPECT_EQ(i18n::language(), "ru");
    EXPECT_EQ(i18n::set_language(""), "ru");
}

TEST(I18nLocale, DiscoverySkipsUnderscoreFilesAndMalformedCodes) {
    LocaleFolder folder;
    folder.write_table("en.json", locale_table("en", "English", "gb.svg"));
    folder.write_table("fr-ca-x.json", locale_table("fr-ca-x", "Français", "fr.svg"));
    folder.write_table("_draft.json", locale_table("de", "Deutsch", "de.svg"));
    folder.write_table("notes.txt", locale_table("es", "Español", "es.svg"));
    QDir(folder.locales()).mkpath("sub");
    folder.write_raw("sub/ja.json",
                     QByteArray::fromStdString(dump_json(locale_table("ja", "日本語", "jp.svg"))));
    folder.activate();
    EXPECT_EQ(i18n::supported_ui_languages(), (QStringList{"ru", "en"}));
}

TEST(I18nLocale, DiscoveryTakesTheCodeFromMetaAndLoadingTheFileNamedByIt) {
    LocaleFolder folder;
    folder.write_table("ru.json", locale_table("ru", "Русский", "ru.svg", {{"Готово", "Готово"}}));
    folder.write_flag("ru.svg");
    folder.write_table("it.json", locale_table(" FR ", "Italiano", "it.svg", {{"Готово", "Pronto"}}));
    folder.write_table("pt-BR.json", locale_table("", "Português", "br.svg"));  // empty code: the file name
    folder.activate();
    EXPECT_EQ(i18n::supported_ui_languages(), (QStringList{"ru", "fr", "pt-br"}));
    // fr has no fr.json: it shows the Russian table, its label and its flag.
    EXPECT_EQ(choices()[1], (std::pair<QString, QString>{"fr", "Русский"}));
    EXPECT_EQ(i18n::language_flag_path("fr"), i18n::language_flag_path("ru"));
    EXPECT_TRUE(i18n::language_flag_path("ru").has_value());
    EXPECT_EQ(i18n::tr_for("Готово", "fr"), "Готово");
}

TEST(I18nLocale, NoLocalesFolderLeavesOnlyRussian) {
    i18n::initialize_folders("/nonexistent/locales", "/nonexistent/flags");
    EXPECT_EQ(i18n::supported_ui_languages(), QStringList{"ru"});
    EXPECT_EQ(choices(), (Choices{{"ru", "Русский"}}));
    EXPECT_EQ(i18n::set_language("en"), "ru");
    EXPECT_FALSE(i18n::language_flag_path("ru").has_value());
    EXPECT_EQ(i18n::tr("Готово"), "Готово");
}

TEST(I18nLocale, UnreadableTablesGiveEmptySectionsAndTheLanguagesNameAsLabel) {
    LocaleFolder folder;
    folder.write_table("ru.json", locale_table("ru", "Русский", "ru.svg"));
    folder.write_table("de.json", locale_table("de", "Deutsch", "de.svg", {{"Готово", "Fertig"}}));
    folder.write_flag("de.svg");
    folder.write_flag("es.svg");
    folder.write_raw("es.json",
                     "{\"meta\": {\"code\": \"es\", \"flag_asset\": \"es.svg\"}, \"exact\": {");  // cut short
    folder.write_raw("ja.json", "");
    folder.write_raw("ko.json", "\xEF\xBB\xBF" + QByteArray::fromStdString(
                                                     dump_json(locale_table("ko", "한국어", "kr.svg"))));
    folder.write_raw("uk.json",
                     "{\"meta\": {\"code\": \"uk\"}, \"exact\": {\"\xD0\x93\": \"\xFF\"}}");  // not UTF-8
    folder.write_raw("it.json", "[1, 2, 3]");
    folder.write_raw("pt.json", "{\"meta\": {\"code\": \"pt\"}, \"exact\": " + QByteArray(100000, '[') +
                                    QByteArray(100000, ']') + "}");
    folder.write_raw("fr.json", "{\"meta\": {\"code\": \"fr\", \"catalog_version\": 1e999}}");
    const vorlenta::testing::LogCapture log;
    folder.activate();
    EXPECT_EQ(i18n::supported_ui_languages(),
              (QStringList{"ru", "de", "es", "fr", "it", "ja", "ko", "pt", "uk"}));
    // A table that names no language is listed by the name the locale data gives its code.
    EXPECT_EQ(choices(), (Choices{{"ru", "Русский"},
                                  {"de", "Deutsch"},
                                  {"es", "Spanish"},
                                  {"fr", "French"},
                                  {"it", "Italian"},
                                  {"ja", "Japanese"},
                                  {"ko", "Korean"},
                                  {"pt", "Portuguese"},
                                  {"uk", "Ukrainian"}}));
    // The window asks which tables could not be read, to tell the user.
    EXPECT_TRUE(i18n::table_unreadable("es"));
    EXPECT_TRUE(i18n::table_unreadable("JA"));
    EXPECT_FALSE(i18n::table_unreadable("de"));
    EXPECT_FALSE(i18n::table_unreadable("ru"));
    // Each table that cannot be read or parsed is skipped with one warning; "it" parsed.
    const QStringList skipped = log->messages(LogLevel::Warning, QStringLiteral("LOCALE TABLE SKIPPED | path="));
    EXPECT_EQ(skipped.size(), 6) << skipped.join(u'\n').toStdString();
    for (const char* code : {"es", "fr", "it", "ja", "ko", "pt", "uk"}) {
        EXPECT_FALSE(i18n::language_flag_path(code).has_value()) << code;
        const i18n::LocaleTablePtr table = i18n::_load_locale(code);
        EXPECT_TRUE(table->exact.isEmpty()) << code;
        for (const char* section : {"exact", "phrases", "studio_languages"}) {
            EXPECT_TRUE(table->document[section].is_object() && table->document[section].empty())
                << code << section;
        }
        EXPECT_EQ(i18n::tr_for("Готово", code), "Готово") << code;
    }
    EXPECT_EQ(i18n::_load_locale("es")->meta(), (Json{{"code", "es"}}));
    // A document that is not an object has an empty meta.
    EXPECT_EQ(i18n::_load_locale("it")->meta(), Json::object());
    EXPECT_EQ(i18n::tr_for("Готово", "de"), "Fertig");
}

// A counted phrase that a language's table does not give (its table unreadable, or no entry) reads
// in Russian, in the Russian form of its count; one the table gives takes the language's own form.
TEST(I18nLocale, ACountedPhraseShownInRussianTakesTheRussianForm) {
    const char* kLanguages = "{n} языков";
    const char* kRequests = "Для {n} запросов цена неизвестна.";
    LocaleFolder folder;
    Json russian = locale_table("ru", "Русский", "ru.svg");
    russian["plurals"] = {{kLanguages, {{"one", "{n} язык"}, {"few", "{n} языка"}, {"many", "{n} языков"}, {"other", "{n} языка"}}},
                          {kRequests,
                           {{"one", "Для {n} запроса цена неизвестна."},
                            {"few", "Для {n} запросов цена неизвестна."},
                            {"many", "Для {n} запросов цена неизвестна."},
                            {"other", "Для {n} запроса цена неизвестна."}}}};
    folder.write_table("ru.json", russian);
    Json german = locale_table("de", "Deutsch", "de.svg");
    german["plurals"] = {{kLanguages, {{"one", "{n} Sprache"}, {"other", "{n} Sprachen"}}}};
    folder.write_table("de.json", german);
    folder.write_raw("en.json", "{\"meta\": {\"code\": \"en\"}, \"exact\": {");  // cut short
    folder.activate();
    ASSERT_TRUE(i18n::table_unreadable("en"));
    const struct {
        const char* language;
        const char* text;
        int n;
        const char* shown;
    } cases[] = {
        {"en", kLanguages, 1, "1 язык"},   {"en", kLanguages, 2, "2 языка"},
        {"en", kLanguages, 5, "5 языков"}, {"en", kLanguages, 21, "21 язык"},
        {"en", kRequests, 1, "Для 1 запроса цена неизвестна."},
        {"en", kRequests, 5, "Для 5 запросов цена неизвестна."},
        {"de", kRequests, 21, "Для 21 запроса цена неизвестна."},  // no German entry: Russian
        {"de", kLanguages, 1, "1 Sprache"},
        {"de", kLanguages, 21, "21 Sprachen"},
        {"ru", kLanguages, 2, "2 языка"},
    };
    for (const auto& c : cases) {
        const QVariantHash values{{"n", c.n}};
        EXPECT_EQ(i18n::trf_for(QString::fromUtf8(c.text), values, c.language), QString::fromUtf8(c.shown))
            << c.language << " " << c.n;
        i18n::set_language(c.language);
        EXPECT_EQ(i18n::trf(QString::fromUtf8(c.text), values), QString::fromUtf8(c.shown)) << c.language << " " << c.n;
    }
    i18n::set_language("ru");
}

TEST(I18nLocale, DiscoveryReadsTheMetaOfTheRootObjectAsTheWholeDocumentGivesIt) {
    // Each file is read for its meta at the start and parsed whole on its first use: the code, the
    // label and the flag are the same either way.
    const auto nested = [](int levels) {
        return "{\"meta\": {\"code\": \"ee\", \"name_native\": \"Ewe\"}, \"exact\": {}, \"notes\": " +
               QByteArray(levels, '[') + QByteArray(levels, ']') + "}";
    };
    const struct {
        const char* file;
        QByteArray text;
        const char* code;
        const char* label;
    } cases[] = {
        // "meta" keys below the root name nothing.
        {"aa.json",
         R"({"exact": {"meta": {"code": "zz"}}, "notes": [{"meta": {"code": "zy"}}], "meta": {"code": "aa", )"
         R"("name_native": "Afar", "flag_asset": "aa.svg", "extra": [1, {"code": "zx"}, [2.5, null, true]]}})",
         "aa", "Afar"},
        // A repeated meta: the last one counts.
        {"bb.json", R"({"meta": {"code": "zw", "name_native": "First"}, "meta": {"code": "bb", "name_native": "Bam"}})",
         "bb", "Bam"},
        // A meta that is not an object names nothing (and "cc" is no language the locale data knows).
        {"cc.json", R"({"meta": 7, "exact": {"Готово": "Fait"}})", "cc", "cc"},
        {"dd.json", R"({"meta": null})", "dd", "dd"},
        // The deepest nesting the reader takes, one level more, a number out of range and text after
        // the document: the code is the file name.
        {"ee.json", nested(255), "ee", "Ewe"},
        {"ff.json", nested(256), "ff", "Fulah"},
        {"gg.json", R"({"meta": {"code": "zv"}, "exact": {"a": -1e400}})", "gg", "gg"},
        {"hh.json", R"({"meta": {"code": "zu"}} {})", "hh", "hh"},
    };
    LocaleFolder folder;
    folder.write_table("ru.json", locale_table("ru", "Русский", "ru.svg"));
    folder.write_flag("aa.svg");
    for (const auto& item : cases) folder.write_raw(item.file, item.text);
    folder.activate();
    QStringList expected_codes{"ru"};
    Choices expected{{"ru", "Русский"}};
    for (const auto& item : cases) {
        expected.emplace_back(item.code, item.label);
        expected_codes.append(item.code);
    }
    std::sort(expected_codes.begin() + 1, expected_codes.end());
    std::sort(expected.begin() + 1, expected.end());
    EXPECT_EQ(i18n::supported_ui_languages(), expected_codes);
    EXPECT_EQ(choices(), expected);
    EXPECT_TRUE(i18n::language_flag_path("aa").has_value());
    // The same once every table is parsed whole.
    for (const QString& code : expected_codes) i18n::_load_locale(code);
    EXPECT_EQ(choices(), expected);
    EXPECT_TRUE(i18n::language_flag_path("aa").has_value());
    EXPECT_EQ(i18n::_load_locale("bb")->meta(), (Json{{"code", "bb"}, {"name_native", "Bam"}}));
}

// The read-ahead of the program's start: the start of the same root takes what was read, a start
// of another root reads its own tables, and a table rewritten after the read-ahead shows as it is now.
TEST(I18nLocale, TablesReadAheadServeTheStartOfTheirRootOnly) {
    LocaleFolder read_ahead;
    read_ahead.write_table("ru.json", locale_table("ru", "Русский", "ru.svg"));
    read_ahead.write_table("de.json", locale_table("de", "Deutsch", "de.svg"));
    LocaleFolder other;
    other.write_table("es.json", locale_table("es", "Español", "es.svg"));

    i18n::prefetch_tables(read_ahead.root());
    other.activate();
    EXPECT_EQ(choices(), (Choices{{"ru", "Русский"}, {"es", "Español"}}));

    i18n::prefetch_tables(read_ahead.root());
    read_ahead.activate();
    EXPECT_EQ(choices(), (Choices{{"ru", "Русский"}, {"de", "Deutsch"}}));

    i18n::prefetch_tables(read_ahead.root());
    read_ahead.write_table("de.json", locale_table("de", "Deutsch (neu geschrieben)", "de.svg"));
    read_ahead.activate();
    EXPECT_EQ(choices(), (Choices{{"ru", "Русский"}, {"de", "Deutsch (neu geschrieben)"}}));
}

TEST(I18nLocale, ATableChangedAfterTheStartGivesItsNewMeta) {
    LocaleFolder folder;
    folder.write_table("ru.json", locale_table("ru", "Русский", "ru.svg"));
    folder.write_table("de.json", locale_table("de", "Deutsch", "de.svg"));
    folder.activate();
    folder.write_table("de.json", locale_table("de", "Deutsch (neu geschrieben)", "de.svg"));
    EXPECT_EQ(choices(), (Choices{{"ru", "Русский"}, {"de", "Deutsch (neu geschrieben)"}}));
}

TEST(I18nLocale, SectionsOfTheWrongKindCountAsEmpty) {
    LocaleFolder folder;
    folder.write_table("ru.json", locale_table("ru", "Русский", "ru.svg"));
    folder.write_raw(
        "en.json",
        R"({"meta": "English", "exact": ["Готово"], "phrases": "x", "studio_languages": 5, "notes": {"a": 1}})");
    folder.write_table("de.json", locale_table("de", "   ", "de.svg"));
    folder.activate();
    const i18n::LocaleTablePtr table = i18n::_load_locale("en");
    EXPECT_EQ(table->meta(), Json("English"));  // kept as the file gives it
    EXPECT_EQ(table->document["exact"], Json::object());
    EXPECT_EQ(table->document["phrases"], Json::object());
    EXPECT_EQ(table->document["studio_languages"], Json::object());
    EXPECT_EQ(table->document["notes"], (Json{{"a", 1}}));
    // A meta that is not an object names nothing; a blank name would leave the chooser empty: the
    // locale data names the language.
    EXPECT_EQ(choices(), (Choices{{"ru", "Русский"}, {"de", "German"}, {"en", "English"}}));
    EXPECT_FALSE(i18n::language_flag_path("en").has_value());
}

TEST(I18nLocale, MissingRussianTableIsBuiltIn) {
    LocaleFolder folder;
    folder.write_table("en.json", locale_table("en", "English", "gb.svg", {{"Готово", "Done"}}));
    folder.write_flag("gb.svg");
    folder.activate();
    const i18n::LocaleTablePtr ru = i18n::_load_locale("ru");
    EXPECT_EQ(ru->meta(), (Json{{"code", "ru"}, {"name_native", "Русский"}}));
    EXPECT_EQ(choices(), (Choices{{"ru", "Русский"}, {"en", "English"}}));
    EXPECT_FALSE(i18n::language_flag_path("ru").has_value());
    EXPECT_TRUE(i18n::language_flag_path("EN").has_value());
}

TEST(I18nLocale, TablesAreCachedPerCodeAndMissingFilesAreLookedForAgain) {
    LocaleFolder folder;
    folder.write_table("ru.json", locale_table("ru", "Русский", "ru.svg"));
    folder.write_table("en.json", locale_table("en", "English", "gb.svg", {{"Готово", "Done"}}));
    folder.write_table("fr.json", locale_table("fr", "Français", "fr.svg", {{"Готово", "Prêt"}}));
    folder.activate();
    const i18n::LocaleTablePtr first = i18n::_load_locale("en");
    ASSERT_TRUE(QFile::remove(QDir(folder.locales()).filePath("en.json")));
    EXPECT_EQ(i18n::_load_locale(" EN "), first);  // the same object: the file was read once
    EXPECT_EQ(i18n::tr_for("Готово", "en"), "Done");

    // fr is supported, but its file is gone: Russian now, fr.json again once it is back.
    ASSERT_TRUE(
        QFile::rename(QDir(folder.locales()).filePath("fr.json"), QDir(folder.locales()).filePath("fr.off")));
    EXPECT_EQ(i18n::_load_locale("fr"), i18n::_load_locale("ru"));
    ASSERT_TRUE(
        QFile::rename(QDir(folder.locales()).filePath("fr.off"), QDir(folder.locales()).filePath("fr.json")));
    EXPECT_EQ(i18n::_load_locale("fr")->exact.value("Готово"), "Prêt");
}

TEST(I18nLocale, ATableRewrittenAfterTheStartIsReadAsItIsNow) {
    LocaleFolder folder;
    folder.write_table("ru.json", locale_table("ru", "Русский", "ru.svg"));
    folder.write_table("en.json", locale_table("en", "English", "gb.svg"));
    folder.write_table("fr.json", locale_table("fr", "Français", "fr.svg", {{"Готово", "Prêt"}}));
    folder.write_table("de.json", locale_table("de", "Deutsch", "de.svg", {{"Готово", "Fertig"}}));
    folder.activate();
    // Read at the start to find the languages; changed on disk before its first use.
    folder.write_table("fr.json", locale_table("fr", "Français", "fr.svg", {{"Готово", "Terminé, enfin"}}));
    EXPECT_EQ(i18n::_load_locale("fr")->exact.value("Готово"), "Terminé, enfin");
    EXPECT_EQ(i18n::_load_locale("de")->exact.value("Готово"), "Fertig");
}

TEST(I18nLocale, FlagAssetMustBeABareNameOfAnExistingFile) {
    LocaleFolder folder;
    folder.write_table("ru.json", locale_table("ru", "Русский", " ru.svg "));
    folder.write_flag("ru.svg");
    folder.write_flag("de.svg");
    folder.write_table("de.json", locale_table("de", "Deutsch", "../flags/de.svg"));
    folder.write_table("en.json", locale_table("en", "English", "gb.svg"));  // no such file
    folder.write_table("es.json", locale_table("es", "Español", "sub"));
    QDir(folder.flags()).mkpath("sub");
    folder.write_table("ja.json", locale_table("ja", "日本語", ".."));
    folder.activate();
    ASSERT_TRUE(i18n::language_flag_path("ru").has_value());
    EXPECT_EQ(*i18n::language_flag_path("ru"), QDir(folder.flags()).filePath("ru.svg"));
    for (const char* code : {"de", "en", "es", "ja"})
        EXPECT_FALSE(i18n::language_flag_path(code).has_value()) << code;
}
