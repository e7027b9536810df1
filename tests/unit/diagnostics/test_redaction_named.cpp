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

// The family's members in the notations a round before kept: pairs as arrays, the sign-in cookies
// by name, a YAML name after a log line's fields, a YAML pair and a tuple after an escaped line break
// of a JSON string and of a string inside one, and a value that ends at such a break.
TEST(NamedValueRedaction, MembersInEveryNotationAndLayer) {
    expect_masked_in_every_layer({
        {"a pair as an array", QStringLiteral(R"([["SAPISID","AbC-12xyz"],["PREF","f1"]])"), QStringLiteral("AbC-12xyz")},
        {"a pair as an array, blanks and single quotes", QStringLiteral("cookies = [ ['HSID', 'q7x-AbC9'] ]"), QStringLiteral("q7x-AbC9")},
        {"a sign-in cookie's object", QStringLiteral(R"({"name":"OSID","value":"q7AbCdEf1","domain":"accounts.google.com"})"), QStringLiteral("q7AbCdEf1")},
        {"LSID's object, the value first", QStringLiteral(R"({"value":"o.lsid-v4lue9","name":"LSID"})"), QStringLiteral("o.lsid-v4lue9")},
        {"__Host-GAPS's object", QStringLiteral("{name: '__Host-GAPS', value: '1:AbCdEf-gh12'}"), QStringLiteral("1:AbCdEf-gh12")},
        {"a YAML name after a log line's fields", QStringLiteral("2026-12-21 10:00:00.123 | INFO | cookie | name: SID\nvalue: g.a000q7xyz"),
         QStringLiteral("g.a000q7xyz")},
        {"a YAML list item after a tab", QStringLiteral("\t- name: SID\n  value: g.a000q7xyz"), QStringLiteral("g.a000q7xyz")},
        {"a YAML pair after a line", QStringLiteral("x\nname: SID\nvalue: v1q7x"), QStringLiteral("v1q7x")},
        {"a tuple after a masked value's line", QStringLiteral("password=abc\n(\"SID\", \"v1q7x\")"), QStringLiteral("v1q7x")},
        {"the masked value's own line", QStringLiteral("password=abc\n(\"SID\", \"v1q7x\")"), QStringLiteral("abc")},
    });
    // A parsed pair, as the report's state file holds it.
    const Json state = Json::parse(R"({"jar":[["SAPISID","AbC-12xyz"],["PREF","f1"]],"pair":["password","hunter2x"],"n":["a","b"]})");
    const Json safe = safe_json_value(state);
    EXPECT_EQ(safe["jar"][0][1], "<REDACTED>");
    EXPECT_EQ(safe["jar"][1][1], "f1");
    EXPECT_EQ(safe["pair"][1], "<REDACTED>");
    EXPECT_EQ(safe["n"], state["n"]);
}

TEST(NamedValueRedaction, ElementsNamedByWordsOfProseStay) {
    expect_prose_kept_in_every_layer({
        QStringLiteral("<item><name>oatmeal cookies</name><value>5</value></item>"),
        QStringLiteral("<name>cookies</name><value>12</value>"),
        QStringLiteral("<Name>Passwordless sign-in</Name><Value>on</Value>"),
        QStringLiteral("[\"see\", \"SID\"] and [1, 2]"),
    });
    expect_text_and_capture_cases(
        {
            {"a credential's own name", QStringLiteral("<name>refreshToken</name><value>q7x-AbC</value>"),
             QStringLiteral("<name>refreshToken</name><value><REDACTED></value>")},
        },
        {
            {"a masked value ends at an escaped line break", QStringLiteral(R"x({"t":"password=abc\n(\"SID\", \"v1q7x\")"})x"),
             QStringLiteral(R"x({"t":"password=<REDACTED>\n(\"SID\", \"<REDACTED>\")"})x")},
            {"and so in a string inside a string", QStringLiteral(R"({"o":"{\"t\":\"password=abc\\nname: SID\\nvalue: v1q7x\"}"})"),
             QStringLiteral(R"({"o":"{\"t\":\"password=<REDACTED>\\nname: SID\\nvalue: <REDACTED>\"}"})")},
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

namespace {

// A multipart part header read alike however deep its body stands: in a capture's string, in a
// payload's string inside it (a .har postData.text holding JSON), one level deeper still.
TEST(NamedValueRedaction, MultipartFieldsAtEveryDepth) {
    expect_masked_in_every_layer({
        {"a password part", QStringLiteral("--b\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2x\r\n--b--"), QStringLiteral("hunter2x")},
        {"a token part with a type", QStringLiteral("--b\nContent-Disposition: form-data; name=\"access_token\"\nContent-Type: text/plain\n\nq7x-AbC9\n--b--"),
         QStringLiteral("q7x-AbC9")},
    });
    expect_text_and_capture_cases(
        {},
        {{"a JSON payload in a capture's string",
          QStringLiteral(R"({"postData":{"text":"{\"body\":\"--b\\r\\nContent-Disposition: form-data; name=\\\"password\\\"\\r\\n\\r\\nhunter2x\\r\\n--b--\"}"}})"),
          QStringLiteral(R"({"postData":{"text":"{\"body\":\"--b\\r\\nContent-Disposition: form-data; name=\\\"password\\\"\\r\\n\\r\\n<REDACTED>\\r\\n--b--\"}"}})")}});
}

// A mask ends where its secret ends: an array's next string, and a string after a header line in a
// string inside a string, come back as they were; a text of words is no credential's name.
TEST(NamedValueRedaction, AMaskEndsWhereItsSecretEnds) {
    expect_text_and_capture_cases(
        {},
        {
            {"a header line's next array string", QStringLiteral(R"({"lines":["Cookie: a=1; SID=xyz","keep this line"]})"),
             QStringLiteral(R"({"lines":["Cookie: <REDACTED>","keep this line"]})")},
            {"a header line in a string inside a string", QStringLiteral(R"({"o":"[\"Cookie: a=1; SID=xyz\",\"keep this line\"]","n":1})"),
             QStringLiteral(R"({"o":"[\"Cookie: <REDACTED>\",\"keep this line\"]","n":1})")},
            {"after an escaped break one level deeper", QStringLiteral(R"({"o":"{\"h\":\"Host: x\\r\\nCookie: a=1\\r\\nAccept: */*\"}","n":1})"),
             QStringLiteral(R"({"o":"{\"h\":\"Host: x\\r\\nCookie: <REDACTED>\\r\\nAccept: */*\"}","n":1})")},
            {"a credential word's array still pairs", QStringLiteral(R"({"p":[["access_token","v9secretq"],["next","keep"]]})"),
             QStringLiteral(R"({"p":[["access_token","<REDACTED>"],["next","keep"]]})")},
        });
    expect_prose_kept_in_every_layer({
        QStringLiteral(R"(["token bucket refilled","next line"])"),
        QStringLiteral(R"(["secret santa list","next line"])"),
        QStringLiteral(R"(["Cookie banner shown","keep this line"])"),
    });
}

}  // namespace

namespace {

// Strings inside a string inside a string: each value's mask stops before the escaped quote that
// closes its string, so every layer stays JSON with its other strings.
TEST(NamedValueRedaction, MasksStopBeforeAnEscapedQuoteOfAnyDepth) {
    const QString lines = QStringLiteral(R"(["password: hunter2x","name: SID\nvalue: Zt5Rm8Qv","keep this line"])");
    for (int depth = 1; depth <= 2; ++depth) {
        QString layer = redact_sensitive_json_text(in_capture(lines, depth));
        for (int level = depth; level > 0; --level) {
            const Json parsed = parse_json_utf8(to_utf8(layer));
            ASSERT_TRUE(parsed.is_object()) << "depth " << depth << ", level " << level << ": " << layer.toStdString();
            layer = QString::fromStdString(parsed[level == 1 ? "t" : "o"].get<std::string>());
        }
        const Json strings = parse_json_utf8(to_utf8(layer));
        ASSERT_TRUE(strings.is_array()) << layer.toStdString();
        EXPECT_EQ(strings, Json::array({"password: <REDACTED>", "name: SID\nvalue: <REDACTED>", "keep this line"})) << "depth " << depth;
    }
}

}  // namespace

namespace {

// A YAML pair after an escaped line break, written as a JSON string writes it ("\n", "\u000a"), in a
// log line holding JSON text as in a capture's strings.
TEST(NamedValueRedaction, YamlPairsAfterAnEscapedBreakInEveryLayer) {
    expect_masked_in_every_layer({
        {"after \\n in a log line's JSON", QStringLiteral(R"(ERROR body={"m":"x\nname: SID\nvalue: Zt5Rm8Qv7"})"), QStringLiteral("Zt5Rm8Qv7")},
        {"after \\u000a", QStringLiteral(R"({"m":"x\u000aname: SID\u000avalue: Zt5Rm8Qv7"})"), QStringLiteral("Zt5Rm8Qv7")},
        {"the value first, after \\r\\n", QStringLiteral(R"({"m":"x\r\nvalue: Zt5Rm8Qv7\r\nname: HSID"})"), QStringLiteral("Zt5Rm8Qv7")},
    });
    expect_prose_kept_in_every_layer({QStringLiteral(R"({"m":"x\nname: Bob\nvalue: 12"})")});
}

}  // namespace
