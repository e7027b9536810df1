// Session cookies in the shapes that the cookie rule of diagnostics_redaction.cpp does not read by
// their own characters: URL-encoded cookie strings, and what tells a cookie listing's "SID: value"
// from a Windows account's or a network's identifier of the same name.
//
// Like the other rules, each reading goes forward from a candidate and back no further than the
// candidate's own name (a bounded run of key characters), so a window of a longer text that starts
// before a candidate reads it as the whole text does (see diagnostics_redaction_stream.cpp).

#include "core/diagnostics/diagnostics_redaction.h"

#include <algorithm>

#include "core/diagnostics/diagnostics_redaction_rules.h"

namespace vorlenta::redaction_detail {

namespace {

using Unit = char16_t;

// Longer than this, a run of key characters is no cookie's name; an encoded separator's two hex
// digits may stand before it ("%20HSID").
constexpr qsizetype kNameMax = 64;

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

// The character that the escape at `at` stands for, once encoded ("%3D") or twice ("%253D", the
// '%' itself encoded), its length in `width`; -1 where there is none, -2 where the text ends inside it.
int decoded_at(const Unit* p, qsizetype at, qsizetype n, qsizetype* width) {
    const int code = encoded_at(p, at, n);
    *width = 3;
    if (code != '%') return code;
    if (at + 4 >= n) return -2;
    const int high = hex_value(p[at + 3]);
    const int low = hex_value(p[at + 4]);
    if (high < 0 || low < 0) return code;
    *width = 5;
    return high * 16 + low;
}

// Whether p[from, to) is a word of letters, of any script, perhaps hyphenated: what a search or a
// sentence puts after "SID=", "Authorization:" ("?q=SID%3Dmeaning", "a=Authorization%3A+required"),
// never a credential.
bool letters_only(const Unit* p, qsizetype from, qsizetype to) {
    for (qsizetype k = from; k < to; ++k) {
        if (p[k] == u'-' && k > from && k + 1 < to && p[k - 1] != u'-') continue;
        if (!QChar::isLetter(p[k])) return false;
    }
    return to > from;
}

// The characters that end an encoded cookie's value, written plainly or as an escape: white space,
// ';', ',', quotes, '\\', and what ends a URL's parameter ('&', '#', '+' for a blank).
inline bool ends_encoded_value(int c) {
    return c == ';' || c == ',' || c == '"' || c == '\'' || c == '\\' || c == '&' || c == '#' || c == '+' || c == ' ' ||
           (c >= 0x09 && c <= 0x0D);
}

// Longer than this, a search's words before a cookie's name are read back no further.
constexpr qsizetype kSearchReadMax = 256;

// Whether the name that starts at `start` stands in the value of a search's query parameter ("?q=",
// "&query=", "search_query=", "search="), among the search's words only: the words "SID" and "SSID"
// of a search ("?q=SID%3Dmeaning") are no cookies. A cookie listing in the parameter ("?q=PREF%3Df1%3B
// %20SID%3D...") or an encoded header makes it none. Read back over the parameter's own characters
// only, which hold no white space, so a window of a longer text that starts before them reads it alike.
bool in_search_query(const Unit* p, qsizetype start) {
    qsizetype k = start;
    while (k > 0 && start - k < kSearchReadMax) {
        const Unit c = p[k - 1];
        if (c == u'=' || c == u'&' || c == u'?' || c == u'#' || is_space_unit(c) || is_quote(c) || c == u'\\') break;
        // An escaped separator or quote of a cookie listing or a header: "%3D", "%3B", "%3A", "%25", "%27".
        if (c == u'%' && k + 1 < start && hex_value(p[k]) >= 0 && hex_value(p[k + 1]) >= 0) {
            const int code = hex_value(p[k]) * 16 + hex_value(p[k + 1]);
            if (code == '=' || code == ';' || code == ':' || code == '%' || code == '\'') return false;
        }
        --k;
    }
    if (k == 0 || p[k - 1] != u'=') return false;
    const qsizetype equals = k - 1;
    qsizetype r = equals;
    while (r > 0 && equals - r < 16 && (is_ascii_letter(p[r - 1]) || p[r - 1] == u'_')) --r;
    if (r == 0 || (p[r - 1] != u'?' && p[r - 1] != u'&')) return false;
    const QStringView parameter(p + r, equals - r);
    for (const char16_t* search : {u"q", u"query", u"search", u"search_query"}) {
        if (parameter == QStringView(search)) return true;
    }
    return false;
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
        if (r > 0 && p_[r - 1] == u'%' && at - r >= 2 && hex_value(p_[r]) >= 0 && hex_value(p_[r + 1]) >= 0) {
            // "%2520HSID": a separator encoded twice.
            const bool twice = p_[r] == u'2' && p_[r + 1] == u'5' && at - r >= 4 && hex_value(p_[r + 2]) >= 0 && hex_value(p_[r + 3]) >= 0;
            r += twice ? 4 : 2;
        }
        return at - r <= kNameMax ? r : -1;
    }

    // The end of an encoded value that starts at `from`: the first character, plain or encoded, that
    // `ends` (a cookie's value ends at ends_encoded_value, a credential's as a query value does).
    qsizetype encoded_value_end(qsizetype from, qsizetype start, bool (*ends)(int)) {
        qsizetype j = from;
        while (j < n_) {
            qsizetype width = 3;
            const int code = decoded_at(p_, j, n_, &width);
            if (code == -2) {
                reached(start);
                return j;
            }
            if (code >= 0) {
                if (ends(code)) return j;
                j += width;
                continue;
            }
            if (p_[j] < 0x80 && ends(p_[j])) return j;
            if (is_space_unit(p_[j])) return j;
            ++j;
        }
        reached(start);
        return j;
    }

    qsizetype cookie_value_end(qsizetype from, qsizetype start) { return encoded_value_end(from, start, ends_encoded_value); }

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

    // Whether the name that starts at `start` opens a parameter: after '?', '&' or '#', plain or
    // encoded once or twice ("%26token", "%2523access_token"), or a blank, a quote or the text's start.
    bool opens_parameter(qsizetype start) const {
        const auto separates = [](int c) { return c == '?' || c == '&' || c == '#' || c == ';'; };
        if (start == 0 || is_space_unit(p_[start - 1]) || is_quote(p_[start - 1]) || separates(p_[start - 1])) return true;
        for (const qsizetype width : {qsizetype(5), qsizetype(3)}) {
            qsizetype decoded_width = 0;
            if (start >= width && p_[start - width] == u'%' && separates(decoded_at(p_, start - width, start, &decoded_width)) &&
                decoded_width == width) {
                return true;
            }
        }
        return false;
    }

    // The end of an encoded credential's value that starts at `from`: where its decoded form ends, at
    // an encoded or plain '&', '#', white space, a quote or '\\'.
    qsizetype credential_value_end(qsizetype from, qsizetype start) {
        return encoded_value_end(from, start, [](int c) {
            return c == '&' || c == '#' || c == '"' || c == '\'' || c == '\\' || c == ' ' || (c >= 0x09 && c <= 0x0D);
        });
    }

    // A credential key of the other rules before an encoded separator at `i`, the name's run starting
    // at `start` and its value at `v`: "password%3D...", "client_secret%253D...", an OAuth redirect
    // carried in a parameter ("%23access_token%3D..."), a query's own names ("%26id_token%3D") after an
    // encoded or plain '?', '&' or '#'; a ':' after a key other than a header's ("password%3A...").
    qsizetype credential_candidate(qsizetype i, qsizetype start, qsizetype v, int separator) {
        KeyKind kind = KeyKind::Plain;
        qsizetype key = credential_key_start(p_, start, i, &kind);
        if (separator == ':' && kind != KeyKind::Plain) key = -1;
        if (key < 0 && separator == '=' && is_query_name(start, i) && opens_parameter(start)) key = start;
        if (key < 0) return i + 1;
        const qsizetype e = credential_value_end(v, key);
        add(key, v, e);
        return std::max(e, i + 1);
    }

    // Whether p[from, to) is a name that the query rule masks the value of.
    bool is_query_name(qsizetype from, qsizetype to) const {
        const QStringView name(p_ + from, to - from);
        for (const char16_t* known : {u"access_token", u"id_token", u"token", u"key", u"auth", u"authorization"}) {
            if (name.compare(QStringView(known), Qt::CaseInsensitive) == 0) return true;
        }
        return false;
    }

    // Reads the candidate at the '%' at `i`; the position to search on from.
    qsizetype candidate(qsizetype i) {
        qsizetype width = 3;
        const int separator = decoded_at(p_, i, n_, &width);
        if (separator == -2) {
            const qsizetype start = name_start(i);
            reached(start >= 0 ? start : i);
            return n_;
        }
        if (separator != '=' && separator != ':') return i + 1;
        const qsizetype start = name_start(i);
        if (start < 0 || start == i) return i + 1;
        qsizetype v = i + width;
        if (separator == '=') {
            if (!is_session_cookie_name(p_, start, i)) return credential_candidate(i, start, v, separator);
            const qsizetype e = cookie_value_end(v, start);
            // "SID" and "SSID" are words of a search too ("?q=SID%3Dmeaning"), there only.
            if (!(is_shared_cookie_name(p_, start, i) && letters_only(p_, v, e) && in_search_query(p_, start))) add(start, v, e);
            return std::max(e, i + 1);
        }
        // "Cookie%3A", "Set-Cookie%3A", "Authorization%3A": the header's whole value, after its blanks.
        if (!ends_in(p_, start, i, "cookie") && !ends_in(p_, start, i, "authorization")) return credential_candidate(i, start, v, separator);
        while (true) {
            qsizetype blank_width = 3;
            const int blank = v < n_ ? decoded_at(p_, v, n_, &blank_width) : -2;
            if (blank == -2) reached(start);
            if (blank == ' ' || blank == '\t') {
                v += blank_width;
            } else if (v < n_ && p_[v] == u'+') {
                ++v;
            } else {
                break;
            }
        }
        if (v >= n_) return n_;
        const qsizetype e = parameter_end(v, start);
        // An authorization's value of one word is prose ("Authorization%3A+required"): a credential
        // has more.
        if (ends_in(p_, start, i, "cookie") || !letters_only(p_, v, e)) add(start, v, e);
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
    while (k < n && is_blank_unit(p[k])) ++k;
    if (k == n) *reached = true;
    if (k == n || p[k] != u':') return false;
    ++k;
    while (k < n && is_blank_unit(p[k])) ++k;
    if (k + 4 > n) *reached = true;
    if (k == n) return false;
    const Unit c = p[k];
    if (is_space_unit(c) || c == u';' || c == u',' || is_quote(c) || c == u'\\') return false;
    return !windows_account_id_at(p, k, n) && !(k + 4 > n && c == u'S');
}

qsizetype listing_separator_before(const char16_t* p, qsizetype lo, qsizetype end) {
    qsizetype k = end;
    while (k > lo && is_blank_unit(p[k - 1])) --k;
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
    while (k > lo && is_blank_unit(p[k - 1])) --k;
    return k;
}

qsizetype listing_separator_after(const char16_t* p, qsizetype from, qsizetype n, bool* reached) {
    *reached = false;
    qsizetype k = from;
    while (k < n && is_blank_unit(p[k])) ++k;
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
    while (k < n && is_blank_unit(p[k])) ++k;
    if (k == n) *reached = true;
    return k;
}

}  // namespace vorlenta::redaction_detail
