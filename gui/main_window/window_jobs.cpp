// The window's jobs and its log: short jobs on the window's job pool (support-report jobs on a pool
// of their own), the session heartbeat, and the log's three forms, written to the session log and
// shown in the frame's log view.

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "core/base/workers.h"
#include "core/i18n/i18n.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/shell/window_shell.h"

namespace vorlenta {

namespace {
// The jobs wait for answers rather than compute: a few run side by side whatever the core count.
constexpr int WINDOW_JOB_THREADS = 4;
}  // namespace

QThreadPool& window_job_pool() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setObjectName(QStringLiteral("window_jobs"));
        pool->setMaxThreadCount(std::max(QThread::idealThreadCount(), WINDOW_JOB_THREADS));
    }
    return *pool;
}

void MainWindow::_start_worker(FunctionWorker* worker, QThreadPool* pool) {
    const auto key = reinterpret_cast<quintptr>(worker);
    _active_workers[key].reset(worker);
    finished_workers_.remove(key);
    connect(worker->worker_signals(), &WorkerSignals::finished, this, guard_slot([this, key] {
                finished_workers_.insert(key);
                QTimer::singleShot(WORKER_RELEASE_DELAY_MS, this, guard_slot([this, key] {
                                       _active_workers.erase(key);
                                       finished_workers_.remove(key);
                                       report_job_keys_.remove(key);
                                   }));
            }));
    (pool ? pool : thread_pool)->start(worker);
}

void MainWindow::_start_report_worker(FunctionWorker* worker) {
    report_job_keys_.insert(reinterpret_cast<quintptr>(worker));
    _start_worker(worker, &report_jobs_);
}

void MainWindow::release_unfinished_workers() {
    report_jobs_.waitForDone();
    for (const quintptr key : std::as_const(report_job_keys_)) finished_workers_.insert(key);
    report_job_keys_.clear();
    for (auto& [key, worker] : _active_workers) {
        // A job whose `finished` has not arrived may still be running on a pool thread.
        if (!finished_workers_.contains(key)) (void)worker.release();
    }
    _active_workers.clear();
}

void MainWindow::_write_raw_log_heartbeat() {
    try {
        const WorkFacts work = ask(shell->needs.work_facts);
        const QString activity = work.automation_running    ? QStringLiteral("automation")
                                 : work.video_batch_running ? QStringLiteral("video-batch")
                                 : shell->own_state().ui_busy ? QStringLiteral("busy")
                                                              : QStringLiteral("idle");
        const int phase = work.phase_index >= 0 ? work.phase_index + 1 : 0;
        VLOG_INFO(diagnostics.logger(),
                  "SESSION HEARTBEAT | state=%s | video_id=%s | workflow_phase=%s/%s | report_zip_untouched=true", activity,
                  work.current_video_id.isEmpty() ? QStringLiteral("none") : work.current_video_id, phase,
                  work.phase_count);
    } catch (...) {
        VLOG_EXCEPTION(ui_logger(), LogLevel::Debug, exception_text(std::current_exception()), "RAW LOG HEARTBEAT FAILED");
    }
}

void MainWindow::log(const QString& message, LogLevel level) { _append_log_line(message, i18n::tr(message), level); }

void MainWindow::log(const QString& source_template, const QVariantHash& values, LogLevel level) {
    log(source_template, values, values, level);
}

void MainWindow::log(const QString& source_template, const QVariantHash& values, const QVariantHash& shown_values,
                     LogLevel level) {
    _append_log_line(i18n::trf_for(source_template, values, QString::fromLatin1(i18n::SOURCE_LANGUAGE)),
                     i18n::trf(source_template, shown_values), level);
}

void MainWindow::_append_log_line(const QString& message, const QString& shown, LogLevel level) {
    diagnostics.log_ui(message, level);
    if (shell) shell->show_log_line(message, shown);
}

}  // namespace vorlenta
