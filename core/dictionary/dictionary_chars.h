#pragma once
// Character properties the term analysis needs beyond core/base/text_utils: ICU's Uppercase and
// Lowercase properties (QChar::isUpper covers category Lu only) and the Decimal and Digit numeric
// types, plus code-point order of texts.

#include <QString>
#include <QStringView>

namespace vorlenta::dictionary {

bool is_uppercase(char32_t cp);  // Unicode Uppercase property
bool is_lowercase(char32_t cp);  // Unicode Lowercase property
bool is_titlecase(char32_t cp);  // general category Lt
bool is_digit(char32_t cp);      // Numeric_Type Decimal or Digit

// At least one uppercase character and no lowercase or titlecase character.
bool is_all_uppercase(QStringView text);
// Whether the first code point is uppercase.
bool starts_uppercase(QStringView text);
// The pattern text of a web address ("http://", "https://" or "www." up to white space or a bracket)
// or an e-mail address, with Unicode word characters and boundaries; used case-insensitively.
QString url_email_pattern_text();

// Code-point order (QString's own order compares UTF-16 units).
int compare_code_points(QStringView a, QStringView b);

}  // namespace vorlenta::dictionary
