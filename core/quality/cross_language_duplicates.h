#pragma once
// Languages of different families that carry the same translated text: whether one translated text
// is substantial enough for that to mean something, and which languages of one video share their whole
// title and description, or one description line, across families. Pure functions.

#include <QString>
#include <QStringList>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/base/json_text.h"

namespace vorlenta::quality {

// Language code -> the other codes that share its text. Only duplicated codes appear.
using DuplicatePeers = std::map<QString, std::set<QString>>;

// True when `target_text` differs from its source and holds at least 18 letters and either 3 words or
// 28 characters (in the comparison form).
bool meaningful_cross_language_duplicate(const QString& source_text, const QString& target_text);

// `generated_localizations`: language code -> record with `title` and `description` (other values are
// skipped). Languages of one family (the same base; en and ase count as one) may share a text.
DuplicatePeers exact_cross_language_metadata_duplicates(const Json& generated_localizations);

// The translated units of each language, position for position with `source_units`; a unit shared at
// one position by languages of different base codes (en and ase apart) and meaningful there.
DuplicatePeers cross_language_duplicate_codes(const QStringList& source_units,
                                              const std::vector<std::pair<QString, QStringList>>& translated_units_by_code);

}  // namespace vorlenta::quality
