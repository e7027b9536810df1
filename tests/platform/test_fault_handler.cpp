#include "platform/fault_handler.h"

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vorlenta::platform {
namespace {

using namespace std::chrono_literals;
using test::ChildExit;
using test::kWindows;
using test::TempFolder;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> thread_headers(const std::vector<std::string>& lines) {
    std::vector<std::string> headers;
    for (const std::string& line : lines) {
        if (line.starts_with("Thread ") && line.ends_with("(most recent call first):"))
            headers.push_back(line);
    }
    return headers;
}

ChildExit run_probe(const std::vector<std::string>& arguments) {
    return test::run_child(test::sibling_executable("fault_crash_probe"), arguments, 30s);
}

struct CrashCase {
    const char* mode;
    int linux_signal;
    unsigned long windows_exit_code;
    const char* linux_kind;
    const char* windows_kind;
    bool faults_in_probe_code;  // the first frame of the faulting thread lies in the probe itself
};

class FaultCrashTest : public testing::TestWithParam<CrashCase> {};

// A real fault on one of three threads leaves the fault kind and all three stacks in the log, after
// the START line and without a CLEAN EXIT line, and the process dies of the fault.
TEST_P(FaultCrashTest, WritesKindAndEveryThreadsStackThenDies) {
    const CrashCase& crash = GetParam();
    TempFolder folder("vorlenta_fault_");
    const auto log = folder.path() / "native_crash.log";
    const auto first_log = folder.path() / "first.log";
    std::vector<std::string> arguments{log.string(), crash.mode};
    if (std::string(crash.mode) == "rearm") arguments.push_back(first_log.string());

    const ChildExit exit = run_probe(arguments);

    ASSERT_TRUE(exit.finished) << "the probe hung";
    if (kWindows) {
        EXPECT_EQ(exit.exit_code, crash.windows_exit_code);
    } else {
        ASSERT_TRUE(exit.signal.has_value()) << "exit code " << exit.exit_code;
        EXPECT_EQ(*exit.signal, crash.linux_signal);
    }
    const std::string text = read_file(log);
    const std::vector<std::string> lines = lines_of(text);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("CLEAN EXIT"), std::string::npos);
    const auto start = text.find("=== START probe ===");
    const auto fault =
        text.find(std::string("Fatal fault: ") + (kWindows ? crash.windows_kind : crash.linux_kind));
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(fault, std::string::npos);
    EXPECT_LT(start, fault);
    EXPECT_NE(text.find("End of fault report"), std::string::npos);

    const std::vector<std::string> headers = thread_headers(lines);
    // Windows may run loader threads of its own beside the program's three.
    if (kWindows) {
        EXPECT_GE(headers.size(), 3u);
    } else {
        EXPECT_EQ(headers.size(), 3u);
    }
    ASSERT_FALSE(headers.empty());
    EXPECT_NE(headers.front().find("[probe-fault]"), std::string::npos) << "the faulting thread comes first";
    for (const char* name : {"[probe-main]", "[probe-idle]"}) {
        EXPECT_EQ(std::count_if(headers.begin(), headers.end(),
                                [&](const std::string& h) { return h.find(name) != std::string::npos; }),
                  1)
            << name;
    }
    // Every thread lists frames, and the faulting thread's listing starts at the faulting code.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].starts_with("Thread ") || !lines[i].ends_with("(most recent call first):")) continue;
        EXPECT_TRUE(lines[i + 1].starts_with("  #0 ")) << lines[i];
    }
    if (crash.faults_in_probe_code) {
        const auto header = std::find(lines.begin(), lines.end(), headers.front());
        ASSERT_NE(header + 1, lines.end());
        EXPECT_NE(header[1].find("fault_crash_probe"), std::string::npos) << header[1];
    }
    if (std::string(crash.mode) == "rearm") {
        const std::string first = read_file(first_log);
        EXPECT_EQ(first.find("Fatal fault"), std::string::npos)
            << "a disarmed handler wrote into its old file";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultCrashTest,
    testing::Values(CrashCase{"segv", SIGSEGV, 0xC0000005, "Segmentation fault (SIGSEGV) at address 0x0",
                              "EXCEPTION_ACCESS_VIOLATION (0xc0000005) writing address 0x0 ", true},
                    CrashCase{"abort", SIGABRT, 3, "Aborted (SIGABRT)", "abort() (SIGABRT)", false},
                    CrashCase{"rearm", SIGSEGV, 0xC0000005, "Segmentation fault (SIGSEGV)",
                              "EXCEPTION_ACCESS_VIOLATION", true}),
    [](const testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.mode); });

TEST(FaultHandlerTest, ArmedWithoutFaultWritesNothing) {
    TempFolder folder("vorlenta_fault_");
    const auto log = folder.path() / "native_crash.log";
    const ChildExit exit = run_probe({log.string(), "clean"});
    ASSERT_TRUE(exit.finished);
    EXPECT_FALSE(exit.signal.has_value());
    EXPECT_EQ(exit.exit_code, 0u);
    EXPECT_EQ(lines_of(read_file(log)),
              (std::vector<std::string>{"", "=== START probe ===", "=== CLEAN EXIT probe ==="}));
}

// ---- in-process: arming, disarming and the file it holds ----------------------------------------

#ifdef _WIN32
LONG WINAPI marker_filter(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}
void install_marker_handler() {
    ::SetUnhandledExceptionFilter(marker_filter);
}
bool marker_handler_installed() {
    LPTOP_LEVEL_EXCEPTION_FILTER current = ::SetUnhandledExceptionFilter(marker_filter);
    return current == marker_filter;
}
void remove_marker_handler() {
    ::SetUnhandledExceptionFilter(nullptr);
}

// Whether any handle of this process is open on the file: an exclusive open fails while one is.
bool file_is_held(const std::filesystem::path& path) {
    HANDLE file = ::CreateFileW(path.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(file);
    return false;
}
#else
void marker_handler(int) {}
void install_marker_handler() {
    std::signal(SIGSEGV, marker_handler);
}
bool marker_handler_installed() {
    struct sigaction current {};
    ::sigaction(SIGSEGV, nullptr, &current);
    return current.sa_handler == marker_handler;
}
void remove_marker_handler() {
    std::signal(SIGSEGV, SIG_DFL);
}

// Whether any descriptor of this process is open on the file.
bool file_is_held(const std::filesystem::path& path) {
    const auto target = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == target) return true;
    }
    return false;
}
#endif

TEST(FaultHandlerTest, DisarmRestoresPreviousHandlerAndReleasesTheFile) {
    TempFolder folder("vorlenta_fault_");
    const auto a = folder.path() / "a.log";
    const auto b = folder.path() / "b.log";
    const auto c = folder.path() / "c.log";
    install_marker_handler();

    // Armed on a path: the handler opens and holds the file itself.
    ASSERT_FALSE(arm_fault_handler(a));
    EXPECT_TRUE(fault_handler_armed());
    EXPECT_FALSE(marker_handler_installed());
    EXPECT_TRUE(file_is_held(a));
    disarm_fault_handler();
    EXPECT_FALSE(fault_handler_armed());
    EXPECT_TRUE(marker_handler_installed());
    EXPECT_FALSE(file_is_held(a));
    disarm_fault_handler();  // a second disarm does nothing
    EXPECT_TRUE(marker_handler_installed());

    // Armed on a descriptor: the caller's stream can be closed, the handler's own hold stays.
    std::FILE* stream = std::fopen(b.string().c_str(), "a");
    ASSERT_NE(stream, nullptr);
    ASSERT_FALSE(arm_fault_handler(fileno(stream)));
    std::fclose(stream);
    EXPECT_TRUE(fault_handler_armed());
    EXPECT_TRUE(file_is_held(b));

    // Arming again while armed moves to the new file and gives up the old one.
    ASSERT_FALSE(arm_fault_handler(c));
    EXPECT_TRUE(file_is_held(c));
    EXPECT_FALSE(file_is_held(b));
    disarm_fault_handler();
    EXPECT_FALSE(file_is_held(c));
    EXPECT_TRUE(marker_handler_installed());
    remove_marker_handler();
}

TEST(FaultHandlerTest, ArmingFailsCleanlyOnBadFiles) {
    TempFolder folder("vorlenta_fault_");
    EXPECT_TRUE(arm_fault_handler(-1));
    EXPECT_TRUE(arm_fault_handler(folder.path() / "missing" / "folder" / "crash.log"));
    EXPECT_FALSE(fault_handler_armed());
}

}  // namespace
}  // namespace vorlenta::platform
