// Handing work to a process that outlives this one: a child waits for its parent's end through the
// handle the parent passed, within its limit, and waits on nothing else; a folder, the running
// program's own included, is removed only after the program has ended.

#include "platform/process_handoff.h"

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace vorlenta::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::TempFolder;

std::map<std::string, std::string> parse_report(const fs::path& path) {
    std::map<std::string, std::string> report;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
}

// The probe's report once it holds `key`: a busy machine (wine above all) can take long to start
// a process, so the limit is generous and only the report's arrival ends the wait.
std::map<std::string, std::string> read_report(const fs::path& path, const std::string& key, std::chrono::milliseconds timeout = 180s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::map<std::string, std::string> report = parse_report(path);
        if (report.count(key) || std::chrono::steady_clock::now() >= until) return report;
        std::this_thread::sleep_for(20ms);
    }
}

bool gone_within(const fs::path& path, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ignored;
        if (!fs::exists(path, ignored)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(ProcessHandoff, ChildWaitsForItsParentsEndWithinItsLimit) {
    struct Case {
        const char* linger_ms;
        const char* limit_ms;
        const char* result;
        long min_waited_ms, max_waited_ms;
    };
    for (const Case& c : {Case{"1500", "30000", "ended", 1000, 25000}, Case{"6000", "400", "timed-out", 350, 4500}}) {
        TempFolder folder("vl-handoff-");
        test::ChildProcess parent(test::sibling_executable("handoff_probe"),
                                  {"parent", folder.path().string(), c.linger_ms, c.limit_ms});
        const auto report = read_report(folder.path() / "child.txt", "waited_ms");
        EXPECT_EQ(report.count("result") ? report.at("result") : "no report", c.result) << c.linger_ms;
        const long waited = report.count("waited_ms") ? std::stol(report.at("waited_ms")) : -1;
        EXPECT_GE(waited, c.min_waited_ms) << c.linger_ms;
        EXPECT_LE(waited, c.max_waited_ms) << c.linger_ms;
        EXPECT_TRUE(parent.wait(120s).finished);
    }
}

TEST(ProcessHandoff, NothingButAHandleOnTheParentIsWaitedOn) {
    // This test's own child gets no handle at all: whatever the number names, it is not the parent.
    for (const char* handle : {"", "abc", "12x", "-4", "0", "1", "3", "4", "8", "99999999999999999999"}) {
        TempFolder folder("vl-handoff-");
        test::ChildProcess child(test::sibling_executable("handoff_probe"),
                                 {"child", folder.path().string(), "20000", handle});
        const auto report = read_report(folder.path() / "child.txt", "waited_ms");
        EXPECT_EQ(report.count("result") ? report.at("result") : "no report", "not-parent") << handle;
        EXPECT_LT(report.count("waited_ms") ? std::stol(report.at("waited_ms")) : 99999, 5000) << handle;
        EXPECT_TRUE(child.wait(120s).finished) << handle;
    }
}

TEST(ProcessHandoff, ProgramsOwnFolderIsRemovedOnlyAfterItHasEnded) {
    TempFolder reports("vl-handoff-");
    TempFolder parent("vl-handoff-");
    // A name that a command interpreter would read as syntax.
    const fs::path folder = parent.path() / "50% & (x) ^ !off! ;'";
    fs::create_directories(folder / "inner");
    std::ofstream(folder / "inner" / "data.txt") << "data";
    const fs::path copy = folder / test::sibling_executable("handoff_probe").filename();
    fs::copy_file(test::sibling_executable("handoff_probe"), copy);
    const fs::path sibling = parent.path() / "50%";
    fs::create_directories(sibling);

    test::ChildProcess remover(copy, {"remover", reports.path().string(), folder.string()});
    const auto report = read_report(reports.path() / "remover.txt", "present");
    EXPECT_EQ(report.count("started") ? report.at("started") : "no report", "1");
    EXPECT_EQ(report.count("present") ? report.at("present") : "no report", "1");
    EXPECT_TRUE(remover.wait(120s).finished);
    EXPECT_TRUE(gone_within(folder, 120s));
    EXPECT_TRUE(fs::exists(sibling));
    EXPECT_FALSE(remove_folder_after_exit(""));
}

}  // namespace
}  // namespace vorlenta::platform
