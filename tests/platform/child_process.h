#pragma once
// Starting the helper programs of the platform tests as child processes, with one small
// implementation per operating system.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
extern char** environ;
#endif

namespace vorlenta::test {

#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr int kKillSignal = 9;  // not used: Windows ends processes with an exit code
#else
inline constexpr bool kWindows = false;
inline constexpr int kKillSignal = SIGKILL;
#endif

struct ChildExit {
    bool finished = false;        // false: still running at the deadline, and then killed
    std::optional<int> signal;    // Linux: the signal that ended the process
    unsigned long exit_code = 0;  // the exit status (on Windows also the code of a fatal exception)
};

// The running executable.
std::filesystem::path own_executable();
// A program in the folder of the running test executable (with ".exe" on Windows).
std::filesystem::path sibling_executable(const std::string& name);

class ChildProcess {
public:
    // Starts `program` with `arguments`; throws std::runtime_error when it cannot be started.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    long pid() const;
    // Waits for the process to end; kills it when it is still running after `timeout`.
    ChildExit wait(std::chrono::milliseconds timeout);

private:
#ifdef _WIN32
    PROCESS_INFORMATION info_{};
#else
    pid_t pid_ = -1;
#endif
    bool reaped_ = false;
};

inline ChildExit run_child(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds timeout) {
    ChildProcess child(program, arguments);
    return child.wait(timeout);
}

#ifdef _WIN32

inline std::filesystem::path own_executable() {
    std::wstring own(32768, L'\0');
    own.resize(::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size())));
    return own;
}

inline std::filesystem::path sibling_executable(const std::string& name) {
    return own_executable().parent_path() / (name + ".exe");
}

// Quotes one argument so that the child's C run-time splits it back unchanged.
inline std::wstring quote_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == argument.size()) {
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        quoted.push_back(argument[i]);
    }
    quoted.push_back(L'"');
    return quoted;
}

inline ChildProcess::ChildProcess(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments) {
    std::wstring command_line = quote_argument(program.wstring());
    for (const std::string& argument : arguments)
        command_line += L" " + quote_argument(std::filesystem::path(argument).wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info_)) {
        throw std::runtime_error("CreateProcessW failed for " + program.string() + ": " +
                                 std::to_string(::GetLastError()));
    }
}

inline ChildProcess::~ChildProcess() {
    if (!reaped_) {
        ::TerminateProcess(info_.hProcess, 1);
        ::WaitForSingleObject(info_.hProcess, 10000);
    }
    ::CloseHandle(info_.hThread);
    ::CloseHandle(info_.hProcess);
}

inline long ChildProcess::pid() const {
    return static_cast<long>(info_.dwProcessId);
}

inline ChildExit ChildProcess::wait(std::chrono::milliseconds timeout) {
    ChildExit result;
    result.finished =
        ::WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
    if (!result.finished) {
        ::TerminateProcess(info_.hProcess, 1);
        ::WaitForSingleObject(info_.hProcess, 10000);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(info_.hProcess, &code);
    result.exit_code = code;
    reaped_ = true;
    return result;
}

#else

inline std::filesystem::path own_executable() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

inline std::filesystem::path sibling_executable(const std::string& name) {
    return own_executable().parent_path() / name;
}

inline ChildProcess::ChildProcess(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int error = ::posix_spawn(&pid_, words.front().c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0)
        throw std::runtime_error("posix_spawn failed for " + program.string() + ": " + std::to_string(error));
}

inline ChildProcess::~ChildProcess() {
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

inline long ChildProcess::pid() const {
    return static_cast<long>(pid_);
}

inline ChildExit ChildProcess::wait(std::chrono::milliseconds timeout) {
    ChildExit result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            result.finished = true;
            break;
        }
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    reaped_ = true;
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    if (WIFEXITED(status)) result.exit_code = static_cast<unsigned long>(WEXITSTATUS(status));
    return result;
}

#endif

}  // namespace vorlenta::test
