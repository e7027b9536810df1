#pragma once
// What the main window takes from outside besides its roots: the clock, the close waits, how folders
// and the support report are opened, how the area controllers and the browser
// workers are made, and the timers of delayed steps. The defaults are the real ones; tests shorten the
// waits, record the shell calls, script controllers and workers and advance the timers by hand.

#include <QString>

#include <functional>
#include <memory>

#include "core/base/clock.h"
#include "core/browser/browser_worker_interface.h"
#include "gui/main_window/provider_key_options.h"
#include "gui/main_window/window_timers.h"

namespace vorlenta {

class MainWindow;
class SessionController;
class ScanController;
class RunController;
class RoutingController;
class KeysController;
class DictionaryController;
class HttpClient;
class FolderRemover;

// Opening a folder and showing a file in its folder; each throws std::runtime_error with the system's
// message when the desktop refuses.
struct ShellOpener {
    std::function<void(const QString& folder)> open_folder;
    std::function<void(const QString& file)> show_file;
};
// The desktop's own (platform/shell_open).
ShellOpener system_shell_opener();

// Each factory makes one controller for the window; an empty factory makes the built-in one.
struct ControllerFactories {
    std::function<std::unique_ptr<SessionController>(MainWindow&)> session;
    std::function<std::unique_ptr<ScanController>(MainWindow&)> scan;
    std::function<std::unique_ptr<RunController>(MainWindow&)> run;
    std::function<std::unique_ptr<RoutingController>(MainWindow&)> routing;
    std::function<std::unique_ptr<KeysController>(MainWindow&)> keys;
    std::function<std::unique_ptr<DictionaryController>(MainWindow&)> dictionary;
};

struct MainWindowOptions {
    // The monotonic clock of the run display and of the log's progress times.
    Clock* clock = &system_clock();
    // How long the close waits for the browser worker's thread and for the thread pool.
    int worker_stop_wait_ms = 8000;
    int thread_pool_wait_ms = 3000;
    ShellOpener shell = system_shell_opener();
    ControllerFactories controllers;
    // Makes the browser worker of a profile folder; empty: the real BrowserWorker.
    browser::BrowserWorkerFactory browser_workers;
    // How the profile store removes a profile's browser folder; none: the file system's own.
    std::shared_ptr<FolderRemover> folder_remover;
    // The delayed steps of the channel session (tests advance them by hand).
    std::shared_ptr<WindowTimers> timers = qt_window_timers();
    // Where the window's OpenAI clients go: an empty host is the real API, no HTTP client the default one.
    QString openai_api_host;
    std::shared_ptr<const HttpClient> openai_http_client;
    // The provider keys' API roots, vendor pages and waits.
    ProviderKeyOptions provider_keys;
    // The tab pages behind the first are built with the window but placed into their tabs, and so
    // styled, only once it is shown: the program's start shows its window sooner this way.
    bool defer_hidden_tab_pages = false;
};

}  // namespace vorlenta
