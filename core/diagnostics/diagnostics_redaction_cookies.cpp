// Session cookies in the shapes that the cookie rule of diagnostics_redaction.cpp does not read by
// their own characters: URL-encoded cookie strings, and what tells a cookie listing's "SID: value"
// from a Windows account's or a network's identifier of the same name.
//
// Like the other rules, each reading goes forward from a candidate and back no further than the
// candidate's own name (a bounded run of key characters), so a window of a longer text that starts
// before a candidate reads it as the whole text does (see diagnostics_redaction_stream.cpp).

#include "core/diagnostics/diagnostics_redaction.h"

#include <algorithm>

#include "core/diagnostics/diagnostics_redaction_passes.h"

namespace vorlenta::redaction_detail {

namespace {

using Unit = char16_t;

// Longer than this, a run of key characters is no cookie's name; an encoded separator's two hex
// digits may stand before it ("%20HSID").
constexpr qsizetype kNameMax = 64;

inline bool is_key_unit(Unit c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'-';
}

inline bool is_blank(Unit c) {
    return is_space_unit(c) && !is_line_break(c);
}

inline int hex_value(Unit c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The character that the escape "%XX" at `at` stands for, -1 where there is none, -2 where the
// text ends inside it.
int encoded_at(const Unit* p, qsizetype at, qsizetype n) {
    if (p[at] != u'%') return -1;
    if (at + 2 >= n) return -2;
    const int high = hex_value(p[at + 1]);
    const int low = hex_value(p[at + 2]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// The characters that end an encoded cookie's value, written plainly or as an escape: white space,
// ';', ',', quotes, '\\', and what ends a URL's parameter ('&', '#', '+' for a blank).
inline bool ends_encoded_value(int c) {
    return c == ';' || c == ',' || c == '"' || c == '\'' || c == '\\' || c == '&' || c == '#' || c == '+' || c == ' ' ||
           (c >= 0x09 && c <= 0x0D);
}

// Whether p[lo, end) ends in `word` (lower-case ASCII) in any case.
bool ends_in(const Unit* p, qsizetype lo, qsizetype end, std::string_view word) {
    const auto length = static_cast<qsizetype>(word.size());
    return end - lo >= length && spells(p, end - length, word);
}

class EncodedCookieReader {
public:
    EncodedCookieReader(const Unit* p, qsizetype n, qsizetype lo) : p_(p), n_(n), resume_(lo) { found_.open_from = n; }

    EncodedCookie read(qsizetype at) {
        found_.next = candidate(at);
        return found_;
    }

private:
    void reached(qsizetype start) { found_.open_from = std::min(found_.open_from, start); }

    // The start of the name that ends at the escape at `at`, past an escape's hex digits before it
    // ("%3B%20HSID"); -1 when the run is too long for a name.
    qsizetype name_start(qsizetype at) const {
        qsizetype r = at;
        while (r > resume_ && at - r <= kNameMax + 2 && is_key_unit(p_[r - 1])) --r;
        if (r > resume_ && is_key_unit(p_[r - 1])) return -1;
        if (r > 0 && p_[r - 1] == u'%' && at - r >= 2 && hex_value(p_[r]) >= 0 && hex_value(p_[r + 1]) >= 0) r += 2;
        return at - r <= kNameMax ? r : -1;
    }

    // The end of an encoded cookie value that starts at `from`.
    qsizetype cookie_value_end(qsizetype from, qsizetype start) {
        qsizetype j = from;
        while (j < n_) {
            const int code = encoded_at(p_, j, n_);
            if (code == -2) {
                reached(start);
                return j;
            }
            if (code >= 0) {
                if (ends_encoded_value(code)) return j;
                j += 3;
                continue;
            }
            if (p_[j] < 0x80 && ends_encoded_value(p_[j])) return j;
            if (is_space_unit(p_[j])) return j;
            ++j;
        }
        reached(start);
        return j;
    }

    // The end of an encoded header's value: the end of the URL parameter or text that holds it.
    qsizetype parameter_end(qsizetype from, qsizetype start) {
        qsizetype j = from;
        while (j < n_ && p_[j] != u'&' && p_[j] != u'#' && !is_quote(p_[j]) && p_[j] != u'\\' && !is_space_unit(p_[j])) ++j;
        if (j == n_) reached(start);
        return j;
    }

    void add(qsizetype start, qsizetype from, qsizetype to) {
        const QStringView value(p_ + from, to - from);
        if (to <= from || value == QStringView(REDACTION_MASK.data(), static_cast<qsizetype>(REDACTION_MASK.size()))) return;
        found_.mask = {start, from, to, to};
    }

    // Reads the candidate at the '%' at `i`; the position to search on from.
    qsizetype candidate(qsizetype i) {
        const int separator = encoded_at(p_, i, n_);
        if (separator == -2) {
            const qsizetype start = name_start(i);
            reached(start >= 0 ? start : i);
            return n_;
        }
        if (separator != '=' && separator != ':') return i + 1;
        const qsizetype start = name_start(i);
        if (start < 0 || start == i) return i + 1;
        qsizetype v = i + 3;
        if (separator == '=') {
            if (!is_session_cookie_name(p_, start, i)) return i + 1;
            const qsizetype e = cookie_value_end(v, start);
            add(start, v, e);
            return std::max(e, i + 1);
        }
        // "Cookie%3A", "Set-Cookie%3A", "Authorization%3A": the header's whole value, after its blanks.
        if (!ends_in(p_, start, i, "cookie") && !ends_in(p_, start, i, "authorization")) return i + 1;
        while (true) {
            const int blank = v < n_ ? encoded_at(p_, v, n_) : -2;
            if (blank == -2) reached(start);
            if (blank == ' ' || blank == '\t') {
                v += 3;
            } else if (v < n_ && p_[v] == u'+') {
                ++v;
            } else {
                break;
            }
        }
        if (v >= n_) return n_;
        const qsizetype e = parameter_end(v, start);
        add(start, v, e);
        return std::max(e, i + 1);
    }

    const Unit* p_;
    qsizetype n_;
    qsizetype resume_;  // no name starts before it
    EncodedCookie found_;
};

}  // namespace

EncodedCookie encoded_cookie_at(const char16_t* p, qsizetype n, qsizetype at, qsizetype lo) {
    return EncodedCookieReader(p, n, lo).read(at);
}

bool windows_account_id_at(const char16_t* p, qsizetype at, qsizetype n) {
    return n - at >= 4 && p[at] == u'S' && p[at + 1] == u'-' && p[at + 2] == u'1' && p[at + 3] == u'-';
}

bool cookie_colon_pair_at(const char16_t* p, qsizetype at, qsizetype n, bool* reached) {
    *reached = false;
    qsizetype k = at;
    while (k < n && k - at <= kNameMax && is_key_unit(p[k])) ++k;
    if (k == n) *reached = true;
    if (k == at || k - at > kNameMax || k == n || !is_session_cookie_name(p, at, k)) return false;
    while (k < n && is_blank(p[k])) ++k;
    if (k == n) *reached = true;
    if (k == n || p[k] != u':') return false;
    ++k;
    while (k < n && is_blank(p[k])) ++k;
    if (k + 4 > n) *reached = true;
    if (k == n) return false;
    const Unit c = p[k];
    if (is_space_unit(c) || c == u';' || c == u',' || is_quote(c) || c == u'\\') return false;
    return !windows_account_id_at(p, k, n) && !(k + 4 > n && c == u'S');
}

qsizetype listing_separator_before(const char16_t* p, qsizetype lo, qsizetype end) {
    qsizetype k = end;
    while (k > lo && is_blank(p[k - 1])) --k;
    if (k == lo) return -1;
    // One line break, plain or escaped: "\n", "\r\n", "\r", and "\\n", "\\r\\n", "\\r".
    const auto escaped = [&](qsizetype at, Unit letter) { return at - 1 > lo && p[at - 1] == letter && p[at - 2] == u'\\'; };
    if (p[k - 1] == u';') {
        --k;
    } else if (p[k - 1] == u'\n') {
        --k;
        if (k > lo && p[k - 1] == u'\r') --k;
    } else if (p[k - 1] == u'\r') {
        --k;
    } else if (escaped(k, u'n')) {
        k -= 2;
        while (k > lo && p[k - 1] == u'\\') --k;
        if (escaped(k, u'r')) k -= 2;
        while (k > lo && p[k - 1] == u'\\') --k;
    } else if (escaped(k, u'r')) {
        k -= 2;
        while (k > lo && p[k - 1] == u'\\') --k;
    } else {
        return -1;
    }
    while (k > lo && is_blank(p[k - 1])) --k;
    return k;
}

qsizetype listing_separator_after(const char16_t* p, qsizetype from, qsizetype n, bool* reached) {
    *reached = false;
    qsizetype k = from;
    while (k < n && is_blank(p[k])) ++k;
    // An escaped line break: a run of backslashes and its letter.
    const auto escaped = [&](qsizetype at, Unit letter) -> qsizetype {
        qsizetype j = at;
        while (j < n && p[j] == u'\\') ++j;
        if (j == n && j > at) *reached = true;
        return j > at && j < n && p[j] == letter ? j + 1 : -1;
    };
    if (k == n) {
        *reached = true;
        return -1;
    }
    if (p[k] == u';') {
        ++k;
    } else if (p[k] == u'\r') {
        ++k;
        if (k == n) *reached = true;
        if (k < n && p[k] == u'\n') ++k;
    } else if (p[k] == u'\n') {
        ++k;
    } else if (const qsizetype r = escaped(k, u'r'); r >= 0) {
        k = r;
        if (const qsizetype nl = escaped(k, u'n'); nl >= 0) k = nl;
    } else if (const qsizetype nl = escaped(k, u'n'); nl >= 0) {
        k = nl;
    } else {
        return -1;
    }
    while (k < n && is_blank(p[k])) ++k;
    if (k == n) *reached = true;
    return k;
}

}  // namespace vorlenta::redaction_detail
