#pragma once
// The window's delayed steps (0 to 500 ms single shots) go through this seam, so that tests advance
// them by hand instead of waiting. A step runs on the GUI thread and only while its context object
// still exists; a step is never cancelled (each one re-checks the window's flags when it fires).

#include <QObject>

#include <functional>
#include <memory>

namespace vorlenta {

class WindowTimers {
public:
    virtual ~WindowTimers() = default;
    virtual void single_shot(int ms, QObject* context, std::function<void()> step) = 0;
};

// Qt's own single-shot timers.
std::shared_ptr<WindowTimers> qt_window_timers();

}  // namespace vorlenta
