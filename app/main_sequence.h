#pragma once
// The application's main sequence: roots and legacy merge, diagnostics, Qt's messages into the
// session log, the Qt application, the main window, the event loop, and shut-down.

#include <QtGlobal>

#include <functional>

namespace vorlenta {

class MainWindow;

struct MainSequenceHooks {
    // Called once the main window is shown, before the event loop runs (tests drive the window here).
    std::function<void(MainWindow&)> window_shown;
};

// Returns the event loop's exit code. Errors escape to the caller (the process entry), which hands
// them to the exception hooks and ends the process with status 1.
int run_main_sequence(int& argc, char** argv, const MainSequenceHooks& hooks = {});

// The Qt message handler's level for a Qt message type.
int qt_message_log_level(QtMsgType type);

}  // namespace vorlenta
