/*
 * Decides which languages need a language audit, prepares the text sample for it and interprets
 * the verdict that comes back. Names are compared as keys, case-folded and stripped of everything
 * but word characters, with a table of alternative spellings. A positive verdict is accepted at
 * once, while a negative one can still be accepted when the detected label names the target with
 * enough confidence. The failure reason applies its own, separate test to the label to tell a
 * wrong language from the right one mixed with source text.
 */
#include "core/quality/language_audit.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>
#include <string>

#include "core/base/text_utils.h"
#include "core/quality/quality_assessment.h"

namespace vorlenta::quality {

namespace {

// Bases of the common languages, never audited.
const QSet<QString>& common_bases() {
    // Matched exactly against the base code, so both codes of one language have to be listed, as
    // with "he" and "iw".
    static const QSet<QString> bases{
        "af", "ar", "be", "bg", "bn", "ca", "cs", "da", "de", "el", "en", "es", "et", "fa", "fi", "fil", "fr",
        "gu", "he", "hi", "hr", "hu", "id", "it", "iw", "ja", "jv", "ka", "kk", "km", "kn", "ko", "lo", "lt",
        "lv", "mk", "ml", "mr", "ms", "my", "ne", "nl", "no", "pa", "pl", "pt", "ro", "ru", "si", "sk", "sl",
        "sr", "sv", "sw", "ta", "te", "th", "tr", "uk", "ur", "uz", "vi", "yue", "zh", "zu"};
    return bases;
}

// Target label key -> the labels that count as naming it.
const QHash<QString, QStringList>& label_aliases() {
    // Keys and spellings are written as label_key would produce them, so "Plains Cree" appears as
    // "plainscree". An entry with a capital or a space as its key would not be found.
    static const QHash<QString, QStringList> aliases{
        {"aramaic", {"aramaic", "syriac", "syriacaramaic", "aramaicsyriac"}},
        {"masai", {"masai", "maasai"}},
        {"fula", {"fula", "fulani", "pulaar", "pular"}},
        {"cree", {"cree", "plainscree", "woodcree", "woodscree", "swampycree"}},
        {"gusii", {"gusii", "ekegusii", "kisii"}},
        {"meru", {"meru", "kimeru"}},
        {"santali", {"santali", "santhali"}},
        {"wolaytta", {"wolaytta", "wolaita", "wolaitta"}},
    };
    return aliases;
}

// Spellings by which the failure reason still finds the target named inside a longer label.
const QHash<QString, QStringList>& diagnostic_target_aliases() {
    // Kept apart from label_aliases: these are searched as whole words in the case-folded label,
    // not compared as keys.
    static const QHash<QString, QStringList> aliases{{"masai", {"masai", "maasai"}}};
    return aliases;
}

// Words in a detected label that show the text mixes in the source language. Matched, never shown.
const QStringList& contamination_markers() {
    // Searched as plain substrings of the case-folded label. The spaces around the short words
    // keep " and " from matching inside a name such as "Luganda", while the word stems match with
    // any ending.
    static const QStringList markers{"mixed", "english", "source", "contamination", " with ", " and ", " plus ",
                                     QStringLiteral("англий"),  // i18n:skip
                                     QStringLiteral("смеш")};   // i18n:skip
    return markers;
}

// The text form of a verdict value: absent, empty or false values are the empty text.
QString audit_text(const Json& value) { return json_truth(value) ? value_text(value) : QString(); }

// Whether `word` occurs in `text` with no word character right before or after it.
bool whole_word_occurs(const QString& word, const QString& text) {
    // Code points instead of UTF-16 units, so that the neighbour tests see whole characters
    // outside the basic plane as well.
    const std::u32string needle = to_code_points(word);
    const std::u32string haystack = to_code_points(text);
    if (needle.empty()) return false;
    // A hit inside a longer word does not end the search. For "cree" in "creek, cree" the first
    // hit is rejected because a "k" follows, and the second one counts.
    for (std::size_t at = haystack.find(needle); at != std::u32string::npos; at = haystack.find(needle, at + 1)) {
        const bool clear_before = at == 0 || !is_word_char(haystack[at - 1]);
        const std::size_t end = at + needle.size();
        const bool clear_after = end >= haystack.size() || !is_word_char(haystack[end]);
        if (clear_before && clear_after) return true;
    }
    return false;
}

// Runs of word characters (and hyphens, when `with_hyphen`).
QStringList word_runs(const QString& text, bool with_hyphen) {
    // "mixed-English" is one run with hyphens and two runs without.
    QStringList runs;
    QString current;
    for (const char32_t cp : to_code_points(text)) {
        if (is_word_char(cp) || (with_hyphen && cp == U'-')) {
            current += QString::fromUcs4(&cp, 1);
        } else if (!current.isEmpty()) {
            runs.append(current);
            current.clear();
        }
    }
    // A run that reaches the end of the text has no separator after it to close it.
    if (!current.isEmpty()) runs.append(current);
    return runs;
}

// Besides the usual line feed and carriage return this covers the Unicode line and paragraph
// separators, so a description using them is not taken for one long line.
bool is_line_boundary(char32_t cp) {
    switch (cp) {
        case U'\n': case U'\r': case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E: case 0x85: case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

}  // namespace

// "Syriac-Aramaic" becomes "syriacaramaic". A label of punctuation alone gives an empty key, which
// callers must not treat as a match.
QString label_key(const QString& text) {
    QString key;
    for (const char32_t cp : to_code_points(casefold(text))) {
        if (is_word_char(cp)) key += QString::fromUcs4(&cp, 1);
    }
    return key;
}

// An empty base code gives false, so an unknown language code is not sent to the audit.
bool quality_audit_needed(const QString& code) {
    const QString base = base_language_code(code);
    if (base.isEmpty() || base == u"en" || base == u"ase") return false;
    return !common_bases().contains(base);
}

// Takes up to eight lines from the beginning, middle and end of the description, so that a text
// which changes language partway is more likely to show it. The title is always put in front.
QString build_language_audit_sample(const QString& title, const QString& description, int max_chars) {
    QStringList lines;
    {
        const std::u32string points = to_code_points(description);
        std::u32string current;
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!is_line_boundary(points[i])) {
                current += points[i];
                continue;
            }
            if (points[i] == U'\r' && i + 1 < points.size() && points[i + 1] == U'\n') ++i;
            lines.append(strip(from_code_points(current)));
            current.clear();
        }
        // The last line needs no boundary after it. Empty lines are removed next, so the positions
        // below count only lines with text.
        lines.append(strip(from_code_points(current)));
        lines.removeIf([](const QString& line) { return line.isEmpty(); });
    }
    QStringList chosen;
    const qsizetype n = lines.size();
    if (n >= 1) {
        // With 10 lines these are 0, 1, 2, 5, 6, 7, 8, 9. With 2 lines they are 0, 1, 2, 1, 2, 0,
        // 0, 1, of which only 0 and 1 survive the checks for range and repetition.
        const qsizetype candidates[] = {0, 1, 2, n / 2, n / 2 + 1, std::max<qsizetype>(0, n - 3),
                                        std::max<qsizetype>(0, n - 2), n - 1};
        QList<qsizetype> taken;
        for (const qsizetype index : candidates) {
            if (index < 0 || index >= n || taken.contains(index)) continue;
            // Marked as taken before the link and hashtag test, so a skipped line is not replaced
            // by a neighbour. A description of links alone leaves just the title.
            taken.append(index);
            const QString& line = lines[index];
            if (line.contains(QLatin1String("http://")) || line.contains(QLatin1String("https://")) ||
                line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            if (chosen.size() < 8) chosen.append(line);
        }
    }
    QString sample = QStringLiteral("TITLE: ") + strip(title);
    if (!chosen.isEmpty()) sample += QStringLiteral("\nTEXT:\n") + chosen.join(QLatin1Char('\n'));
    // The limit covers the title and both headings, and a max_chars below 200 is raised to 200.
    // The cut falls at the end, so the closing lines are lost first.
    return code_point_left(sample, std::max(200, max_chars));
}

bool remote_language_audit_needs_second_opinion(const Json& confidence) {
    // A confidence that is not an integer counts as 0. A value equal to the floor is enough.
    return integer_value(confidence).value_or(0) < REMOTE_AUDIT_CONFIDENCE_FLOOR;
}

bool remote_language_audit_rejects(const Json& ok) { return !json_truth(ok); }

// Tests in order of strictness: the confidence first, then equal keys, then a known spelling as a
// word of the label, and last a longer spelling anywhere within it.
bool remote_language_audit_matches_target(const QString& target_name, const Json& detected_language,
                                          const Json& confidence, int minimum_confidence) {
    const std::optional<qint64> score = integer_value(confidence);
    // A missing confidence fails even when the minimum is 0.
    if (!score || *score < minimum_confidence) return false;
    const QString target_key = label_key(target_name);
    const QString detected_text = audit_text(detected_language);
    const QString detected_key = label_key(detected_text);
    // Two empty keys would compare as equal below and pass as a match.
    if (target_key.isEmpty() || detected_key.isEmpty()) return false;
    if (target_key == detected_key) return true;
    // A target without an entry in the table stands only for itself.
    const QStringList aliases = label_aliases().value(target_key, QStringList{target_key});
    QSet<QString> detected_words;
    // Hyphens hold a word together, so "non-Cree" becomes "noncree" and does not count as naming
    // Cree.
    for (const QString& word : word_runs(detected_text, /*with_hyphen=*/true)) {
        const QString key = label_key(word);
        if (!key.isEmpty()) detected_words.insert(key);
    }
    for (const QString& alias : aliases) {
        const QString key = label_key(alias);
        if (key.isEmpty()) continue;
        if (key == detected_key || detected_words.contains(key)) return true;
        // Catches names of several words: "Haitian Creole" is "haitiancreole", found in
        // "haitiancreolelatin" although no single word equals it. Spellings under five characters
        // are excluded, since they turn up inside unrelated words too easily.
        if (code_point_length(key) >= 5 && detected_key.contains(key)) return true;
    }
    return false;
}

bool remote_language_audit_accepts_target(const Json& ok, const QString& target_name, const Json& detected_language,
                                          const Json& confidence) {
    // A positive verdict needs neither a label nor a confidence; those matter only when it is
    // negative.
    if (json_truth(ok)) return true;
    return remote_language_audit_matches_target(target_name, detected_language, confidence);
}

// The result is the prefix, the kind, the label and the score, separated by colons. For the target
// Cree, the label "Cree mixed with English" and a confidence of 85, it ends in
// "heavy-source-contamination:Cree mixed with English:85".
QString remote_language_audit_failure_reason(const QString& target_name, const Json& detected_language,
                                             const Json& confidence, const QString& prefix) {
    const QString detected_text = audit_text(detected_language);
    const QString target_key = label_key(target_name);
    const QString detected_key = label_key(detected_text);
    const QString raw_target = casefold(target_name);
    const QString raw_detected = casefold(detected_text);

    const QStringList target_words = word_runs(raw_target, /*with_hyphen=*/false);
    // Every word of the target must occur, in any order. The check for an empty list is needed
    // because all_of is true for one.
    bool present = !target_words.isEmpty() && std::all_of(target_words.begin(), target_words.end(), [&](const QString& w) {
        return whole_word_occurs(w, raw_detected);
    });
    if (!present) {
        const auto spellings = diagnostic_target_aliases().constFind(target_key);
        if (spellings != diagnostic_target_aliases().constEnd()) {
            present = std::any_of(spellings->begin(), spellings->end(),
                                  [&](const QString& spelling) { return whole_word_occurs(spelling, raw_detected); });
        }
    }
    // A marker counts only beside the target's name, so the label "English" for a Cree text
    // remains a wrong language.
    const bool contaminated =
        present && std::any_of(contamination_markers().begin(), contamination_markers().end(),
                               [&](const QString& marker) { return raw_detected.contains(marker); });
    // A missing confidence is shown as 0, and one of 250 as 100.
    const qint64 score = std::clamp<qint64>(integer_value(confidence).value_or(0), 0, 100);
    QString label = strip(detected_text.isEmpty() ? QStringLiteral("unknown") : detected_text);
    // Needed a second time for a label of spaces only, which is not empty until it has been
    // stripped.
    if (label.isEmpty()) label = QStringLiteral("unknown");
    // A label that names exactly the target counts as contamination even without a marker, because
    // calling it a wrong language would contradict the label shown.
    const bool heavy = !target_key.isEmpty() && !detected_key.isEmpty() && (target_key == detected_key || contaminated);
    const QString kind = heavy ? QStringLiteral("target-language-detected-but-heavy-source-contamination")
                               : QStringLiteral("wrong-language");
    return prefix + kind + QLatin1Char(':') + label + QLatin1Char(':') + QString::number(score);
}

}  // namespace vorlenta::quality
