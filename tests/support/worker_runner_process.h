#pragma once
// tests/helpers/worker_runner (the program's real browser worker in a child process) on a state root,
// with the fixture site's host mapping and trust and, when given, the fake model server's addresses:
// the JSON lines of its signals as they come, steering lines on its stdin, and SIGKILL from any
// thread (a fixture route may kill it the moment it records something).
//
//     WorkerRunnerProcess runner;
//     runner.start({.state_root = root, .command = "auto_translate_captions", .payload = payload,
//                   .site = &site.server(), .model = &model, .openai_key = "sk-..."});
//     ASSERT_TRUE(runner.wait_for_end());
//     runner.signals_named("automation_finished");
//
// Linux only (POSIX signals and /proc).

#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/json_text.h"

namespace vorlenta::testing {

class HttpsFixtureServer;
class FakeModelServer;

struct WorkerRunnerSettings {
    QString state_root;
    QString command;
    Json payload = Json::object();
    HttpsFixtureServer* site = nullptr;
    FakeModelServer* model = nullptr;
    QString openai_key{};
    QString anthropic_key{};
    QString gemini_key{};
    std::optional<double> caption_watchdog_seconds{};
    // The run is cancelled on the worker's thread the moment it reports progress holding these members.
    Json cancel_on_progress{};
    double timeout_seconds = 240.0;
};

class WorkerRunnerProcess {
public:
    WorkerRunnerProcess() = default;
    // Kills a runner still going and every process left on its state root.
    ~WorkerRunnerProcess();
    WorkerRunnerProcess(const WorkerRunnerProcess&) = delete;
    WorkerRunnerProcess& operator=(const WorkerRunnerProcess&) = delete;

    void start(const WorkerRunnerSettings& settings);
    // Reads lines until `done(lines)` holds, the runner exits or the time passes.
    bool wait_until(const std::function<bool(const std::vector<Json>&)>& done, int timeout_ms = 180000);
    bool wait_for_signal(const QString& name, int count = 1, int timeout_ms = 180000);
    // Waits for the runner to exit; true when it printed its command_end line and exited with 0.
    bool wait_for_end(int timeout_ms = 240000);
    void send(const QString& line);
    // SIGKILL (thread-safe), without waiting.
    void kill_now();
    bool exited() const { return process_.state() == QProcess::NotRunning; }

    const std::vector<Json>& lines() const { return lines_; }
    // The args of each line of that signal, in order.
    std::vector<Json> signals_named(const QString& name) const;
    // The first arg of each "log" line.
    QStringList shown_logs() const;
    QString error_text() const { return stderr_; }

private:
    void read_available();

    QProcess process_;
    std::atomic<qint64> pid_{0};
    QString state_root_;
    QByteArray pending_;
    std::vector<Json> lines_;
    QString stderr_;
};

// SIGKILLs every process whose command line names `path` (the browsers a killed runner left behind).
void kill_processes_naming(const QString& path);

}  // namespace vorlenta::testing
