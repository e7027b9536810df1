#pragma once
// Cutting a text into the pieces a language model translates and putting it back.
//
// A text becomes literal pieces, copied into the result untouched (line feeds, links, e-mail
// addresses, hashtags, emoji, runs of spaces and tabs, runs without any letter), and numbered
// segments: single-line runs of natural language that hold a letter and neither begin nor end with a
// blank. Rebuilding with every segment left as it was gives the source back exactly (with LF line
// ends). The same text is always cut the same way, so every provider client can use these.
//
// Pure functions, safe on any thread; only flattening writes a warning to "vorlenta_core.openai".

#include <QString>
#include <QStringList>

#include <vector>

namespace vorlenta::openai {

struct TextPiece {
    enum class Kind { Literal, Segment };
    Kind kind = Kind::Literal;
    QString text{};       // a literal's exact text
    qsizetype index = 0;  // a segment's position in the segment list

    bool is_literal() const { return kind == Kind::Literal; }
    friend bool operator==(const TextPiece&, const TextPiece&) = default;
};

struct SegmentedText {
    std::vector<TextPiece> pieces;  // in text order
    QStringList segments;           // in the order they stand in the text; equal phrases stay separate
};

// CR LF and then lone CR become LF.
QString normalize_line_ends(const QString& text);

// The pieces and segments of a text. Lines end after LF and after VT, FF, FS, GS, RS, NEL, U+2028
// and U+2029; only an LF becomes a literal piece of its own.
SegmentedText _natural_language_pieces(const QString& text);

// A translated segment on one line: runs of line breaks with the blanks around them become one
// space (logged as "OPENAI SEGMENT NEWLINES NORMALIZED"); a value without LF comes back unchanged.
QString _single_line_translation_segment(const QString& value, const QString& context = {});

// The text rebuilt from `pieces` with translation i in place of segment i. Raises
// OpenAITranslationError when the rebuilt text has another number of LFs than `original`.
QString _rebuild_from_segments(const QString& original, const std::vector<TextPiece>& pieces,
                               const QStringList& translations, const QString& context = {});

// Whether a term proposed for a keep-as-is category ("acronym_or_code", "brand_or_product",
// "handle_or_username") looks like a literal that stays the same in every language.
bool _looks_like_strong_invariant_literal(const QString& source, const QString& category);

}  // namespace vorlenta::openai
