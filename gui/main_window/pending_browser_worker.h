#pragma once
// Stand-in for the browser worker until the window starts real ones: the window only stops it, waits for it and
// asks whether it still runs. Its own name keeps it apart from core/browser's BrowserWorker, which
// replaces it once the window starts real workers.

#include <QThread>

namespace vorlenta {

class PendingBrowserWorker : public QThread {
public:
    explicit PendingBrowserWorker(const QString& /*profile_dir*/, QObject* parent = nullptr) : QThread(parent) {}
    void stop() { requestInterruption(); }

protected:
    void run() override {
        while (!isInterruptionRequested()) msleep(20);
    }
};

}  // namespace vorlenta
