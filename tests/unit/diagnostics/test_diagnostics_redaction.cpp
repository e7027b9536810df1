// The redaction as a whole: agreement with the rules written as regular expressions, planted secrets
// of every shape, JSON documents, masking in pieces, long inputs and parsed JSON values.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/base/text_utils.h"
#include "core/diagnostics/diagnostics_redaction.h"
#include "support/redaction_cases.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// ---- agreement with the rules written as regular expressions -------------------------------------

// The rules as Unicode regular expressions, written from their description in diagnostics_redaction.h
// (not from the scanner's code); the scanner must give the same output on any text.
class RegexRedactor {
public:
    RegexRedactor() {
        const QString s = kSpaceClass;
        const QString hs = QStringLiteral("(?:(?![\\r\\n])") + kSpaceClass + QStringLiteral(")");
        const QString ns = kNonSpaceClass;
        const QString value_unit = QStringLiteral("[^") + kSpaceClassBody + QStringLiteral(",'\"]");
        // A plain value ends before an escaped quote.
        const QString value = QStringLiteral("(?:(?!\\\\[\"'])%1)").arg(value_unit);
        const QString w = kWordClass;
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        const QString keys = QStringLiteral(
            "(?:access[_-]?token|refresh[_-]?token|client[_-]?secret|authorization|cookie|sapisisidhash|sapisidhash|"
            "api[_-]?key|password|bearer)");
        // A token: a run of token characters that is no credential header name (a run ending in a
        // credential key before blanks and ':'); without its final periods, 20 characters or more, or
        // 4 or more holding a letter and something else, and no hyphenated word or abbreviation, or
        // 8 digits in a row without a letter; never a session cookie's name, perhaps with its '='.
        // After a determiner ("the bearer") or in a compound ("standard-bearer") only the first.
        const QString cookie_names =
            QStringLiteral("(?:SID|SIDCC|HSID|SSID|APISID|SAPISID|LOGIN_INFO|OSID|LSID|__Host-GAPS|__Secure-[0-9]*P(?:APISID|SID)[A-Z]*)");
        const QString t = QStringLiteral("[A-Za-z0-9._~+/=-]");
        const QString run_end = QStringLiteral("(?![A-Za-z0-9._~+/=-])");
        const QString cookie_run = QStringLiteral("(?!%1=*%2)").arg(cookie_names, run_end);
        const QString name = QStringLiteral("(?=%1*+%4*:)%1*?(?i:%2)%3").arg(t, keys, run_end, hs);
        const QString core_from = QStringLiteral("%1{%2}%1*(?!\\.)%1");  // a core of more than %2 characters
        const QString shaped = QStringLiteral("(?=%1)(?=%2*?[A-Za-z])(?=[A-Za-z]*(?:[0-9_~+/=-]|\\.%2*(?!\\.)%2))"
                                              "(?![A-Za-z]+(?:-[A-Za-z]+)+\\.*%3)(?![A-Za-z](?:\\.[A-Za-z])+\\.*%3)")
                                   .arg(core_from.arg(t, QStringLiteral("3")), t, run_end);
        const QString digits = QStringLiteral("(?=[0-9._~+/=-]*?[0-9]{8}[0-9._~+/=-]*%1)").arg(run_end);
        const QString long_core = core_from.arg(t, QStringLiteral("19"));
        const QString token =
            QStringLiteral("(?-i:(?!%1)%6(?:(?=%2)|%3|%4)%5+)").arg(name, long_core, shaped, digits, t, cookie_run);
        const QString long_token = QStringLiteral("(?-i:(?!%1)%4(?=%2)%3+)").arg(name, long_core, t, cookie_run);
        const QString chain = QStringLiteral("(?:%1+(?:Bearer|SAPISIDHASH)(?=%1))*%1+").arg(hs);
        bearer_ = make_regex(QStringLiteral("(?:Bearer|SAPISIDHASH)%1%2").arg(chain, token), ci);
        noun_bearer_ = make_regex(QStringLiteral("Bearer%1%2").arg(chain, long_token), ci);
        noun_before_ = make_regex(
            QStringLiteral("(?:(?<!%1)(?:the|an|a|its|his|her|their|our|your|my|this|that|these|those|each|every|any)%2+|[A-Za-z]-)\\z")
                .arg(w, s),
            ci);
        // A plain value that ends in a further key and its separator stops before that key.
        // ... or in a session cookie's name and its separator ("SID" and "SSID" before ':' are none).
        // ... or in a script object's bare "name:" or "value:".
        const QString next_key =
            QStringLiteral("(?:(?:%1|(?<![A-Za-z0-9_-])(?-i:(?!S?SID:)%2))[:=]|(?<=[{,])(?-i:name|value):)(?!%3)").arg(keys, cookie_names, value);
        const QString plain = QStringLiteral("(?!%1)(?:%2+?(?=%1)|%2+)").arg(next_key, value);
        // A key may be quoted, also with escaped quotes (JSON inside a JSON string, at any depth: an
        // odd run of backslashes), whose value then keeps its escaped quotes.
        const QString odd = QStringLiteral("\\\\(?:\\\\\\\\)*");
        const QString kq = QStringLiteral("(?:(?:%1)?[\"'])?").arg(odd);
        credential_ = make_regex(
            QStringLiteral(
                "(?<head>[\"']?(?:authorization|(?<hck>cookie))%1*:%1*)%2(?:(?<ahck>(?=[^\\r\\n]*?cookie%1*:))|)[^\\r\\n]*"
                // A Cookie header goes on over the folded lines after it: blanks and a "name="; so does
                // an authorization header's line that took a Cookie header's head along.
                // A quoted-printable soft break ('=' at the line's end) goes on over the next line, unless
                // that is empty or a header of its own.
                "(?(<hck>)(?<fold>(?:(?:\\r\\n?|\\n)%1+[A-Za-z0-9_-]+=[^\\r\\n]*|%10)*)|"
                "(?(<ahck>)(?<afold>(?:(?:\\r\\n?|\\n)%1+[A-Za-z0-9_-]+=[^\\r\\n]*|%10)*)|(?<sfold>(?:%10)*)))"
                "|(?<ekey>(?:[\"']?%5%7|token(?:%9)?[\"'])%3*[:=]%3*%9(?<eq>[\"']))(?:(?!\\k<eq>)[^\\\\\"\\r\\n])+"
                "|(?<akey>[\"']?authorization%7%3*[:=]%3*)(?:basic|bearer|digest|negotiate|sapisidhash)%1+%4+"
                "|(?<ckey>[\"']?cookie%7%3*[:=]%3*)%6(?:(?<=;)%1+(?:(?!=)%4)*=%4*(?:(?<==)(?<cq>[\"'])%4*\\k<cq>)?)*"
                "|(?<key>(?:[\"']?%5%7|token(?:%9)?[\"'])%3*[:=]%3*)"
                "(?:(?<q>[\"'])(?:(?:\\\\[^\\r\\n]|(?!\\k<q>)[^\\\\\\r\\n])+|%8+)\\k<q>|%6)")
                .arg(hs, ns, s, value, keys, plain, kq, value_unit, odd,
                     QStringLiteral("(?<==)(?:\\r\\n?|\\n)(?=[A-Za-z0-9_-])(?![A-Za-z0-9_-]*:)[^\\r\\n]*")),
            ci);
        const QString cookie_value = QStringLiteral("[^%1;,'\"\\\\]").arg(kSpaceClassBody);
        // NAME<tab>value (a jar line), NAME=value, NAME: value, each value perhaps in quotes.
        // A jar line's tabs may be escapes in a JSON string ("\\t", "\\\\t").
        cookie_ = make_regex(QStringLiteral("(?:(?<=\\t)|(?<=\\\\t))(?<head>%2(?:\\t|\\\\+t))(?!<REDACTED>(?!%1))%1+"
                                            "|(?:(?<![A-Za-z0-9_-])|(?<=\\\\[nrtbf]))(?<head2>%2(?:=%4|%4%3*:%3*%4)|(?!S?SID%3)%2%3+=%3*%4)(?!<REDACTED>(?!%1))%1+")
                                 .arg(cookie_value, cookie_names, hs, kq));
        // "SID" and "SSID" before a colon without quotes, with a value other than a Windows account's
        // "S-1-...", are cookies only in a listing: after "cookies:", or beside another such pair,
        // apart by ';' or one line break (perhaps escaped).
        shared_colon_ = make_regex(QStringLiteral("\\AS?SID%1*:").arg(hs));
        prose_value_ = make_regex(
            QStringLiteral("\\A(?:the|an|a|its|his|her|their|our|your|my|this|that|these|those|each|every|any)%1[A-Za-z]").arg(hs), ci);
        const QString separator = QStringLiteral("(?<sep>%1*(?:;|\\r\\n?|\\n|\\\\+r(?:\\\\+n)?|\\\\+n)%1*)").arg(hs);
        const QString pair = QStringLiteral("(?:(?<![A-Za-z0-9_-])|(?<=\\\\[nrtbf]))(?<pn>%1)(?![A-Za-z0-9_-])%2*:%2*(?!S-1-)").arg(cookie_names, hs);
        pair_before_ = make_regex(QStringLiteral("%1(?<pv>%2+)%3\\z").arg(pair, cookie_value, separator));
        pair_after_ = make_regex(QStringLiteral("\\A%1%2%3(?!S[\\s\\S]{0,2}\\z)").arg(separator, pair, cookie_value));
        fold_line_ = make_regex(QStringLiteral("(\\r\\n?|\\n)(%1*)[^\\r\\n]+").arg(hs));
        // The listing's word may stand on the line before ("Cookies:\nSID: v").
        listing_word_ = make_regex(QStringLiteral("(?:(?<!%1)|(?<=\\\\[nrt]))cookies:%2*(?:(?:\\r\\n?|\\n|\\\\+r(?:\\\\+n)?|\\\\+n)%2*)?\\z").arg(w, hs), ci);
        // A listing goes on after another cookie's pair ("NID: abc; SID: v"), and on the line after a
        // Cookie header's line with its value, perhaps folded over lines ("Cookie: a=1\nSSID: v"), or
        // after a masked one.
        other_pair_ = make_regex(QStringLiteral("(?:(?<![\\p{L}\\p{N}_-])|(?<=\\\\[nrt]))(?!S?SID:)[A-Z0-9_]{2,}:%1+%2+;%1*\\z")
                                     .arg(hs, cookie_value));
        // A line holds no line break, plain or escaped (an odd run of backslashes and 'n' or 'r').
        const QString line_unit = QStringLiteral("(?:[^\\r\\n\\\\]|(?:\\\\\\\\)+(?!\\\\)|\\\\(?:\\\\\\\\)*(?![nr\\\\]))");
        const QString line_start = QStringLiteral("(?:\\A|[\\r\\n]|(?<!\\\\)(?:\\\\\\\\)*\\\\[nr])");
        const QString line_break = QStringLiteral("(?:\\r\\n?|\\n|(?:\\\\\\\\)*\\\\[nr])");
        header_line_ = make_regex(QStringLiteral("%1(?:%3*?[^'\"\\r\\n])?(?i:cookie)%2*:%2*(?!%2)%3+"
                                                 "(?:%4(?:%2|\\\\t)+[A-Za-z0-9_-]+=%3*)*%2*(?:\\r\\n?|\\n|\\\\+r(?:\\\\+n)?|\\\\+n)%2*\\z")
                                      .arg(line_start, hs, line_unit, line_break),
                                  ci);
        masked_line_ = make_regex(QStringLiteral("(?:(?i:cookie):%1*|(?:[\\r\\n]|\\\\[nr])%1+)<REDACTED>%2\\z").arg(hs, separator));
        // {"name": "<secret name>", "value": "<value>"}, also in escaped quotes at any depth. (Here the
        // value follows the name directly; the case tables hold the other orders and quotings.)
        const QString pair_name = QStringLiteral("(?:%1|(?i:[^\\\\\"\\r\\n]*?(?:token|secret|cookie|password|authorization|"
                                                 "api[_-]?key)[^\\\\\"\\r\\n]*|key|auth))")
                                      .arg(cookie_names);
        named_ = make_regex(QStringLiteral("(?<head>(?<nq>(?<esc>%3)?\")name\\k<nq>%1*:%1*\\k<nq>%2\\k<nq>%1*,%1*"
                                           "\\k<nq>value\\k<nq>%1*:%1*\\k<nq>)(?!<REDACTED>\\k<nq>)"
                                           "(?(esc)[^\\\\\"\\r\\n]+|(?:\\\\[^\\r\\n]|[^\\\\\"\\r\\n])+)(?=\\k<nq>)")
                               .arg(s, pair_name, odd));
        google_ = make_regex(QStringLiteral("AIza[A-Za-z0-9_-]{20,}"));
        anthropic_ = make_regex(QStringLiteral("(?:(?<!%1)|(?=sk-ant-[a-z]+[0-9]+-))sk-ant-[A-Za-z0-9_-]{8,}").arg(w));
        // Glued to a word, a key names its kind and holds a letter and a digit after it (checked on the match).
        // An Anthropic key is the Anthropic rule's alone.
        openai_ = make_regex(QStringLiteral("(?:(?<!%1)sk-(?!ant-[A-Za-z0-9_-]{8})|(?<glued>(?<=%1)sk-)(?=(?<kind>proj-|svcacct-|admin-)))[A-Za-z0-9_-]{8,}"
                                            "(?:(?<=%1)(?!%1)|(?<!%1)(?=%1))")
                                 .arg(w));
        query_ =
            make_regex(QStringLiteral("(?<head>[?&](?:key|token|access_token|id_token|auth|authorization)=)[^&#%1\"'\\\\]+")
                           .arg(kSpaceClassBody),
                       ci);
        url_password_ = make_regex(QStringLiteral("(?<head>://[^%1/?#@:\"]*:)[^%1/?#@\"]+(?=@)").arg(kSpaceClassBody));
    }

    // Every rule reads the same text; the masks are applied together, one mask standing for masks
    // that overlap: the one that starts first, of those the longest, of equals the later rule's.
    QString redact(const QString& text) const {
        std::vector<Mask> masks;
        // 1. After a determiner, "bearer" takes only a long token.
        collect(text, bearer_, [&](QRegularExpressionMatch& m) {
            const bool bearer = m.captured(0).startsWith(QLatin1Char('B'), Qt::CaseInsensitive);
            if (!bearer || !noun_before_.match(text.left(m.capturedStart())).hasMatch()) return true;
            m = noun_bearer_.match(text, m.capturedStart(), QRegularExpression::NormalMatch,
                                   QRegularExpression::AnchorAtOffsetMatchOption);
            return m.hasMatch();
        }, [&](const QRegularExpressionMatch& m) {
            const bool bearer = m.captured(0).startsWith(QLatin1Char('B'), Qt::CaseInsensitive);
            masks.push_back({m.capturedStart(), m.capturedEnd(), bearer ? QStringLiteral("Bearer <REDACTED>") : QStringLiteral("SAPISIDHASH <REDACTED>"), 1});
        });
        // 2. A header's value and each of its folded lines; a key's value.
        collect(text, credential_, accept_all(), [&](const QRegularExpressionMatch& m) {
            for (const char* group : {"head", "ekey", "akey", "ckey", "key"}) {
                const QString name = QString::fromLatin1(group);
                if (m.captured(name).isNull()) continue;
                QString fold_name = QStringLiteral("sfold");
                for (const char* folds : {"fold", "afold"}) {
                    if (!m.captured(QString::fromLatin1(folds)).isNull()) fold_name = QString::fromLatin1(folds);
                }
                const qsizetype fold = m.captured(fold_name).isNull() ? m.capturedEnd() : m.capturedStart(fold_name);
                if (fold > m.capturedEnd(name)) masks.push_back({m.capturedEnd(name), fold, QStringLiteral("<REDACTED>"), 2});
                // Each folded line keeps its line break and blanks.
                auto lines = fold_line_.globalMatch(m.captured(fold_name));
                while (lines.hasNext()) {
                    const QRegularExpressionMatch line = lines.next();
                    masks.push_back({fold + line.capturedEnd(2), fold + line.capturedEnd(), QStringLiteral("<REDACTED>"), 2});
                }
                return;
            }
        });
        // 3. "SID" and "SSID" before a colon without quotes name a cookie only in a listing.
        collect(text, cookie_, [&](QRegularExpressionMatch& m) {
            const QString head = m.captured(QStringLiteral("head2"));
            // A plain colon pair whose value is a determiner before words is prose ("HSID: the Hamburg").
            if (head.contains(QLatin1Char(':')) && !head.contains(QLatin1Char('"')) && !head.contains(QLatin1Char('\'')) &&
                prose_value_.match(text.mid(m.capturedEnd(QStringLiteral("head2")))).hasMatch()) {
                return false;
            }
            if (!shared_colon_.match(head).hasMatch()) return true;
            if (head.endsWith(QLatin1Char('"')) || head.endsWith(QLatin1Char('\''))) return false;  // a quoted value
            const qsizetype value = m.capturedEnd(QStringLiteral("head2"));
            if (text.mid(value).startsWith(QStringLiteral("S-1-"))) return false;
            const QString name = head.left(head.indexOf(QLatin1Char(':'))).trimmed();
            const bool session_value = text.mid(value).startsWith(QStringLiteral("g.a0"));
            // A name repeated a line apart lists no cookies, unless its value is a session cookie's own.
            const auto other = [&](const QRegularExpressionMatch& pair) {
                return pair.captured(QStringLiteral("pn")) != name || session_value || pair.captured(QStringLiteral("sep")).contains(QLatin1Char(';'));
            };
            const QString before = text.left(m.capturedStart(QStringLiteral("head2")));
            const QRegularExpressionMatch pair_before = pair_before_.match(before);
            const QRegularExpressionMatch pair_after = pair_after_.match(text.mid(m.capturedEnd()));
            return (pair_before.hasMatch() && other(pair_before)) || listing_word_.match(before).hasMatch() ||
                   other_pair_.match(before).hasMatch() || masked_line_.match(before).hasMatch() ||
                   header_line_.match(before).hasMatch() || (pair_after.hasMatch() && other(pair_after));
        }, [&](const QRegularExpressionMatch& m) {
            const QString head = m.captured(QStringLiteral("head")).isNull() ? QStringLiteral("head2") : QStringLiteral("head");
            masks.push_back({m.capturedEnd(head), m.capturedEnd(), QStringLiteral("<REDACTED>"), 3});
        });
        collect(text, named_, accept_all(), [&](const QRegularExpressionMatch& m) {
            masks.push_back({m.capturedEnd(QStringLiteral("head")), m.capturedEnd(), QStringLiteral("<REDACTED>"), 4});
        });
        const auto after_prefix = [&](qsizetype prefix, int rule) {
            return [&masks, prefix, rule](const QRegularExpressionMatch& m) {
                masks.push_back({m.capturedStart() + prefix, m.capturedEnd(), QStringLiteral("<REDACTED>"), rule});
            };
        };
        collect(text, google_, accept_all(), after_prefix(4, 5));
        collect(text, anthropic_, accept_all(), after_prefix(7, 6));
        collect(text, openai_, [](QRegularExpressionMatch& m) {
            if (m.captured(QStringLiteral("glued")).isNull()) return true;
            const QString rest = m.captured(0).mid(3 + m.captured(QStringLiteral("kind")).size());
            return rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) && rest.contains(QRegularExpression(QStringLiteral("[0-9]")));
        }, after_prefix(3, 7));
        for (const auto* regex : {&query_, &url_password_}) {
            collect(text, *regex, accept_all(), [&](const QRegularExpressionMatch& m) {
                masks.push_back({m.capturedEnd(QStringLiteral("head")), m.capturedEnd(), QStringLiteral("<REDACTED>"), regex == &query_ ? 8 : 9});
            });
        }
        return apply(text, masks);
    }

private:
    struct Mask {
        qsizetype from;
        qsizetype to;
        QString with;
        int rule;
    };
    using Accept = std::function<bool(QRegularExpressionMatch& m)>;
    using Add = std::function<void(const QRegularExpressionMatch&)>;

    static Accept accept_all() {
        return [](QRegularExpressionMatch&) { return true; };
    }

    // Leftmost non-overlapping matches; a match that `accept` refuses (or replaces by another one
    // at the same start) lets the search go on one character later.
    static void collect(const QString& text, const QRegularExpression& regex, const Accept& accept, const Add& add) {
        for (qsizetype from = 0; from <= text.size();) {
            QRegularExpressionMatch m = regex.match(text, from);
            if (!m.hasMatch()) break;
            const qsizetype start = m.capturedStart();
            if (!accept(m)) {
                from = start + 1;
                continue;
            }
            add(m);
            from = m.capturedEnd() > start ? m.capturedEnd() : start + 1;
        }
    }

    static QString apply(const QString& text, std::vector<Mask> masks) {
        std::stable_sort(masks.begin(), masks.end(), [](const Mask& a, const Mask& b) { return a.from < b.from; });
        QString out;
        qsizetype done = 0;
        for (size_t i = 0; i < masks.size();) {
            const Mask* chosen = &masks[i];
            qsizetype to = masks[i].to;
            size_t j = i + 1;
            for (; j < masks.size() && masks[j].from < to; ++j) {
                const Mask& mask = masks[j];
                if (mask.from == chosen->from && (mask.to > chosen->to || (mask.to == chosen->to && mask.rule > chosen->rule))) chosen = &mask;
                to = std::max(to, mask.to);
            }
            out += QStringView(text).mid(done, masks[i].from - done);
            out += chosen->with;
            done = to;
            i = j;
        }
        out += QStringView(text).mid(done);
        return out;
    }

    QRegularExpression bearer_, noun_bearer_, noun_before_, credential_, cookie_, named_, google_, anthropic_, openai_, query_, url_password_;
    QRegularExpression shared_colon_, prose_value_, pair_before_, pair_after_, listing_word_, fold_line_, other_pair_, masked_line_, header_line_;
};

// Pieces of texts that exercise the rules: their words, separators, quotes, white space of every
// kind, key characters and letters that are not ASCII.
const std::vector<QString>& text_pieces() {
    static const std::vector<QString> pieces = {
        QStringLiteral("Bearer"),
        QStringLiteral("bearer "),
        QStringLiteral("Authorization"),
        QStringLiteral("Proxy-"),
        QStringLiteral("cookie"),
        QStringLiteral("Set-Cookie"),
        u(U"coo\u212Aie"),
        QStringLiteral("SAPISIDHASH"),
        QStringLiteral("SAPISIDHASH "),
        u(U"\u017Fapisidhash"),
        QStringLiteral("sapisisidhash"),
        QStringLiteral("Basic "),
        QStringLiteral("negotiate"),
        QStringLiteral("Bearer Bearer "),
        QStringLiteral("SID=x;"),
        QStringLiteral("; "),
        QStringLiteral(";"),
        QStringLiteral("authorization="),
        QStringLiteral("cookie="),
        QStringLiteral("id_token"),
        QStringLiteral("password"),
        QStringLiteral("pass"),
        QStringLiteral("api_key"),
        QStringLiteral("API-KEY"),
        QStringLiteral("apikey"),
        QStringLiteral("access_token"),
        u(U"acce\u017F\u017Ftoken"),
        QStringLiteral("refresh-token"),
        QStringLiteral("client_secret"),
        QStringLiteral(":"),
        QStringLiteral("="),
        QStringLiteral(": "),
        QStringLiteral("="),
        QStringLiteral(" "),
        QStringLiteral("\t"),
        QStringLiteral("\n"),
        QStringLiteral("\r\n"),
        u(U"\u3000"),
        u(U"\u001C"),
        u(U"\u00A0"),
        QStringLiteral("'"),
        QStringLiteral("\""),
        QStringLiteral("\""),
        QStringLiteral("\\"),
        QStringLiteral(","),
        QStringLiteral("&"),
        QStringLiteral("?"),
        QStringLiteral("#"),
        QStringLiteral("key"),
        QStringLiteral("token"),
        QStringLiteral("auth"),
        QStringLiteral("authorization"),
        QStringLiteral("AIza"),
        QStringLiteral("sk-"),
        QStringLiteral("sk-ant-"),
        QStringLiteral("abcdefgh"),
        QStringLiteral("ABCD1234"),
        QStringLiteral("x9"),
        QStringLiteral("-"),
        QStringLiteral("--"),
        QStringLiteral("_"),
        QStringLiteral("é"),
        QStringLiteral("Ж"),
        u(U"\U0001D400"),
        u(U"😀"),
        u(U"٣"),
        QStringLiteral("<"),
        QStringLiteral("/"),
        QStringLiteral("."),
        QStringLiteral("~"),
        QStringLiteral("+"),
        QStringLiteral("0123456789abcdefghij"),
        QStringLiteral("a=1; "),
        QStringLiteral("://"),
        QStringLiteral("http://u:"),
        QStringLiteral("@"),
        QStringLiteral("Bearer:"),
        QStringLiteral(" of the "),
        QStringLiteral("x-api-key"),
        QStringLiteral("Proxy-Authorization: "),
        QStringLiteral("access_token"),
        QStringLiteral(" 2"),
        QStringLiteral("immediately."),
        QStringLiteral(".."),
        QStringLiteral("well-known"),
        QStringLiteral("SID"),
        QStringLiteral("HSID="),
        QStringLiteral("__Secure-3PAPISID"),
        QStringLiteral("__Secure-1PSIDTS="),
        QStringLiteral("LOGIN_INFO"),
        QStringLiteral("<REDACTED>"),
        QStringLiteral("api03-"),
        QStringLiteral("proj-"),
        QStringLiteral("admin-"),
        QStringLiteral("0"),
        QStringLiteral("12345678"),
        QStringLiteral("the "),
        QStringLiteral("a "),
        QStringLiteral("SIDCC"),
        QStringLiteral("SAPISID"),
        QStringLiteral("\\\""),
        QStringLiteral("\"name\":\""),
        QStringLiteral("\",\"value\":\""),
        QStringLiteral("\\\"name\\\":\\\""),
        QStringLiteral("\\\",\\\"value\\\":\\\""),
        QStringLiteral("X-Goog-Api-Key"),
        QStringLiteral("name"),
        QStringLiteral("value"),
        QStringLiteral("{"),
        QStringLiteral("}"),
        QStringLiteral("SID: "),
        QStringLiteral("HSID: x9; "),
        QStringLiteral("cookies: "),
        QStringLiteral("Cookie: "),
        QStringLiteral("\n "),
        QStringLiteral("OSID="),
        QStringLiteral("S-1-5"),
    };
    return pieces;
}

// A random text of `min` to `max` pieces, drawn from `pieces`.
QString random_text(std::mt19937& random, const std::vector<QString>& pieces, int min, int max) {
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    QString text;
    for (int i = std::uniform_int_distribution<int>(min, max)(random); i > 0; --i) text += pieces[pick(random)];
    return text;
}

TEST(RedactSensitiveText, AgreesWithTheRulesAsRegularExpressionsOnRandomTexts) {
    const RegexRedactor reference;
    std::mt19937 random(20240517);
    int mismatches = 0;
    int masked = 0;
    for (int round = 0; round < 60000 && mismatches < 10; ++round) {
        const QString text = random_text(random, text_pieces(), 1, 24);
        const QString expected = reference.redact(text);
        const QString actual = redact_sensitive_text(text);
        if (expected != text) ++masked;
        if (actual != expected) {
            ++mismatches;
            ADD_FAILURE() << "text:     " << text.toStdString() << "\nexpected: " << expected.toStdString()
                          << "\nactual:   " << actual.toStdString();
        }
    }
    EXPECT_GT(masked, 10000);  // the texts do exercise the rules
}

// ---- JSON members in text ------------------------------------------------------------------------

TEST(MaskSensitiveJsonMembers, MasksTheValueOfEverySecretKeyAndNothingElse) {
    const std::vector<Case> cases = {
        {"cookies of a page snapshot",
         QStringLiteral(R"({"url": "https://x.test/", "cookies": [{"name": "SID", "value": "abc"}], "n": 1})"),
         QStringLiteral(R"({"url": "https://x.test/", "cookies": "<REDACTED>", "n": 1})")},
        {"an indented value over several lines with brackets in its strings",
         QStringLiteral("{\n  \"session_cookie\": {\n    \"v\": \"a]}b\",\n    \"w\": [1, {\"x\": \"\\\"}\"}]\n  },\n  \"ok\": true\n}"),
         QStringLiteral("{\n  \"session_cookie\": \"<REDACTED>\",\n  \"ok\": true\n}")},
        {"numbers and literals", QStringLiteral(R"({"max_tokens": 400, "Password":null,"x": 1})"),
         QStringLiteral(R"({"max_tokens": "<REDACTED>", "Password":"<REDACTED>","x": 1})")},
        {"an escaped key", QStringLiteral(R"({"api\u005fkey": "k", "a\"b": "c"})"),
         QStringLiteral(R"({"api\u005fkey": "<REDACTED>", "a\"b": "c"})")},
        {"a document's tail that starts inside a string", QStringLiteral(R"(c def", "cookies": {"a": 1}, "z": "y"})"),
         QStringLiteral(R"(c def", "cookies": "<REDACTED>", "z": "y"})")},
        {"a document cut inside the value", QStringLiteral(R"({"auth_token": [1, "tw)"),
         QStringLiteral(R"({"auth_token": "<REDACTED>")")},
        {"a value already masked", QStringLiteral(R"({"password": "<REDACTED>"})"), QStringLiteral(R"({"password": "<REDACTED>"})")},
        {"a masked bare value gets its quotes", QStringLiteral(R"({"password": <REDACTED>, "a": 1})"),
         QStringLiteral(R"({"password": "<REDACTED>", "a": 1})")},
        {"secret words that are no keys", QStringLiteral(R"(["token", "cookies"] and "cookies" here: none)"),
         QStringLiteral(R"(["token", "cookies"] and "cookies" here: none)")},
        {"a quote that does not close on its line", QStringLiteral("\"a\n\"b\": 1"), QStringLiteral("\"a\n\"b\": 1")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mask_sensitive_json_members(c.in).toStdString(), c.out.toStdString()) << c.what;
    }
}

// ---- planted secrets -----------------------------------------------------------------------------

// Random prose around the plants: words, numbers and punctuation, with the words the rules look for.
const std::vector<QString>& prose_pieces() {
    static const std::vector<QString> pieces = {
        QStringLiteral("Upload"), QStringLiteral("finished"), QStringLiteral("video"), QStringLiteral("token"),
        QStringLiteral("cookie"), QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("bearer"),
        QStringLiteral("Bearer"), QStringLiteral("SID"), QStringLiteral("name"), QStringLiteral("value"),
        QStringLiteral("12"), QStringLiteral("3.50"), QStringLiteral("10km"), QStringLiteral("—"),
        QStringLiteral("Привет"), QStringLiteral("é"), QStringLiteral(" "), QStringLiteral(" "),
        QStringLiteral(" "), QStringLiteral(", "), QStringLiteral(". "), QStringLiteral("\n"),
        QStringLiteral("("), QStringLiteral(")"), QStringLiteral("-"), QStringLiteral("/"),
        QStringLiteral("="), QStringLiteral(": "), QStringLiteral("|"), QStringLiteral("2026-12-28"),
    };
    return pieces;
}

struct Plant {
    const char* what;
    const char* shape;  // %1 is the secret
    bool digits;        // a secret of digits only
};

const std::vector<Plant>& plants() {
    static const std::vector<Plant> all = {
        {"quoted cookie value", "JAR | SAPISID=\"%1\"", false},
        {"single-quoted cookie value", "SID='%1'", false},
        {"cookie colon pair", "SAPISID: %1", false},
        {"cookie member", "{\"__Secure-3PSIDCC\": \"%1\"}", false},
        {"cookie name/value object", "{\"name\":\"SIDCC\",\"value\":\"%1\"}", false},
        {"cookie name/value object with blanks", "{ \"name\": \"__Secure-1PSIDTS\", \"value\": \"%1\" }", false},
        {"escaped cookie name/value object", "{\\\"name\\\":\\\"HSID\\\",\\\"value\\\":\\\"%1\\\"}", false},
        {"cookie jar line", ".youtube.com\tTRUE\t/\tTRUE\t1767225600\tSAPISID\t%1", false},
        {"cookie jar line, secure name", ".youtube.com\tTRUE\t/\tTRUE\t1767225600\t__Secure-3PSIDTS\t%1", false},
        {"access token pair", "{\"name\":\"access_token\",\"value\":\"ya29.%1\"}", false},
        {"api key pair", "{\"name\": \"X-Goog-Api-Key\", \"value\": \"%1\"}", false},
        {"identity token pair", "{\"name\":\"x-youtube-identity-token\",\"value\":\"%1\"}", false},
        {"authorization pair", "{\"name\":\"Authorization\",\"value\":\"%1\"}", false},
        {"escaped password member", "{\\\"password\\\":\\\"%1\\\"}", false},
        {"escaped access token member", "{\\\"access_token\\\":\\\"ya29.%1\\\"}", false},
        {"access token in a URL string", "{\"url\":\"https://h/p?a=1&access_token=%1\"},\"b\":1", false},
        {"token in a URL string", "{\"url\":\"https://h/p?token=%1\"}", false},
        {"bearer and digits", "bearer %1", true},
        {"bearer and a token before a colon", "Bearer %1: expired", false},
        {"bearer before a quoted cookie value", "Bearer SAPISID=\"%1\"", false},
        {"bearer before a cookie colon pair", "bearer __Secure-1PSIDTS: %1", false},
        {"cookie object, the value first", "{\"value\":\"%1\",\"name\":\"SAPISID\"}", false},
        {"cookie object with a member between", "{\"name\":\"SAPISID\",\"domain\":\".youtube.com\",\"value\":\"%1\"}", false},
        {"cookie export with sorted keys",
         "{\"domain\":\".youtube.com\",\"hostOnly\":false,\"httpOnly\":true,\"name\":\"__Secure-3PSID\",\"path\":\"/\","
         "\"sameSite\":\"lax\",\"secure\":true,\"value\":\"%1\"}",
         false},
        {"script object", "{name:'SAPISID',value:'%1'}", false},
        {"escaped token object, the value first", "{\\\"value\\\":\\\"%1\\\",\\\"name\\\":\\\"x-youtube-identity-token\\\"}", false},
        {"jar line in a JSON string", "\".youtube.com\\tTRUE\\t/\\tTRUE\\t1767225600\\tSAPISID\\t%1\\n\"", false},
        {"jar line in a JSON string, secure name", "\".youtube.com\\tTRUE\\t/\\tTRUE\\t0\\t__Secure-3PSID\\t%1\\n\"", false},
        {"password member escaped twice", "{\\\\\\\"password\\\\\\\":\\\\\\\"%1\\\\\\\"}", false},
        {"cookie object escaped twice", "{\\\\\\\"name\\\\\\\":\\\\\\\"SIDCC\\\\\\\",\\\\\\\"value\\\\\\\":\\\\\\\"%1\\\\\\\"}", false},
    };
    return all;
}

// A secret: letters, digits, '_' and '-', with a letter and a digit; or digits only, 8 to 19.
QString make_secret(std::mt19937& random, bool digits) {
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
    QString secret;
    if (digits) {
        for (int i = std::uniform_int_distribution<int>(8, 19)(random); i > 0; --i) {
            secret += QChar(u'0' + std::uniform_int_distribution<int>(0, 9)(random));
        }
        return secret;
    }
    secret = QStringLiteral("q7");
    for (int i = std::uniform_int_distribution<int>(10, 30)(random); i > 0; --i) {
        secret += alphabet[std::uniform_int_distribution<qsizetype>(0, alphabet.size() - 1)(random)];
    }
    return secret;
}

// Each shape, planted among random prose (apart from it by a line break or a separator), is masked:
// not one planted secret survives.
TEST(RedactSensitiveText, PlantedSecretsOfEveryShapeLeaveNoSurvivor) {
    std::mt19937 random(6868);
    const QString before[] = {QStringLiteral("\n"), QStringLiteral(" | "), QStringLiteral(". "), QStringLiteral("; ")};
    const QString after[] = {QStringLiteral("\n"), QStringLiteral(" "), QStringLiteral(", "), QStringLiteral("; ")};
    std::vector<int> survivors(plants().size(), 0);
    int planted = 0;
    for (int round = 0; round < 4000; ++round) {
        QString text = random_text(random, prose_pieces(), 0, 12);
        std::vector<QString> secrets;
        std::vector<size_t> kinds;
        for (int k = std::uniform_int_distribution<int>(1, 4)(random); k > 0; --k) {
            const size_t kind = std::uniform_int_distribution<size_t>(0, plants().size() - 1)(random);
            const QString secret = make_secret(random, plants()[kind].digits);
            const QString shape = QString::fromUtf8(plants()[kind].shape);
            // After a determiner and a line break ("a\nbearer") a scheme word is a noun of prose.
            QString apart = before[std::uniform_int_distribution<int>(0, 3)(random)];
            if (apart == QStringLiteral("\n") && shape.startsWith(QStringLiteral("bearer"), Qt::CaseInsensitive)) apart = QStringLiteral(".\n");
            text += apart + shape.arg(secret) +
                    after[std::uniform_int_distribution<int>(0, 3)(random)] + random_text(random, prose_pieces(), 0, 12);
            secrets.push_back(secret);
            kinds.push_back(kind);
        }
        const QString masked = redact_sensitive_text(text);
        for (size_t k = 0; k < secrets.size(); ++k) {
            ++planted;
            if (!masked.contains(secrets[k]) && !masked.contains(secrets[k].mid(2))) continue;
            if (++survivors[kinds[k]] <= 2) {
                ADD_FAILURE() << plants()[kinds[k]].what << "\ntext:   " << text.toStdString() << "\nmasked: " << masked.toStdString();
            }
        }
    }
    for (size_t kind = 0; kind < plants().size(); ++kind) EXPECT_EQ(survivors[kind], 0) << plants()[kind].what;
    EXPECT_GT(planted, 8000);
}

// ---- JSON documents -------------------------------------------------------------------------------

TEST(RedactSensitiveJsonText, MasksInsideTheStringsOfADocument) {
    const std::vector<Case> cases = {
        {"a header line ends with its string", QStringLiteral(R"({"raw": "Cookie: a=1; b=2", "n": 1})"),
         QStringLiteral(R"({"raw": "Cookie: <REDACTED>", "n": 1})")},
        {"and at an escaped line break", QStringLiteral(R"({"raw": "GET / HTTP/1.1\r\nAuthorization: Basic dXNl\\\"x\r\nHost: y"})"),
         QStringLiteral(R"({"raw": "GET / HTTP/1.1\r\nAuthorization: <REDACTED>\r\nHost: y"})")},
        {"a key at the end of a string has no value", QStringLiteral(R"(["see password:", "x", "SID=", "cookie='", "it's"])"),
         QStringLiteral(R"(["see password:", "x", "SID=", "cookie='", "it's"])")},
        {"a member's value becomes the JSON text", QStringLiteral(R"({"apikey": 123, "x-api-key": "v", "SAPISIDHASH": true})"),
         QStringLiteral(R"({"apikey": "<REDACTED>", "x-api-key": "<REDACTED>", "SAPISIDHASH": "<REDACTED>"})")},
        {"a compact member's value ends at its brace", QStringLiteral(R"({"a":{"password":null},"b":[{"bearer":1}]})"),
         QStringLiteral(R"({"a":{"password":"<REDACTED>"},"b":[{"bearer":"<REDACTED>"}]})")},
        {"a plain value keeps an escape whole", QStringLiteral(R"({"m": "password=ab\\", "n": "password=cd\\\"e"})"),
         QStringLiteral(R"({"m": "password=<REDACTED>", "n": "password=<REDACTED>\"e"})")},
        {"a cookie after a member name", QStringLiteral(R"({"SID": "abc", "HSID": 5})"),
         QStringLiteral(R"({"SID": "<REDACTED>", "HSID": 5})")},
        {"an escape before bearer", QStringLiteral(R"({"m": "\bearer tok1", "n": "\\bearer tok2"})"),
         QStringLiteral(R"({"m": "\bearer tok1", "n": "\\Bearer <REDACTED>"})")},
        {"a cookie list ends with its string", QStringLiteral(R"({"cookie=a; b=":"x", "c": "cookie=a; b='yz'"})"),
         QStringLiteral(R"({"cookie=<REDACTED>":"<REDACTED>", "c": "cookie=<REDACTED>"})")},
        {"a string that starts with a colon is no value", QStringLiteral(R"([{"d":"x"},":<REDACTED> y", "password"])"),
         QStringLiteral(R"([{"d":"x"},":<REDACTED> y", "password"])")},
        {"a URL password ends at the string", QStringLiteral(R"({"a": "http://u:", "b": "@x"})"),
         QStringLiteral(R"({"a": "http://u:", "b": "@x"})")},
        {"name/value members in any order", QStringLiteral(R"([{"value": "v1", "name": "SID"}, {"name": "HSID", "n": [1, "]"], "value": "v2"}])"),
         QStringLiteral(R"([{"value": "<REDACTED>", "name": "SID"}, {"name": "HSID", "n": [1, "]"], "value": "<REDACTED>"}])")},
        {"a script and a jar line in strings", QStringLiteral(R"({"js": "c=[{name:'SID',value:'v1'}]", "jar": "x\t0\tSAPISID\tv2\n"})"),
         QStringLiteral(R"({"js": "c=[{name:'SID',value:'<REDACTED>'}]", "jar": "x\t0\tSAPISID\t<REDACTED>\n"})")},
        {"a bare key's text stays inside its string", QStringLiteral(R"(["p name:'SID',value:", "x", "y"])"),
         QStringLiteral(R"(["p name:'SID',value:", "x", "y"])")},
        {"a capture escaped twice", QStringLiteral(R"({"text": "{\"text\":\"{\\\"password\\\":\\\"v1\\\",\\\"value\\\":\\\"v2\\\",\\\"name\\\":\\\"SID\\\"}\"}"})"),
         QStringLiteral(R"({"text": "{\"text\":\"{\\\"password\\\":\\\"<REDACTED>\\\",\\\"value\\\":\\\"<REDACTED>\\\",\\\"name\\\":\\\"SID\\\"}\"}"})")},
    };
    for (const Case& c : cases) {
        const QString masked = redact_sensitive_json_text(c.in);
        EXPECT_EQ(masked.toStdString(), c.out.toStdString()) << c.what;
        EXPECT_TRUE(Json::accept(to_utf8(masked))) << c.what << ": " << masked.toStdString();
    }
}

// A random JSON document: captures' members and name/value pairs, strings made of the rules' pieces.
class JsonMaker {
public:
    explicit JsonMaker(std::mt19937& random) : random_(random) {}

    Json value(int depth) {
        const int kind = depth > 3 ? 0 : uniform(0, 9);
        if (kind < 4) return to_utf8(random_text(random_, text_pieces(), 0, 10));
        if (kind == 4) return uniform(-5, 500);
        if (kind == 5) return uniform(0, 1) == 0 ? Json(nullptr) : Json(true);
        if (kind == 6) return Json{{"name", pick(kNames)}, {"value", to_utf8(random_text(random_, text_pieces(), 1, 6))}};
        if (kind == 9) {
            Json items = Json::array();
            for (int i = uniform(0, 4); i > 0; --i) items.push_back(value(depth + 1));
            return items;
        }
        Json members = Json::object();
        for (int i = uniform(1, 4); i > 0; --i) members[pick(kKeys)] = value(depth + 1);
        return members;
    }

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

private:
    static constexpr const char* kNames[] = {"SID", "access_token", "accept", "X-Goog-Api-Key", "cookie", "referer", "key"};
    static constexpr const char* kKeys[] = {"url", "text", "name", "value", "headers", "cookies", "password", "apikey",
                                            "x-api-key", "SAPISID", "note", "postData", "Cookie", "token", "bearer", "mimeType"};
    template <size_t N>
    const char* pick(const char* const (&items)[N]) {
        return items[uniform(0, static_cast<int>(N) - 1)];
    }
    std::mt19937& random_;
};

// Planted secrets in the places a capture holds them; each plant is one member or array item.
Json plant_shape(JsonMaker& maker, const std::string& v) {
    switch (maker.uniform(0, 12)) {
        case 0: return Json{{"name", "access_token"}, {"value", "ya29." + v}};
        case 1: return Json{{"name", "X-Goog-Api-Key"}, {"value", v}};
        case 2: return Json{{"name", "SAPISID"}, {"value", v}, {"domain", ".youtube.com"}};
        case 3: return Json{{"url", "https://h/youtubei/v1/x?alt=json&access_token=" + v}, {"c", "keep me"}};
        case 4: return Json{{"text", dump_json(Json{{"password", v}, {"n", 1}}, JsonStyle::Compact)}};
        case 5: return Json{{"text", "GET / HTTP/1.1\r\nCookie: a=1; SID=" + v + "\r\nHost: x"}};
        case 6: return Json{{"line", "JAR | SAPISID=\"" + v + "\""}};
        case 7: return Json{{"headers", Json::array({Json{{"name", "authorization"}, {"value", "Bearer " + v}}})}};
        case 8: return Json{{"value", v}, {"name", "SAPISID"}};
        case 9: return Json{{"domain", ".youtube.com"}, {"hostOnly", false}, {"name", "__Secure-3PSID"}, {"path", "/"}, {"secure", true}, {"value", v}};
        case 10: return Json{{"text", "cookies = [{name:'SAPISID',value:'" + v + "'}];"}};
        case 11: return Json{{"text", ".youtube.com\tTRUE\t/\tTRUE\t1767225600\tSAPISID\t" + v + "\n"}};
        default: return Json{{"name", "x-youtube-identity-token"}, {"path", "/"}, {"value", v}};
    }
}

// A plant, perhaps held as text in a capture's string once or twice (the second time JSON escaped twice).
Json planted_member(JsonMaker& maker, std::mt19937& random, QString* secret) {
    *secret = make_secret(random, false);
    Json member = plant_shape(maker, to_utf8(*secret));
    for (int depth = maker.uniform(0, 2); depth > 0; --depth) member = Json{{"text", dump_json(member, JsonStyle::Compact)}};
    return member;
}

// Masked whole or in pieces, a valid JSON document stays valid JSON and keeps no planted secret.
TEST(RedactSensitiveJsonText, MaskedDocumentsStayValidJsonAndKeepNoPlantedSecret) {
    std::mt19937 random(2068);
    JsonMaker maker(random);
    int invalid = 0;
    int survivors = 0;
    int changed = 0;
    for (int round = 0; round < 6000 && invalid + survivors < 5; ++round) {
        Json entries = Json::array();
        std::vector<QString> secrets;
        for (int i = maker.uniform(1, 4); i > 0; --i) {
            entries.push_back(maker.value(1));
            QString secret;
            entries.push_back(planted_member(maker, random, &secret));
            secrets.push_back(secret);
        }
        const Json document{{"log", Json{{"entries", entries}}}};
        const QString text = QString::fromStdString(round % 2 == 0 ? document.dump(2) : document.dump());
        const QString masked = redact_sensitive_json_text(text);
        if (masked != text) ++changed;
        if (!Json::accept(to_utf8(masked))) {
            ++invalid;
            ADD_FAILURE() << "invalid JSON\ntext:   " << text.toStdString() << "\nmasked: " << masked.toStdString();
        }
        for (const QString& secret : secrets) {
            if (masked.contains(secret.mid(2))) {
                ++survivors;
                ADD_FAILURE() << "survivor " << secret.toStdString() << "\nmasked: " << masked.toStdString();
            }
        }
        if (round % 10 == 0) {
            QString pieces;
            RedactionStreamOptions options;
            options.json_members = true;
            options.window = maker.uniform(8, 200);
            options.lookahead = maker.uniform(0, 16);
            RedactionStream stream([&](QStringView piece) { pieces += piece; }, options);
            for (qsizetype at = 0; at < text.size(); at += 37) stream.add(QStringView(text).mid(at, 37));
            stream.finish();
            EXPECT_EQ(pieces.toStdString(), masked.toStdString());
        }
    }
    EXPECT_EQ(invalid, 0);
    EXPECT_EQ(survivors, 0);
    EXPECT_GT(changed, 5000);
}

// ---- masking in pieces ----------------------------------------------------------------------------

TEST(RedactionStream, GivesTheSameOutputAsTheWholeTextWhereverThePiecesEnd) {
    std::vector<QString> pieces = text_pieces();
    for (const char* json : {"{", "}", "[", "]", "\"cookies\": ", "\"name\"", "\"a b\"", ", ", "\"max_tokens\":", "\"x\\\"y\""}) {
        pieces.push_back(QString::fromUtf8(json));
    }
    std::mt19937 random(771);
    int mismatches = 0;
    int split = 0;
    int runs = 0;
    // Short texts, each handed over in small pieces to streams of many small windows: every place
    // where a window can end is tried against every shape near it.
    for (int round = 0; round < 6000 && mismatches < 5; ++round) {
        const QString text = random_text(random, pieces, 1, 40);
        const bool json = round % 2 == 1;
        const QString expected = json ? redact_sensitive_json_text(text) : redact_sensitive_text(text);
        for (int variant = 0; variant < 8 && mismatches < 5; ++variant) {
            RedactionStreamOptions options;
            options.json_members = json;
            options.window = std::uniform_int_distribution<qsizetype>(1, 24)(random);
            options.lookahead = std::uniform_int_distribution<qsizetype>(0, 8)(random);
            QString out;
            int handed_on = 0;
            RedactionStream stream(
                [&](QStringView piece) {
                    out += piece;
                    ++handed_on;
                },
                options);
            std::uniform_int_distribution<qsizetype> length(1, 6);
            for (qsizetype at = 0; at < text.size();) {
                const qsizetype n = std::min(length(random), text.size() - at);
                stream.add(QStringView(text).mid(at, n));
                at += n;
            }
            stream.finish();
            ++runs;
            if (handed_on > 1) ++split;
            if (out != expected) {
                ++mismatches;
                ADD_FAILURE() << "window " << options.window << ", lookahead " << options.lookahead << ", json " << json
                              << "\ntext:     " << text.toStdString() << "\nexpected: " << expected.toStdString()
                              << "\nactual:   " << out.toStdString();
            }
        }
    }
    EXPECT_GT(split, runs / 4);  // many texts were handed on in several steps
}

// The planted shapes among prose, each spread over lines and blanks now and then, masked window by
// window: the output is that of the whole text, and no plant survives a cut inside it.
TEST(RedactionStream, PlantedShapesAcrossWindowCutsGiveTheWholeTextsOutput) {
    std::mt19937 random(7707);
    int mismatches = 0;
    for (int round = 0; round < 600 && mismatches < 5; ++round) {
        QString text = random_text(random, prose_pieces(), 0, 6);
        for (int k = std::uniform_int_distribution<int>(1, 5)(random); k > 0; --k) {
            const Plant& plant = plants()[std::uniform_int_distribution<size_t>(0, plants().size() - 1)(random)];
            QString shape = QString::fromUtf8(plant.shape).arg(make_secret(random, plant.digits));
            if (round % 3 == 0) shape.replace(QStringLiteral(","), QStringLiteral(",\n  "));
            text += QStringLiteral(" | ") + shape + QStringLiteral(" ") + random_text(random, prose_pieces(), 0, 6);
        }
        const bool json = round % 2 == 1;
        const QString expected = json ? redact_sensitive_json_text(text) : redact_sensitive_text(text);
        RedactionStreamOptions options;
        options.json_members = json;
        options.window = std::uniform_int_distribution<qsizetype>(1, 64)(random);
        options.lookahead = std::uniform_int_distribution<qsizetype>(0, 8)(random);
        QString out;
        RedactionStream stream([&](QStringView piece) { out += piece; }, options);
        for (qsizetype at = 0; at < text.size(); at += 5) stream.add(QStringView(text).mid(at, 5));
        stream.finish();
        if (out != expected) {
            ++mismatches;
            ADD_FAILURE() << "window " << options.window << ", json " << json << "\ntext:     " << text.toStdString()
                          << "\nexpected: " << expected.toStdString() << "\nactual:   " << out.toStdString();
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(RedactionStream, HandsTextOnBeforeItEndsAndStartsOutputWhereAsked) {
    // A long log goes out window by window, not all at the end.
    const QString line = QStringLiteral("2026-12-21 10:00:00.123 | INFO | api_key=sk-proj-Zq9XvLm2Rt7YpW4sKd8NbQ1c | done\n");
    qsizetype received_before_finish = 0;
    qsizetype received = 0;
    QString first;
    RedactionStream stream([&](QStringView piece) {
        if (first.isEmpty()) first = piece.left(line.size()).toString();
        received += piece.size();
    });
    for (int i = 0; i < 60000; ++i) stream.add(line);
    received_before_finish = received;
    stream.finish();
    EXPECT_GT(received_before_finish, received / 2);
    EXPECT_TRUE(first.startsWith(QStringLiteral("2026-12-21 10:00:00.123 | INFO | api_key=<REDACTED> | done\n2026")));

    // Context before the output start is masked with the rest: a start inside a secret gives its mask.
    struct Start {
        const char* what;
        qsizetype at;
        const char* out;
    };
    const QString text = QStringLiteral("xx api_key=sk-proj-Zq9XvLm2Rt7YpW4sKd8NbQ1c tail");
    const Start starts[] = {{"inside the value", 20, "<REDACTED> tail"},
                            {"inside the key name", 7, "key=<REDACTED> tail"},
                            {"before the key", 0, "xx api_key=<REDACTED> tail"},
                            {"after the secret", 44, "tail"}};
    for (const Start& s : starts) {
        QString out;
        RedactionStream part([&](QStringView piece) { out += piece; });
        part.set_output_start(s.at);
        part.add(text);
        part.finish();
        EXPECT_EQ(out, QString::fromLatin1(s.out)) << s.what;
    }
}

// ---- long inputs ----------------------------------------------------------------------------------

TEST(RedactSensitiveText, LongRunsAndDenseCandidatesStayLinear) {
    constexpr qsizetype kRun = 4 * 1024 * 1024;
    struct Long {
        const char* what;
        QString in;
        std::function<bool(const QString& in, const QString& out)> check;
    };
    const QString run(kRun, QLatin1Char('x'));
    const auto unchanged = [](const QString& in, const QString& out) { return in == out; };
    const std::vector<Long> inputs = {
        {"credential value", QStringLiteral("password=") + run + QStringLiteral(" end"),
         [](const QString&, const QString& r) { return r == QStringLiteral("password=<REDACTED> end"); }},
        {"bearer token", QStringLiteral("Bearer ") + run,
         [](const QString&, const QString& r) { return r == QStringLiteral("Bearer <REDACTED>"); }},
        {"google key", QStringLiteral("AIza") + run,
         [](const QString&, const QString& r) { return r == QStringLiteral("AIza<REDACTED>"); }},
        {"header line", QStringLiteral("Cookie: ") + QStringLiteral("a=1; ").repeated(kRun / 5),
         [](const QString&, const QString& r) { return r == QStringLiteral("Cookie: <REDACTED>"); }},
        {"openai run without an end boundary", QStringLiteral("sk-") + run + QStringLiteral("é"), unchanged},
        {"openai prefixes in one run", QStringLiteral("-sk-a").repeated(kRun / 5) + QStringLiteral("é"),
         [](const QString&, const QString& r) { return r.startsWith(QStringLiteral("-sk-<REDACTED>")); }},
        {"unterminated quoted value", QStringLiteral("password=\"") + run, unchanged},
        {"quoted values in a row", QStringLiteral("password='\\'").repeated(kRun / 12),
         [](const QString&, const QString& r) {
             return r.startsWith(QStringLiteral("password=<REDACTED>\\'password=<REDACTED>"));
         }},
        {"separators without keys", QStringLiteral(": =").repeated(kRun / 3), unchanged},
        {"empty query values", QStringLiteral("&key=").repeated(kRun / 5), unchanged},
        {"bearers without tokens", QStringLiteral("Bearer ,").repeated(kRun / 8), unchanged},
        {"value members without a name", QStringLiteral(R"({"value":"a","value":"b",)").repeated(kRun / 26), unchanged},
        {"nested objects, a value member in each", QStringLiteral(R"({"value":"a","x":)").repeated(kRun / 17), unchanged},
        {"name/value objects in a row", QStringLiteral(R"({"name":"SID","x":1,"value":"a"},)").repeated(kRun / 34),
         [](const QString&, const QString& r) {
             return r.startsWith(QStringLiteral(R"({"name":"SID","x":1,"value":"<REDACTED>"},{"name":"SID","x":1,"value":"<REDACTED>"},)"));
         }},
        {"a listing of session cookies", QStringLiteral("SID: g.a0\n").repeated(kRun / 10),
         [](const QString&, const QString& r) { return r.startsWith(QStringLiteral("SID: <REDACTED>\nSID: <REDACTED>\n")); }},
        {"Windows accounts in a row", QStringLiteral("SID: S-1-5\n").repeated(kRun / 11), unchanged},
        {"a Cookie header folded over many lines", QStringLiteral("Cookie: a=1;") + QStringLiteral("\n b=2;").repeated(kRun / 7),
         [](const QString&, const QString& r) { return r.startsWith(QStringLiteral("Cookie: <REDACTED>\n <REDACTED>\n <REDACTED>")); }},
        {"encoded separators without names", QStringLiteral("x%3D%3A%3B%20").repeated(kRun / 13), unchanged},
        {"an encoded header over a long run", QStringLiteral("Cookie%3A%20") + run, [](const QString&, const QString& r) {
             return r == QStringLiteral("Cookie%3A%20<REDACTED>");
         }},
        {"bare values without a name", QStringLiteral(R"({"value":a,"x":)").repeated(kRun / 15), unchanged},
        {"attributes without a partner", QStringLiteral(R"(<a name="SID" x="1" )").repeated(kRun / 20), unchanged},
        {"part headers on one line", QStringLiteral("Content-Disposition: form-data; name=\"password\" ").repeated(kRun / 50), unchanged},
        {"elements without a partner", QStringLiteral("<name>SID</name><x>").repeated(kRun / 19), unchanged},
        {"tuples without a value", QStringLiteral("(\"SID\", (").repeated(kRun / 10), unchanged},
        {"bare names over lines", QStringLiteral("name: SID\n").repeated(kRun / 10), unchanged},
        {"white space around a separator",
         QStringLiteral("password") + QString(kRun, QLatin1Char(' ')) + QStringLiteral("=") +
             QString(kRun, QLatin1Char(' ')) + QStringLiteral(","),
         unchanged},
    };
    for (const Long& input : inputs) {
        // The processor time the pass used, not the time on the wall, which a busy machine stretches
        // many times over.
        const std::clock_t started = std::clock();
        const QString result = redact_sensitive_text(input.in);
        const double seconds = double(std::clock() - started) / CLOCKS_PER_SEC;
        EXPECT_TRUE(input.check(input.in, result)) << input.what << ": " << result.left(80).toStdString();
        // A linear pass takes well under a second here; a quadratic one would not finish at all.
        EXPECT_LT(seconds, 5.0) << input.what;
    }
}

// ---- JSON values ----------------------------------------------------------------------------------

TEST(SafeJsonValue, MasksSensitiveKeysAndRedactsTexts) {
    const Json input = Json::parse(R"({
        "zeta": "Authorization: Bearer abc",
        "Api_Key": {"nested": [1, 2]},
        "max_tokens": 4096,
        "SessionCookieJar": null,
        "headers": ["Cookie: a=1; SID=2", 7, true, null, 1.5, {"X-Secret-Id": "v"}],
        "nested": {"user": "bob", "Refresh_TOKEN": "x", "url": "https://h/p?key=abc&x=1"},
        "empty_object": {},
        "empty_array": [],
        "": "sk-abcdefghij"
    })");
    const Json copy = input;
    const Json expected = Json::parse(R"({
        "zeta": "Authorization: <REDACTED>",
        "Api_Key": "<REDACTED>",
        "max_tokens": "<REDACTED>",
        "SessionCookieJar": "<REDACTED>",
        "headers": ["Cookie: <REDACTED>", 7, true, null, 1.5, {"X-Secret-Id": "<REDACTED>"}],
        "nested": {"user": "bob", "Refresh_TOKEN": "<REDACTED>", "url": "https://h/p?key=<REDACTED>&x=1"},
        "empty_object": {},
        "empty_array": [],
        "": "sk-<REDACTED>"
    })");
    const Json result = safe_json_value(input);
    EXPECT_EQ(dump_json(result, JsonStyle::Compact), dump_json(expected, JsonStyle::Compact));  // order kept
    EXPECT_EQ(input, copy);
}

TEST(SafeJsonValue, KeyOfTheValueDecides) {
    struct KeyCase {
        QString key;
        Json value;
        Json expected;
    };
    const std::vector<KeyCase> cases = {
        {QString(), Json(42), Json(42)},
        {QStringLiteral("PASSWORD"), Json(42), Json("<REDACTED>")},
        {QStringLiteral("oauth_tokens"), Json::array({1, 2}), Json("<REDACTED>")},
        {u(U"api_\u212Aey"), Json(true), Json("<REDACTED>")},  // lower-cases to "api_key"
        {QStringLiteral("apikey"), Json("plain"), Json("plain")},
        {QStringLiteral("Пароль"), Json("plain"), Json("plain")},
        {QStringLiteral("list"), Json::array({"Bearer abc1", Json::array({"password=x"})}),
         Json::array({"Bearer <REDACTED>", Json::array({"password=<REDACTED>"})})},
        {QString(), Json::array(), Json::array()},
        {QString(), Json::object(), Json::object()},
        {QString(), Json(nullptr), Json(nullptr)},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(safe_json_value(c.value, c.key), c.expected) << c.key.toStdString();
    }
}

}  // namespace
