// Rule 2: a credential key ("password", "api_key", "access_token", ...) or header line
// ("Authorization:", "Cookie:") and its value.

#include "core/diagnostics/diagnostics_redaction_rules.h"

#include <string_view>
#include <utility>
#include <vector>

namespace vorlenta::redaction_detail {

namespace {

// An unquoted credential value: anything but white space, ',' and quotes.
inline bool is_value_unit(Unit c) {
    return !is_space_unit(c) && c != u',' && !is_quote(c);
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

// The run of backslashes before the quote that closes the string a header's key (starting at
// `key_start`, perhaps inside a longer name, "Set-Cookie") stands in, where that is a string inside
// a string: the run before the quote that opens it ("\\"Cookie: ..."), or one less than the run of
// an escaped line break before the key ("\\\\r\\\\nCookie: ..."); 0 for a string of the document itself.
qsizetype inner_string_quote_run(const Unit* p, qsizetype key_start) {
    qsizetype k = key_start;
    while (k > 0 && key_start - k < 64 && is_key_unit(p[k - 1]) && escaped_blank_before(p, k) == 0) --k;
    if (k > 0 && p[k - 1] == u'"') {
        const qsizetype run = backslashes_before(p, 0, k - 1);
        return run % 2 == 1 ? run : 0;
    }
    const qsizetype escape = escaped_blank_before(p, k);
    if (escape == 0) return 0;
    const qsizetype run = escape - (p[k - 2] == u'\\' ? 1 : 5);
    return run >= 2 ? run - 1 : 0;
}

// Where a plain value may end: at white space, ',' and quotes, and before an escaped quote (which
// opens or closes a value of JSON inside a string). In JSON text an escape is read whole, and the
// value of a member ("password": 12) ends before the '}' or ']' that closes its object or array.
struct ValueBounds {
    bool json = false;
    bool member = false;
    qsizetype string_quote_run = 0;  // the escape of the quote that closes a string inside a string
};

// The length of an escaped line break or tab at `at` (in a string or a string inside one), or 0.
qsizetype escaped_blank_length(const Unit* p, qsizetype at, qsizetype n) {
    qsizetype k = at;
    while (k < n && p[k] == u'\\') ++k;
    return k > at && k < n && is_escaped_blank_letter(p[k]) ? k + 1 - at : 0;
}

qsizetype value_run_end(const Unit* p, qsizetype from, qsizetype n, ValueBounds bounds = {}) {
    if (!bounds.json) {
        while (from < n && is_value_unit(p[from]) && !(p[from] == u'\\' && from + 1 < n && is_quote(p[from + 1]))) ++from;
        return from;
    }
    // An escape is read whole: it ends the value where it escapes a quote, or stands for a line break
    // or a tab (in a string or a string inside one: "\\n", "\\\\n"), as white space does.
    while (from < n && is_value_unit(p[from])) {
        const Unit c = p[from];
        if (bounds.member && (c == u'}' || c == u']')) break;
        if (c == u'\\' && from + 1 < n) {
            if (escaped_blank_length(p, from, n) > 0) break;
            // In a string inside a string, a run of backslashes before a quote is read whole: as long
            // as the run that closes that string, or longer, it ends the value, and no mask cuts it.
            if (bounds.string_quote_run > 0) {
                qsizetype k = from;
                while (k < n && p[k] == u'\\') ++k;
                if (k == n) return n;
                if (is_quote(p[k]) && k - from >= bounds.string_quote_run) break;
            }
            if (is_quote(p[from + 1]) || !is_value_unit(p[from + 1])) break;
            from += 2;
            continue;
        }
        ++from;
    }
    return from;
}

// The end of the value of a header line inside a JSON string, which stands for its decoded text:
// the closing quote of the string, an escaped line break at any depth ("\\r", "\\\\n") or a line
// break; in a string inside a string (its closing quote escaped by `quote_run` backslashes) also that
// string's closing quote. Escapes stay whole.
qsizetype json_header_value_end(const Unit* p, qsizetype from, qsizetype n, qsizetype quote_run) {
    qsizetype j = from;
    while (j < n && p[j] != u'"' && !is_line_break(p[j])) {
        if (p[j] != u'\\') {
            ++j;
            continue;
        }
        qsizetype k = j;
        while (k < n && p[k] == u'\\') ++k;
        if (k == n) return n;
        const Unit c = p[k];
        if (c == u'n' || c == u'r' || is_line_break(c)) break;
        if (c == u'"' && k - j == quote_run) break;
        j = (k - j) % 2 == 1 ? k + 1 : k;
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
    const qsizetype end = json ? json_header_value_end(p, name, n, inner_string_quote_run(p, key_start)) : find_line_break(p, name, n);
    if (end == n) out.reached_end(key_start);
    return {name, end};
}

// The line after a header's line that ends at `line_end` in a quoted-printable soft break, '=' and a
// line break (in JSON text perhaps an escape, "=\\r\\n"): the value goes on there, unless that line is
// empty or a header of its own ("Host: h"). Its start and end, or {-1, -1}.
std::pair<qsizetype, qsizetype> soft_broken_line(Splicer& out, qsizetype key_start, qsizetype line_end) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    const bool json = out.json_text();
    if (line_end <= 0 || line_end >= n || p[line_end - 1] != u'=') return {-1, -1};
    qsizetype k = line_end;
    if (p[k] == u'\r') ++k;
    if (k < n && p[k] == u'\n') ++k;
    if (k == line_end && json) {
        // "\\r\\n" in a string, "\\\\r\\\\n" in a string inside one.
        for (const Unit letter : {u'r', u'n'}) {
            qsizetype j = k;
            while (j < n && p[j] == u'\\') ++j;
            if (j > k && j < n && p[j] == letter) k = j + 1;
        }
    }
    if (k == line_end || k >= n) {
        if (k >= n) out.reached_end(key_start);
        return {-1, -1};
    }
    qsizetype name = k;
    while (name < n && is_key_unit(p[name])) ++name;
    if (name == n) out.reached_end(key_start);
    if (name == k || (name < n && p[name] == u':')) return {-1, -1};
    const qsizetype end = json ? json_header_value_end(p, k, n, inner_string_quote_run(p, key_start)) : find_line_break(p, k, n);
    if (end == n) out.reached_end(key_start);
    return {k, end};
}

// Whether p[from, to) holds a Cookie header's head, "cookie" and a ':' (blanks between).
bool holds_cookie_head(const Unit* p, qsizetype from, qsizetype to) {
    for (qsizetype k = from; k + 7 <= to; ++k) {
        if (!same_letter(p[k], 'c') || !spells(p, k, "cookie")) continue;
        qsizetype j = k + 6;
        while (j < to && is_blank_unit(p[j])) ++j;
        if (j < to && p[j] == u':') return true;
    }
    return false;
}

// Masks a header's value [h, line_end) and, for a Cookie header, the lines it is folded over; also
// for an authorization header whose masked line took a Cookie header's head along
// ("Authorization: ... Cookie: PREF=f1;\n OSID=v"). The end of what was masked. The value may start
// on the folded line ("Cookie:\n PREF=f1"), [h, h) empty.
qsizetype mask_header_value(Splicer& out, KeyKind kind, qsizetype key_start, qsizetype h, qsizetype line_end) {
    std::vector<std::pair<qsizetype, qsizetype>> folded;
    qsizetype end = line_end;
    const bool folds = kind == KeyKind::Cookie || (kind == KeyKind::Authorization && holds_cookie_head(out.data(), h, line_end));
    while (true) {
        auto line = soft_broken_line(out, key_start, end > h ? end : -1);
        if (line.first < 0 && folds) line = folded_cookie_line(out, key_start, end);
        if (line.first < 0) break;
        folded.push_back(line);
        end = line.second;
    }
    if (line_end == h && folded.empty()) return h;
    // One match from the key to the last folded line: a window of the text never starts inside it.
    if (line_end > h) out.replace(h, line_end, REDACTION_MASK, key_start, end);
    for (const auto& [from, to] : folded) out.replace(from, to, REDACTION_MASK, key_start, end);
    return end;
}

}  // namespace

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

void mask_credential_values(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype resume = 0;  // end of the last match: no new match may start before it
    qsizetype s = 0;
    // Every match has a ':' or '=' right after its key (and an optional quote and white space), so
    // the search visits separators and looks back for a key name.
    SeparatorScan<2, 7> separators(p, n, {u':', u'='}, {u'n', u't', u'y', u'e', u'h', u'd', u'r'}, false);
    while ((s = separators.next(s)) < n) {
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
                const qsizetype line_end = json ? json_header_value_end(p, h, n, inner_string_quote_run(p, key_start)) : find_line_break(p, h, n);
                if (line_end == n) out.reached_end(key_start);
                const qsizetype end = mask_header_value(out, kind, key_start, h, line_end);
                if (end > h) {
                    resume = s = end;
                    continue;
                }
                if (json) {
                    ++s;
                    continue;
                }
            }
        }

        const ValueBounds bounds{json, json && member_key, json ? inner_string_quote_run(p, key_start) : 0};
        // A member's value in JSON text becomes the JSON text "<REDACTED>", which keeps the document JSON.
        const std::u16string_view value_mask = bounds.member ? kJsonMask : REDACTION_MASK;
        qsizetype v = s + 1;
        // In JSON text an escaped line break or tab stands for white space ("password:\\thunter2").
        while (v < n && (is_space_unit(p[v]) || (json && escaped_blank_length(p, v, n) > 0))) v += is_space_unit(p[v]) ? 1 : escaped_blank_length(p, v, n);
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

}  // namespace vorlenta::redaction_detail
