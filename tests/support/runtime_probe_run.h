#pragma once
// Runs tests/runtime_probe (the application's real main sequence in a child process) with one
// scenario on the given state and runtime roots, offscreen, and gathers what it left.

#include <QProcess>
#include <QString>

namespace vorlenta::testing {

struct ProbeRun {
    bool finished = false;  // within the time limit
    int exit_code = -1;
    QProcess::ExitStatus status = QProcess::NormalExit;
    QString log;     // the newest session log
    QString crash;   // native_crash.log
    QString stderr_text;
    QString stdout_text;
};

ProbeRun run_runtime_probe(const QString& state_root, const QString& runtime_root, const QString& scenario,
                           int timeout_ms = 30000);

}  // namespace vorlenta::testing
