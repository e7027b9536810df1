#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <regex>

#ifndef _WIN32
#include <sys/utsname.h>
#endif

namespace vorlenta::platform {
namespace {

TEST(SystemInfo, TellsTheSystemAsItReportsItself) {
    const SystemInfo info = system_info();
    EXPECT_FALSE(info.machine.empty());
    EXPECT_FALSE(info.release.empty());
    EXPECT_FALSE(info.version.empty());
#ifdef _WIN32
    EXPECT_EQ(info.system, "Windows");
    EXPECT_TRUE(std::regex_match(info.version, std::regex(R"(\d+\.\d+\.\d+)"))) << info.version;
    EXPECT_TRUE(info.machine == "AMD64" || info.machine == "ARM64" || info.machine == "x86") << info.machine;
    EXPECT_EQ(info.version.rfind("10.0.", 0) == 0, info.release == "10" || info.release == "11") << info.release;
#else
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    EXPECT_EQ(info.system, names.sysname);
    EXPECT_EQ(info.release, names.release);  // the kernel release, not the distribution's
    EXPECT_EQ(info.version, names.version);
    EXPECT_EQ(info.machine, names.machine);
#endif
    // The processor's description is its own, not the architecture again.
    EXPECT_NE(info.processor, info.machine);
}

}  // namespace
}  // namespace vorlenta::platform
