#pragma once
// The video's own language as Studio states it (the heading of the language section, the picker's
// marks), and whether a translations-table cell shows a translation or a placeholder. Pure.

#include <QString>

#include <array>
#include <vector>

#include "core/base/json_text.h"

namespace vorlenta {

// Texts that stand for an empty table cell: empty, em dash, hyphen-minus, en dash.
inline const std::array<QString, 4> MISSING_CELL_MARKERS{QString(), QStringLiteral("\u2014"), QStringLiteral("-"),
                                                         QStringLiteral("\u2013")};

// The language name after the heading's first ":" (else its first full-width colon), or empty.
QString parse_source_language_display_name(const QString& heading_text);

// The source language's code from the picker when the table does not name it: the one language
// whose entries carry the displayed name; else, while no table row is marked as the original, the
// one language outside the table marked selected, else the one marked disabled; else the empty text.
QString infer_source_language_code(const QString& source_display_name, const std::vector<Json>& catalog_candidates,
                                   const std::vector<Json>& existing_rows);

bool cell_text_is_missing(const QString& text);
bool metadata_text_indicates_existing(const QString& text);

}  // namespace vorlenta
