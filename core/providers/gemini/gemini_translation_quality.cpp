/*
 * Judges whether a translation is really its source handed back, by comparing the texts alone.
 * Both are stripped first, then pass through emptiness, the English exemption, equality of the
 * whole texts, copied sentences and last the share of copied words. The first check that decides
 * returns, so their order fixes which reason a caller sees. The text and sentence checks work in
 * whatever script; the word share looks at ASCII words only.
 */
#include "core/providers/gemini/gemini_translation_quality.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

#include "core/base/text_utils.h"
#include "core/languages/language_routing.h"

namespace vorlenta::gemini {

namespace {

const QRegularExpression& word_re() {
    static const QRegularExpression pattern =
        make_regex(QStringLiteral(u"[\\p{L}\\p{Nl}\\p{No}]+(?:['\u2019][\\p{L}\\p{Nl}\\p{No}]+)?"));
    return pattern;
}

// Only plain A to Z words qualify, so "café" cannot count as copied, though it still counts in the
// total that the ratio is divided by.
bool is_latin_word(const QString& word) {
    static const QRegularExpression pattern = make_regex(QStringLiteral(u"\\A[A-Za-z]+(?:['\u2019][A-Za-z]+)?\\z"));
    return pattern.match(word).hasMatch();
}

// Runs of white space made one blank; `trimmed` strips the ends too.
QString collapse_spaces(const QString& text, bool trimmed) {
    static const QRegularExpression spaces = make_regex(kSpaceClass + QStringLiteral("+"));
    QString out = text;
    out.replace(spaces, QStringLiteral(" "));
    return casefold(trimmed ? strip(out) : out);
}

// Cuts at line breaks and at white space after ".", "!" or "?". The lookbehind leaves the mark on
// its sentence: "Go on. Stop!" gives "Go on." and "Stop!".
QStringList source_blocks(const QString& source) {
    static const QRegularExpression breaks =
        make_regex(QStringLiteral("[\\r\\n]+|(?<=[.!?])%1+").arg(kSpaceClass));
    return source.split(breaks);
}

// English, or American Sign Language (written in English): the base code before "-" or "_".
bool is_english_family(const QString& language) {
    const QString base =
        casefold(strip(language).replace(QLatin1Char('_'), QLatin1Char('-'))).section(QLatin1Char('-'), 0, 0);
    return base == QLatin1String("en") || base == QLatin1String("ase");
}

}  // namespace

QStringList _quality_words(const QString& text) {
    QStringList words;
    QRegularExpressionMatchIterator matches = word_re().globalMatch(text);
    while (matches.hasNext()) words.append(casefold(matches.next().captured()));
    return words;
}

GeminiQualityAssessment assess_gemini_translation_quality(const QString& source_text, const QString& translated_text,
                                                          const QString& target_language, const QString& source_language) {
    const QString source = strip(source_text);
    const QString target = strip(translated_text);

    if (source.isEmpty() || target.isEmpty()) return {false, QStringLiteral("empty-output"), 1.0};
    // An English original, or one whose language nobody named, carried into an English variant is no
    // copy to reject; only a source known to be in another language is.
    if (is_english_family(target_language) &&
        (is_undetermined_language(source_language) || is_english_family(source_language))) {
        return {true, {}, 0.0};
    }
    if (collapse_spaces(target, true) == collapse_spaces(source, true)) {
        return {false, QStringLiteral("exact-source-copy"), 1.0};
    }

    // Repeats collapse in this set but not in the translation's list, so one source word used
    // three times there counts as three copies.
    std::set<QString> source_words;
    for (const QString& word : _quality_words(source)) {
        if (is_latin_word(word)) source_words.insert(word);
    }
    const QStringList target_words = _quality_words(target);
    double ratio = 0.0;
    if (!target_words.isEmpty() && !source_words.empty()) {
        const auto copied = std::count_if(target_words.begin(), target_words.end(), [&](const QString& word) {
            return is_latin_word(word) && source_words.count(word) != 0;
        });
        ratio = static_cast<double>(copied) / static_cast<double>(std::max<qsizetype>(1, target_words.size()));
    }

    const QString target_compact = collapse_spaces(target, false);
    for (const QString& block : source_blocks(source)) {
        const QString compact = collapse_spaces(block, true);
        // Links and hashtags can rightly stay unchanged, so a block holding one is not held
        // against the translation.
        if (compact.contains(QLatin1Char('#')) || compact.contains(QLatin1String("http://")) ||
            compact.contains(QLatin1String("https://"))) {
            continue;
        }
        // This also catches copies in non-Latin scripts, where the ratio can be 0; the reported
        // ratio is then raised to 0.8.
        if (code_point_length(compact) >= 70 && _quality_words(compact).size() >= 8 && target_compact.contains(compact)) {
            return {false, QStringLiteral("long-source-block-copied"), std::max(ratio, 0.8)};
        }
    }
    // With 20 words, 15 copied give 0.75 and fail, while 14 give 0.70 and pass. The word minimum
    // spares short texts made mostly of names.
    if (target_words.size() >= 18 && ratio >= 0.72) {
        return {false, QStringLiteral("excessive-source-language-copy"), ratio};
    }
    return {true, {}, ratio};
}

}  // namespace vorlenta::gemini
