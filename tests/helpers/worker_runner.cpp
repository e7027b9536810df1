// Runs the program's real browser worker, with the handlers the window gives it, on a state root
// given on the command line, submits one command with one JSON payload, prints every signal of the
// worker as one JSON line on stdout ({"signal": name, "args": [...]}) and, once the command has
// ended, a last line {"signal": "command_end", "args": [outcome]} (outcome "success", "error" or
// "closed") before it stops the worker and exits with 0.
//
//   worker_runner --state-root DIR --command NAME [--payload JSON]
//                 [the browser and provider options of tests/support/runner_options.h]
//                 [--caption-watchdog-seconds S]             the stall watchdog's deadline
//                 [--cancel-on-progress JSON]                cancels the run on the worker's thread the
//                                                            moment a progress record holds these members
//                 [--timeout-seconds S]                      exits with 3 when the command takes longer
//                 [--linger-after-end 1]                     after command_end, keeps the worker (and
//                                                            what its run left running) until "exit"
//
// Lines on stdin steer the running command: "cancel", "pause", "resume"; "exit" ends a lingering
// runner. The worker's own log lines
// go to stderr. The browser is Debian's chromium, headless, with a private HOME beside the state root
// (in worker_runner_private).

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "core/base/json_text.h"
#include "core/base/logging.h"
#include "core/browser/browser_worker.h"
#include "core/diagnostics/diagnostics.h"
#include "core/diagnostics/thread_guard.h"
#include "gui/main_window/channel/worker_wiring.h"
#include "tests/support/runner_options.h"

namespace {

using vorlenta::Json;
using vorlenta::browser::BrowserWorker;

void print_line(const Json& line) {
    const std::string text = vorlenta::dump_json(line, vorlenta::JsonStyle::Compact);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Json arg(const QString& text) { return vorlenta::to_utf8(text); }
Json arg(const Json& value) { return value; }
Json arg(bool value) { return value; }

template <typename... Args>
void print_signal(const char* name, const Args&... args) {
    print_line(Json{{"signal", name}, {"args", Json::array({arg(args)...})}});
}

// Prints every signal of the worker, delivered queued to the main thread in the order emitted.
void print_signals(BrowserWorker* worker, QObject* receiver) {
    using W = BrowserWorker;
    auto q = Qt::QueuedConnection;
    auto text = [](const char* name) { return [name](const QString& t) { print_signal(name, t); }; };
    auto value = [](const char* name) { return [name](const Json& v) { print_signal(name, v); }; };
    auto bare = [](const char* name) { return [name] { print_signal(name); }; };
    QObject::connect(worker, &W::log, receiver, text("log"), q);
    QObject::connect(worker, &W::ready, receiver, bare("ready"), q);
    QObject::connect(worker, &W::error, receiver, text("error"), q);
    QObject::connect(worker, &W::diagnostic_created, receiver, text("diagnostic_created"), q);
    QObject::connect(worker, &W::videos_loaded, receiver,
                     [](const Json& videos, const QString& channel, bool complete) { print_signal("videos_loaded", videos, channel, complete); }, q);
    QObject::connect(worker, &W::automation_progress, receiver, value("automation_progress"), q);
    QObject::connect(worker, &W::automation_finished, receiver, value("automation_finished"), q);
    QObject::connect(worker, &W::publications_read, receiver, value("publications_read"), q);
    QObject::connect(worker, &W::translation_rows_loaded, receiver,
                     [](const Json& rows, const QString& video) { print_signal("translation_rows_loaded", rows, video); }, q);
    QObject::connect(worker, &W::video_details_loaded, receiver, value("video_details_loaded"), q);
    QObject::connect(worker, &W::srt_downloaded, receiver, value("srt_downloaded"), q);
    QObject::connect(worker, &W::srt_uploaded, receiver, value("srt_uploaded"), q);
    QObject::connect(worker, &W::dictionary_source_progress, receiver, value("dictionary_source_progress"), q);
    QObject::connect(worker, &W::dictionary_sources_collected, receiver, value("dictionary_sources_collected"), q);
    QObject::connect(worker, &W::openai_usage, receiver, value("openai_usage"), q);
    QObject::connect(worker, &W::login_required, receiver, bare("login_required"), q);
    QObject::connect(worker, &W::studio_ready, receiver, bare("studio_ready"), q);
    QObject::connect(worker, &W::video_page_ready, receiver, text("video_page_ready"), q);
    QObject::connect(worker, &W::browser_closed, receiver, bare("browser_closed"), q);
}

// The worker's log lines on stderr; the end of the submitted command (its last attempt: a watchdog
// resume queues it again without an end line) as `ended`.
class CommandEndSink : public vorlenta::LogSink {
public:
    CommandEndSink(QString command, std::function<void(const QString&)> ended) : command_(std::move(command)), ended_(std::move(ended)) {}
    void write(const vorlenta::LogRecord& record) override {
        std::fprintf(stderr, "%s | %s\n", record.logger_name.toUtf8().constData(), record.message.toUtf8().constData());
        const QString suffix = QStringLiteral(" | command=") + command_ + QStringLiteral(" |");
        const QString message = record.message + QStringLiteral(" |");
        if (message.startsWith(QStringLiteral("COMMAND SUCCESS") + suffix)) ended_(QStringLiteral("success"));
        else if (message.startsWith(QStringLiteral("COMMAND ERROR") + suffix)) ended_(QStringLiteral("error"));
        else if (message.startsWith(QStringLiteral("BROWSER WINDOW CLOSED BY USER") + suffix)) ended_(QStringLiteral("closed"));
    }
    void flush() override { std::fflush(stderr); }
    void close() override {}

private:
    QString command_;
    std::function<void(const QString&)> ended_;
};

int run(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    vorlenta::testing::add_runner_options(parser, {QStringLiteral("command"), QStringLiteral("payload"),
                                                   QStringLiteral("caption-watchdog-seconds"), QStringLiteral("cancel-on-progress"),
                                                   QStringLiteral("linger-after-end")});
    parser.process(app);
    const QString state_root = parser.value(QStringLiteral("state-root"));
    const QString command = parser.value(QStringLiteral("command"));
    if (state_root.isEmpty() || command.isEmpty()) {
        std::fprintf(stderr, "worker_runner: --state-root and --command are required\n");
        return 2;
    }
    const Json payload = parser.isSet(QStringLiteral("payload")) ? vorlenta::parse_json_utf8(parser.value(QStringLiteral("payload")).toUtf8().toStdString())
                                                                 : Json::object();
    vorlenta::testing::export_runner_keys(parser);
    vorlenta::browser::BrowserWorkerOptions options =
        vorlenta::testing::runner_browser_options(parser, QStringLiteral("worker_runner_private"));
    if (parser.isSet(QStringLiteral("caption-watchdog-seconds"))) {
        options.caption_watchdog_seconds = parser.value(QStringLiteral("caption-watchdog-seconds")).toDouble();
        options.caption_watchdog_min_seconds = options.caption_watchdog_seconds;
    }
    options.handlers = vorlenta::program_worker_handlers(vorlenta::testing::runner_provider_endpoints(parser));

    auto worker = std::make_unique<BrowserWorker>(QDir(state_root).filePath(QStringLiteral("data/browser_profile")), std::move(options));
    QObject receiver;
    print_signals(worker.get(), &receiver);
    if (parser.isSet(QStringLiteral("cancel-on-progress"))) {
        const Json members = vorlenta::parse_json_utf8(parser.value(QStringLiteral("cancel-on-progress")).toUtf8().toStdString());
        BrowserWorker* target = worker.get();
        QObject::connect(target, &BrowserWorker::automation_progress, target, [members, target](const Json& record) {
            for (const auto& [name, value] : members.items())
                if (!record.contains(name) || record.at(name) != value) return;
            target->cancel_automation();
        }, Qt::DirectConnection);
    }
    const bool linger = parser.isSet(QStringLiteral("linger-after-end"));
    int exit_code = 0;
    bool finished = false;
    bool stopped = false;
    auto stop_and_exit = [&] {
        if (stopped) return;
        stopped = true;
        worker->stop();
        worker->wait();
        QCoreApplication::processEvents();  // the signals emitted before the end
        app.exit(0);
    };
    auto finish = [&](const QString& outcome, int code) {
        if (finished) return;
        finished = true;
        exit_code = code;
        QCoreApplication::processEvents();  // the signals emitted before the end come first
        print_signal("command_end", outcome);
        if (linger && code == 0) return;  // "exit" on stdin, or the time limit, ends it
        stop_and_exit();
    };
    const auto sink = std::make_shared<CommandEndSink>(command, [&receiver, &finish](const QString& outcome) {
        QMetaObject::invokeMethod(&receiver, [outcome, &finish] { finish(outcome, 0); }, Qt::QueuedConnection);
    });
    vorlenta::root_logger().add_sink(sink);

    // Steering lines on stdin; the reader never ends on its own, the process does.
    BrowserWorker* w = worker.get();
    QObject* main_receiver = &receiver;
    std::thread reader = vorlenta::start_thread(QStringLiteral("WorkerRunnerInput"), [w, main_receiver, &stop_and_exit] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "cancel") w->cancel_automation();
            else if (line == "pause") w->set_automation_paused(true);
            else if (line == "resume") w->set_automation_paused(false);
            else if (line == "exit") {
                QMetaObject::invokeMethod(main_receiver, [&stop_and_exit] { stop_and_exit(); }, Qt::QueuedConnection);
                return;
            }
        }
    });
    reader.detach();

    const double timeout = vorlenta::testing::runner_timeout_seconds(parser, 600.0);
    QTimer::singleShot(static_cast<int>(timeout * 1000), &receiver, [&] {
        if (finished) stop_and_exit();  // a lingering runner ends at the limit too
        else finish(QStringLiteral("timeout"), 3);
    });
    worker->start();
    worker->submit(command, payload);
    app.exec();
    vorlenta::root_logger().remove_sink(sink);
    return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        vorlenta::report_main_thread_exception(std::current_exception());
        return 1;
    }
}
