// Rules 5 to 7: vendor keys and tokens, recognised by their own prefixes.

#include "core/diagnostics/diagnostics_redaction_rules.h"

namespace vorlenta::redaction_detail {

namespace {

qsizetype key_run_end(const Unit* p, qsizetype from, qsizetype n) {
    while (from < n && is_key_unit(p[from])) ++from;
    return from;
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

}  // namespace

// Google's credentials by their prefixes, anywhere: an API key, "AIza" and at least 20 key
// characters, and an OAuth access token, "ya29." and at least 20 key characters or periods.
void mask_google_credentials(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype i = 0;
    qsizetype from = 0;
    // "AIz" and "ya2", found as written, then the whole prefix checked.
    while ((i = find_either_triple(p, from = i, n, 0, u'A', u'I', u'z', u'y', u'a', u'2', u'2')) < n) {
        const bool api_key = p[i] == u'A';
        const QStringView prefix = api_key ? QStringView(u"AIza") : QStringView(u"ya29.");
        const qsizetype length = prefix.size();
        if (n - i < length) {
            if (prefix.startsWith(QStringView(p + i, n - i))) out.reached_end(i);  // a prefix cut short by the end
            ++i;
            continue;
        }
        if (QStringView(p + i, length) != prefix) {
            ++i;
            continue;
        }
        qsizetype end = i + length;
        while (end < n && (is_key_unit(p[end]) || (!api_key && p[end] == u'.'))) ++end;
        if (end == n) out.reached_end(i);
        // Another prefix inside a run that is too short has an even shorter run: skip the run.
        if (end - (i + length) >= 20) out.replace(i + length, end, REDACTION_MASK, i, end);
        i = end;
    }
    // A prefix of one or two units cut short by the end of the text ("...A", "...AI", "...y").
    for (qsizetype k = std::max(from, n - 2); k < n; ++k) {
        const QStringView tail(p + k, n - k);
        if (QStringView(u"AIza").startsWith(tail) || QStringView(u"ya29.").startsWith(tail)) {
            out.reached_end(k);
            break;
        }
    }
}

// "sk-ant-" and at least 8 key characters, at a word start; glued to a preceding word character
// ("Overloaded0sk-ant-api03-...") when the key carries its kind and version ("api03-").
void mask_anthropic_api_keys(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype resume = 0;
    qsizetype d = 0;  // the hyphen after "sk"
    for (;;) {
        // Only a hyphen after "sk", at or after `resume`, with four more units after it can start a
        // key; a hyphen among the last four ends the search.
        const qsizetype start_from = std::max(d - 2, resume);
        const qsizetype limit = n - 4;
        const qsizetype found = find_triple(p, start_from, std::max(start_from, limit), u's', u'k', u'-');
        if (found + 3 > limit) {
            const qsizetype cut = find_unit(p, std::max(d, n - 4), n, u'-');
            if (cut < n && cut - 2 >= resume) out.reached_end(cut - 2);
            break;
        }
        d = found + 2;
        const qsizetype start = found;
        if (p[d + 1] != u'a' || p[d + 2] != u'n' || p[d + 3] != u't' || p[d + 4] != u'-') {
            ++d;
            continue;
        }
        if (glued_to_word(p, start) && !versioned_kind_at(out, start, d + 5)) {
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
    while (true) {
        const qsizetype start = find_triple(p, std::max(d - 2, resume), n, u's', u'k', u'-');
        if (start == n) break;
        d = start + 2;
        const qsizetype body = d + 1;
        const bool glued = glued_to_word(p, start);
        const qsizetype kind = glued && d >= glued_fail_until ? openai_kind_at(out, start, body) : 0;
        if (glued && kind == 0) {
            ++d;
            continue;
        }
        const qsizetype run_end = key_run_end(p, body, n);
        if (run_end == n) out.reached_end(start);
        // An Anthropic key is the Anthropic rule's, which keeps its own prefix ("sk-ant-<REDACTED>").
        if (!glued && QStringView(p + body, run_end - body).startsWith(u"ant-") && run_end - (body + 4) >= 8) {
            d = run_end;
            continue;
        }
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

}  // namespace vorlenta::redaction_detail
