/*
 * Decides whether a translated text is acceptable, using text comparison and character counts
 * alone. The assessment strips both texts and runs its tests in a fixed order, from empty output
 * through copied source text to the writing system, and the first failing test supplies the
 * reason. Word splitting feeds the copy ratio, and a per-script count of the target feeds the
 * writing-system test. A separate check compares the line layout of long descriptions. The only
 * shared data are constant tables, so the functions can be called in any order.
 */
#include "core/quality/quality_assessment.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "core/base/json_values.h"
#include "core/base/text_utils.h"
#include "core/languages/language_routing.h"

namespace vorlenta::quality {

namespace {

// A character of a word: a letter, or a numeric character that is no decimal digit.
bool is_word_letter(char32_t cp) { return is_letter(cp) || (is_numeric(cp) && !is_decimal_digit(cp)); }
// The straight and the typographic apostrophe count alike, so "don't" is split the same way in
// either spelling.
bool is_apostrophe(char32_t cp) { return cp == U'\'' || cp == U'\u2019'; }

// An enumerator's value is both its bit position in a ScriptSet and its index in kScriptNames, so
// a new script must be inserted at the same place in both lists and before OtherLetter. NoScript
// stays last because it has no name and no counting slot.
enum Script : int {
    Latin, Cyrillic, Greek, Hebrew, Syriac, Arabic, Devanagari, Bengali, Gurmukhi, Gujarati, Odia, Tamil, Telugu,
    Kannada, Malayalam, Sinhala, Thai, Lao, Tibetan, Myanmar, Georgian, Armenian, Ethiopic, Cherokee,
    CanadianAboriginal, Khmer, OlChiki, MeiteiMayek, Hiragana, Katakana, Han, Hangul, OtherLetter, NoScript,
};

constexpr std::array<const char*, OtherLetter + 1> kScriptNames{
    "latin",     "cyrillic",  "greek",    "hebrew",   "syriac",    "arabic",   "devanagari", "bengali",
    "gurmukhi",  "gujarati",  "odia",     "tamil",    "telugu",    "kannada",  "malayalam",  "sinhala",
    "thai",      "lao",       "tibetan",  "myanmar",  "georgian",  "armenian", "ethiopic",   "cherokee",
    "canadian_aboriginal",    "khmer",    "ol_chiki", "meitei_mayek",          "hiragana",   "katakana",
    "han",       "hangul",    "other-letter"};

// Both ends of a range are inclusive.
struct ScriptRange {
    Script script;
    char32_t first;
    char32_t last;
};

// Tested in this order; the first range that holds the character decides (Syriac lies inside the
// range given to Arabic and comes first).
constexpr ScriptRange kScriptRanges[] = {
    {Latin, 0x0041, 0x024F},      {Latin, 0x1E00, 0x1EFF},     {Cyrillic, 0x0400, 0x052F},
    {Greek, 0x0370, 0x03FF},      {Hebrew, 0x0590, 0x05FF},    {Syriac, 0x0700, 0x074F},
    {Arabic, 0x0600, 0x08FF},     {Devanagari, 0x0900, 0x097F}, {Bengali, 0x0980, 0x09FF},
    {Gurmukhi, 0x0A00, 0x0A7F},   {Gujarati, 0x0A80, 0x0AFF},  {Odia, 0x0B00, 0x0B7F},
    {Tamil, 0x0B80, 0x0BFF},      {Telugu, 0x0C00, 0x0C7F},    {Kannada, 0x0C80, 0x0CFF},
    {Malayalam, 0x0D00, 0x0D7F},  {Sinhala, 0x0D80, 0x0DFF},   {Thai, 0x0E00, 0x0E7F},
    {Lao, 0x0E80, 0x0EFF},        {Tibetan, 0x0F00, 0x0FFF},   {Myanmar, 0x1000, 0x109F},
    {Georgian, 0x10A0, 0x10FF},   {Armenian, 0x0530, 0x058F},  {Ethiopic, 0x1200, 0x137F},
    {Cherokee, 0x13A0, 0x13FF},   {CanadianAboriginal, 0x1400, 0x167F},
    {Khmer, 0x1780, 0x17FF},      {OlChiki, 0x1C50, 0x1C7F},   {MeiteiMayek, 0xABC0, 0xABFF},
    {Hiragana, 0x3040, 0x309F},   {Katakana, 0x30A0, 0x30FF},  {Han, 0x4E00, 0x9FFF},
    {Han, 0x3400, 0x4DBF},        {Hangul, 0xAC00, 0xD7AF},
};

// Membership goes by range, not by being a letter: "_" (0x5F) lies inside the first Latin range
// and counts as Latin. Spaces and ASCII digits lie below 0x41 and give NoScript. A letter outside
// the listed ranges becomes OtherLetter, so it still counts towards the total as foreign text.
Script script_of(char32_t cp) {
    for (const ScriptRange& range : kScriptRanges) {
        if (cp >= range.first && cp <= range.last) return range.script;
    }
    return is_letter(cp) ? OtherLetter : NoScript;
}

using ScriptSet = unsigned long long;
// The one must be 64 bits wide before the shift, since OtherLetter is bit 32 and would overflow a
// 32-bit integer.
constexpr ScriptSet bit(Script s) { return ScriptSet{1} << s; }

// Base language code -> the scripts a text in that language may use.
const QHash<QString, ScriptSet>& expected_scripts() {
    // The table is built on the first call and shared by later ones; a function-local static is
    // initialised once even when threads race for it.
    static const QHash<QString, ScriptSet> table = [] {
        QHash<QString, ScriptSet> out;
        const auto add = [&](std::initializer_list<const char*> codes, ScriptSet scripts) {
            // Inserting replaces an earlier entry, so a code listed in two calls would keep just
            // the last set. Scripts that belong together have to be joined with | in one call.
            for (const char* code : codes) out.insert(QString::fromLatin1(code), scripts);
        };
        add({"ar", "fa", "ur", "ps", "sd", "ug", "ckb"}, bit(Arabic));
        add({"ru", "uk", "be", "bg", "mk", "mn", "ba", "tt", "ky", "tg", "ab"}, bit(Cyrillic));
        add({"el"}, bit(Greek));
        add({"he", "iw", "yi"}, bit(Hebrew));
        add({"hi", "mr", "ne", "sa", "mai", "doi", "bgc", "brx"}, bit(Devanagari));
        add({"bn", "as"}, bit(Bengali));
        add({"or"}, bit(Odia));
        add({"gu"}, bit(Gujarati));
        add({"pa"}, bit(Gurmukhi));
        add({"ta"}, bit(Tamil));
        add({"te"}, bit(Telugu));
        add({"kn"}, bit(Kannada));
        add({"ml"}, bit(Malayalam));
        add({"si"}, bit(Sinhala));
        add({"th"}, bit(Thai));
        add({"lo"}, bit(Lao));
        add({"km"}, bit(Khmer));
        add({"my"}, bit(Myanmar));
        add({"ka"}, bit(Georgian));
        add({"hy"}, bit(Armenian));
        add({"am", "ti"}, bit(Ethiopic));
        add({"bo"}, bit(Tibetan));
        add({"chr"}, bit(Cherokee));
        add({"zh", "yue", "hak", "nan"}, bit(Han));
        add({"ja"}, bit(Hiragana) | bit(Katakana) | bit(Han));
        add({"ko"}, bit(Hangul));
        add({"arc"}, bit(Syriac) | bit(Hebrew));
        add({"cr", "iu"}, bit(Latin) | bit(CanadianAboriginal));
        add({"kok"}, bit(Latin) | bit(Kannada) | bit(Devanagari));
        add({"ks"}, bit(Arabic) | bit(Devanagari));
        add({"mni"}, bit(MeiteiMayek) | bit(Bengali));
        add({"sat"}, bit(Latin) | bit(Devanagari) | bit(Bengali) | bit(OlChiki));
        return out;
    }();
    return table;
}

// Languages written in more than one script: no writing-system test.
bool is_multi_script_base(const QString& base) {
    return base == u"az" || base == u"iu" || base == u"kk" || base == u"sr" || base == u"uz";
}

// Script -> count in order of first occurrence.
struct ScriptCounts {
    // The order of first occurrence matters: dominant() settles ties by it, and script_counts
    // passes it on.
    std::vector<std::pair<Script, int>> counts;
    int total = 0;
    // Adds up the counts of the scripts in the mask. For Japanese, 10 Hiragana, 4 Katakana and 6
    // Han characters give 20.
    int of(ScriptSet scripts) const {
        int sum = 0;
        for (const auto& [script, count] : counts) {
            if (scripts & bit(script)) sum += count;
        }
        return sum;
    }
    Script dominant() const {
        Script best = NoScript;
        int best_count = -1;
        for (const auto& [script, count] : counts) {
            // The strict comparison leaves a tie with the script seen first. With no counts at all
            // the result stays NoScript, whose name is empty.
            if (count > best_count) {
                best = script;
                best_count = count;
            }
        }
        return best;
    }
};

ScriptCounts count_scripts(QStringView text) {
    ScriptCounts result;
    // Maps a script to its position in the counts, with -1 for one not yet seen. There is no slot
    // for NoScript, so the callback must return before indexing with it.
    std::array<int, OtherLetter + 1> index;
    index.fill(-1);
    for_each_code_point(text, [&](char32_t cp) {
        const Script script = script_of(cp);
        if (script == NoScript) return;
        if (index[script] < 0) {
            index[script] = static_cast<int>(result.counts.size());
            result.counts.emplace_back(script, 0);
        }
        ++result.counts[static_cast<std::size_t>(index[script])].second;
        ++result.total;
    });
    return result;
}

QString script_name(Script script) {
    return script == NoScript ? QString() : QString::fromLatin1(kScriptNames[static_cast<std::size_t>(script)]);
}

// The source cut into blocks at runs of line breaks and at white space after ".", "!" or "?".
QStringList source_blocks(QStringView source) {
    QStringList blocks;
    QString current;
    // Working on code points keeps a character outside the basic plane in one piece.
    const std::u32string points = to_code_points(source);
    std::size_t i = 0;
    const auto is_break = [](char32_t cp) { return cp == U'\r' || cp == U'\n'; };
    while (i < points.size()) {
        const char32_t cp = points[i];
        // A whole run of separators ends one block and is dropped, while the closing punctuation
        // stays with its block: "Hi! Go.\nEnd" gives "Hi!", "Go." and "End". White space after
        // other characters is kept as text.
        if (is_break(cp)) {
            while (i < points.size() && is_break(points[i])) ++i;
        } else if (is_space(cp) && i > 0 && (points[i - 1] == U'.' || points[i - 1] == U'!' || points[i - 1] == U'?')) {
            while (i < points.size() && is_space(points[i])) ++i;
        } else {
            append_code_point(current, cp);
            ++i;
            continue;
        }
        blocks.append(current);
        current.clear();
    }
    // The last block has no separator after it. It may be empty, as when the source ends in a line
    // break; the length limit in has_long_source_block_copy discards such blocks.
    blocks.append(current);
    return blocks;
}

// English and American Sign Language (written in English) count as one language here.
QString english_family(const QString& base) { return base == u"ase" ? QStringLiteral("en") : base; }

TranslationQualityAssessment reject(const char* reason, double copy_ratio, double foreign = 0.0, QString hint = {}) {
    return {false, QString::fromLatin1(reason), copy_ratio, foreign, std::move(hint)};
}

}  // namespace

// Both separators are accepted and case is ignored: " pt_BR " gives "pt". A code without a
// separator is returned whole, and an empty one stays empty.
QString base_language_code(const QString& code) {
    QString text = strip(code);
    text.replace(QLatin1Char('_'), QLatin1Char('-'));
    text = casefold(text);
    const qsizetype hyphen = text.indexOf(QLatin1Char('-'));
    return hyphen < 0 ? text : text.left(hyphen);
}

QString collapse_whitespace(QStringView text, bool trim) {
    QString out;
    out.reserve(text.size());
    bool in_space = false;
    for (const QChar c : text) {
        if (is_space(c.unicode())) {
            in_space = true;
            continue;
        }
        // The space for a run is written once the next character arrives, so a trailing run needs
        // the extra step after the loop. "  a \n b " becomes "a b" when trimmed and " a b "
        // otherwise.
        if (in_space && (!trim || !out.isEmpty())) out += QLatin1Char(' ');
        in_space = false;
        out += c;
    }
    if (in_space && !trim) out += QLatin1Char(' ');
    return out;
}

// Two texts with equal forms differ at most in letter case and white space.
QString comparison_form(QStringView text) { return casefold(collapse_whitespace(text, true)); }

QString value_text(const Json& value) {
    return json_value_text(value, {TruthWords::Capitalised, NullText::Empty, JsonStyle::CompactSpaced});
}

std::optional<qint64> integer_value(const Json& value) {
    return json_integer(value, {true, IntegerText::AnyScript, IntegerRange::Saturate});
}

// Counts code points, so a letter stored as a surrogate pair adds one, not two.
qsizetype letter_count(QStringView text) {
    qsizetype count = 0;
    for_each_code_point(text, [&](char32_t cp) { count += is_letter(cp) ? 1 : 0; });
    return count;
}

QStringList quality_words(QStringView text) {
    QStringList words;
    const std::u32string points = to_code_points(text);
    const std::size_t n = points.size();
    std::size_t i = 0;
    while (i < n) {
        if (!is_word_letter(points[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < n && is_word_letter(points[i])) ++i;
        // One apostrophe is taken into a word, and just when a word letter follows it: "don't" is
        // one word, "dogs'" gives "dogs", and "rock'n'roll" gives "rock'n" and "roll". Digits
        // separate words, so "mp3" gives "mp".
        if (i + 1 < n && is_apostrophe(points[i]) && is_word_letter(points[i + 1])) {
            i += 1;
            while (i < n && is_word_letter(points[i])) ++i;
        }
        words.append(casefold(from_code_points(std::u32string_view(points).substr(start, i - start))));
    }
    return words;
}

// Accepts unaccented Latin letters with at most one apostrophe between them: "l'eau" passes,
// "café", "'tis" and an empty word do not. The four extra code points are case relatives of i, s
// and k.
bool is_ascii_word(QStringView word) {
    bool letters_before = false;
    bool apostrophe_seen = false;
    bool letters_after = false;
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == 0x0130 || u == 0x0131 ||
                            u == 0x017F || u == 0x212A;
        if (letter) {
            (apostrophe_seen ? letters_after : letters_before) = true;
        } else if ((u == u'\'' || u == 0x2019) && letters_before && !apostrophe_seen) {
            apostrophe_seen = true;
        } else {
            return false;
        }
    }
    return letters_before && (!apostrophe_seen || letters_after);
}

QString char_script(char32_t ch) { return script_name(script_of(ch)); }

std::vector<std::pair<QString, int>> script_counts(QStringView text) {
    std::vector<std::pair<QString, int>> out;
    for (const auto& [script, count] : count_scripts(text).counts) out.emplace_back(script_name(script), count);
    return out;
}

double natural_source_copy_ratio(QStringView source, QStringView target) {
    QSet<QString> source_words;
    for (const QString& word : quality_words(source)) {
        if (is_ascii_word(word)) source_words.insert(word);
    }
    const QStringList target_words = quality_words(target);
    // Avoids a division by zero. A source without plain Latin words, such as a Russian one, also
    // ends here with 0, so the copy ratio says nothing about it.
    if (target_words.isEmpty() || source_words.isEmpty()) return 0.0;
    qsizetype copied = 0;
    // Repeated target words count each time, and words in other scripts still enlarge the divisor.
    // For the source "big red car" and the target "red red auto машина" the ratio is 2 of 4, or
    // 0.5.
    for (const QString& word : target_words) {
        if (is_ascii_word(word) && source_words.contains(word)) ++copied;
    }
    return static_cast<double>(copied) / static_cast<double>(target_words.size());
}

bool has_long_source_block_copy(QStringView source, QStringView target) {
    // Collapsing white space lets a copied sentence be found even when the target wraps it over
    // different lines.
    const QString target_compact = casefold(collapse_whitespace(target, false));
    for (const QString& block : source_blocks(source)) {
        const QString compact = comparison_form(block);
        // Blocks with a hash sign or a link are skipped, since hashtags and addresses normally
        // stay unchanged in a translation. The form is already case-folded, so upper-case schemes
        // match too.
        if (compact.contains(QLatin1Char('#')) || compact.contains(QLatin1String("http://")) ||
            compact.contains(QLatin1String("https://"))) {
            continue;
        }
        // Both limits keep short names and phrases from counting as copies: the block needs 70
        // characters, spaces included, and 8 words.
        if (code_point_length(compact) >= 70 && quality_words(compact).size() >= 8 && target_compact.contains(compact)) {
            return true;
        }
    }
    return false;
}

TranslationQualityAssessment assess_translation_quality(const QString& source_text, const QString& translated_text,
                                                        const QString& target_code, const QString& target_name,
                                                        const QString& source_code) {
    (void)target_name;
    const QString source = strip(source_text);
    const QString target = strip(translated_text);
    const QString base = base_language_code(target_code);
    // Tested before the empty source, so a missing translation is rejected even when there was
    // nothing to translate.
    if (target.isEmpty()) return reject("empty-output", 0.0);
    if (source.isEmpty()) return {true};
    // An English original, or one whose language nobody named, carried into an English variant is a
    // fine translation; a source known to be in another language copied into English is not.
    if (english_family(base) == u"en" &&
        (is_undetermined_language(source_code) || english_family(base_language_code(source_code)) == u"en")) {
        return {true};
    }
    // Must precede the ratio tests, because callers can excuse this particular reason for fields
    // that are copied on purpose.
    if (comparison_form(source) == comparison_form(target)) return reject("exact-source-copy", 1.0);

    const double copy_ratio = natural_source_copy_ratio(source, target);
    if (has_long_source_block_copy(source, target)) {
        // The reported ratio is raised to at least 0.8, because one copied sentence in a long
        // translated text may leave the word ratio low.
        return reject("long-source-block-copied", std::max(copy_ratio, 0.8));
    }
    // Short texts are exempt, as a few shared names can dominate them. With 18 words, 13 copied
    // ones (0.722) reject and 12 (0.667) pass.
    if (quality_words(target).size() >= 18 && copy_ratio >= 0.72) {
        return reject("excessive-source-language-copy", copy_ratio);
    }
    const TranslationQualityAssessment pass{true, {}, copy_ratio};
    const ScriptCounts counts = count_scripts(target);
    // Fewer than 24 counted characters are too few to judge the writing system, so a short title
    // in the wrong script passes here.
    if (counts.total < 24) return pass;
    const auto expected = expected_scripts().constFind(base);
    if (expected != expected_scripts().constEnd()) {
        const int expected_count = counts.of(*expected);
        const double expected_ratio = static_cast<double>(expected_count) / counts.total;
        // The low share leaves room for Latin names and terms in the text. For Russian, 30
        // Cyrillic characters of 120 pass at 0.25, while 7 of 24 fail on the minimum of 8 despite
        // a share of 0.29.
        if (expected_count < 8 || expected_ratio < 0.25) {
            return reject("unexpected-writing-system", copy_ratio, 1.0 - expected_ratio, script_name(counts.dominant()));
        }
        return pass;
    }
    // The test below assumes Latin script, which would reject a Serbian text written in Cyrillic.
    if (is_multi_script_base(base)) return pass;
    // A base without a table entry is expected to be Latin, so a language written in another
    // script needs an entry in expected_scripts or its longer translations are rejected here.
    const int foreign = counts.total - counts.of(bit(Latin));
    const double foreign_ratio = static_cast<double>(foreign) / counts.total;
    // Both limits must be met: 18 foreign characters of 60 reject at 0.3, while 17 of 24 or 20 of
    // 80 pass.
    if (foreign >= 18 && foreign_ratio >= 0.3) {
        return reject("unexpected-writing-system", copy_ratio, foreign_ratio, script_name(counts.dominant()));
    }
    return pass;
}

bool description_structure_ok(const QString& source_text, const QString& translated_text) {
    const auto unify = [](QString text) {
        // The pair must be replaced before the lone carriage return, or each Windows line ending
        // would turn into two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return text;
    };
    const QString source = unify(source_text);
    // Fewer than 6 line breaks, that is up to 6 lines, pass with any layout.
    if (source.count(QLatin1Char('\n')) < 6) return true;
    const QStringList source_lines = source.split(QLatin1Char('\n'));
    const QStringList target_lines = unify(translated_text).split(QLatin1Char('\n'));
    // A final line break counts as one more, empty line, so a translation that lost it fails here.
    if (source_lines.size() != target_lines.size()) return false;
    for (qsizetype i = 0; i < source_lines.size(); ++i) {
        // Just the pattern of blank and filled lines is compared, not their text or length.
        if (is_blank(source_lines[i]) != is_blank(target_lines[i])) return false;
    }
    return true;
}

}  // namespace vorlenta::quality
