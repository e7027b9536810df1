// Rules 8 and 9: credentials in a URL's query string, and the password of its user part.

#include "core/diagnostics/diagnostics_redaction_rules.h"

namespace vorlenta::redaction_detail {

namespace {

// A query-parameter value: anything but '&', '#', white space, quotes and '\\' (a URL inside a quoted
// or JSON text ends at its closing quote, and "\\u0026" is an escaped '&').
inline bool is_query_value_unit(Unit c) {
    return c != u'&' && c != u'#' && !is_space_unit(c) && !is_quote(c) && c != u'\\';
}

// A user name or password of a URL: no white space, no '/', '?', '#', '@', and no double quote (which
// ends a quoted address).
inline bool is_url_user_unit(Unit c) {
    return !is_space_unit(c) && c != u'/' && c != u'?' && c != u'#' && c != u'@' && c != u':' && c != u'"';
}


}  // namespace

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

void mask_url_passwords(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype i = 0;
    for (;;) {
        const qsizetype from = i;
        i = find_triple(p, from, n, u':', u'/', u'/');
        if (i == n) {
            // A "://" cut short by the end of the text.
            if (const qsizetype cut = find_unit(p, std::max(from, n - 2), n, u':'); cut < n) out.reached_end(cut);
            break;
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

}  // namespace vorlenta::redaction_detail
