#pragma once
// tests/helpers/worker_runner (the program's real browser worker in a child process) on a state root,
// with the fixture site's host mapping and trust and, when given, the fake model server's addresses:
// the JSON lines of its signals as they come, steering lines on its stdin, and SIGKILL from any
// thread (a fixture route may kill it the moment it records something; see JsonLinesProcess).
//
//     WorkerRunnerProcess runner;
//     runner.start({.state_root = root, .command = "auto_translate_captions", .payload = payload,
//                   .site = &site.server(), .model = &model, .openai_key = "sk-..."});
//     ASSERT_TRUE(runner.wait_for_end());
//     runner.signals_named("automation_finished");
//
// Linux only (POSIX signals and /proc).

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/base/json_text.h"
#include "tests/support/json_lines_process.h"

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
    // The hold of a clicked metadata publication; none: the product's.
    std::optional<double> metadata_publish_hold_seconds{};
    // The run is cancelled on the worker's thread the moment it reports progress holding these members.
    Json cancel_on_progress{};
    // After command_end the runner keeps the worker, and what the run left running in it, until
    // end_lingering() (or the time limit).
    bool linger_after_end = false;
    double timeout_seconds = 240.0;
};

class WorkerRunnerProcess : public JsonLinesProcess {
public:
    void start(const WorkerRunnerSettings& settings);
    bool wait_for_signal(const QString& name, int count = 1, int timeout_ms = 180000);
    // Waits for the runner to exit; true when it printed its command_end line and exited with 0.
    bool wait_for_end(int timeout_ms = 240000);
    // Waits for command_end; with linger_after_end the runner is still there afterwards.
    bool wait_for_command_end(int timeout_ms = 240000);
    // Ends a runner that lingers after command_end.
    void end_lingering() { send(QStringLiteral("exit")); }

    // The args of each line of that signal, in order.
    std::vector<Json> signals_named(const QString& name) const;
    // The first arg of each "log" line.
    QStringList shown_logs() const;
};

}  // namespace vorlenta::testing
