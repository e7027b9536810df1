#pragma once
// A child process that the program starts and keeps a handle on: started with its standard streams
// on the null device (or its output and errors joined into one captured stream), inheriting no
// handle of ours, without a console window; polled, terminated, waited for with a bound, killed.
//
// Windows: CreateProcessW with CREATE_NO_WINDOW, the standard handles alone passed through
// PROC_THREAD_ATTRIBUTE_HANDLE_LIST, the command line joined by the C runtime's quoting rules; the
// process handle is held until the object goes. Linux: posix_spawn with every descriptor from 3 up
// closed in the child; the process is held by a pidfd, so a signal never reaches another process
// that took over the id, and it is reaped only here.
//
// Every operation may be called from any thread at once; the exit status, once seen, is kept.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process_tools.h"

namespace vorlenta::platform {

struct ChildProcessSpec {
    std::string program;                 // UTF-8 path of the executable
    std::vector<std::string> arguments;  // after the program itself
    // The child's whole environment as NAME=VALUE pairs; none: this process's environment.
    std::optional<std::vector<std::pair<std::string, std::string>>> environment;
    // False: standard output and error go to the null device. True: both go to one pipe that
    // read_output() drains.
    bool capture_output = false;
    // Without capture_output: UTF-8 path of a file that standard output and error are written to
    // (made or emptied, readable by this user only); none: the null device.
    std::optional<std::string> output_file;
    // Windows: CREATE_NO_WINDOW, so that no console window opens.
    bool no_window = true;
};

// The command line that CreateProcessW gets for `arguments` (the program first): an argument that
// is empty or holds a space or a tab is put in double quotes as a whole; double quotes inside are
// escaped with backslashes, and backslashes only where they precede a double quote. Pure.
std::string windows_command_line(const std::vector<std::string>& arguments);

class ChildProcess {
public:
    // Throws std::system_error naming the program when it cannot be started.
    static std::shared_ptr<ChildProcess> start(const ChildProcessSpec& spec);
    ~ChildProcess();  // releases the handle; the process itself goes on
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    ProcessId pid() const { return pid_; }
    // The exit code once the process has ended (Linux: 128 + the signal for one ended by a signal),
    // none while it runs. Never waits.
    std::optional<int> poll();
    // Asks the process to end (Linux: SIGTERM; Windows: TerminateProcess with exit code 1). False
    // when it has already ended or the request failed.
    bool terminate();
    // Ends the process at once (Linux: SIGKILL; Windows as terminate).
    bool kill();
    // Waits at most `timeout` for the end; the exit code, or none when it still runs.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // What the captured stream holds now, without waiting (empty when nothing is there or nothing is
    // captured); after the stream's end, empty for good.
    std::string read_output();
    // True once read_output() has met the end of the captured stream (every writer closed it), or
    // when nothing is captured.
    bool output_finished();

    struct Impl;

private:
    ChildProcess();
    ProcessId pid_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorlenta::platform
