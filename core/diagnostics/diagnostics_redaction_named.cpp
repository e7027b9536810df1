// Values named by a neighbouring member: {"name": "<name>", "value": "<value>"}, the shape of headers,
// cookies and query parameters in captures (HAR, a browser's cookie list, a cookie export). The two
// members may stand in either order with other members between them, in JSON text of any escaping
// depth (\"name\", \\\"name\\\", ...), in a Python dict ('name': ...) or in a script's object
// literal ({name: 'SID', value: '...'}); their keys may be capitalised ({"Name": ..., "Value": ...},
// as .NET writes them), and the value may stand without quotes ({name: 'SID', value: g.a000...}).
// The same pair as the attributes of an XML or HTML tag: <cookie name="SAPISID" value="..."/>.
//
// A candidate is a "name" or a "value" member whose value is a text. From there the rest of its
// object is read forward, nested values skipped, up to the partner member, the object's end, or a
// second member of the candidate's own kind; nothing is read backward beyond the candidate's key.
// So a window of a longer text that starts between two members reads what follows as the whole text
// does (see diagnostics_redaction_stream.cpp).

#include "core/diagnostics/diagnostics_redaction.h"

#include <algorithm>
#include <string_view>

#include "core/diagnostics/diagnostics_redaction_named.h"

namespace vorlenta::redaction_detail {


// Whether a member's text quoted as `text` belongs to keys quoted as `keys`: quoted alike, or, after
// a bare key, quoted in any way but a JSON text's own double quotes (a bare key stands inside a JSON
// string there, and a text it names must not reach beyond that string).
bool NamedValueReader::fits(const Quoting& keys, const Quoting& text) const {
    if (keys.quote != 0) return text.escapes == keys.escapes && text.quote == keys.quote;
    return !(json_ && text.escapes == 0 && text.quote == u'"');
}

// Whether p[at, end) is the key word "name" or "value" in any case ("Name", "VALUE"), or with
// `short_words` their short forms "key" and "val".
bool NamedValueReader::key_word_at(qsizetype at, qsizetype end, Member* kind, bool short_words) const {
    const qsizetype length = end - at;
    if ((length == 4 && spells(p_, at, "name")) || (short_words && length == 3 && spells(p_, at, "key"))) {
        *kind = Member::Name;
        return true;
    }
    if ((length == 5 && spells(p_, at, "value")) || (short_words && length == 3 && spells(p_, at, "val"))) {
        *kind = Member::Value;
        return true;
    }
    return false;
}

// Whether the last letter of a key word stands right before `end`.
inline bool ends_a_key_word(Unit c) {
    c = static_cast<Unit>(c | 0x20);
    return c == u'e' || c == u'y' || c == u'l';
}

// Whether the bare key at `key_start` opens an object or a YAML mapping: after '{', or first on
// its line (perhaps after a list's "- "), an escaped line break counting as one in JSON text. Only
// there does a bare name ("name: SID") stand for a member; after other words it is prose.
bool NamedValueReader::bare_object_start(qsizetype key_start, qsizetype* read_from) const {
    // Blanks, in JSON text also escaped tabs ("\\t").
    const auto skip_blanks = [&](qsizetype k) {
        while (k > 0) {
            if (is_blank_unit(p_[k - 1])) {
                --k;
            } else if (json_ && k >= 2 && p_[k - 1] == u't' && p_[k - 2] == u'\\') {
                k -= 2;
                while (k > 0 && p_[k - 1] == u'\\') --k;
            } else {
                break;
            }
        }
        return k;
    };
    qsizetype k = skip_blanks(key_start);
    if (k > 0 && p_[k - 1] == u'-' && k < key_start) k = skip_blanks(k - 1);
    *read_from = std::max<qsizetype>(k - 1, 0);
    // A field of a log line starts after its '|' as a line does ("... | INFO | name: SID\nvalue: ...").
    if (k == 0 || p_[k - 1] == u'{' || is_line_break(p_[k - 1]) || (p_[k - 1] == u'|' && k < key_start)) return true;
    // In JSON text the start of a string starts a line too, also of a string inside one ("\\"").
    if (json_ && p_[k - 1] == u'"') return true;
    // An escaped line break in any text (a log line may hold JSON text), "\\n", "\\u000a".
    const qsizetype escape = escaped_blank_before(p_, k);
    return escape > 0 && p_[k - 1] != u't' && p_[k - 1] != u'9';
}

// A bare name at `at`: a run of key characters that ends the member (white space, ',', '}' or the
// end of a JSON string follow); empty where there is none.
Span NamedValueReader::bare_name(qsizetype at) {
    qsizetype j = at;
    while (j < n_ && is_key_unit(p_[j])) ++j;
    if (j == n_) reached_ = true;
    if (j == at || (j < n_ && !is_space_unit(p_[j]) && p_[j] != u',' && p_[j] != u'}' && p_[j] != u'\\' && p_[j] != u'"')) {
        return {at, at};
    }
    return {at, j};
}

// The key "name" or "value" that ends before the ':' at `colon` (white space between), in quotes of
// some quoting or bare; its start (its opening quote's, or the key's own) in `key_start`.
bool NamedValueReader::key_before_colon(qsizetype colon, Member* kind, Quoting* quoting, qsizetype* key_start) const {
    qsizetype k = colon;
    while (k > 0 && is_space_unit(p_[k - 1])) --k;
    *quoting = {};
    if (k > 0 && is_quote(p_[k - 1])) {
        quoting->quote = p_[k - 1];
        --k;
        quoting->escapes = backslashes_before(k, 0);
        k -= quoting->escapes;
        // An even run of backslashes leaves the quote a real one, which a key in escaped quotes
        // cannot have.
        if (quoting->escapes % 2 == 0 && quoting->escapes > 0) return false;
    }
    if (k == 0 || !ends_a_key_word(p_[k - 1])) return false;  // most colons follow no such key
    for (const qsizetype length : {3, 4, 5}) {
        const qsizetype start = k - length;
        if (start < 0 || !key_word_at(start, k, kind)) continue;
        if (quoting->quote == 0) {
            // In JSON text a bare key may open a string ("name: SID\\nvalue: ...", YAML in a string), also
            // a string inside one (["x",\\"name: SID\\nvalue: ...\\"]), or a line of one, after an escaped
            // line break ("x\\nname: SID").
            const bool opens_string = json_ && start > 0 && p_[start - 1] == u'"';
            const bool opens_line = escaped_blank_before(p_, start) > 0;
            if (start > 0 && !opens_string && !opens_line &&
                (is_identifier_unit(p_[start - 1]) || is_quote(p_[start - 1]) || p_[start - 1] == u'\\')) {
                return false;
            }
            *key_start = start;
            return true;
        }
        if (start == 0 || p_[start - 1] != quoting->quote) return false;
        const qsizetype run = backslashes_before(start - 1, 0);
        if (run < quoting->escapes) return false;
        // A real JSON key's opening quote is no escaped one.
        if (json_ && quoting->escapes == 0 && run % 2 == 1) return false;
        *key_start = start - 1 - quoting->escapes;
        return true;
    }
    return false;
}

// The quoting of a text that opens at `at` (a run of backslashes and a quote): the position after
// its quote, or -1.
qsizetype NamedValueReader::opening_at(qsizetype at, Quoting* quoting) {
    qsizetype k = at;
    while (k < n_ && p_[k] == u'\\') ++k;
    if (k == n_) {
        reached_ = true;
        return -1;
    }
    if (!is_quote(p_[k])) return -1;
    if (k > at && (k - at) % 2 == 0) return -1;
    *quoting = {k - at, p_[k]};
    return k + 1;
}

// The end of the content of a text that starts at `from` (after its opening quote): the position of
// its closing quote, or of the backslashes before it; -1 where the text does not close on its line.
// A text in plain quotes honours backslash escapes; one in escaped quotes holds no backslash.
qsizetype NamedValueReader::text_end(qsizetype from, const Quoting& quoting) {
    qsizetype j = from;
    while (j < n_) {
        const Unit c = p_[j];
        if (is_line_break(c)) return -1;
        if (quoting.escapes == 0) {
            if (c == quoting.quote) return j;
            // Inside a JSON string a single-quoted text never runs past a double quote.
            if (json_ && c == u'"') return -1;
            j += (c == u'\\' && j + 1 < n_ && !is_line_break(p_[j + 1])) ? 2 : 1;
            continue;
        }
        if (c == u'"' || c == quoting.quote) return -1;
        if (c == u'\\') {
            const qsizetype run = std::min(n_ - j, quoting.escapes);
            if (j + run >= n_) break;
            for (qsizetype k = 0; k < run; ++k) {
                if (p_[j + k] != u'\\') return -1;
            }
            return p_[j + run] == quoting.quote ? j : -1;
        }
        ++j;
    }
    reached_ = true;
    return -1;
}

// The end of the member value that starts at `at`: a text, an object or array with everything in it,
// or a literal; -1 where it cannot be read.
qsizetype NamedValueReader::skip_value(qsizetype at, const Quoting& quoting, int depth) {
    if (at >= n_) {
        reached_ = true;
        return -1;
    }
    const Unit c = p_[at];
    if (c == u'\\' || is_quote(c)) {
        Quoting text = quoting;
        const qsizetype from = opening_at(at, &text);
        if (from < 0 || (quoting.quote != 0 && (text.escapes != quoting.escapes || text.quote != quoting.quote))) return -1;
        const qsizetype end = text_end(from, text);
        return end < 0 ? -1 : end + text.escapes + 1;
    }
    if (c == u'{' || c == u'[') {
        if (depth >= kNestingMax) return -1;
        const Unit close = c == u'{' ? u'}' : u']';
        qsizetype j = skip_space(at + 1);
        while (j < n_ && p_[j] != close) {
            const qsizetype end = skip_value(j, quoting, depth + 1);
            if (end < 0) return -1;
            j = skip_space(end);
            if (j < n_ && (p_[j] == u':' || p_[j] == u',')) j = skip_space(j + 1);
        }
        if (j >= n_) {
            reached_ = true;
            return -1;
        }
        return j + 1;
    }
    qsizetype j = at;
    while (j < n_ && !is_space_unit(p_[j]) && p_[j] != u',' && p_[j] != u'}' && p_[j] != u']' && p_[j] != u':' &&
           p_[j] != u'{' && p_[j] != u'[' && p_[j] != u'\\' && !is_quote(p_[j])) {
        ++j;
    }
    if (j == n_) reached_ = true;
    return j > at ? j : -1;
}

// After a member: ',' and the next key of the same quoting, up to its ':'. The position after the
// ':', with the key's kind (or `other` for any other key); -1 at the object's end or where no key
// follows.
qsizetype NamedValueReader::next_key(qsizetype at, const Quoting& quoting, Member* kind, bool* other) {
    qsizetype j = skip_space(at);
    if (j >= n_) reached_ = true;
    if (j < n_ && p_[j] == u',') {
        j = skip_space(j + 1);
    } else if (!bare_pair_ || j >= n_ || !holds_line_break(at, j)) {
        return -1;
    }
    qsizetype key_from = j;
    qsizetype key_to = j;
    if (quoting.quote == 0) {
        while (key_to < n_ && is_identifier_unit(p_[key_to])) ++key_to;
        j = key_to;
    } else {
        Quoting key = quoting;
        key_from = opening_at(j, &key);
        if (key_from < 0 || key.escapes != quoting.escapes || key.quote != quoting.quote) return -1;
        key_to = text_end(key_from, key);
        if (key_to < 0) return -1;
        j = key_to + key.escapes + 1;
    }
    j = skip_space(j);
    if (j >= n_) reached_ = true;
    if (key_to == key_from || j >= n_ || p_[j] != u':') return -1;
    *other = !key_word_at(key_from, key_to, kind);
    return j + 1;
}

// Reads the members after the one that ends at `from` for the `partner` member with a text; stops at
// the object's end, at a member of the other kind, or at `limit`. `read_to`: how far it read.
Found NamedValueReader::find_partner(qsizetype from, qsizetype limit, Member partner, const Quoting& quoting,
                                     qsizetype* read_to) {
    qsizetype j = from;
    while (j < limit) {
        Member kind = Member::Name;
        bool other = false;
        const qsizetype value = next_key(j, quoting, &kind, &other);
        if (value < 0) break;
        j = skip_space(value);
        if (!other && kind != partner) break;  // a second member of the candidate's own kind
        if (!other) {
            Quoting text = quoting;
            const qsizetype content = j < n_ ? opening_at(j, &text) : -1;
            if (j >= n_) reached_ = true;
            if (content < 0 && partner == Member::Value && j < n_) {
                const qsizetype bare = bare_value_end(j);
                if (bare > j) {
                    *read_to = bare;
                    return {{j, bare}, true};
                }
            }
            if (content < 0 && partner == Member::Name && bare_pair_ && j < n_) {
                const Span name = bare_name(j);
                if (name.end > name.start) {
                    *read_to = name.end;
                    return {name, true};
                }
            }
            if (content < 0 || !fits(quoting, text)) break;
            const qsizetype end = text_end(content, text);
            if (end < 0) break;
            *read_to = end + text.escapes + 1;
            return {{content, end}, true};
        }
        j = skip_value(j, quoting, 0);
        if (j < 0) break;
    }
    *read_to = std::min(std::max(j, from), n_);
    return {};
}

// Whether p[from, to) is a literal of JSON, Python or a script: a number, true, false, null, None,
// undefined (in any of the usual cases).
inline bool is_literal(const Unit* p, qsizetype from, qsizetype to) {
    const QStringView word(p + from, to - from);
    for (const char16_t* literal : {u"true", u"false", u"null", u"True", u"False", u"None", u"undefined", u"NaN", u"Infinity"}) {
        if (word == QStringView(literal)) return true;
    }
    bool digit = false;
    for (qsizetype k = from; k < to; ++k) {
        const Unit c = p[k];
        if (c >= u'0' && c <= u'9') {
            digit = true;
        } else if (c != u'.' && c != u'-' && c != u'+' && c != u'e' && c != u'E') {
            return false;
        }
    }
    return digit;
}

// A member's value written without quotes that is no literal ("value":g.a000...): the end of its
// run, or -1.
qsizetype NamedValueReader::bare_value_end(qsizetype at) {
    qsizetype j = at;
    while (j < n_ && !is_space_unit(p_[j]) && p_[j] != u',' && p_[j] != u'}' && p_[j] != u']' && p_[j] != u'{' &&
           p_[j] != u'[' && p_[j] != u';' && p_[j] != u'\\' && !is_quote(p_[j])) {
        ++j;
    }
    if (j == n_) reached_ = true;
    return j > at && !is_literal(p_, at, j) ? j : -1;
}

// ---- the attributes of a tag ----------------------------------------------------------------------

// The attribute name "name" or "value" (perhaps capitalised) that ends before the '=' at `equals`
// (blanks between), after white space; its start in `key_start`.
bool NamedValueReader::attribute_key_before(qsizetype equals, Member* kind, qsizetype* key_start) const {
    qsizetype k = equals;
    while (k > 0 && is_space_unit(p_[k - 1])) --k;
    if (k == 0 || (p_[k - 1] | 0x20) != u'e') return false;  // most '=' follow no such name
    for (const qsizetype length : {4, 5}) {
        const qsizetype start = k - length;
        if (start < 0 || !key_word_at(start, k, kind, false)) continue;
        if (start > 0 && !space_before(start)) return false;
        *key_start = start;
        return true;
    }
    return false;
}

// The quoted text of an attribute whose value starts at `at` (after its '=' and blanks): its content
// in `text`, the position after its closing quote, or -1. Inside a JSON string the quotes are escaped.
qsizetype NamedValueReader::attribute_text(qsizetype at, Span* text) {
    const qsizetype j = skip_space(at);
    if (j >= n_) {
        reached_ = true;
        return -1;
    }
    Quoting quoting;
    const qsizetype content = opening_at(j, &quoting);
    if (content < 0 || (json_ && quoting.escapes == 0 && quoting.quote == u'"')) return -1;
    const qsizetype end = text_end(content, quoting);
    if (end < 0) return -1;
    *text = {content, end};
    return end + quoting.escapes + 1;
}

// Reads the attributes after the one that ends at `from` for the `partner` attribute; stops at the
// tag's end, at an attribute of the candidate's own kind, at a value without quotes, or at `limit`.
Found NamedValueReader::find_attribute(qsizetype from, qsizetype limit, Member partner, qsizetype* read_to) {
    qsizetype j = from;
    while (j < limit) {
        const qsizetype name = skip_space(j);
        if (name >= n_) reached_ = true;
        if (name == j || name >= n_) break;
        qsizetype k = name;
        while (k < n_ && !is_space_unit(p_[k]) && p_[k] != u'=' && p_[k] != u'>' && p_[k] != u'/' && p_[k] != u'<' &&
               p_[k] != u'\\' && !is_quote(p_[k])) {
            ++k;
        }
        const qsizetype equals = skip_space(k);
        if (equals >= n_) reached_ = true;
        if (k == name || equals >= n_ || p_[equals] != u'=') break;
        Member kind = Member::Name;
        const bool other = !key_word_at(name, k, &kind, false);
        if (!other && kind != partner) break;  // a second attribute of the candidate's own kind
        Span text;
        const qsizetype after = attribute_text(equals + 1, &text);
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

// Whether the attribute at `key_start` stands in the tag of a form's field (<input>, <option>,
// <select>, <param>, <meta>, <button>, <textarea>); the tag's '<' in `tag_start` wherever a tag
// starts within reach, a field or not, as the candidate's reading reaches back to it.
bool NamedValueReader::form_field_tag(qsizetype key_start, qsizetype* tag_start) const {
    const qsizetype lo = std::max<qsizetype>(0, key_start - kTagReadMax);
    qsizetype k = key_start;
    while (k > lo && p_[k - 1] != u'<' && p_[k - 1] != u'>') --k;
    if (k <= lo || p_[k - 1] != u'<') return false;
    *tag_start = k - 1;
    qsizetype e = k;
    while (e < key_start && is_ascii_alnum(p_[e])) ++e;
    for (const std::string_view tag : {"input", "option", "select", "param", "meta", "button", "textarea"}) {
        if (e - k == static_cast<qsizetype>(tag.size()) && spells(p_, k, tag)) return true;
    }
    return false;
}

// Every "name" and "value" attribute with a quoted text is a candidate, as the members are.
void NamedValueReader::attribute_candidate(qsizetype equals, NamedValueScan& result) {
    const QStringView mask(REDACTION_MASK.data(), static_cast<qsizetype>(REDACTION_MASK.size()));
    Member kind = Member::Name;
    qsizetype key_start = 0;
    if (!attribute_key_before(equals, &kind, &key_start)) return;
    reached_ = false;
    qsizetype context_start = key_start;  // the tag's start, where that was read
    Span text;
    const qsizetype after = attribute_text(equals + 1, &text);
    qsizetype read_to = std::max(after, equals + 1);
    if (after >= 0 && text.end > text.start &&
        (kind == Member::Name ? names_a_secret(text) : QStringView(p_ + text.start, text.end - text.start) != mask)) {
        const Member partner = kind == Member::Name ? Member::Value : Member::Name;
        const Found found = find_attribute(after, std::min(n_, key_start + kObjectReadMax), partner, &read_to);
        const Span masked = kind == Member::Name ? found.text : text;
        const Span name = kind == Member::Name ? text : found.text;
        // "SID" and "SSID" name a form's field too: a network's name, a select option.
        const bool field = found.found && is_shared_cookie_name(p_, name.start, name.end) && form_field_tag(key_start, &context_start);
        if (found.found && !field && (kind == Member::Name || names_a_secret(found.text)) && masked.end > masked.start &&
            QStringView(p_ + masked.start, masked.end - masked.start) != mask) {
            result.masks.push_back(masked);
        }
    }
    if (reached_) result.open_from = std::min(result.open_from, context_start);
    result.stretches.push_back({context_start, std::max(read_to, equals + 1)});
}

// Every "name" and "value" member with a text is a candidate.
// Whether a bare pair names a network, not a cookie: "SSID" and a value of capitalised words with
// short hyphenated parts after them ("name: SSID\nvalue: HomeNet-5G", "Guest-2G"), the shape a
// network's name has and a session cookie's random value has not.
bool NamedValueReader::network_pair(const Span& name, const Span& value) const {
    if (QStringView(p_ + name.start, name.end - name.start) != u"SSID") return false;
    qsizetype k = value.start;
    while (k < value.end && p_[k] >= u'A' && p_[k] <= u'Z') {
        ++k;
        const qsizetype lower = k;
        while (k < value.end && p_[k] >= u'a' && p_[k] <= u'z') ++k;
        if (k == lower) return false;
    }
    if (k == value.start || k == value.end) return false;
    while (k < value.end && p_[k] == u'-') {
        const qsizetype part = ++k;
        while (k < value.end && is_ascii_alnum(p_[k])) ++k;
        if (k == part || k - part > 4) return false;
    }
    return k == value.end;
}

void NamedValueReader::member_candidate(qsizetype colon, NamedValueScan& result) {
    const QStringView mask(REDACTION_MASK.data(), static_cast<qsizetype>(REDACTION_MASK.size()));
    Member kind = Member::Name;
    Quoting quoting;
    qsizetype key_start = 0;
    if (!key_before_colon(colon, &kind, &quoting, &key_start)) return;
    reached_ = false;
    qsizetype read_from = key_start;
    bare_pair_ = quoting.quote == 0 && bare_object_start(key_start, &read_from);
    // A bare key after other words (perhaps after a list's "- ") was read back to them: a window
    // starting after them would see the key open its line.
    const qsizetype context_start = quoting.quote == 0 && !bare_pair_ ? read_from : key_start;
    qsizetype read_to = colon + 1;
    const qsizetype at = skip_space(colon + 1);
    Quoting own = quoting;
    const qsizetype content = at < n_ ? opening_at(at, &own) : -1;
    if (at >= n_) reached_ = true;
    const bool same = fits(quoting, own);
    const qsizetype end = content >= 0 && same ? text_end(content, own) : -1;
    Span text{0, 0};
    if (end > content) {
        text = {content, end};
        read_to = end + own.escapes + 1;
    } else if (content < 0 && kind == Member::Value && at < n_) {
        const qsizetype bare = bare_value_end(at);
        if (bare > at) {
            text = {at, bare};
            read_to = bare;
        }
    } else if (content < 0 && kind == Member::Name && bare_pair_ && at < n_) {
        text = bare_name(at);
        read_to = std::max(read_to, text.end);
    }
    if (text.end > text.start) {
        if (kind == Member::Name ? names_a_secret(text) : QStringView(p_ + text.start, text.end - text.start) != mask) {
            const Member partner = kind == Member::Name ? Member::Value : Member::Name;
            const Found found = find_partner(read_to, std::min(n_, key_start + kObjectReadMax), partner, quoting, &read_to);
            const Span masked = kind == Member::Name ? found.text : text;
            const Span& name = kind == Member::Name ? text : found.text;
            if (found.found && (kind == Member::Name || names_a_secret(found.text)) && masked.end > masked.start &&
                QStringView(p_ + masked.start, masked.end - masked.start) != mask && !(bare_pair_ && network_pair(name, masked))) {
                result.masks.push_back(masked);
            }
        }
    }
    if (reached_) result.open_from = std::min(result.open_from, context_start);
    result.stretches.push_back({context_start, std::max(read_to, colon + 1)});
}

NamedValueScan NamedValueReader::scan() {
    NamedValueScan result;
    result.open_from = n_;
    // Members ("name": ...), attributes (name="..."), elements (<name>...), tuples and pairs (("SID",
    // ...), ["SID", ...]) and form fields (Content-Disposition: ...) in one pass over the text.
    SeparatorScan<5, 4> candidates(p_, n_, {u':', u'=', u'>', u'(', u'['}, {u'e', u'y', u'l', u'n'}, false);
    for (qsizetype at = 0; (at = candidates.next(at)) < n_; ++at) {
        // A key or an attribute before ':' or '=' ends in 'e', 'y', 'l' ("name", "key", "val") or,
        // for a part header, 'n', perhaps with white space or a quote between: most separators of a
        // log line ("10:00:12", "pid=5120") are passed over here.
        if ((p_[at] == u':' || p_[at] == u'=') && at > 0 && !is_space_unit(p_[at - 1]) && !is_quote(p_[at - 1])) {
            const Unit last = static_cast<Unit>(p_[at - 1] | 0x20);
            if (last != u'e' && last != u'y' && last != u'l' && last != u'n') continue;
        }
        switch (p_[at]) {
            case u':':
                member_candidate(at, result);
                if (at > 0 && (p_[at - 1] | 0x20) == u'n') multipart_candidate(at, result);
                break;
            case u'=':
                attribute_candidate(at, result);
                break;
            case u'>':
                if (at > 0 && ends_a_key_word(p_[at - 1])) element_candidate(at, result);
                break;
            default:
                tuple_candidate(at, result);
        }
    }
    std::sort(result.masks.begin(), result.masks.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::sort(result.stretches.begin(), result.stretches.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    return result;
}


// Whether the text of a "name" member names a secret: a session cookie, or, in any case, a name
// holding "token", "secret", "cookie", "password", "authorization" or "api-key" ("api_key",
// "apikey"), or the query parameters "key" and "auth". A name holds no escapes.
bool names_a_secret(const Unit* p, qsizetype from, qsizetype to) {
    if (to <= from || QStringView(p + from, to - from).indexOf(u'\\') >= 0) return false;
    if (is_session_cookie_name(p, from, to)) return true;
    const qsizetype length = to - from;
    if ((length == 3 && spells(p, from, "key")) || (length == 4 && spells(p, from, "auth"))) return true;
    for (qsizetype k = from; k < to; ++k) {
        for (const std::string_view word : {std::string_view("token"), std::string_view("secret"), std::string_view("cookie"),
                                            std::string_view("password"), std::string_view("authorization")}) {
            if (to - k >= static_cast<qsizetype>(word.size()) && spells(p, k, word)) return true;
        }
        if (to - k >= 6 && spells(p, k, "api")) {
            const qsizetype key = (p[k + 3] == u'_' || p[k + 3] == u'-') ? k + 4 : k + 3;
            if (to - key >= 3 && spells(p, key, "key")) return true;
        }
    }
    return false;
}

// Whether the text of a "name" is itself a credential's name: a session cookie, "key" or "auth", or a
// run of key characters whose words (parted by '-', '_', '.' or a capital after a small letter) hold
// "token", "secret", "cookie", "password", "authorization" or "api" "key" as words of their own
// ("access_token", "X-Goog-Api-Key", "refreshToken"). A word that only contains one ("cookies",
// "passwordless") or a name of several words of prose ("oatmeal cookies") is none.
bool names_a_credential(const Unit* p, qsizetype from, qsizetype to) {
    if (to <= from) return false;
    if (is_session_cookie_name(p, from, to)) return true;
    const qsizetype length = to - from;
    if ((length == 3 && spells(p, from, "key")) || (length == 4 && spells(p, from, "auth"))) return true;
    // A name is one run of key characters and periods: a word of prose ("token bucket refilled") or
    // a line ("Cookie: a=1") is none, whatever word it starts with.
    if (std::any_of(p + from, p + to, [](Unit c) { return !is_key_unit(c) && c != u'.'; })) return false;
    bool after_api = false;
    for (qsizetype k = from; k < to;) {
        if (!is_ascii_alnum(p[k])) {
            ++k;
            continue;
        }
        qsizetype e = k + 1;
        while (e < to && is_ascii_alnum(p[e]) && !(p[e] >= u'A' && p[e] <= u'Z' && p[e - 1] >= u'a' && p[e - 1] <= u'z')) ++e;
        const auto word = [&](std::string_view w) { return e - k == static_cast<qsizetype>(w.size()) && spells(p, k, w); };
        if (word("token") || word("secret") || word("cookie") || word("password") || word("authorization") || word("apikey") ||
            (after_api && word("key"))) {
            return true;
        }
        after_api = word("api");
        k = e;
    }
    return false;
}

NamedValueScan find_named_values(const char16_t* p, qsizetype n, bool json) {
    return NamedValueReader(p, n, json).scan();
}

// {"name": "<name>", "value": "<value>"} in any order and quoting (diagnostics_redaction_named.cpp):
// where the name names a secret, the value's text is masked inside its quotes.
void mask_named_values(Splicer& out) {
    const redaction_detail::NamedValueScan scan = redaction_detail::find_named_values(out.data(), out.size(), out.json_text());
    qsizetype done = 0;
    for (const redaction_detail::Span& text : scan.masks) {
        if (text.start < done) continue;  // inside a text masked already
        out.replace(text.start, text.end, REDACTION_MASK);
        done = text.end;
    }
    // Overlapping stretches are noted as one, so a position inside any of them is found inside.
    redaction_detail::Span stretch{0, -1};
    for (const redaction_detail::Span& next : scan.stretches) {
        if (next.start < stretch.end) {
            stretch.end = std::max(stretch.end, next.end);
            continue;
        }
        out.examined(stretch.start, stretch.end);
        stretch = next;
    }
    out.examined(stretch.start, stretch.end);
    if (scan.open_from < out.size()) out.reached_end(scan.open_from);
}

}  // namespace vorlenta::redaction_detail
