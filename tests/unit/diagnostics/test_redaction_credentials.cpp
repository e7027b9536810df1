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

TEST(CredentialRedaction, ProseStaysAsWritten) {
    expect_prose_kept({
        QStringLiteral("The Authorization header and the Cookie header go along with each request."),
        QString::fromUtf8("Заголовок Authorization обязателен; пароль не нужен."),
    });
}

}  // namespace
