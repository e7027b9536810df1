#pragma once
// Stand-in for the browser worker until its module lands: the window only stops it, waits for it and
// asks whether it still runs. Replaced by core/browser/browser_worker.h.

#include <QThread>

namespace vorlenta::browser {

class BrowserWorker : public QThread {
public:
    explicit BrowserWorker(const QString& /*profile_dir*/, QObject* parent = nullptr) : QThread(parent) {}
    void stop() { requestInterruption(); }

protected:
    void run() override {
        while (!isInterruptionRequested()) msleep(20);
    }
};

}  // namespace vorlenta::browser
