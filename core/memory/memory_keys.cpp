/*
 * Texts are brought to one canonical form by normalize_text and hashed, so that spellings
 * differing only in case, spacing or typography give the same key. text_hash does this for one
 * text, and subtitle_context_signature for a window of cues. Any change to the normalization
 * changes both digests, and stored ones stop matching. preview and quoted_literal only shape text
 * for display and play no part in the keys.
 */
#include "core/memory/memory_keys.h"

#include <QCryptographicHash>

#include "core/base/text_utils.h"

namespace vorlenta::memory {

namespace {

// The typographic characters that count as their plain forms.
char16_t plain_form(char16_t c) {
    // Each case maps one UTF-16 unit to one unit, so the loop in normalize_text can work unit by
    // unit.
    switch (c) {
        case 0x00A0: case 0x2009: case 0x202F: return u' ';
        case 0x201C: case 0x201D: case 0x201E: return u'"';
        case 0x2019: case 0x2018: return u'\'';
        case 0x2013: case 0x2014: return u'-';
        default: return c;
    }
}

QString sha256_hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool printable(char32_t cp) {
    // The plain space is let through first, because its category is Separator_Space, which is
    // refused below.
    if (cp == U' ') return true;
    switch (QChar::category(cp)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Separator_Space:
            return false;
        default:
            return true;
    }
}

}  // namespace

QString normalize_text(const QString& value) {
    // Composing first makes "e" with a combining accent equal to the single accented letter.
    const QString nfc = value.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(nfc.size());
    bool pending_space = false;
    for (const QChar ch : nfc) {
        const char16_t c = plain_form(ch.unicode());
        if (is_space(c)) {
            // A space is only noted here and written before the next visible character. Leading
            // space is dropped because `out` is still empty, trailing space because nothing
            // follows: "  Hello –  World " becomes "hello - world".
            pending_space = !out.isEmpty();
            continue;
        }
        if (pending_space) out += QLatin1Char(' ');
        pending_space = false;
        out += QChar(c);
    }
    return casefold(out);
}

QString text_hash(const QString& value) { return sha256_hex(normalize_text(value)); }

QString subtitle_context_signature(const QStringList& texts, qsizetype index, int radius) {
    QString joined;
    // The window always has 2 * radius + 1 fields. With radius 2 and index 0 in a list of one cue
    // it is <BOF>, <BOF>, the cue, <EOF>, <EOF>.
    for (qsizetype offset = -radius; offset <= radius; ++offset) {
        if (offset > -radius) joined += QChar(0x1F);
        const qsizetype position = index + offset;
        // The upper-case marker cannot be confused with a cue, since a cue reading "<BOF>" is
        // folded to "<bof>".
        if (position < 0) joined += QStringLiteral("<BOF>");
        else if (position >= texts.size()) joined += QStringLiteral("<EOF>");
        else joined += normalize_text(texts[position]);
    }
    return sha256_hex(joined);
}

QString preview(const QString& value, int limit) {
    QString text = value;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Line feeds get their visible sign before the white-space split, which would otherwise
    // swallow them.
    text.replace(QLatin1Char('\n'), QStringLiteral(" \u21B5 "));
    text = split_whitespace(text).join(QLatin1Char(' '));
    if (code_point_length(text) <= limit) return text;
    // One character is reserved for the ellipsis: a limit of 160 keeps 159 characters of the text.
    return code_point_left(text, std::max(0, limit - 1)) + QChar(0x2026);
}

QString quoted_literal(const QString& value) {
    const bool has_single = value.contains(QLatin1Char('\''));
    // "it's" is put in double quotes and needs no escape; a text with both kinds gets single
    // quotes, and its single ones are escaped.
    const QChar quote = has_single && !value.contains(QLatin1Char('"')) ? QLatin1Char('"') : QLatin1Char('\'');
    QString out = quote;
    for (const char32_t cp : to_code_points(value)) {
        if (cp == quote.unicode() || cp == U'\\') {
            out += QLatin1Char('\\');
            out += QChar(static_cast<char16_t>(cp));
        } else if (cp == U'\t') {
            out += QStringLiteral("\\t");
        } else if (cp == U'\n') {
            out += QStringLiteral("\\n");
        } else if (cp == U'\r') {
            out += QStringLiteral("\\r");
        } else if (cp < 0x20 || cp == 0x7F || (cp > 0x7F && !printable(cp))) {
            if (cp <= 0xFF) out += QStringLiteral("\\x%1").arg(static_cast<uint>(cp), 2, 16, QLatin1Char('0'));
            else if (cp <= 0xFFFF) out += QStringLiteral("\\u%1").arg(static_cast<uint>(cp), 4, 16, QLatin1Char('0'));
            else out += QStringLiteral("\\U%1").arg(static_cast<uint>(cp), 8, 16, QLatin1Char('0'));
        } else {
            out += QString::fromUcs4(&cp, 1);
        }
    }
    return out + quote;
}

}  // namespace vorlenta::memory
