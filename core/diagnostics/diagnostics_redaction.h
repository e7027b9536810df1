#pragma once
// Masking of secrets in everything the application writes for diagnosis and support: session log
// lines, Qt messages, support-report files, browser captures and provider error bodies.
//
// Both functions are pure and thread-safe: they keep no state and may run on any thread at once.

#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "core/base/json_text.h"

namespace vorlenta {

// What every masked secret becomes.
inline constexpr std::u16string_view REDACTION_MASK = u"<REDACTED>";

// Words that make a JSON member secret when they occur anywhere in its lower-cased key.
inline constexpr std::array<std::string_view, 6> SENSITIVE_JSON_KEY_WORDS = {
    "token", "secret", "cookie", "password", "authorization", "api_key"};

// Returns the text with secrets replaced by REDACTION_MASK. Each rule reads the same text, the input,
// and finds its leftmost non-overlapping matches; their masks are then applied together, so that no
// rule's mask takes the context another rule's match reads. Where masks overlap, one mask stands for
// all of them: the one that starts first, of those the longest, and of equals the later rule's (in
// this order):
//   1. "Bearer" or "SAPISIDHASH" (any case), blanks and a token: a run of token characters that,
//      without the periods ending it, has at least 20 characters, or at least 4 holding a letter
//      and something else, unless it is a hyphenated word or an abbreviation ("U.S.A."), or at
//      least 8 digits in a row and no letter; a credential header or key name (a run ending in a key
//      of rule 2, before a ':') and a session cookie's name (rule 3, perhaps with its '=') are never
//      tokens; after a determiner and white space ("the bearer", "a\nbearer", "their bearer") and at
//      the end of a compound ("standard-bearer") "bearer" is a noun, and only a run of 20 is a token
//      (the determiners: the, an, a, its, his, her, their, our, your, my, this, that, these, those,
//      each, every, any)
//                                                          -> "Bearer <REDACTED>", "SAPISIDHASH <REDACTED>"
//      (a scheme word repeated before the token belongs to the match; nothing crosses a line end)
//   2. a credential key, ':' or '=' and its value             -> key and separator kept, value masked
//      (the keys include a bare "token" and "bearer"; a plain value that ends in a further key and
//      its separator stops before that key)
//      (header lines "Authorization:", "Proxy-Authorization:", "Cookie:", "Set-Cookie:" lose the
//      whole rest of the line, a Cookie header also the lines it is folded over, each starting with
//      blanks and a "name=", and so does an authorization header whose line holds a Cookie header's
//      head; the value may start on the folded line; a quoted value is masked up to its closing quote; an authorization
//      scheme takes its credentials along, and a cookie value every further "; name=value" pair)
//      (a key in quotes, also escaped ones, \"password\": \"...\" in JSON inside a JSON string,
//      and \\\"password\\\" one level deeper; a value in escaped quotes keeps them)
//   3. a session cookie "SID", "SIDCC", "HSID", "SSID", "APISID", "SAPISID", "LOGIN_INFO",
//      "__Secure-<n>PSID...", "__Secure-<n>PAPISID..." anywhere, as NAME=value, NAME: value (either
//      perhaps in quotes) or a cookie jar's <tab>NAME<tab>value (the tabs perhaps escapes, "\t",
//      in a JSON string); the sign-in cookies "OSID", "LSID" and "__Host-GAPS" are of the set;
//      "SID" and "SSID" (also a Windows account's and a network's names) before a
//      colon only in quotes, or in a cookie listing (after "cookies:", on its line or the one before,
//      beside another session cookie's colon pair, apart by ';' or one line break, though a name
//      repeated a line apart lists none unless its value starts "g.a0", after another cookie's
//      "NAME: value;", or on the line after a Cookie header's line with its value, perhaps folded,
//      or after a masked one) with a value that is no Windows account's "S-1-..."; a network's pair
//      (after "Wi-Fi", "WiFi", "WLAN", "network") only with a value that starts "g.a0", and a pair
//      after a network's pair only with a value that holds a letter; URL-encoded
//      once or twice, a session cookie's "NAME%3D" ("NAME%253D") and its value (up to an encoded or
//      plain ';', ',', blank, quote, '\', '&', '#', '+'; "SID" and "SSID" not before a word of
//      letters that stands among a search's words, in the value of a "q", "query", "search" or
//      "search_query" parameter holding no encoded '=', ';', ':', '%' or quote before it), and an
//      encoded "Cookie%3A" or "Authorization%3A" header with its whole
//      value (up to '&', '#', white space, a quote or '\'; an authorization not when that is a word)
//                                                             -> name kept, value masked
//   4. {"name": "<name>", "value": "<value>"} whose name is a session cookie or names a credential,
//      the two members in either order and perhaps with other members between them, in JSON (also
//      in escaped quotes, at any depth), a Python dict or a script's object literal
//      ({name: 'SID', value: '...'}); the keys in any case ("Name", "VALUE") or "key" and "val", the
//      value perhaps without quotes when it is no literal (number, true, null, ...), the name too
//      where the object opens a line, a brace or a log line's field after '|' (YAML "name: SID" over
//      lines, perhaps as a list's "- " item, {name: SID, ...}); also
//      as the attributes of a tag, <cookie name="SID" value="..."/> (not "SID" and "SSID" in a form's
//      field, <input>, <option>, ...), as XML elements, <name>SID</name><value>...</value> (the
//      name a credential's own name, whose words, parted by '-', '_', '.' or a capital, hold one of
//      the words whole: "refreshToken", not "oatmeal cookies"), as a tuple, ("SID", "..."), as an
//      array of two texts, ["SID", "..."] (the name a credential's own; in a JSON document also of
//      its own strings), and as a multipart form's field, the line after the blank line of a
//      part header "Content-Disposition: form-data; name="password""  -> the value's text masked
//   5. Google API keys "AIza..." and access tokens "ya29..."  -> "AIza<REDACTED>", "ya29.<REDACTED>"
//   6. Anthropic keys "sk-ant-..."                            -> "sk-ant-<REDACTED>"
//   7. OpenAI keys "sk-...", but not an Anthropic key of rule 6  -> "sk-<REDACTED>"
//      (5 to 7 also glued to a preceding word: "AIza" always, the others when the key names its
//      kind, as in "sk-ant-api03-..." and "sk-proj-...", an OpenAI key then with a letter and a
//      digit after it)
//   8. ?key= &token= &access_token= &id_token= &auth= &authorization=
//                                                             -> parameter kept, value masked
//      (the value ends at '&', '#', white space, a quote or a backslash)
//   9. the password of a URL "scheme://user:password@"       -> "scheme://user:<REDACTED>@"
// Linear in the length of the text, with no recursion: whole files of tens of megabytes, and runs
// of millions of characters without white space, pass in one call. A text with nothing to mask comes
// back as the same (shared) string.
QString redact_sensitive_text(const QString& text);

// Returns a sanitized copy of a parsed JSON value standing under `key` (empty at the top level):
// a value whose lower-cased key contains one of SENSITIVE_JSON_KEY_WORDS becomes the text
// "<REDACTED>" whatever its type; objects and arrays are rebuilt member by member (array items
// inherit the array's key); an object whose "name" (in any case, or "key") names a secret as in
// rule 4 has the texts of its "value" (or "val") members masked, and so has an array of two texts
// whose first is a credential's own name its second; texts pass through
// redact_sensitive_text; numbers, booleans and null stay as they are.
Json safe_json_value(const Json& value, const QString& key = {});

// The masking of a JSON document (a .json or .har capture, whole or a part of it): the rules of
// redact_sensitive_text, each kept inside the JSON string it matches in (no mask ends a string early,
// takes a quote along or cuts an escape short; a header line ends with its string or at an escaped
// line break; a member's value becomes the JSON text "<REDACTED>"), an escaped line break or tab
// standing for one (in a string, "\n", or in a string inside one, "\\n": it ends a plain value,
// opens a YAML pair and stands beside "bearer"'s determiner as white space), then
// mask_sensitive_json_members over their output.
// The masked copy of a valid JSON document is valid JSON.
QString redact_sensitive_json_text(const QString& text);

// Whether a JSON key names a secret (see SENSITIVE_JSON_KEY_WORDS).
bool is_sensitive_json_key(std::string_view key_utf8);

// Gives every member of a JSON text whose key names a secret the value "<REDACTED>" (a quoted JSON
// text), whatever its value was, and leaves every other character as it is. Damaged and partial
// documents, such as the tail of a cut file, are handled too.
QString mask_sensitive_json_members(const QString& text);

struct RedactionStreamOptions {
    bool json_members = false;      // a JSON document: redact_sensitive_json_text
    qsizetype window = 512 * 1024;  // characters handed on per step, about
    qsizetype lookahead = 32 * 1024;  // characters read past a step before it is handed on
};

// Masks a text that arrives in pieces and hands the masked text on in pieces: the output is the same
// as redact_sensitive_text (redact_sensitive_json_text, when asked) of the whole text, while
// only a window of it is held. A step is handed on where no match and no unfinished candidate
// crosses; where a match runs longer than the window, the window grows.
class RedactionStream {
public:
    using Sink = std::function<void(QStringView)>;
    explicit RedactionStream(Sink sink, RedactionStreamOptions options = {});

    // The text before `position` (counted from the start of the input) is read as context only:
    // it is masked along with the rest, so a secret that straddles `position` is still found, but
    // only the output from `position` on is handed on; where `position` falls inside a mask, the
    // output starts with that mask. Call before the first add().
    void set_output_start(qsizetype position) { output_start_ = position; }
    void add(QStringView piece);
    // Hands on the rest.
    void finish();

private:
    bool hand_on_settled_part();

    Sink sink_;
    RedactionStreamOptions options_;
    qsizetype threshold_;
    qsizetype output_start_ = 0;
    QString pending_;
    QString scratch_[2];  // the passes' buffers, kept from window to window
};

}  // namespace vorlenta
