#pragma once
// Character tests of the term analysis on top of core/base/text_utils.

#include <QString>
#include <QStringView>

namespace vorlenta::dictionary {

// At least one uppercase character and no lowercase or titlecase character.
bool is_all_uppercase(QStringView text);
// Whether the first code point is uppercase.
bool starts_uppercase(QStringView text);
// The pattern text of a web address ("http://", "https://" or "www." up to white space or a bracket)
// or an e-mail address, with Unicode word characters and boundaries; used case-insensitively.
QString url_email_pattern_text();

}  // namespace vorlenta::dictionary
