#pragma once
// Makes sure a Qt application object exists for tests that need an event loop or Qt's run-time.

#include <QCoreApplication>

namespace vorlenta::testing {

// A QCoreApplication (or, in GUI tests, whatever application the test created first).
QCoreApplication& ensure_core_application();

// Runs the event loop until `done()` holds or `timeout_ms` passes; returns done().
template <typename Pred>
bool process_events_until(Pred done, int timeout_ms = 5000);

}  // namespace vorlenta::testing

#include <QDeadlineTimer>
#include <QThread>

template <typename Pred>
bool vorlenta::testing::process_events_until(Pred done, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}
