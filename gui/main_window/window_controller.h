#pragma once
// The base of the controllers through which subsystems 25 to 30 act on the main window. A controller
// works on the window's state, stores and widgets; the window asks it through virtual methods, so a
// test can script any answer. Methods that their subsystem has not filled in yet do nothing, and
// queries answer empty.

namespace vorlenta {

class MainWindow;

class WindowController {
public:
    explicit WindowController(MainWindow& window) : window(window) {}
    virtual ~WindowController() = default;
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

protected:
    MainWindow& window;
};

}  // namespace vorlenta
