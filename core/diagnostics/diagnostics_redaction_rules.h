#pragma once
// Inside the redaction: what the rules share. The character classes and escapes they read, the
// Splicer that writes a rule's output, and the rules themselves, one family to a file:
//   diagnostics_redaction_schemes.cpp      1. "Bearer" and "SAPISIDHASH" with a token
//   diagnostics_redaction_credentials.cpp  2. credential keys and header lines and their values
//   diagnostics_redaction_session.cpp      3. session cookies wherever they stand
//     diagnostics_redaction_cookies.cpp       their URL-encoded strings and listings
//   diagnostics_redaction_named.cpp        4. values named by a neighbouring "name" member or attribute
//     diagnostics_redaction_forms.cpp         the same pairing in XML elements, tuples, YAML and forms
//   diagnostics_redaction_keys.cpp         5-7. Google, Anthropic and OpenAI keys and Google tokens
//   diagnostics_redaction_urls.cpp         8-9. query parameters and URL passwords
//   diagnostics_redaction_json.cpp         JSON members by key, and parsed JSON values
// diagnostics_redaction.cpp runs them in order (run_passes).

#include <QString>
#include <QStringView>

#include <string_view>

#include "core/diagnostics/diagnostics_redaction.h"
#include "core/diagnostics/diagnostics_redaction_passes.h"

namespace vorlenta::redaction_detail {

using Unit = char16_t;

inline constexpr std::u16string_view kJsonMask = u"\"<REDACTED>\"";

// ---- character classes on UTF-16 units -------------------------------------------------------

inline bool is_ascii_alnum(Unit c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// ASCII letters, digits, '_' and '-'.
inline bool is_key_unit(Unit c) {
    return is_ascii_alnum(c) || c == u'_' || c == u'-';
}


inline bool is_ascii_letter(Unit c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// White space within a line.
inline bool is_blank_unit(Unit c) {
    return is_space_unit(c) && !is_line_break(c);
}

// The letters of the escapes that stand for white space in a JSON string: "\\n", "\\r", "\\t".
inline bool is_escaped_blank_letter(Unit c) {
    return c == u'n' || c == u'r' || c == u't';
}

// ---- escapes ------------------------------------------------------------------------------------

// The number of backslashes right before `pos` (counted back to `lo`).
inline qsizetype backslashes_before(const Unit* p, qsizetype lo, qsizetype pos) {
    qsizetype k = pos;
    while (k > lo && p[k - 1] == u'\\') --k;
    return pos - k;
}

// Whether the unit at `pos` is escaped: an odd run of backslashes stands right before it (counted
// back to `lo`).
inline bool escaped_at(const Unit* p, qsizetype lo, qsizetype pos) {
    return backslashes_before(p, lo, pos) % 2 == 1;
}

// The length of an escaped quote at `at`: an odd run of backslashes and a quote ("\\\"", and
// "\\\\\\\"" in JSON escaped twice), or 0 (after an even run the quote is a real one). `reached` tells
// that the run ran into the end of the text.
inline qsizetype escaped_quote_length(const Unit* p, qsizetype at, qsizetype n, bool* reached) {
    qsizetype k = at;
    while (k < n && p[k] == u'\\') ++k;
    *reached = k > at && k == n;
    if (k == at || k == n || !is_quote(p[k]) || (k - at) % 2 == 0) return 0;
    return k - at + 1;
}


// The length of the escaped line break or tab that ends right before `pos`, as a JSON string writes
// one, and a string inside one: a run of backslashes and "n", "r" or "t" ("\\n", "\\\\n"), or
// "u000a", "u000d" or "u0009" in any case ("\\u000a"); 0 where there is none. It stands for white
// space wherever a rule asks what comes before a word.
inline qsizetype escaped_blank_before(const Unit* p, qsizetype pos) {
    qsizetype letters = 0;
    if (pos >= 2 && is_escaped_blank_letter(p[pos - 1])) {
        letters = 1;
    } else if (pos >= 6 && p[pos - 5] == u'u' && p[pos - 4] == u'0' && p[pos - 3] == u'0' && p[pos - 2] == u'0' &&
               ((p[pos - 1] | 0x20) == u'a' || (p[pos - 1] | 0x20) == u'd' || p[pos - 1] == u'9')) {
        letters = 5;
    }
    if (letters == 0 || p[pos - letters - 1] != u'\\') return 0;
    return letters + backslashes_before(p, 0, pos - letters);
}

// Whether the word that starts at `pos` is glued to a word character before it; an escaped line
// break or tab parts it ("x\\nsk-...") as white space does.
bool glued_to_word(const Unit* p, qsizetype pos);

// Whether the code point that ends right before `pos` is a word character (false at the start).
bool word_before(const Unit* p, qsizetype pos);
// Whether the code point that starts at `pos` is a word character (false at the end).
bool word_at(const Unit* p, qsizetype n, qsizetype pos);

inline qsizetype find_unit(const Unit* p, qsizetype from, qsizetype n, Unit a) {
    return find_either(p, from, n, a, a);
}

inline qsizetype find_line_break(const Unit* p, qsizetype from, qsizetype n) {
    return find_either(p, from, n, u'\n', u'\r');
}

// ---- output -------------------------------------------------------------------------------------


// Builds the output of one rule into `target` (emptied, its capacity kept): the input with some
// ranges replaced. The target is only written once the first replacement happens. With a record,
// every match and every candidate that ran into the end of the text is noted there. Without a
// target, the rule's matches are only noted in the record, each with its mask, and the text rules'
// records are applied together (apply_together).
class Splicer {
public:
    Splicer(QStringView input, QString& target, PassRecord* record)
        : p_(reinterpret_cast<const Unit*>(input.utf16())), n_(input.size()), out_(&target), record_(record) {
        clear_record();
    }
    Splicer(QStringView input, PassRecord& record)
        : p_(reinterpret_cast<const Unit*>(input.utf16())), n_(input.size()), out_(nullptr), record_(&record) {
        clear_record();
    }

    const Unit* data() const { return p_; }
    qsizetype size() const { return n_; }

    // The text is (part of) a JSON document: no mask may end its string early or cut an escape.
    bool json_text() const { return json_text_; }
    void set_json_text(bool on) { json_text_ = on; }

    // Replaces [from, to) of a match that spans [match_start, match_end).
    void replace(qsizetype from, qsizetype to, std::u16string_view with, qsizetype match_start, qsizetype match_end) {
        qsizetype out_from = 0;
        if (out_) {
            if (!changed_) {
                out_->resize(0);
                out_->reserve(n_ + n_ / 64 + 64);
            }
            out_->append(QStringView(p_ + done_, from - done_));
            out_from = out_->size();
            out_->append(QStringView(with.data(), static_cast<qsizetype>(with.size())));
        }
        changed_ = true;
        if (record_) record_->replacements.push_back({match_start, match_end, from, to, out_from, out_ ? out_->size() : 0, with});
        done_ = to;
    }
    void replace(qsizetype from, qsizetype to, std::u16string_view with) { replace(from, to, with, from, to); }

    // A candidate that began at `start` ran into the end of the text.
    void reached_end(qsizetype start) {
        if (record_ && noting_ && start < record_->open_from) record_->open_from = start;
    }

    // [start, end) was examined as one candidate and did not match.
    void examined(qsizetype start, qsizetype end) {
        if (record_ && noting_ && end - start > 1) record_->examined.push_back({start, end});
    }

    // Whether the record notes candidates besides the matches (what a window of a longer text needs).
    void set_noting(bool on) { noting_ = on; }

    // Whether anything was replaced (and so `target`, where given, holds the output).
    bool finish() {
        if (changed_ && out_) out_->append(QStringView(p_ + done_, n_ - done_));
        return changed_;
    }

private:
    void clear_record() {
        if (!record_) return;
        record_->replacements.clear();
        record_->examined.clear();
        record_->open_from = n_;
    }

    const Unit* p_;
    qsizetype n_;
    QString* out_;
    PassRecord* record_;
    qsizetype done_ = 0;
    bool changed_ = false;
    bool json_text_ = false;
    bool noting_ = true;
};

// ---- what one rule reads of another's ------------------------------------------------------------

enum class KeyKind { Plain, Authorization, Cookie };

// The start of the credential key name that ends at `end` and starts no earlier than `lo`, or -1
// (diagnostics_redaction_credentials.cpp).
qsizetype credential_key_start(const Unit* p, qsizetype lo, qsizetype end, KeyKind* kind);

// Whether [r, s) is "SID" or "SSID", names other things carry too (diagnostics_redaction_session.cpp).
bool is_shared_cookie_name(const Unit* p, qsizetype r, qsizetype s);

// Whether the text p[from, to) of a "name" names a secret: a session cookie, or a credential
// (diagnostics_redaction_named.cpp).
bool names_a_secret(const Unit* p, qsizetype from, qsizetype to);
// Whether p[from, to) is a credential's own name, not a word or words of prose that contain one
// (diagnostics_redaction_named.cpp).
bool names_a_credential(const Unit* p, qsizetype from, qsizetype to);

// Whether p[from, to) is a determiner of prose ("the", "a", "their", ...; diagnostics_redaction_schemes.cpp).
bool is_determiner(const Unit* p, qsizetype from, qsizetype to);

// The end of the JSON value that starts at `v` (diagnostics_redaction_json.cpp).
qsizetype json_value_end(const Unit* p, qsizetype v, qsizetype n, bool* reached);

// ---- the rules, in the order they run ------------------------------------------------------------

void mask_scheme_tokens(Splicer& out);
void mask_credential_values(Splicer& out);
void mask_session_cookies(Splicer& out);
void mask_named_values(Splicer& out);
void mask_google_credentials(Splicer& out);
void mask_anthropic_api_keys(Splicer& out);
void mask_openai_api_keys(Splicer& out);
void mask_query_credentials(Splicer& out);
void mask_url_passwords(Splicer& out);
void mask_json_members(Splicer& out);

}  // namespace vorlenta::redaction_detail
