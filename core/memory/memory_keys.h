#pragma once
// What the translation memory compares: the context of one lookup or learned translation, the answer
// of a lookup, the canonical form of a source text and its digest, the signature of a subtitle cue's
// neighbourhood, and the one-line preview its log lines show.
//
// Lengths and positions count code points; white space is the system's set.

#include <QString>
#include <QStringList>

#include <optional>

namespace vorlenta::memory {

inline const QString SURFACE_TITLE = QStringLiteral("metadata-title");
inline const QString SURFACE_DESCRIPTION = QStringLiteral("metadata-description");
inline const QString SURFACE_DESCRIPTION_UNIT = QStringLiteral("metadata-description-unit");
inline const QString SURFACE_SUBTITLE = QStringLiteral("subtitle");

// The situation of one lookup or learned translation. Language codes are compared after case
// folding, the other fields exactly; the signatures are opaque texts.
struct MemoryContext {
    QString source_lang;
    QString target_lang;
    QString scope_id;              // the workspace's browser profile folder name
    QString surface;               // one of the SURFACE_* names
    QString dictionary_signature{};
    QString style_signature{};
    QString context_signature{};   // only for subtitles: the cue's `subtitle_context_signature`

    friend bool operator==(const MemoryContext&, const MemoryContext&) = default;
};

// The answer of a lookup: a reuse with its tier, or a refusal with its reason.
struct MemoryHit {
    bool hit = false;
    QString text{};
    QString tier = QStringLiteral("miss");          // "exact", "normalized", "template" or "miss"
    std::optional<qint64> entry_id{};
    qint64 saved_chars = 0;
    QString reason = QStringLiteral("not-found");
    int confirmations = 0;
    int conflicts = 0;
    QString source_hash{};
    QString target_hash{};

    friend bool operator==(const MemoryHit&, const MemoryHit&) = default;
};

// NFC, typographic quotes, dashes and narrow spaces to their plain forms, white-space runs to one
// space, trimmed, then fully case-folded (nothing after). Stored entries are reachable only under
// this exact sequence.
QString normalize_text(const QString& value);
// SHA-256 of the UTF-8 bytes of the normalized text, 64 lower-case hex digits.
QString text_hash(const QString& value);
// SHA-256 of the normalized cues index-radius..index+radius joined by U+001F, "<BOF>"/"<EOF>" past
// the ends.
QString subtitle_context_signature(const QStringList& texts, qsizetype index, int radius = 2);
// One line of at most `limit` characters: line feeds as " ↵ ", white space collapsed, cut with "…".
QString preview(const QString& value, int limit = 160);
// The text as a quoted literal, the way the decision lines show previews: single quotes (double
// quotes when only single ones occur inside), backslashes, the quote and unprintable characters escaped.
QString quoted_literal(const QString& value);

}  // namespace vorlenta::memory
