#pragma once
// Protection of dictionary terms in texts sent to machine translators, and their restoration.
//
// Every match of a rule's term becomes a placeholder token (an address under the reserved domain
// .invalid, which translators leave alone); restoration puts back the term in the dictionary's
// spelling ("keep") or its replacement ("replace"), and refuses a translation that damaged a token.
// Web addresses, e-mail addresses and hashtags are never touched.
//
// Everything here is pure and may run on any thread. The normalized, ordered and compiled form of a
// rule list is kept for reuse between calls (a small cache shared by all threads).

#include <QRegularExpression>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/dictionary/dictionary_entry.h"

namespace vorlenta {

// Token -> restoration text, in the order the tokens were issued. It belongs to one text.
using DictionaryMapping = std::vector<std::pair<QString, QString>>;

struct ProtectedText {
    QString text;
    DictionaryMapping mapping;
};

// The rules of one list, normalized, de-duplicated, longest term first, with their compiled patterns.
struct PreparedDictionaryRule {
    QString restoration;  // the replacement of a "replace" rule, the normalized source of a "keep" rule
    QString folded_term;  // simple case folding of the source, for a quick test before the pattern runs
    QRegularExpression pattern;
};
struct PreparedDictionaryRules {
    std::vector<PreparedDictionaryRule> rules;
};
std::shared_ptr<const PreparedDictionaryRules> prepare_dictionary_rules(const Json& entries);
std::shared_ptr<const PreparedDictionaryRules> prepare_dictionary_rules(const std::vector<DictionaryEntry>& entries);

// `entries`: rule maps (or null); invalid rules are dropped without an error.
ProtectedText protect_dictionary_terms(const QString& text, const Json& entries);
ProtectedText protect_dictionary_terms(const QString& text, const std::vector<DictionaryEntry>& entries);
ProtectedText protect_dictionary_terms(const QString& text, const PreparedDictionaryRules& rules);

// Puts every token back; raises TranslationDictionaryError when one no longer occurs exactly.
QString restore_dictionary_terms(const QString& text, const DictionaryMapping& mapping);

// The rules applied with no translator in between.
QString apply_dictionary_without_translation(const QString& text, const Json& entries);
QString apply_dictionary_without_translation(const QString& text, const std::vector<DictionaryEntry>& entries);

namespace dictionary {

// "https://" + a host under .invalid + "/t"; a token is the prefix and its number, four digits.
extern const QString DICT_TOKEN_PREFIX;
// Web addresses, e-mail addresses and hashtags.
const QRegularExpression& PROTECTED_CONTEXT_RE();
// A rule's term as a literal, case-insensitive pattern, guarded against word characters around it
// where the term begins or ends with a letter or digit.
QRegularExpression _term_pattern(const QString& term);

}  // namespace dictionary

}  // namespace vorlenta
