// Helper program of the process launch tests: reports what it got from its parent.
//
//   launch_probe <report file> <handle> <seconds> [arguments...]
//
// Writes, one "name=value" per line, into the report file (whole, through a temporary sibling):
// whether <handle> (the value of a signalled event handle on Windows, a descriptor on Linux) is open
// in this process, whether
// it has a console window, whether its standard output is the null device, the value of
// VORLENTA_PROBE_VALUE, and its extra arguments. Then it writes a line to its standard output and one
// to its standard error, waits <seconds> and exits with code 7.

#include "tests/platform_helpers/probe_main.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool handle_is_open(const std::string& value) {
#ifdef _WIN32
    // The parent's handle is a signalled event: an unrelated handle of this process that happens to
    // have the same value is none.
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(value)));
    DWORD flags = 0;
    return ::GetHandleInformation(handle, &flags) != 0 && ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
#else
    return ::fcntl(std::stoi(value), F_GETFD) != -1;
#endif
}

bool has_console_window() {
#ifdef _WIN32
    return ::GetConsoleWindow() != nullptr;
#else
    return false;
#endif
}

bool output_is_null_device() {
#ifdef _WIN32
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // The null device is a character device that is no console.
    return output && output != INVALID_HANDLE_VALUE && ::GetFileType(output) == FILE_TYPE_CHAR &&
           !::GetConsoleMode(output, &mode);
#else
    struct stat output {};
    struct stat null_device {};
    return ::fstat(1, &output) == 0 && ::stat("/dev/null", &null_device) == 0 && S_ISCHR(output.st_mode) &&
           output.st_rdev == null_device.st_rdev;
#endif
}

}  // namespace

int run_probe(const std::vector<std::string>& argv) {
    if (argv.size() < 4) return 2;
    const std::filesystem::path report = argv[1];
    const char* value = std::getenv("VORLENTA_PROBE_VALUE");
    // Tested before the report is opened, which takes a descriptor of its own.
    const bool inherited = handle_is_open(argv[2]);
    const bool console = has_console_window();
    const bool stdout_null = output_is_null_device();
    {
        std::ofstream out(report.string() + ".tmp");
        out << "inherited=" << (inherited ? 1 : 0) << "\n";
        out << "console=" << (console ? 1 : 0) << "\n";
        out << "stdout_null=" << (stdout_null ? 1 : 0) << "\n";
        out << "env=" << (value ? value : "<unset>") << "\n";
        out << "args=" << argv.size() - 4 << "\n";
        for (std::size_t i = 4; i < argv.size(); ++i) out << "arg" << i - 4 << "=" << argv[i] << "\n";
    }
    std::filesystem::rename(report.string() + ".tmp", report);
    std::fputs("to standard output\n", stdout);
    std::fflush(stdout);
    std::fputs("to standard error\n", stderr);
    std::fflush(stderr);
    std::this_thread::sleep_for(std::chrono::seconds(std::stoi(argv[3])));
    return 7;
}
