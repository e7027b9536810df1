/*
 * Swaps dictionary terms in a text for numbered tokens and later swaps those tokens for their
 * restoration texts. A rule list is de-duplicated, sorted and compiled once, then shared between
 * calls through a mutex-guarded cache. Protection collects the matches of these rules, drops
 * overlaps and returns the new text with its mapping; restoration needs that same mapping and
 * throws if one of its tokens is gone. A "replace" rule therefore takes effect on the way back,
 * not when its token is issued.
 */
#include "core/dictionary/term_protection.h"

#include <QHash>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/base/text_utils.h"
#include "core/dictionary/dictionary_chars.h"

namespace vorlenta {

namespace dictionary {

const QString DICT_TOKEN_PREFIX = QStringLiteral("https://vorlenta-term.invalid/t");

const QRegularExpression& PROTECTED_CONTEXT_RE() {
    // `arg` applies to the hashtag literal alone, before the concatenation, so percent signs in
    // the address pattern are not taken for placeholders.
    static const QRegularExpression pattern =
        make_regex(url_email_pattern_text() + QStringLiteral("|#[^%1#]+").arg(kSpaceClassBody),
                   QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QRegularExpression _term_pattern(const QString& term) {
    // Code points, not UTF-16 units: a letter outside the BMP is a surrogate pair, and half of it
    // would not test as a letter.
    const std::u32string points = to_code_points(term);
    QString pattern = QRegularExpression::escape(term);
    // "cat" is guarded on both sides and does not match in "concat"; "C++" is guarded only before
    // the "C", so it still matches in "C++11".
    if (!points.empty() && is_alnum(points.front())) pattern.prepend(QStringLiteral("(?<!%1)").arg(kWordClass));
    if (!points.empty() && is_alnum(points.back())) pattern.append(QStringLiteral("(?!%1)").arg(kWordClass));
    return make_regex(pattern, QRegularExpression::CaseInsensitiveOption);
}

}  // namespace dictionary

namespace {

const QString kTokenDamaged =
    QStringLiteral("Переводчик повредил защищённый термин словаря; публикация остановлена безопасно.");

std::shared_ptr<const PreparedDictionaryRules> prepare(std::vector<DictionaryEntry> entries) {
    // The position in this order is the rule's index, which decides between rules matching the
    // same stretch of text. The sort is stable, so sources of equal length keep their list order.
    std::stable_sort(entries.begin(), entries.end(), [](const DictionaryEntry& a, const DictionaryEntry& b) {
        return code_point_length(a.source) > code_point_length(b.source);
    });
    auto prepared = std::make_shared<PreparedDictionaryRules>();
    prepared->rules.reserve(entries.size());
    for (const DictionaryEntry& entry : entries) {
        const bool replace = entry.action == QLatin1String("replace");
        // Any action but "replace" restores the source spelling: with the source "Qt", a "qt" in
        // the text comes back as "Qt".
        prepared->rules.push_back({replace ? entry.replacement : entry.source, entry.source.toCaseFolded(),
                                   dictionary::_term_pattern(entry.source)});
    }
    return prepared;
}

// Prepared rule lists by their compact JSON text. Small: a run uses one list for all its texts.
class PreparedCache {
public:
    std::shared_ptr<const PreparedDictionaryRules> get(const Json& entries) {
        // The default handler of `dump` throws on invalid UTF-8; this one writes a replacement
        // character instead.
        const std::string key = entries.dump(-1, ' ', false, Json::error_handler_t::replace);
        {
            std::lock_guard guard(mutex_);
            if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        }
        // Compiled outside the lock, so a long list does not hold up other threads. Two threads
        // may prepare the same list at once; `emplace` then keeps the first, and each returns an
        // equivalent result.
        auto prepared = prepare(dictionary::_deduplicate_entries(entries));
        std::lock_guard guard(mutex_);
        // Dropping everything is harmless to lists in use: callers hold their own shared pointers.
        if (cache_.size() >= kCapacity) cache_.clear();
        cache_.emplace(key, prepared);
        return prepared;
    }

private:
    static constexpr std::size_t kCapacity = 32;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const PreparedDictionaryRules>> cache_;
};

PreparedCache& prepared_cache() {
    static PreparedCache cache;
    return cache;
}

// A match as half-open UTF-16 offsets into the unmodified text, with the index of its rule.
struct Candidate {
    qsizetype start;
    qsizetype end;
    std::size_t rule;
};

struct Span {
    qsizetype start;
    qsizetype end;
};

std::vector<Span> protected_spans(const QString& text) {
    std::vector<Span> spans;
    auto matches = dictionary::PROTECTED_CONTEXT_RE().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        spans.push_back({match.capturedStart(), match.capturedEnd()});
    }
    return spans;
}

// Whether [start, end) shares a character with a span (spans are ordered and do not overlap).
bool inside_protected(const std::vector<Span>& spans, qsizetype start, qsizetype end) {
    // Finds the first span ending after `start`. With spans [5,12) and [20,30), the range [10,14)
    // meets the first and is inside; [12,15) only touches it, is compared with [20,30) and is
    // free.
    auto it = std::upper_bound(spans.begin(), spans.end(), start,
                               [](qsizetype position, const Span& span) { return position < span.end; });
    return it != spans.end() && it->start < end;
}

QString token(qsizetype number, int width) {
    return dictionary::DICT_TOKEN_PREFIX + QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

}  // namespace

std::shared_ptr<const PreparedDictionaryRules> prepare_dictionary_rules(const Json& entries) {
    // An empty list rather than a null pointer, because callers dereference the result unchecked.
    if (!entries.is_array() || entries.empty()) return std::make_shared<PreparedDictionaryRules>();
    return prepared_cache().get(entries);
}

std::shared_ptr<const PreparedDictionaryRules> prepare_dictionary_rules(const std::vector<DictionaryEntry>& entries) {
    return prepare_dictionary_rules(dictionary::_as_rule_maps(entries));
}

ProtectedText protect_dictionary_terms(const QString& text, const PreparedDictionaryRules& prepared) {
    if (text.isEmpty() || prepared.rules.empty()) return {text, {}};
    const QString folded = text.toCaseFolded();
    std::vector<Candidate> candidates;
    std::vector<Span> spans;
    bool spans_ready = false;
    for (std::size_t index = 0; index < prepared.rules.size(); ++index) {
        const PreparedDictionaryRule& rule = prepared.rules[index];
        // A cheap test that spares running the pattern for absent terms. Offsets come from the
        // match on `text`, never from the folded copy.
        if (!folded.contains(rule.folded_term)) continue;
        auto matches = rule.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // Addresses are searched for only once some term matches. The flag is separate because
            // an empty `spans` is also a valid result.
            if (!spans_ready) {
                spans = protected_spans(text);
                spans_ready = true;
            }
            if (inside_protected(spans, match.capturedStart(), match.capturedEnd())) continue;
            candidates.push_back({match.capturedStart(), match.capturedEnd(), index});
        }
    }
    // Beyond this check `kept` gets at least the first candidate, so `kept.size() - 1` below
    // cannot wrap around.
    if (candidates.empty()) return {text, {}};
    // Earliest start wins, then the longest match. In "New York City", "New York" [0,8) beats
    // "New" [0,3), and "York City" [4,13) is dropped because it starts before 8.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.end - a.start > b.end - b.start;
    });
    // Points into `candidates`, which must not be reordered or resized from here on.
    std::vector<const Candidate*> kept;
    qsizetype cursor = -1;
    for (const Candidate& candidate : candidates) {
        if (candidate.start < cursor) continue;
        kept.push_back(&candidate);
        cursor = candidate.end;
    }
    // Four digits; a text with more than 10000 tokens gets wider numbers for all of them, so that no
    // token is the beginning of another.
    const int width = std::max(4, static_cast<int>(QString::number(kept.size() - 1).size()));
    ProtectedText out;
    out.mapping.reserve(kept.size());
    qsizetype last = 0;
    for (std::size_t number = 0; number < kept.size(); ++number) {
        const Candidate& candidate = *kept[number];
        const QString name = token(static_cast<qsizetype>(number), width);
        out.text += QStringView(text).mid(last, candidate.start - last);
        out.text += name;
        out.mapping.emplace_back(name, prepared.rules[candidate.rule].restoration);
        last = candidate.end;
    }
    out.text += QStringView(text).mid(last);
    return out;
}

ProtectedText protect_dictionary_terms(const QString& text, const Json& entries) {
    if (text.isEmpty()) return {text, {}};
    // The temporary shared pointer lives until the end of the full expression, so the rules stay
    // valid for the whole call.
    return protect_dictionary_terms(text, *prepare_dictionary_rules(entries));
}

ProtectedText protect_dictionary_terms(const QString& text, const std::vector<DictionaryEntry>& entries) {
    if (text.isEmpty()) return {text, {}};
    return protect_dictionary_terms(text, *prepare_dictionary_rules(entries));
}

namespace {

// Token by token on the current text, for mappings whose tokens are not all of our own form.
QString restore_one_by_one(const QString& text, const DictionaryMapping& mapping) {
    QString restored = text;
    // Each step works on the result of the previous one, so the mapping's order matters, and every
    // occurrence of a token is replaced.
    for (const auto& [name, restoration] : mapping) {
        if (!restored.contains(name, Qt::CaseSensitive)) throw TranslationDictionaryError(kTokenDamaged);
        restored.replace(name, restoration, Qt::CaseSensitive);
    }
    return restored;
}

}  // namespace

QString restore_dictionary_terms(const QString& text, const DictionaryMapping& mapping) {
    if (mapping.empty()) return text;
    // One pass over the text: every token starts with the prefix and no token is the beginning of
    // another, so each occurrence of the prefix names at most one token of the mapping.
    const QString& prefix = dictionary::DICT_TOKEN_PREFIX;
    // The keys are views into the mapping's strings, valid only while `mapping` is unchanged.
    QHash<QStringView, std::size_t> index;
    std::vector<qsizetype> widths;
    for (std::size_t i = 0; i < mapping.size(); ++i) {
        const QString& name = mapping[i].first;
        if (!name.startsWith(prefix) || name.size() == prefix.size()) return restore_one_by_one(text, mapping);
        index.insert(QStringView(name), i);
        // Tokens issued together share one width, so their mapping needs a single lookup per
        // prefix found.
        if (std::find(widths.begin(), widths.end(), name.size()) == widths.end()) widths.push_back(name.size());
    }
    std::vector<char> found(mapping.size(), 0);
    QString restored;
    restored.reserve(text.size());
    qsizetype last = 0;
    for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at)) {
        qsizetype matched = 0;
        for (qsizetype width : widths) {
            if (at + width > text.size()) continue;
            if (auto it = index.constFind(QStringView(text).mid(at, width)); it != index.constEnd()) {
                restored += QStringView(text).mid(last, at - last);
                restored += mapping[*it].second;
                found[*it] = 1;
                matched = width;
                break;
            }
        }
        // An unknown number stays in the text as it is: `last` does not move, so the next copy
        // includes it.
        if (matched == 0) {
            at += prefix.size();
            continue;
        }
        // The search goes on in the original text, so inserted restorations are never scanned for
        // tokens.
        at += matched;
        last = at;
    }
    // A repeated token is restored each time and accepted; only a missing one is an error. If
    // "t0001" became "t 0001", its prefix is found but its flag stays 0, and this throws.
    if (std::find(found.begin(), found.end(), 0) != found.end()) throw TranslationDictionaryError(kTokenDamaged);
    restored += QStringView(text).mid(last);
    return restored;
}

QString apply_dictionary_without_translation(const QString& text, const Json& entries) {
    const ProtectedText protected_text = protect_dictionary_terms(text, entries);
    if (protected_text.mapping.empty()) return protected_text.text;
    return restore_dictionary_terms(protected_text.text, protected_text.mapping);
}

QString apply_dictionary_without_translation(const QString& text, const std::vector<DictionaryEntry>& entries) {
    return apply_dictionary_without_translation(text, dictionary::_as_rule_maps(entries));
}

}  // namespace vorlenta
