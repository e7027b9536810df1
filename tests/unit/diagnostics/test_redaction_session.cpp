// The session cookie family: a session cookie's value beside its name in listings, after masked
// headers and URL-encoded once or twice; its namesakes (a network, a search) stay.

#include <gtest/gtest.h>

#include "support/redaction_cases.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// Encoded twice, '=' is written %253D and ';' is %253B, so the value "AbC12x" has to end before
// %253B for the next name to be found. An encoded Cookie header loses its whole list up to '&',
// PREF included. A colon after SID or SSID is ambiguous, so these cases supply the context that
// makes it a cookie: the word "Cookies:" a line above, another cookie's pair such as NID, or a
// Cookie header with its folded lines. The capture list repeats most shapes with the line breaks
// written as escapes.
TEST(SessionCookieRedaction, ListingsAndEncodingsOfEveryShape) {
    expect_text_and_capture_cases(
        {
            {"encoded twice", QStringLiteral("https://h/?c=SAPISID%253DAbC12x%253B%2520HSID%253Dq7x&x=1"),
             QStringLiteral("https://h/?c=SAPISID%253D<REDACTED>%253B%2520HSID%253D<REDACTED>&x=1")},
            {"a header encoded twice", QStringLiteral("h=Cookie%253A%2520PREF%253Df1%253B%2520SID%253Dg.a0&x=1"),
             QStringLiteral("h=Cookie%253A%2520<REDACTED>&x=1")},
            {"the listing's word on the line before", QStringLiteral("Cookies:\nSID: g.a000x\nx"), QStringLiteral("Cookies:\nSID: <REDACTED>\nx")},
            {"after another cookie's pair", QStringLiteral("NID: abc; SID: g.a000x"), QStringLiteral("NID: abc; SID: <REDACTED>")},
            {"after a folded Cookie line", QStringLiteral("Cookie: PREF=f1;\n OSID=v1; SID: g.a0\nSSID: AbC9"),
             QStringLiteral("Cookie: <REDACTED>\n <REDACTED>\nSSID: <REDACTED>")},
            {"after a Cookie header", QStringLiteral("Cookie: SID: g.a0\r\nSSID: AbC9"), QStringLiteral("Cookie: <REDACTED>\r\nSSID: <REDACTED>")},
        },
        {
            {"encoded twice", QStringLiteral(R"({"u":"https://h/?c=SAPISID%253DAbC12x%253B%2520HSID%253Dq7x","n":1})"),
             QStringLiteral(R"({"u":"https://h/?c=SAPISID%253D<REDACTED>%253B%2520HSID%253D<REDACTED>","n":1})")},
            {"the listing's word on the line before", QStringLiteral(R"({"t":"Cookies:\nSID: g.a000x"})"),
             QStringLiteral(R"({"t":"Cookies:\nSID: <REDACTED>"})")},
            {"after another cookie's pair", QStringLiteral(R"({"t":"NID: abc; SSID: g.a000x"})"),
             QStringLiteral(R"({"t":"NID: abc; SSID: <REDACTED>"})")},
            {"after a folded Cookie line", QStringLiteral(R"({"raw":"Cookie: PREF=f1;\r\n OSID=v1; SID: g.a0\r\nSSID: AbC9"})"),
             QStringLiteral(R"({"raw":"Cookie: <REDACTED>\r\n <REDACTED>\r\nSSID: <REDACTED>"})")},
        });
}

// These texts hold the same names and separators as the masked ones and differ in what surrounds
// them. A network's word before SSID, a short number such as 42 after SID, and the S-1-5 form of a
// Windows account each keep the pair. In a search's q parameter SID%3Dmeaning is what somebody
// looked up. "Authorization%3A+required" has a plain word where credentials would stand, and
// "Found: SID; see HSID" has no value at all. The Cyrillic texts check the same with values and
// neighbours outside ASCII.
TEST(SessionCookieRedaction, NamesakesAndProseStayAsWritten) {
    expect_prose_kept({
        QStringLiteral("SSID:\nHomeNet-5G"),
        QStringLiteral("Network SSID: HomeNet-5G; SID: 42"),
        QStringLiteral("Wi-Fi SSID: HomeNetwork5G\nSID: 42"),
        QStringLiteral("https://www.google.com/search?q=SID%3Dmeaning&hl=en"),
        QStringLiteral("a=Authorization%3A+required"),
        QStringLiteral("User SID: S-1-5-21-1004336348-1177238915-682003330-512"),
        QStringLiteral("Found: SID; see HSID for the rest."),
        QString::fromUtf8("Сеть Wi-Fi SSID: ДомашняяСеть\nSID: 42"),
        QString::fromUtf8("Поиск ?q=SSID%3Dчто-это по словам."),
    });
}

// What the redaction of a round before masked stays masked: a search's words only in a search's own
// parameter, a network's name only without a session cookie's value and where no listing goes on.
TEST(SessionCookieRedaction, ValuesMaskedBeforeStayMaskedBesideTheirNamesakes) {
    // The third string of a case is the part of the text that must not survive, so the text with
    // OSID and LSID appears twice, once for each value. Several cases are near twins of prose that
    // stays. "SID: 42" after a network's pair is kept, but "g.a000abc123xyz" and "dqwpee23" in the
    // same place are masked. A q parameter is no excuse once it holds a listing: "PREF=f1;
    // SSID=..." has another cookie before the name. The __Host-GAPS value contains a colon and has
    // to go as a whole, "1:" included.
    expect_masked_in_every_layer({
        {"a letters-only value after an encoded name", QStringLiteral("SID%3DAbCdEfGhIjKlMnOpQrStUvWxYz"), QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz")},
        {"in an encoded cookie listing", QStringLiteral("cookie%3DSID%3Dabcdefghijklmnop"), QStringLiteral("abcdefghijklmnop")},
        {"in an encoded cookie header's listing", QStringLiteral("%27Cookie%27%3A%20%27a%3D1%3B%20SID%3Dxyzuvw%27"), QStringLiteral("xyzuvw")},
        {"after a search's listing of cookies", QStringLiteral("?q=PREF%3Df1%3B%20SSID%3DQnZuqsVGaCxc&x=1"), QStringLiteral("QnZuqsVGaCxc")},
        {"after a network's pair", QStringLiteral("Wi-Fi SSID: HomeNet-5G; SID: g.a000abc123xyz"), QStringLiteral("g.a000abc123xyz")},
        {"a value with letters after a network's pair", QStringLiteral("Wi-Fi SSID: HomeNet-5G; SID: dqwpee23 | done"), QStringLiteral("dqwpee23")},
        {"a session value after a network's word", QStringLiteral("network SID: g.a000abc123xyz; HSID: AbC12"), QStringLiteral("g.a000abc123xyz")},
        {"the name repeated in a listing", QStringLiteral("log | SID: g.a000abc123xyz; SID: khlfmc25 end"), QStringLiteral("khlfmc25")},
        {"the sign-in cookies", QStringLiteral("OSID=q7AbCdEf1; LSID=o.lsid-v4lue9"), QStringLiteral("q7AbCdEf1")},
        {"the sign-in cookies' second", QStringLiteral("OSID=q7AbCdEf1; LSID=o.lsid-v4lue9"), QStringLiteral("o.lsid-v4lue9")},
        {"__Host-GAPS as a colon pair", QStringLiteral("__Host-GAPS: 1:AbCdEf-gh12"), QStringLiteral("1:AbCdEf-gh12")},
    });
}

// "SSID" repeated a line apart goes on with a listing once the pair before it was a cookie's: after a
// Cookie header's line, after another session cookie's pair, after an escaped break or tab.
TEST(SessionCookieRedaction, ANameRepeatedInAListingIsACookieAgain) {
    expect_masked_in_every_layer({
        {"after a Cookie header, the first", QStringLiteral("Cookie: a=1\nSSID: HomeAx1\nSSID: Qv7Xw2pL"), QStringLiteral("HomeAx1")},
        {"after a Cookie header, the repeated one", QStringLiteral("Cookie: a=1\nSSID: HomeAx1\nSSID: Qv7Xw2pL"), QStringLiteral("Qv7Xw2pL")},
        {"after a session cookie's pair", QStringLiteral("HSID: AbC12x\nSSID: Qv7Xw2pLa\nSSID: Zt5Rm8"), QStringLiteral("Zt5Rm8")},
        {"a session cookie after an escaped break", QStringLiteral(R"({"c":"x\u000aSAPISID=Zt5Rm8Qv7"})"), QStringLiteral("Zt5Rm8Qv7")},
    });
    // Checking the complete output shows what the cases above cannot: the names and line breaks
    // stay, and the listing ends where it should. The context is handed down line by line, from
    // the header to the first SSID, from there to the second and on to SID, so even "HomeA", which
    // is letters only, is masked. "Host: h" is no cookie's name and stays as written.
    expect_cases({{"the whole listing", QStringLiteral("Cookie: a=1\nSSID: HomeA\nSSID: Qv7Xw2pL\nSID: g.a0x\nHost: h"),
                   QStringLiteral("Cookie: <REDACTED>\nSSID: <REDACTED>\nSSID: <REDACTED>\nSID: <REDACTED>\nHost: h")}});
}

// The two listings with SSID repeated are the counterpart of the test before this one. There a
// Cookie header or a session cookie came first; here the first pair is a network's, so the second
// has no cookie to follow and both names stay, with either kind of line end. A change that treats
// a repeated SSID as a cookie by itself would fail here. The other texts also stand in the prose
// test further up and are held here to the stricter check.
TEST(SessionCookieRedaction, NamesakesStayInEveryLayer) {
    expect_prose_kept_in_every_layer({
        QStringLiteral("https://www.google.com/search?q=SID%3Dmeaning&hl=en"),
        QStringLiteral("Network SSID: HomeNet-5G; SID: 42"),
        QStringLiteral("Wi-Fi SSID: HomeNetwork5G\nSID: 42"),
        QStringLiteral("SSID: HomeNet-5G\nSSID: Guest-2G"),
        QStringLiteral("SSID: HomeNet-5G\r\nSSID: Office-5G\r\nIP: 10.0.0.2"),
    });
}

// Session cookies are masked by their names wherever they stand, not only in a Cookie header.
TEST(RedactSensitiveText, SessionCookiesAreMaskedWhereverTheyStand) {
    // With '=' the name is enough, and no listing has to surround it. It must match as a whole and
    // in its own case: "XSID", "SID_X" and "sid" are other names and keep their values. The value
    // ends at a quote, a comma, a blank or a semicolon, so ",x" after "def" stays. In "HSID= x"
    // the blank comes straight after '=', so the value is empty and "x" is not taken for it. Under
    // the name "cookie" the whole value goes, and in "cookie=SID=abc;" the rest of that line does.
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
    // The quotes around a value stay, plain or escaped, so the masked text keeps its form. In a
    // jar line a tab stands between name and value in place of '='. In the raw string with
    // \nSID=g.a000x\tHSID the "n" of the escape touches the name and must not count as part of it,
    // and the value has to stop before the next backslash. SID and SSID in quotes before a colon
    // are an object's keys and are masked; without quotes or a listing they stay. A value that is
    // empty or already <REDACTED> comes out unchanged.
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
    // The name is compared as a whole and without regard to case: "key" is secret and "keys" is
    // not, while "AUTHORIZATION" works like its usual spelling. Finding the end of the value takes
    // care with escapes. In a\"b\\c the first quote is escaped, and stopping there would leave the
    // rest of the key behind. Where the object itself sits in a string, \" is the real closing
    // quote instead. "PREF=f1" is masked here because the member is named "cookie"; the PREF name
    // by itself would not do it.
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
    // With the value first, its end has to be remembered until the name turns up, so the search
    // works over the members of one object in both directions. Members between are stepped over
    // whole: the "value": "keep" and the "name": "PREF" inside "attrs" belong to a deeper object
    // and neither is masked nor ends the search. A closing brace does end it, so
    // {"value":"v1"},{"name":"SID"} is no pair. Keys may be bare or in single quotes, and at the
    // second depth of escaping a quote is written as three backslashes and the quote, which must
    // match at both ends.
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
    // Each tab here is a backslash and a "t", and that letter stands directly before SAPISID;
    // counted as part of the word, it would make another name of it. The value ends before the
    // next escape, so after "AbC-12x" the \n and the following jar line stay readable up to that
    // line's own cookie. Escaped twice, the tab has two backslashes and the inner quotes have
    // three. PREF and SIDX in the same place keep their values, so the tab alone is no reason to
    // mask.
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
    // Inside a string the value runs to the escaped quote, not to a blank, so "hunter2 x" is
    // masked in full and the members after it stay. The "bearer=" case shows two rules meeting:
    // the plain value on the next line is just "{", because it ends before the escaped quote, and
    // so the HSID name survives for the name/value rule to mask "v1". Text that was cut off has no
    // closing quote, and there the mask reaches to the end. An opening quote with a backslash may
    // also pair with a plain closing one.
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

// .NET and several export tools write a cookie's members with capitalised keys.
TEST(RedactSensitiveText, CookieObjectsWithCapitalisedKeys) {
    // The capitalised keys follow the same rules as the small ones: either order, members between,
    // escaped quotes inside a string. What they must not do is widen the match to prose. "Name:
    // SID, Value: x" has no quoted keys and stays, even though SID is a cookie's name. An empty
    // password keeps its "" since there is nothing to hide, and no mask should suggest a value
    // that was never there. In the list each object is judged by its own name, so PREF keeps "f1"
    // right after a masked SAPISID.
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
    // Without quotes the value has to end at a comma or the closing brace, while '/' and '=' still
    // belong to it: "g.a000xYz_12/ab=" is replaced as one piece and "} x" stays. No quotes are
    // added around the mask. Numbers and the literals null, None and true stay even under a secret
    // name, as in {"name":"SID","value":12345}. They are ordinary values of a document, and
    // replacing one with a bare <REDACTED> would make valid JSON unreadable.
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
    // The cookie that gives SID its meaning may stand before or after it, on the same line or the
    // next. An already masked "SAPISID: <REDACTED>" still counts as one, so text that was masked
    // in part can be finished later. The S-1- form stays even beside HSID, and it does not make a
    // listing either: the SSID on the line after it keeps "HomeNetwork5G". The reach ends at a
    // blank line, so in "HSID: AbC1", an empty line and "Wi-Fi SSID: ..." the network's name
    // stays.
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
    // Each folded line gets a mask of its own, and the line breaks and leading blanks stay, so the
    // number of lines does not change: a header with two folded lines gives three masks and then
    // "Host: y" as it was. The whole line goes, attributes such as "Path=/" included. The fold
    // belongs to the line right before it. Once "NID=v2 is next" has begun without a blank, the
    // header is over, and the indented note after it stays. In captures the break and the tab are
    // escapes, and the blank after them still marks the fold.
    expect_text_and_capture_cases(
        {
            {"one folded line", QStringLiteral("Cookie: PREF=f1;\n OSID=AbC1x"), QStringLiteral("Cookie: <REDACTED>\n <REDACTED>")},
            {"two, with CR LF and a tab", QStringLiteral("Cookie: PREF=f1;\r\n\tLSID=q7x; OSID=v2\r\n  NID=5\r\nHost: y"),
             QStringLiteral("Cookie: <REDACTED>\r\n\t<REDACTED>\r\n  <REDACTED>\r\nHost: y")},
            {"set-cookie", QStringLiteral("Set-Cookie: OSID=v1;\n Path=/; Secure"), QStringLiteral("Set-Cookie: <REDACTED>\n <REDACTED>")},
            {"prose: the next line", QStringLiteral("Cookie: PREF=f1\nNID=v2 is next\n  indented note"),
             QStringLiteral("Cookie: <REDACTED>\nNID=v2 is next\n  indented note")},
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
    // The value's end depends on which escape follows. %3B or %3b is the semicolon and ends it,
    // but %2F is a character of the value, so "AbC%2F12x" becomes one mask; ending at the first
    // '%' would leave "2F12x" behind. '+' is a blank as much as %20 is. After an encoded Cookie or
    // Authorization header everything up to '&' or a real blank is masked. In the capture with a
    // query string the parameter is just named "s", so the cookie names inside the value have to
    // be what triggers the mask, the same as in the URL.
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
    // The two attributes must stand in one tag: name="SID" on one element says nothing about
    // value="v" on the next. Within the tag the order is free, other attributes may come between,
    // each value may use its own kind of quote, and blanks or line breaks may surround the '='.
    // Quotes are required, so "name=Bob value=12" in a log line is not taken for attributes. An
    // empty password stays empty, as it does in the JSON objects. In a capture the quotes around
    // the attributes are escaped, and the mask ends before the closing backslash.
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

}  // namespace
