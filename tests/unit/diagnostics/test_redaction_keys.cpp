// The key family: keys and tokens told by their own prefixes, values of credential keys, header
// lines and query parameters; the order of the rules and prose that stays as written.

#include <gtest/gtest.h>

#include "support/redaction_cases.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

const QString kGoogleKey = QStringLiteral("AIzaSyA1b2C3d4E5f6G7h8I9j0K_l-mN");  // prefix + 28 key characters

TEST(VendorKeyRedaction, BareGoogleAccessTokens) {
    expect_text_and_capture_cases(
        {
            {"in prose", QStringLiteral("token ya29.a0AfH6SMBxYz12_abcdefghijklm-n.op done"), QStringLiteral("token ya29.<REDACTED> done")},
            {"in a query", QStringLiteral("https://h/?x=ya29.a0AfH6SMBxYz12_abcdefghijklmnop&y=1"), QStringLiteral("https://h/?x=ya29.<REDACTED>&y=1")},
        },
        {
            {"in a string", QStringLiteral(R"({"t":"ya29.a0AfH6SMBxYz12_abcdefghijklmnop","n":1})"), QStringLiteral(R"({"t":"ya29.<REDACTED>","n":1})")},
        });
}

TEST(VendorKeyRedaction, ProseStaysAsWritten) {
    expect_prose_kept({
        QStringLiteral("Google tokens start with ya29. and a short ya29.a0Af stays."),
        QString::fromUtf8("Токен Google начинается с «ya29.», ключ — с «AIza»."),
    });
}

// A query value ends at a quote: a URL in a JSON string keeps the string's end and what follows.
TEST(RedactSensitiveText, QueryValuesEndAtAQuote) {
    expect_cases({
        {"access token", QStringLiteral(R"({"a":{"url":"https://h/p?x=1&access_token=ya29.abc"},"b":1,"c":"keep me"})"),
         QStringLiteral(R"({"a":{"url":"https://h/p?x=1&access_token=<REDACTED>"},"b":1,"c":"keep me"})")},
        {"token", QStringLiteral(R"({"u":"https://h/?token=abc","c":"keep me"})"),
         QStringLiteral(R"({"u":"https://h/?token=<REDACTED>","c":"keep me"})")},
        {"single quotes", QStringLiteral("href='https://h/?key=abc' x"), QStringLiteral("href='https://h/?key=<REDACTED>' x")},
        {"an escaped '&'", QStringLiteral(R"(https://h/?key=abc\u0026alt=json)"), QStringLiteral(R"(https://h/?key=<REDACTED>\u0026alt=json)")},
    });
}

TEST(RedactSensitiveText, CredentialKeysKeepKeyAndSeparator) {
    expect_cases({
        {"quoted JSON pair", QStringLiteral(R"({"password": "hunter2", "user": "bob"})"),
         QStringLiteral(R"({"password": <REDACTED>, "user": "bob"})")},
        {"single quotes", QStringLiteral("api_key = 'abc'"), QStringLiteral("api_key = <REDACTED>")},
        {"joined key", QStringLiteral("apikey:abc"), QStringLiteral("apikey:<REDACTED>")},
        {"value stops at a comma", QStringLiteral("client-secret=abc,def"),
         QStringLiteral("client-secret=<REDACTED>,def")},
        {"longer key ending in a name", QStringLiteral("my_refresh_token=abc"),
         QStringLiteral("my_refresh_token=<REDACTED>")},
        {"any case", QStringLiteral("ACCESS-TOKEN=abc"), QStringLiteral("ACCESS-TOKEN=<REDACTED>")},
        {"access token in a query takes the rest of the word",
         QStringLiteral("https://h/cb?access_token=abc&state=1#f next"),
         QStringLiteral("https://h/cb?access_token=<REDACTED> next")},
        {"white space around the separator, also across lines", QStringLiteral("password :\n  hunter2 x"),
         QStringLiteral("password :\n  <REDACTED> x")},
        {"Unicode white space", u(U"password\u001C=\u3000abc"), u(U"password\u001C=\u3000<REDACTED>")},
        {"Unicode case folding (KELVIN SIGN)", u(U"api_\u212Aey=abc"), u(U"api_\u212Aey=<REDACTED>")},
        {"further letters before the separator", QStringLiteral("passwords=abc"),
         QStringLiteral("passwords=abc")},
        {"no value", QStringLiteral("password= ,"), QStringLiteral("password= ,")},
        {"empty quoted value", QStringLiteral(R"("password": "")"), QStringLiteral(R"("password": "")")},
        {"unterminated quote", QStringLiteral("password=\"abc'"), QStringLiteral("password=\"abc'")},
        {"both header spellings", QStringLiteral("SAPISIDHASH=1700_abc sapisisidhash: x"),
         QStringLiteral("SAPISIDHASH=<REDACTED> sapisisidhash: <REDACTED>")},
        {"authorization scheme with its hash", QStringLiteral("authorization=SAPISIDHASH 1700_abc next"),
         QStringLiteral("authorization=<REDACTED> next")},
        {"basic credentials after '='", QStringLiteral("headers authorization = Basic dXNlcjpwYXNz, next"),
         QStringLiteral("headers authorization = <REDACTED>, next")},
        {"a scheme word alone is a plain value", QStringLiteral("authorization=Basic, x"),
         QStringLiteral("authorization=<REDACTED>, x")},
        {"a word that is no scheme keeps what follows", QStringLiteral("authorization=none given"),
         QStringLiteral("authorization=<REDACTED> given")},
        {"every cookie of a list", QStringLiteral("cookie=SID=abc; SAPISID=def;  HSID=ghi end"),
         QStringLiteral("cookie=<REDACTED> end")},
        {"a word after the list is no cookie", QStringLiteral("cookie=SID=abc; then"),
         QStringLiteral("cookie=<REDACTED> then")},
        {"a scheme written as a key", QStringLiteral("Bearer: ya29.a0Af"), QStringLiteral("Bearer: <REDACTED>")},
        {"a quoted key ending in token", QStringLiteral(R"({"id_token": "eyJhbGciOi.eyJz", "n": 1})"),
         QStringLiteral(R"({"id_token": <REDACTED>, "n": 1})")},
        {"a further pair joined to a masked value", QStringLiteral("api_key=abc;password: hunter2 user=x"),
         QStringLiteral("api_key=<REDACTED>password: <REDACTED> user=x")},
        {"a plain value stops before a session cookie's name", QStringLiteral("password=\nSAPISID: s3cr3t"),
         QStringLiteral("password=\nSAPISID: <REDACTED>")},
        {"which wins over a key that ends it", QStringLiteral("password=\n__Secure-3PAPISIDSAPISIDHASH: s3cr3t"),
         QStringLiteral("password=\n__Secure-3PAPISIDSAPISIDHASH: <REDACTED>")},
        {"a plain value stops before a script object's member", QStringLiteral("cookie:\n{name:'SID',value:'g.a000x'}"),
         QStringLiteral("cookie:\n<REDACTED>name:'SID',value:'<REDACTED>'}")},
        {"a further pair joined to a cookie", QStringLiteral("cookie=SID=1;password= hunter2"),
         QStringLiteral("cookie=<REDACTED>password= <REDACTED>")},
        {"a cookie list ends at the line", QStringLiteral("cookie=SID=abc;\nPREF=x"),
         QStringLiteral("cookie=<REDACTED>\nPREF=x")},
    });
}

// A quoted value ends at its own closing quote: blanks, commas or the other quote inside it are
// part of the secret.
TEST(RedactSensitiveText, QuotedValuesAreMaskedToTheirClosingQuote) {
    expect_cases({
        {"blanks", QStringLiteral(R"({"password": "correct horse battery"})"),
         QStringLiteral(R"({"password": <REDACTED>})")},
        {"cookie pairs in a dict", QStringLiteral("{'Cookie': 'a=1; SID=xyz', 'User-Agent': 'ua'}"),
         QStringLiteral("{'Cookie': <REDACTED>, 'User-Agent': 'ua'}")},
        {"comma and other quote", QStringLiteral(R"(password="a,b'c" next)"),
         QStringLiteral("password=<REDACTED> next")},
        {"escaped quote", QStringLiteral(R"("client_secret": "a\"b c", "x": 1)"),
         QStringLiteral(R"("client_secret": <REDACTED>, "x": 1)")},
        {"bearer inside a quoted header value", QStringLiteral(R"({"authorization": "Bearer abc"})"),
         QStringLiteral(R"({"authorization": <REDACTED>})")},
        {"no closing quote on the line: the plain quoted form", QStringLiteral("password=\"ab\\\" tail\nx\""),
         QStringLiteral("password=<REDACTED> tail\nx\"")},
    });
}

// A header's value is everything after the colon: "Basic <credentials>" and every cookie of the
// list are secret.
TEST(RedactSensitiveText, HeaderLinesLoseTheirWholeValue) {
    expect_cases({
        {"authorization with bearer", QStringLiteral("Authorization: Bearer abc123"),
         QStringLiteral("Authorization: <REDACTED>")},
        {"basic credentials", QStringLiteral("> Proxy-Authorization: Basic dXNlcjpwYXNz\n< HTTP/1.1 200"),
         QStringLiteral("> Proxy-Authorization: <REDACTED>\n< HTTP/1.1 200")},
        {"cookie list", QStringLiteral("Cookie: a=1; SID=secret; HSID=more"),
         QStringLiteral("Cookie: <REDACTED>")},
        {"set-cookie up to CR LF", QStringLiteral("Set-Cookie: SID=x; Path=/; HttpOnly\r\nHost: y"),
         QStringLiteral("Set-Cookie: <REDACTED>\r\nHost: y")},
        {"Studio scheme", QStringLiteral("authorization:\tSAPISIDHASH 1700000000_0123abcd"),
         QStringLiteral("authorization:\t<REDACTED>")},
        {"inside a quoted text", QStringLiteral(R"({"raw": "Cookie: a=1; b=2"})"),
         QStringLiteral(R"({"raw": "Cookie: <REDACTED>)")},
        {"empty header value: the next word, as for any key", QStringLiteral("Cookie:\nabc def"),
         QStringLiteral("Cookie:\n<REDACTED> def")},
        {"'=' is not a header", QStringLiteral("cookie = a b"), QStringLiteral("cookie = <REDACTED> b")},
        {"quoted key is not a header", QStringLiteral(R"("cookie": a b)"),
         QStringLiteral(R"("cookie": <REDACTED> b)")},
    });
}

TEST(RedactSensitiveText, VendorKeys) {
    const QString twenty = QStringLiteral("abcdefghij0123456789");
    expect_cases({
        {"google key", QStringLiteral("k ") + kGoogleKey + QStringLiteral(" ."),
         QStringLiteral("k AIza<REDACTED> .")},
        {"google key needs no boundary", QStringLiteral("x") + kGoogleKey, QStringLiteral("xAIza<REDACTED>")},
        {"google key with 20 characters", QStringLiteral("AIza") + twenty, QStringLiteral("AIza<REDACTED>")},
        {"google key with 19 characters", QStringLiteral("AIza") + twenty.left(19),
         QStringLiteral("AIza") + twenty.left(19)},
        {"google prefix is case-sensitive", QStringLiteral("aiza") + twenty, QStringLiteral("aiza") + twenty},
        {"anthropic key keeps its prefix", QStringLiteral("sk-ant-api03-AbC_12-x9"),
         QStringLiteral("sk-ant-<REDACTED>")},
        {"short anthropic key falls to the openai rule", QStringLiteral("sk-ant-abcdefg"),
         QStringLiteral("sk-<REDACTED>")},
        {"anthropic prefix inside a word", QStringLiteral("task-ant-abcdefghij"),
         QStringLiteral("task-ant-abcdefghij")},
        {"openai key", QStringLiteral("(sk-proj-Ab12_cdEF)"), QStringLiteral("(sk-<REDACTED>)")},
        {"openai key with 7 characters", QStringLiteral("sk-abcdefg"), QStringLiteral("sk-abcdefg")},
        {"openai prefix inside a word", QStringLiteral("ask-abcdefghij"), QStringLiteral("ask-abcdefghij")},
        {"openai prefix after a Cyrillic letter", QStringLiteral("Жsk-abcdefghij"),
         QStringLiteral("Жsk-abcdefghij")},
        {"openai prefix after an astral letter", u(U"\U0001D400sk-abcdefghij"),
         u(U"\U0001D400sk-abcdefghij")},
        {"openai prefix after a hyphen", QStringLiteral("-sk-abcdefghij"), QStringLiteral("-sk-<REDACTED>")},
        {"trailing hyphens before a non-word character stay", QStringLiteral("sk-abcdefgh--- end"),
         QStringLiteral("sk-<REDACTED>--- end")},
        {"trailing hyphen before a letter is taken", QStringLiteral("sk-abcdefgh-é"),
         QStringLiteral("sk-<REDACTED>é")},
        {"key running into a non-ASCII letter", QStringLiteral("sk-abcdefghé"),
         QStringLiteral("sk-abcdefghé")},
        {"run backs off to its last boundary", QStringLiteral("sk-abcdefgh-ijé"),
         QStringLiteral("sk-<REDACTED>ijé")},
        {"openai prefix is case-sensitive", QStringLiteral("SK-abcdefghij"), QStringLiteral("SK-abcdefghij")},
        {"anthropic key glued to a word", QStringLiteral("Overloaded0sk-ant-api03-AbCd_12-ef9"),
         QStringLiteral("Overloaded0sk-ant-<REDACTED>")},
        {"anthropic key glued to a letter", QStringLiteral("errorsk-ant-admin01-AbCdEfGh12"),
         QStringLiteral("errorsk-ant-<REDACTED>")},
        {"openai project key glued to a word", QStringLiteral("keysk-proj-Ab12_cdEF34"), QStringLiteral("keysk-<REDACTED>")},
        {"glued without a kind stays", QStringLiteral("task-ant-api-abcdefgh desk-abcdefghij"),
         QStringLiteral("task-ant-api-abcdefgh desk-abcdefghij")},
    });
}

TEST(RedactSensitiveText, QueryParameters) {
    expect_cases({
        {"key keeps the following parameters and fragment",
         QStringLiteral("https://h/p?alt=json&key=abc&x=1#frag"),
         QStringLiteral("https://h/p?alt=json&key=<REDACTED>&x=1#frag")},
        {"google key as the key parameter ends bare",
         QStringLiteral("https://h/p?key=") + kGoogleKey + QStringLiteral("&alt=json"),
         QStringLiteral("https://h/p?key=<REDACTED>&alt=json")},
        {"names in any case", QStringLiteral("?TOKEN=a&Auth=b&authorization=c"),
         QStringLiteral("?TOKEN=<REDACTED>&Auth=<REDACTED>&authorization=<REDACTED>")},
        {"other names", QStringLiteral("?keys=a&monkey=b&authz=c"),
         QStringLiteral("?keys=a&monkey=b&authz=c")},
        {"empty value", QStringLiteral("?key=&token=#x"), QStringLiteral("?key=&token=#x")},
        {"the password of a URL", QStringLiteral("GET http://user:pa:ss@host/x and ftp://:s3@h"),
         QStringLiteral("GET http://user:<REDACTED>@host/x and ftp://:<REDACTED>@h")},
        {"a URL without a password", QStringLiteral("http://host:8080/a@b http://user@host"),
         QStringLiteral("http://host:8080/a@b http://user@host")},
        {"an ID token in a redirect", QStringLiteral("https://h/cb#state=1&id_token=eyJhbGciOi.eyJzdWIi.c2ln&x=1"),
         QStringLiteral("https://h/cb#state=1&id_token=<REDACTED>&x=1")},
    });
}

TEST(RedactSensitiveText, RulesRunInOrderAndLeaveOtherTextAlone) {
    expect_cases({
        {"empty", QString(), QString()},
        {"plain", QStringLiteral("price: 10 = 5 + 5, see https://example.com/a?b=c#d"),
         QStringLiteral("price: 10 = 5 + 5, see https://example.com/a?b=c#d")},
        {"non-ASCII text", u(U"Привет, 世界 😀 token"), u(U"Привет, 世界 😀 token")},
        {"bearer before the key rule", QStringLiteral("auth=1 Bearer xyz9"),
         QStringLiteral("auth=1 Bearer <REDACTED>")},
        {"anthropic before openai", QStringLiteral("a sk-ant-abcdefgh b sk-abcdefgh"),
         QStringLiteral("a sk-ant-<REDACTED> b sk-<REDACTED>")},
        {"key rule before the google rule", QStringLiteral("api_key=") + kGoogleKey,
         QStringLiteral("api_key=<REDACTED>")},
        {"prose about the same things",
         QStringLiteral("Sign-in needs the owner's authorization; cookies stay per profile (see the cookie banner)."),
         QStringLiteral("Sign-in needs the owner's authorization; cookies stay per profile (see the cookie banner).")},
        {"prose with JSON-like words", QStringLiteral(R"(The "cookies" list and "token" counts are shown.)"),
         QStringLiteral(R"(The "cookies" list and "token" counts are shown.)")},
    });
}

// Prose that speaks of the same things as the rules, or stands where they look, holds no secret and
// comes back byte for byte.
TEST(RedactSensitiveText, ProseComesBackByteForByte) {
    const char* const sentences[] = {
        "The card is handed to the bearer immediately.",
        "Pay the bearer 2 dollars",
        "Pay the bearer 3.50 dollars on demand.",
        "Cheques payable to bearer 100 times a year, bearer 10-15 minutes later, bearer 1/2 of it.",
        "Send it to the bearer 2nd class; the bearer e-mailed twice and the bearer well-known.",
        "Pay the bearer e.g. a courier, as the bearer U.S.A. style says.",
        "Bearer tokens expire after 3600 seconds; refresh them before.",
        "The bearer of this note, not the owner, signs it. Bearer bonds are rare.",
        "A Studio SAPISIDHASH header is made from the SAPISID cookie, and SID, HSID and SSID go along.",
        "Keys start with sk- or AIza, and the desk-lamp costs 20-30 dollars.",
        "Sent at 10:30, the bearer arrived at 11:45 = on time.",
        "Карта передаётся предъявителю (bearer) немедленно.",
        "Выплата на предъявителя: bearer 2 доллара, bearer 3.50 руб. при получении.",
        "Токен передаётся в заголовке Authorization как Bearer, а не в адресе.",
        "Скопируйте ключ: он начинается с sk- или AIza, пароль не сохраняется.",
        "Сессия хранится в cookie браузера; SID и HSID — это имена cookie Google.",
        "Ключ OpenAI начинается с «sk-proj-», а ключ Claude — с «sk-ant-».",
        "Схема Bearer токен-строка, предъявитель bearer e-mail получит через 2 минуты.",
        "Откройте https://studio.youtube.com/channel?tab=videos и войдите снова.",
        "Время 10:30 = начало, ключ = значение, bearer 15.",
        // After an article "bearer" is a noun, whatever word follows it.
        "Pay the bearer 10km further on, or a bearer and/or a courier.",
        "The bearer mid-2020 moved; the bearer COVID-19 rules apply to the bearer v2.0 card.",
        "A bearer 3rd-party service, the bearer 1990s style, the bearer No.5 bottle, the bearer iPhone15 case.",
        "An bearer 2x4 is a typo; THE BEARER ab12 shouts.",
        // A glued kind without a digit is a word.
        "The risk-admin-approved budget and the desk-proj-planning sheet.",
        "Bearer 12 dollars, bearer 2026, bearer 10-15 and bearer 1/2 are numbers of prose.",
        // Eight digits count only in a row.
        "Pay bearer 2021-2022 fees",
        // A Windows account and a wireless network are no session cookies.
        "User SID: S-1-5-21-1004336348-1177238915-682003330-512",
        "Wi-Fi SSID: HomeNetwork5G",
        // After other determiners, after white space over a line end, and in a compound "bearer" is a noun too.
        "Its bearer v2.0 card is signed.",
        "Hand your bearer ab12 note in.",
        "Ask this bearer 3rd-party first.",
        "Each bearer x1y2 gets one.",
        "Pay their bearer No.5 today.",
        "Give it to the\nbearer ab12 today.",
        "Ask a  bearer 2x4 for it, as the\r\n  bearer v2.0 says.",
        "The standard-bearer v2.0 leads.",
        "Our cross-bearer ab12 follows.",
        // A glued kind with digits but no letter is a number.
        "The risk-admin-2024 review.",
        "The desk-proj-20241231 list.",
    };
    for (const char* sentence : sentences) {
        const QString text = QString::fromUtf8(sentence);
        EXPECT_EQ(redact_sensitive_text(text).toStdString(), text.toStdString());
    }
}

// ---- cookies and values in the shapes of exports, listings, folded headers, URLs and XML ----------

}  // namespace

// An escaped line break or tab before a key parts it from the word before as a real one does: the
// "n" of "\n" is no word the key is glued to, in a capture's string, a string inside one and a log
// line holding JSON text.
TEST(VendorKeyRedaction, KeysAfterAnEscapedBreakOrTab) {
    const QString openai = QStringLiteral("sk-Q7mZp2Lx9VbT4nW8cR1d");
    const QString none = QStringLiteral("sk-None-Q7mZp2Lx9VbT4nW8cR1d");
    const QString anthropic = QStringLiteral("sk-ant-Q7mZp2Lx9VbT4nW8");
    std::vector<Secret> rows;
    for (const QString& escape : {QStringLiteral(R"(\n)"), QStringLiteral(R"(\r\n)"), QStringLiteral(R"(\t)"),
                                  QStringLiteral(R"(\u000a)"), QStringLiteral(R"(\u000D)"), QStringLiteral(R"(\\n)")}) {
        rows.push_back({"an OpenAI key", QStringLiteral(R"({"m":"x)") + escape + openai + QStringLiteral(R"("})"), openai.mid(3)});
        rows.push_back({"an OpenAI key of no kind", QStringLiteral(R"({"m":"bad key)") + escape + none + QStringLiteral(R"("})"), none.mid(3)});
        rows.push_back({"an Anthropic key", QStringLiteral(R"({"m":"x)") + escape + anthropic + QStringLiteral(R"("})"), anthropic.mid(7)});
    }
    rows.push_back({"a log line holding JSON text", QStringLiteral(R"(ERROR body={"error":"bad key\n)") + openai + QStringLiteral(R"("})"), openai.mid(3)});
    expect_masked_in_every_layer(rows);
    expect_text_and_capture_cases(
        {{"a log line", QStringLiteral(R"(ERROR body={"error":"bad key\n)") + openai + QStringLiteral(R"("} next)"),
          QStringLiteral(R"(ERROR body={"error":"bad key\nsk-<REDACTED>"} next)")}},
        {{"a capture's string", QStringLiteral(R"({"m":"x\r\n)") + none + QStringLiteral(R"(","n":"keep"})"),
          QStringLiteral(R"({"m":"x\r\nsk-<REDACTED>","n":"keep"})")},
         {"a string inside one", QStringLiteral(R"({"o":"{\"m\":\"x\\t)") + anthropic + QStringLiteral(R"(\"}"})"),
          QStringLiteral(R"({"o":"{\"m\":\"x\\tsk-ant-<REDACTED>\"}"})")}});
    // The escape's own letters before a key glued to a word stay a word ("\\nosk-..." is no break).
    expect_prose_kept_in_every_layer({QStringLiteral("task-abcdefghij and desk-abcdefghij"), QStringLiteral(R"(x\nask-abcdefghij)")});
}
