// Child processes the program starts: the standard streams on the null device, joined into one
// captured stream or into a file, no inherited handle, no console window, the environment given, arguments that
// survive the Windows command line, and polling, terminating, bounded waits and kills.

#include "platform/process_launch.h"

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vorlenta::platform {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

std::map<std::string, std::string> read_report(const std::filesystem::path& path, std::chrono::milliseconds timeout = 20s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    std::map<std::string, std::string> report;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) report[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return report;
}

// An open handle that a child would inherit if handles were passed on wholesale.
struct InheritableHandle {
#ifdef _WIN32
    InheritableHandle() {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        handle = ::CreateEventW(&inheritable, TRUE, TRUE, nullptr);  // signalled: the probe tells it apart
    }
    ~InheritableHandle() { ::CloseHandle(handle); }
    std::string value() const { return std::to_string(reinterpret_cast<std::uintptr_t>(handle)); }
    HANDLE handle;
#else
    InheritableHandle() { fd = ::open("/dev/null", O_RDONLY); }  // no O_CLOEXEC
    ~InheritableHandle() { ::close(fd); }
    std::string value() const { return std::to_string(fd); }
    int fd;
#endif
};

ChildProcessSpec probe_spec(const std::filesystem::path& report, const std::string& handle, int seconds,
                            std::vector<std::string> extra = {}) {
    ChildProcessSpec spec;
    spec.program = test::sibling_executable("launch_probe").string();
    spec.arguments = {report.string(), handle, std::to_string(seconds)};
    spec.arguments.insert(spec.arguments.end(), extra.begin(), extra.end());
    return spec;
}

TEST(ProcessLaunch, WindowsCommandLinesQuoteWholeArguments) {
    EXPECT_EQ(windows_command_line({"chrome.exe", "--user-data-dir=C:\\a b\\profile", "about:blank"}),
              "chrome.exe \"--user-data-dir=C:\\a b\\profile\" about:blank");
    EXPECT_EQ(windows_command_line({"C:\\Program Files\\x.exe", "", "tab\there"}), "\"C:\\Program Files\\x.exe\" \"\" \"tab\there\"");
    EXPECT_EQ(windows_command_line({"a\\\\b", "say \"hi\"", "end\\"}), "a\\\\b \"say \\\"hi\\\"\" end\\");
    EXPECT_EQ(windows_command_line({"x", "dir with space\\"}), "x \"dir with space\\\\\"");
}

TEST(ProcessLaunch, AChildGetsNullStreamsNoHandleOfOursAndNoConsole) {
    TempFolder folder("vorlenta_launch_");
    const InheritableHandle handle;
    ChildProcessSpec spec = probe_spec(folder.path() / "report.txt", handle.value(), 0,
                                       {"--user-data-dir=C:\\Users\\a b\\profile", "say \"hi\"", "", "end\\"});
    auto child = ChildProcess::start(spec);
    EXPECT_GT(child->pid(), 0);
    EXPECT_EQ(child->wait(20s), 7);
    const auto report = read_report(folder.path() / "report.txt");
    EXPECT_EQ(report.at("inherited"), "0") << "no handle of ours reaches the child";
    EXPECT_EQ(report.at("console"), "0");
    EXPECT_EQ(report.at("stdout_null"), "1");
    EXPECT_EQ(report.at("args"), "4");
    EXPECT_EQ(report.at("arg0"), "--user-data-dir=C:\\Users\\a b\\profile");
    EXPECT_EQ(report.at("arg1"), "say \"hi\"");
    EXPECT_EQ(report.at("arg2"), "");
    EXPECT_EQ(report.at("arg3"), "end\\");
    EXPECT_EQ(child->poll(), 7) << "the exit code stays known";
    EXPECT_FALSE(child->terminate()) << "an ended process is not signalled";
    EXPECT_EQ(child->read_output(), "");
    EXPECT_TRUE(child->output_finished());

#ifdef _WIN32
    // The probe does see a handle that is passed on: a child started the plain way, inheriting every
    // inheritable handle.
    std::wstring command_line = L"launch_probe.exe \"" + (folder.path() / "control.txt").wstring() + L"\" " +
                                std::filesystem::path(handle.value()).wstring() + L" 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(test::sibling_executable("launch_probe").wstring().c_str(), command_line.data(), nullptr,
                                 nullptr, TRUE, 0, nullptr, nullptr, &startup, &info));
    ::WaitForSingleObject(info.hProcess, 20000);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    EXPECT_EQ(read_report(folder.path() / "control.txt").at("inherited"), "1");
#endif
}

TEST(ProcessLaunch, CapturedOutputJoinsBothStreamsAndTheEnvironmentIsTheOneGiven) {
    TempFolder folder("vorlenta_launch_");
    ChildProcessSpec spec = probe_spec(folder.path() / "report.txt", "0", 0);
    spec.capture_output = true;
    spec.environment = std::vector<std::pair<std::string, std::string>>{{"VORLENTA_PROBE_VALUE", "from the parent"}};
#ifdef _WIN32
    spec.environment->emplace_back("SystemRoot", "C:\\windows");
#endif
    auto child = ChildProcess::start(spec);
    std::string output;
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!child->output_finished() && std::chrono::steady_clock::now() < until) {
        output += child->read_output();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(child->wait(20s), 7);
    EXPECT_NE(output.find("to standard output"), std::string::npos) << output;
    EXPECT_NE(output.find("to standard error"), std::string::npos) << output;
    const auto report = read_report(folder.path() / "report.txt");
    EXPECT_EQ(report.at("env"), "from the parent");
    EXPECT_EQ(report.at("stdout_null"), "0");
}

// An output file takes both streams, emptied first: what the child wrote can be read after it ended.
TEST(ProcessLaunch, AnOutputFileTakesBothStreamsFromTheStart) {
    TempFolder folder("vorlenta_launch_");
    const std::filesystem::path log = folder.path() / "output.log";
    { std::ofstream(log) << "left from an earlier start\n"; }
    ChildProcessSpec spec = probe_spec(folder.path() / "report.txt", "0", 0);
    spec.output_file = log.string();
    auto child = ChildProcess::start(spec);
    EXPECT_EQ(child->wait(20s), 7);
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(output.find("to standard output"), std::string::npos) << output;
    EXPECT_NE(output.find("to standard error"), std::string::npos) << output;
    EXPECT_EQ(output.find("left from an earlier start"), std::string::npos) << output;
    EXPECT_EQ(read_report(folder.path() / "report.txt").at("stdout_null"), "0");
}

TEST(ProcessLaunch, RunningChildrenAreWaitedForBoundedlyTerminatedAndKilled) {
    TempFolder folder("vorlenta_launch_");
    auto first = ChildProcess::start(probe_spec(folder.path() / "first.txt", "0", 60));
    read_report(folder.path() / "first.txt");
    EXPECT_EQ(first->poll(), std::nullopt);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(first->wait(200ms), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
    EXPECT_TRUE(first->terminate());
    const std::optional<int> code = first->wait(20s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, test::kWindows ? 1 : 128 + SIGTERM);

    auto second = ChildProcess::start(probe_spec(folder.path() / "second.txt", "0", 60));
    read_report(folder.path() / "second.txt");
    EXPECT_TRUE(second->kill());
    EXPECT_EQ(second->wait(20s), test::kWindows ? 1 : 128 + 9);

    // From other threads at once: one exit code for all.
    auto third = ChildProcess::start(probe_spec(folder.path() / "third.txt", "0", 1));
    std::vector<std::thread> pollers;
    std::vector<std::optional<int>> seen(4);
    for (int i = 0; i < 4; ++i) pollers.emplace_back([&, i] { seen[i] = third->wait(20s); });
    for (auto& poller : pollers) poller.join();
    for (const auto& value : seen) EXPECT_EQ(value, 7);

    ChildProcessSpec missing;
    missing.program = (folder.path() / "missing-program").string();
    EXPECT_THROW(ChildProcess::start(missing), std::system_error);
}

}  // namespace
}  // namespace vorlenta::platform
