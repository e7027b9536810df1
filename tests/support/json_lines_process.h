#pragma once
// A helper program of tests/helpers in a child process on a state root: the JSON lines it prints on
// stdout as they come, lines to its stdin, SIGKILL from any thread (a fixture route may kill it the
// moment it records something), and, when it goes, every process left that names its state root
// (the browsers a killed program leaves behind).
//
// Linux only (POSIX signals and /proc).

#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

#include "core/base/json_text.h"

namespace vorlenta::testing {

class JsonLinesProcess {
public:
    JsonLinesProcess() = default;
    // Kills a program still going and every process left on its state root.
    ~JsonLinesProcess();
    JsonLinesProcess(const JsonLinesProcess&) = delete;
    JsonLinesProcess& operator=(const JsonLinesProcess&) = delete;

    // Starts tests/<program> (keys in the environment removed: they come only from the arguments).
    // The lines of an earlier start are forgotten.
    void start_program(const QString& program, const QStringList& arguments, const QString& state_root,
                       const QProcessEnvironment& extra = {});
    // Reads lines until `done(lines)` holds, the program exits or the time passes.
    bool wait_until(const std::function<bool(const std::vector<Json>&)>& done, int timeout_ms = 180000);
    // Waits for the program to exit; true when it exited normally with 0.
    bool wait_for_exit(int timeout_ms = 240000);
    void send(const QString& line);
    // SIGKILL (thread-safe), without waiting.
    void kill_now();
    bool exited() const { return process_.state() == QProcess::NotRunning; }

    const std::vector<Json>& lines() const { return lines_; }
    QString error_text() const { return stderr_; }

protected:
    void read_available();

private:
    QProcess process_;
    std::atomic<qint64> pid_{0};
    QString state_root_;
    QByteArray pending_;
    std::vector<Json> lines_;
    QString stderr_;
};

// SIGKILLs every process whose command line names `path` (the browsers a killed program left behind).
void kill_processes_naming(const QString& path);
// Ends the browser whose command line names `path` as the user's close of its window does: SIGTERM
// to its main process (the one that is none of Chrome's helpers), which then shuts down cleanly.
// Returns how many were sent the signal.
int close_browser_naming(const QString& path);
// How many processes (this one aside) have a command line that names `path`.
int processes_naming(const QString& path);
// Waits until no process names `path`; false when some still do after the time.
bool wait_until_no_process_names(const QString& path, int timeout_ms);
// The same for a test's teardown: the processes still naming `path` after the time are ended
// (SIGKILL), so that what one test left does not load the tests after it. How many were left.
int end_processes_left_naming(const QString& path, int timeout_ms);

}  // namespace vorlenta::testing
