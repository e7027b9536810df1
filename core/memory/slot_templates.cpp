/*
 * Changeable parts of a text, such as links, times and numbers, are found as slots and replaced by
 * numbered markers, so that texts differing only in these values share one skeleton. skeleton_of
 * does this for a source, target_template puts the same markers into its translation, and
 * render_template fills such a template with the values of a slot list. All three number markers
 * through markers_of, so the slots must stay in source order between the calls.
 */
#include "core/memory/slot_templates.h"

#include <QHash>
#include <QRegularExpression>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>

#include "core/base/json_text.h"
#include "core/base/text_utils.h"
#include "core/memory/memory_keys.h"

namespace vorlenta::memory {

namespace {

struct SlotPattern {
    // Becomes part of the marker. leftover_marker accepts only A-Z there, so a new kind needs an
    // upper-case ASCII name.
    QString kind;
    QRegularExpression regex;
};

// "{S}" is one white-space character of the system's set, "{W}" one word character. Where letter case
// is ignored, the A-Z classes also take U+0130 and U+0131, which PCRE2 does not pair with i caselessly.
QRegularExpression slot_regex(const char* pattern, bool caseless) {
    QString text = QString::fromUtf8(pattern);
    // The replacement is the inside of a character class, so {S} and {W} may stand only between
    // square brackets. Quantifiers such as {1,2} are left alone.
    text.replace(QStringLiteral("{S}"), kSpaceClassBody);
    text.replace(QStringLiteral("{W}"), QStringLiteral("\\p{L}\\p{N}_"));
    QRegularExpression regex =
        make_regex(text, caseless ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption);
    regex.optimize();
    return regex;
}

// In priority order.
const std::array<SlotPattern, 7>& slot_patterns() {
    // The order settles who owns a text that several patterns match: "12:30" becomes one TIME
    // before NUMBER could take 12 and 30, "50%" is a PERCENT, and "1.5" is claimed by VERSION
    // ahead of NUMBER. The regexes are built once, on the first call.
    static const std::array<SlotPattern, 7> patterns{{
        {QStringLiteral("URL"), slot_regex(R"(https?://[^{S}<>()]+)", true)},
        {QStringLiteral("EMAIL"),
         slot_regex(R"((?<![{W}.+-])[{W}.+-]+@[{W}.-]+\.[A-Za-z]{2,}(?![{W}.-]))", false)},
        {QStringLiteral("HANDLE"), slot_regex(R"((?<![{W}])@[A-Za-z0-9_.-]+)", false)},
        {QStringLiteral("PERCENT"),
         slot_regex(R"((?<![{W}])[+-]?(?:\p{Nd}+(?:[.,]\p{Nd}+)?)[{S}]*%(?![{W}]))", false)},
        {QStringLiteral("TIME"), slot_regex(R"((?<![{W}])(?:\p{Nd}{1,2}:)?\p{Nd}{1,2}:\p{Nd}{2}(?![{W}]))", false)},
        {QStringLiteral("VERSION"),
         slot_regex(R"((?<![{W}])v?\p{Nd}+(?:\.\p{Nd}+){1,4}(?:[-+][A-Za-z0-9.\x{130}\x{131}-]+)?(?![{W}]))", true)},
        {QStringLiteral("NUMBER"),
         slot_regex(R"((?<![{W}])[+-]?(?:\p{Nd}{1,3}(?:[ ,.'’]\p{Nd}{3})+|\p{Nd}+)(?:[.,]\p{Nd}+)?)"
                    R"((?:[{S}]?(?:k|m|b|bn|mln|bln|тыс\.?|млн|млрд))?(?![{W}]))",  // i18n:skip
                    true)},
    }};
    return patterns;
}

// A found slot with its offsets in UTF-16 units of the NFC text.
struct Span {
    qsizetype from;
    // One past the last unit.
    qsizetype to;
    // Index into slot_patterns(), from which slots_from takes the kind.
    std::size_t pattern;
    QString value;
};

// Runs the patterns one after another and keeps a match only where no earlier one has claimed any
// of its units. The result is disjoint and sorted by position, which skeleton_of needs to copy the
// text between spans with a single cursor.
std::vector<Span> find_spans(const QString& nfc) {
    std::vector<Span> accepted;
    const auto& patterns = slot_patterns();
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        auto matches = patterns[p].regex.globalMatch(nfc);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype a = match.capturedStart();
            const qsizetype b = match.capturedEnd();
            // Spans are half-open, so neighbours such as [0, 5) and [5, 8) do not overlap and both
            // stay.
            const bool overlaps = std::any_of(accepted.begin(), accepted.end(),
                                              [&](const Span& s) { return a < s.to && b > s.from; });
            if (!overlaps) accepted.push_back({a, b, p, match.captured()});
        }
    }
    // Matches were collected pattern by pattern, so a late URL may precede an early TIME until
    // this sort.
    std::sort(accepted.begin(), accepted.end(), [](const Span& x, const Span& y) { return x.from < y.from; });
    return accepted;
}

// UTF-16 offset -> code-point offset in `text`.
qsizetype code_point_offset(const QString& text, qsizetype utf16) {
    // A surrogate pair is two units but one code point, so each low surrogate before the offset is
    // subtracted. With an emoji and a space in front, UTF-16 offset 3 becomes 2.
    qsizetype surrogates = 0;
    for (qsizetype i = 0; i < utf16 && i < text.size(); ++i) surrogates += text[i].isLowSurrogate() ? 1 : 0;
    return utf16 - surrogates;
}

std::vector<Slot> slots_from(const QString& nfc, const std::vector<Span>& spans) {
    std::vector<Slot> slot_list;
    slot_list.reserve(spans.size());
    // Without surrogates the two kinds of offset are equal, which saves rescanning the text for
    // every span.
    const bool wide = std::any_of(nfc.begin(), nfc.end(), [](QChar c) { return c.isSurrogate(); });
    for (const Span& span : spans) {
        slot_list.push_back({slot_patterns()[span.pattern].kind, span.value,
                         wide ? code_point_offset(nfc, span.from) : span.from,
                         wide ? code_point_offset(nfc, span.to) : span.to});
    }
    return slot_list;
}

// Markers of the slots in order, numbered per kind.
QStringList markers_of(const std::vector<Slot>& slot_list) {
    QHash<QString, int> counts;
    QStringList markers;
    // A kind not yet seen starts at 0 in the hash. A time, a link and another time become
    // ⟦TIME:0⟧, ⟦URL:0⟧ and ⟦TIME:1⟧.
    for (const Slot& slot : slot_list) markers.append(slot_marker(slot.kind, counts[slot.kind]++));
    return markers;
}

// Simple case mappings equal, as caseless matching compares letters.
bool same_ignoring_case(char32_t a, char32_t b) {
    // Both directions are needed, as some letters share just one mapping: "σ" and "ς" differ in
    // lower case but have the same capital.
    return a == b || u_tolower(static_cast<UChar32>(a)) == u_tolower(static_cast<UChar32>(b)) ||
           u_toupper(static_cast<UChar32>(a)) == u_toupper(static_cast<UChar32>(b));
}

// Start offsets (in code points) of the non-overlapping caseless occurrences of `needle`.
std::vector<std::size_t> occurrences(const std::u32string& haystack, const std::u32string& needle) {
    std::vector<std::size_t> found;
    // An empty needle would match everywhere and never advance the loop below, so it counts as not
    // found.
    if (needle.empty() || needle.size() > haystack.size()) return found;
    for (std::size_t i = 0; i + needle.size() <= haystack.size();) {
        bool equal = true;
        for (std::size_t k = 0; k < needle.size() && equal; ++k) equal = same_ignoring_case(haystack[i + k], needle[k]);
        if (equal) {
            found.push_back(i);
            // Jumping past the match keeps occurrences apart: "aa" is found in "aaaa" at 0 and 2,
            // not at 1.
            i += needle.size();
        } else {
            ++i;
        }
    }
    return found;
}

const QRegularExpression& leftover_marker() {
    // Has to agree with the format built by slot_marker. It is case-sensitive, so the folded
    // markers of a skeleton do not match.
    static const QRegularExpression pattern = make_regex(QStringLiteral("\u27E6[A-Z]+:\\p{Nd}+\u27E7"));
    return pattern;
}

}  // namespace

QString slot_marker(const QString& kind, int number) {
    // The closing bracket ends the number, so replacing ⟦NUMBER:1⟧ cannot touch ⟦NUMBER:10⟧.
    return QChar(0x27E6) + kind + QLatin1Char(':') + QString::number(number) + QChar(0x27E7);
}

// PERCENT, NUMBER and any unknown kind give false, so a newly added pattern stays excluded until
// it is listed here.
bool is_auto_template_safe_kind(const QString& kind) {
    return kind == u"URL" || kind == u"EMAIL" || kind == u"HANDLE" || kind == u"TIME" || kind == u"VERSION";
}

std::vector<Slot> find_slots(const QString& text) {
    // Slot offsets refer to this composed text, not to the argument; they differ when composing
    // shortens what precedes a slot.
    const QString nfc = text.normalized(QString::NormalizationForm_C);
    return slots_from(nfc, find_spans(nfc));
}

Skeleton skeleton_of(const QString& text) {
    const QString nfc = text.normalized(QString::NormalizationForm_C);
    const std::vector<Span> spans = find_spans(nfc);
    // Without slots the skeleton is simply the normalized text, the same string that text_hash
    // digests.
    if (spans.empty()) return {normalize_text(text), {}};
    std::vector<Slot> slot_list = slots_from(nfc, spans);
    const QStringList markers = markers_of(slot_list);
    QString joined;
    // End of the last slot copied; the text from here to the next slot is taken over unchanged.
    qsizetype cursor = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        joined += QStringView(nfc).mid(cursor, spans[i].from - cursor);
        joined += markers[static_cast<qsizetype>(i)];
        cursor = spans[i].to;
    }
    joined += QStringView(nfc).mid(cursor);
    // Normalizing after the markers are in also folds them: "Live at 18:30" gives "live at
    // ⟦time:0⟧" with the slot value "18:30". Templates from target_template keep upper-case
    // markers, so a skeleton cannot stand in for one in render_template.
    return {normalize_text(joined), std::move(slot_list)};
}

// Looks up each source value in the translation and swaps it for the marker of its slot. Gives
// nothing when there are no slots or when a value cannot be placed without doubt.
std::optional<QString> target_template(const QString& target, const std::vector<Slot>& source_slots) {
    if (source_slots.empty()) return std::nullopt;
    const std::u32string text = to_code_points(target);
    const QStringList markers = markers_of(source_slots);
    struct Record {
        std::size_t start;
        std::size_t end;
        QString marker;
    };
    std::vector<Record> records;
    for (std::size_t i = 0; i < source_slots.size(); ++i) {
        const std::u32string value = to_code_points(source_slots[i].value);
        const std::vector<std::size_t> found = occurrences(text, value);
        // No occurrence means the translation altered the value; several leave open which one
        // belongs to the slot. The search ignores word limits, so the value "5" is found twice in
        // "5 of 15" and gives no template.
        if (found.size() != 1) return std::nullopt;
        records.push_back({found.front(), found.front() + value.size(), markers[static_cast<qsizetype>(i)]});
    }
    // Two slots claiming one occurrence (or overlapping ones) would splice one marker into another:
    // such a translation gets no template.
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t k = i + 1; k < records.size(); ++k) {
            if (records[i].start < records[k].end && records[k].start < records[i].end) return std::nullopt;
        }
    }
    // Sorted from the back, because a marker rarely has the length of its value: putting the 8
    // characters of ⟦TIME:0⟧ in place of "18:30" shifts all later text by 3, while earlier offsets
    // stay valid.
    std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return std::tie(a.start, a.end, a.marker) > std::tie(b.start, b.end, b.marker);
    });
    std::u32string out = text;
    for (const Record& record : records) {
        out.replace(record.start, record.end - record.start, to_code_points(record.marker));
    }
    return from_code_points(out);
}

std::optional<QString> render_template(const QString& template_text, const std::vector<Slot>& slot_list) {
    QString out = template_text;
    const QStringList markers = markers_of(slot_list);
    for (std::size_t i = 0; i < slot_list.size(); ++i) {
        const QString& marker = markers[static_cast<qsizetype>(i)];
        // Each slot must have its marker in the template, so a list with more slots than the
        // template is refused rather than losing a value.
        if (!out.contains(marker)) return std::nullopt;
        out.replace(marker, slot_list[i].value);
    }
    // Catches the opposite case: a template with ⟦TIME:1⟧ and a list with a single time would
    // otherwise return a text with a raw marker in it.
    if (leftover_marker().match(out).hasMatch()) return std::nullopt;
    return out;
}

// Writes the slots in list order, from which marker numbers can be derived again. The offsets are
// code points of the NFC text, and an empty list gives an empty array.
QString slots_json(const std::vector<Slot>& slot_list) {
    Json list = Json::array();
    for (const Slot& slot : slot_list) {
        list.push_back(Json{{"kind", to_utf8(slot.kind)},
                            {"value", to_utf8(slot.value)},
                            {"start", static_cast<qint64>(slot.start)},
                            {"end", static_cast<qint64>(slot.end)}});
    }
    return dump_json_qstring(list, JsonStyle::CompactSpaced);
}

}  // namespace vorlenta::memory
