#pragma once
// Inside the redaction: the rules as passes over a text, with an optional record of what each pass
// matched, which lets a long text be masked window by window (diagnostics_redaction_stream.cpp).

#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VORLENTA_REDACTION_SSE2 1
#endif

namespace vorlenta::redaction_detail {

// One match of a pass: the whole match and the part of it that became a mask, in the pass's input,
// and the mask in the pass's output.
struct Replacement {
    qsizetype match_start = 0;
    qsizetype match_end = 0;
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype out_from = 0;
    qsizetype out_to = 0;
    std::u16string_view with;  // the mask (a constant of the rules)
};

struct Span {
    qsizetype start = 0;
    qsizetype end = 0;
};

struct PassRecord {
    std::vector<Replacement> replacements;  // in text order, not overlapping
    // Stretches a pass examined as one candidate without a match, where a scan starting inside
    // would see the text differently (the JSON member rule pairs quotes this way); in text order.
    std::vector<Span> examined;
    // The earliest start of a candidate whose examination ran into the end of the text: with more
    // text it might have matched, or matched further. The length of the text when there is none.
    qsizetype open_from = 0;
};

// The text rules, each over the same text; the JSON member rule, when asked, over their output.
inline constexpr int TEXT_PASS_COUNT = 9;

// How run_passes runs, and what it gives back beside its output.
struct PassRun {
    bool json_members = false;
    // One record per text pass afterwards (in the input's positions), when given.
    std::vector<PassRecord>* records = nullptr;
    // With records: the output counts as final only up to where a pass began a candidate that ran
    // into the end of the input, and the JSON member rule reads no further. This is what a window of
    // a longer text needs: what follows such a candidate may still change with more text.
    bool final_part_only = false;
    // When given, the passes write into these two strings (capacity kept from call to call) instead
    // of new ones; the caller lets go of the results before it passes the same scratch again.
    QString* scratch = nullptr;
    // Out, with records: the text rules' masks applied together (from the input's positions to those
    // of the text as the JSON member rule got it) and the JSON member rule's record.
    PassRecord together;
    PassRecord json;
    // Out: the text as the JSON member rule got it (the output, without that rule), and how much of
    // it and of the output is final.
    QString before_json;
    qsizetype before_json_size = 0;
    qsizetype size = 0;
};

QString run_passes(const QString& text, PassRun& run);

// Where position `pos` of a pass's input lies in its output: a position inside a mask goes to the
// mask's start.
qsizetype map_through(const PassRecord& record, qsizetype pos);

// Whether a match of the pass, or a stretch it examined, holds `pos` strictly inside it.
bool inside_match(const PassRecord& record, qsizetype pos);

// The largest position from which the rest of the text holds two runs of white space between other
// characters (-1 when there is none). A candidate of the text rules that began earlier and runs
// over white space and at most one more word can then no longer be running at the end of the text;
// the longer scans (to the end of a line or of a quoted value, along a chain of scheme words or a
// list of cookies, through a JSON value) say so themselves (PassRecord::open_from).
qsizetype settled_from(QStringView text);

// White space of a code unit outside ASCII (diagnostics_redaction.cpp).
bool is_wide_space_unit(char16_t c);

// Whether the unit is white space; the ASCII ones answered here, as the scans ask for every unit.
inline bool is_space_unit(char16_t c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    return is_wide_space_unit(c);
}

inline bool is_quote(char16_t c) {
    return c == u'"' || c == u'\'';
}
inline bool is_line_break(char16_t c) {
    return c == u'\n' || c == u'\r';
}

// Case-insensitive comparison of one unit with a lower-case ASCII pattern character. Besides the
// ASCII pair, Unicode case folding joins KELVIN SIGN with 'k' and LONG S with 's'.
inline bool same_letter(char16_t c, char pattern) {
    const auto lower = static_cast<char16_t>(pattern);
    if (lower < u'a' || lower > u'z') return c == lower;
    if ((c | 0x20) == lower) return true;
    return (lower == u'k' && c == 0x212A) || (lower == u's' && c == 0x017F);
}

// Whether p[at, at + word.size()) spells `word` (lower-case ASCII) in any case.
inline bool spells(const char16_t* p, qsizetype at, std::string_view word) {
    for (size_t i = 0; i < word.size(); ++i) {
        if (!same_letter(p[at + static_cast<qsizetype>(i)], word[i])) return false;
    }
    return true;
}

// The first index in [from, n) whose unit is one of `units`, or n. The number of units is fixed at
// compile time, so each search compares with no more than it needs.
template <size_t N>
inline qsizetype find_any(const char16_t* p, qsizetype from, qsizetype n, const std::array<char16_t, N>& units) {
    qsizetype i = from;
#ifdef VORLENTA_REDACTION_SSE2
    __m128i wanted[N];
    for (size_t k = 0; k < N; ++k) wanted[k] = _mm_set1_epi16(static_cast<short>(units[k]));
    const auto hits = [&](__m128i x) {
        __m128i any = _mm_cmpeq_epi16(x, wanted[0]);
        for (size_t k = 1; k < N; ++k) any = _mm_or_si128(any, _mm_cmpeq_epi16(x, wanted[k]));
        return any;
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i hx = hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        const __m128i hy = hits(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)));
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(hx)) |
                          (static_cast<uint32_t>(_mm_movemask_epi8(hy)) << 16);
        if (mask != 0) return i + (std::countr_zero(mask) >> 1);
    }
#endif
    for (; i < n; ++i) {
        if (std::find(units.begin(), units.end(), p[i]) != units.end()) return i;
    }
    return n;
}

// The first index in [from, n) whose unit is `a` or `b`, or n.
inline qsizetype find_either(const char16_t* p, qsizetype from, qsizetype n, char16_t a, char16_t b) {
    return find_any<2>(p, from, n, {a, b});
}

// Whether p[r, s) is the name of one of Google's session cookies (case-sensitive).
bool is_session_cookie_name(const char16_t* p, qsizetype r, qsizetype s);

// What the name/value rule finds in a text: the texts to mask and the stretches its candidates
// read, each in text order, and the earliest candidate that ran into the end of the text (the
// text's length when none did).
struct NamedValueScan {
    std::vector<Span> masks;
    std::vector<Span> stretches;
    qsizetype open_from = 0;
};

NamedValueScan find_named_values(const char16_t* p, qsizetype n, bool json);

// What the URL-encoded cookie rule finds at one candidate: the mask ([from, to) becomes the mask,
// the match spans [match_start, match_end); none when to == from), where the search goes on, and
// the candidate's start when its reading ran into the end of the text (else the text's length).
struct FoundMask {
    qsizetype match_start = 0;
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype match_end = 0;
};

struct EncodedCookie {
    FoundMask mask;
    qsizetype next = 0;
    qsizetype open_from = 0;
};

// URL-encoded cookies (diagnostics_redaction_cookies.cpp), a candidate at the '%' at `at` whose name
// starts no earlier than `lo`: a session cookie's value after "%3D" ("SAPISID%3D...%3B%20HSID%3D..."),
// and the whole value of an encoded Cookie or Authorization header ("Cookie%3A%20PREF%3Df1%3B...").
EncodedCookie encoded_cookie_at(const char16_t* p, qsizetype n, qsizetype at, qsizetype lo);

// Whether a Windows account's identifier starts at `at` ("S-1-5-21-..."): a value that a session
// cookie's colon pair never has.
bool windows_account_id_at(const char16_t* p, qsizetype at, qsizetype n);

// Whether a colon pair of a session cookie, "NAME: value", starts at `at`, with a value that is no
// Windows account's identifier (its name a whole run of ASCII letters, digits, '_' and '-');
// `reached` tells that the reading ran into the end of the text.
bool cookie_colon_pair_at(const char16_t* p, qsizetype at, qsizetype n, bool* reached);

// The separator of two cookies of a listing that ends at `end` and starts no earlier than `lo`:
// blanks, then ';' or one line break (also written as an escape, "\\n", "\\r\\n"), then blanks.
// Its start, or -1.
qsizetype listing_separator_before(const char16_t* p, qsizetype lo, qsizetype end);
// The same separator starting at `from`: its end, or -1; `reached` as above.
qsizetype listing_separator_after(const char16_t* p, qsizetype from, qsizetype n, bool* reached);

}  // namespace vorlenta::redaction_detail
