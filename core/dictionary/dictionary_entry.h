#pragma once
// Dictionary rules: the rule record, its map form, cleaning and validation, and de-duplication.
//
// A rule keeps a term exactly as written ("keep") or corrects its spelling to `replacement` first
// ("replace"). Rules travel as rule maps: JSON objects with exactly the members source, action,
// replacement and note, in that order.

#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"

namespace vorlenta {

// The dictionary's error kind; what() and message() carry the Russian user message.
class TranslationDictionaryError : public std::runtime_error {
public:
    explicit TranslationDictionaryError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

struct DictionaryEntry {
    QString source;
    QString action = QStringLiteral("keep");
    QString replacement;
    QString note;

    // The rule map: a new object of the four fields under their own names, in field order.
    Json as_dict() const;

    friend bool operator==(const DictionaryEntry&, const DictionaryEntry&) = default;
};

inline constexpr qsizetype kDictionarySourceMaxChars = 180;
inline constexpr qsizetype kDictionaryReplacementMaxChars = 240;
inline constexpr qsizetype kDictionaryNoteMaxChars = 400;
inline constexpr qsizetype kDictionaryProjectNameMaxChars = 100;

// Cleans and validates one rule: a DictionaryEntry, or a map (any JSON object). Anything else, an
// empty source, an unknown action or a "replace" rule without replacement raises
// TranslationDictionaryError.
DictionaryEntry normalize_dictionary_entry(const DictionaryEntry& value);
DictionaryEntry normalize_dictionary_entry(const Json& value);

namespace dictionary {

// The text of any value, trimmed, runs of white space made one space, cut to `limit` code points
// (no trimming after the cut). null, false, zero and empty texts and collections give "".
QString _clean_text(const Json& value, qsizetype limit);
QString _clean_text(const QString& value, qsizetype limit);

// The rules of a list, normalized; invalid elements dropped; of rules whose sources are equal under
// full case folding the last one stays, in the place of the first.
std::vector<DictionaryEntry> _deduplicate_entries(const Json& entries);
std::vector<DictionaryEntry> _deduplicate_entries(const std::vector<DictionaryEntry>& entries);

// Rule maps of a list of rules.
Json _as_rule_maps(const std::vector<DictionaryEntry>& entries);

// The current UTC time as YYYY-MM-DDTHH:MM:SS+00:00.
QString _now_iso(const Clock& clock = system_clock());

}  // namespace dictionary

}  // namespace vorlenta

template <>
struct std::hash<vorlenta::DictionaryEntry> {
    std::size_t operator()(const vorlenta::DictionaryEntry& entry) const noexcept;
};
