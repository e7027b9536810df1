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

// A restartable delayed step on the seam: each `start` schedules `step` `interval` ms later and
// supersedes every earlier start, so only the last one runs. It lives as a child of its context.
class RestartableStep : public QObject {
public:
    RestartableStep(std::shared_ptr<WindowTimers> timers, int interval_ms, QObject* context, std::function<void()> step);
    void start();
    void stop();
    bool isActive() const { return pending_; }
    int interval() const { return interval_ms_; }

private:
    std::shared_ptr<WindowTimers> timers_;
    int interval_ms_;
    std::function<void()> step_;
    unsigned long generation_ = 0;
    bool pending_ = false;
};

}  // namespace vorlenta
