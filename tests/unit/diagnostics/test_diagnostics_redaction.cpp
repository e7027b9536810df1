#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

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

QString u(const char32_t* text) {
    return QString::fromUcs4(text);
}


const QString kGoogleKey = QStringLiteral("AIzaSyA1b2C3d4E5f6G7h8I9j0K_l-mN");  // prefix + 28 key characters

TEST(RedactSensitiveText, BearerTokens) {
    expect_cases({
        {"scheme and token", QStringLiteral("sent Bearer abc.DEF_12~+/=- now"),
         QStringLiteral("sent Bearer <REDACTED> now")},
        {"any case, any blanks", u(U"bEARER\t\u3000tok1"), QStringLiteral("Bearer <REDACTED>")},
        {"end of a longer word", QStringLiteral("xbearer tok.en"), QStringLiteral("xBearer <REDACTED>")},
        {"token ends at other characters", QStringLiteral("Bearer tok_1,next"),
         QStringLiteral("Bearer <REDACTED>,next")},
        {"prose is no scheme", QStringLiteral("the bearer of the card, Bearer of bad news"),
         QStringLiteral("the bearer of the card, Bearer of bad news")},
        {"letters only count from 20 on", QStringLiteral("Bearer abcdefghijklmnopqrst Bearer abcdefghijklmnopqrs"),
         QStringLiteral("Bearer <REDACTED> Bearer abcdefghijklmnopqrs")},
        {"no token across a line end", QStringLiteral("token_type=Bearer\nCookie: SID=abc; SAPISID=s3cr3t"),
         QStringLiteral("token_type=Bearer\nCookie: <REDACTED>")},
        {"a chain of scheme words ends at a line end", QStringLiteral("Bearer Bearer\r\nabc123"),
         QStringLiteral("Bearer Bearer\r\nabc123")},
        {"no token", QStringLiteral("Bearer ,tok"), QStringLiteral("Bearer ,tok")},
        {"no white space", QStringLiteral("Bearertok"), QStringLiteral("Bearertok")},
        {"token characters are ASCII only", u(U"Bearer \u017Ftok"), u(U"Bearer \u017Ftok")},
        {"a repeated scheme word takes the token along", QStringLiteral("sent Bearer Bearer abc.def end"),
         QStringLiteral("sent Bearer <REDACTED> end")},
        {"a repeated scheme word is no token", QStringLiteral("Bearer Bearer ,x"), QStringLiteral("Bearer Bearer ,x")},
        {"the Studio hash scheme", QStringLiteral("sent SAPISIDHASH 1700000000_0123abcdef now"),
         QStringLiteral("sent SAPISIDHASH <REDACTED> now")},
        {"Studio hash in any case, after a bearer word", u(U"bearer \u017Fapisidhash 17_ab"),
         QStringLiteral("Bearer <REDACTED>")},
        {"Studio hash without a token", QStringLiteral("SAPISIDHASH, x"), QStringLiteral("SAPISIDHASH, x")},
        {"a token that ends a sentence", QStringLiteral("Use Bearer ya29.a0Af12."), QStringLiteral("Use Bearer <REDACTED>")},
        {"a short token with a digit", QStringLiteral("Bearer ab_1"), QStringLiteral("Bearer <REDACTED>")},
        {"digits only", QStringLiteral("bearer 1234567890123456 sent"), QStringLiteral("Bearer <REDACTED> sent")},
        {"digits and a period", QStringLiteral("Bearer 98765432.10"), QStringLiteral("Bearer <REDACTED>")},
        {"a token before a colon outside a header", QStringLiteral("Bearer my_session_tok: expired"),
         QStringLiteral("Bearer <REDACTED>: expired")},
        {"a long token after an article", QStringLiteral("send the bearer ya29.a0AfB_byC1234567890"),
         QStringLiteral("send the Bearer <REDACTED>")},
        {"a short token after a scheme word of its own", QStringLiteral("the Bearer Bearer abc1"),
         QStringLiteral("the Bearer Bearer <REDACTED>")},
        {"eight digits in a row", QStringLiteral("bearer 2021-20221231"), QStringLiteral("Bearer <REDACTED>")},
        {"a long token after a determiner over a line end", QStringLiteral("their\nbearer ya29.a0AfB_byC1234567890"),
         QStringLiteral("their\nBearer <REDACTED>")},
    });
}

// A session cookie's name after a scheme word is no token: the cookie rule masks its value.
TEST(RedactSensitiveText, SessionCookieNamesAfterASchemeWordKeepTheirValueRule) {
    expect_cases({
        {"a quoted cookie value", QStringLiteral("Bearer SAPISID=\"AbC-12/xyz\" next"),
         QStringLiteral("Bearer SAPISID=\"<REDACTED>\" next")},
        {"a colon pair", QStringLiteral("bearer __Secure-1PSIDTS: sidts-CjEB_x1"),
         QStringLiteral("bearer __Secure-1PSIDTS: <REDACTED>")},
        {"a chain of scheme words", QStringLiteral("Bearer SAPISIDHASH HSID='x9y8'"),
         QStringLiteral("Bearer SAPISIDHASH HSID='<REDACTED>'")},
        {"a cookie with its value is one token", QStringLiteral("Bearer SAPISID=AbC-12/xyz"), QStringLiteral("Bearer <REDACTED>")},
    });
}

// A header name after a scheme word is no token: the header's own rule masks its value.
TEST(RedactSensitiveText, HeaderNamesAfterASchemeWordKeepTheirValueRule) {
    expect_cases({
        {"api key header", QStringLiteral("bearer x-api-key: k3yV4lue9"), QStringLiteral("bearer x-api-key: <REDACTED>")},
        {"proxy authorization", QStringLiteral("SAPISIDHASH Proxy-Authorization: Basic dXNlcjpwYXNz"),
         QStringLiteral("SAPISIDHASH Proxy-Authorization: <REDACTED>")},
        {"set-cookie", QStringLiteral("Bearer Set-Cookie: __Secure-3PAPISID=s3cr3tV4lue/x; Path=/"),
         QStringLiteral("Bearer Set-Cookie: <REDACTED>")},
        {"google api key header", QStringLiteral("SAPISIDHASH x-goog-api-key: 0123abcdWXYZ"),
         QStringLiteral("SAPISIDHASH x-goog-api-key: <REDACTED>")},
        {"key name with underscores", QStringLiteral("Bearer access_token : t0k3n.v4l"),
         QStringLiteral("Bearer access_token : <REDACTED>")},
        {"a chain of scheme words before a header", QStringLiteral("Bearer Bearer api-key:k3y1"),
         QStringLiteral("Bearer Bearer api-key:<REDACTED>")},
        {"a token with a digit before a colon is a token", QStringLiteral("Bearer ab1-cd: expired"),
         QStringLiteral("Bearer <REDACTED>: expired")},
    });
}

// Session cookies are masked by their names wherever they stand, not only in a Cookie header.
TEST(RedactSensitiveText, SessionCookiesAreMaskedWhereverTheyStand) {
    expect_cases({
        {"a cookie list without its header", QStringLiteral("cookies SAPISID=AbC-12/xyz; HSID=x"),
         QStringLiteral("cookies SAPISID=<REDACTED>; HSID=<REDACTED>")},
        {"a name/value capture", QStringLiteral(R"({"name":"cookie","value":"__Secure-3PSID=g.a000xYz_12"})"),
         QStringLiteral(R"({"name":"cookie","value":"<REDACTED>"})")},
        {"every name of the set",
         QStringLiteral("SID=1 SSID=2 APISID=3 LOGIN_INFO=AFmmF2sw:QUQ3 __Secure-1PAPISID=5 __Secure-1PSIDTS=sidts-6"),
         QStringLiteral("SID=<REDACTED> SSID=<REDACTED> APISID=<REDACTED> LOGIN_INFO=<REDACTED> "
                        "__Secure-1PAPISID=<REDACTED> __Secure-1PSIDTS=<REDACTED>")},
        {"the value ends at a quote or a comma", QStringLiteral("'SID=abc', HSID=def,x"),
         QStringLiteral("'SID=<REDACTED>', HSID=<REDACTED>,x")},
        {"other names and other cases stay", QStringLiteral("PREF=f1 XSID=a sid=b SID_X=c __Secure-ENID=d NID=e"),
         QStringLiteral("PREF=f1 XSID=a sid=b SID_X=c __Secure-ENID=d NID=e")},
        {"an empty value", QStringLiteral("SID=; HSID= x"), QStringLiteral("SID=; HSID= x")},
        {"on the line after a masked cookie list", QStringLiteral("cookie=SID=abc;\nHSID=x"),
         QStringLiteral("cookie=<REDACTED>\nHSID=<REDACTED>")},
    });
}

// The shapes a session cookie takes in logs and captures besides NAME=value: the value in quotes,
// a colon pair, a name/value object in any file, a line of a cookie jar.
TEST(RedactSensitiveText, SessionCookiesInQuotesColonPairsObjectsAndJarLines) {
    expect_cases({
        {"a quoted value", QStringLiteral("JAR | SAPISID=\"AbC-12/xyz\" next"), QStringLiteral("JAR | SAPISID=\"<REDACTED>\" next")},
        {"single quotes", QStringLiteral("SID='g.a000x'"), QStringLiteral("SID='<REDACTED>'")},
        {"escaped quotes", QStringLiteral(R"(log "SIDCC=\"AKEyX\"")"), QStringLiteral(R"(log "SIDCC=\"<REDACTED>\"")")},
        {"a colon pair", QStringLiteral("SAPISID: AbC-12/xyz end"), QStringLiteral("SAPISID: <REDACTED> end")},
        {"a member of an object", QStringLiteral(R"({"__Secure-3PSIDCC" : "AKEy_x1", "n": 1})"),
         QStringLiteral(R"({"__Secure-3PSIDCC" : "<REDACTED>", "n": 1})")},
        {"a name/value object in a log", QStringLiteral(R"(set {"name":"SIDCC","value":"AKEyXzV","domain":".youtube.com"})"),
         QStringLiteral(R"(set {"name":"SIDCC","value":"<REDACTED>","domain":".youtube.com"})")},
        {"a name/value object over lines", QStringLiteral("{\n  \"name\": \"__Secure-1PSIDTS\",\n  \"value\": \"sidts-CjEB\"\n}"),
         QStringLiteral("{\n  \"name\": \"__Secure-1PSIDTS\",\n  \"value\": \"<REDACTED>\"\n}")},
        {"a cookie jar line", QStringLiteral(".youtube.com\tTRUE\t/\tTRUE\t1767225600\tSAPISID\tAbC-12/xyz\n"),
         QStringLiteral(".youtube.com\tTRUE\t/\tTRUE\t1767225600\tSAPISID\t<REDACTED>\n")},
        {"after an escaped line break", QStringLiteral(R"(cookies:\nSID=g.a000x\tHSID=b)"),
         QStringLiteral(R"(cookies:\nSID=<REDACTED>\tHSID=<REDACTED>)")},
        {"the newer names", QStringLiteral("SIDCC=a1 __Secure-3PSIDCC=b2 __Secure-1PSIDTS=c3"),
         QStringLiteral("SIDCC=<REDACTED> __Secure-3PSIDCC=<REDACTED> __Secure-1PSIDTS=<REDACTED>")},
        {"SID and SSID in quotes before a colon", QStringLiteral(R"({"SID": "g.a000x", 'SSID': 'AbC1'})"),
         QStringLiteral(R"({"SID": "<REDACTED>", 'SSID': '<REDACTED>'})")},
        {"SID and SSID before a colon without quotes stay",
         QStringLiteral("User SID: S-1-5-21-1004336348-1177238915-682003330-512, Wi-Fi SSID: HomeNetwork5G"),
         QStringLiteral("User SID: S-1-5-21-1004336348-1177238915-682003330-512, Wi-Fi SSID: HomeNetwork5G")},
        {"other names stay", QStringLiteral("PREF: f1 x\tNID\tv {\"name\":\"NID\",\"value\":\"v\"} SIDX: y"),
         QStringLiteral("PREF: f1 x\tNID\tv {\"name\":\"NID\",\"value\":\"v\"} SIDX: y")},
        {"an empty or masked value", QStringLiteral(R"(SID: "" {"name":"SID","value":"<REDACTED>"})"),
         QStringLiteral(R"(SID: "" {"name":"SID","value":"<REDACTED>"})")},
    });
}

// In a name/value pair (a HAR's headers and query strings, a cookie list) the name says whether the
// value is secret.
TEST(RedactSensitiveText, ValuesNamedByANeighbouringNameMember) {
    expect_cases({
        {"a query parameter", QStringLiteral(R"({"name": "access_token", "value": "ya29.a0AfB_xyz"})"),
         QStringLiteral(R"({"name": "access_token", "value": "<REDACTED>"})")},
        {"an API key without its prefix", QStringLiteral(R"({"name":"X-Goog-Api-Key","value":"k3yW1thoutPrefix"})"),
         QStringLiteral(R"({"name":"X-Goog-Api-Key","value":"<REDACTED>"})")},
        {"an identity token", QStringLiteral(R"({"name":"x-youtube-identity-token","value":"QUFFLUhqbTZ"})"),
         QStringLiteral(R"({"name":"x-youtube-identity-token","value":"<REDACTED>"})")},
        {"authorization in any case", QStringLiteral(R"({"name":"AUTHORIZATION","value":"SAPISIDHASH 1700_ab"})"),
         QStringLiteral(R"({"name":"AUTHORIZATION","value":"<REDACTED>"})")},
        {"the key parameter, escapes in the value", QStringLiteral(R"({"name":"key","value":"a\"b\\c"})"),
         QStringLiteral(R"({"name":"key","value":"<REDACTED>"})")},
        {"escaped quotes", QStringLiteral(R"("[{\"name\":\"cookie\",\"value\":\"PREF=f1\"}]")"),
         QStringLiteral(R"("[{\"name\":\"cookie\",\"value\":\"<REDACTED>\"}]")")},
        {"other names stay", QStringLiteral(R"({"name":"accept","value":"text/html"} {"name":"keys","value":"a"})"),
         QStringLiteral(R"({"name":"accept","value":"text/html"} {"name":"keys","value":"a"})")},
        {"a value that is no text stays", QStringLiteral(R"({"name":"token_count","value":12})"),
         QStringLiteral(R"({"name":"token_count","value":12})")},
    });
}

// The name and the value member in either order, with other members between them, in the quotings
// of JSON at any depth, of a Python dict and of a script's object literal.
TEST(RedactSensitiveText, NameValueObjectsInAnyOrderAndQuoting) {
    expect_cases({
        {"the value first", QStringLiteral(R"({"value":"AbC-12x","name":"SAPISID"})"), QStringLiteral(R"({"value":"<REDACTED>","name":"SAPISID"})")},
        {"a member between", QStringLiteral(R"({"name":"SAPISID","domain":".youtube.com","value":"AbC-12x"})"),
         QStringLiteral(R"({"name":"SAPISID","domain":".youtube.com","value":"<REDACTED>"})")},
        {"a cookie export's sorted keys",
         QStringLiteral(R"({"domain":".youtube.com","expirationDate":1767225600.5,"hostOnly":false,"httpOnly":true,"name":"__Secure-3PSID",)"
                        R"("path":"/","sameSite":"no_restriction","secure":true,"session":false,"storeId":"0","value":"g.a000xYz"})"),
         QStringLiteral(R"({"domain":".youtube.com","expirationDate":1767225600.5,"hostOnly":false,"httpOnly":true,"name":"__Secure-3PSID",)"
                        R"("path":"/","sameSite":"no_restriction","secure":true,"session":false,"storeId":"0","value":"<REDACTED>"})")},
        {"a nested value between, over lines",
         QStringLiteral("{\n  \"name\": \"SID\",\n  \"attrs\": {\"value\": \"keep\", \"x\": [1, {\"name\": \"PREF\"}]},\n  \"value\": \"g.a000x\"\n}"),
         QStringLiteral("{\n  \"name\": \"SID\",\n  \"attrs\": {\"value\": \"keep\", \"x\": [1, {\"name\": \"PREF\"}]},\n  \"value\": \"<REDACTED>\"\n}")},
        {"a script's object literal", QStringLiteral("cookies = [{name:'SAPISID',value:'AbC-12x',domain:'.youtube.com'}];"),
         QStringLiteral("cookies = [{name:'SAPISID',value:'<REDACTED>',domain:'.youtube.com'}];")},
        {"a Python dict, the value first", QStringLiteral("{'value': 'g.a000x', 'secure': True, 'name': 'SID'}"),
         QStringLiteral("{'value': '<REDACTED>', 'secure': True, 'name': 'SID'}")},
        {"escaped, the value first", QStringLiteral(R"("[{\"value\":\"ya29.AbC\",\"name\":\"access_token\"}]")"),
         QStringLiteral(R"("[{\"value\":\"<REDACTED>\",\"name\":\"access_token\"}]")")},
        {"escaped twice", QStringLiteral(R"("{\"t\":\"{\\\"name\\\":\\\"SID\\\",\\\"path\\\":\\\"/\\\",\\\"value\\\":\\\"g.a000x\\\"}\"}")"),
         QStringLiteral(R"("{\"t\":\"{\\\"name\\\":\\\"SID\\\",\\\"path\\\":\\\"/\\\",\\\"value\\\":\\\"<REDACTED>\\\"}\"}")")},
        {"other names stay in any order", QStringLiteral(R"({"value":"text/html","name":"accept"} {name:'NID',x:1,value:'v'})"),
         QStringLiteral(R"({"value":"text/html","name":"accept"} {name:'NID',x:1,value:'v'})")},
        {"a value that is no text stays", QStringLiteral(R"({"value":12,"name":"SID"})"), QStringLiteral(R"({"value":12,"name":"SID"})")},
        {"members of other objects stay apart", QStringLiteral(R"([{"value":"v1"},{"name":"SID"}] {"name":"SID"} {"value":"v2"})"),
         QStringLiteral(R"([{"value":"v1"},{"name":"SID"}] {"name":"SID"} {"value":"v2"})")},
        {"a second value member ends the search", QStringLiteral(R"({"value":"v1","value":"v2","name":"SID"})"),
         QStringLiteral(R"({"value":"v1","value":"<REDACTED>","name":"SID"})")},
    });
}

// A cookie jar's lines inside a JSON string, their tabs written as escapes; secrets in JSON escaped
// twice (a capture of a capture).
TEST(RedactSensitiveText, JarLinesAndSecretsInsideJsonStrings) {
    expect_cases({
        {"a jar line with escaped tabs",
         QStringLiteral(R"({"text": ".youtube.com\tTRUE\t/\tTRUE\t1767225600\tSAPISID\tAbC-12x\n.youtube.com\tTRUE\t/\tTRUE\t0\t__Secure-3PSID\tg.a000x\n"})"),
         QStringLiteral(R"({"text": ".youtube.com\tTRUE\t/\tTRUE\t1767225600\tSAPISID\t<REDACTED>\n.youtube.com\tTRUE\t/\tTRUE\t0\t__Secure-3PSID\t<REDACTED>\n"})")},
        {"a jar line escaped twice", QStringLiteral(R"("{\"t\":\"x\\tTRUE\\t0\\tSAPISID\\tAbC-12x\\n\"}")"),
         QStringLiteral(R"("{\"t\":\"x\\tTRUE\\t0\\tSAPISID\\t<REDACTED>\\n\"}")")},
        {"other names on a jar line stay", QStringLiteral(R"(x\tTRUE\t0\tPREF\tf1\tSIDX\tv)"), QStringLiteral(R"(x\tTRUE\t0\tPREF\tf1\tSIDX\tv)")},
        {"a password escaped twice", QStringLiteral(R"("{\"t\":\"{\\\"password\\\":\\\"hunter2x\\\",\\\"n\\\":1}\"}")"),
         QStringLiteral(R"("{\"t\":\"{\\\"password\\\":\\\"<REDACTED>\\\",\\\"n\\\":1}\"}")")},
        {"a cookie escaped twice", QStringLiteral(R"("{\"m\":\"JAR | SAPISID=\\\"AbC-12x\\\"\",\"c\":\"{\\\"HSID\\\": \\\"x9y8\\\"}\"}")"),
         QStringLiteral(R"("{\"m\":\"JAR | SAPISID=\\\"<REDACTED>\\\"\",\"c\":\"{\\\"HSID\\\": \\\"<REDACTED>\\\"}\"}")")},
        {"an even run of backslashes leaves the quote a real one", QStringLiteral(R"(password=\\"ab)"),
         QStringLiteral(R"(password=<REDACTED>\"ab)")},
    });
}

// JSON held in a JSON string (a request's postData.text, a response's content.text).
TEST(RedactSensitiveText, JsonInsideAStringKeepsNoSecret) {
    expect_cases({
        {"a password", QStringLiteral(R"({"text": "{\"password\":\"hunter2 x\",\"n\":1}"})"),
         QStringLiteral(R"({"text": "{\"password\":\"<REDACTED>\",\"n\":1}"})")},
        {"an access token", QStringLiteral(R"({"text": "{\"access_token\": \"ya29.a0Af\"}"})"),
         QStringLiteral(R"({"text": "{\"access_token\": \"<REDACTED>\"}"})")},
        {"a key ending in token", QStringLiteral(R"("{\"id_token\":\"eyJhbGciOi\"}")"),
         QStringLiteral(R"("{\"id_token\":\"<REDACTED>\"}")")},
        {"a plain value ends before an escaped quote", QStringLiteral("bearer=\n{\\\"name\\\":\\\"HSID\\\",\\\"value\\\":\\\"v1\\\"}"),
         QStringLiteral("bearer=\n<REDACTED>\\\"name\\\":\\\"HSID\\\",\\\"value\\\":\\\"<REDACTED>\\\"}")},
        {"a plain shape after a backslash", QStringLiteral(R"(x\"name":"SID","value":"v1"})"),
         QStringLiteral(R"(x\"name":"SID","value":"<REDACTED>"})")},
        {"no closing quote: as far as it goes", QStringLiteral(R"(\"password\":\"abc)"),
         QStringLiteral(R"(\"password\":\"<REDACTED>)")},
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

// .NET and several export tools write a cookie's members with capitalised keys.
TEST(RedactSensitiveText, CookieObjectsWithCapitalisedKeys) {
    expect_text_and_capture_cases(
        {
            {"an export's cookie", QStringLiteral(R"({"Name":"SAPISID","Value":"AbC-12x","Domain":".youtube.com"})"),
             QStringLiteral(R"({"Name":"SAPISID","Value":"<REDACTED>","Domain":".youtube.com"})")},
            {"SID", QStringLiteral(R"({"Name":"SID","Value":"g.a000xYz"})"), QStringLiteral(R"({"Name":"SID","Value":"<REDACTED>"})")},
            {"the value first, a member between", QStringLiteral(R"({"Value": "q7x9", "Path": "/", "Name": "HSID"})"),
             QStringLiteral(R"({"Value": "<REDACTED>", "Path": "/", "Name": "HSID"})")},
            {"prose: other names", QStringLiteral(R"({"Name":"PREF","Value":"f1"} {"Name":"Bob","Value":"12"})"),
             QStringLiteral(R"({"Name":"PREF","Value":"f1"} {"Name":"Bob","Value":"12"})")},
            {"prose: a form's empty password", QStringLiteral(R"({"Name":"password","Value":""})"),
             QStringLiteral(R"({"Name":"password","Value":""})")},
            {"prose: words", QStringLiteral("name: Bob, value: 12; Name: SID, Value: x"),
             QStringLiteral("name: Bob, value: 12; Name: SID, Value: x")},
        },
        {
            {"a cookie list", QStringLiteral(R"([{"Name":"SAPISID","Value":"AbC-12x","Domain":".youtube.com"},{"Name":"PREF","Value":"f1"}])"),
             QStringLiteral(R"([{"Name":"SAPISID","Value":"<REDACTED>","Domain":".youtube.com"},{"Name":"PREF","Value":"f1"}])")},
            {"in a string", QStringLiteral(R"({"t":"[{\"Name\":\"SID\",\"Value\":\"g.a000x\"}]"})"),
             QStringLiteral(R"({"t":"[{\"Name\":\"SID\",\"Value\":\"<REDACTED>\"}]"})")},
            {"prose: an empty value", QStringLiteral(R"({"form":[{"Name":"password","Value":""}],"n":"name: Bob, value: 12"})"),
             QStringLiteral(R"({"form":[{"Name":"password","Value":""}],"n":"name: Bob, value: 12"})")},
        });
}

// A value without quotes: a script's object, or JSON text whose quotes a log line lost.
TEST(RedactSensitiveText, NamedValuesWrittenBare) {
    expect_text_and_capture_cases(
        {
            {"JSON keys", QStringLiteral(R"({"name":"__Secure-3PSID","value":g.a000xYz_12/ab=} x)"),
             QStringLiteral(R"({"name":"__Secure-3PSID","value":<REDACTED>} x)")},
            {"a script's object", QStringLiteral("c = {name: 'SID', value: g.a000x, path: '/'};"),
             QStringLiteral("c = {name: 'SID', value: <REDACTED>, path: '/'};")},
            {"the value first", QStringLiteral(R"({"value":g.a000x,"name":"SAPISID"})"),
             QStringLiteral(R"({"value":<REDACTED>,"name":"SAPISID"})")},
            {"prose: literals stay", QStringLiteral(R"({"name":"token_count","value":12} {"name":"SID","value":null} {'name': 'SID', 'value': None})"),
             QStringLiteral(R"({"name":"token_count","value":12} {"name":"SID","value":null} {'name': 'SID', 'value': None})")},
            {"prose: other names", QStringLiteral(R"({"name":"PREF","value":f1})"), QStringLiteral(R"({"name":"PREF","value":f1})")},
        },
        {
            {"in a string", QStringLiteral(R"({"m":"set {\"name\":\"__Secure-3PSID\",\"value\":g.a000x} ok"})"),
             QStringLiteral(R"({"m":"set {\"name\":\"__Secure-3PSID\",\"value\":<REDACTED>} ok"})")},
            {"a script in a string", QStringLiteral(R"({"js":"c=[{name:'SID',value:g.a000x}]"})"),
             QStringLiteral(R"({"js":"c=[{name:'SID',value:<REDACTED>}]"})")},
            {"prose: numbers and literals of a document", QStringLiteral(R"([{"name":"SID","value":12345},{"name":"token","value":true}])"),
             QStringLiteral(R"([{"name":"SID","value":12345},{"name":"token","value":true}])")},
        });
}

// "SID" before a colon names a session cookie in a listing of cookies; a Windows account's identifier
// and a network's name stay.
TEST(RedactSensitiveText, SessionCookieSidInAColonListing) {
    expect_text_and_capture_cases(
        {
            {"a listing on one line", QStringLiteral("cookies: SID: g.a000x; HSID: AbC1"),
             QStringLiteral("cookies: SID: <REDACTED>; HSID: <REDACTED>")},
            {"one cookie a line", QStringLiteral("HSID: AbC1\nSID: g.a000x\nSAPISID: q7x"),
             QStringLiteral("HSID: <REDACTED>\nSID: <REDACTED>\nSAPISID: <REDACTED>")},
            {"SID first, SSID after it", QStringLiteral("SID: g.a000x\r\nSSID: AbC9\r\nx"),
             QStringLiteral("SID: <REDACTED>\r\nSSID: <REDACTED>\r\nx")},
            {"after the listing's word", QStringLiteral("cookies:  SID: g.a000x"), QStringLiteral("cookies:  SID: <REDACTED>")},
            {"after a masked cookie", QStringLiteral("SAPISID: <REDACTED>; SID: g.a000x"), QStringLiteral("SAPISID: <REDACTED>; SID: <REDACTED>")},
            {"prose: a Windows account and a network",
             QStringLiteral("User SID: S-1-5-21-1004336348-1177238915-682003330-512, Wi-Fi SSID: HomeNetwork5G"),
             QStringLiteral("User SID: S-1-5-21-1004336348-1177238915-682003330-512, Wi-Fi SSID: HomeNetwork5G")},
            {"prose: a Windows account beside a cookie", QStringLiteral("SID: S-1-5-21-1004; HSID: AbC1"),
             QStringLiteral("SID: S-1-5-21-1004; HSID: <REDACTED>")},
            {"prose: a system listing", QStringLiteral("SID: S-1-5-21-1004\nSSID: HomeNetwork5G\nIP: 10.0.0.2"),
             QStringLiteral("SID: S-1-5-21-1004\nSSID: HomeNetwork5G\nIP: 10.0.0.2")},
            {"prose: apart by more than a line", QStringLiteral("HSID: AbC1\n\nWi-Fi SSID: HomeNetwork5G"),
             QStringLiteral("HSID: <REDACTED>\n\nWi-Fi SSID: HomeNetwork5G")},
        },
        {
            {"one cookie a line", QStringLiteral(R"({"t":"HSID: AbC1\nSID: g.a000x\nSAPISID: q7x"})"),
             QStringLiteral(R"({"t":"HSID: <REDACTED>\nSID: <REDACTED>\nSAPISID: <REDACTED>"})")},
            {"a listing on one line", QStringLiteral(R"({"m":"cookies: SID: g.a000x; HSID: AbC1","n":1})"),
             QStringLiteral(R"({"m":"cookies: SID: <REDACTED>; HSID: <REDACTED>","n":1})")},
            {"prose", QStringLiteral(R"({"m":"User SID: S-1-5-21-1004336348-512","w":"Wi-Fi SSID: HomeNetwork5G"})"),
             QStringLiteral(R"({"m":"User SID: S-1-5-21-1004336348-512","w":"Wi-Fi SSID: HomeNetwork5G"})")},
        });
}

// A Cookie header folded over lines (a line that starts with blanks goes on with the header before it).
TEST(RedactSensitiveText, CookieHeaderFoldedOverLines) {
    expect_text_and_capture_cases(
        {
            {"one folded line", QStringLiteral("Cookie: PREF=f1;\n OSID=AbC1x"), QStringLiteral("Cookie: <REDACTED>\n <REDACTED>")},
            {"two, with CR LF and a tab", QStringLiteral("Cookie: PREF=f1;\r\n\tLSID=q7x; OSID=v2\r\n  NID=5\r\nHost: y"),
             QStringLiteral("Cookie: <REDACTED>\r\n\t<REDACTED>\r\n  <REDACTED>\r\nHost: y")},
            {"set-cookie", QStringLiteral("Set-Cookie: OSID=v1;\n Path=/; Secure"), QStringLiteral("Set-Cookie: <REDACTED>\n <REDACTED>")},
            {"prose: the next line", QStringLiteral("Cookie: PREF=f1\nOSID=v2 is next\n  indented note"),
             QStringLiteral("Cookie: <REDACTED>\nOSID=v2 is next\n  indented note")},
        },
        {
            {"a raw request", QStringLiteral(R"({"raw":"GET / HTTP/1.1\r\nCookie: PREF=f1;\r\n OSID=AbC1x\r\nHost: y"})"),
             QStringLiteral(R"({"raw":"GET / HTTP/1.1\r\nCookie: <REDACTED>\r\n <REDACTED>\r\nHost: y"})")},
            {"an escaped tab", QStringLiteral(R"({"raw":"Cookie: PREF=f1;\n\tLSID=q7x","n":1})"),
             QStringLiteral(R"({"raw":"Cookie: <REDACTED>\n\t<REDACTED>","n":1})")},
            {"prose: the next line", QStringLiteral(R"({"raw":"Cookie: PREF=f1\r\nHost: y\r\n note=1"})"),
             QStringLiteral(R"({"raw":"Cookie: <REDACTED>\r\nHost: y\r\n note=1"})")},
        });
}

// Cookie strings written URL-encoded, as a query parameter or a page address carries them.
TEST(RedactSensitiveText, UrlEncodedCookieStrings) {
    expect_text_and_capture_cases(
        {
            {"cookies", QStringLiteral("https://h/p?c=SAPISID%3DAbC-12x%3B%20HSID%3Dq7x&x=1"),
             QStringLiteral("https://h/p?c=SAPISID%3D<REDACTED>%3B%20HSID%3D<REDACTED>&x=1")},
            {"a header", QStringLiteral("h=Cookie%3A%20PREF%3Df1%3B%20SAPISID%3DAbC12x&x=1"), QStringLiteral("h=Cookie%3A%20<REDACTED>&x=1")},
            {"lower-case escapes, an escape in the value", QStringLiteral("SAPISID%3dAbC%2F12x%3b+__Secure-3PSID%3dg.a0"),
             QStringLiteral("SAPISID%3d<REDACTED>%3b+__Secure-3PSID%3d<REDACTED>")},
            {"an authorization header", QStringLiteral("a=Authorization%3A+SAPISIDHASH+1700_ab x"), QStringLiteral("a=Authorization%3A+<REDACTED> x")},
            {"prose: other names and escapes", QStringLiteral("PREF%3Df1%3B%20NID%3D5 100%3D1 50%25 off, cookies%3Dnone"),
             QStringLiteral("PREF%3Df1%3B%20NID%3D5 100%3D1 50%25 off, cookies%3Dnone")},
        },
        {
            {"in a JSON string", QStringLiteral(R"({"u":"https://h/p?c=Cookie%3A%20PREF%3Df1%3B%20SAPISID%3DAbC12x&x=1","k":"keep"})"),
             QStringLiteral(R"({"u":"https://h/p?c=Cookie%3A%20<REDACTED>&x=1","k":"keep"})")},
            {"a request's URL and query string",
             QStringLiteral(R"({"request":{"url":"https://h/?s=SAPISID%3DAbC12x%3B%20HSID%3Dq7","queryString":[{"name":"s","value":"SAPISID%3DAbC12x%3B%20HSID%3Dq7"}]}})"),
             QStringLiteral(R"({"request":{"url":"https://h/?s=SAPISID%3D<REDACTED>%3B%20HSID%3D<REDACTED>","queryString":[{"name":"s","value":"SAPISID%3D<REDACTED>%3B%20HSID%3D<REDACTED>"}]}})")},
            {"prose", QStringLiteral(R"({"u":"https://h/?q=PREF%3Df1%20100%25"})"), QStringLiteral(R"({"u":"https://h/?q=PREF%3Df1%20100%25"})")},
        });
}

// A cookie as the attributes of an XML or HTML tag.
TEST(RedactSensitiveText, XmlNameAndValueAttributes) {
    expect_text_and_capture_cases(
        {
            {"a cookie element", QStringLiteral(R"(<cookie name="SAPISID" value="AbC-12x"/>)"), QStringLiteral(R"(<cookie name="SAPISID" value="<REDACTED>"/>)")},
            {"the value first, other attributes between", QStringLiteral("<cookie value='g.a000x' domain=\".youtube.com\" name='SID' />"),
             QStringLiteral("<cookie value='<REDACTED>' domain=\".youtube.com\" name='SID' />")},
            {"capitalised, over lines", QStringLiteral("<Cookie\n  Name = \"HSID\"\n  Value = \"q7x\">"),
             QStringLiteral("<Cookie\n  Name = \"HSID\"\n  Value = \"<REDACTED>\">")},
            {"a form's password", QStringLiteral(R"(<input type="password" name="password" value="hunter2x">)"),
             QStringLiteral(R"(<input type="password" name="password" value="<REDACTED>">)")},
            {"prose: other names, an empty value, no quotes",
             QStringLiteral(R"(<input name="q" value="cats"> <input name="password" value=""> name=Bob value=12)"),
             QStringLiteral(R"(<input name="q" value="cats"> <input name="password" value=""> name=Bob value=12)")},
            {"prose: a name of another tag", QStringLiteral(R"(<a name="SID"></a><b value="v">)"),
             QStringLiteral(R"(<a name="SID"></a><b value="v">)")},
        },
        {
            {"in a string", QStringLiteral(R"({"xml":"<cookies><cookie name=\"SAPISID\" value=\"AbC-12x\"/></cookies>"})"),
             QStringLiteral(R"({"xml":"<cookies><cookie name=\"SAPISID\" value=\"<REDACTED>\"/></cookies>"})")},
            {"prose", QStringLiteral(R"({"html":"<input name=\"password\" value=\"\">","n":"name=Bob value=12"})"),
             QStringLiteral(R"({"html":"<input name=\"password\" value=\"\">","n":"name=Bob value=12"})")},
        });
}

// Inside a capture's string an escaped line break or tab is white space beside the article.
TEST(RedactSensitiveJsonText, EscapedLineBreaksAndTabsBesideTheArticleAreWhiteSpace) {
    expect_text_and_capture_cases(
        {},
        {
            {"a line break after the article", QStringLiteral(R"({"d":"Give it to the\nbearer 10km away."})"),
             QStringLiteral(R"({"d":"Give it to the\nbearer 10km away."})")},
            {"a tab after the article", QStringLiteral(R"({"d":"Pay the\tbearer ab12 today.","n":1})"),
             QStringLiteral(R"({"d":"Pay the\tbearer ab12 today.","n":1})")},
            {"a line break before the article", QStringLiteral(R"({"d":"Line one.\nthe bearer v2.0 card\r\n\tits bearer x1y2"})"),
             QStringLiteral(R"({"d":"Line one.\nthe bearer v2.0 card\r\n\tits bearer x1y2"})")},
            {"a line break after bearer", QStringLiteral(R"({"d":"the bearer\n10km"})"), QStringLiteral(R"({"d":"the bearer\n10km"})")},
            {"a token after no article", QStringLiteral(R"({"h":"sent to\nbearer ab12"})"), QStringLiteral(R"({"h":"sent to\nBearer <REDACTED>"})")},
            {"an escaped backslash is no line break", QStringLiteral(R"({"h":"the\\nbearer ab12"})"),
             QStringLiteral(R"({"h":"the\\nBearer <REDACTED>"})")},
        });
}

// ---- agreement with the rules written as regular expressions -------------------------------------

// The rules as Unicode regular expressions; the scanner must give the same output on any text.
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
            QStringLiteral("(?:SID|SIDCC|HSID|SSID|APISID|SAPISID|LOGIN_INFO|__Secure-[0-9]*P(?:APISID|SID)[A-Z]*)");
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
            QStringLiteral("(?:(?<!%1)(?:the|an|a|its|his|her|their|our|your|my|this|that|each|every|any)%2+|[A-Za-z]-)\\z")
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
                "(?(<hck>)(?<fold>(?:(?:\\r\\n?|\\n)%1+[A-Za-z0-9_-]+=[^\\r\\n]*)*)|"
                "(?(<ahck>)(?<afold>(?:(?:\\r\\n?|\\n)%1+[A-Za-z0-9_-]+=[^\\r\\n]*)*)))"
                "|(?<ekey>(?:[\"']?%5%7|token(?:%9)?[\"'])%3*[:=]%3*%9(?<eq>[\"']))(?:(?!\\k<eq>)[^\\\\\"\\r\\n])+"
                "|(?<akey>[\"']?authorization%7%3*[:=]%3*)(?:basic|bearer|digest|negotiate|sapisidhash)%1+%4+"
                "|(?<ckey>[\"']?cookie%7%3*[:=]%3*)%6(?:(?<=;)%1+(?:(?!=)%4)*=%4*(?:(?<==)(?<cq>[\"'])%4*\\k<cq>)?)*"
                "|(?<key>(?:[\"']?%5%7|token(?:%9)?[\"'])%3*[:=]%3*)"
                "(?:(?<q>[\"'])(?:(?:\\\\[^\\r\\n]|(?!\\k<q>)[^\\\\\\r\\n])+|%8+)\\k<q>|%6)")
                .arg(hs, ns, s, value, keys, plain, kq, value_unit, odd),
            ci);
        const QString cookie_value = QStringLiteral("[^%1;,'\"\\\\]").arg(kSpaceClassBody);
        // NAME<tab>value (a jar line), NAME=value, NAME: value, each value perhaps in quotes.
        // A jar line's tabs may be escapes in a JSON string ("\\t", "\\\\t").
        cookie_ = make_regex(QStringLiteral("(?:(?<=\\t)|(?<=\\\\t))(?<head>%2(?:\\t|\\\\+t))(?!<REDACTED>(?!%1))%1+"
                                            "|(?:(?<![A-Za-z0-9_-])|(?<=\\\\[nrtbf]))(?<head2>%2(?:=%4|%4%3*:%3*%4))(?!<REDACTED>(?!%1))%1+")
                                 .arg(cookie_value, cookie_names, hs, kq));
        // "SID" and "SSID" before a colon without quotes, with a value other than a Windows account's
        // "S-1-...", are cookies only in a listing: after "cookies:", or beside another such pair,
        // apart by ';' or one line break (perhaps escaped).
        shared_colon_ = make_regex(QStringLiteral("\\AS?SID%1*:").arg(hs));
        const QString separator = QStringLiteral("%1*(?:;|\\r\\n?|\\n|\\\\+r(?:\\\\+n)?|\\\\+n)%1*").arg(hs);
        const QString pair = QStringLiteral("(?:(?<![A-Za-z0-9_-])|(?<=\\\\[nrtbf]))%1(?![A-Za-z0-9_-])%2*:%2*(?!S-1-)").arg(cookie_names, hs);
        pair_before_ = make_regex(QStringLiteral("%1%2+%3\\z").arg(pair, cookie_value, separator));
        pair_after_ = make_regex(QStringLiteral("\\A%1%2(?!S[\\s\\S]{0,2}\\z)%3").arg(separator, pair, cookie_value));
        fold_line_ = make_regex(QStringLiteral("(\\r\\n?|\\n)(%1+)[^\\r\\n]+").arg(hs));
        // The listing's word may stand on the line before ("Cookies:\nSID: v").
        listing_word_ = make_regex(QStringLiteral("(?:(?<!%1)|(?<=\\\\[nrt]))cookies:%2*(?:(?:\\r\\n?|\\n|\\\\+r(?:\\\\+n)?|\\\\+n)%2*)?\\z").arg(w, hs), ci);
        // A listing goes on after another cookie's pair ("NID: abc; SID: v"), and after a masked Cookie
        // header line or folded line ("Cookie: <REDACTED>\nSSID: v").
        other_pair_ = make_regex(QStringLiteral("(?:(?<![\\p{L}\\p{N}_-])|(?<=\\\\[nrt]))(?!S?SID:)[A-Z0-9_]{2,64}:%1+%2{1,4096};%1*\\z")
                                     .arg(hs, cookie_value));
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
        openai_ = make_regex(QStringLiteral("(?:(?<!%1)sk-|(?<glued>(?<=%1)sk-)(?=(?<kind>proj-|svcacct-|admin-)))[A-Za-z0-9_-]{8,}"
                                            "(?:(?<=%1)(?!%1)|(?<!%1)(?=%1))")
                                 .arg(w));
        query_ =
            make_regex(QStringLiteral("(?<head>[?&](?:key|token|access_token|id_token|auth|authorization)=)[^&#%1\"'\\\\]+")
                           .arg(kSpaceClassBody),
                       ci);
        url_password_ = make_regex(QStringLiteral("(?<head>://[^%1/?#@:\"]*:)[^%1/?#@\"]+(?=@)").arg(kSpaceClassBody));
    }

    QString redact(const QString& text) const {
        // After a determiner, "bearer" takes only a long token.
        QString out = replace(text, bearer_, [&](const QString& in, QRegularExpressionMatch& m) {
            const bool bearer = m.captured(0).startsWith(QLatin1Char('B'), Qt::CaseInsensitive);
            if (!bearer || !noun_before_.match(in.left(m.capturedStart())).hasMatch()) return true;
            m = noun_bearer_.match(in, m.capturedStart(), QRegularExpression::NormalMatch,
                                   QRegularExpression::AnchorAtOffsetMatchOption);
            return m.hasMatch();
        }, [](const QRegularExpressionMatch& m) {
            return m.captured(0).startsWith(QLatin1Char('B'), Qt::CaseInsensitive) ? QStringLiteral("Bearer <REDACTED>")
                                                                                   : QStringLiteral("SAPISIDHASH <REDACTED>");
        });
        out = replace(out, credential_, [&](const QRegularExpressionMatch& m) {
            for (const char* group : {"head", "ekey", "akey", "ckey", "key"}) {
                const QString kept = m.captured(QString::fromLatin1(group));
                if (kept.isNull()) continue;
                // Each folded line keeps its line break and blanks.
                QString fold = m.captured(QStringLiteral("fold")) + m.captured(QStringLiteral("afold"));
                fold.replace(fold_line_, QStringLiteral("\\1\\2<REDACTED>"));
                return kept + QStringLiteral("<REDACTED>") + fold;
            }
            return QStringLiteral("<REDACTED>");
        });
        out = replace(out, cookie_, [&](const QString& in, QRegularExpressionMatch& m) {
            const QString head = m.captured(QStringLiteral("head2"));
            if (!shared_colon_.match(head).hasMatch()) return true;
            if (head.endsWith(QLatin1Char('"')) || head.endsWith(QLatin1Char('\''))) return false;  // a quoted value
            const qsizetype value = m.capturedEnd(QStringLiteral("head2"));
            if (in.mid(value).startsWith(QStringLiteral("S-1-"))) return false;
            const QString before = in.left(m.capturedStart(QStringLiteral("head2")));
            return pair_before_.match(before).hasMatch() || listing_word_.match(before).hasMatch() ||
                   other_pair_.match(before).hasMatch() || masked_line_.match(before).hasMatch() ||
                   pair_after_.match(in.mid(m.capturedEnd())).hasMatch();
        }, [](const QRegularExpressionMatch& m) {
            return m.captured(QStringLiteral("head")) + m.captured(QStringLiteral("head2")) + QStringLiteral("<REDACTED>");
        });
        out = replace(out, named_, [](const QRegularExpressionMatch& m) {
            return m.captured(QStringLiteral("head")) + QStringLiteral("<REDACTED>");
        });
        out = replace(out, google_,
                      [](const QRegularExpressionMatch&) { return QStringLiteral("AIza<REDACTED>"); });
        out = replace(out, anthropic_,
                      [](const QRegularExpressionMatch&) { return QStringLiteral("sk-ant-<REDACTED>"); });
        out = replace(out, openai_, [](const QString&, QRegularExpressionMatch& m) {
            if (m.captured(QStringLiteral("glued")).isNull()) return true;
            const QString rest = m.captured(0).mid(3 + m.captured(QStringLiteral("kind")).size());
            return rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) && rest.contains(QRegularExpression(QStringLiteral("[0-9]")));
        }, [](const QRegularExpressionMatch&) { return QStringLiteral("sk-<REDACTED>"); });
        out = replace(out, query_, [](const QRegularExpressionMatch& m) {
            return m.captured(QStringLiteral("head")) + QStringLiteral("<REDACTED>");
        });
        return replace(out, url_password_, [](const QRegularExpressionMatch& m) {
            return m.captured(QStringLiteral("head")) + QStringLiteral("<REDACTED>");
        });
    }

private:
    using Accept = std::function<bool(const QString& text, QRegularExpressionMatch& m)>;
    using With = std::function<QString(const QRegularExpressionMatch&)>;

    static QString replace(const QString& text, const QRegularExpression& regex, const With& with) {
        return replace(text, regex, [](const QString&, QRegularExpressionMatch&) { return true; }, with);
    }

    // Leftmost non-overlapping matches; a match that `accept` refuses (or replaces by another one
    // at the same start) lets the search go on one character later.
    static QString replace(const QString& text, const QRegularExpression& regex, const Accept& accept, const With& with) {
        QString out;
        qsizetype done = 0;
        for (qsizetype from = 0; from <= text.size();) {
            QRegularExpressionMatch m = regex.match(text, from);
            if (!m.hasMatch()) break;
            const qsizetype start = m.capturedStart();
            if (!accept(text, m)) {
                from = start + 1;
                continue;
            }
            out += QStringView(text).mid(done, start - done);
            out += with(m);
            done = m.capturedEnd();
            from = m.capturedEnd() > start ? m.capturedEnd() : start + 1;
        }
        out += QStringView(text).mid(done);
        return out;
    }

    QRegularExpression bearer_, noun_bearer_, noun_before_, credential_, cookie_, named_, google_, anthropic_, openai_, query_, url_password_;
    QRegularExpression shared_colon_, pair_before_, pair_after_, listing_word_, fold_line_, other_pair_, masked_line_;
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
        QElapsedTimer timer;
        timer.start();
        const QString result = redact_sensitive_text(input.in);
        EXPECT_TRUE(input.check(input.in, result)) << input.what << ": " << result.left(80).toStdString();
        // Linear passes take milliseconds here; a quadratic one would not finish at all.
        EXPECT_LT(timer.elapsed(), 5000) << input.what;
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
