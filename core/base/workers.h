#pragma once
// Short background jobs on Qt's application-wide thread pool. A FunctionWorker runs one function and
// reports to the thread that created it through its WorkerSignals: `result` with the function's
// value (null when it returns nothing), `error` with the error's message, and `finished` last.

#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QString>

#include <functional>

#include "core/base/json_text.h"

namespace vorlenta {

class WorkerSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void result(const nlohmann::ordered_json& value);
    void error(const QString& message);
    void finished();
};

class FunctionWorker : public QRunnable {
public:
    using Function = std::function<Json()>;

    // `name` is the job's name in the log (the function's qualified name).
    FunctionWorker(QString name, Function function);
    // For a function that returns nothing: `result` carries null.
    static FunctionWorker* from_void(QString name, std::function<void()> function);

    ~FunctionWorker() override;
    void run() override;

    WorkerSignals* worker_signals() const { return signals_.data(); }
    const QString& name() const { return name_; }

private:
    // The job itself; run() is its thread body (see core/diagnostics/thread_guard.h).
    void run_job();
    // Emits through the carrier if it still exists; false when it was destroyed.
    template <typename Emit>
    static bool safe_emit(const QPointer<WorkerSignals>& carrier, Emit&& emit_signal);

    QString name_;
    Function function_;
    QPointer<WorkerSignals> signals_;
};

}  // namespace vorlenta
