#pragma once
// The application's diagnostics: session identity and folders, the session log (every logger ends
// there), the native crash log with its fatal-fault handler, the mirror of the window's log lines,
// the support report and the hooks for exceptions that nothing else catches.

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

#include "core/base/clock.h"
#include "core/base/logging.h"
#include "core/diagnostics/diagnostics_redaction.h"
#include "core/diagnostics/diagnostics_report.h"

namespace vorlenta {

inline constexpr qint64 SESSION_LOG_MAX_BYTES = 10 * 1024 * 1024;
inline constexpr int SESSION_LOG_BACKUPS = 3;

class DiagnosticsManager {
public:
    // Creates the folders, opens the session log (taking the root logger over) and the native crash
    // log, and writes the session's start lines. Throws when a folder or the session log cannot be
    // created.
    DiagnosticsManager(const QString& state_root, const QString& app_version, const QString& runtime_root = {});
    ~DiagnosticsManager();
    DiagnosticsManager(const DiagnosticsManager&) = delete;
    DiagnosticsManager& operator=(const DiagnosticsManager&) = delete;

    Logger& logger() const { return *logger_; }
    // Writes "UI | <message>" with secrets masked.
    void log_ui(const QString& message, LogLevel level = LogLevel::Info);
    // Logs END SESSION, flushes the log, writes the CLEAN EXIT mark and closes the crash log.
    void shutdown();

    // Builds the support report logs.zip (replacing the previous one) and returns its path.
    // One report at a time; callers on any thread wait for the report lock.
    QString create_report(const QString& reason, const QString& error_text = {});

    // Installs the hooks for uncaught exceptions: one for the main thread, one for worker threads.
    void install_exception_hooks();

    bool native_crash_log_open() const { return native_crash_stream_ != nullptr; }

    // Seams of the report: where process rows come from and what waits between replace attempts.
    void set_report_process_rows(ProcessRowsProvider provider) { report_process_rows_ = std::move(provider); }
    void set_report_clock(Clock& clock) { report_clock_ = &clock; }

    const QString root_dir;
    const QString runtime_root;
    const QString app_version;
    const QString data_dir;
    const QString logs_dir;
    const QString report_path;
    const QString snapshots_dir;
    QDateTime started_at;
    QString session_id;
    QString log_path;
    QString native_crash_path;

private:
    void open_native_crash_log();

    Logger* logger_ = nullptr;
    std::FILE* native_crash_stream_ = nullptr;
    std::mutex report_lock_;
    ProcessRowsProvider report_process_rows_;
    Clock* report_clock_ = &system_clock();
};

// The text form of an exception: the stack where it was seen, its type and its message, and the
// same for every exception nested in it.
QString exception_text(std::exception_ptr error, const QString& stack_text = {});

// Hands an exception that escaped the main thread / a worker thread to the installed hooks, which
// log it at critical level, build a support report and then hand it to the previous handler. When no
// hooks are installed they do nothing. `thread_name` empty means "unknown".
void report_main_thread_exception(std::exception_ptr error);
void report_thread_exception(std::exception_ptr error, const QString& thread_name);

}  // namespace vorlenta
