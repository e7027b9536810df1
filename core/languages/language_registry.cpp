#include "core/languages/language_registry.h"

#include <QHash>
#include <QSet>

#include <array>

#include "core/base/text_utils.h"

namespace vorlenta {

namespace {

// Longest well-formed code: three letters and two subtags of eight characters, with hyphens.
constexpr qsizetype MAX_CODE_LENGTH = 3 + 2 * (1 + 8);

bool is_ascii_letter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool is_ascii_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
char to_ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char to_ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The text without the white-space set at both ends. Every member of the set is in the BMP.
QStringView trimmed_view(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_space(text[begin].unicode())) ++begin;
    while (end > begin && is_space(text[end - 1].unicode())) --end;
    return text.sliced(begin, end - begin);
}

// Case folding of a canonical code, which is ASCII by construction.
QString ascii_lower(QString text) {
    for (QChar& c : text) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

struct RegistryIndex {
    QHash<QString, const Language*> by_name;
    QHash<QString, const Language*> by_code;
};

const RegistryIndex& registry_index() {
    static const RegistryIndex index = [] {
        RegistryIndex built;
        const std::vector<Language>& table = detail::language_table();
        built.by_name.reserve(static_cast<qsizetype>(table.size()) * 3);
        built.by_code.reserve(static_cast<qsizetype>(table.size()));
        for (const Language& language : table) {
            const QString code_key = ascii_lower(normalize_language_code(language.code));
            if (!code_key.isEmpty()) built.by_code.insert(code_key, &language);
            const QString english_key = normalize_name(language.english_name);
            if (!english_key.isEmpty()) built.by_name.insert(english_key, &language);
            for (const QString& alias : language.aliases) {
                const QString key = normalize_name(alias);
                if (!key.isEmpty()) built.by_name.insert(key, &language);
            }
        }
        return built;
    }();
    return index;
}

const Language* find_by_name_key(const QString& key) {
    if (key.isEmpty()) return nullptr;
    const QHash<QString, const Language*>& by_name = registry_index().by_name;
    if (const auto hit = by_name.constFind(key); hit != by_name.constEnd()) return hit.value();
    // A known name followed by further words. Keys have single spaces, so every candidate is the
    // key up to one of its spaces; the rightmost space gives the longest candidate.
    for (qsizetype space = key.lastIndexOf(QLatin1Char(' ')); space > 0;
         space = key.lastIndexOf(QLatin1Char(' '), space - 1)) {
        if (key.at(space + 1) == QLatin1Char('(')) continue;
        if (const auto hit = by_name.constFind(key.left(space)); hit != by_name.constEnd())
            return hit.value();
    }
    return nullptr;
}

const Language* find_by_canonical_code(const QString& canonical) {
    if (canonical.isEmpty()) return nullptr;
    const QHash<QString, const Language*>& by_code = registry_index().by_code;
    const auto hit = by_code.constFind(ascii_lower(canonical));
    return hit == by_code.constEnd() ? nullptr : hit.value();
}

std::optional<Language> to_optional(const Language* language) {
    return language ? std::optional<Language>(*language) : std::nullopt;
}

QString text_form(const Json& row, const char* key) {
    if (!row.is_object()) return {};
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) return {};
    return it->is_string() ? from_utf8(it->get_ref<const std::string&>()) : from_utf8(it->dump());
}

}  // namespace

size_t qHash(const Language& language, size_t seed) noexcept {
    return qHashMulti(seed, language.code, language.english_name, language.aliases);
}

QString normalize_name(const QString& value) {
    if (value.isEmpty()) return {};
    QString key;
    key.reserve(value.size());
    bool pending_space = false;
    bool ascii = true;
    // No-break spaces are members of the white-space set, so they collapse with the rest.
    for (const QChar c : value) {
        if (is_space(c.unicode())) {
            pending_space = !key.isEmpty();
            continue;
        }
        if (pending_space) {
            key.append(QLatin1Char(' '));
            pending_space = false;
        }
        if (c.unicode() >= 0x80) ascii = false;
        key.append(c);
    }
    if (ascii) return ascii_lower(std::move(key));
    key = casefold(key);
    key.replace(QChar(0x2019), QLatin1Char('\''));
    return key;
}

QString normalize_language_code(const QString& value) {
    const QStringView text = trimmed_view(value);
    if (text.size() < 2 || text.size() > MAX_CODE_LENGTH) return {};

    std::array<char, MAX_CODE_LENGTH> chars{};
    std::array<qsizetype, 3> starts{};
    std::array<qsizetype, 3> lengths{};
    qsizetype subtags = 0;
    qsizetype begin = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char16_t c = i < text.size() ? text[i].unicode() : u'-';
        if (c == u'-' || c == u'_') {
            const qsizetype length = i - begin;
            const bool fits = subtags == 0 ? (length >= 2 && length <= 3) : (length >= 2 && length <= 8);
            if (!fits || subtags == 3) return {};
            starts[subtags] = begin;
            lengths[subtags] = length;
            ++subtags;
            begin = i + 1;
            continue;
        }
        if (!is_ascii_letter(c) && !(subtags > 0 && is_ascii_digit(c))) return {};
        chars[i] = static_cast<char>(c);
    }

    // The canonical form is made in place; a code already in it comes back shared, without a copy.
    std::array<char, MAX_CODE_LENGTH + 2> canonical{};
    qsizetype size = 0;
    for (qsizetype s = 0; s < subtags; ++s) {
        const char* subtag = chars.data() + starts[s];
        const qsizetype length = lengths[s];
        bool letters = true;
        for (qsizetype i = 0; i < length; ++i) letters = letters && is_ascii_letter(subtag[i]);
        if (s > 0) canonical[static_cast<std::size_t>(size++)] = '-';
        for (qsizetype i = 0; i < length; ++i) {
            char c = subtag[i];
            if (s == 0) {
                c = to_ascii_lower(c);
            } else if (letters && length == 2) {
                c = to_ascii_upper(c);
            } else if (letters && length == 4) {
                c = i == 0 ? to_ascii_upper(c) : to_ascii_lower(c);
            }
            canonical[static_cast<std::size_t>(size++)] = c;
        }
    }
    const QLatin1StringView made(canonical.data(), size);
    if (value == made) return value;
    return QString(made);
}

std::optional<Language> language_by_name(const QString& name) {
    return to_optional(find_by_name_key(normalize_name(name)));
}

std::optional<Language> language_by_code(const QString& code) {
    return to_optional(find_by_canonical_code(normalize_language_code(code)));
}

QString resolve_language_code(const QString& name, const QString& dom_code) {
    if (const Language* named = find_by_name_key(normalize_name(name))) return named->code;
    const QString canonical = normalize_language_code(dom_code);
    if (canonical.isEmpty()) return {};
    if (const Language* coded = find_by_canonical_code(canonical)) return coded->code;
    return canonical;
}

QString source_language_name_from_headings(const QStringList& headings) {
    // The caption that names a video's language, in seven interface languages of Studio.
    static const QSet<QString> labels = [] {
        QSet<QString> keys;
        for (const char* label : {"Язык видео", "Video language", "Videosprache", "Idioma del video",
                                  "Idioma do vídeo", "Langue de la vidéo", "動画の言語"}) {
            keys.insert(normalize_name(QString::fromUtf8(label)));
        }
        return keys;
    }();

    for (const QString& heading : headings) {
        const QString text = split_whitespace(heading).join(QLatin1Char(' '));
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        if (colon < 0) continue;
        const QString value = strip(QStringView(text).sliced(colon + 1));
        if (!value.isEmpty() && labels.contains(normalize_name(text.left(colon)))) return value;
    }
    return {};
}

std::pair<std::vector<Json>, QStringList> rows_to_targets(const std::vector<Json>& rows) {
    std::vector<Json> targets;
    QStringList unresolved;
    QSet<QString> seen;
    for (const Json& row : rows) {
        const QString name = strip(text_form(row, "name"));
        const QString code = resolve_language_code(name, text_form(row, "code"));
        if (code.isEmpty()) {
            unresolved.append(name);
            continue;
        }
        const QString code_key = casefold(code);
        if (seen.contains(code_key)) continue;
        seen.insert(code_key);
        targets.push_back(Json{{"code", to_utf8(code)}, {"name", to_utf8(name.isEmpty() ? code : name)}});
    }
    return {std::move(targets), unresolved};
}

namespace detail {
std::size_t language_name_key_count() {
    return static_cast<std::size_t>(registry_index().by_name.size());
}
std::size_t language_code_key_count() {
    return static_cast<std::size_t>(registry_index().by_code.size());
}
}  // namespace detail

}  // namespace vorlenta
