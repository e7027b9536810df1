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

TEST(CredentialRedaction, ProseStaysAsWritten) {
    expect_prose_kept({
        QStringLiteral("The Authorization header and the Cookie header go along with each request."),
        QString::fromUtf8("Заголовок Authorization обязателен; пароль не нужен."),
    });
}

}  // namespace
