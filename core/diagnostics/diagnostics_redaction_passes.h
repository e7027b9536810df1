#pragma once
// Inside the redaction: the rules as passes over a text, with an optional record of what each pass
// matched, which lets a long text be masked window by window (diagnostics_redaction_stream.cpp).

#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <utility>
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

#ifdef VORLENTA_REDACTION_SSE2
// The 16 units at p + at as bytes, narrowed as _mm_packs_epi16 does (signed saturation): an ASCII unit
// stays itself, a unit from 0x80 to 0x7FFF becomes 0x7F and one from 0x8000 on a byte from 0x80 on.
// Equal units give equal bytes, so a search over the bytes finds every place a search over the
// units finds, 16 units per step instead of 8, and each place it finds is then read as units.
inline __m128i narrowed_units(const char16_t* p, qsizetype at) {
    return _mm_packs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 8)));
}

// One unit narrowed as narrowed_units narrows it, repeated over a vector.
inline __m128i narrowed_unit(char16_t c) {
    return _mm_packs_epi16(_mm_set1_epi16(static_cast<short>(c)), _mm_set1_epi16(static_cast<short>(c)));
}

// The first position from `block` whose bit is set in `mask` (one bit a unit) and that `holds`, or -1.
template <typename Holds>
inline qsizetype first_held(qsizetype block, uint32_t mask, const Holds& holds) {
    for (; mask != 0; mask &= mask - 1) {
        const qsizetype at = block + std::countr_zero(mask);
        if (holds(at)) return at;
    }
    return -1;
}

// The blocks of 16 units from `i` that end by `end`: the first place that `holds` among those that
// `places` gives for a block (one bit a unit), or -1 with `i` at the first unit no block read.
template <typename Places, typename Holds>
inline qsizetype first_held_in_blocks(qsizetype& i, qsizetype end, const Places& places, const Holds& holds) {
    for (; i + 16 <= end; i += 16) {
        const uint32_t mask = places(i);
        if (mask == 0) continue;
        if (const qsizetype at = first_held(i, mask, holds); at >= 0) return at;
    }
    return -1;
}
#endif

// The first index in [from, n) whose unit is one of `units`, or n. The number of units is fixed at
// compile time, so each search compares with no more than it needs.
template <size_t N>
inline qsizetype find_any(const char16_t* p, qsizetype from, qsizetype n, const std::array<char16_t, N>& units) {
    qsizetype i = from;
    const auto holds = [&](qsizetype at) { return std::find(units.begin(), units.end(), p[at]) != units.end(); };
#ifdef VORLENTA_REDACTION_SSE2
    __m128i wanted[N];
    for (size_t k = 0; k < N; ++k) wanted[k] = narrowed_unit(units[k]);
    const auto places = [&](qsizetype at) {
        const __m128i x = narrowed_units(p, at);
        __m128i any = _mm_cmpeq_epi8(x, wanted[0]);
        for (size_t k = 1; k < N; ++k) any = _mm_or_si128(any, _mm_cmpeq_epi8(x, wanted[k]));
        return static_cast<uint32_t>(_mm_movemask_epi8(any));
    };
    if (const qsizetype at = first_held_in_blocks(i, n, places, holds); at >= 0) return at;
#endif
    for (; i < n; ++i) {
        if (holds(i)) return i;
    }
    return n;
}

// The candidates of a pass that visits the units `units`, where a ':' or '=' matters only after white
// space, a quote, a character outside ASCII or a character of the pass's own: an ASCII letter that
// lower-cased is one of `kept` ("password=" ends in 'd'), and with `kept_upper` any upper-case one
// ("SID="). Every other ':' and '=' (most of a log line's: "10:00:12", "cpp:118", "https:") is passed
// over 16 units at a time, and the units found in one such block are handed out without reading it
// again. The first unit of the text is always a candidate; so is every unit of the last 15, where
// the pass's own checks decide.
template <size_t N, size_t K>
class SeparatorScan {
public:
    SeparatorScan(const char16_t* p, qsizetype n, const std::array<char16_t, N>& units, const std::array<char16_t, K>& kept,
                  bool kept_upper)
        : p_(p), n_(n), units_(units) {
#ifdef VORLENTA_REDACTION_SSE2
        for (size_t k = 0; k < N; ++k) wanted_[k] = _mm_set1_epi8(static_cast<char>(units[k]));
        for (char16_t c = 0; c < 0x80; ++c) {
            const bool own = std::find(kept.begin(), kept.end(), static_cast<char16_t>(c | 0x20)) != kept.end();
            matters_[c] = c < 0x21 || c == 0x7F || is_quote(c) || (kept_upper && c >= u'A' && c <= u'Z') || own;
        }
#else
        (void)kept;
        (void)kept_upper;
#endif
    }

    // The first candidate at or after `from`, or n.
    qsizetype next(qsizetype from) {
        if (from >= n_) return n_;
        if (from == 0) {
            if (is_unit(p_[0])) return 0;
            from = 1;
        }
        qsizetype i = from;
#ifdef VORLENTA_REDACTION_SSE2
        if (block_ >= 0 && from >= block_ && from < block_ + 16) {
            const uint32_t left = mask_ & ~((uint32_t{1} << (from - block_)) - 1);
            if (left != 0) return block_ + std::countr_zero(left);
            i = block_ + 16;
        }
        for (; i + 16 <= n_; i += 16) {
            const uint32_t mask = hits(i);
            if (mask != 0) {
                block_ = i;
                mask_ = mask;
                return i + std::countr_zero(mask);
            }
        }
#endif
        for (; i < n_; ++i) {
            if (is_unit(p_[i])) return i;
        }
        return n_;
    }

private:
    bool is_unit(char16_t c) const { return std::find(units_.begin(), units_.end(), c) != units_.end(); }

#ifdef VORLENTA_REDACTION_SSE2
    // The candidates among the 16 units at `at` (at > 0), one bit each: the units looked for, compared
    // as bytes (narrowed with signed saturation, so a unit from 0x80 on is none of them), less each
    // ':' or '=' after a unit that does not matter (matters_; every unit from 0x80 on does). Few units
    // of a block are looked for, so those are read one by one.
    uint32_t hits(qsizetype at) const {
        const __m128i x = _mm_packs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + at)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + at + 8)));
        uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(any_of(x, wanted_, std::make_index_sequence<N>{})));
        for (uint32_t left = mask; left != 0; left &= left - 1) {
            const qsizetype k = at + std::countr_zero(left);
            if (p_[k] != u':' && p_[k] != u'=') continue;
            const char16_t before = p_[k - 1];
            if (before < 0x80 && !matters_[before]) mask &= ~(uint32_t{1} << (k - at));
        }
        return mask;
    }

    template <size_t M, size_t... I>
    static __m128i any_of(__m128i x, const __m128i (&values)[M], std::index_sequence<I...>) {
        return (_mm_cmpeq_epi8(x, values[I]) | ...);
    }

    __m128i wanted_[N];
    // Whether a ':' or '=' after the ASCII unit matters: white space, a control unit, DEL, a quote,
    // an upper-case letter where asked, a letter of the pass's own in any case.
    std::array<bool, 0x80> matters_{};
    qsizetype block_ = -1;
    uint32_t mask_ = 0;
#endif
    const char16_t* p_;
    qsizetype n_;
    std::array<char16_t, N> units_;
};

// The first index i in [from, n) where p[i, i + 3) spells a, b, c (case-sensitive) within the first n
// units, or n.
inline qsizetype find_triple(const char16_t* p, qsizetype from, qsizetype n, char16_t a, char16_t b, char16_t c) {
    qsizetype i = from;
    const auto holds = [&](qsizetype at) { return p[at] == a && p[at + 1] == b && p[at + 2] == c; };
#ifdef VORLENTA_REDACTION_SSE2
    // The first two units a block at a time, the third at each place they are found.
    const __m128i va = narrowed_unit(a);
    const __m128i vb = narrowed_unit(b);
    const auto places = [&](qsizetype at) {
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(narrowed_units(p, at), va), _mm_cmpeq_epi8(narrowed_units(p, at + 1), vb))));
    };
    if (const qsizetype at = first_held_in_blocks(i, n - 2, places, holds); at >= 0) return at;
#endif
    for (; i + 3 <= n; ++i) {
        if (holds(i)) return i;
    }
    return n;
}

// The first index i in [from, n - 2) where p[i, i + 3), each unit or-ed with `fold` (0x20 compares
// ASCII letters in any case, 0 as written), spells a0 b0 c0, or a1 b1 and c1, the last also as written
// c1_alt; n where none does.
inline qsizetype find_either_triple(const char16_t* p, qsizetype from, qsizetype n, char16_t fold, char16_t a0, char16_t b0,
                                    char16_t c0, char16_t a1, char16_t b1, char16_t c1, char16_t c1_alt) {
    qsizetype i = from;
    const auto holds = [&](qsizetype at) {
        const auto x = static_cast<char16_t>(p[at] | fold);
        const auto y = static_cast<char16_t>(p[at + 1] | fold);
        const auto z = static_cast<char16_t>(p[at + 2] | fold);
        return (x == a0 && y == b0 && z == c0) || (x == a1 && y == b1 && (z == c1 || p[at + 2] == c1_alt));
    };
#ifdef VORLENTA_REDACTION_SSE2
    // Or-ed with the fold after narrowing, a unit and the same unit or-ed with it before give equal
    // bytes, so the bytes compared here find every index that holds. Only the first two units are
    // compared a block at a time: few places that begin with one of the pairs go on with the third.
    const __m128i f = _mm_set1_epi8(static_cast<char>(fold));
    const auto folded = [&](char16_t c) { return _mm_or_si128(narrowed_unit(c), f); };
    const __m128i va0 = folded(a0), vb0 = folded(b0), va1 = folded(a1), vb1 = folded(b1);
    const auto places = [&](qsizetype at) {
        const __m128i x = _mm_or_si128(narrowed_units(p, at), f);
        const __m128i y = _mm_or_si128(narrowed_units(p, at + 1), f);
        const __m128i first = _mm_and_si128(_mm_cmpeq_epi8(x, va0), _mm_cmpeq_epi8(y, vb0));
        const __m128i second = _mm_and_si128(_mm_cmpeq_epi8(x, va1), _mm_cmpeq_epi8(y, vb1));
        return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(first, second)));
    };
    if (const qsizetype at = first_held_in_blocks(i, n - 2, places, holds); at >= 0) return at;
#endif
    for (; i + 3 <= n; ++i) {
        if (holds(i)) return i;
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
