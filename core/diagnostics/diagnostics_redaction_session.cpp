// Rule 3: the value of a session cookie of Google's, beside its name wherever that stands.

#include "core/diagnostics/diagnostics_redaction_rules.h"

namespace vorlenta::redaction_detail {

namespace {

// Longer than this, a run of key characters is no name of the session cookies below.
constexpr qsizetype kCookieNameMax = 64;

// The letters of the escapes that stand for white space and control characters: \\n \\r \\t \\b \\f.
inline bool is_escape_letter(Unit c) {
    return c == u'n' || c == u'r' || c == u't' || c == u'b' || c == u'f';
}

// The length of the letters of an escape at `at` that stand for white space or a control character
// ("n" of "\\n", "u000a" of "\\u000a"), or 0.
qsizetype escape_letters_at(const Unit* p, qsizetype at, qsizetype end) {
    if (at < end && is_escape_letter(p[at])) return 1;
    return end - at > 5 && escaped_blank_before(p, at + 5) == 5 + backslashes_before(p, 0, at) ? 5 : 0;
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
    bool spaced = false;    // blanks around its '=', as a TOML or INI file writes a pair ("SAPISID = \"v\"")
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
    if (separator == u'=') {
        while (name_end > resume && is_blank_unit(p[name_end - 1])) --name_end;
        name.spaced = name_end < s;
    } else if (separator == u':') {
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
    // A name after an escaped line break or tab ("...\\nSID=", "...\\u000aSID=") starts after the escape.
    if (r > 0 && r < name_end && p[r - 1] == u'\\') r += escape_letters_at(p, r, name_end);
    const bool after_tab = r > 0 && (p[r - 1] == u'\t' || (r >= 2 && (p[r - 1] == u't' || p[r - 1] == u'9') && escaped_blank_before(p, r) > 0));
    if (r == name_end || name_end - r > kCookieNameMax || r < resume || (name.jar_line && !after_tab) ||
        !is_session_cookie_name(p, r, name_end)) {
        return name;
    }
    // "SID = 42" and "SSID = Home" are a setting's words as often as a cookie's.
    if (name.spaced && is_shared_cookie_name(p, r, name_end)) return name;
    name.quoted = quoted;
    name.shared = separator == u':' && !quoted && is_shared_cookie_name(p, r, name_end);
    // A jar line's match takes the tab before the name along: the name alone reads as no line.
    name.start = name.jar_line ? (p[r - 1] == u'\t' ? r - 1 : r - 2) : r;
    return name;
}

// The last colon pair a listing may go on from: the end of its value (-1: none) and, for "SID" and
// "SSID", its name (one cookie a line holds each name once: "SSID: HomeA\nSSID: HomeB" lists networks).
struct ListedPair {
    qsizetype end = -1;
    QStringView name;
    bool cookie = false;  // masked as a cookie's: a listing's own name may repeat after it
};

// Whether a session cookie's name may end before the separator at `s`: every name ends in a
// capital, perhaps with blanks between it and the separator or a quote between it and a ':'. Most separators of a log line
// ("10:00:12", "pid=5120") are passed over here.
inline bool may_end_a_name(const Unit* p, qsizetype s) {
    if ((p[s] != u'=' && p[s] != u':') || s == 0 || (p[s - 1] >= u'A' && p[s - 1] <= u'Z')) return true;
    return is_blank_unit(p[s - 1]) || (p[s] == u':' && is_quote(p[s - 1]));
}

// What a listing makes of "SID" or "SSID" before a colon without quotes.
struct ListedCookie {
    qsizetype value_end = 0;     // the end of its plain value
    qsizetype match_start = -1;  // where the listing that makes it a cookie starts; -1 where it is none
    bool network = false;        // a network's name ("Wi-Fi SSID: Home")
};

// Longer than this, a value before a listing's ';' is read back no further.
constexpr qsizetype kListedValueMax = 4096;

// Whether the pair whose name starts at `start` opens its line: only blanks stand between it and the
// line's start (a plain or escaped line break), a ';', or the start of the text. A pair after other
// words is a label of prose ("Wi-Fi SSID: Home").
bool opens_its_line(const Unit* p, qsizetype start) {
    qsizetype k = start;
    while (k > 0 && is_blank_unit(p[k - 1])) --k;
    if (k == 0 || is_line_break(p[k - 1]) || p[k - 1] == u';') return true;
    return k >= 2 && p[k - 2] == u'\\' && (p[k - 1] == u'n' || p[k - 1] == u'r');
}

// The start of the word naming a network ("Wi-Fi", "WiFi", "WLAN", "network", any case) that ends
// before the pair at `start`, apart by blanks, or -1: "Wi-Fi SSID: Home" names a network, not a cookie.
qsizetype network_word_before(const Unit* p, qsizetype start) {
    qsizetype k = start;
    while (k > 0 && is_blank_unit(p[k - 1])) --k;
    if (k == start) return -1;
    for (const std::string_view word : {"wi-fi", "wifi", "wlan", "network"}) {
        const auto length = static_cast<qsizetype>(word.size());
        if (k >= length && spells(p, k - length, word) && !word_before(p, k - length)) return k - length;
    }
    return -1;
}

// The start of "cookies:" that ends right before `end` (blanks, perhaps one line break, between), or -1.
qsizetype listing_word_before(const Unit* p, qsizetype end) {
    qsizetype k = end;
    while (k > 0 && is_blank_unit(p[k - 1])) --k;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The word stands alone; in JSON text perhaps after an escaped line break ("\\ncookies:").
        const bool after_escape = k >= 8 && escaped_blank_before(p, k - 8) > 0;
        if (k >= 8 && p[k - 1] == u':' && spells(p, k - 8, "cookies") && (!word_before(p, k - 8) || after_escape)) return k - 8;
        if (attempt == 0 && p[k - 1] != u';') k = listing_separator_before(p, 0, end);
        if (k < 0) return -1;
    }
    return -1;
}

// The start of the line that ends at `end` (after a plain or escaped line break), no earlier than `lo`;
// -1 where the line starts before `lo`.
qsizetype line_start_before(const Unit* p, qsizetype lo, qsizetype end) {
    for (qsizetype k = end; k > lo; --k) {
        const Unit c = p[k - 1];
        if (is_line_break(c) || ((c == u'n' || c == u'r') && k >= 2 && escaped_at(p, 0, k - 1))) return k;
    }
    return lo == 0 ? 0 : -1;
}

// Whether the line [from, to) holds a Cookie header with a value: "cookie" (any case, perhaps ending
// a longer name, "Set-Cookie"), blanks, ':' and more than blanks; not after a quote, but for the one
// that opens a JSON string (in JSON text).
bool holds_cookie_header(const Unit* p, qsizetype from, qsizetype to, bool json) {
    for (qsizetype k = from; k + 7 <= to; ++k) {
        if (!same_letter(p[k], 'c') || !spells(p, k, "cookie")) continue;
        qsizetype j = k + 6;
        while (j < to && is_blank_unit(p[j])) ++j;
        if (j == to || p[j] != u':' || (k > from && is_quote(p[k - 1]) && !(json && p[k - 1] == u'"'))) continue;
        ++j;
        while (j < to && is_blank_unit(p[j])) ++j;
        if (j < to) return true;
    }
    return false;
}

// Whether the line [from, to) is a folded line of a Cookie header: blanks, then a "name=".
bool is_folded_cookie_line(const Unit* p, qsizetype from, qsizetype to) {
    qsizetype k = from;
    while (k < to && (is_blank_unit(p[k]) || (p[k] == u'\\' && k + 1 < to && p[k + 1] == u't'))) k += p[k] == u'\\' ? 2 : 1;
    const qsizetype name = k;
    while (k < to && is_key_unit(p[k])) ++k;
    return name > from && k > name && k < to && p[k] == u'=';
}

// The start of the Cookie header whose lines, perhaps folded, end at the line break at `separator`
// ("Cookie: PREF=f1\nSSID: v", "Cookie: PREF=f1;\n OSID=v1\nSSID: v"), or -1. Read back no further
// than a listed value.
qsizetype cookie_header_before(const Unit* p, qsizetype separator, bool json) {
    const qsizetype lo = std::max<qsizetype>(0, separator - kListedValueMax);
    qsizetype line_end = separator;
    while (line_end > lo) {
        const qsizetype line = line_start_before(p, lo, line_end);
        if (line < 0) return -1;
        if (holds_cookie_header(p, line, line_end, json)) return line;
        if (!is_folded_cookie_line(p, line, line_end) || line == 0) return -1;
        // The line break before the folded line, plain or escaped.
        line_end = line - 1;
        if (p[line_end] == u'n' || p[line_end] == u'r') {
            while (line_end > 0 && p[line_end - 1] == u'\\') --line_end;
        }
        if (line_end > 0 && p[line_end] == u'\n' && p[line_end - 1] == u'\r') --line_end;
    }
    return -1;
}

// The start of what stands before a listing's separator that ends before `start`, where that makes
// the pair at `start` a cookie's: a cookie's colon pair of another name ("NID: abc; SID: v"), or a
// masked Cookie header line or one of its folded lines ("Cookie: <REDACTED>\nSSID: v"). -1 otherwise.
qsizetype listing_before(const Unit* p, qsizetype start, bool json) {
    const qsizetype separator = listing_separator_before(p, 0, start);
    if (separator < 0) return -1;
    const QStringView mask(REDACTION_MASK.data(), static_cast<qsizetype>(REDACTION_MASK.size()));
    if (separator >= mask.size() && QStringView(p + separator - mask.size(), mask.size()) == mask) {
        qsizetype k = separator - mask.size();
        const qsizetype mask_start = k;
        while (k > 0 && is_blank_unit(p[k - 1])) --k;
        if (k >= 7 && p[k - 1] == u':' && spells(p, k - 7, "cookie")) return k - 7;
        // A folded line, led by blanks after a line break.
        if (k < mask_start && k > 0 && opens_its_line(p, k) && p[k - 1] != u';') return k;
        return -1;
    }
    if (p[separator] != u';') return cookie_header_before(p, separator, json);
    // NAME: value; — a name of capitals, digits and '_' that starts a word, other than "SID" and
    // "SSID" (a network's "Wi-Fi SSID: Home; SID: 42" is prose).
    qsizetype k = separator;
    while (k > 0 && separator - k < kListedValueMax && is_cookie_value_unit(p[k - 1])) --k;
    const qsizetype value = k;
    while (k > 0 && is_blank_unit(p[k - 1])) --k;
    if (value == separator || k == value || k == 0 || p[k - 1] != u':') return -1;
    const qsizetype name_end = k - 1;
    k = name_end;
    while (k > 0 && name_end - k <= kCookieNameMax &&
           ((p[k - 1] >= u'A' && p[k - 1] <= u'Z') || (p[k - 1] >= u'0' && p[k - 1] <= u'9') || p[k - 1] == u'_')) {
        --k;
    }
    if (name_end - k < 2 || name_end - k > kCookieNameMax || glued_to_word(p, k) || (k > 0 && p[k - 1] == u'-') ||
        is_shared_cookie_name(p, k, name_end)) {
        return -1;
    }
    return k;
}

// Whether the cookie value p[v, e) has the shape of Google's session cookies' own values, "g.a0...":
// never a network's name.
bool session_value_shape(const Unit* p, qsizetype v, qsizetype e) {
    return e - v >= 4 && QStringView(p + v, 4) == QStringView(u"g.a0");
}

// Whether p[from, to) holds a letter.
bool holds_letter(const Unit* p, qsizetype from, qsizetype to) {
    for (qsizetype k = from; k < to; ++k) {
        if (is_ascii_letter(p[k]) || (p[k] >= 0x80 && QChar::isLetter(p[k]))) return true;
    }
    return false;
}

// "SID" or "SSID" before a colon without quotes (also a Windows account's and a network's names)
// names a session cookie in a cookie listing, with a value other than a Windows account's
// identifier: after "cookies:" (perhaps on the line before), beside the colon pair of another session
// cookie, apart from it by ';' or one line break ("cookies: SID: v; HSID: v", "HSID: v\nSID: v\nSAPISID:
// v"), after another cookie's pair and ';' ("NID: abc; SID: v"), or on the line after a masked Cookie
// header. The pair before it is the last one the scan passed (`listing`), of another name. A Windows account ("User SID: S-1-5-21-...") and a network ("Wi-Fi SSID: Home") stand in no
// listing, nor go on with one ("Wi-Fi SSID: Home\nSID: 42").
ListedCookie listed_shared_cookie(Splicer& out, QStringView name, qsizetype v, const ListedPair& listing, const ListedPair& network) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    const qsizetype start = name.utf16() - p;
    ListedCookie listed;
    qsizetype e = v;
    while (e < n && is_cookie_value_unit(p[e])) ++e;
    listed.value_end = e;
    if (e == v || windows_account_id_at(p, v, n)) {
        if (e == n) out.reached_end(start);
        return listed;
    }
    if (const qsizetype label = network_word_before(p, start); label >= 0) {
        if (e == n) out.reached_end(label);
        if (!session_value_shape(p, v, e)) {
            out.examined(label, e);  // read back to the word: a window starting after it would not see it
            listed.network = true;
            return listed;
        }
        // A session cookie's own value after a network's word is no network's name.
        listed.match_start = label;
        return listed;
    }
    qsizetype from = -1;  // the start of what made it a cookie
    // A name repeated on the next line lists no cookies ("SSID: HomeA\nSSID: HomeB") unless its
    // value is a session cookie's own ("SID: g.a0...") or the pair before was masked as a cookie's
    // ("Cookie: a=1\nSSID: v\nSSID: v").
    const bool session_value = session_value_shape(p, v, e);
    const auto parted_by_semicolon = [&](qsizetype from, qsizetype to) { return session_value || find_unit(p, from, to, u';') < to; };
    const auto goes_on_from = [&](const ListedPair& pair) {
        return pair.end >= 0 && pair.end < start && redaction_detail::listing_separator_before(p, pair.end, start) == pair.end &&
               (pair.name != name || pair.cookie || parted_by_semicolon(pair.end, start));
    };
    if (goes_on_from(listing)) {
        from = listing.end;
    } else if (goes_on_from(network) && holds_letter(p, v, e)) {
        // After a network's pair only a number is prose ("Wi-Fi SSID: Home; SID: 42"); a value with
        // letters is a cookie's, as the listing goes on.
        from = network.end;
    } else if (const qsizetype word = listing_word_before(p, start); word >= 0) {
        from = word;
    } else {
        from = listing_before(p, start, out.json_text());
    }
    const qsizetype context = from >= 0 ? from : start;
    if (e == n || v + 4 > n) out.reached_end(context);  // the value may yet turn out a Windows account's
    if (from < 0) {
        bool reached = false;
        const qsizetype next = redaction_detail::listing_separator_after(p, e, n, &reached);
        if (reached) out.reached_end(context);
        if (next >= 0 && redaction_detail::cookie_colon_pair_at(p, next, n, &reached) &&
            (parted_by_semicolon(e, next) ||
             !(QStringView(p + next, n - next).startsWith(name) && next + name.size() < n && !is_key_unit(p[next + name.size()])))) {
            from = start;
        }
        if (reached) out.reached_end(context);
    }
    listed.match_start = from;
    return listed;
}

}  // namespace

// Whether [r, s) is "SID" or "SSID", names other things carry too: a Windows account ("User SID:
// S-1-5-21-...") and a wireless network ("Wi-Fi SSID: Home"). Before a colon they name a session
// cookie only in quotes ("SID": "...") or in a cookie listing (listed_shared_cookie).
bool is_shared_cookie_name(const Unit* p, qsizetype r, qsizetype s) {
    const QStringView name(p + r, s - r);
    return name == u"SID" || name == u"SSID";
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
    ListedPair listing;  // the last colon pair that a listing may go on from
    ListedPair network;  // the last network's name ("Wi-Fi SSID: Home")
    qsizetype s = 0;
    SeparatorScan<5, 0> candidates(p, n, {u'=', u':', u'\t', u'\\', u'%'}, {}, true);
    while ((s = candidates.next(s)) < n) {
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
        const CookieName name = may_end_a_name(p, s) ? cookie_name_before(p, n, s, resume) : CookieName{};
        if (name.start < 0) {
            ++s;
            continue;
        }
        qsizetype v = name.value;
        if (p[s] == u':' || name.spaced) {
            while (v < n && is_blank_unit(p[v])) ++v;
        }
        if (name.shared) {
            const QStringView shared(p + name.start, p[name.start + 1] == u'S' ? 4 : 3);
            const ListedCookie listed = listed_shared_cookie(out, shared, v, listing, network);
            // Only a pair of a listing goes on with one ("SID: v\nSSID: v"); a network's name does not,
            // but what follows it is read as the listing it may be.
            if (listed.value_end > v && !windows_account_id_at(p, v, n)) (listed.network ? network : listing) = {listed.value_end, shared, listed.match_start >= 0};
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
        if (plain_pair && e > v && !is_quote(p[v - 1]) && !windows_account_id_at(p, v, n)) listing = {e, {}};
        if (e == v || QStringView(p + v, e - v) == mask) {
            s = e > s + 1 ? e : s + 1;
            continue;
        }
        // A plain pair whose value is a determiner before words is a label of prose ("HSID: the
        // Hamburg school ID").
        if (plain_pair && !is_quote(p[v - 1]) && is_determiner(p, v, e) && e < n && is_blank_unit(p[e])) {
            if (e + 1 == n) out.reached_end(name.start);
            if (e + 1 < n && is_ascii_letter(p[e + 1])) {
                out.examined(name.start, e + 2);
                s = e;
                continue;
            }
        }
        out.replace(v, e, REDACTION_MASK, name.start, e);
        resume = s = e;
    }
}

}  // namespace vorlenta::redaction_detail
