// JSON: the members of a JSON text whose key names a secret, and parsed JSON values.

#include "core/diagnostics/diagnostics_redaction_rules.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/base/text_utils.h"

namespace vorlenta::redaction_detail {

namespace {

// The text of a JSON string's content p[from, to), escapes decoded.
QString json_string_text(const Unit* p, qsizetype from, qsizetype to) {
    QString text;
    text.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        if (p[i] != u'\\' || i + 1 >= to) {
            text += QChar(p[i]);
            continue;
        }
        const Unit c = p[++i];
        switch (c) {
            case u'n': text += QLatin1Char('\n'); break;
            case u'r': text += QLatin1Char('\r'); break;
            case u't': text += QLatin1Char('\t'); break;
            case u'b': text += QLatin1Char('\b'); break;
            case u'f': text += QLatin1Char('\f'); break;
            case u'u': {
                bool ok = i + 4 < to;
                const ushort code = ok ? QStringView(p + i + 1, 4).toUShort(&ok, 16) : 0;
                if (ok) {
                    text += QChar(code);
                    i += 4;
                } else {
                    text += QChar(c);
                }
                break;
            }
            default: text += QChar(c);
        }
    }
    return text;
}

}  // namespace

// The end of the JSON value that starts at `v` (a string, an object or array with everything in
// it, or a literal up to the next delimiter); `reached` tells that the text ended first.
qsizetype json_value_end(const Unit* p, qsizetype v, qsizetype n, bool* reached) {
    *reached = false;
    const auto string_end = [&](qsizetype j, bool stop_at_line_break) {
        while (j < n && p[j] != u'"') {
            if (stop_at_line_break && is_line_break(p[j])) return j;
            j += (p[j] == u'\\' && j + 1 < n) ? 2 : 1;
        }
        return j;
    };
    if (p[v] == u'"') {
        const qsizetype j = string_end(v + 1, true);
        if (j >= n) {
            *reached = true;
            return n;
        }
        return p[j] == u'"' ? j + 1 : j;
    }
    if (p[v] == u'{' || p[v] == u'[') {
        int depth = 0;
        for (qsizetype j = v; j < n; ++j) {
            const Unit c = p[j];
            if (c == u'"') {
                j = string_end(j + 1, false);
                if (j >= n) break;
            } else if (c == u'{' || c == u'[') {
                ++depth;
            } else if ((c == u'}' || c == u']') && --depth == 0) {
                return j + 1;
            }
        }
        *reached = true;
        return n;
    }
    qsizetype j = v;
    while (j < n && p[j] != u',' && p[j] != u'}' && p[j] != u']' && !is_space_unit(p[j])) ++j;
    *reached = j == n;
    return j;
}

// A member `"key": value` whose key names a secret (as for JSON values) gets "<REDACTED>" as its
// value, whatever the value was. Keys are found without tracking where strings begin: in JSON text
// two quotes followed by a colon always enclose a key, so the scan holds even when the text starts
// in the middle of a document.
void mask_json_members(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype q0 = find_unit(p, i, n, u'"');
        if (q0 == n) break;
        qsizetype j = q0 + 1;
        while (j < n && p[j] != u'"' && !is_line_break(p[j])) j += (p[j] == u'\\' && j + 1 < n) ? 2 : 1;
        if (j >= n) {
            out.reached_end(q0);
            break;
        }
        if (p[j] != u'"') {
            out.examined(q0, j);
            i = j;  // a line break: no key
            continue;
        }
        qsizetype k = j + 1;
        while (k < n && is_space_unit(p[k])) ++k;
        if (k == n) {
            out.reached_end(q0);
            break;
        }
        if (p[k] != u':') {
            out.examined(q0, j);
            i = j;  // the closing quote may open the next string
            continue;
        }
        if (!is_sensitive_json_key(to_utf8(json_string_text(p, q0 + 1, j)))) {
            out.examined(q0, k + 1);
            i = k + 1;
            continue;
        }
        qsizetype v = k + 1;
        while (v < n && is_space_unit(p[v])) ++v;
        if (v == n) {
            out.reached_end(q0);
            break;
        }
        bool reached = false;
        const qsizetype e = json_value_end(p, v, n, &reached);
        if (reached) out.reached_end(q0);
        if (e > v && QStringView(p + v, e - v) != QStringView(kJsonMask.data(), static_cast<qsizetype>(kJsonMask.size()))) {
            out.replace(v, e, kJsonMask, q0, e);
        } else {
            out.examined(q0, e > v ? e : v + 1);
        }
        i = e > v ? e : v + 1;
    }
}

}  // namespace vorlenta::redaction_detail

namespace vorlenta {

namespace {

using redaction_detail::Splicer;

// Whether a member's key is one of `words` (lower-case ASCII) in any case.
bool key_is_one_of(const std::string& key, std::initializer_list<std::string_view> words) {
    const QString text = from_utf8(key);
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    for (const std::string_view word : words) {
        if (text.size() == static_cast<qsizetype>(word.size()) && redaction_detail::spells(p, 0, word)) return true;
    }
    return false;
}

// Whether a text names a secret as a "name" member's does (with `own_name`, as a credential's own
// name, as the first text of a pair in an array).
bool names_a_secret_text(const Json& text, bool own_name = false) {
    const QString name = from_utf8(text.get_ref<const std::string&>());
    const auto* p = reinterpret_cast<const char16_t*>(name.utf16());
    return own_name ? redaction_detail::names_a_credential(p, 0, name.size()) : redaction_detail::names_a_secret(p, 0, name.size());
}

// Whether an object is a named value whose name names a secret, {"name": "SAPISID", "value": ...}
// (the keys in any case, or "key" and "val"), as the name/value rule reads it in text.
bool names_a_secret_value(const Json& object) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().is_string() && key_is_one_of(it.key(), {"name", "key"}) && names_a_secret_text(it.value())) return true;
    }
    return false;
}

Json sanitize(const Json& value, bool key_is_sensitive) {
    if (key_is_sensitive) return Json("<REDACTED>");
    switch (value.type()) {
        case Json::value_t::object: {
            Json out = Json::object();
            auto& members = out.get_ref<Json::object_t&>();
            members.reserve(value.size());
            const bool named_secret = names_a_secret_value(value);
            for (auto it = value.begin(); it != value.end(); ++it) {
                // A named value's text is masked; its literals (a count, null) stay, as in text.
                const bool secret = is_sensitive_json_key(it.key()) ||
                                    (named_secret && it.value().is_string() && key_is_one_of(it.key(), {"value", "val"}));
                // The source keys are unique, so members go straight to the end of the ordered map.
                members.emplace_back(it.key(), sanitize(it.value(), secret));
            }
            return out;
        }
        case Json::value_t::array: {
            Json out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            items.reserve(value.size());
            // A pair of texts whose first names a secret, ["SAPISID", "..."], holds its value second,
            // as a tuple in text does.
            const bool named_pair = value.size() == 2 && value[0].is_string() && value[1].is_string() && names_a_secret_text(value[0], true);
            // Items inherit the array's key, which is not sensitive here.
            for (const Json& item : value) items.push_back(sanitize(item, named_pair && items.size() == 1));
            return out;
        }
        case Json::value_t::string: {
            const auto& utf8 = value.get_ref<const std::string&>();
            const QString text = from_utf8(utf8);
            const QString masked = redact_sensitive_text(text);
            if (masked.isSharedWith(text)) return value;
            return Json(to_utf8(masked));
        }
        default:
            return value;
    }
}

}  // namespace

QString mask_sensitive_json_members(const QString& text) {
    if (text.isEmpty()) return text;
    QString target;
    Splicer out(text, target, nullptr);
    mask_json_members(out);
    return out.finish() ? target : text;
}

bool is_sensitive_json_key(std::string_view key_utf8) {
    std::string lowered;
    lowered.reserve(key_utf8.size());
    bool ascii = true;
    for (const char c : key_utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
        lowered.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    if (!ascii) lowered = to_utf8(from_utf8(key_utf8).toLower());
    for (const std::string_view word : SENSITIVE_JSON_KEY_WORDS) {
        if (lowered.find(word) != std::string::npos) return true;
    }
    return false;
}

Json safe_json_value(const Json& value, const QString& key) {
    return sanitize(value, is_sensitive_json_key(to_utf8(key)));
}

}  // namespace vorlenta
