// The name/value family: a value beside a name that names a secret, in any key casing and notation
// (JSON, XML attributes and elements, tuples, YAML, bare objects, multipart forms); a name that is
// only a namesake (a network's SSID, a select option) keeps its value.

#include <gtest/gtest.h>

#include "support/redaction_cases.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

TEST(NamedValueRedaction, EveryNotationAndCasing) {
    expect_text_and_capture_cases(
        {
            {"upper-case keys", QStringLiteral(R"({"NAME":"SID","VALUE":"g.a000x"})"), QStringLiteral(R"({"NAME":"SID","VALUE":"<REDACTED>"})")},
            {"upper-case attributes", QStringLiteral(R"(<COOKIE NAME="SID" VALUE="g.a000x">)"), QStringLiteral(R"(<COOKIE NAME="SID" VALUE="<REDACTED>">)")},
            {"key and val", QStringLiteral(R"({"key":"SID","val":"g.a000x"})"), QStringLiteral(R"({"key":"SID","val":"<REDACTED>"})")},
            {"a tuple", QStringLiteral(R"(cookies = [("SID", "g.a000x"), ('PREF', 'f1')])"), QStringLiteral(R"(cookies = [("SID", "<REDACTED>"), ('PREF', 'f1')])")},
            {"YAML", QStringLiteral("- name: SAPISID\n  value: AbC-12x\n- name: PREF\n  value: f1"),
             QStringLiteral("- name: SAPISID\n  value: <REDACTED>\n- name: PREF\n  value: f1")},
            {"YAML, the value first", QStringLiteral("value: AbC-12x\nname: HSID\n"), QStringLiteral("value: <REDACTED>\nname: HSID\n")},
            {"bare name and value", QStringLiteral("{name: SID, value: g.a000x}"), QStringLiteral("{name: SID, value: <REDACTED>}")},
            {"XML elements", QStringLiteral("<cookie><name>SAPISID</name><value>AbC-12x</value></cookie>"),
             QStringLiteral("<cookie><name>SAPISID</name><value><REDACTED></value></cookie>")},
            {"XML elements, the value first, one between", QStringLiteral("<Cookie>\n  <Value>AbC-12x</Value>\n  <Domain>.youtube.com</Domain>\n  <Name>HSID</Name>\n</Cookie>"),
             QStringLiteral("<Cookie>\n  <Value><REDACTED></Value>\n  <Domain>.youtube.com</Domain>\n  <Name>HSID</Name>\n</Cookie>")},
            {"a multipart field", QStringLiteral("--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2x\r\n--b--"),
             QStringLiteral("--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n<REDACTED>\r\n--b--")},
            {"a multipart field with a type", QStringLiteral("content-disposition: form-data; name=\"access_token\"\nContent-Type: text/plain\n\nq7x-AbC\n"),
             QStringLiteral("content-disposition: form-data; name=\"access_token\"\nContent-Type: text/plain\n\n<REDACTED>\n")},
        },
        {
            {"upper-case keys in a string", QStringLiteral(R"({"t":"[{\"NAME\":\"SID\",\"VALUE\":\"g.a000x\"}]"})"),
             QStringLiteral(R"({"t":"[{\"NAME\":\"SID\",\"VALUE\":\"<REDACTED>\"}]"})")},
            {"attributes over lines", QStringLiteral(R"({"xml":"<cookie name=\"SID\"\n value=\"g.a000x\"/>"})"),
             QStringLiteral(R"({"xml":"<cookie name=\"SID\"\n value=\"<REDACTED>\"/>"})")},
            {"upper-case attributes over lines", QStringLiteral(R"({"xml":"<COOKIE\r\n\tNAME=\"SAPISID\"\r\n\tVALUE=\"AbC-12x\">"})"),
             QStringLiteral(R"({"xml":"<COOKIE\r\n\tNAME=\"SAPISID\"\r\n\tVALUE=\"<REDACTED>\">"})")},
            {"a tuple in a string", QStringLiteral(R"({"py":"[(\"SID\", \"g.a000x\")]"})"), QStringLiteral(R"({"py":"[(\"SID\", \"<REDACTED>\")]"})")},
            {"YAML in a string", QStringLiteral(R"({"y":"name: SID\nvalue: g.a000x\n"})"), QStringLiteral(R"({"y":"name: SID\nvalue: <REDACTED>\n"})")},
            {"XML elements in a string", QStringLiteral(R"({"x":"<cookie>\n<name>SID</name>\n<value>g.a000x</value>\n</cookie>"})"),
             QStringLiteral(R"({"x":"<cookie>\n<name>SID</name>\n<value><REDACTED></value>\n</cookie>"})")},
            {"a multipart body of a capture",
             QStringLiteral(R"({"postData":{"text":"--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2x\r\n--b--"}})"),
             QStringLiteral(R"({"postData":{"text":"--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n<REDACTED>\r\n--b--"}})")},
        });
}

TEST(NamedValueRedaction, NamesakesAndProseStayAsWritten) {
    expect_prose_kept({
        QStringLiteral(R"(<input name="SSID" value="HomeNet-5G">)"),
        QStringLiteral(R"(<select><option name="SID" value="Sidney">Sidney</option></select>)"),
        QStringLiteral("name: Bob, value: 12; Name: SID, Value: x"),
        QStringLiteral(R"(("Sidney", "Sydney") and <name>Bob</name><value>12</value>)"),
        QStringLiteral("--b\r\nContent-Disposition: form-data; name=\"comment\"\r\n\r\nhello there\r\n--b--"),
        QStringLiteral("The value: SID is a name, and the name: value pair is prose."),
        QString::fromUtf8("Имя: SID, значение: 42 — это не cookie, а пример из справки."),
    });
}

}  // namespace
