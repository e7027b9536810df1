// Text lookup (whole texts, fragment substitution, templates, variants) and localized language names.

#include <gtest/gtest.h>

#include "core/i18n/i18n.h"
#include "support/locale_fixture.h"

using namespace vorlenta;
using vorlenta::testing::locale_table;
using vorlenta::testing::LocaleFolder;

namespace {

// Each test gets its own four small tables, in which the same word is given different translations
// in different sections. The result of a lookup therefore shows which section answered, not just
// that something was found.
class I18nLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // The Russian table holds wrong values on purpose. If a lookup in Russian ever went
        // through it, "Готово" would come back as "ИЗМЕНЕНО" and "кот" as "КОТ", and the tests
        // would see it.
        folder_.write_table(
            "ru.json", locale_table("ru", "Русский", "ru.svg", {{"Готово", "ИЗМЕНЕНО"}}, {{"кот", "КОТ"}}));
        // Beside the usable entries stand empty, blank and numeric translations, a template with
        // an unclosed brace, one that names another placeholder, and a phrase with an empty key.
        // The tests below count on each of them, so changing an entry here changes what they
        // prove.
        folder_.write_table(
            "en.json",
            locale_table("en", "English", "gb.svg",
                         {{"Готово", "Done"},
                          {"Найдено видео: {count}", "Videos found: {count}"},
                          {"Осталось {count} из {total}", "{count} left"},
                          {"Файл {name} сохранён", "File {file} saved"},
                          {"Прогресс {done}%", "Progress {done"},
                          {"Пустой перевод кот", ""},
                          {"Не текст кот", 5},
                          {"Длинная нетекстовая запись кот", 9},
                          {"Пробелы кот", "   "},
                          {"Длинная фраза для проверки вставки", "A long phrase for the insertion check"},
                          {"Короткая", "Short"},
                          {"ABCDEFGHIJKLMNOPQRSTUV", "latin long"}},
                         {{"Готово", "Ready"},
                          {"кот", "cat"},
                          {"ошибка:", "error:"},
                          {"Ошибка", "Error"},
                          {"Ошибка загрузки", "Upload error"},
                          {"путь", R"(C:\1 $1 \\)"},
                          {"пусто", ""},
                          {"число", 5},
                          {"большая собака", "big кот"},
                          {"", "everywhere"}},
                         {{"en", "English"}}));
        // "Английский" is "Englisch" as a language name but "Englisch (Phrase)" as a phrase, which
        // tells the two sources apart. The French, Spanish and Italian names are blank, padded
        // with spaces and not text.
        folder_.write_table(
            "de.json",
            locale_table(
                "de", "Deutsch", "de.svg", {{"Готово", "Fertig"}},
                {{"Аккадский", "Akkadisch"}, {"Английский", "Englisch (Phrase)"}},
                {{"en", "Englisch"}, {"de", "Deutsch"}, {"fr", "   "}, {"es", " Spanisch "}, {"it", 7}}));
        // Japanese has no language names at all, only one phrase, so names in it have to come from
        // the text lookup.
        folder_.write_table("ja.json",
                            locale_table("ja", "日本語", "jp.svg", {}, {{"Немецкий", "ドイツ語"}}));
        // All four tables are written before the folder is activated, so the lookup has the full
        // set of languages from the start.
        folder_.activate();
    }

    LocaleFolder folder_;
};

}  // namespace

// No language is set here: the test relies on Russian being current once the folder is activated.
TEST_F(I18nLookup, RussianAndEmptyTextsComeBackUnchanged) {
    EXPECT_EQ(i18n::tr("Готово"), "Готово");  // "ru" is current: the Russian table is not consulted
    EXPECT_EQ(i18n::tr_for("кот", "ru"), "кот");
    EXPECT_EQ(i18n::tr_for("кот", "xx"), "кот");  // an unsupported code is Russian
    // Qt treats a null and an empty QString as equal, so this check accepts either.
    EXPECT_EQ(i18n::tr_for(QString(), "en"), QString());
    EXPECT_EQ(i18n::tr_for("12", "en"), "12");
}

// A text is first looked up whole; only without such an entry are the phrases inside it replaced,
// longest first. In "Ошибка загрузки файла. Ошибка" the long phrase goes in before "Ошибка" can
// take its first word, which would give "Error загрузки файла. Error".
TEST_F(I18nLookup, WholeTextsAndFragmentsInEnglish) {
    i18n::set_language("en");
    const std::pair<const char*, const char*> cases[] = {
        {"Готово", "Done"},                   // the whole-text entry wins over the phrase
        {"Статус: Готово", "Статус: Ready"},  // the phrase inside a longer text
        {"кот", "cat"},
        {"(кот), кот.", "(cat), cat."},
        {"котик", "котик"},               // not inside a longer word
        {"кот-бегемот", "кот-бегемот"},   // nor joined by a hyphen
        {"кот1 кот_", "кот1 кот_"},       // nor followed by a digit or underscore
        {"Кот", "Кот"},                   // case-sensitive
        {"предошибка:x", "предerror:x"},  // a fragment ending in punctuation matches anywhere
        {"Ошибка загрузки файла. Ошибка", "Upload error файла. Error"},  // longest first
        {"Короткая строка", "Короткая строка"},  // short whole texts are not fragments
        {"Внимание: Длинная фраза для проверки вставки!", "Внимание: A long phrase for the insertion check!"},
        {"ABCDEFGHIJKLMNOPQRSTUV", "latin long"},
        {"x ABCDEFGHIJKLMNOPQRSTUV y", "x ABCDEFGHIJKLMNOPQRSTUV y"},  // long, but no Russian letter
        {"путь", R"(C:\1 $1 \\)"},                                     // inserted literally
        {"пусто здесь", "пусто здесь"},
        {"большая собака", "big cat"},  // later fragments see what earlier ones inserted
        {"Неизвестный текст", "Неизвестный текст"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(i18n::tr(input), expected) << input;
}

// Each text ends in "кот", or in the case of "число кот" holds it after an unusable phrase. Seeing
// "cat" in the result proves that the fragment pass ran, and that the text was not merely handed
// back.
TEST_F(I18nLookup, UnusableWholeTextEntriesFallBackToFragments) {
    i18n::set_language("en");
    EXPECT_EQ(i18n::tr("Пустой перевод кот"), "Пустой перевод cat");
    EXPECT_EQ(i18n::tr("Не текст кот"), "Не текст cat");
    // A translation of blanks only would show an empty label.
    EXPECT_EQ(i18n::tr("Пробелы кот"), "Пробелы cat");
    // A phrase whose translation is not text is skipped, never shown as its number.
    EXPECT_EQ(i18n::tr("число кот"), "число cat");
    // At 30 characters this key is long enough to serve as a fragment itself, so its numeric value
    // must be turned down there as well as in the whole-text lookup.
    EXPECT_EQ(i18n::tr("Длинная нетекстовая запись кот"), "Длинная нетекстовая запись cat");
}

// Entries follow the order of the table, phrases before whole texts. Whole texts join only when
// long enough: "Прогресс {done}%" with 16 characters stays out, "Файл {name} сохранён" with 20 is
// in. Entries with an empty key, or with an empty, blank or numeric translation, stay out too, as
// does the Latin key.
TEST_F(I18nLookup, InlineCatalogHoldsPhrasesThenLongRussianWholeTexts) {
    const i18n::InlineCatalog& catalog = i18n::_inline_catalog("EN");
    QStringList fragments;
    for (const auto& entry : catalog.entries) fragments.append(entry.fragment);
    EXPECT_EQ(fragments,
              (QStringList{"Готово", "кот", "ошибка:", "Ошибка", "Ошибка загрузки", "путь", "большая собака",
                           "Найдено видео: {count}", "Осталось {count} из {total}", "Файл {name} сохранён",
                           "Длинная фраза для проверки вставки"}));
    QStringList longest_first;
    // The order list holds indexes into the entries, so the entries keep their table order while
    // replacement runs from the longest fragment to the shortest.
    for (std::size_t index : catalog.order) longest_first.append(catalog.entries[index].fragment);
    EXPECT_EQ(longest_first.first(), "Длинная фраза для проверки вставки");
    EXPECT_EQ(longest_first.last(), "кот");
    // Comparing addresses, not contents, shows that "EN" and "en" share one catalog, which is kept
    // and not built again for the second call.
    EXPECT_EQ(&i18n::_inline_catalog("en"), &catalog);
}

// A template is filled in its translation first. If that cannot be filled, the Russian template is
// tried with the same values, and if that fails too, the Russian text is shown as it stands.
TEST_F(I18nLookup, TemplatesFallBackToTheRussianTemplate) {
    i18n::set_language("en");
    EXPECT_EQ(i18n::trf("Найдено видео: {count}", {{"count", 5}, {"unused", "x"}}), "Videos found: 5");
    // A translation may leave a placeholder out: {total} is given but not asked for, which is no
    // failure.
    EXPECT_EQ(i18n::trf("Осталось {count} из {total}", {{"count", 3}, {"total", 9}}), "3 left");
    // The English text asks for {file}, which has no value, so the Russian template with {name} is
    // used.
    EXPECT_EQ(i18n::trf("Файл {name} сохранён", {{"name", "a.srt"}}), "Файл a.srt сохранён");
    EXPECT_EQ(i18n::trf("Файл {name} сохранён", {}), "Файл {name} сохранён");
    // The brace in "Progress {done" is never closed, so the translation is dropped in favour of
    // the Russian template.
    EXPECT_EQ(i18n::trf("Прогресс {done}%", {{"done", 40}}), "Прогресс 40%");
    EXPECT_EQ(i18n::trf("Шаблон {{x}} = {value}", {{"value", 2.5}}), "Шаблон {x} = 2.5");
    // Braces that are not placeholders: shown as written.
    const char* as_written[] = {"JSON {\"a\": 1}",  "Скобка { без пары", "Скобка } без пары",
                                "Пустые {}",        "Номер {0}",         "Спецификация {count:>5}",
                                "Не закрыта {count"};
    // Values for "count" and "a" are supplied, so the texts that mention them stay as written
    // because of their form, not for lack of a value.
    for (const char* text : as_written) EXPECT_EQ(i18n::trf(text, {{"count", 1}, {"a", 2}}), text) << text;
}

// The formatter returns an optional, empty when a placeholder is malformed or has no value.
// Comparing it directly with a text also fails if it is empty.
TEST(I18nFormat, NamedPlaceholders) {
    EXPECT_EQ(i18n::format_named("{a}{b}{a}", {{"a", "1"}, {"b", "2"}}), "121");
    EXPECT_EQ(i18n::format_named("}}{{", {}), "}{");
    EXPECT_EQ(i18n::format_named("{имя}", {{"имя", "Аня"}}), "Аня");
    // Digits are allowed in a name after its first letter, and doubled braces around Cyrillic text
    // become single ones.
    EXPECT_EQ(i18n::format_named("Шаг {a1} из {b}: {{готово}}.", {{"a1", 2}, {"b", 5}}), "Шаг 2 из 5: {готово}.");
    // A number is no name, even where the values hold one under it.
    EXPECT_FALSE(i18n::format_named("{0}", {{"0", 1}}).has_value());
    EXPECT_FALSE(i18n::format_named("№ {12}", {{"12", 1}}).has_value());
    // Attribute access and conversions are turned down even though a value is stored under exactly
    // that name.
    EXPECT_FALSE(i18n::format_named("{a.b}", {{"a.b", 1}}).has_value());
    EXPECT_FALSE(i18n::format_named("{a!r}", {{"a", 1}}).has_value());
    EXPECT_FALSE(i18n::format_named("{a}", {}).has_value());
}

// The set holds the source text and its translation in each language, without "ИЗМЕНЕНО" from the
// Russian table and without the phrase "Ready", since the whole text wins. Japanese has no entry
// and adds nothing new.
TEST_F(I18nLookup, TranslatedVariantsCoverEveryInterfaceLanguage) {
    EXPECT_EQ(i18n::translated_variants("Готово"), (QSet<QString>{"Готово", "Done", "Fertig"}));
    EXPECT_EQ(i18n::translated_variants("Ничего"), (QSet<QString>{"Ничего"}));
}

// In Russian the given name is returned without its outer spaces, even when the code names another
// language. A blank name gives an empty result in each language tried, although the code "en" is
// valid.
TEST_F(I18nLookup, LanguageNamesInRussianAreTrimmedNames) {
    EXPECT_EQ(i18n::display_language_name("  Английский ", "de"), "Английский");
    for (const char* code : {"ru", "en", "de", "ja"}) {
        i18n::set_language(code);
        EXPECT_EQ(i18n::display_language_name("", "en"), "") << code;
        EXPECT_EQ(i18n::display_language_name(" \t", "en"), "") << code;
    }
}

// The code decides which language is meant, and the name is consulted only when the code is empty
// or unknown. The table's own language names come before its phrases, hence "Englisch" and not
// "Englisch (Phrase)".
TEST_F(I18nLookup, LanguageNamesComeFromTheTableOfTheResolvedLanguage) {
    i18n::set_language("de");
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Английский", "en", "Englisch"},
        {"Английский", "", "Englisch"},            // resolved by the name
        {"Английский", "zz-Unknown", "Englisch"},  // an unknown code: by the name
        {"Английский", "de", "Deutsch"},           // the code wins
        {"Испанский", "es", " Spanisch "},         // returned as the table has it
        {"Французский", "fr", "Французский"},      // a blank entry is ignored
        {"Итальянский", "it", "Итальянский"},      // so is one that is not text
        {"Аккадский", "akk", "Akkadisch"},         // not in the registry: tr of the name
        {"Клингонский (вулканский)", "", "Клингонский (вулканский)"},
    };
    for (const auto& [name, code, expected] : cases)
        EXPECT_EQ(i18n::display_language_name(name, code), expected) << name;
}

// Without a name in the table, English takes the one from the registry, while Japanese looks the
// Russian name up as a text and, finding nothing, shows it in Russian.
TEST_F(I18nLookup, LanguageNamesWithoutTableEntry) {
    i18n::set_language("en");
    EXPECT_EQ(i18n::display_language_name("Немецкий", "de"), "German");  // the registry's English name
    EXPECT_EQ(i18n::display_language_name("Английский"), "English");
    i18n::set_language("ja");
    EXPECT_EQ(i18n::display_language_name("Немецкий", "de"), "ドイツ語");  // tr of the name
    EXPECT_EQ(i18n::display_language_name("Французский", "fr"), "Французский");
}

// This test runs on the delivered tables and not on the fixture's, so it fails if a name there is
// changed.
TEST(I18nDeliveredNames, EveryRegistryLanguageHasItsNameInEveryTable) {
    vorlenta::testing::use_delivered_tables();
    i18n::set_language("ja");
    EXPECT_EQ(i18n::display_language_name("Английский", "en"), "英語");
    EXPECT_EQ(i18n::display_language_name("Китайский (упрощённый)"), "中国語（簡体字）");
    EXPECT_EQ(i18n::display_language_name("Аккадский"), "アッカド語");  // an excluded Studio language
    i18n::set_language("pt-br");
    // The name alone is enough even in English: it is resolved to its language first and then
    // shown in the interface language.
    EXPECT_EQ(i18n::display_language_name("English (UK)"), "Inglês (Reino Unido)");
    i18n::set_language("en");
    // The code is recognised with an underscore and capitals as well.
    EXPECT_EQ(i18n::display_language_name("Португальский (Бразилия)", "pt_BR"), "Portuguese (Brazil)");
}
