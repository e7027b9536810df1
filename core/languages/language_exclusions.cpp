/*
 * Decides whether a language, given by code and name, is barred from translation entirely or from
 * caption translation alone, and writes that verdict into JSON language rows. Two constant tables
 * are turned into QString tables on first use, and each gets an index of normalized codes and
 * names whose entries point into its table. The query functions and the row marking go through one
 * search, which tries the code before the name. Full exclusion implies caption exclusion, so the
 * row marking consults the full table first and the caption table only when that finds nothing.
 */
#include "core/languages/language_exclusions.h"

#include <QHash>

#include <initializer_list>
#include <iterator>

#include "core/base/text_utils.h"

namespace vorlenta {

namespace {

// Holds only pointers to literals, so that the tables can be compile-time constants; QString
// copies are made later by build_table.
struct ExclusionRow {
    const char* code;
    const char* russian_name;
    std::initializer_list<const char*> aliases;
    // Further codes that lead to the same row: a lookup of "bho" finds the row whose own code is
    // "bh".
    std::initializer_list<const char*> code_aliases;
};

// clang-format off
constexpr ExclusionRow EXCLUDED_ROWS[] = {
    {"akk", "Аккадский", {"Akkadian"}, {}},
    {"bh", "Бходжпури", {"Bhojpuri"}, {"bho"}},
    {"hsb", "Верхнелужицкий", {"Upper Sorbian"}, {}},
    {"vo", "Волапюк", {"Volapük", "Volapuk"}, {}},
    {"dz", "Дзонг-кэ", {"Dzongkha", "Дзонгкэ"}, {}},
    {"ik", "Инупиак", {"Inupiaq"}, {}},
    {"ie", "Интерлингве", {"Interlingue"}, {}},
    {"zh-Hant", "Китайский (традиционная)", {"Chinese (Traditional)", "Traditional Chinese", "Китайский (традиционный)", "Китайский (Традиционная)"}, {}},
    {"zh-Hans", "Китайский (упрощенная)", {"Chinese (Simplified)", "Simplified Chinese", "Китайский (упрощённая)", "Китайский (упрощенный)", "Китайский (упрощённый)"}, {}},
    {"cop", "Коптский", {"Coptic"}, {}},
    {"jbo", "Ложбан", {"Lojban"}, {}},
    {"lu", "Луба-катанга", {"Luba-Katanga", "Luba Katanga"}, {}},
    {"mxp", "Михе", {"Mxp", "Mixe", "Mixe, Tlahuitoltepec"}, {}},
    {"mn-Mong", "Монгольский (монгольская)", {"Mongolian (Mongolian)", "Mongolian (Traditional Mongolian)"}, {}},
    {"na", "Науруанский", {"Науру", "Nauru", "Nauruan"}, {}},
    {"pcm", "Нигерийско-креольский", {"Nigerian Pidgin", "Nigerian Creole"}, {}},
    {"dsb", "Нижнелужицкий", {"Lower Sorbian"}, {}},
    {"mo", "Румынский (Молдова)", {"Romanian (Moldova)", "Moldavian"}, {}},
    {"ru-Latn", "Русский (латиница)", {"Russian (Latin)"}, {}},
    {"nd", "Северный ндебеле", {"Northern Ndebele"}, {}},
    {"nso", "Северный сото", {"Northern Sotho", "Sepedi"}, {}},
    {"sr-Cyrl", "Сербский (кириллица)", {"Serbian (Cyrillic)"}, {}},
    {"sr-Latn", "Сербский (латиница)", {"Serbian (Latin)"}, {}},
    {"sh", "Сербскохорватский", {"Serbo-Croatian"}, {}},
    {"tl", "Тагалог", {"Tagalog"}, {}},
    {"tw", "Тви", {"Twi"}, {}},
    {"tok", "Токи-пона", {"Токипона", "Toki Pona"}, {}},
    {"tpi", "Ток-писин", {"Tok Pisin"}, {}},
    {"hi-Latn", "Хинди (латиница)", {"Hindi (Latin)"}, {}},
    {"sdp", "Шердукпен", {"Sherdukpen"}, {}},
    {"nr", "Южный ндебеле", {"Southern Ndebele"}, {}},
    {"st", "Южный сото", {"Southern Sotho", "Sesotho"}, {}},
    {"nan-TW", "Миньнань (Тайвань)", {"Minnan (Taiwan)", "Min Nan (Taiwan)"}, {}},
};

// Rows 29 to 31 carry the capitalised code as their Russian name, as Studio shows these languages.
constexpr ExclusionRow CAPTION_EXCLUDED_ROWS[] = {
    {"arc", "Арамейский", {"Aramaic"}, {}},
    {"bi", "Бислама", {"Bislama"}, {}},
    {"brx", "Бодо", {"Bodo"}, {}},
    {"wa", "Валлонский", {"Walloon"}, {}},
    {"wal", "Воламо", {"Wolaytta", "Wolamo"}, {}},
    {"guz", "Гусии", {"Gusii"}, {}},
    {"ia", "Интерлингва", {"Interlingua"}, {}},
    {"kln", "Календжин", {"Kalenjin"}, {}},
    {"kam", "Камба", {"Kamba"}, {}},
    {"ks", "Кашмири", {"Kashmiri", "Кашмирский"}, {}},
    {"ki", "Кикуйю", {"Kikuyu"}, {}},
    {"tlh", "Клингонский", {"Klingon"}, {}},
    {"cr", "Кри", {"Cree"}, {}},
    {"lad", "Ладино", {"Ladino"}, {}},
    {"luy", "Лухья", {"Luhya"}, {}},
    {"mni", "Манипурский", {"Manipuri", "Meitei"}, {}},
    {"mas", "Масаи", {"Maasai", "Masai"}, {}},
    {"mer", "Меру", {"Meru"}, {}},
    {"nan", "Миньнань", {"Minnan", "Min Nan", "Min Nan Chinese"}, {}},
    {"nv", "Навахо", {"Navajo"}, {}},
    {"rm", "Романшский", {"Romansh"}, {}},
    {"sc", "Сардинский", {"Sardinian"}, {}},
    {"hak", "Хакка", {"Hakka"}, {}},
    {"hak-TW", "Хакка (Тайвань)", {"Hakka (Taiwan)"}, {}},
    {"bgc", "Харианви", {"Haryanvi"}, {}},
    {"ho", "Хиримоту", {"Hiri Motu", "Хири-моту", "Хири Моту"}, {}},
    {"chr", "Чероки", {"Cherokee"}, {}},
    {"cho", "Чоктавский", {"Choctaw"}, {}},
    {"ase", "Ase", {"American Sign Language"}, {}},
    {"frp", "Frp", {"Arpitan", "Franco-Provençal", "Franco-Provencal"}, {}},
    {"vro", "Vro", {"Võro", "Voro"}, {}},
};
// clang-format on

static_assert(std::size(EXCLUDED_ROWS) == EXCLUDED_LANGUAGE_COUNT);
// Adding or removing a row in either table stops the build until its count constant is changed as
// well.
static_assert(std::size(CAPTION_EXCLUDED_ROWS) == CAPTION_EXCLUDED_LANGUAGE_COUNT);

// The literals are decoded as UTF-8 because many hold Cyrillic or accented letters, as in
// "Volapük".
QStringList to_list(std::initializer_list<const char*> texts) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(texts.size()));
    for (const char* text : texts) list.append(QString::fromUtf8(text));
    return list;
}

// Taking the array by reference lets the compiler deduce N, so the reservation matches the row
// count exactly.
template <std::size_t N>
std::vector<ExcludedStudioLanguage> build_table(const ExclusionRow (&rows)[N]) {
    std::vector<ExcludedStudioLanguage> table;
    table.reserve(N);
    for (const ExclusionRow& row : rows) {
        table.push_back({QString::fromUtf8(row.code), QString::fromUtf8(row.russian_name),
                         to_list(row.aliases), to_list(row.code_aliases)});
    }
    return table;
}

// The pointers do not own their rows. The vector they point into must outlive the index and must
// not grow, shrink or be reordered once the index is built.
struct ExclusionIndex {
    QHash<QString, const ExcludedStudioLanguage*> by_code;
    QHash<QString, const ExcludedStudioLanguage*> by_name;
};

// Enters each row under its code, its code aliases, its Russian name and its other names. Pass
// only a vector that stays alive: a temporary would leave the index full of dangling pointers.
ExclusionIndex build_index(const std::vector<ExcludedStudioLanguage>& table) {
    ExclusionIndex index;
    for (const ExcludedStudioLanguage& language : table) {
        QStringList codes{language.code};
        codes += language.code_aliases;
        for (const QString& code : codes) {
            // The search builds its keys in the same way. A change to the normalization here has
            // to be made in find as well, or listed languages stop matching.
            const QString key = normalize_language_code(code).toLower();
            if (!key.isEmpty()) index.by_code.insert(key, &language);
        }
        QStringList names{language.russian_name};
        names += language.aliases;
        for (const QString& name : names) {
            const QString key = normalize_name(name);
            // An insert replaces an earlier entry with the same key. Spellings of one row that
            // normalize alike therefore do no harm, while between two rows the later one would
            // win.
            if (!key.isEmpty()) index.by_name.insert(key, &language);
        }
    }
    return index;
}

// Built on the first call. Fetching the table inside the initializer makes the table complete
// before the index and destroys it after the index, so the pointers hold throughout.
const ExclusionIndex& excluded_index() {
    static const ExclusionIndex index = build_index(detail::excluded_language_table());
    return index;
}

const ExclusionIndex& caption_excluded_index() {
    static const ExclusionIndex index = build_index(detail::caption_excluded_language_table());
    return index;
}

// A code that is listed settles the result even if the name belongs to another language. An empty
// or unlisted code falls through to the name, first whole and then by its beginnings. The result
// points into the static table, or is null when nothing matches.
const ExcludedStudioLanguage* find(const ExclusionIndex& index, const QString& code, const QString& name) {
    const QString code_key = normalize_language_code(code).toLower();
    if (!code_key.isEmpty()) {
        if (const auto hit = index.by_code.constFind(code_key); hit != index.by_code.constEnd())
            return hit.value();
    }
    const QString name_key = normalize_name(name);
    if (name_key.isEmpty()) return nullptr;
    if (const auto hit = index.by_name.constFind(name_key); hit != index.by_name.constEnd())
        return hit.value();
    // A known name followed by a space and any text, the longest known name first. Keys have single
    // spaces, so the candidates are the name key up to each of its spaces, rightmost first.
    for (qsizetype space = name_key.lastIndexOf(QLatin1Char(' ')); space > 0;
         space = name_key.lastIndexOf(QLatin1Char(' '), space - 1)) {
        // The key "a b c" is tried as "a b", then as "a". Cutting only at spaces keeps "Twi" from
        // matching a longer word that merely starts with it, and going from the longest lets
        // "Hakka (Taiwan)" be tried before "Hakka". The loop ends at space 0 because the next
        // search would start from -1, which Qt counts from the end of the string.
        if (const auto hit = index.by_name.constFind(name_key.left(space)); hit != index.by_name.constEnd()) {
            return hit.value();
        }
    }
    return nullptr;
}

// Copies the row, so callers get a value of their own instead of a pointer into the table.
std::optional<ExcludedStudioLanguage> to_optional(const ExcludedStudioLanguage* language) {
    return language ? std::optional<ExcludedStudioLanguage>(*language) : std::nullopt;
}

// A row value by its text form; an absent key or null is the empty text.
QString text_value(const LanguageRow& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) return {};
    // A value that is not a string is read as its JSON text, so the number 5 becomes "5".
    return it->is_string() ? from_utf8(it->get_ref<const std::string&>()) : from_utf8(it->dump());
}

// A row value taken as a flag: absent, null, false, zero and empty values are false.
bool flag_value(const LanguageRow& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end()) return false;
    switch (it->type()) {
        case Json::value_t::boolean:
            return it->get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return it->get<double>() != 0.0;
        case Json::value_t::string:
            // Any non-empty string counts as true, "false" and "0" included.
            return !it->get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !it->empty();
        default:
            return false;
    }
}

// Tests for the key, not its value: a key that is present with null keeps its null.
void set_if_absent(LanguageRow& row, const char* key, const Json& value) {
    if (!row.contains(key)) row[key] = value;
}

// Returns a marked copy and leaves the input as it was. A value that is not an object comes back
// unchanged.
LanguageRow mark_row(const LanguageRow& row) {
    if (!row.is_object()) return row;
    LanguageRow marked = row;
    // The original language is never looked up in the tables, so a listed language stays unmarked
    // when it is the video's original. Flags already in the row are kept.
    if (flag_value(row, "is_original")) {
        set_if_absent(marked, "translation_excluded", false);
        set_if_absent(marked, "caption_translation_excluded", false);
        return marked;
    }
    const QString code = text_value(row, "code");
    const QString name = text_value(row, "name");
    // A hit here returns before the caption table is consulted, so such a row gets both flags but
    // no caption exclusion code or name from this function.
    if (const ExcludedStudioLanguage* excluded = find(excluded_index(), code, name)) {
        marked["translation_excluded"] = true;
        marked["translation_exclusion_code"] = to_utf8(excluded->code);
        marked["translation_exclusion_name"] = to_utf8(excluded->russian_name);
        marked["translation_exclusion_reason"] = EXCLUSION_REASON_RU;
        marked["caption_translation_excluded"] = true;
        marked["caption_translation_exclusion_reason"] = EXCLUSION_REASON_RU;
        // The conflict text and the unavailable flag are saved under their own keys because the
        // lines below clear them. They are read from the input row, so this expects a row not yet
        // marked: a second pass would save the cleared values.
        marked["translation_exclusion_original_conflict"] =
            to_utf8(strip(text_value(row, "catalog_conflict")));
        marked["translation_exclusion_original_unavailable"] = flag_value(row, "automation_unavailable");
        // The language can no longer be added, and with the conflict and unavailability fields
        // emptied, the exclusion is the reason the row still states.
        marked["available_to_add"] = false;
        marked["catalog_conflict"] = "";
        marked["automation_unavailable"] = false;
        marked["automation_unavailable_reason"] = "";
        return marked;
    }
    // From here on the language is not in the full table; the default still gives way to a flag
    // the row brought along.
    set_if_absent(marked, "translation_excluded", false);
    if (const ExcludedStudioLanguage* caption = find(caption_excluded_index(), code, name)) {
        marked["caption_translation_excluded"] = true;
        marked["caption_translation_exclusion_code"] = to_utf8(caption->code);
        marked["caption_translation_exclusion_name"] = to_utf8(caption->russian_name);
        marked["caption_translation_exclusion_reason"] = CAPTION_EXCLUSION_REASON_RU;
    } else {
        set_if_absent(marked, "caption_translation_excluded", false);
    }
    return marked;
}

}  // namespace

namespace detail {

// Built once and handed out as const, which keeps the addresses stored in the index valid.
const std::vector<ExcludedStudioLanguage>& excluded_language_table() {
    static const std::vector<ExcludedStudioLanguage> table = build_table(EXCLUDED_ROWS);
    return table;
}

const std::vector<ExcludedStudioLanguage>& caption_excluded_language_table() {
    static const std::vector<ExcludedStudioLanguage> table = build_table(CAPTION_EXCLUDED_ROWS);
    return table;
}

// Counts distinct normalized keys, not rows: one row adds several names, and spellings that
// normalize alike count once. Calling it builds both indexes if they do not exist yet.
ExclusionIndexSizes exclusion_index_sizes() {
    return {static_cast<std::size_t>(excluded_index().by_code.size()),
            static_cast<std::size_t>(excluded_index().by_name.size()),
            static_cast<std::size_t>(caption_excluded_index().by_code.size()),
            static_cast<std::size_t>(caption_excluded_index().by_name.size())};
}

}  // namespace detail

std::optional<ExcludedStudioLanguage> excluded_language(const QString& code, const QString& name) {
    return to_optional(find(excluded_index(), code, name));
}

bool is_language_excluded(const QString& code, const QString& name) {
    return find(excluded_index(), code, name) != nullptr;
}

// Looks in the caption table alone. A fully excluded language can give no value here although
// is_caption_translation_excluded is true for it.
std::optional<ExcludedStudioLanguage> caption_excluded_language(const QString& code, const QString& name) {
    return to_optional(find(caption_excluded_index(), code, name));
}

// Checks both tables, in line with the row marking, where a full exclusion sets the caption flag
// too.
bool is_caption_translation_excluded(const QString& code, const QString& name) {
    return is_language_excluded(code, name) || find(caption_excluded_index(), code, name) != nullptr;
}

// The result has one row for each input row, in the same order.
std::vector<LanguageRow> mark_excluded_translation_rows(const std::vector<LanguageRow>& rows) {
    std::vector<LanguageRow> marked;
    marked.reserve(rows.size());
    for (const LanguageRow& row : rows) marked.push_back(mark_row(row));
    return marked;
}

// Anything but an array gives an empty array. Elements that are not objects are passed through, so
// positions still match the input.
Json mark_excluded_translation_rows(const Json& rows) {
    Json marked = Json::array();
    if (!rows.is_array()) return marked;
    for (const Json& row : rows) marked.push_back(mark_row(row));
    return marked;
}

}  // namespace vorlenta
