// Runs the application's real main sequence and then plays a scenario given on the command line:
//   runtime_probe close      - closes the main window once it is shown (exit code 0 expected)
//   runtime_probe icon       - prints whether the application and the window carry an icon
//   runtime_probe title      - prints the window title and its interface language, then closes it
//   runtime_probe log-box    - prints what the window's log view shows, then closes it
//   runtime_probe notices    - once the steps the window's build posted have run, prints what the
//                              log view shows and each message box open (title and text), then closes
//   runtime_probe marker-refused - the same, with a full disk refusing only the write of the legacy
//                              merge's marker
//   runtime_probe close-ended-worker    - gives the window a browser worker that has already ended,
//                                          then closes it
//   runtime_probe close-stopping-worker - the same with a worker that runs until it is stopped
//   runtime_probe close-hanging-worker  - the same with a worker that ignores the stop; prints
//                                          "close took=<ms>" after the close
//   runtime_probe quit:N     - ends the event loop with code N
//   runtime_probe throw      - raises an error right after the window is shown
//   runtime_probe qt-messages - emits Qt messages of every type, then closes the window
//   runtime_probe crash      - crashes natively with the window open
//   runtime_probe thread-throw - lets an exception escape a worker thread, then, once that thread
//                                has ended, prints "loop answered" from the event loop and closes
// The state and runtime roots come from VORLENTA_STATE_ROOT / VORLENTA_RUNTIME_ROOT.

#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/main_sequence.h"
#include "core/diagnostics/diagnostics.h"
#include "core/diagnostics/thread_guard.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/disk_full_notice.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/shell/window_shell.h"
#include "support/faulty_file_ops.h"
#include "support/scripted_browser_worker.h"

namespace {

using vorlenta::testing::ScriptedBrowserWorker;

// Gives the window the worker, started (and ended first when asked), then closes the window. A worker
// that ignores the stop is caught in a step that never looks at it: the close waits for it for real.
void close_with_worker(vorlenta::MainWindow& window, ScriptedBrowserWorker* worker, bool end_first) {
    worker->start();
    if (end_first) {
        worker->stop();
        worker->wait();
    }
    window.session->own_state().browser_worker = worker;
    QTimer::singleShot(50, &window, [&window] {
        QElapsedTimer timer;
        timer.start();
        window.close();
        std::printf("close took=%lld\n", static_cast<long long>(timer.elapsed()));
        std::fflush(stdout);
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenario = argc > 1 ? argv[1] : "close";
    int qt_argc = 1;
    auto files = std::make_shared<vorlenta::testing::FaultyFileOps>();
    const vorlenta::ScopedFileOps file_seam(files);
    if (scenario == "marker-refused") {
        files->fail_disk_full(vorlenta::testing::FaultyFileOps::Op::Write, QStringLiteral("commercial_state_migration"));
        scenario = "notices";
    }
    vorlenta::MainSequenceHooks hooks;
    hooks.window_shown = [scenario](vorlenta::MainWindow& window) {
        if (scenario == "close") {
            QTimer::singleShot(50, &window, [&window] { window.close(); });
        } else if (scenario == "icon") {
            std::printf("icon=%s\n", QApplication::windowIcon().isNull() ? "none" : "set");
            std::printf("window_icon=%s\n", window.windowIcon().isNull() ? "none" : "set");
            std::fflush(stdout);
            QTimer::singleShot(0, &window, [&window] { window.close(); });
        } else if (scenario == "title") {
            std::printf("title=%s\n", window.windowTitle().toStdString().c_str());
            std::printf("ui_language=%s\n", window.shell->own_state().ui_language.toStdString().c_str());
            std::fflush(stdout);
            QTimer::singleShot(0, &window, [&window] { window.close(); });
        } else if (scenario == "log-box") {
            std::printf("LOG BOX BEGIN\n%s\nLOG BOX END\n", window.shell->widgets().log_box->toPlainText().toStdString().c_str());
            std::fflush(stdout);
            QTimer::singleShot(0, &window, [&window] { window.close(); });
        } else if (scenario == "notices") {
            // The build's steps are posted before this one: by its turn, every box they open is open.
            QTimer::singleShot(0, &window, [&window] {
                std::printf("LOG BOX BEGIN\n%s\nLOG BOX END\n", window.shell->widgets().log_box->toPlainText().toStdString().c_str());
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    const auto* box = qobject_cast<QMessageBox*>(widget);
                    if (!box || !box->isVisible()) continue;
                    std::printf("BOX | %s | %s\n", box->windowTitle().toStdString().c_str(), box->text().toStdString().c_str());
                }
                std::printf("DISK FULL TOLD FOR %s\n",
                            window.property(vorlenta::DISK_FULL_TOLD_PROPERTY).toString().toStdString().c_str());
                std::fflush(stdout);
                window.close();
            });
        } else if (scenario == "close-ended-worker" || scenario == "close-stopping-worker" ||
                   scenario == "close-hanging-worker") {
            auto* worker = new ScriptedBrowserWorker(window.state_root + QStringLiteral("/browser_profile"));
            worker->ends_on_stop = scenario != "close-hanging-worker";
            close_with_worker(window, worker, scenario == "close-ended-worker");
        } else if (scenario.rfind("quit:", 0) == 0) {
            const int code = std::stoi(scenario.substr(5));
            QTimer::singleShot(50, [code] { QCoreApplication::exit(code); });
        } else if (scenario == "throw") {
            throw std::runtime_error("window wiring failed: api_key=sk-proj-abcdefgh12345678");
        } else if (scenario == "qt-messages") {
            qDebug("debug message");
            qInfo("info message");
            qWarning("warning with Authorization: Bearer abcdef0123456789xyz");
            qCritical("critical message");
            QMessageLogger(nullptr, 0, nullptr).warning("no location");
            QTimer::singleShot(50, &window, [&window] { window.close(); });
        } else if (scenario == "crash") {
            // A second thread, so the report must hold more than the faulting thread's stack.
            std::thread([] { std::this_thread::sleep_for(std::chrono::seconds(30)); }).detach();
            QTimer::singleShot(50, [] {
                volatile int* null_pointer = nullptr;
                *null_pointer = 1;
            });
        } else if (scenario == "thread-throw") {
            // Set while the exception unwinds the body, before the report is built.
            static std::atomic<bool> unwound{false};
            struct Unwound {
                ~Unwound() { unwound = true; }
            };
            static std::thread worker = vorlenta::start_thread(QStringLiteral("ProbeWorker"), [] {
                Unwound mark;
                throw std::runtime_error("worker exploded: api_key=sk-proj-abcdefgh12345678");
            });
            auto* poll = new QTimer(&window);
            QObject::connect(poll, &QTimer::timeout, &window, [poll, &window] {
                if (!unwound) return;
                poll->stop();
                worker.join();  // the thread ends once its report is built
                QTimer::singleShot(0, &window, [&window] {
                    std::printf("loop answered\n");
                    std::fflush(stdout);
                    window.close();
                });
            });
            poll->start(10);
        }
    };
    try {
        return vorlenta::run_main_sequence(qt_argc, argv, hooks);
    } catch (...) {
        vorlenta::report_main_thread_exception(std::current_exception());
        return 1;
    }
}
