// The credential family: header lines and their folded lines, whatever mask stands before them.

#include <gtest/gtest.h>

#include "support/redaction_cases.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

TEST(CredentialRedaction, HeaderLinesFoldedOrNotAfterAnyMask) {
    expect_text_and_capture_cases(
        {
            {"a Cookie head after an authorization", QStringLiteral("Authorization: Basic dXNl Cookie: PREF=f1;\n OSID=AbC1x\nHost: y"),
             QStringLiteral("Authorization: <REDACTED>\n <REDACTED>\nHost: y")},
            {"the value on the folded line", QStringLiteral("Cookie:\n PREF=f1; OSID=AbC1x"), QStringLiteral("Cookie:\n <REDACTED>")},
        },
        {
            {"a Cookie head after an authorization", QStringLiteral(R"({"raw":"Authorization: Basic dXNl Cookie: PREF=f1;\r\n OSID=AbC1x\r\nHost: y"})"),
             QStringLiteral(R"({"raw":"Authorization: <REDACTED>\r\n <REDACTED>\r\nHost: y"})")},
            {"the value on the folded line", QStringLiteral(R"({"raw":"Cookie:\n PREF=f1; OSID=AbC1x","n":1})"),
             QStringLiteral(R"({"raw":"Cookie:\n <REDACTED>","n":1})")},
            {"escaped line break and tab", QStringLiteral(R"({"raw":"Set-Cookie:\r\n\tOSID=AbC1x"})"), QStringLiteral(R"({"raw":"Set-Cookie:\r\n\t<REDACTED>"})")},
        });
}

// A scheme word just before an encoded header leaves the header's name to the rule that masks its value.
TEST(CredentialRedaction, EncodedHeaderAfterASchemeWord) {
    expect_text_and_capture_cases(
        {
            {"Bearer before an authorization", QStringLiteral("Bearer Authorization%3A+Bearer+secretvalue123"),
             QStringLiteral("Bearer Authorization%3A+<REDACTED>")},
            {"Basic before a cookie", QStringLiteral("Basic cookie%3a%20OSID%3dsecretvalue"), QStringLiteral("Basic cookie%3a%20<REDACTED>")},
            {"Bearer before a cookie", QStringLiteral("x Bearer cookie%3a%20OSID%3dsecretvalue y"), QStringLiteral("x Bearer cookie%3a%20<REDACTED> y")},
            {"token before an authorization", QStringLiteral("token Authorization%3A+Bearer+secretvalue123&x=1"),
             QStringLiteral("token Authorization%3A+<REDACTED>&x=1")},
            {"Digest before a cookie", QStringLiteral("Digest cookie%3a%20OSID%3dsecretvalue"), QStringLiteral("Digest cookie%3a%20<REDACTED>")},
            {"Negotiate before an authorization", QStringLiteral("Negotiate Authorization%3A+Bearer+secretvalue123"),
             QStringLiteral("Negotiate Authorization%3A+<REDACTED>")},
            {"SAPISIDHASH before a cookie", QStringLiteral("SAPISIDHASH cookie%3a%20OSID%3dsecretvalue"),
             QStringLiteral("SAPISIDHASH cookie%3a%20<REDACTED>")},
            {"an encoded blank after the scheme word", QStringLiteral("q=Bearer%20cookie%3a%20OSID%3dsecretvalue&x=1"),
             QStringLiteral("q=Bearer%20cookie%3a%20<REDACTED>&x=1")},
            {"encoded twice after a scheme word", QStringLiteral("Negotiate cookie%253a%2520OSID%253dsecretvalue"),
             QStringLiteral("Negotiate cookie%253a%2520<REDACTED>")},
        },
        {
            {"Bearer before an authorization", QStringLiteral(R"({"t":"Bearer Authorization%3A+Bearer+secretvalue123","n":1})"),
             QStringLiteral(R"({"t":"Bearer Authorization%3A+<REDACTED>","n":1})")},
            {"Basic before a cookie", QStringLiteral(R"({"t":"Basic cookie%3a%20OSID%3dsecretvalue"})"),
             QStringLiteral(R"({"t":"Basic cookie%3a%20<REDACTED>"})")},
            {"Bearer before a cookie", QStringLiteral(R"({"t":"Bearer cookie%3a%20OSID%3dsecretvalue"})"),
             QStringLiteral(R"({"t":"Bearer cookie%3a%20<REDACTED>"})")},
            {"Negotiate before a cookie", QStringLiteral(R"({"t":"Negotiate cookie%3a%20OSID%3dsecretvalue"})"),
             QStringLiteral(R"({"t":"Negotiate cookie%3a%20<REDACTED>"})")},
        });
}

// A mask earlier on the line takes no context from the next rule: a scheme word's token before an
// encoded header or cookie, a header before a listing's heading, a cookie line or a form's part header.
TEST(CredentialRedaction, AMaskLeavesTheNextRulesContext) {
    expect_masked_in_every_layer({
        {"a token before an encoded authorization", QStringLiteral("Bearer a=Authorization%3A+Bearer+v9secretq"), QStringLiteral("v9secretq")},
        {"a token before an encoded cookie header", QStringLiteral("Bearer h=cookie%3a%20OSID%3dv9secretq"), QStringLiteral("v9secretq")},
        {"a token before a cookie encoded twice", QStringLiteral("bearer u=SAPISID%253Dv9secretq"), QStringLiteral("v9secretq")},
        {"a Cookie header before a listing's heading", QStringLiteral("Cookie: a=1 Cookies:\nSSID: v9secretq"), QStringLiteral("v9secretq")},
        {"an authorization before an SSID line", QStringLiteral("Authorization: Basic dXNl Cookie: a=1\nSSID: v9secretq"), QStringLiteral("v9secretq")},
        {"a Cookie header before a part header",
         QStringLiteral("Cookie: a=1 Content-Disposition: form-data; name=\"client_secret\"\n\nv9secretq\n--b--"), QStringLiteral("v9secretq")},
    });
    // An Anthropic key keeps its own prefix, the OpenAI rule reading the same text.
    expect_cases({{"an Anthropic key", QStringLiteral("k sk-ant-api03-AbC_12-x9 ."), QStringLiteral("k sk-ant-<REDACTED> .")}});
}

// An encoded '=' or ':' ends a credential key as the plain one does, and an encoded '&' or '#' ends
// its value and begins the next key: an OAuth redirect carried in a parameter, a form body in a query.
TEST(CredentialRedaction, KeysBeforeAnEncodedSeparator) {
    expect_masked_in_every_layer({
        {"an access token in a redirect's fragment", QStringLiteral("GET /login?next=https%3A%2F%2Fx%2Fcb%23access_token%3DZq8wPl3kT1vN%26state%3D1"),
         QStringLiteral("Zq8wPl3kT1vN")},
        {"an id token after an encoded '&'", QStringLiteral("?next=%2Fcb%3Fstate%3D1%26id_token%3DeyJhbGciOiJIUz.eyJzdWIi HTTP/1.1"),
         QStringLiteral("eyJhbGciOiJIUz.eyJzdWIi")},
        {"a password in a form body in a query", QStringLiteral("?body=user%3Dbob%26password%3Dhunter2x%26x%3D1"), QStringLiteral("hunter2x")},
        {"a client secret encoded twice", QStringLiteral("r=https%253A%252F%252Fx%252Fcb%253Fclient_secret%253DsEcReT42abc%2526x%253D1"),
         QStringLiteral("sEcReT42abc")},
        {"an access token encoded twice", QStringLiteral("u=%2523access_token%253DZq8wPl3kT1vN%2526s%253D1"), QStringLiteral("Zq8wPl3kT1vN")},
        {"a password before an encoded ':'", QStringLiteral("form=password%3Ahunter2x%26a%3D1"), QStringLiteral("hunter2x")},
        {"a token as a redirect's only parameter", QStringLiteral("next=%2Fcb%3Ftoken%3DAbCdEf12345"), QStringLiteral("AbCdEf12345")},
    });
    // The mask ends where the decoded value does: the next parameters stay.
    expect_text_and_capture_cases(
        {{"a redirect", QStringLiteral("next=https%3A%2F%2Fx%2Fcb%23access_token%3DZq8wPl3kT1vN%26state%3D1 done"),
          QStringLiteral("next=https%3A%2F%2Fx%2Fcb%23access_token%3D<REDACTED>%26state%3D1 done")},
         {"encoded twice", QStringLiteral("a%2526password%253Dhunter2x%2523top x"), QStringLiteral("a%2526password%253D<REDACTED>%2523top x")}},
        {{"a capture's URL", QStringLiteral(R"({"url":"https://h/?next=%2Fcb%3Fclient_secret%3Ds3cr3tv%26x%3D1","n":"keep"})"),
          QStringLiteral(R"({"url":"https://h/?next=%2Fcb%3Fclient_secret%3D<REDACTED>%26x%3D1","n":"keep"})")}});
    // A query's short names ("token", "key") count only as a parameter's own name.
    expect_prose_kept_in_every_layer({QStringLiteral("https://h/search?q=key%3Dvalue+pairs&hl=en"), QStringLiteral("see monkey%3Dbanana")});
}

// TOML and INI pairs are read as YAML's are: blanks around the '=', a table of cookies, an inline
// table under a credential key; a quoted-printable soft break ("=" at a line's end) does not end a
// header's value, which goes on over the next line.
TEST(CredentialRedaction, TomlPairsAndSoftBreaks) {
    expect_masked_in_every_layer({
        {"a cookies table", QStringLiteral("[cookies]\nSAPISID = \"AbC12xyzQ\"\nNID = \"1\""), QStringLiteral("AbC12xyzQ")},
        {"an INI pair", QStringLiteral("[session]\n__Secure-3PSID = q7x-AbC9z\n"), QStringLiteral("q7x-AbC9z")},
        {"an inline table", QStringLiteral("cookie = { NID = \"1\", SAPISID = \"AbC12xyzQ\" }\nnext = 1"), QStringLiteral("AbC12xyzQ")},
        {"a password in another table", QStringLiteral("[database]\npassword = \"hunter2x\"\nhost = \"h\""), QStringLiteral("hunter2x")},
        {"a cookie after a soft break", QStringLiteral("Cookie: PREF=f1; SID=abcdef=\r\nghijkl9; HSID=x1\r\nHost: h"), QStringLiteral("ghijkl9")},
        {"an authorization after a soft break", QStringLiteral("Authorization: Bearer abcdef=\nghijkl123\nHost: h"), QStringLiteral("ghijkl123")},
    });
    expect_text_and_capture_cases(
        {{"the next header stays", QStringLiteral("Authorization: Basic dXNlcjpwYXNz=\nHost: h\n\nCookie: a=b=\n\nbody"),
          QStringLiteral("Authorization: <REDACTED>\nHost: h\n\nCookie: <REDACTED>\n\nbody")},
         {"the table's other pairs stay", QStringLiteral("[cookies]\nSAPISID = \"AbC12xyzQ\"\nNID = \"1\""),
          QStringLiteral("[cookies]\nSAPISID = \"<REDACTED>\"\nNID = \"1\"")}},
        {{"a JSON-quoted header", QStringLiteral(R"({"h":"Cookie: SID=abcdef=\r\nghijkl9; HSID=x1","n":"keep"})"),
          QStringLiteral(R"({"h":"Cookie: <REDACTED>\r\n<REDACTED>","n":"keep"})")}});
    expect_prose_kept_in_every_layer({QStringLiteral("SID = 42\nSSID = HomeNet-5G"), QStringLiteral("x = y\nHost = h")});
}

TEST(CredentialRedaction, ProseStaysAsWritten) {
    expect_prose_kept({
        QStringLiteral("The Authorization header and the Cookie header go along with each request."),
        QString::fromUtf8("Заголовок Authorization обязателен; пароль не нужен."),
    });
}

}  // namespace
