// The JSON family as parsed files: a named value whose name names a secret is masked whatever key
// holds its object, as the name/value rule masks it in text.

#include <gtest/gtest.h>

#include "support/redaction_cases.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

TEST(SafeJsonValue, NamedValuesAreMaskedUnderAnyKey) {
    struct Row {
        const char* what;
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"a cookie list", R"({"jar":[{"name":"SAPISID","value":"AbC-12x","domain":".youtube.com"},{"name":"PREF","value":"f1"}]})",
         R"({"jar":[{"name":"SAPISID","value":"<REDACTED>","domain":".youtube.com"},{"name":"PREF","value":"f1"}]})"},
        {"capitalised keys", R"({"last":{"Name":"__Secure-3PSID","Value":"g.a000x"}})", R"({"last":{"Name":"__Secure-3PSID","Value":"<REDACTED>"}})"},
        {"upper-case keys", R"({"x":{"NAME":"HSID","VALUE":"q7x"}})", R"({"x":{"NAME":"HSID","VALUE":"<REDACTED>"}})"},
        {"key and val", R"({"x":[{"key":"SID","val":"g.a0"}]})", R"({"x":[{"key":"SID","val":"<REDACTED>"}]})"},
        {"a credential's name", R"({"headers":[{"name":"X-Goog-Api-Key","value":"q7x"}]})", R"({"headers":[{"name":"X-Goog-Api-Key","value":"<REDACTED>"}]})"},
        {"prose: other names, literals", R"({"a":{"name":"Bob","value":"x"},"b":{"name":"SID","value":12},"c":{"title":"SID","value":"v"}})",
         R"({"a":{"name":"Bob","value":"x"},"b":{"name":"SID","value":12},"c":{"title":"SID","value":"v"}})"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(safe_json_value(parse_json_utf8(row.in)).dump(), parse_json_utf8(row.out).dump()) << row.what;
    }
}

}  // namespace
