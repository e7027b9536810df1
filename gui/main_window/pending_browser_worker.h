#pragma once
// Stand-in for the browser worker until its module lands: the window only stops it, waits for it and
// asks whether it still runs. Replaced by core/browser/browser_worker.h.

#include <QThread>

namespace vorlenta {

class BrowserWorker : public QThread {
public:
    using QThread::QThread;
    void stop() { requestInterruption(); }
};

}  // namespace vorlenta
