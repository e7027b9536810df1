// The registry's table: 175 languages with their canonical codes, English names and aliases.
// Every row carries the language's usual Russian name among its aliases.

#include "core/languages/language_registry.h"

#include <initializer_list>
#include <iterator>

namespace vorlenta::detail {

namespace {

struct LanguageRow {
    const char* code;
    const char* english_name;
    std::initializer_list<const char*> aliases;
};

Language make_language(const LanguageRow& row) {
    Language language{QString::fromUtf8(row.code), QString::fromUtf8(row.english_name), {}};
    language.aliases.reserve(static_cast<qsizetype>(row.aliases.size()));
    for (const char* alias : row.aliases) language.aliases.append(QString::fromUtf8(alias));
    return language;
}

// clang-format off
constexpr LanguageRow LANGUAGE_ROWS[] = {
    {"af", "Afrikaans", {"Африкаанс"}},
    {"sq", "Albanian", {"Албанский"}},
    {"am", "Amharic", {"Амхарский"}},
    {"ar", "Arabic", {"Арабский"}},
    {"arc", "Aramaic", {"Арамейский"}},
    {"hy", "Armenian", {"Армянский"}},
    {"as", "Assamese", {"Ассамский"}},
    {"ay", "Aymara", {"Аймара"}},
    {"az", "Azerbaijani", {"Азербайджанский"}},
    {"bm", "Bambara", {"Бамбара"}},
    {"eu", "Basque", {"Баскский"}},
    {"be", "Belarusian", {"Белорусский", "Беларусский"}},
    {"bi", "Bislama", {"Бислама"}},
    {"bn", "Bengali", {"Bangla", "Бенгальский", "Бангла"}},
    {"bn-IN", "Bengali (India)", {"Bangla (India)", "Бенгальский (Индия)", "Бангла (Индия)"}},
    {"bho", "Bhojpuri", {"Бходжпури"}},
    {"brx", "Bodo", {"Бодо"}},
    {"bs", "Bosnian", {"Боснийский"}},
    {"br", "Breton", {"Бретонский"}},
    {"bg", "Bulgarian", {"Болгарский"}},
    {"my", "Burmese", {"Myanmar (Burmese)", "Myanmar", "Бирманский", "Мьянманский (бирманский)", "Мьянманский"}},
    {"ca", "Catalan", {"Каталанский"}},
    {"ceb", "Cebuano", {"Себуанский"}},
    {"zh", "Chinese", {"Китайский"}},
    {"zh-CN", "Chinese (China)", {"Китайский (Китай)"}},
    {"zh-HK", "Chinese (Hong Kong)", {"Китайский (Гонконг)"}},
    {"zh-SG", "Chinese (Singapore)", {"Китайский (Сингапур)"}},
    {"zh-TW", "Chinese (Taiwan)", {"Китайский (Тайвань)"}},
    {"zh-Hans", "Chinese (Simplified)", {"Chinese Simplified", "Simplified Chinese", "Китайский (упрощенный)", "Китайский (упрощённый)", "Китайский (Упрощенная)", "Китайский (Упрощённая)"}},
    {"zh-Hant", "Chinese (Traditional)", {"Chinese Traditional", "Traditional Chinese", "Китайский (традиционный)", "Китайский (Традиционная)"}},
    {"co", "Corsican", {"Корсиканский"}},
    {"hr", "Croatian", {"Хорватский"}},
    {"cs", "Czech", {"Чешский"}},
    {"da", "Danish", {"Датский"}},
    {"dv", "Dhivehi", {"Divehi", "Дивехи"}},
    {"doi", "Dogri", {"Догри"}},
    {"nl", "Dutch", {"Нидерландский", "Голландский"}},
    {"nl-BE", "Dutch (Belgium)", {"Нидерландский (Бельгия)"}},
    {"nl-NL", "Dutch (Netherlands)", {"Нидерландский (Нидерланды)"}},
    {"en", "English", {"Английский"}},
    {"en-AU", "English (Australia)", {"Английский (Австралия)"}},
    {"en-GB", "English (United Kingdom)", {"English (UK)", "Английский (Великобритания)"}},
    {"en-IN", "English (India)", {"Английский (Индия)"}},
    {"en-IE", "English (Ireland)", {"Английский (Ирландия)"}},
    {"en-CA", "English (Canada)", {"Английский (Канада)"}},
    {"en-US", "English (United States)", {"English (US)", "Английский (Соединенные Штаты)", "Английский (США)"}},
    {"eo", "Esperanto", {"Эсперанто"}},
    {"fo", "Faroese", {"Фарерский"}},
    {"et", "Estonian", {"Эстонский"}},
    {"ee", "Ewe", {"Эве"}},
    {"fil", "Filipino", {"Tagalog", "Филиппинский", "Тагальский"}},
    {"fi", "Finnish", {"Финский"}},
    {"fr", "French", {"Французский"}},
    {"fr-CA", "French (Canada)", {"Французский (Канада)"}},
    {"fr-CH", "French (Switzerland)", {"Французский (Швейцария)"}},
    {"fr-BE", "French (Belgium)", {"Французский (Бельгия)"}},
    {"fr-FR", "French (France)", {"Французский (Франция)"}},
    {"ff", "Fulfulde", {"Fulah", "Фулах", "Фула", "Фульфульде"}},
    {"fy", "Frisian", {"Фризский"}},
    {"gl", "Galician", {"Галисийский"}},
    {"ka", "Georgian", {"Грузинский"}},
    {"de", "German", {"Немецкий"}},
    {"de-AT", "German (Austria)", {"Немецкий (Австрия)"}},
    {"de-CH", "German (Switzerland)", {"Немецкий (Швейцария)"}},
    {"de-DE", "German (Germany)", {"Немецкий (Германия)"}},
    {"el", "Greek", {"Греческий"}},
    {"gn", "Guarani", {"Гуарани"}},
    {"gu", "Gujarati", {"Гуджарати"}},
    {"ht", "Haitian Creole", {"Haitian", "Гаитянский креольский", "Гаитянский"}},
    {"ha", "Hausa", {"Хауса"}},
    {"haw", "Hawaiian", {"Гавайский"}},
    {"he", "Hebrew", {"Иврит"}},
    {"hi", "Hindi", {"Хинди"}},
    {"ho", "Hiri Motu", {"Хиримоту", "Хири-моту", "Хири Моту"}},
    {"hmn", "Hmong", {"Хмонг"}},
    {"hu", "Hungarian", {"Венгерский"}},
    {"is", "Icelandic", {"Исландский"}},
    {"ig", "Igbo", {"Игбо"}},
    {"ilo", "Ilocano", {"Илокано"}},
    {"id", "Indonesian", {"Индонезийский"}},
    {"ga", "Irish", {"Ирландский"}},
    {"it", "Italian", {"Итальянский"}},
    {"it-CH", "Italian (Switzerland)", {"Итальянский (Швейцария)"}},
    {"ja", "Japanese", {"Японский"}},
    {"jv", "Javanese", {"Яванский"}},
    {"kn", "Kannada", {"Каннада"}},
    {"kk", "Kazakh", {"Казахский"}},
    {"ks", "Kashmiri", {"Кашмири"}},
    {"km", "Khmer", {"Кхмерский"}},
    {"rw", "Kinyarwanda", {"Киньяруанда"}},
    {"gom", "Konkani", {"Конкани"}},
    {"ko", "Korean", {"Корейский"}},
    {"tlh", "Klingon", {"Клингонский"}},
    {"kri", "Krio", {"Крио"}},
    {"ku", "Kurdish", {"Kurdish (Kurmanji)", "Kurmanji", "Курдский", "Курдский (курманджи)", "Курманджи"}},
    {"ckb", "Kurdish (Sorani)", {"Sorani", "Курдский (сорани)", "Сорани"}},
    {"ky", "Kyrgyz", {"Киргизский", "Кыргызский"}},
    {"lo", "Lao", {"Лаосский"}},
    {"la", "Latin", {"Латинский"}},
    {"lv", "Latvian", {"Латышский"}},
    {"ln", "Lingala", {"Лингала"}},
    {"lt", "Lithuanian", {"Литовский"}},
    {"lg", "Luganda", {"Ganda", "Луганда"}},
    {"lb", "Luxembourgish", {"Люксембургский"}},
    {"mk", "Macedonian", {"Македонский"}},
    {"mai", "Maithili", {"Майтхили"}},
    {"mg", "Malagasy", {"Малагасийский"}},
    {"ms", "Malay", {"Малайский"}},
    {"ms-SG", "Malay (Singapore)", {"Малайский (Сингапур)"}},
    {"ml", "Malayalam", {"Малаялам"}},
    {"mt", "Maltese", {"Мальтийский"}},
    {"mi", "Maori", {"Māori", "Маори"}},
    {"mr", "Marathi", {"Маратхи"}},
    {"mni-Mtei", "Meiteilon (Manipuri)", {"Manipuri", "Meitei", "Манипурский", "Мейтейлон (манипури)", "Мейтей"}},
    {"lus", "Mizo", {"Мизо"}},
    {"mn", "Mongolian", {"Монгольский"}},
    {"ne", "Nepali", {"Непальский"}},
    {"no", "Norwegian", {"Норвежский"}},
    {"ny", "Nyanja", {"Chichewa", "Ньянджа", "Чичева"}},
    {"or", "Odia (Oriya)", {"Odia", "Oriya", "Одиа (ория)", "Одиа", "Ория"}},
    {"om", "Oromo", {"Оромо"}},
    {"ps", "Pashto", {"Пушту"}},
    {"fa", "Persian", {"Farsi", "Персидский", "Фарси"}},
    {"fa-AF", "Persian (Afghanistan)", {"Dari", "Персидский (Афганистан)", "Дари"}},
    {"fa-IR", "Persian (Iran)", {"Персидский (Иран)"}},
    {"pl", "Polish", {"Польский"}},
    {"pt", "Portuguese", {"Португальский"}},
    {"pt-BR", "Portuguese (Brazil)", {"Португальский (Бразилия)"}},
    {"pt-PT", "Portuguese (Portugal)", {"Португальский (Португалия)"}},
    {"pa", "Punjabi", {"Панджаби", "Пенджаби"}},
    {"qu", "Quechua", {"Кечуа"}},
    {"ro", "Romanian", {"Румынский"}},
    {"ru", "Russian", {"Русский"}},
    {"sm", "Samoan", {"Самоанский"}},
    {"sat", "Santali", {"Сантали"}},
    {"sc", "Sardinian", {"Сардинский"}},
    {"sa", "Sanskrit", {"Санскрит"}},
    {"gd", "Scots Gaelic", {"Scottish Gaelic", "Гэльский", "Шотландский гэльский"}},
    {"nso", "Sepedi", {"Northern Sotho", "Сепеди", "Северный сото"}},
    {"sr", "Serbian", {"Сербский"}},
    {"st", "Sesotho", {"Southern Sotho", "Сесото", "Южный сото"}},
    {"sn", "Shona", {"Шона"}},
    {"sd", "Sindhi", {"Синдхи"}},
    {"si", "Sinhala", {"Sinhalese", "Сингальский"}},
    {"sk", "Slovak", {"Словацкий"}},
    {"sl", "Slovenian", {"Словенский"}},
    {"so", "Somali", {"Сомали"}},
    {"es", "Spanish", {"Испанский"}},
    {"es-419", "Spanish (Latin America)", {"Испанский (Латинская Америка)"}},
    {"es-US", "Spanish (United States)", {"Spanish (US)", "Испанский (Соединенные Штаты)", "Испанский (США)"}},
    {"es-MX", "Spanish (Mexico)", {"Испанский (Мексика)"}},
    {"es-ES", "Spanish (Spain)", {"Испанский (Испания)"}},
    {"su", "Sundanese", {"Сунданский"}},
    {"sw", "Swahili", {"Суахили"}},
    {"sv", "Swedish", {"Шведский"}},
    {"tg", "Tajik", {"Таджикский"}},
    {"ta", "Tamil", {"Тамильский"}},
    {"tt", "Tatar", {"Татарский"}},
    {"te", "Telugu", {"Телугу"}},
    {"th", "Thai", {"Тайский"}},
    {"ti", "Tigrinya", {"Тигринья"}},
    {"ts", "Tsonga", {"Тсонга"}},
    {"tr", "Turkish", {"Турецкий"}},
    {"tk", "Turkmen", {"Туркменский"}},
    {"ak", "Twi", {"Тви"}},
    {"uk", "Ukrainian", {"Украинский"}},
    {"ur", "Urdu", {"Урду"}},
    {"ug", "Uyghur", {"Uighur", "Уйгурский"}},
    {"uz", "Uzbek", {"Узбекский"}},
    {"vi", "Vietnamese", {"Вьетнамский"}},
    {"cy", "Welsh", {"Валлийский"}},
    {"xh", "Xhosa", {"Коса", "Кхоса"}},
    {"yi", "Yiddish", {"Идиш"}},
    {"yo", "Yoruba", {"Йоруба"}},
    {"zu", "Zulu", {"Зулу"}},
};
// clang-format on

std::vector<Language> build_language_table() {
    std::vector<Language> table;
    table.reserve(std::size(LANGUAGE_ROWS));
    for (const LanguageRow& row : LANGUAGE_ROWS) table.push_back(make_language(row));
    return table;
}

}  // namespace

const std::vector<Language>& language_table() {
    static const std::vector<Language> table = build_language_table();
    return table;
}

}  // namespace vorlenta::detail
