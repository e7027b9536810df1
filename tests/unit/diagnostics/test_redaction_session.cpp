// The session cookie family: a session cookie's value beside its name in listings, after masked
// headers and URL-encoded once or twice; its namesakes (a network, a search) stay.

#include <gtest/gtest.h>

#include "support/redaction_cases.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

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

}  // namespace
