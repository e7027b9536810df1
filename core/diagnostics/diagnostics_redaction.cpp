#include "core/diagnostics/diagnostics_redaction.h"

#include "core/diagnostics/diagnostics_redaction_passes.h"

// Each rule is a hand-written single pass over the UTF-16 text: a vectorised search for the rule's
// trigger character, then a check of the shape around it. Nothing recurses, no pass looks at a
// character more than a bounded number of times, and the only memory used is two output buffers
// that the rules take turns writing. (A set of PCRE2 expressions doing the same is about five times
// slower on log text, mostly for the key-and-value rule, which has no literal to search for.)

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

#include "core/base/text_utils.h"


namespace vorlenta {

namespace redaction_detail {

bool is_space_unit(char16_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    return is_space(c);
}

// Whether [r, s) is the name of one of Google's session cookies (case-sensitive): SID, SIDCC, HSID,
// SSID, APISID, SAPISID, LOGIN_INFO, or __Secure-<digits>PSID / __Secure-<digits>PAPISID with an
// upper-case suffix (__Secure-1PSIDTS, __Secure-3PSIDCC).
bool is_session_cookie_name(const char16_t* p, qsizetype r, qsizetype s) {
    const QStringView name(p + r, s - r);
    for (const char16_t* known : {u"SID", u"SIDCC", u"HSID", u"SSID", u"APISID", u"SAPISID", u"LOGIN_INFO"}) {
        if (name == QStringView(known)) return true;
    }
    constexpr QStringView kSecure = u"__Secure-";
    if (!name.startsWith(kSecure)) return false;
    qsizetype k = r + kSecure.size();
    while (k < s && p[k] >= u'0' && p[k] <= u'9') ++k;
    if (k == s || p[k] != u'P') return false;
    ++k;
    const QStringView rest(p + k, s - k);
    qsizetype after = -1;
    if (rest.startsWith(u"APISID")) {
        after = k + 6;
    } else if (rest.startsWith(u"SID")) {
        after = k + 3;
    }
    if (after < 0) return false;
    while (after < s && p[after] >= u'A' && p[after] <= u'Z') ++after;
    return after == s;
}

}  // namespace redaction_detail

namespace {

using Unit = char16_t;
using redaction_detail::is_line_break;
using redaction_detail::is_quote;
using redaction_detail::is_session_cookie_name;
using redaction_detail::is_space_unit;
using redaction_detail::same_letter;
using redaction_detail::spells;
using redaction_detail::windows_account_id_at;
using redaction_detail::find_any;
using redaction_detail::find_either;
using redaction_detail::PassRecord;
using redaction_detail::Replacement;

constexpr std::u16string_view kBearerMasked = u"Bearer <REDACTED>";
constexpr std::u16string_view kSapisidhashMasked = u"SAPISIDHASH <REDACTED>";
constexpr std::u16string_view kJsonMask = u"\"<REDACTED>\"";

// ---- character classes on UTF-16 units -------------------------------------------------------

inline bool is_ascii_alnum(Unit c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// ASCII letters, digits, '_' and '-'.
inline bool is_key_unit(Unit c) {
    return is_ascii_alnum(c) || c == u'_' || c == u'-';
}

// The characters of a bearer token: ASCII letters, digits and . _ ~ + - / =
inline bool is_bearer_token_unit(Unit c) {
    return is_ascii_alnum(c) || c == u'.' || c == u'_' || c == u'~' || c == u'+' || c == u'-' || c == u'/' ||
           c == u'=';
}

inline bool is_ascii_letter(Unit c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// A run of bearer token characters long enough to pass for a word cannot be told from prose by its
// length alone; a shorter run counts as a token only when it holds something other than letters.
constexpr qsizetype kLetterOnlyTokenMin = 20;
// Shorter than this, a run is a word or a number of prose ("the bearer 2nd"), not a token.
constexpr qsizetype kShortTokenMin = 4;
// A run without letters is a number of prose ("bearer 3.50", "bearer 10-15", "bearer 2021-2022") unless
// it holds this many digits in a row ("Bearer 98765432.10").
constexpr qsizetype kDigitTokenMin = 8;

// White space within a line.
inline bool is_blank_unit(Unit c) {
    return is_space_unit(c) && !is_line_break(c);
}

// An unquoted credential value: anything but white space, ',' and quotes.
inline bool is_value_unit(Unit c) {
    return !is_space_unit(c) && c != u',' && !is_quote(c);
}

// A query-parameter value: anything but '&', '#', white space, quotes and '\\' (a URL inside a quoted
// or JSON text ends at its closing quote, and "\\u0026" is an escaped '&').
inline bool is_query_value_unit(Unit c) {
    return c != u'&' && c != u'#' && !is_space_unit(c) && !is_quote(c) && c != u'\\';
}

// The number of backslashes right before `pos` (counted back to `lo`).
qsizetype backslashes_before(const Unit* p, qsizetype lo, qsizetype pos) {
    qsizetype k = pos;
    while (k > lo && p[k - 1] == u'\\') --k;
    return pos - k;
}

// Whether the unit at `pos` is escaped: an odd run of backslashes stands right before it (counted
// back to `lo`).
bool escaped_at(const Unit* p, qsizetype lo, qsizetype pos) {
    return backslashes_before(p, lo, pos) % 2 == 1;
}

// The length of an escaped quote at `at`: an odd run of backslashes and a quote ("\\\"", and
// "\\\\\\\"" in JSON escaped twice), or 0 (after an even run the quote is a real one). `reached` tells
// that the run ran into the end of the text.
qsizetype escaped_quote_length(const Unit* p, qsizetype at, qsizetype n, bool* reached) {
    qsizetype k = at;
    while (k < n && p[k] == u'\\') ++k;
    *reached = k > at && k == n;
    if (k == at || k == n || !is_quote(p[k]) || (k - at) % 2 == 0) return 0;
    return k - at + 1;
}

// Whether the code point that ends right before `pos` is a word character (false at the start).
bool word_before(const Unit* p, qsizetype pos) {
    if (pos <= 0) return false;
    const Unit c = p[pos - 1];
    if (c < 0x80) return is_ascii_alnum(c) || c == u'_';
    if (QChar::isLowSurrogate(c) && pos >= 2 && QChar::isHighSurrogate(p[pos - 2])) {
        return is_word_char(QChar::surrogateToUcs4(p[pos - 2], c));
    }
    return is_word_char(c);
}

// Whether the code point that starts at `pos` is a word character (false at the end).
bool word_at(const Unit* p, qsizetype n, qsizetype pos) {
    if (pos >= n) return false;
    const Unit c = p[pos];
    if (c < 0x80) return is_ascii_alnum(c) || c == u'_';
    if (QChar::isHighSurrogate(c) && pos + 1 < n && QChar::isLowSurrogate(p[pos + 1])) {
        return is_word_char(QChar::surrogateToUcs4(c, p[pos + 1]));
    }
    return is_word_char(c);
}

// ---- searching ----------------------------------------------------------------------------------

// The first index in [from, n) where the unit, lower-cased as ASCII, is `a` followed by `a_next`
// or `b` followed by `b_next` (the first two letters of a word in any case), or n. The last unit
// of the text counts when it is `a` or `b`: a word cut short by the end of the text is still found.
qsizetype find_pair(const Unit* p, qsizetype from, qsizetype n, Unit a, Unit a_next, Unit b, Unit b_next) {
    qsizetype i = from;
#ifdef VORLENTA_REDACTION_SSE2
    const __m128i lower = _mm_set1_epi16(0x20);
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i van = _mm_set1_epi16(static_cast<short>(a_next));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i vbn = _mm_set1_epi16(static_cast<short>(b_next));
    for (; i + 9 <= n; i += 8) {
        const __m128i x = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lower);
        const __m128i y = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)), lower);
        const __m128i hit = _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(y, van)),
                                         _mm_and_si128(_mm_cmpeq_epi16(x, vb), _mm_cmpeq_epi16(y, vbn)));
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(hit));
        if (mask != 0) return i + (std::countr_zero(mask) >> 1);
    }
#endif
    for (; i < n; ++i) {
        const Unit c = static_cast<Unit>(p[i] | 0x20);
        if (c != a && c != b) continue;
        if (i + 1 == n) return i;
        const Unit next = static_cast<Unit>(p[i + 1] | 0x20);
        if ((c == a && next == a_next) || (c == b && next == b_next)) return i;
    }
    return n;
}

inline qsizetype find_unit(const Unit* p, qsizetype from, qsizetype n, Unit a) {
    return find_either(p, from, n, a, a);
}

inline qsizetype find_line_break(const Unit* p, qsizetype from, qsizetype n) {
    return find_either(p, from, n, u'\n', u'\r');
}

// ---- output -------------------------------------------------------------------------------------

// Builds the output of one rule into `target` (emptied, its capacity kept): the input with some
// ranges replaced. The target is only written once the first replacement happens. With a record,
// every match and every candidate that ran into the end of the text is noted there.
class Splicer {
public:
    Splicer(QStringView input, QString& target, PassRecord* record)
        : p_(reinterpret_cast<const Unit*>(input.utf16())), n_(input.size()), out_(target), record_(record) {
        if (record_) {
            record_->replacements.clear();
            record_->examined.clear();
            record_->open_from = n_;
        }
    }

    const Unit* data() const { return p_; }
    qsizetype size() const { return n_; }

    // The text is (part of) a JSON document: no mask may end its string early or cut an escape.
    bool json_text() const { return json_text_; }
    void set_json_text(bool on) { json_text_ = on; }

    // Replaces [from, to) of a match that spans [match_start, match_end).
    void replace(qsizetype from, qsizetype to, std::u16string_view with, qsizetype match_start, qsizetype match_end) {
        if (!changed_) {
            out_.resize(0);
            out_.reserve(n_ + n_ / 64 + 64);
            changed_ = true;
        }
        out_.append(QStringView(p_ + done_, from - done_));
        const qsizetype out_from = out_.size();
        out_.append(QStringView(with.data(), static_cast<qsizetype>(with.size())));
        if (record_) record_->replacements.push_back({match_start, match_end, from, to, out_from, out_.size()});
        done_ = to;
    }
    void replace(qsizetype from, qsizetype to, std::u16string_view with) { replace(from, to, with, from, to); }

    // A candidate that began at `start` ran into the end of the text.
    void reached_end(qsizetype start) {
        if (record_ && start < record_->open_from) record_->open_from = start;
    }

    // [start, end) was examined as one candidate and did not match.
    void examined(qsizetype start, qsizetype end) {
        if (record_ && end - start > 1) record_->examined.push_back({start, end});
    }

    // Whether anything was replaced (and so `target` holds the output).
    bool finish() {
        if (changed_) out_.append(QStringView(p_ + done_, n_ - done_));
        return changed_;
    }

private:
    const Unit* p_;
    qsizetype n_;
    QString& out_;
    PassRecord* record_;
    qsizetype done_ = 0;
    bool changed_ = false;
    bool json_text_ = false;
};

// ---- rule 1: bearer tokens and the Studio hash scheme -------------------------------------------

// The length of the scheme word ("Bearer" or "SAPISIDHASH", any case) that starts at `i`, or 0.
qsizetype scheme_at(const Unit* p, qsizetype i, qsizetype n) {
    if (n - i >= 6 && same_letter(p[i], 'b') && spells(p, i + 1, "earer")) return 6;
    if (n - i >= 11 && spells(p, i, "sapisidhash")) return 11;
    return 0;
}

enum class KeyKind { Plain, Authorization, Cookie };
qsizetype credential_key_start(const Unit* p, qsizetype lo, qsizetype end, KeyKind* kind);
bool is_shared_cookie_name(const Unit* p, qsizetype r, qsizetype s);

// Whether [j, e) is the name of a credential header or key, not a token: a run that ends in a
// credential key name, followed by blanks and ':' ("Bearer x-api-key: ..." names the header whose
// value the key rule masks). Any other run before a ':' is a token ("Bearer my_session_tok: expired").
bool is_header_name(Splicer& out, qsizetype candidate, qsizetype j, qsizetype e) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    KeyKind kind = KeyKind::Plain;
    if (credential_key_start(p, j, e, &kind) < 0) return false;
    qsizetype k = e;
    while (k < n && is_blank_unit(p[k])) ++k;
    if (k == n) out.reached_end(candidate);
    return k < n && p[k] == u':';
}

// Whether [j, e) is letters joined by single hyphens ("well-known", "e-mail").
bool is_hyphenated_word(const Unit* p, qsizetype j, qsizetype e) {
    bool hyphen = false;
    for (qsizetype k = j; k < e; ++k) {
        if (p[k] == u'-') {
            if (k == j || k + 1 == e || p[k - 1] == u'-') return false;
            hyphen = true;
        } else if (!is_ascii_letter(p[k])) {
            return false;
        }
    }
    return hyphen;
}

// Whether [j, e) is single letters joined by periods ("U.S.A", "e.g").
bool is_abbreviation(const Unit* p, qsizetype j, qsizetype e) {
    if ((e - j) % 2 == 0 || e - j < 3) return false;
    for (qsizetype k = j; k < e; ++k) {
        if ((k - j) % 2 == 0 ? !is_ascii_letter(p[k]) : p[k] != u'.') return false;
    }
    return true;
}

// Whether a run of token characters [j, e) after a scheme word is a token, judged without the
// periods that end it (a sentence's full stop): at least 20 characters; or, where the scheme word is
// no noun, at least 4 that hold a letter and something else, where that is not a hyphenated word or
// an abbreviation, or 8 digits in a row and no letter. So "bearer immediately." and "bearer 2
// dollars" are prose, "Bearer tok1", "Bearer ya29.a0Af" and "Bearer 1234567890123456" tokens.
bool is_scheme_token(const Unit* p, qsizetype j, qsizetype e, bool noun) {
    while (e > j && p[e - 1] == u'.') --e;
    if (e - j >= kLetterOnlyTokenMin) return true;
    if (noun || e - j < kShortTokenMin) return false;
    bool letter = false;
    bool other = false;
    qsizetype digit_run = 0;
    qsizetype longest_digit_run = 0;
    for (qsizetype k = j; k < e; ++k) {
        (is_ascii_letter(p[k]) ? letter : other) = true;
        digit_run = p[k] >= u'0' && p[k] <= u'9' ? digit_run + 1 : 0;
        longest_digit_run = std::max(longest_digit_run, digit_run);
    }
    if (!letter) return longest_digit_run >= kDigitTokenMin;
    return other && !is_hyphenated_word(p, j, e) && !is_abbreviation(p, j, e);
}

// A run of token characters [j, e) that is a session cookie's name, perhaps with the '=' after it
// ("Bearer SAPISID=\"...\""): no token, the cookie rule masks the cookie's value.
bool is_cookie_name_run(const Unit* p, qsizetype j, qsizetype e) {
    while (e > j && p[e - 1] == u'=') --e;
    return e > j && is_session_cookie_name(p, j, e);
}

// The words after which "bearer" is a noun ("the bearer", "its bearer", "each bearer").
constexpr std::string_view kDeterminers[] = {"the", "an", "a", "its", "his", "her", "their", "our", "your", "my",
                                             "this", "that", "each", "every", "any"};

// In JSON text, whether the two units before `pos` are an escaped line break or tab ("\\n", "\\r",
// "\\t"), which stands for white space.
bool escaped_blank_before(const Unit* p, qsizetype pos) {
    return pos >= 2 && (p[pos - 1] == u'n' || p[pos - 1] == u'r' || p[pos - 1] == u't') && escaped_at(p, 0, pos - 1);
}

// Whether the "bearer" at `i` is a noun: it follows a determiner (a word of its own) and white space,
// as in "the bearer 10km", "a bearer and/or" or "their\nbearer v2", or ends a compound
// ("standard-bearer v2.0"). In JSON text an escaped line break or tab counts as white space there
// ("the\\nbearer", "\\tthe bearer"). Only a long run is a token after it. The start of the determiner
// or the compound's last letter, or -1.
qsizetype noun_article_start(const Unit* p, qsizetype i, bool json) {
    if (i >= 2 && p[i - 1] == u'-' && is_ascii_letter(p[i - 2])) return i - 2;
    qsizetype word_end = i;
    while (word_end > 0) {
        if (is_space_unit(p[word_end - 1])) {
            --word_end;
        } else if (json && escaped_blank_before(p, word_end)) {
            word_end -= 2;
        } else {
            break;
        }
    }
    if (word_end == i) return -1;
    for (const std::string_view article : kDeterminers) {
        const qsizetype start = word_end - static_cast<qsizetype>(article.size());
        if (start < 0 || !spells(p, start, article)) continue;
        if (!word_before(p, start) || (json && escaped_blank_before(p, start))) return start;
    }
    return -1;
}

// A scheme word, blanks and a token (is_scheme_token; a header name is never one). Scheme words
// repeated before the token belong to the match ("Bearer Bearer abc1"), so the token never stays
// behind a masked scheme word. Nothing here crosses a line end.
void mask_scheme_tokens(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype resume = 0;
    qsizetype t = 0;
    // "Bearer" is found by its first two letters, "SAPISIDHASH" by its third and fourth (the first
    // can be a long s).
    while ((t = find_pair(p, t, n, u'b', u'e', u'p', u'i')) < n) {
        const qsizetype i = (p[t] | 0x20) == u'p' ? t - 2 : t;
        qsizetype length = i >= resume ? scheme_at(p, i, n) : 0;
        // In JSON text "\\b" is an escape: the word after it is "earer".
        if (length > 0 && out.json_text() && escaped_at(p, 0, i)) length = 0;
        if (length == 0) {
            ++t;
            continue;
        }
        const qsizetype article = length == 6 ? noun_article_start(p, i, out.json_text()) : -1;
        const bool noun = article >= 0;
        // Like the pattern scheme (white space, scheme)* white space, token: the token that ends the
        // match is the one after the last scheme word of the chain that has one.
        qsizetype end = -1;
        for (qsizetype pos = i + length;;) {
            qsizetype j = pos;
            while (j < n && is_blank_unit(p[j])) ++j;
            if (j == n) out.reached_end(i);
            if (j == pos || j == n) break;
            qsizetype e = j;
            while (e < n && is_bearer_token_unit(p[e])) ++e;
            if (e == n) out.reached_end(i);
            if (e > j && is_scheme_token(p, j, e, noun) && !is_header_name(out, i, j, e) && !is_cookie_name_run(p, j, e)) end = e;
            const qsizetype word = scheme_at(p, j, n);
            if (word > 0 && j + word == n) out.reached_end(i);
            if (word == 0 || j + word == n || !is_blank_unit(p[j + word])) break;
            pos = j + word;
        }
        if (end < 0) {
            // A scan that started after the article would read the scheme word differently.
            if (noun) out.examined(article, i + length);
            ++t;
            continue;
        }
        out.replace(i, end, length == 6 ? kBearerMasked : kSapisidhashMasked);
        resume = t = end;
    }
}

// ---- rule 2: credential keys and their values ---------------------------------------------------

// The start of the credential key name that ends at `end` and starts no earlier than `lo`, or -1.
// The names: access/refresh[_-]token, client[_-]secret, api[_-]key, authorization, cookie,
// sapisisidhash, sapisidhash (the real header name), password and bearer (a scheme written as a key).
qsizetype credential_key_start(const Unit* p, qsizetype lo, qsizetype end, KeyKind* kind) {
    const auto ends_with = [&](qsizetype at, std::string_view word) {
        const auto length = static_cast<qsizetype>(word.size());
        return at - lo >= length && spells(p, at - length, word);
    };
    // `head` with an optional '_' or '-' after it, ending at `at`.
    const auto head_start = [&](qsizetype at, std::string_view head) -> qsizetype {
        const auto length = static_cast<qsizetype>(head.size());
        if (at > lo && (p[at - 1] == u'_' || p[at - 1] == u'-') && ends_with(at - 1, head))
            return at - 1 - length;
        if (ends_with(at, head)) return at - length;
        return -1;
    };
    *kind = KeyKind::Plain;
    if (end <= lo) return -1;
    switch (p[end - 1] | 0x20) {
        case u'n':
            if (ends_with(end, "token")) {
                const qsizetype start = head_start(end - 5, "access");
                return start >= 0 ? start : head_start(end - 5, "refresh");
            }
            if (ends_with(end, "authorization")) {
                *kind = KeyKind::Authorization;
                return end - 13;
            }
            return -1;
        case u't':
            return ends_with(end, "secret") ? head_start(end - 6, "client") : -1;
        case u'y':
            return ends_with(end, "key") ? head_start(end - 3, "api") : -1;
        case u'e':
            if (ends_with(end, "cookie")) {
                *kind = KeyKind::Cookie;
                return end - 6;
            }
            return -1;
        case u'h':
            if (ends_with(end, "sapisisidhash")) return end - 13;
            if (ends_with(end, "sapisidhash")) return end - 11;
            return -1;
        case u'd':
            return ends_with(end, "password") ? end - 8 : -1;
        case u'r':
            return ends_with(end, "bearer") ? end - 6 : -1;
        default:
            return -1;
    }
}

// Position of the closing `quote` at or after `start` on the same line, honouring backslash
// escapes, or -1 when the line ends first. Each search either ends a match (whose text is then
// consumed) or fails for good: an opening quote of a later candidate on this line would have been
// an unescaped quote for the failed search. So the searches stay linear on the whole.
// In JSON text a single-quoted value never runs past a double quote, which ends the JSON string.
qsizetype closing_quote(const Unit* p, qsizetype n, qsizetype start, Unit quote, bool json = false) {
    qsizetype j = start;
    while (j < n) {
        const Unit c = p[j];
        if (c == quote) return j;
        if (is_line_break(c) || (json && c == u'"')) return -1;
        j += (c == u'\\' && j + 1 < n && !is_line_break(p[j + 1])) ? 2 : 1;
    }
    return -1;
}

// The authorization schemes whose credentials follow after a blank.
bool is_auth_scheme(const Unit* p, qsizetype from, qsizetype to) {
    static constexpr std::string_view kSchemes[] = {"basic", "bearer", "digest", "negotiate", "sapisidhash"};
    for (const std::string_view scheme : kSchemes) {
        if (to - from == static_cast<qsizetype>(scheme.size()) && spells(p, from, scheme)) return true;
    }
    return false;
}

// Where a plain value may end: at white space, ',' and quotes, and before an escaped quote (which
// opens or closes a value of JSON inside a string). In JSON text an escape is read whole, and the
// value of a member ("password": 12) ends before the '}' or ']' that closes its object or array.
struct ValueBounds {
    bool json = false;
    bool member = false;
};

qsizetype value_run_end(const Unit* p, qsizetype from, qsizetype n, ValueBounds bounds = {}) {
    if (!bounds.json) {
        while (from < n && is_value_unit(p[from]) && !(p[from] == u'\\' && from + 1 < n && is_quote(p[from + 1]))) ++from;
        return from;
    }
    // An escape is read whole: it ends the value where it escapes a quote.
    while (from < n && is_value_unit(p[from])) {
        const Unit c = p[from];
        if (bounds.member && (c == u'}' || c == u']')) break;
        if (c == u'\\' && from + 1 < n) {
            if (is_quote(p[from + 1]) || !is_value_unit(p[from + 1])) break;
            from += 2;
            continue;
        }
        ++from;
    }
    return from;
}

// The end of the value of a header line inside a JSON string, which stands for its decoded text:
// the closing quote of the string, an escaped line break ("\\r", "\\n") or a line break; escapes
// stay whole.
qsizetype json_header_value_end(const Unit* p, qsizetype from, qsizetype n) {
    qsizetype j = from;
    while (j < n && p[j] != u'"' && !is_line_break(p[j])) {
        if (p[j] == u'\\') {
            if (j + 1 < n && (p[j + 1] == u'n' || p[j + 1] == u'r')) break;
            if (j + 1 < n && is_line_break(p[j + 1])) break;
            j += 2;
        } else {
            ++j;
        }
    }
    return std::min(j, n);
}

// The end of the content of a value quoted with escaped quotes (\\"...\\", JSON inside a JSON string)
// that starts at `from`: the content holds no backslash, no unescaped quote and no line break;
// `reached` tells that the text ended first (or right after a backslash).
qsizetype escaped_content_end(const Unit* p, qsizetype from, qsizetype n, Unit quote, bool* reached) {
    qsizetype j = from;
    while (j < n && p[j] != u'\\' && p[j] != u'"' && p[j] != quote && !is_line_break(p[j])) ++j;
    *reached = j + 1 >= n;
    return j;
}

qsizetype json_value_end(const Unit* p, qsizetype v, qsizetype n, bool* reached);

// The start of the bare key "name" or "value" of a script's object literal ("{name:", ",value:")
// that ends at `end`, no earlier than `lo`, or -1.
qsizetype script_member_key_start(const Unit* p, qsizetype lo, qsizetype end) {
    for (const std::u16string_view word : {std::u16string_view(u"name"), std::u16string_view(u"value")}) {
        const qsizetype start = end - static_cast<qsizetype>(word.size());
        if (start > lo && (p[start - 1] == u'{' || p[start - 1] == u',') &&
            QStringView(p + start, end - start) == QStringView(word.data(), static_cast<qsizetype>(word.size()))) {
            return start;
        }
    }
    return -1;
}

// A plain value [v, e) that ends in a further key and its separator ("abc;password:" before
// " hunter2"), in a session cookie's name and its separator ("SAPISID:" on the next line), or in a
// script object's "name:" or "value:" ("{name:" before 'SID'), stops where that key or name starts,
// so it gets its own value; v when the run is that key alone.
qsizetype value_before_next_key(const Unit* p, qsizetype v, qsizetype e) {
    if (e - v < 2 || (p[e - 1] != u':' && p[e - 1] != u'=')) return e;
    KeyKind kind = KeyKind::Plain;
    const qsizetype key_start = credential_key_start(p, v, e - 1, &kind);
    qsizetype r = e - 1;
    while (r > v && is_key_unit(p[r - 1])) --r;
    const qsizetype name_start =
        r < e - 1 && is_session_cookie_name(p, r, e - 1) && !(p[e - 1] == u':' && is_shared_cookie_name(p, r, e - 1)) ? r : -1;
    const qsizetype member_start = p[e - 1] == u':' ? script_member_key_start(p, v, e - 1) : -1;
    // The earliest start wins: "__Secure-3PAPISIDSAPISIDHASH" is a cookie's name, not a key's tail.
    qsizetype earliest = e;
    for (const qsizetype start : {key_start, name_start, member_start}) {
        if (start >= 0 && start < earliest) earliest = start;
    }
    return earliest;
}

// Where an unquoted value that starts with the run [v, e) ends: an authorization scheme takes its
// credentials along ("SAPISIDHASH 1700_ab"), and a cookie list every further "; name=value" pair.
qsizetype extend_value(Splicer& out, KeyKind kind, qsizetype key_start, qsizetype v, qsizetype e, ValueBounds bounds) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    if (kind == KeyKind::Authorization && is_auth_scheme(p, v, e)) {
        qsizetype h = e;
        while (h < n && is_blank_unit(p[h])) ++h;
        if (h == n) out.reached_end(key_start);
        if (h == e || h == n) return e;
        const qsizetype f = value_run_end(p, h, n, bounds);
        if (f == n) out.reached_end(key_start);
        return f > h ? f : e;
    }
    if (kind == KeyKind::Cookie) {
        while (p[e - 1] == u';') {
            qsizetype h = e;
            while (h < n && is_blank_unit(p[h])) ++h;
            if (h == n) out.reached_end(key_start);
            if (h == e || h == n) break;
            qsizetype f = value_run_end(p, h, n, bounds);
            if (f == n) out.reached_end(key_start);
            if (find_unit(p, h, f, u'=') == f) break;
            // A pair whose value is quoted (a="x") takes the quoted value along; in JSON text a
            // double quote there ends the string instead.
            if (f < n && p[f - 1] == u'=' && is_quote(p[f]) && !(bounds.json && p[f] == u'"')) {
                const qsizetype close = value_run_end(p, f + 1, n, bounds);
                if (close == n) out.reached_end(key_start);
                if (close < n && p[close] == p[f]) f = close + 1;
            }
            e = f;
        }
    }
    return e;
}

// The cookies on the line after a Cookie header's line that ends at `line_end`, when the header is
// folded there: a line break (in JSON text perhaps an escape, "\\r\\n"), blanks (or "\\t") and a
// "name=" ("Cookie: PREF=f1;\n OSID=..."). The start and end of the line's cookies, or {-1, -1}.
std::pair<qsizetype, qsizetype> folded_cookie_line(Splicer& out, qsizetype key_start, qsizetype line_end) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    const bool json = out.json_text();
    qsizetype k = line_end;
    // The unit itself, or in JSON text its escape.
    const auto line_break = [&](Unit unit, Unit letter) {
        if (k < n && p[k] == unit) {
            ++k;
            return true;
        }
        if (json && k + 1 < n && p[k] == u'\\' && p[k + 1] == letter) {
            k += 2;
            return true;
        }
        return false;
    };
    const bool cr = line_break(u'\r', u'r');
    if (!line_break(u'\n', u'n') && !cr) return {-1, -1};
    const qsizetype blanks = k;
    while (k < n && (is_blank_unit(p[k]) || (json && k + 1 < n && p[k] == u'\\' && p[k + 1] == u't'))) k += p[k] == u'\\' ? 2 : 1;
    const qsizetype name = k;
    while (k < n && is_key_unit(p[k])) ++k;
    if (k >= n - 1) out.reached_end(key_start);
    if (name == blanks || k == name || k == n || p[k] != u'=') return {-1, -1};
    const qsizetype end = json ? json_header_value_end(p, name, n) : find_line_break(p, name, n);
    if (end == n) out.reached_end(key_start);
    return {name, end};
}

// Masks a header's value [h, line_end), and for a Cookie header the lines it is folded over; the
// end of what was masked.
qsizetype mask_header_value(Splicer& out, KeyKind kind, qsizetype key_start, qsizetype h, qsizetype line_end) {
    std::vector<std::pair<qsizetype, qsizetype>> folded;
    qsizetype end = line_end;
    while (kind == KeyKind::Cookie) {
        const auto line = folded_cookie_line(out, key_start, end);
        if (line.first < 0) break;
        folded.push_back(line);
        end = line.second;
    }
    // One match from the key to the last folded line: a window of the text never starts inside it.
    out.replace(h, line_end, REDACTION_MASK, key_start, end);
    for (const auto& [from, to] : folded) out.replace(from, to, REDACTION_MASK, key_start, end);
    return end;
}

void mask_credential_values(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype resume = 0;  // end of the last match: no new match may start before it
    qsizetype s = 0;
    // Every match has a ':' or '=' right after its key (and an optional quote and white space), so
    // the search visits separators and looks back for a key name.
    while ((s = find_either(p, s, n, u':', u'=')) < n) {
        qsizetype key_end = s;
        while (key_end > resume && is_space_unit(p[key_end - 1])) --key_end;
        const qsizetype gap_start = key_end;
        const bool quoted_key = key_end > resume && is_quote(p[key_end - 1]);
        if (quoted_key) --key_end;
        // A key quoted with escaped quotes (\\"password\\": ..., \\\\\\"password\\\\\\" one level deeper) stands
        // in JSON inside a JSON string.
        const qsizetype key_escapes = quoted_key ? backslashes_before(p, resume, key_end) : 0;
        const bool escaped_key = key_escapes % 2 == 1;
        if (escaped_key) key_end -= key_escapes;
        // The key of a JSON member, in its own double quotes: only such a key has a value in them.
        const bool member_key = quoted_key && !escaped_key && p[key_end] == u'"';
        const bool json = out.json_text();
        KeyKind kind = KeyKind::Plain;
        qsizetype key_start = credential_key_start(p, resume, key_end, &kind);
        // A quoted key ending in "token" ("id_token": ...) is a member of a JSON text. Unquoted,
        // "token=" is left to the query rule and to the system's own log fields.
        if (key_start < 0 && quoted_key && key_end - resume >= 5 && spells(p, key_end - 5, "token")) key_start = key_end - 5;
        if (key_start < 0) {
            ++s;
            continue;
        }

        // A header line ("Authorization: Basic ...", "Cookie: a=1; SID=...") loses its whole value,
        // up to the end of the line.
        // In JSON text, the line is the rest of the JSON string, or of its decoded line.
        if (kind != KeyKind::Plain && p[s] == u':' && !quoted_key && find_line_break(p, gap_start, s) == s) {
            qsizetype h = s + 1;
            while (h < n && is_blank_unit(p[h])) ++h;
            if (h == n) out.reached_end(key_start);
            if (h < n && !is_line_break(p[h])) {
                const qsizetype line_end = json ? json_header_value_end(p, h, n) : find_line_break(p, h, n);
                if (line_end == n) out.reached_end(key_start);
                if (line_end > h) {
                    resume = s = mask_header_value(out, kind, key_start, h, line_end);
                    continue;
                }
                if (json) {
                    ++s;
                    continue;
                }
            }
        }

        const ValueBounds bounds{json, json && member_key};
        // A member's value in JSON text becomes the JSON text "<REDACTED>", which keeps the document JSON.
        const std::u16string_view value_mask = bounds.member ? kJsonMask : REDACTION_MASK;
        qsizetype v = s + 1;
        while (v < n && is_space_unit(p[v])) ++v;
        if (v == n) out.reached_end(key_start);
        bool run_reached = false;
        if (const qsizetype open = escaped_quote_length(p, v, n, &run_reached); open > 0) {
            // A value in escaped quotes keeps them, so the JSON inside the string stays JSON (a value
            // whose closing quote is missing is masked as far as it goes).
            bool reached = false;
            const qsizetype close = escaped_content_end(p, v + open, n, p[v + open - 1], &reached);
            if (reached) out.reached_end(key_start);
            if (close > v + open) {
                out.replace(v + open, close, REDACTION_MASK, key_start, close);
                resume = s = close;
                continue;
            }
        }
        if (run_reached) out.reached_end(key_start);
        if (v < n && is_quote(p[v])) {
            // In JSON text a double quote after a key inside a string ends that string: no value.
            if (json && p[v] == u'"' && !member_key) {
                ++s;
                continue;
            }
            // A quoted value is masked with its quotes, up to the closing quote of the line; where
            // the line has none, a run of value characters closed by the same quote still counts.
            const Unit quote = p[v];
            qsizetype close = closing_quote(p, n, v + 1, quote, json);
            if (close < 0) {
                if (find_line_break(p, v + 1, n) == n) out.reached_end(key_start);
                qsizetype e = v + 1;
                if (json) {
                    e = value_run_end(p, v + 1, n, bounds);
                } else {
                    while (e < n && is_value_unit(p[e])) ++e;
                }
                close = e < n && p[e] == quote ? e : -1;
            }
            if (close > v + 1) {
                out.replace(v, close + 1, value_mask, key_start, close + 1);
                resume = s = close + 1;
            } else {
                ++s;
            }
            continue;
        }
        // A member's object or array value is masked whole: its text cannot be cut anywhere else.
        if (bounds.member && v < n && (p[v] == u'{' || p[v] == u'[')) {
            bool reached = false;
            const qsizetype end = json_value_end(p, v, n, &reached);
            if (reached) out.reached_end(key_start);
            out.replace(v, end, value_mask, key_start, end);
            resume = s = end;
            continue;
        }
        qsizetype e = value_run_end(p, v, n, bounds);
        if (e == n) out.reached_end(key_start);
        e = value_before_next_key(p, v, e);
        if (e == v) {
            ++s;
            continue;
        }
        e = extend_value(out, kind, key_start, v, e, bounds);
        out.replace(v, e, value_mask, key_start, e);
        resume = s = e;
    }
}

// ---- rule 3: session cookies wherever they stand -------------------------------------------------

// Longer than this, a run of key characters is no name of the session cookies below.
constexpr qsizetype kCookieNameMax = 64;

// Whether [r, s) is "SID" or "SSID", names other things carry too: a Windows account ("User SID:
// S-1-5-21-...") and a wireless network ("Wi-Fi SSID: Home"). Before a colon they name a session
// cookie only in quotes ("SID": "...") or in a cookie listing (listed_shared_cookie).
bool is_shared_cookie_name(const Unit* p, qsizetype r, qsizetype s) {
    const QStringView name(p + r, s - r);
    return name == u"SID" || name == u"SSID";
}

// The letters of the escapes that stand for white space and control characters: \\n \\r \\t \\b \\f.
inline bool is_escape_letter(Unit c) {
    return c == u'n' || c == u'r' || c == u't' || c == u'b' || c == u'f';
}

// A cookie value: anything but white space, ';', ',', quotes and '\'.
inline bool is_cookie_value_unit(Unit c) {
    return !is_space_unit(c) && c != u';' && c != u',' && !is_quote(c) && c != u'\\';
}

// The length of an escaped tab at `at` ("\\t", "\\\\t" in JSON escaped twice), or 0.
qsizetype escaped_tab_length(const Unit* p, qsizetype at, qsizetype n) {
    qsizetype k = at;
    while (k < n && p[k] == u'\\') ++k;
    return k > at && k < n && p[k] == u't' ? k - at + 1 : 0;
}

// Where the name of a session cookie before the separator at `s` stands.
struct CookieName {
    qsizetype start = -1;
    bool member = false;   // in double quotes of its own
    bool jar_line = false;  // between two tabs, or escaped tabs, of a cookie jar's line
    bool quoted = false;    // in quotes, escaped or not
    bool shared = false;    // "SID" or "SSID" before a colon, without quotes: a cookie only in a listing
    qsizetype value = 0;    // where its value may start
};

// The session cookie's name before the separator at `s` ('=', ':', a tab or an escaped tab), no
// earlier than `resume`; start -1 where there is none.
CookieName cookie_name_before(const Unit* p, qsizetype n, qsizetype s, qsizetype resume) {
    CookieName name;
    const Unit separator = p[s];
    const qsizetype escaped_tab = separator == u'\\' && (s == 0 || p[s - 1] != u'\\') ? escaped_tab_length(p, s, n) : 0;
    if (separator == u'\\' && escaped_tab == 0) return name;
    name.jar_line = separator == u'\t' || escaped_tab > 0;
    name.value = s + (escaped_tab > 0 ? escaped_tab : 1);
    qsizetype name_end = s;
    bool quoted = false;  // the name stands in quotes, escaped or not
    if (separator == u':') {
        while (name_end > resume && is_blank_unit(p[name_end - 1])) --name_end;
        if (name_end > resume && is_quote(p[name_end - 1])) {
            --name_end;
            quoted = true;
            name.member = p[name_end] == u'"';
            const qsizetype escapes = backslashes_before(p, resume, name_end);
            if (escapes % 2 == 1) {
                name_end -= escapes;
                name.member = false;
            }
        }
    }
    // Every name ends in an upper-case letter: most separators are passed over here.
    if (name_end == 0 || p[name_end - 1] < u'A' || p[name_end - 1] > u'Z') return name;
    qsizetype r = name_end;
    while (r > 0 && name_end - r <= kCookieNameMax && is_key_unit(p[r - 1])) --r;
    // A name after an escaped line break or tab ("...\\nSID=") starts after the escape.
    if (r > 0 && r < name_end && p[r - 1] == u'\\' && is_escape_letter(p[r])) ++r;
    const bool after_tab = r > 0 && (p[r - 1] == u'\t' || (r >= 2 && p[r - 1] == u't' && p[r - 2] == u'\\'));
    if (r == name_end || name_end - r > kCookieNameMax || r < resume || (name.jar_line && !after_tab) ||
        !is_session_cookie_name(p, r, name_end)) {
        return name;
    }
    name.quoted = quoted;
    name.shared = separator == u':' && !quoted && is_shared_cookie_name(p, r, name_end);
    // A jar line's match takes the tab before the name along: the name alone reads as no line.
    name.start = name.jar_line ? (p[r - 1] == u'\t' ? r - 1 : r - 2) : r;
    return name;
}

// What a listing makes of "SID" or "SSID" before a colon without quotes.
struct ListedCookie {
    qsizetype value_end = 0;     // the end of its plain value
    qsizetype match_start = -1;  // where the listing that makes it a cookie starts; -1 where it is none
};

// "SID" or "SSID" before a colon without quotes (also a Windows account's and a network's names)
// names a session cookie in a cookie listing, with a value other than a Windows account's
// identifier: after "cookies:", or beside the colon pair of another session cookie, apart from it by
// ';' or one line break ("cookies: SID: v; HSID: v", "HSID: v\nSID: v\nSAPISID: v"). The pair
// before it is the last one the scan passed, whose value ends at `listing_end` (-1: none). A Windows
// account ("User SID: S-1-5-21-...") and a network ("Wi-Fi SSID: Home") stand in no listing.
ListedCookie listed_shared_cookie(Splicer& out, qsizetype start, qsizetype v, qsizetype listing_end) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    ListedCookie listed;
    qsizetype e = v;
    while (e < n && is_cookie_value_unit(p[e])) ++e;
    listed.value_end = e;
    if (e == v || windows_account_id_at(p, v, n)) {
        if (e == n) out.reached_end(start);
        return listed;
    }
    qsizetype from = -1;  // the start of what made it a cookie
    if (listing_end >= 0 && listing_end < start && redaction_detail::listing_separator_before(p, listing_end, start) == listing_end) {
        from = listing_end;
    } else {
        qsizetype k = start;
        while (k > 0 && is_blank_unit(p[k - 1])) --k;
        if (k >= 8 && p[k - 1] == u':' && spells(p, k - 8, "cookies") && !word_before(p, k - 8)) from = k - 8;
    }
    const qsizetype context = from >= 0 ? from : start;
    if (e == n || v + 4 > n) out.reached_end(context);  // the value may yet turn out a Windows account's
    if (from < 0) {
        bool reached = false;
        const qsizetype next = redaction_detail::listing_separator_after(p, e, n, &reached);
        if (reached) out.reached_end(context);
        if (next >= 0 && redaction_detail::cookie_colon_pair_at(p, next, n, &reached)) from = start;
        if (reached) out.reached_end(context);
    }
    listed.match_start = from;
    return listed;
}

// A session cookie's value in any text, the name, a whole run of key characters, kept:
//   NAME=value, NAME="value"        a cookie list without its header, a jar's dump
//   NAME: value, "NAME": "value"    a colon pair, a member of an object
//   <tab>NAME<tab>value              a line of a cookie jar (cookies.txt), also with the tabs
//                                    written as escapes in a JSON string
// A quote (escaped or not) may open the value; the value ends at white space, ';', ',', quotes and
// '\\'. In JSON text a double quote opens a value only after a name in double quotes.
void mask_session_cookies(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    const bool json = out.json_text();
    const QStringView mask(REDACTION_MASK.data(), static_cast<qsizetype>(REDACTION_MASK.size()));
    qsizetype resume = 0;  // end of the last match: no name starts before it
    qsizetype listing_end = -1;  // the end of the last colon pair's value that a listing may go on from
    qsizetype s = 0;
    while ((s = find_any<5>(p, s, n, {u'=', u':', u'\t', u'\\', u'%'})) < n) {
        if (p[s] == u'%') {
            // URL-encoded ("SAPISID%3D...", "Cookie%3A%20..."), diagnostics_redaction_cookies.cpp.
            const redaction_detail::EncodedCookie encoded = redaction_detail::encoded_cookie_at(p, n, s, resume);
            if (encoded.open_from < n) out.reached_end(encoded.open_from);
            if (encoded.mask.to > encoded.mask.from) {
                out.replace(encoded.mask.from, encoded.mask.to, REDACTION_MASK, encoded.mask.match_start, encoded.mask.match_end);
                resume = encoded.mask.to;
            }
            s = encoded.next;
            continue;
        }
        const CookieName name = cookie_name_before(p, n, s, resume);
        if (name.start < 0) {
            ++s;
            continue;
        }
        qsizetype v = name.value;
        if (p[s] == u':') {
            while (v < n && is_blank_unit(p[v])) ++v;
        }
        if (name.shared) {
            const ListedCookie listed = listed_shared_cookie(out, name.start, v, listing_end);
            if (listed.value_end > v && !windows_account_id_at(p, v, n)) listing_end = listed.value_end;
            if (listed.match_start >= 0 && QStringView(p + v, listed.value_end - v) != mask) {
                out.replace(v, listed.value_end, REDACTION_MASK, listed.match_start, listed.value_end);
                resume = s = listed.value_end;
            } else {
                ++s;
            }
            continue;
        }
        const bool plain_pair = p[s] == u':' && !name.quoted;  // "HSID: v", perhaps part of a listing
        if (!name.jar_line) {
            bool reached = false;
            const qsizetype escaped_quote = escaped_quote_length(p, v, n, &reached);
            if (reached) out.reached_end(name.start);
            if (v < n && is_quote(p[v])) {
                if (json && p[v] == u'"' && !name.member) {
                    ++s;  // the quote ends the JSON string that holds the name
                    continue;
                }
                ++v;
            } else if (escaped_quote > 0) {
                v += escaped_quote;
            } else if (json && name.member) {
                ++s;  // a member's value other than a text
                continue;
            }
        }
        qsizetype e = v;
        while (e < n && is_cookie_value_unit(p[e])) ++e;
        if (e == n) out.reached_end(name.start);
        // A plain colon pair's value is where a listing may go on ("HSID: v; SID: v").
        if (plain_pair && e > v && !is_quote(p[v - 1]) && !windows_account_id_at(p, v, n)) listing_end = e;
        if (e == v || QStringView(p + v, e - v) == mask) {
            s = e > s + 1 ? e : s + 1;
            continue;
        }
        out.replace(v, e, REDACTION_MASK, name.start, e);
        resume = s = e;
    }
}

// ---- rule 4: values named by a neighbouring member ---------------------------------------------

// {"name": "<name>", "value": "<value>"} in any order and quoting (diagnostics_redaction_named.cpp):
// where the name names a secret, the value's text is masked inside its quotes.
void mask_named_values(Splicer& out) {
    const redaction_detail::NamedValueScan scan = redaction_detail::find_named_values(out.data(), out.size(), out.json_text());
    qsizetype done = 0;
    for (const redaction_detail::Span& text : scan.masks) {
        if (text.start < done) continue;  // inside a text masked already
        out.replace(text.start, text.end, REDACTION_MASK);
        done = text.end;
    }
    // Overlapping stretches are noted as one, so a position inside any of them is found inside.
    redaction_detail::Span stretch{0, -1};
    for (const redaction_detail::Span& next : scan.stretches) {
        if (next.start < stretch.end) {
            stretch.end = std::max(stretch.end, next.end);
            continue;
        }
        out.examined(stretch.start, stretch.end);
        stretch = next;
    }
    out.examined(stretch.start, stretch.end);
    if (scan.open_from < out.size()) out.reached_end(scan.open_from);
}

// ---- rules 5 to 7: vendor API keys --------------------------------------------------------------

qsizetype key_run_end(const Unit* p, qsizetype from, qsizetype n) {
    while (from < n && is_key_unit(p[from])) ++from;
    return from;
}

// "AIza" and at least 20 key characters, anywhere.
void mask_google_api_keys(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype i = 0;
    while ((i = find_unit(p, i, n, u'A')) + 4 <= n) {
        if (p[i + 1] != u'I' || p[i + 2] != u'z' || p[i + 3] != u'a') {
            ++i;
            continue;
        }
        const qsizetype end = key_run_end(p, i + 4, n);
        if (end == n) out.reached_end(i);
        // Another prefix inside a run that is too short has an even shorter run: skip the run.
        if (end - (i + 4) >= 20) out.replace(i + 4, end, REDACTION_MASK, i, end);
        i = end;
    }
    if (i < n) out.reached_end(i);  // a prefix cut short by the end of the text
}

// Whether the text at `from` starts with a key's kind and version: lower-case letters, digits and
// a hyphen ("api03-"). Looks no further than the first character that is no letter or digit.
bool versioned_kind_at(Splicer& out, qsizetype candidate, qsizetype from) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype k = from;
    while (k < n && p[k] >= u'a' && p[k] <= u'z') ++k;
    const qsizetype digits = k;
    while (k < n && p[k] >= u'0' && p[k] <= u'9') ++k;
    if (k == n) out.reached_end(candidate);
    return k > digits && digits > from && k < n && p[k] == u'-';
}

// "sk-ant-" and at least 8 key characters, at a word start; glued to a preceding word character
// ("Overloaded0sk-ant-api03-...") when the key carries its kind and version ("api03-").
void mask_anthropic_api_keys(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype resume = 0;
    qsizetype d = 0;  // the hyphen after "sk"
    while ((d = find_unit(p, d, n, u'-')) < n) {
        const qsizetype start = d - 2;
        if (d + 4 >= n) {
            if (start >= resume) out.reached_end(start);
            break;
        }
        if (start < resume || p[start] != u's' || p[start + 1] != u'k' || p[d + 1] != u'a' ||
            p[d + 2] != u'n' || p[d + 3] != u't' || p[d + 4] != u'-') {
            ++d;
            continue;
        }
        if (word_before(p, start) && !versioned_kind_at(out, start, d + 5)) {
            ++d;
            continue;
        }
        const qsizetype end = key_run_end(p, d + 5, n);
        if (end == n) out.reached_end(start);
        if (end - (d + 5) >= 8) {
            out.replace(d + 5, end, REDACTION_MASK, start, end);
            resume = d = end;
        } else {
            ++d;
        }
    }
}

// The length of the key kind ("proj-", "svcacct-", "admin-") that the body of an OpenAI key at `body`
// starts with, or 0. A key that names its kind is a key even glued to a word.
qsizetype openai_kind_at(Splicer& out, qsizetype candidate, qsizetype body) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    for (const std::string_view kind : {std::string_view("proj-"), std::string_view("svcacct-"), std::string_view("admin-")}) {
        const auto length = static_cast<qsizetype>(kind.size());
        const qsizetype there = std::min(length, n - body);
        bool same = true;
        for (qsizetype k = 0; k < there && same; ++k) same = p[body + k] == static_cast<Unit>(kind[static_cast<size_t>(k)]);
        if (same && there == length) return length;
        if (same) out.reached_end(candidate);  // the kind cut short by the end of the text
    }
    return 0;
}

// Whether [from, to) holds a letter and a digit: a glued key's random part after its kind does,
// a word or a number ("risk-admin-approved", "risk-admin-2024") does not.
bool holds_letter_and_digit(const Unit* p, qsizetype from, qsizetype to) {
    bool letter = false;
    bool digit = false;
    for (qsizetype k = from; k < to; ++k) {
        letter = letter || is_ascii_letter(p[k]);
        digit = digit || (p[k] >= u'0' && p[k] <= u'9');
    }
    return letter && digit;
}

// "sk-" and at least 8 key characters ending at a word boundary (the longest such), at a word start;
// glued to a preceding word character when the key names its kind and holds a letter and a digit
// after it.
void mask_openai_api_keys(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype resume = 0;
    // A glued key without a digit fails, and so does every glued one later in the same run (its key
    // lies inside that one's); a later key at a word start in the run may still match.
    qsizetype glued_fail_until = 0;
    qsizetype d = 0;  // the hyphen after "sk"
    while ((d = find_unit(p, d, n, u'-')) < n) {
        const qsizetype start = d - 2;
        if (start < resume || p[start] != u's' || p[start + 1] != u'k') {
            ++d;
            continue;
        }
        const qsizetype body = d + 1;
        const bool glued = word_before(p, start);
        const qsizetype kind = glued && d >= glued_fail_until ? openai_kind_at(out, start, body) : 0;
        if (glued && kind == 0) {
            ++d;
            continue;
        }
        const qsizetype run_end = key_run_end(p, body, n);
        if (run_end == n) out.reached_end(start);
        // Between two key characters there is a boundary where exactly one of them is a hyphen;
        // at the end of the run it depends on the character that follows.
        qsizetype end = -1;
        if (run_end - body >= 8) {
            if ((p[run_end - 1] != u'-') != word_at(p, n, run_end)) {
                end = run_end;
            } else {
                for (qsizetype e = run_end - 1; e >= body + 8; --e) {
                    if ((p[e - 1] == u'-') != (p[e] == u'-')) {
                        end = e;
                        break;
                    }
                }
            }
        }
        if (end >= 0 && glued && !holds_letter_and_digit(p, body + kind, end)) {
            glued_fail_until = run_end;
            ++d;
            continue;
        }
        if (end >= 0) {
            out.replace(body, end, REDACTION_MASK, start, end);
            resume = end;
        }
        // A later "sk-" inside the same run would need a boundary beyond the one just found (or
        // beyond one that does not exist): no candidate is left before the run's end.
        d = run_end > d ? run_end : d + 1;
    }
}

// ---- rule 8: credentials in query strings -------------------------------------------------------

void mask_query_credentials(Splicer& out) {
    static constexpr std::string_view kNames[] = {
        "access_token=", "authorization=", "auth=", "id_token=", "token=", "key="};
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype i = 0;
    while ((i = find_either(p, i, n, u'?', u'&')) < n) {
        qsizetype value = -1;
        for (const std::string_view name : kNames) {
            const auto length = static_cast<qsizetype>(name.size());
            if (n - (i + 1) >= length && spells(p, i + 1, name)) {
                value = i + 1 + length;
                break;
            }
        }
        if (value < 0) {
            if (n - (i + 1) < 14) out.reached_end(i);  // a name cut short by the end of the text
            ++i;
            continue;
        }
        qsizetype end = value;
        while (end < n && is_query_value_unit(p[end])) ++end;
        if (end == n) out.reached_end(i);
        if (end == value) {
            ++i;
            continue;
        }
        out.replace(value, end, REDACTION_MASK, i, end);
        i = end;
    }
}

// ---- rule 9: passwords in URLs ------------------------------------------------------------------

// A user name or password of a URL: no white space, no '/', '?', '#', '@', and no double quote (which
// ends a quoted address).
inline bool is_url_user_unit(Unit c) {
    return !is_space_unit(c) && c != u'/' && c != u'?' && c != u'#' && c != u'@' && c != u':' && c != u'"';
}

// "://", a user name (may be empty), ':' and a password up to the '@' that ends the user part.
void mask_url_passwords(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype i = 0;
    while ((i = find_unit(p, i, n, u':')) < n) {
        if (n - i < 3) {
            out.reached_end(i);  // a "://" cut short by the end of the text
            break;
        }
        if (p[i + 1] != u'/' || p[i + 2] != u'/') {
            ++i;
            continue;
        }
        qsizetype colon = i + 3;
        while (colon < n && is_url_user_unit(p[colon])) ++colon;
        if (colon == n) out.reached_end(i);
        if (colon == n || p[colon] != u':') {
            i = colon;  // no later "://" starts inside the user name
            continue;
        }
        qsizetype at = colon + 1;
        while (at < n && (is_url_user_unit(p[at]) || p[at] == u':')) ++at;
        if (at == n) out.reached_end(i);
        if (at == n || p[at] != u'@' || at == colon + 1) {
            ++i;
            continue;
        }
        out.replace(colon + 1, at, REDACTION_MASK, i, at);
        i = at;
    }
}

// ---- JSON members in text -----------------------------------------------------------------------

// The text of a JSON string's content p[from, to), escapes decoded.
QString json_string_text(const Unit* p, qsizetype from, qsizetype to) {
    QString text;
    text.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        if (p[i] != u'\\' || i + 1 >= to) {
            text += QChar(p[i]);
            continue;
        }
        const Unit c = p[++i];
        switch (c) {
            case u'n': text += QLatin1Char('\n'); break;
            case u'r': text += QLatin1Char('\r'); break;
            case u't': text += QLatin1Char('\t'); break;
            case u'b': text += QLatin1Char('\b'); break;
            case u'f': text += QLatin1Char('\f'); break;
            case u'u': {
                bool ok = i + 4 < to;
                const ushort code = ok ? QStringView(p + i + 1, 4).toUShort(&ok, 16) : 0;
                if (ok) {
                    text += QChar(code);
                    i += 4;
                } else {
                    text += QChar(c);
                }
                break;
            }
            default: text += QChar(c);
        }
    }
    return text;
}

// The end of the JSON value that starts at `v` (a string, an object or array with everything in
// it, or a literal up to the next delimiter); `reached` tells that the text ended first.
qsizetype json_value_end(const Unit* p, qsizetype v, qsizetype n, bool* reached) {
    *reached = false;
    const auto string_end = [&](qsizetype j, bool stop_at_line_break) {
        while (j < n && p[j] != u'"') {
            if (stop_at_line_break && is_line_break(p[j])) return j;
            j += (p[j] == u'\\' && j + 1 < n) ? 2 : 1;
        }
        return j;
    };
    if (p[v] == u'"') {
        const qsizetype j = string_end(v + 1, true);
        if (j >= n) {
            *reached = true;
            return n;
        }
        return p[j] == u'"' ? j + 1 : j;
    }
    if (p[v] == u'{' || p[v] == u'[') {
        int depth = 0;
        for (qsizetype j = v; j < n; ++j) {
            const Unit c = p[j];
            if (c == u'"') {
                j = string_end(j + 1, false);
                if (j >= n) break;
            } else if (c == u'{' || c == u'[') {
                ++depth;
            } else if ((c == u'}' || c == u']') && --depth == 0) {
                return j + 1;
            }
        }
        *reached = true;
        return n;
    }
    qsizetype j = v;
    while (j < n && p[j] != u',' && p[j] != u'}' && p[j] != u']' && !is_space_unit(p[j])) ++j;
    *reached = j == n;
    return j;
}

// A member `"key": value` whose key names a secret (as for JSON values) gets "<REDACTED>" as its
// value, whatever the value was. Keys are found without tracking where strings begin: in JSON text
// two quotes followed by a colon always enclose a key, so the scan holds even when the text starts
// in the middle of a document.
void mask_json_members(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype q0 = find_unit(p, i, n, u'"');
        if (q0 == n) break;
        qsizetype j = q0 + 1;
        while (j < n && p[j] != u'"' && !is_line_break(p[j])) j += (p[j] == u'\\' && j + 1 < n) ? 2 : 1;
        if (j >= n) {
            out.reached_end(q0);
            break;
        }
        if (p[j] != u'"') {
            out.examined(q0, j);
            i = j;  // a line break: no key
            continue;
        }
        qsizetype k = j + 1;
        while (k < n && is_space_unit(p[k])) ++k;
        if (k == n) {
            out.reached_end(q0);
            break;
        }
        if (p[k] != u':') {
            out.examined(q0, j);
            i = j;  // the closing quote may open the next string
            continue;
        }
        if (!is_sensitive_json_key(to_utf8(json_string_text(p, q0 + 1, j)))) {
            out.examined(q0, k + 1);
            i = k + 1;
            continue;
        }
        qsizetype v = k + 1;
        while (v < n && is_space_unit(p[v])) ++v;
        if (v == n) {
            out.reached_end(q0);
            break;
        }
        bool reached = false;
        const qsizetype e = json_value_end(p, v, n, &reached);
        if (reached) out.reached_end(q0);
        if (e > v && QStringView(p + v, e - v) != QStringView(kJsonMask.data(), static_cast<qsizetype>(kJsonMask.size()))) {
            out.replace(v, e, kJsonMask, q0, e);
        } else {
            out.examined(q0, e > v ? e : v + 1);
        }
        i = e > v ? e : v + 1;
    }
}

// ---- JSON values --------------------------------------------------------------------------------

Json sanitize(const Json& value, bool key_is_sensitive) {
    if (key_is_sensitive) return Json("<REDACTED>");
    switch (value.type()) {
        case Json::value_t::object: {
            Json out = Json::object();
            auto& members = out.get_ref<Json::object_t&>();
            members.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it) {
                // The source keys are unique, so members go straight to the end of the ordered map.
                members.emplace_back(it.key(), sanitize(it.value(), is_sensitive_json_key(it.key())));
            }
            return out;
        }
        case Json::value_t::array: {
            Json out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            items.reserve(value.size());
            // Items inherit the array's key, which is not sensitive here.
            for (const Json& item : value) items.push_back(sanitize(item, false));
            return out;
        }
        case Json::value_t::string: {
            const auto& utf8 = value.get_ref<const std::string&>();
            const QString text = from_utf8(utf8);
            const QString masked = redact_sensitive_text(text);
            if (masked.isSharedWith(text)) return value;
            return Json(to_utf8(masked));
        }
        default:
            return value;
    }
}

}  // namespace

namespace redaction_detail {

QString run_passes(const QString& text, PassRun& run) {
    static constexpr void (*kTextRules[TEXT_PASS_COUNT])(Splicer&) = {
        mask_scheme_tokens,   mask_credential_values,  mask_session_cookies, mask_named_values,      mask_google_api_keys,
        mask_anthropic_api_keys, mask_openai_api_keys, mask_query_credentials, mask_url_passwords};
    const int passes = TEXT_PASS_COUNT + (run.json_members ? 1 : 0);
    if (run.records) run.records->resize(static_cast<size_t>(passes));
    // The rules alternate between two buffers, so a long text costs two allocations, not six.
    QString own[2];
    QString* buffers = run.scratch ? run.scratch : own;
    const QString* current = &text;
    qsizetype size = text.size();  // how much of *current the next pass reads
    for (int k = 0; k < passes; ++k) {
        if (k == TEXT_PASS_COUNT) {
            run.before_json = *current;
            run.before_json_size = size;
        }
        QString& target = current == &buffers[0] ? buffers[1] : buffers[0];
        PassRecord* record = run.records ? &(*run.records)[static_cast<size_t>(k)] : nullptr;
        Splicer out(QStringView(*current).first(size), target, record);
        out.set_json_text(run.json_members);
        if (k < TEXT_PASS_COUNT) {
            kTextRules[k](out);
        } else {
            mask_json_members(out);
        }
        if (out.finish()) {
            current = &target;
            size = target.size();
        }
        if (record && run.final_part_only) size = map_through(*record, record->open_from);
    }
    if (!run.json_members) {
        run.before_json = *current;
        run.before_json_size = size;
    }
    run.size = size;
    return *current;
}

qsizetype map_through(const PassRecord& record, qsizetype pos) {
    const auto& all = record.replacements;
    // The last replacement that starts before `pos`.
    auto it = std::upper_bound(all.begin(), all.end(), pos,
                               [](qsizetype value, const Replacement& r) { return value <= r.from; });
    if (it == all.begin()) return pos;
    const Replacement& r = *(it - 1);
    return pos < r.to ? r.out_from : pos - r.to + r.out_to;
}

bool inside_match(const PassRecord& record, qsizetype pos) {
    const auto& all = record.replacements;
    auto it = std::upper_bound(all.begin(), all.end(), pos,
                               [](qsizetype value, const Replacement& r) { return value <= r.match_start; });
    if (it != all.begin() && pos < (it - 1)->match_end) return true;
    const auto& spans = record.examined;
    auto span = std::upper_bound(spans.begin(), spans.end(), pos, [](qsizetype value, const Span& s) { return value <= s.start; });
    return span != spans.begin() && pos < (span - 1)->end;
}

qsizetype settled_from(QStringView text) {
    const auto* p = reinterpret_cast<const Unit*>(text.utf16());
    bool other_after = false;  // a character other than white space lies to the right
    bool in_gap = false;       // white space with such a character to its right
    int gaps = 0;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (is_space_unit(p[i])) {
            if (other_after) in_gap = true;
        } else {
            if (in_gap && ++gaps == 2) return i;
            in_gap = false;
            other_after = true;
        }
    }
    return -1;
}

}  // namespace redaction_detail

QString redact_sensitive_text(const QString& text) {
    if (text.isEmpty()) return text;
    redaction_detail::PassRun run;
    return redaction_detail::run_passes(text, run);
}

QString redact_sensitive_json_text(const QString& text) {
    if (text.isEmpty()) return text;
    redaction_detail::PassRun run;
    run.json_members = true;
    return redaction_detail::run_passes(text, run);
}

QString mask_sensitive_json_members(const QString& text) {
    if (text.isEmpty()) return text;
    QString target;
    Splicer out(text, target, nullptr);
    mask_json_members(out);
    return out.finish() ? target : text;
}

bool is_sensitive_json_key(std::string_view key_utf8) {
    std::string lowered;
    lowered.reserve(key_utf8.size());
    bool ascii = true;
    for (const char c : key_utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        lowered.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (!ascii) lowered = to_utf8(from_utf8(key_utf8).toLower());
    for (const std::string_view word : SENSITIVE_JSON_KEY_WORDS) {
        if (lowered.find(word) != std::string::npos) return true;
    }
    return false;
}

Json safe_json_value(const Json& value, const QString& key) {
    return sanitize(value, is_sensitive_json_key(to_utf8(key)));
}

}  // namespace vorlenta
