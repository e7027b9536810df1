// The memory's text keys: normalization, hashes, subtitle context signatures, previews and the quoted
// form of the decision lines.

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "core/memory/memory_keys.h"

namespace vorlenta::memory {
namespace {

// Computes the expected digests apart from the code under test: lowercase hex of SHA-256 over the
// UTF-8 bytes.
QString sha256(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

TEST(MemoryKeys, NormalizeTextStepsInOrder) {
    // Curly quotes and dashes become their ASCII forms, while the ellipsis and the angle quotes
    // stay. Full case folding turns "ß" into "ss", so "Straße" and "STRASSE" share a key. The
    // control separators U+001C and U+001F count as spaces, which keeps the separator used in
    // subtitle signatures out of normalized text.
    const std::pair<QString, QString> cases[] = {
        {QString(), QString()},
        {QStringLiteral(" \n\t\r "), QString()},
        {QStringLiteral("  Hello\u00A0\t\t\n\nWORLD  "), QStringLiteral("hello world")},
        {QStringLiteral("\u201CA\u201D \u201Eb\u201C \u2018c\u2019 d\u2013e\u2014f"), QStringLiteral("\"a\" \"b\" 'c' d-e-f")},
        {QStringLiteral("wait\u2026 \u00ABquote\u00BB"), QStringLiteral("wait\u2026 \u00ABquote\u00BB")},
        {QStringLiteral("Stra\u00DFe"), QStringLiteral("strasse")},
        {QStringLiteral("STRASSE"), QStringLiteral("strasse")},
        {QStringLiteral("\u0130stanbul"), QStringLiteral("i\u0307stanbul")},  // left decomposed
        {QStringLiteral("a\u001Fb\u001Cc"), QStringLiteral("a b c")},
        {QStringLiteral("thin\u2009and\u202Fnarrow"), QStringLiteral("thin and narrow")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("caf\u00E9")},  // NFC first
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalize_text(input), expected) << input.toStdString();
    }
}

TEST(MemoryKeys, TextHashIsTheDigestOfTheNormalizedText) {
    EXPECT_EQ(text_hash(QStringLiteral("Hello  World")), text_hash(QStringLiteral(" hello world ")));
    // Fixes the exact recipe and not just equality between two hashes; stored hashes would stop
    // matching if the normalization or the digest changed.
    EXPECT_EQ(text_hash(QStringLiteral("Hello World")), sha256(QStringLiteral("hello world")));
    EXPECT_EQ(text_hash(QString()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_NE(text_hash(QStringLiteral("a")), text_hash(QStringLiteral("b")));
}

// The default window is two cues before, the cue itself and two after, so five parts are joined by
// U+001F and hashed. Positions before the start are filled with "<BOF>" and positions past the end
// with "<EOF>".
TEST(MemoryKeys, SubtitleSignatureCoversTheWindow) {
    const QChar us(0x1F);
    const QStringList cues{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four")};
    EXPECT_EQ(subtitle_context_signature(cues, 0),
              sha256(QStringList{"<BOF>", "<BOF>", "one", "two", "three"}.join(us)));
    EXPECT_EQ(subtitle_context_signature({QStringLiteral("Only")}, 0),
              sha256(QStringList{"<BOF>", "<BOF>", "only", "<EOF>", "<EOF>"}.join(us)));
    // An index past the end is accepted: positions 7 to 11 all lie beyond the four cues, so all
    // five parts are "<EOF>".
    EXPECT_EQ(subtitle_context_signature(cues, 9), sha256(QStringList(5, "<EOF>").join(us)));
    // A radius of 0 leaves the normalized cue alone, with no separator.
    EXPECT_EQ(subtitle_context_signature(cues, 2, 0), sha256(QStringLiteral("three")));
    // Case and spacing within the window do not matter; a different neighbour does.
    const QStringList shouted{QStringLiteral("ONE"), QStringLiteral("  two "), QStringLiteral("Three"), QStringLiteral("Four")};
    EXPECT_EQ(subtitle_context_signature(cues, 1), subtitle_context_signature(shouted, 1));
    QStringList changed = cues;
    // Cue 3 is the last one that index 1 can see, as its window covers positions -1 to 3. The
    // window of index 0 ends at 2, so its signature stays the same.
    changed[3] = QStringLiteral("Five");
    EXPECT_NE(subtitle_context_signature(cues, 1), subtitle_context_signature(changed, 1));
    EXPECT_EQ(subtitle_context_signature(cues, 0), subtitle_context_signature(changed, 0));  // outside the radius
    // A cue that reads "<BOF>" is folded and never equals the marker.
    EXPECT_EQ(subtitle_context_signature({QStringLiteral("<BOF>")}, 1, 1),
              sha256(QStringList{"<bof>", "<EOF>", "<EOF>"}.join(us)));
}

TEST(MemoryKeys, PreviewIsOneShortLine) {
    EXPECT_EQ(preview(QStringLiteral("first\r\nsecond")), QStringLiteral("first \u21B5 second"));
    EXPECT_EQ(preview(QStringLiteral("ends with\n")), QStringLiteral("ends with \u21B5"));
    // 160 is the longest text kept whole. One character more is cut to 159 plus the ellipsis, so
    // the result is again 160 long.
    const QString exact(160, QChar(u'x'));
    EXPECT_EQ(preview(exact), exact);
    EXPECT_EQ(preview(exact + QStringLiteral("y")), QString(159, QChar(u'x')) + QChar(0x2026));
    // Each emoji takes two UTF-16 units, so 159 of them and the ellipsis make 319. Counting units
    // instead would cut earlier and could split a surrogate pair.
    EXPECT_EQ(preview(QStringLiteral("😀").repeated(200)).size(), 159 * 2 + 1);  // counted in code points
}

// Single quotes are the default. Text with an apostrophe but no double quote is wrapped in double
// quotes, and text with both goes back to single quotes with the apostrophe escaped.
TEST(MemoryKeys, QuotedLiteralEscapesLikeTheDecisionLinesShowThem) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("plain"), QStringLiteral("'plain'")},
        {QStringLiteral("it's"), QStringLiteral("\"it's\"")},
        {QStringLiteral("both ' and \""), QStringLiteral("'both \\' and \"'")},
        {QStringLiteral("back\\slash\ttab"), QStringLiteral("'back\\\\slash\\ttab'")},
        {QStringLiteral("\u0001\u007F\u00A0\u200B\u2028"), QStringLiteral("'\\x01\\x7f\\xa0\\u200b\\u2028'")},
        {QStringLiteral("Привет ⟦URL:0⟧ 😀"), QStringLiteral("'Привет ⟦URL:0⟧ 😀'")},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(quoted_literal(input), expected) << input.toStdString();
}

}  // namespace
}  // namespace vorlenta::memory
