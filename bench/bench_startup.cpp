// Start-up time of the real program (VorlentaLocalizerRuntime with its runtime root, a fresh state
// root each run) under X, from process start to its main window being mapped and to that window
// answering input (its tab pages placed by then), beside a minimal Qt
// Widgets program that shows one empty window and beside /bin/true, interleaved run by run. Prints the
// medians, the median of the per-run ratios program / empty window with their spread (target: at
// most 2.0), and, from the program's session log, the time until "MAIN WINDOW SHOWN" was logged.
//   bench_startup [runs] [--screenshot FILE]
// With --screenshot, one more start of the program whose window is saved as a PPM file 1.5 s after it
// was mapped (for comparing the first frame of two builds). Uses the X display in DISPLAY, or starts an
// Xvfb of its own when there is none.

#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QRegularExpression>
#include <X11/Xutil.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void print_row(const char* what, const std::vector<double>& values) {
    std::printf("  %-52s median %7.1f ms  (min %7.1f, max %7.1f)\n", what, median(values),
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
}

// Watches the X server for top-level windows being mapped.
class MapWatcher {
public:
    explicit MapWatcher(Display* display) : display_(display) {
        // Structure events of the root carry the answers to our pings (Qt sends them there).
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask | StructureNotifyMask);
        XSync(display_, True);  // drop what happened before
    }

    // Waits up to `timeout_ms` for the next window mapped on the root; its id, or nothing.
    std::optional<Window> next_mapped(int timeout_ms) {
        const std::optional<XEvent> event =
            next_event([](const XEvent& e) { return e.type == MapNotify && !e.xmap.override_redirect; }, timeout_ms);
        return event ? std::optional<Window>(event->xmap.window) : std::nullopt;
    }

    // Sends the window a _NET_WM_PING, as a window manager does to see whether a program still
    // answers, and waits up to `timeout_ms` for the answer. Qt answers it on its GUI thread, after
    // the work already queued there (the tab pages placed after the window's first show among it),
    // so the answer marks the moment the window takes input.
    bool answered_ping(Window window, int timeout_ms) {
        const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
        const long stamp = ++ping_stamp_;
        send_protocol_message(window, ping, stamp, static_cast<long>(window));
        return next_event(
                   [&](const XEvent& e) {
                       return e.type == ClientMessage && e.xclient.message_type == protocols &&
                              static_cast<Atom>(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == stamp;
                   },
                   timeout_ms)
            .has_value();
    }

    // Asks the window to close, as its close button does.
    void close(Window window) { send_protocol_message(window, XInternAtom(display_, "WM_DELETE_WINDOW", False), CurrentTime); }

private:
    // A WM_PROTOCOLS message to `window`, as a window manager sends it.
    void send_protocol_message(Window window, Atom protocol, long data1, long data2 = 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(protocol);
        event.xclient.data.l[1] = data1;
        event.xclient.data.l[2] = data2;
        XSendEvent(display_, window, False, NoEventMask, &event);
        XFlush(display_);
    }

    // The next event for which `wanted` holds, within `timeout_ms`; the others are dropped.
    template <typename Wanted>
    std::optional<XEvent> next_event(Wanted wanted, int timeout_ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeout_ms) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (wanted(event)) return event;
            }
            wait_for_events();
        }
        return std::nullopt;
    }

    void wait_for_events() {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display_), &fds);
        timeval wait{0, 2000};
        select(ConnectionNumber(display_) + 1, &fds, nullptr, nullptr, &wait);
    }

    Display* display_;
    long ping_stamp_ = 0;
};

// Milliseconds from a program's start to its window being mapped, and to that window answering
// input once it is mapped.
struct WindowTimes {
    double mapped = 0;
    double answers = 0;
};

// The times from starting `program` to its first window being mapped and to that window answering
// input; the window is then closed and the program must end by itself.
std::optional<WindowTimes> time_to_window(MapWatcher& watcher, const QString& program, const QProcessEnvironment& env,
                                          qint64* started_at_ms = nullptr, const std::function<void(Window)>& before_close = {}) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    if (started_at_ms) *started_at_ms = QDateTime::currentMSecsSinceEpoch();
    timer.start();
    process.start(program, {});
    const std::optional<Window> window = watcher.next_mapped(30000);
    WindowTimes times;
    times.mapped = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const bool answered = window && watcher.answered_ping(*window, 30000);
    times.answers = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!window || !answered) {
        std::fprintf(stderr, "%s %s\n", qPrintable(program), window ? "did not answer its window's ping" : "showed no window");
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    if (before_close) before_close(*window);
    watcher.close(*window);
    if (!process.waitForFinished(30000)) {
        std::fprintf(stderr, "%s did not end after its window was closed\n", qPrintable(program));
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return times;
}

// Milliseconds from `started_at_ms` (wall clock) to the "MAIN WINDOW SHOWN" line of the session log
// under `state_root`; nothing when the log holds no such line.
std::optional<double> window_shown_logged(const QString& state_root, qint64 started_at_ms) {
    static const QRegularExpression line(QStringLiteral(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) \|.*\| MAIN WINDOW SHOWN$)"),
                                         QRegularExpression::MultilineOption);
    QDirIterator logs(state_root, {QStringLiteral("session_*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile file(logs.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(file.readAll()));
        if (!match.hasMatch()) continue;
        const QDateTime at = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return static_cast<double>(at.toMSecsSinceEpoch() - started_at_ms);
    }
    return std::nullopt;
}

// The window's content as a binary PPM file.
bool save_window(Display* display, Window window, const QString& path) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        XDestroyImage(image);
        return false;
    }
    file.write(QStringLiteral("P6\n%1 %2\n255\n").arg(attributes.width).arg(attributes.height).toLatin1());
    QByteArray pixels;
    pixels.reserve(attributes.width * attributes.height * 3);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            pixels.append(static_cast<char>((pixel >> 16) & 0xff));
            pixels.append(static_cast<char>((pixel >> 8) & 0xff));
            pixels.append(static_cast<char>(pixel & 0xff));
        }
    }
    file.write(pixels);
    XDestroyImage(image);
    return true;
}

double time_to_exit(const QString& program) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    process.waitForFinished(30000);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int runs = 10;
    QString screenshot;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--screenshot") && i + 1 < args.size()) {
            screenshot = args[++i];
        } else {
            runs = std::max(1, args[i].toInt());
        }
    }
    const QString bin = QCoreApplication::applicationDirPath();
    const QString program = QDir(bin).filePath(QStringLiteral("../app/VorlentaLocalizerRuntime"));
    const QString minimal = QDir(bin).filePath(QStringLiteral("startup_minimal_window"));

    // An X server: the one in DISPLAY, or an Xvfb of our own.
    QProcess xvfb;
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        display = QStringLiteral(":%1").arg(200 + QRandomGenerator::global()->bounded(300));
        xvfb.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb.waitForStarted()) {
            std::fprintf(stderr, "cannot start Xvfb\n");
            return 1;
        }
    }
    Display* x = nullptr;
    for (int attempt = 0; attempt < 100 && !x; ++attempt) {
        x = XOpenDisplay(display.toLocal8Bit().constData());
        if (!x) QThread::msleep(50);
    }
    if (!x) {
        std::fprintf(stderr, "cannot open the X display %s\n", qPrintable(display));
        return 1;
    }
    MapWatcher watcher(x);

    QTemporaryDir runtime_dir;  // the X session's run-time folder, the same for both programs
    QFile::setPermissions(runtime_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("DISPLAY"), display);
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_dir.path());
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const auto program_env = [&](const QTemporaryDir& state) {
        QProcessEnvironment env = base;
        env.insert(QStringLiteral("VORLENTA_STATE_ROOT"), state.path());
        env.insert(QStringLiteral("VORLENTA_RUNTIME_ROOT"), QStringLiteral(VORLENTA_SOURCE_ROOT));  // locale tables, icon
        return env;
    };
    if (!screenshot.isEmpty()) {
        QTemporaryDir state;
        bool saved = false;
        const auto shot = time_to_window(watcher, program, program_env(state), nullptr, [&](Window window) {
            QThread::msleep(1500);
            saved = save_window(x, window, screenshot);
        });
        if (!shot || !saved) return 1;
        std::printf("first frame saved to %s (window mapped after %.1f ms)\n", qPrintable(screenshot), shot->mapped);
        return 0;
    }
    std::vector<double> real, empty_window, bare, ratios, shown_logged, real_answers, empty_answers, answer_ratios;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir state;
        qint64 started_at = 0;
        const auto a = time_to_window(watcher, program, program_env(state), &started_at);
        const auto b = time_to_window(watcher, minimal, base);
        if (!a || !b) return 1;
        real.push_back(a->mapped);
        empty_window.push_back(b->mapped);
        ratios.push_back(a->mapped / b->mapped);
        real_answers.push_back(a->answers);
        empty_answers.push_back(b->answers);
        answer_ratios.push_back(a->answers / b->answers);
        if (const auto logged = window_shown_logged(state.path(), started_at)) shown_logged.push_back(*logged);
        bare.push_back(time_to_exit(QStringLiteral("/bin/true")));
    }
    std::printf("start-up over %d interleaved runs (X display %s)\n", runs, qPrintable(display));
    print_row("VorlentaLocalizerRuntime: start -> main window mapped", real);
    if (!shown_logged.empty()) print_row("VorlentaLocalizerRuntime: start -> MAIN WINDOW SHOWN logged", shown_logged);
    print_row("VorlentaLocalizerRuntime: start -> pages placed, answers input", real_answers);
    print_row("minimal Qt Widgets program: start -> window mapped", empty_window);
    print_row("minimal Qt Widgets program: start -> answers input", empty_answers);
    print_row("/bin/true: start -> exit", bare);
    std::printf("  the program's own start-up beyond an empty Qt window: %.1f ms mapped, %.1f ms answering (medians)\n",
                median(real) - median(empty_window), median(real_answers) - median(empty_answers));
    const auto print_ratio = [](const char* what, const std::vector<double>& values) {
        const double ratio = median(values);
        std::printf("  program / empty window, %s, per run: median %.2fx (min %.2fx, max %.2fx)   target <= 2.0x: %s\n", what, ratio,
                    *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()),
                    ratio <= 2.0 ? "met" : "NOT met");
    };
    print_ratio("mapped", ratios);
    print_ratio("answering input", answer_ratios);
    // A start-up has no video open yet: the language table shows the languages of the opened video
    // (or of the chosen queue), so it has no rows to fill and no fill time to print.
    std::printf("  language table: no rows at start-up (filled when a video is opened or a queue is chosen)\n");
    XCloseDisplay(x);
    if (xvfb.state() != QProcess::NotRunning) {
        xvfb.terminate();
        xvfb.waitForFinished();
    }
    return 0;
}
