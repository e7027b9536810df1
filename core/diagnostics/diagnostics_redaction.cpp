#include "core/diagnostics/diagnostics_redaction.h"

#include "core/diagnostics/diagnostics_redaction_passes.h"

// Each rule is a hand-written single pass over the UTF-16 text: a vectorised search for the rule's
// trigger character, then a check of the shape around it. Nothing recurses, no pass looks at a
// character more than a bounded number of times, and the only memory used is two output buffers
// that the rules take turns writing. (A set of PCRE2 expressions doing the same is about five times
// slower on log text, mostly for the key-and-value rule, which has no literal to search for.)

#include <algorithm>
#include <bit>
#include <cstdint>

#include "core/base/text_utils.h"
#include "core/diagnostics/diagnostics_redaction_rules.h"

namespace vorlenta {

namespace redaction_detail {

bool is_wide_space_unit(char16_t c) {
    return is_space(c);
}

// Whether [r, s) is the name of one of Google's session cookies (case-sensitive): SID, SIDCC, HSID,
// SSID, APISID, SAPISID, LOGIN_INFO, the sign-in cookies OSID, LSID and __Host-GAPS, or
// __Secure-<digits>PSID / __Secure-<digits>PAPISID with an upper-case suffix (__Secure-1PSIDTS,
// __Secure-3PSIDCC).
bool is_session_cookie_name(const char16_t* p, qsizetype r, qsizetype s) {
    const QStringView name(p + r, s - r);
    for (const char16_t* known :
         {u"SID", u"SIDCC", u"HSID", u"SSID", u"APISID", u"SAPISID", u"LOGIN_INFO", u"OSID", u"LSID", u"__Host-GAPS"}) {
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

bool glued_to_word(const Unit* p, qsizetype pos) {
    return word_before(p, pos) && escaped_blank_before(p, pos) == 0;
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

namespace {

struct PlacedMask {
    const Replacement* mask;
    int pass;
};

// The text rules' masks, each rule's found in the same text, applied together into `target`: one rule's
// mask never takes the text another rule reads its match from. Where masks overlap, one mask stands
// for all of them: the one that starts first, of those the longest, and of equals the later rule's
// ("Authorization: Bearer v" loses the header's whole value, "Bearer SAPISID=v" keeps the scheme
// word). `together` notes where each mask went. Whether anything was masked.
bool apply_together(QStringView text, const std::vector<PassRecord>& records, QString& target, PassRecord& together) {
    together.replacements.clear();
    together.examined.clear();
    together.open_from = text.size();
    std::vector<PlacedMask> all;
    for (size_t k = 0; k < records.size(); ++k) {
        for (const Replacement& mask : records[k].replacements) all.push_back({&mask, static_cast<int>(k)});
    }
    if (all.empty()) return false;
    std::stable_sort(all.begin(), all.end(), [](const PlacedMask& a, const PlacedMask& b) { return a.mask->from < b.mask->from; });
    target.resize(0);
    target.reserve(text.size() + text.size() / 64 + 64);
    qsizetype done = 0;
    for (size_t i = 0; i < all.size();) {
        const PlacedMask* chosen = &all[i];
        Replacement group = *all[i].mask;
        size_t j = i + 1;
        for (; j < all.size() && all[j].mask->from < group.to; ++j) {
            const Replacement& mask = *all[j].mask;
            if (mask.from == chosen->mask->from && (mask.to > chosen->mask->to || (mask.to == chosen->mask->to && all[j].pass > chosen->pass))) {
                chosen = &all[j];
            }
            group.to = std::max(group.to, mask.to);
            group.match_start = std::min(group.match_start, mask.match_start);
            group.match_end = std::max(group.match_end, mask.match_end);
        }
        target.append(text.mid(done, group.from - done));
        group.with = chosen->mask->with;
        group.out_from = target.size();
        target.append(QStringView(group.with.data(), static_cast<qsizetype>(group.with.size())));
        group.out_to = target.size();
        together.replacements.push_back(group);
        done = group.to;
        i = j;
    }
    target.append(text.mid(done));
    return true;
}

}  // namespace

QString run_passes(const QString& text, PassRun& run) {
    static constexpr void (*kTextRules[TEXT_PASS_COUNT])(Splicer&) = {
        mask_scheme_tokens,   mask_credential_values,  mask_session_cookies, mask_named_values,      mask_google_credentials,
        mask_anthropic_api_keys, mask_openai_api_keys, mask_query_credentials, mask_url_passwords};
    std::vector<PassRecord> own_records;
    std::vector<PassRecord>& records = run.records ? *run.records : own_records;
    records.resize(static_cast<size_t>(TEXT_PASS_COUNT));
    qsizetype open_from = text.size();  // the earliest candidate of any rule that ran into the end
    for (int k = 0; k < TEXT_PASS_COUNT; ++k) {
        Splicer out(text, records[static_cast<size_t>(k)]);
        out.set_json_text(run.json_members);
        out.set_noting(run.records != nullptr);
        kTextRules[k](out);
        open_from = std::min(open_from, records[static_cast<size_t>(k)].open_from);
    }
    // The two buffers: the masks applied together, then the JSON member rule's output.
    QString own[2];
    QString* buffers = run.scratch ? run.scratch : own;
    const QString* current = apply_together(text, records, buffers[0], run.together) ? &buffers[0] : &text;
    qsizetype size = run.records && run.final_part_only ? map_through(run.together, open_from) : current->size();
    run.before_json = *current;
    run.before_json_size = size;
    if (run.json_members) {
        Splicer out(QStringView(*current).first(size), buffers[1], run.records ? &run.json : nullptr);
        out.set_json_text(true);
        mask_json_members(out);
        if (out.finish()) {
            current = &buffers[1];
            size = buffers[1].size();
        }
        if (run.records && run.final_part_only) size = map_through(run.json, run.json.open_from);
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

}  // namespace vorlenta
