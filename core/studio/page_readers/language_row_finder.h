#pragma once
// Finding the row of one language in a video's Studio translations table: first by the name given,
// a visible button whose accessible name is exactly it leading to its row, else the texts of all
// rows read in one call and scored (100 a line that is the name, 80 a line that begins with it as a
// whole word, 60 the word anywhere, +10 the code as a word), keeping a regional variant such as
// "French (Belgium)" from passing for its base language. Only when that leaves the language missing
// are the rows' codes and shown names read (without the texts again): the row that carries the
// language's code, then the registry's other names of the language (English and Russian), since the
// page may show another interface language. A row is never taken whose own code (for a row found by
// name) or shown name (for a row found by code) belongs to another language; when no other row
// agrees, the language has no row, the run memo keeps the conflict, and the user is told of that
// row once a run (what the run then does with the language, its caller tells).
//
// Worker thread only.

#include <QString>

#include <optional>

#include "core/studio/studio_context.h"
#include "playwright/locator.h"

namespace vorlenta::studio {

inline constexpr int LANGUAGE_ROW_BUTTON_LIMIT = 8;
inline constexpr int LANGUAGE_ROW_MIN_SCORE = 60;

// The locator of the language's `ytgn-video-translation-row`, or none. Errors of the lookups are
// logged and handled; none reaches the caller.
std::optional<playwright::Locator> find_language_row(const StudioContext& context, const PagePtr& page,
                                                     const QString& language_name, const QString& language_code);

// The score of one row's raw text for the normalised name and code keys; -1 when the row is a
// regional variant of the name (a line "<name> (..." and no line that is the name).
int language_row_score(const QString& name_key, const QString& code_key, const QString& row_text);

}  // namespace vorlenta::studio
