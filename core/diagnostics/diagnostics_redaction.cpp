#include "core/diagnostics/diagnostics_redaction.h"

// Each rule is a hand-written single pass over the UTF-16 text: a vectorised search for the rule's
// trigger character, then a check of the shape around it. Nothing recurses, no pass looks at a
// character more than a bounded number of times, and the only memory used is two output buffers
// that the rules take turns writing. (A set of PCRE2 expressions doing the same is about five times
// slower on log text, mostly for the key-and-value rule, which has no literal to search for.)

#include <bit>
#include <cstdint>
#include <utility>

#include "core/base/text_utils.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define VORLENTA_REDACTION_SSE2 1
#endif

namespace vorlenta {

namespace {

using Unit = char16_t;

constexpr std::u16string_view kBearerMasked = u"Bearer <REDACTED>";

// ---- character classes on UTF-16 units -------------------------------------------------------

// The system's white-space set; every member lies in the BMP, so one unit decides.
inline bool is_space_unit(Unit c) {
    if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    return is_space(c);
}

inline bool is_ascii_alnum(Unit c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// ASCII letters, digits, '_' and '-'.
inline bool is_key_unit(Unit c) {
    return is_ascii_alnum(c) || c == u'_' || c == u'-';
}

// The characters of a bearer token: ASCII letters, digits and . _ ~ + - / =
inline bool is_bearer_token_unit(Unit c) {
    return is_ascii_alnum(c) || c == u'.' || c == u'_' || c == u'~' || c == u'+' || c == u'-' || c == u'/' ||
           c == u'=';
}

inline bool is_quote(Unit c) {
    return c == u'"' || c == u'\'';
}
inline bool is_line_break(Unit c) {
    return c == u'\n' || c == u'\r';
}

// An unquoted credential value: anything but white space, ',' and quotes.
inline bool is_value_unit(Unit c) {
    return !is_space_unit(c) && c != u',' && !is_quote(c);
}

// A query-parameter value: anything but '&', '#' and white space.
inline bool is_query_value_unit(Unit c) {
    return c != u'&' && c != u'#' && !is_space_unit(c);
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

// Case-insensitive comparison of one unit with a lower-case ASCII pattern character. Besides the
// ASCII pair, Unicode case folding joins KELVIN SIGN with 'k' and LONG S with 's'.
inline bool same_letter(Unit c, char pattern) {
    const auto lower = static_cast<Unit>(pattern);
    if (lower < u'a' || lower > u'z') return c == lower;
    if ((c | 0x20) == lower) return true;
    return (lower == u'k' && c == 0x212A) || (lower == u's' && c == 0x017F);
}

// Whether p[at, at + word.size()) spells `word` (lower-case ASCII) in any case.
inline bool spells(const Unit* p, qsizetype at, std::string_view word) {
    for (size_t i = 0; i < word.size(); ++i) {
        if (!same_letter(p[at + static_cast<qsizetype>(i)], word[i])) return false;
    }
    return true;
}

// ---- searching ----------------------------------------------------------------------------------

// The first index in [from, n) whose unit is `a` or `b`, or n.
qsizetype find_either(const Unit* p, qsizetype from, qsizetype n, Unit a, Unit b) {
    qsizetype i = from;
#ifdef VORLENTA_REDACTION_SSE2
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8));
        const __m128i hx = _mm_or_si128(_mm_cmpeq_epi16(x, va), _mm_cmpeq_epi16(x, vb));
        const __m128i hy = _mm_or_si128(_mm_cmpeq_epi16(y, va), _mm_cmpeq_epi16(y, vb));
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(hx)) |
                          (static_cast<uint32_t>(_mm_movemask_epi8(hy)) << 16);
        if (mask != 0) return i + (std::countr_zero(mask) >> 1);
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == a || p[i] == b) return i;
    }
    return n;
}

inline qsizetype find_unit(const Unit* p, qsizetype from, qsizetype n, Unit a) {
    return find_either(p, from, n, a, a);
}

inline qsizetype find_line_break(const Unit* p, qsizetype from, qsizetype n) {
    return find_either(p, from, n, u'\n', u'\r');
}

// ---- output -------------------------------------------------------------------------------------

// Builds the output of one rule into `target` (emptied, its capacity kept): the input with some
// ranges replaced. The target is only written once the first replacement happens.
class Splicer {
public:
    Splicer(QStringView input, QString& target)
        : p_(reinterpret_cast<const Unit*>(input.utf16())), n_(input.size()), out_(target) {}

    const Unit* data() const { return p_; }
    qsizetype size() const { return n_; }

    void replace(qsizetype from, qsizetype to, std::u16string_view with) {
        if (!changed_) {
            out_.resize(0);
            out_.reserve(n_ + n_ / 64 + 64);
            changed_ = true;
        }
        out_.append(QStringView(p_ + done_, from - done_));
        out_.append(QStringView(with.data(), static_cast<qsizetype>(with.size())));
        done_ = to;
    }

    // Whether anything was replaced (and so `target` holds the output).
    bool finish() {
        if (changed_) out_.append(QStringView(p_ + done_, n_ - done_));
        return changed_;
    }

private:
    const Unit* p_;
    qsizetype n_;
    QString& out_;
    qsizetype done_ = 0;
    bool changed_ = false;
};

// ---- rule 1: bearer tokens ----------------------------------------------------------------------

void mask_bearer_tokens(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype i = 0;
    while ((i = find_either(p, i, n, u'b', u'B')) + 6 < n) {
        if (!spells(p, i + 1, "earer")) {
            ++i;
            continue;
        }
        qsizetype j = i + 6;
        while (j < n && is_space_unit(p[j])) ++j;
        qsizetype end = j;
        while (end < n && is_bearer_token_unit(p[end])) ++end;
        if (j == i + 6 || end == j) {
            ++i;
            continue;
        }
        out.replace(i, end, kBearerMasked);
        i = end;
    }
}

// ---- rule 2: credential keys and their values ---------------------------------------------------

enum class KeyKind { Plain, Header };

// The start of the credential key name that ends at `end` and starts no earlier than `lo`, or -1.
// The names: access/refresh[_-]token, client[_-]secret, api[_-]key, authorization, cookie,
// sapisisidhash, sapisidhash (the real header name) and password.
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
                *kind = KeyKind::Header;
                return end - 13;
            }
            return -1;
        case u't':
            return ends_with(end, "secret") ? head_start(end - 6, "client") : -1;
        case u'y':
            return ends_with(end, "key") ? head_start(end - 3, "api") : -1;
        case u'e':
            if (ends_with(end, "cookie")) {
                *kind = KeyKind::Header;
                return end - 6;
            }
            return -1;
        case u'h':
            if (ends_with(end, "sapisisidhash")) return end - 13;
            if (ends_with(end, "sapisidhash")) return end - 11;
            return -1;
        case u'd':
            return ends_with(end, "password") ? end - 8 : -1;
        default:
            return -1;
    }
}

// Position of the closing `quote` at or after `start` on the same line, honouring backslash
// escapes, or -1 when the line ends first. Each search either ends a match (whose text is then
// consumed) or fails for good: an opening quote of a later candidate on this line would have been
// an unescaped quote for the failed search. So the searches stay linear on the whole.
qsizetype closing_quote(const Unit* p, qsizetype n, qsizetype start, Unit quote) {
    qsizetype j = start;
    while (j < n) {
        const Unit c = p[j];
        if (c == quote) return j;
        if (is_line_break(c)) return -1;
        j += (c == u'\\' && j + 1 < n && !is_line_break(p[j + 1])) ? 2 : 1;
    }
    return -1;
}

void mask_credential_values(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype resume = 0;  // end of the last match: no new match may start before it
    qsizetype s = 0;
    // Every match has a ':' or '=' right after its key (and an optional quote and white space), so
    // the search visits separators and looks back for a key name.
    while ((s = find_either(p, s, n, u':', u'=')) < n) {
        qsizetype key_end = s;
        while (key_end > resume && is_space_unit(p[key_end - 1])) --key_end;
        const qsizetype gap_start = key_end;
        const bool quoted_key = key_end > resume && is_quote(p[key_end - 1]);
        if (quoted_key) --key_end;
        KeyKind kind = KeyKind::Plain;
        if (credential_key_start(p, resume, key_end, &kind) < 0) {
            ++s;
            continue;
        }

        // A header line ("Authorization: Basic ...", "Cookie: a=1; SID=...") loses its whole value,
        // up to the end of the line.
        if (kind == KeyKind::Header && p[s] == u':' && !quoted_key && find_line_break(p, gap_start, s) == s) {
            qsizetype h = s + 1;
            while (h < n && is_space_unit(p[h]) && !is_line_break(p[h])) ++h;
            if (h < n && !is_line_break(p[h])) {
                const qsizetype line_end = find_line_break(p, h, n);
                out.replace(h, line_end, REDACTION_MASK);
                resume = s = line_end;
                continue;
            }
        }

        qsizetype v = s + 1;
        while (v < n && is_space_unit(p[v])) ++v;
        if (v < n && is_quote(p[v])) {
            // A quoted value is masked with its quotes, up to the closing quote of the line; where
            // the line has none, a run of value characters closed by the same quote still counts.
            const Unit quote = p[v];
            qsizetype close = closing_quote(p, n, v + 1, quote);
            if (close < 0) {
                qsizetype e = v + 1;
                while (e < n && is_value_unit(p[e])) ++e;
                close = e < n && p[e] == quote ? e : -1;
            }
            if (close > v + 1) {
                out.replace(v, close + 1, REDACTION_MASK);
                resume = s = close + 1;
            } else {
                ++s;
            }
            continue;
        }
        qsizetype e = v;
        while (e < n && is_value_unit(p[e])) ++e;
        if (e == v) {
            ++s;
            continue;
        }
        out.replace(v, e, REDACTION_MASK);
        resume = s = e;
    }
}

// ---- rules 3 to 5: vendor API keys --------------------------------------------------------------

qsizetype key_run_end(const Unit* p, qsizetype from, qsizetype n) {
    while (from < n && is_key_unit(p[from])) ++from;
    return from;
}

// "AIza" and at least 20 key characters, anywhere.
void mask_google_api_keys(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype i = 0;
    while ((i = find_unit(p, i, n, u'A')) + 4 <= n) {
        if (p[i + 1] != u'I' || p[i + 2] != u'z' || p[i + 3] != u'a') {
            ++i;
            continue;
        }
        const qsizetype end = key_run_end(p, i + 4, n);
        // Another prefix inside a run that is too short has an even shorter run: skip the run.
        if (end - (i + 4) >= 20) out.replace(i + 4, end, REDACTION_MASK);
        i = end;
    }
}

// "sk-ant-" at a word start and at least 8 key characters.
void mask_anthropic_api_keys(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype resume = 0;
    qsizetype d = 0;  // the hyphen after "sk"
    while ((d = find_unit(p, d, n, u'-')) + 4 < n) {
        const qsizetype start = d - 2;
        if (start < resume || p[start] != u's' || p[start + 1] != u'k' || p[d + 1] != u'a' ||
            p[d + 2] != u'n' || p[d + 3] != u't' || p[d + 4] != u'-' || word_before(p, start)) {
            ++d;
            continue;
        }
        const qsizetype end = key_run_end(p, d + 5, n);
        if (end - (d + 5) >= 8) {
            out.replace(d + 5, end, REDACTION_MASK);
            resume = d = end;
        } else {
            ++d;
        }
    }
}

// "sk-" at a word start and at least 8 key characters ending at a word boundary (the longest such).
void mask_openai_api_keys(Splicer& out) {
    const Unit* p = out.data();
    const qsizetype n = out.size();
    qsizetype resume = 0;
    qsizetype d = 0;  // the hyphen after "sk"
    while ((d = find_unit(p, d, n, u'-')) < n) {
        const qsizetype start = d - 2;
        if (start < resume || p[start] != u's' || p[start + 1] != u'k' || word_before(p, start)) {
            ++d;
            continue;
        }
        const qsizetype body = d + 1;
        const qsizetype run_end = key_run_end(p, body, n);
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
        if (end >= 0) {
            out.replace(body, end, REDACTION_MASK);
            resume = end;
        }
        // A later "sk-" inside the same run would need a boundary beyond the one just found (or
        // beyond one that does not exist): no candidate is left before the run's end.
        d = run_end > d ? run_end : d + 1;
    }
}

// ---- rule 6: credentials in query strings -------------------------------------------------------

void mask_query_credentials(Splicer& out) {
    static constexpr std::string_view kNames[] = {
        "access_token=", "authorization=", "auth=", "token=", "key="};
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
            ++i;
            continue;
        }
        qsizetype end = value;
        while (end < n && is_query_value_unit(p[end])) ++end;
        if (end == value) {
            ++i;
            continue;
        }
        out.replace(value, end, REDACTION_MASK);
        i = end;
    }
}

// ---- JSON ---------------------------------------------------------------------------------------

Json sanitize(const Json& value, bool key_is_sensitive) {
    if (key_is_sensitive) return Json("<REDACTED>");
    switch (value.type()) {
        case Json::value_t::object: {
            Json out = Json::object();
            auto& members = out.get_ref<Json::object_t&>();
            members.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it) {
                // The source keys are unique, so members go straight to the end of the ordered map.
                members.emplace_back(it.key(), sanitize(it.value(), is_sensitive_json_key(it.key())));
            }
            return out;
        }
        case Json::value_t::array: {
            Json out = Json::array();
            auto& items = out.get_ref<Json::array_t&>();
            items.reserve(value.size());
            // Items inherit the array's key, which is not sensitive here.
            for (const Json& item : value) items.push_back(sanitize(item, false));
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

QString redact_sensitive_text(const QString& text) {
    if (text.isEmpty()) return text;
    // The rules alternate between two buffers, so a long text costs two allocations, not six.
    QString buffers[2];
    const QString* current = &text;
    for (void (*rule)(Splicer&) : {mask_bearer_tokens, mask_credential_values, mask_google_api_keys,
                                   mask_anthropic_api_keys, mask_openai_api_keys, mask_query_credentials}) {
        QString& target = current == &buffers[0] ? buffers[1] : buffers[0];
        Splicer out(*current, target);
        rule(out);
        if (out.finish()) current = &target;
    }
    return *current;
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
