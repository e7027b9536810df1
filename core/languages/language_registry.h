#pragma once
// The fixed registry of the languages the system knows by name: canonical codes, English names and
// aliases (other English forms and Russian names), with lookups by code and by displayed name.
//
// The table and its indexes are built once, on first use, and are read-only afterwards: every
// function here is pure and may be called from any thread without locking.

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_text.h"

namespace vorlenta {

// One registry language. Immutable by convention: the registry hands out copies.
struct Language {
    QString code;          // canonical code, already in the form normalize_language_code gives
    QString english_name;  // also one of the names looked up
    QStringList aliases;   // further names, in order

    friend bool operator==(const Language&, const Language&) = default;
};

size_t qHash(const Language& language, size_t seed = 0) noexcept;

// A read-only table built on first use. A constant-initialised handle, so it is safe to use from
// other modules' start-up code in any order: `for (const Language& l : LANGUAGES)`.
template <typename Record, const std::vector<Record>& (*Table)()>
struct StaticTable {
    const std::vector<Record>& operator*() const { return Table(); }
    const std::vector<Record>* operator->() const { return &Table(); }
    auto begin() const { return Table().begin(); }
    auto end() const { return Table().end(); }
    std::size_t size() const { return Table().size(); }
    const Record& operator[](std::size_t index) const { return Table()[index]; }
};

namespace detail {
const std::vector<Language>& language_table();
}

// The 175 registry languages, in table order.
inline constexpr StaticTable<Language, &detail::language_table> LANGUAGES{};
inline constexpr int LANGUAGE_COUNT = 175;

// The name key under which names are compared: no-break spaces made blanks, white-space runs
// collapsed, trimmed, fully case-folded, U+2019 made an apostrophe.
QString normalize_name(const QString& value);

// The canonical form of a language code ("pt_BR" -> "pt-BR", "zh-hans" -> "zh-Hans"), or the empty
// text when the text is not a well-formed code. A well-formed code need not be in the registry.
QString normalize_language_code(const QString& value);

// The language a displayed name designates: exact name key, else the longest known name followed by
// a space and further words (but not by a parenthesised qualifier).
std::optional<Language> language_by_name(const QString& name);

// The language whose code equals the canonical form of the argument, letter case disregarded. A
// regional or script code does not fall back to its primary language.
std::optional<Language> language_by_code(const QString& code);

// The code of the language `name` designates; else the canonical form of `dom_code` (in the
// registry's form when the registry holds it); else the empty text.
QString resolve_language_code(const QString& name, const QString& dom_code = {});

// The language name after a video-language label ("Video language: English") in the first heading
// that carries one with a non-empty value; the empty text when none does.
QString source_language_name_from_headings(const QStringList& headings);

// Language rows to targets: each row's trimmed "name" and "code" are resolved; unresolved names go
// to the second list, and the first row of each code adds the target {"code", "name"} (the name
// falling back to the code).
std::pair<std::vector<Json>, QStringList> rows_to_targets(const std::vector<Json>& rows);

namespace detail {
// Sizes of the name and code indexes (for consistency checks of the table).
std::size_t language_name_key_count();
std::size_t language_code_key_count();
}  // namespace detail

}  // namespace vorlenta

template <>
struct std::hash<vorlenta::Language> {
    std::size_t operator()(const vorlenta::Language& language) const noexcept {
        return vorlenta::qHash(language);
    }
};
