/*
 * A description is cut into numbered lines, each flagged by whether letters remain once links,
 * addresses, hashtags and emoji are removed. split_description_units assigns the indexes, and
 * rebuild_description_units uses them to look up translations, so both must work on the same
 * units. aligned_description_unit_pairs splits a source and its translation in the same way and
 * pairs them by position, giving up on the whole description at the first mismatch.
 */
#include "core/memory/description_units.h"

#include <QRegularExpression>

#include "core/base/text_utils.h"

namespace vorlenta::memory {

namespace {

// Links, bare www links, e-mail addresses, hashtags and emoji (with a variation selector), matched
// caselessly. The caseless A-Z class also takes U+0130 and U+0131, which PCRE2 does not pair with i.
const QRegularExpression& literal_pattern() {
    static const QRegularExpression pattern = [] {
        const QString s = kSpaceClassBody;
        const QString w = QStringLiteral("\\p{L}\\p{N}_");
        // Both arguments go in through one arg() call, so a percent sign inside the first could
        // not be taken for a placeholder of the second.
        const QString text = QStringLiteral("(?:https?://[^%1<>()]+|www\\.[^%1<>()]+|[%2.+-]+@[%2.-]+\\.[A-Za-z\\x{130}\\x{131}]{2,}"
                                            "|#[^%1#]+|[\\x{1F000}-\\x{1FAFF}\\x{2600}-\\x{27BF}](?:\\x{FE0E}|\\x{FE0F})?)")
                                 .arg(s, w);
        QRegularExpression regex = make_regex(text, QRegularExpression::CaseInsensitiveOption);
        regex.optimize();
        return regex;
    }();
    return pattern;
}

// CR is absent because split_description_units has already turned it into LF.
bool is_line_end(char16_t c) {
    switch (c) {
        case 0x0A: case 0x0B: case 0x0C: case 0x1C: case 0x1D: case 0x1E: case 0x85: case 0x2028: case 0x2029:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool unit_has_translatable_text(const QString& text) {
    QString rest = text;
    rest.replace(literal_pattern(), QStringLiteral(" "));
    for (const char32_t cp : to_code_points(rest)) {
        if (is_letter(cp)) return true;
    }
    return false;
}

std::vector<DescriptionUnit> split_description_units(const QString& text) {
    QString unified = text;
    // CR LF has to go first; replacing lone CR before it would make two line feeds out of one
    // break and add an empty unit.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::vector<DescriptionUnit> units;
    qsizetype start = 0;
    const auto add = [&](qsizetype end) {  // the line is [start, end)
        DescriptionUnit unit;
        unit.index = static_cast<int>(units.size());
        // Only LF moves into `ending`. Another line end, such as U+2028, stays in `text`, so a
        // translation that replaces the line has to carry it. `end` is always past `start`, which
        // keeps end - 1 in range.
        if (unified[end - 1] == QLatin1Char('\n')) {
            unit.text = unified.mid(start, end - 1 - start);
            unit.ending = QStringLiteral("\n");
        } else {
            unit.text = unified.mid(start, end - start);
        }
        unit.translatable = unit_has_translatable_text(unit.text);
        units.push_back(std::move(unit));
        start = end;
    };
    for (qsizetype i = 0; i < unified.size(); ++i) {
        if (is_line_end(unified[i].unicode())) add(i + 1);
    }
    // Adds a last line without a line end. "a\n" gives one unit, "a\n\nb" gives three with an
    // empty middle one, and an empty text gives none.
    if (start < unified.size()) add(unified.size());
    return units;
}

QString rebuild_description_units(const std::vector<DescriptionUnit>& units, const QHash<int, QString>& translated) {
    QString out;
    for (const DescriptionUnit& unit : units) {
        const auto it = translated.constFind(unit.index);
        // Presence in the map decides, not content: an empty translation blanks the line, while a
        // missing index keeps the original.
        out += it != translated.constEnd() ? *it : unit.text;
        out += unit.ending;
    }
    return out;
}

std::vector<std::pair<QString, QString>> aligned_description_unit_pairs(const QString& source_text,
                                                                        const QString& target_text) {
    const std::vector<DescriptionUnit> source = split_description_units(source_text);
    const std::vector<DescriptionUnit> target = split_description_units(target_text);
    if (source.empty() || source.size() != target.size()) return {};
    std::vector<std::pair<QString, QString>> pairs;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const QString source_line = strip(source[i].text);
        const QString target_line = strip(target[i].text);
        // Checked before untranslatable lines are skipped, so a line holding only a link must also
        // have a non-blank counterpart.
        if (source_line.isEmpty() != target_line.isEmpty()) return {};
        if (!source[i].translatable) continue;
        const qsizetype s = code_point_length(source_line);
        const qsizetype t = code_point_length(target_line);
        const double ratio = static_cast<double>(t) / static_cast<double>(std::max<qsizetype>(1, s));
        // For a source line of 20 characters, 2 translated ones (0.1) are refused and 3 (0.15)
        // pass, up to 160. Shorter source lines are exempt, since their ratio swings widely.
        if (s >= 12 && (ratio < 0.12 || ratio > 8.0)) return {};
        pairs.emplace_back(source[i].text, target[i].text);
    }
    return pairs;
}

}  // namespace vorlenta::memory
