#pragma once
// The local quality assessment of one machine-translated text against its source: empty output, a
// plain copy, a long source sentence or most of the source's words carried over, a writing system
// that the target language does not use; and whether a translated description keeps the line layout
// of a long source description. Pure functions over tables built once.
//
// Characters are code points; white space is the system's set; case folding is full folding.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_text.h"

namespace vorlenta::quality {

// The verdict of the local assessment of one translated text.
struct TranslationQualityAssessment {
    bool ok = false;
    QString reason{};                   // empty when ok
    double source_copy_ratio = 0.0;     // share of the target's words copied from the source
    double foreign_script_ratio = 0.0;  // set only with "unexpected-writing-system"
    QString detected_hint{};            // the target's dominant script, only with "unexpected-writing-system"

    friend bool operator==(const TranslationQualityAssessment&, const TranslationQualityAssessment&) = default;
};

// The part of a language code before the first hyphen, after trimming, "_" as "-" and case folding.
// No aliases are mapped here: iw stays iw (unlike the language registry's function of that name).
QString base_language_code(const QString& code);

// Runs of white space as one space; trimmed at both ends when `trim`.
QString collapse_whitespace(QStringView text, bool trim = true);
// White space collapsed, trimmed and fully case-folded: two texts are equal when these are.
QString comparison_form(QStringView text);
// The text form of a stored value: null is empty, a text is itself, other values as written.
QString value_text(const Json& value);
// The integer a value holds: integers as they are (true as 1, false as 0), fractions truncated toward
// zero, texts holding a decimal integer (a sign and surrounding white space allowed); nothing else.
std::optional<qint64> integer_value(const Json& value);
// Number of letters (categories Lu, Ll, Lt, Lm, Lo).
qsizetype letter_count(QStringView text);

// The case-folded words of a text in order (runs of letters and non-decimal numeric characters, with
// at most one inner apostrophe), repeats kept.
QStringList quality_words(QStringView text);
// Whether a word is a plain ASCII word (letters a-z under caseless matching, one optional apostrophe).
bool is_ascii_word(QStringView word);
// The script name of one character, "other-letter" for a letter outside every range, else empty.
QString char_script(char32_t ch);
// Script name -> count, in the order of first occurrence.
std::vector<std::pair<QString, int>> script_counts(QStringView text);
// Share of the target's words that are ASCII words of the source.
double natural_source_copy_ratio(QStringView source, QStringView target);
// Whether a source sentence of at least 70 characters and 8 words reappears inside the target.
bool has_long_source_block_copy(QStringView source, QStringView target);

// `target_code` and `source_code` as the caller holds them (pt-BR, zh_Hant, iw); `target_name` plays
// no part. An English or ase target passes unchecked only when the source is English too; an unknown
// source language is not taken for English.
TranslationQualityAssessment assess_translation_quality(const QString& source_text, const QString& translated_text,
                                                        const QString& target_code, const QString& target_name = {},
                                                        const QString& source_code = {});
// Whether a translated description keeps the blank and non-blank lines of a source of 7 lines or more.
bool description_structure_ok(const QString& source_text, const QString& translated_text);

}  // namespace vorlenta::quality
