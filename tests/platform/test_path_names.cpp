// Path names compared by the platform's rules: letter case and separators count only outside
// Windows. Runs natively and under wine.

#include "platform/path_names.h"

#include "child_process.h"

#include <gtest/gtest.h>

namespace vorlenta::platform {
namespace {

using test::kWindows;

TEST(PathNamesTest, CaseAndSeparatorsCountOnlyOutsideWindows) {
    const struct {
        std::filesystem::path a;
        std::filesystem::path b;
        bool windows;
        bool elsewhere;
    } cases[] = {
        {u8"/state/data", u8"/state/data", true, true},
        {u8"/state/data", u8"/state/Data", true, false},
        {u8"C:/Users/Анна/AppData/Local/data", u8"c:\\users\\АННА\\appdata\\local\\DATA", true, false},
        {u8"/Ärger/Straße", u8"/ärger/STRASSE", false, false},  // ß has no single upper-case letter
        {u8"/Ärger/Éclair", u8"/ärger/éCLAIR", true, false},
        {u8"/state/data", u8"/state/data2", false, false},
        {u8"/state/data", u8"/state/dat", false, false},
        {u8"/state/data", u8"/state/data/", false, false},  // the caller gives cleaned paths
        {u8"", u8"", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.u8string().size());
        EXPECT_EQ(same_path_name(c.a, c.b), kWindows ? c.windows : c.elsewhere)
            << reinterpret_cast<const char*>(c.a.u8string().c_str()) << " | "
            << reinterpret_cast<const char*>(c.b.u8string().c_str());
        EXPECT_EQ(same_path_name(c.b, c.a), same_path_name(c.a, c.b));
    }
}

}  // namespace
}  // namespace vorlenta::platform
