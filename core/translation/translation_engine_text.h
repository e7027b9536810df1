#pragma once
// Text operations shared by every translation path: fitting titles and descriptions into YouTube's
// length limits, mapping the application's language codes to Google's, and flattening one segment
// of a structured batch into a single line.
//
// Lengths, limits and cuts count Unicode code points. All functions are pure and thread-safe.

#include <QString>

namespace vorlenta {

inline constexpr int YOUTUBE_TITLE_LIMIT = 99;
inline constexpr int YOUTUBE_DESCRIPTION_LIMIT = 5000;

// A fitted title or description; `shortened` is true exactly when the cleaned input was longer
// than the limit. Usable with structured bindings: auto [text, shortened] = fit_youtube_title(t);
struct FittedText {
    QString text;
    bool shortened = false;

    friend bool operator==(const FittedText&, const FittedText&) = default;
};

// Collapses runs of spaces and tabs, strips, and shortens to `limit` code points, keeping a short
// trailing "[tag]" and cutting at a late word boundary when there is one. Line breaks stay.
FittedText fit_youtube_title(const QString& value, int limit = YOUTUBE_TITLE_LIMIT);

// Turns CR LF and lone CR into LF, strips, and shortens to `limit` code points, cutting at the last
// line feed or space when it lies in the last 15 % of the room.
FittedText fit_youtube_description(const QString& value, int limit = YOUTUBE_DESCRIPTION_LIMIT);

// The code Google's translation endpoint and pages take for an application language code (any case,
// "-" or "_"): "pt-BR" -> "pt", "zh-Hant" -> "zh-TW", "fil" -> "tl", "sr-Latn" stays; "auto" for an
// empty code.
QString google_language_code(const QString& code);

// One line: line breaks (with the spaces and tabs around each run) become one space, then stripped.
QString sanitize_structured_segment(const QString& value);

}  // namespace vorlenta
