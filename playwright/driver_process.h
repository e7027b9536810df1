#pragma once
// A child process with its standard input, output and error on pipes: the Playwright driver.
//
// Qt-free and free of any event loop, so that it works from any thread: reads block the calling
// thread (the client's reader threads), writes come from any thread under the caller's own lock.
// One implementation per operating system: driver_process_posix.cpp, driver_process_win.cpp.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vorlenta::playwright {

struct ProcessSpec {
    std::string program;                 // absolute path (UTF-8)
    std::vector<std::string> arguments;  // without the program itself
    // Variables set for the child on top of this process's environment; an empty value removes one.
    std::vector<std::pair<std::string, std::string>> environment;
    std::string working_directory;       // empty: this process's
};

class DriverProcess {
public:
    // Starts the program. Throws std::runtime_error naming the program when it cannot be started.
    static std::unique_ptr<DriverProcess> start(const ProcessSpec& spec);
    virtual ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    // Writes all bytes to the child's standard input; false when the pipe is closed (child gone).
    // Never raises SIGPIPE.
    virtual bool write_all(const char* data, std::size_t size);
    // Reads up to `size` bytes of standard output / standard error, blocking until some arrive.
    // Returns the count, 0 at the end of the stream, -1 on an error.
    virtual long read_output(char* buffer, std::size_t size);
    virtual long read_error(char* buffer, std::size_t size);
    // Closes standard input: the driver takes that as the signal to close its browsers and exit.
    virtual void close_input();
    // Waits for the child to exit; true when it has (the exit code is then known).
    virtual bool wait_for_exit(int timeout_ms);
    // Ends the child at once (SIGKILL, TerminateProcess).
    virtual void kill();
    // The exit code, or -1 while running or when ended by a signal.
    virtual int exit_code() const;
    // A short text of how the child ended: "exit code 1", "signal 9", or "running".
    virtual std::string exit_description() const;
    virtual long long process_id() const;

protected:
    // For stand-ins that script a driver (tests): they override every operation above.
    DriverProcess();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorlenta::playwright
