#pragma once
// The base of the controllers of the window's areas (channel session, scan, run, routing, keys,
// dictionary). A controller builds and keeps its area's widgets and state; it tells the rest of the
// window what happened there by its signals, which the window connects, and the window asks it
// through virtual methods, so a test can script any answer. Methods that an area does not fill in do
// nothing, and queries answer empty. What a controller needs of the window itself (settings, stores,
// the log, jobs, delayed steps) it finds in `services`.

#include <QObject>

namespace vorlenta {

class WindowServices;

class WindowController : public QObject {
    Q_OBJECT
public:
    explicit WindowController(WindowServices& services);
    ~WindowController() override;
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

protected:
    WindowServices& services;
};

}  // namespace vorlenta
