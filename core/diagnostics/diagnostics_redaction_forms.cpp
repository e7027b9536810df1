// Rule 4 in the notations other than members and attributes: a name and its value as XML elements
// (<cookie><name>SAPISID</name><value>...</value></cookie>), as a Python tuple (("SID", "...")),
// and as a field of a multipart form, whose part header names the field and whose value stands on
// its own line after the header:
//
//   Content-Disposition: form-data; name="password"
//
//   hunter2
//
// Like the members, each candidate reads forward from its own start only, so a window of a longer
// text that starts before it reads it as the whole text does.

#include <algorithm>
#include <string_view>

#include "core/diagnostics/diagnostics_redaction_named.h"

namespace vorlenta::redaction_detail {

namespace {

// How many other elements may stand between a <name> and its <value>.
constexpr int kElementSiblingsMax = 8;

constexpr std::string_view kContentDisposition = "content-disposition";

}  // namespace

// The name and value of a pair found: the value is masked where the name names a secret (with
// `exact_name`, where it is a credential's own name).
void NamedValueReader::add_pair(const Span& name, const Span& value, NamedValueScan& result, bool exact_name) const {
    const QStringView mask(REDACTION_MASK.data(), static_cast<qsizetype>(REDACTION_MASK.size()));
    const bool secret = exact_name ? names_a_credential(p_, name.start, name.end) : names_a_secret(name);
    if (value.end > value.start && secret && QStringView(p_ + value.start, value.end - value.start) != mask) {
        result.masks.push_back(value);
    }
}

// ---- XML elements -------------------------------------------------------------------------------

// The content of an element that starts at `from`, up to its closing tag, which repeats the name
// p[tag_from, tag_to): the content in `text` and the position after the closing tag, or -1. The
// content holds no markup and no line break (and in JSON text no quote that would end its string).
qsizetype NamedValueReader::element_text(qsizetype from, qsizetype tag_from, qsizetype tag_to, Span* text) {
    qsizetype j = from;
    while (j < n_ && p_[j] != u'<' && !is_line_break(p_[j]) && !(json_ && p_[j] == u'"')) ++j;
    const qsizetype length = tag_to - tag_from;
    if (j + length + 3 > n_) {
        reached_ = true;
        return -1;
    }
    if (p_[j] != u'<' || p_[j + 1] != u'/' || QStringView(p_ + j + 2, length) != QStringView(p_ + tag_from, length) ||
        p_[j + 2 + length] != u'>') {
        return -1;
    }
    *text = {from, j};
    return j + length + 3;
}

// Reads the elements after the one that ends at `from` for the `partner` element; stops at the end
// of the parent (a closing tag), at an element of the candidate's own kind, at one with attributes
// or children, or at `limit`.
Found NamedValueReader::find_element(qsizetype from, qsizetype limit, Member partner, qsizetype* read_to) {
    qsizetype j = from;
    for (int siblings = 0; j < limit && siblings <= kElementSiblingsMax; ++siblings) {
        const qsizetype tag = skip_space(j);
        qsizetype e = tag + 1;
        while (e < n_ && is_key_unit(p_[e])) ++e;
        if (e >= n_) {
            reached_ = true;
            break;
        }
        if (p_[tag] != u'<' || e == tag + 1 || p_[e] != u'>') break;
        Member kind = Member::Name;
        const bool other = !key_word_at(tag + 1, e, &kind, false);
        if (!other && kind != partner) break;
        Span text;
        const qsizetype after = element_text(e + 1, tag + 1, e, &text);
        if (after < 0) break;
        j = after;
        if (!other) {
            *read_to = after;
            return {text, true};
        }
    }
    *read_to = std::min(std::max(j, from), n_);
    return {};
}

// A "<name>" or "<value>" element (any case) whose start tag ends at the '>' at `close`.
void NamedValueReader::element_candidate(qsizetype close, NamedValueScan& result) {
    Member kind = Member::Name;
    qsizetype open = -1;
    for (const qsizetype length : {4, 5}) {
        const qsizetype start = close - length;
        if (start >= 1 && p_[start - 1] == u'<' && key_word_at(start, close, &kind, false)) open = start - 1;
    }
    if (open < 0) return;
    reached_ = false;
    Span text;
    const qsizetype after = element_text(close + 1, open + 1, close, &text);
    qsizetype read_to = std::max(after, close + 1);
    if (after >= 0 && text.end > text.start) {
        const Found found = find_element(after, std::min(n_, open + kObjectReadMax),
                                         kind == Member::Name ? Member::Value : Member::Name, &read_to);
        // An element's name is a text of its own: "<name>oatmeal cookies</name>" names no credential.
        if (found.found) add_pair(kind == Member::Name ? text : found.text, kind == Member::Name ? found.text : text, result, true);
    }
    if (reached_) result.open_from = std::min(result.open_from, open);
    result.stretches.push_back({open, std::max(read_to, close + 1)});
}

// ---- tuples -------------------------------------------------------------------------------------

// A text in quotes (perhaps escaped ones) at `at`: its content in `text`, its quoting, and the
// position after its closing quote, or -1. In JSON text the document's own double quotes open none.
qsizetype NamedValueReader::quoted_text(qsizetype at, Quoting* quoting, Span* text, bool document_quotes) {
    if (at >= n_) {
        reached_ = true;
        return -1;
    }
    const qsizetype content = opening_at(at, quoting);
    if (content < 0 || (json_ && !document_quotes && quoting->escapes == 0 && quoting->quote == u'"')) return -1;
    const qsizetype end = text_end(content, *quoting);
    if (end < 0) return -1;
    *text = {content, end};
    return end + quoting->escapes + 1;
}

// ("SID", "...") and ('SID', '...'): a tuple whose first item is a name and whose second its value;
// the same as an array, ["SID", "..."], also of a JSON document's own strings (after a '[' in a JSON
// string its next quote closes that string, and what stands between two quotes then is no name).
void NamedValueReader::tuple_candidate(qsizetype open, NamedValueScan& result) {
    reached_ = false;
    const bool array = p_[open] == u'[';
    Quoting name_quoting;
    Span name;
    qsizetype read_to = open + 1;
    qsizetype j = quoted_text(skip_space(open + 1), &name_quoting, &name, array);
    if (j >= 0) {
        read_to = j;
        j = skip_space(j);
        if (j >= n_) reached_ = true;
    }
    if (j >= 0 && j < n_ && p_[j] == u',') {
        Quoting value_quoting;
        Span value;
        j = quoted_text(skip_space(j + 1), &value_quoting, &value, array);
        if (j >= 0) {
            read_to = j;
            j = skip_space(j);
            if (j >= n_) reached_ = true;
        }
        if (j >= 0 && j < n_ && (p_[j] == (array ? u']' : u')') || p_[j] == u',') && value_quoting.escapes == name_quoting.escapes &&
            value_quoting.quote == name_quoting.quote) {
            // An array's first text is a credential's own name ("[\"SAPISID\", ...]"), not prose.
            add_pair(name, value, result, array);
        }
    }
    if (reached_) result.open_from = std::min(result.open_from, open);
    if (read_to > open + 1) result.stretches.push_back({open, read_to});
}

// ---- multipart form fields ----------------------------------------------------------------------

// The length of a line break at `at` ("\r\n", "\n", "\r"; in JSON text also their escapes), or 0.
qsizetype NamedValueReader::line_break_at(qsizetype at) const {
    if (at >= n_) return 0;
    if (p_[at] == u'\r') return at + 1 < n_ && p_[at + 1] == u'\n' ? 2 : 1;
    if (p_[at] == u'\n') return 1;
    if (!json_ || p_[at] != u'\\') return 0;
    // An escape in a string, or in a string inside one ("\\r\\n", "\\\\r\\\\n"): a run of backslashes and
    // its letter, "\\r" perhaps followed by the same run and "n".
    qsizetype k = at;
    while (k < n_ && p_[k] == u'\\') ++k;
    if (k >= n_) return 0;
    if (p_[k] == u'n') return k + 1 - at;
    if (p_[k] != u'r') return 0;
    qsizetype m = k + 1;
    while (m < n_ && m - (k + 1) < k - at && p_[m] == u'\\') ++m;
    return m - (k + 1) == k - at && m < n_ && p_[m] == u'n' ? m + 1 - at : k + 1 - at;
}

// The end of the line that `at` is on: a line break, or in JSON text the end of the string; read no
// further than a candidate reads (a line of many part headers is read in bounded steps).
qsizetype NamedValueReader::line_end_from(qsizetype at) {
    const qsizetype limit = std::min(n_, at + kObjectReadMax);
    // What an earlier candidate read of the same line holds no line end: each unit is read once.
    qsizetype j = at >= no_line_end_.start && at < no_line_end_.end ? no_line_end_.end : at;
    while (j < limit && line_break_at(j) == 0 && !(json_ && p_[j] == u'"')) j += json_ && p_[j] == u'\\' ? 2 : 1;
    no_line_end_ = {std::min(at, no_line_end_.end >= at ? no_line_end_.start : at), std::min(j, n_)};
    if (j >= limit && limit < n_) return limit;
    if (j >= n_) {
        reached_ = true;
        return n_;
    }
    return j;
}

// The "name" parameter of a part header's line after "form-data" at `from`: its text in `name`, and
// the end of the line, or -1.
qsizetype NamedValueReader::form_field_name(qsizetype from, Span* name) {
    const qsizetype line_end = line_end_from(from);
    qsizetype j = from;
    while (j < line_end) {
        while (j < line_end && (is_blank_unit(p_[j]) || p_[j] == u';')) ++j;
        qsizetype e = j;
        while (e < line_end && is_key_unit(p_[e])) ++e;
        if (e == j || e >= line_end || p_[e] != u'=') return -1;
        Quoting quoting;
        Span text;
        const qsizetype after = quoted_text(e + 1, &quoting, &text);
        if (after < 0) return -1;
        if (e - j == 4 && spells(p_, j, "name")) {
            *name = text;
            return line_end;
        }
        j = after;
    }
    return -1;
}

// "Content-Disposition: form-data; name=..." whose ':' is at `colon`: the part's value, the line
// after the blank line that ends its header.
void NamedValueReader::multipart_candidate(qsizetype colon, NamedValueScan& result) {
    const auto length = static_cast<qsizetype>(kContentDisposition.size());
    const qsizetype start = colon - length;
    if (start < 0 || !spells(p_, start, kContentDisposition)) return;
    reached_ = false;
    qsizetype j = colon + 1;
    while (j < n_ && is_blank_unit(p_[j])) ++j;
    Span name;
    qsizetype read_to = std::min(j + 9, n_);
    if (j + 9 > n_) reached_ = true;
    qsizetype line_end = j + 9 <= n_ && spells(p_, j, "form-data") ? form_field_name(j + 9, &name) : -1;
    // The rest of the part's header, up to its blank line.
    for (qsizetype lines = 0; line_end >= 0 && line_end < n_ && lines < 16; ++lines) {
        const qsizetype next = line_end + line_break_at(line_end);
        read_to = next;
        if (next == line_end || next >= n_) {
            if (next >= n_) reached_ = true;
            break;
        }
        if (const qsizetype blank = line_break_at(next); blank > 0) {
            const qsizetype value = next + blank;
            const qsizetype value_end = line_end_from(value);
            read_to = value_end;
            add_pair(name, {value, value_end}, result);
            break;
        }
        line_end = line_end_from(next);
    }
    if (reached_) result.open_from = std::min(result.open_from, start);
    result.stretches.push_back({start, std::max(read_to, colon + 1)});
}

}  // namespace vorlenta::redaction_detail
