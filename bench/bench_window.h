#pragma once
// The program's main window for a benchmark: a widget application (offscreen unless a platform is
// set), a temporary state root, its diagnostics and the window on them.

#include <QApplication>
#include <QTemporaryDir>

#include "core/diagnostics/diagnostics.h"
#include "core/settings/runtime_paths.h"
#include "gui/main_window/main_window.h"

namespace vorlenta::bench {

struct OffscreenUnlessSet {
    OffscreenUnlessSet() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

struct BenchWindow {
    BenchWindow(int& argc, char** argv)
        : app(argc, argv),
          diagnostics(state.path(), QStringLiteral("0.8.74"), application_root()),
          window(application_root(), diagnostics, state.path()) {}

    OffscreenUnlessSet platform;
    QApplication app;
    QTemporaryDir state;
    DiagnosticsManager diagnostics;
    MainWindow window;
};

}  // namespace vorlenta::bench
