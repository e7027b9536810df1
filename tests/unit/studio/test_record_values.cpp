// Reading record values as text, as truth, as counts and as integers.

#include <gtest/gtest.h>

#include "core/studio/record_values.h"
#include "support/qt_printers.h"

namespace vorlenta {
namespace {

TEST(RecordValues, TextTruthCountAndInteger) {
    struct Case {
        Json value;
        const char* text;
        const char* text_false_empty;   // FalseText::Empty
        const char* text_false_or_zero; // FalseText::EmptyOrZero
        bool truth;
        int count;
        long long integer;
    };
    const Case cases[] = {
        {Json("de"), "de", "de", "de", true, 1, 0},
        {Json(""), "", "", "", false, 0, 0},
        {Json(" 12 "), " 12 ", " 12 ", " 12 ", true, 1, 12},
        {Json(nullptr), "", "", "", false, 0, 0},
        {Json(true), "true", "true", "true", true, 1, 1},
        {Json(false), "false", "", "", false, 0, 0},
        {Json(0), "0", "0", "", false, 0, 0},
        {Json(-7), "-7", "-7", "-7", true, 1, -7},
        {Json(2.5), "2.5", "2.5", "2.5", true, 1, 2},
        {Json(3.0), "3", "3", "3", true, 1, 3},
        {Json(0.0), "0", "0", "", false, 0, 0},
        {Json::array(), "[]", "[]", "[]", false, 0, 0},
        {Json{1, "a"}, R"([1,"a"])", R"([1,"a"])", R"([1,"a"])", true, 2, 0},
        {Json{{"k", 1}}, R"({"k":1})", R"({"k":1})", R"({"k":1})", true, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value_text(c.value), QString::fromUtf8(c.text)) << c.value.dump();
        EXPECT_EQ(value_text(c.value, FalseText::Empty), QString::fromUtf8(c.text_false_empty)) << c.value.dump();
        EXPECT_EQ(value_text(c.value, FalseText::EmptyOrZero), QString::fromUtf8(c.text_false_or_zero)) << c.value.dump();
        EXPECT_EQ(value_truth(c.value), c.truth) << c.value.dump();
        EXPECT_EQ(element_count(c.value), c.count) << c.value.dump();
        EXPECT_EQ(integer_value(c.value), c.integer) << c.value.dump();
    }
    const Json record{{"name", "x"}};
    EXPECT_EQ(field_text(record, "name"), "x");
    EXPECT_EQ(field_text(record, "missing"), "");
    EXPECT_FALSE(field_truth(Json("not a record"), "name"));
    EXPECT_TRUE(field(Json::array(), "name").is_null());
}

}  // namespace
}  // namespace vorlenta
