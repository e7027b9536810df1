// Rule 1: an authorization scheme word, "Bearer" or "SAPISIDHASH", and the token after it.

#include "core/diagnostics/diagnostics_redaction_rules.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>

namespace vorlenta::redaction_detail {

namespace {

constexpr std::u16string_view kBearerMasked = u"Bearer <REDACTED>";
constexpr std::u16string_view kSapisidhashMasked = u"SAPISIDHASH <REDACTED>";

// The characters of a bearer token: ASCII letters, digits and . _ ~ + - / =
inline bool is_bearer_token_unit(Unit c) {
    return is_ascii_alnum(c) || c == u'.' || c == u'_' || c == u'~' || c == u'+' || c == u'-' || c == u'/' ||
           c == u'=';
}

// A run of bearer token characters long enough to pass for a word cannot be told from prose by its
// length alone; a shorter run counts as a token only when it holds something other than letters.
constexpr qsizetype kLetterOnlyTokenMin = 20;
// Shorter than this, a run is a word or a number of prose ("the bearer 2nd"), not a token.
constexpr qsizetype kShortTokenMin = 4;
// A run without letters is a number of prose ("bearer 3.50", "bearer 10-15", "bearer 2021-2022") unless
// it holds this many digits in a row ("Bearer 98765432.10").
constexpr qsizetype kDigitTokenMin = 8;


// The length of the scheme word ("Bearer" or "SAPISIDHASH", any case) that starts at `i`, or 0.
qsizetype scheme_at(const Unit* p, qsizetype i, qsizetype n) {
    if (n - i >= 6 && same_letter(p[i], 'b') && spells(p, i + 1, "earer")) return 6;
    if (n - i >= 11 && spells(p, i, "sapisidhash")) return 11;
    return 0;
}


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

// Whether [j, e) is a number and a unit of one or two letters ("5187km", "12kg").
bool is_measure(const Unit* p, qsizetype j, qsizetype e) {
    qsizetype k = j;
    while (k < e && p[k] >= u'0' && p[k] <= u'9') ++k;
    const qsizetype letters = e - k;
    if (k == j || letters < 1 || letters > 2) return false;
    for (; k < e; ++k) {
        if (!is_ascii_letter(p[k])) return false;
    }
    return true;
}

// Whether a run of token characters [j, e) after a scheme word is a token, judged without the
// periods that end it (a sentence's full stop): at least 20 characters; or, where the scheme word is
// no noun, at least 4 that hold a letter and something else, where that is not a hyphenated word or
// an abbreviation, or 8 digits in a row and no letter; after a word of prose ("some bearer") no number
// with its unit ("5187km"). So "bearer immediately." and "bearer 2
// dollars" are prose, "Bearer tok1", "Bearer ya29.a0Af" and "Bearer 1234567890123456" tokens.
bool is_scheme_token(const Unit* p, qsizetype j, qsizetype e, bool noun, bool after_word) {
    while (e > j && p[e - 1] == u'.') --e;
    if (e - j >= kLetterOnlyTokenMin) return true;
    if (noun || e - j < kShortTokenMin) return false;
    if (after_word && is_measure(p, j, e)) return false;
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

// The words after which "bearer" is a noun ("the bearer", "its bearer", "these bearer", "each bearer").
constexpr std::string_view kDeterminers[] = {"the", "an", "a", "its", "his", "her", "their", "our", "your", "my",
                                             "this", "that", "these", "those", "each", "every", "any"};

}  // namespace

bool is_determiner(const Unit* p, qsizetype from, qsizetype to) {
    for (const std::string_view article : kDeterminers) {
        if (to - from == static_cast<qsizetype>(article.size()) && spells(p, from, article)) return true;
    }
    return false;
}

namespace {

// In JSON text, whether the two units before `pos` are an escaped line break or tab ("\\n", "\\r",
// "\\t"), which stands for white space.
bool escaped_break_letter_before(const Unit* p, qsizetype pos) {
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
        } else if (json && escaped_break_letter_before(p, word_end)) {
            word_end -= 2;
        } else {
            break;
        }
    }
    if (word_end == i) return -1;
    for (const std::string_view article : kDeterminers) {
        const qsizetype start = word_end - static_cast<qsizetype>(article.size());
        if (start < 0 || !spells(p, start, article)) continue;
        if (!word_before(p, start) || (json && escaped_break_letter_before(p, start))) return start;
    }
    return -1;
}

}  // namespace

// A scheme word, blanks and a token (is_scheme_token; a header name is never one). Scheme words
// repeated before the token belong to the match ("Bearer Bearer abc1"), so the token never stays
// behind a masked scheme word. Nothing here crosses a line end.
void mask_scheme_tokens(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype resume = 0;
    qsizetype t = 0;
    // "Bearer" is found by its first three letters, "SAPISIDHASH" by its third to fifth (the first
    // can be a long s, and so can the fifth).
    while ((t = find_either_triple(p, t, n, 0x20, u'b', u'e', u'a', u'p', u'i', u's', 0x017F)) < n) {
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
        // "bearer" after a word of prose and a blank ("some bearer 5187km away").
        const bool after_word = i >= 2 && is_blank_unit(p[i - 1]) && is_ascii_letter(p[i - 2]);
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
            if (e > j && is_scheme_token(p, j, e, noun, after_word) && !is_header_name(out, i, j, e) && !is_cookie_name_run(p, j, e)) end = e;
            const qsizetype word = scheme_at(p, j, n);
            if (word > 0 && j + word == n) out.reached_end(i);
            if (word == 0 || j + word == n || !is_blank_unit(p[j + word])) break;
            pos = j + word;
        }
        if (end < 0) {
            // A scan that started after the article would read the scheme word differently.
            if (noun) {
                out.examined(article, i + length);
            } else if (after_word) {
                out.examined(i - 2, i + length);
            }
            ++t;
            continue;
        }
        out.replace(i, end, length == 6 ? kBearerMasked : kSapisidhashMasked);
        resume = t = end;
    }
}

}  // namespace vorlenta::redaction_detail
