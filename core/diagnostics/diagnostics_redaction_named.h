#pragma once
// Inside the redaction: the reader of values named by a neighbouring "name" (rule 4). Its members and
// attributes are read in diagnostics_redaction_named.cpp, the same pairing in XML elements, tuples and
// multipart forms in diagnostics_redaction_forms.cpp.

#include <string_view>

#include "core/diagnostics/diagnostics_redaction_rules.h"

namespace vorlenta::redaction_detail {

// How far from its key a candidate reads for its partner, and how deep it skips nested values.
inline constexpr qsizetype kObjectReadMax = 64 * 1024;
inline constexpr int kNestingMax = 32;
// How far back from an attribute the start of its tag is looked for.
inline constexpr qsizetype kTagReadMax = 256;

// The characters of a script's bare key.
inline bool is_identifier_unit(Unit c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$';
}

// How keys and texts of one object are quoted: a quote after a run of backslashes (none in plain
// JSON, one in JSON inside a JSON string, three one level deeper), or no quotes around keys.
struct Quoting {
    qsizetype escapes = 0;
    Unit quote = 0;  // '"' or '\'', 0 for bare keys
};

enum class Member { Name, Value };

struct Found {
    Span text;              // the content of the partner's text
    bool found = false;
};

class NamedValueReader {
public:
    NamedValueReader(const Unit* p, qsizetype n, bool json) : p_(p), n_(n), json_(json) {}

    NamedValueScan scan();

private:
    qsizetype backslashes_before(qsizetype at, qsizetype lo) const {
        qsizetype k = at;
        while (k > lo && p_[k - 1] == u'\\') --k;
        return at - k;
    }
    // The length of an escaped line break or tab at `at`, as a JSON string writes one ("\\n",
    // "\\u000a"), also in a string inside one ("\\\\n") or a log line holding JSON text, or 0.
    qsizetype escaped_blank_at(qsizetype at) const {
        qsizetype k = at;
        while (k < n_ && p_[k] == u'\\') ++k;
        if (k == at || k >= n_) return 0;
        if (is_escaped_blank_letter(p_[k])) return k + 1 - at;
        // "\\u000a", "\\u000d", "\\u0009"
        return n_ - k >= 5 && escaped_blank_before(p_, k + 5) == k + 5 - at ? k + 5 - at : 0;
    }
    // White space, and an escaped line break or tab, which stands for one.
    qsizetype skip_space(qsizetype at) const {
        while (at < n_) {
            if (is_space_unit(p_[at])) {
                ++at;
            } else if (const qsizetype escape = escaped_blank_at(at); escape > 0) {
                at += escape;
            } else {
                break;
            }
        }
        return at;
    }
    // Whether white space, perhaps escaped, ends right before `at`.
    bool space_before(qsizetype at) const {
        if (at > 0 && is_space_unit(p_[at - 1])) return true;
        return escaped_blank_before(p_, at) > 0;
    }
    // Whether [from, to) holds a line break, perhaps escaped.
    bool holds_line_break(qsizetype from, qsizetype to) const {
        for (qsizetype k = from; k < to; ++k) {
            if (is_line_break(p_[k])) return true;
            if (p_[k] == u'\\' && k + 1 < to) {
                const qsizetype escape = escaped_blank_at(k);
                if (escape > 0 && k + escape <= to && p_[k + escape - 1] != u't' && p_[k + escape - 1] != u'9') return true;
            }
        }
        return false;
    }
    bool key_word_at(qsizetype at, qsizetype end, Member* kind, bool short_words = true) const;
    bool bare_object_start(qsizetype key_start, qsizetype* read_from) const;
    Span bare_name(qsizetype at);
    bool form_field_tag(qsizetype key_start, qsizetype* tag_start) const;
    bool key_before_colon(qsizetype colon, Member* kind, Quoting* quoting, qsizetype* key_start) const;
    qsizetype opening_at(qsizetype at, Quoting* quoting);
    qsizetype text_end(qsizetype from, const Quoting& quoting);
    qsizetype skip_value(qsizetype at, const Quoting& quoting, int depth);
    qsizetype next_key(qsizetype at, const Quoting& quoting, Member* kind, bool* other);
    Found find_partner(qsizetype from, qsizetype limit, Member partner, const Quoting& quoting, qsizetype* read_to);
    qsizetype bare_value_end(qsizetype at);
    bool attribute_key_before(qsizetype equals, Member* kind, qsizetype* key_start) const;
    qsizetype attribute_text(qsizetype at, Span* text);
    Found find_attribute(qsizetype from, qsizetype limit, Member partner, qsizetype* read_to);
    void attribute_candidate(qsizetype equals, NamedValueScan& result);
    void member_candidate(qsizetype colon, NamedValueScan& result);
    // diagnostics_redaction_forms.cpp
    void element_candidate(qsizetype close, NamedValueScan& result);
    void tuple_candidate(qsizetype open, NamedValueScan& result);
    void multipart_candidate(qsizetype colon, NamedValueScan& result);
    qsizetype element_text(qsizetype from, qsizetype tag_from, qsizetype tag_to, Span* text);
    Found find_element(qsizetype from, qsizetype limit, Member partner, qsizetype* read_to);
    qsizetype quoted_text(qsizetype at, Quoting* quoting, Span* text, bool document_quotes = false);
    qsizetype line_break_at(qsizetype at) const;
    qsizetype line_end_from(qsizetype at);
    qsizetype form_field_name(qsizetype from, Span* name);
    void add_pair(const Span& name, const Span& value, NamedValueScan& result, bool exact_name = false) const;
    bool names_a_secret(const Span& text) const { return redaction_detail::names_a_secret(p_, text.start, text.end); }
    bool fits(const Quoting& keys, const Quoting& text) const;
    bool network_pair(const Span& name, const Span& value) const;

    const Unit* p_;
    qsizetype n_;
    bool json_;
    bool reached_ = false;  // the reading of the current candidate ran into the end of the text
    // The current candidate's object has bare keys and opens a line or an object ("name: SID" over
    // YAML lines, {name: SID, value: v}): its name may stand bare, and a line break parts members.
    bool bare_pair_ = false;
    // A stretch that holds no line end, as the last part header's reading found (forms).
    Span no_line_end_{0, 0};
};

}  // namespace vorlenta::redaction_detail
