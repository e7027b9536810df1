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

TEST(CredentialRedaction, ProseStaysAsWritten) {
    expect_prose_kept({
        QStringLiteral("The Authorization header and the Cookie header go along with each request."),
        QString::fromUtf8("Заголовок Authorization обязателен; пароль не нужен."),
    });
}

}  // namespace
