// Runs the program's real main window, offscreen, on a state root given on the command line: its
// browser workers are real BrowserWorkers with the handlers the program gives them, on Debian's
// chromium with the fixture site's host mapping and trust, and the provider clients of the window and
// of its runs go to the addresses given. The user's part comes as lines on stdin:
//
//   select ID [ID ...]     selects these videos of the video table (in this order), nothing else
//   click NAME             clicks the window's button of that attribute name ("start_button", ...)
//   answer BUTTON          the next message box (the one open now, or the next to open) is answered
//                          with that standard button ("Yes", "No", "Ok", ...)
//   widget NAME            prints that widget's text, visibility and enabled state
//   cells CODE             prints the status cells of that language's row in the languages table
//   (a button is clicked when it is enabled and not hidden by its own, whichever tab is in front)
//   echo TEXT              prints TEXT back (a round trip: every earlier line has been handled)
//   quit                   closes the window as the user does and exits with 0
//
// and everything the user sees comes out as JSON lines on stdout:
//
//   {"event":"ready"}                                  the window is shown
//   {"event":"log","text":...}                         each line of the window's log, without its time
//   {"event":"box","icon":...,"title":...,"text":...,"informative":...,"detailed":...,"buttons":[...]}
//   {"event":"answered","button":...}                  the box was answered
//   {"event":"box_text","text":...}                    the open box's text changed
//   {"event":"status","name":...,"text":...}           a status line changed (see kStatusLines)
//   {"event":"widget","name":...,"text":...,"visible":...,"hidden":...,"enabled":...}
//                                                      visible: as shown now (a tab in the back hides
//                                                      it); hidden: hidden by its own
//   {"event":"cells","code":...,"metadata":...,"captions":...}   (no row: both null)
//   {"event":"echo","text":...}
//   {"event":"error","text":...}                       a command that could not be carried out
//
// Each line also holds "ms", the milliseconds since the program started.
//
//   window_runner --state-root DIR [the browser and provider options of tests/support/runner_options.h]
//
// Exits with 3 after --timeout-seconds (default 600). Log records go to stderr.

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/base/json_text.h"
#include "core/base/logging.h"
#include "core/browser/browser_worker.h"
#include "core/diagnostics/diagnostics.h"
#include "core/diagnostics/thread_guard.h"
#include "gui/main_window/channel/worker_wiring.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/scan/language_status_cells.h"
#include "gui/main_window/scan/scan_controller.h"
#include "support/test_paths.h"
#include "tests/support/runner_options.h"

namespace {

using vorlenta::Json;
using vorlenta::MainWindow;

std::mutex g_output;

void print_line(const Json& line) {
    const std::string text = vorlenta::dump_json(line, vorlenta::JsonStyle::Compact);
    std::lock_guard lock(g_output);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Json utf8(const QString& text) { return vorlenta::to_utf8(text); }

// Every line carries the milliseconds since the program started ("ms").
QElapsedTimer& uptime() {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer;
}

void print_event(const char* event, Json fields = Json::object()) {
    Json line{{"event", event}, {"ms", uptime().elapsed()}};
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    print_line(line);
}

// The window's log lines as they are written ("UI | <text>" records), and every record on stderr.
class WindowLogSink : public vorlenta::LogSink {
public:
    void write(const vorlenta::LogRecord& record) override {
        std::fprintf(stderr, "%s | %s\n", record.logger_name.toUtf8().constData(), record.message.toUtf8().constData());
        static const QString prefix = QStringLiteral("UI | ");
        if (record.message.startsWith(prefix)) print_event("log", {{"text", utf8(record.message.mid(prefix.size()))}});
    }
    void flush() override { std::fflush(stderr); }
    void close() override {}
};

// The status lines printed when they change: the attribute name and how its text is read.
const char* const kStatusLines[] = {"video_batch_status_label", "current_stage_label", "summary_label", "browser_status",
                                    "progress_bar", "video_batch_progress", "easy_footer_activity_label"};

QString widget_text(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        // Rich text as the user reads it.
        return label->textFormat() == Qt::PlainText ? label->text() : QTextDocumentFragment::fromHtml(label->text()).toPlainText();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (const auto* bar = qobject_cast<const QProgressBar*>(widget)) return bar->text();
    return {};
}

const std::map<QString, QMessageBox::StandardButton> kButtons{
    {QStringLiteral("Ok"), QMessageBox::Ok},   {QStringLiteral("Yes"), QMessageBox::Yes},
    {QStringLiteral("No"), QMessageBox::No},   {QStringLiteral("Cancel"), QMessageBox::Cancel},
    {QStringLiteral("Close"), QMessageBox::Close}, {QStringLiteral("Retry"), QMessageBox::Retry},
    {QStringLiteral("Abort"), QMessageBox::Abort}, {QStringLiteral("Ignore"), QMessageBox::Ignore}};

QString icon_name(QMessageBox::Icon icon) {
    switch (icon) {
        case QMessageBox::Information: return QStringLiteral("information");
        case QMessageBox::Warning: return QStringLiteral("warning");
        case QMessageBox::Critical: return QStringLiteral("critical");
        case QMessageBox::Question: return QStringLiteral("question");
        default: return QStringLiteral("none");
    }
}

// Prints each message box once when it shows and answers it with the next queued answer.
class BoxWatcher : public QObject {
public:
    BoxWatcher() {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }
    void queue_answer(const QString& button) {
        answers_.push_back(button);
        look();
    }

private:
    void look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        if (box != printed_) {
            printed_ = box;
            Json buttons = Json::array();
            for (QAbstractButton* button : box->buttons()) {
                for (const auto& [name, value] : kButtons)
                    if (box->standardButton(button) == value) buttons.push_back(utf8(name));
            }
            print_event("box", {{"icon", utf8(icon_name(box->icon()))},
                                {"title", utf8(box->windowTitle())},
                                {"text", utf8(box->text())},
                                {"informative", utf8(box->informativeText())},
                                {"detailed", utf8(box->detailedText())},
                                {"buttons", buttons}});
            printed_text_ = box->text();
        } else if (box->text() != printed_text_) {
            printed_text_ = box->text();
            print_event("box_text", {{"text", utf8(printed_text_)}});
        }
        if (answers_.empty() || answered_ == box) return;
        const QString name = answers_.front();
        answers_.pop_front();
        answered_ = box;
        const auto known = kButtons.find(name);
        QAbstractButton* button = known == kButtons.end() ? nullptr : box->button(known->second);
        if (!button) {
            print_event("error", {{"text", utf8(QStringLiteral("the box has no button ") + name)}});
            box->reject();
            return;
        }
        print_event("answered", {{"button", utf8(name)}});
        // Clicked from the event loop, not from inside this timer's handler.
        QTimer::singleShot(0, button, [button] { button->click(); });
    }

    QTimer timer_;
    std::deque<QString> answers_;
    QPointer<QMessageBox> printed_;
    QString printed_text_;
    QPointer<QMessageBox> answered_;
};

class StatusWatcher : public QObject {
public:
    explicit StatusWatcher(MainWindow& window) : window_(window) {
        timer_.setInterval(25);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
        timer_.start();
    }
    void look() {
        for (const char* name : kStatusLines) {
            const QWidget* widget = window_.attribute_widget(QString::fromLatin1(name));
            if (!widget) continue;
            const QString text = widget_text(widget);
            auto& last = last_[QString::fromLatin1(name)];
            if (last && *last == text) continue;
            last = text;
            print_event("status", {{"name", name}, {"text", utf8(text)}});
        }
    }

private:
    MainWindow& window_;
    QTimer timer_;
    std::map<QString, std::optional<QString>> last_;
};

void select_videos(MainWindow& window, const QStringList& ids) {
    QTableWidget* table = window.session->widgets().video_table;
    QItemSelectionModel* selection = table->selectionModel();
    selection->clearSelection();
    bool first = true;
    for (const QString& id : ids) {
        int row = -1;
        for (std::size_t i = 0; i < window.session->own_state().videos.size() && static_cast<int>(i) < table->rowCount(); ++i)
            if (window.session->own_state().videos[i].video_id == id) row = static_cast<int>(i);
        if (row < 0) {
            print_event("error", {{"text", utf8(QStringLiteral("no video ") + id + QStringLiteral(" in the table"))}});
            continue;
        }
        const QModelIndex index = table->model()->index(row, 0);
        if (first) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        first = false;
    }
}

// The status cells of the language's row as the table shows them: rows are in the scan's order.
Json language_cells(MainWindow& window, const QString& code) {
    Json cells{{"code", utf8(code)}, {"metadata", nullptr}, {"captions", nullptr}};
    auto* table = qobject_cast<QTableWidget*>(window.attribute_widget(QStringLiteral("languages_table")));
    const Json& rows = window.scan->translation_rows();
    if (!table || !rows.is_array()) return cells;
    for (std::size_t index = 0; index < rows.size() && static_cast<int>(index) < table->rowCount(); ++index) {
        if (!rows[index].is_object() || rows[index].value("code", std::string()) != utf8(code)) continue;
        const int row = static_cast<int>(index);
        const auto text = [table, row](int column) -> Json {
            const QTableWidgetItem* item = table->item(row, column);
            return item ? Json(utf8(item->text())) : Json(nullptr);
        };
        cells["metadata"] = text(vorlenta::METADATA_STATUS_COLUMN);
        cells["captions"] = text(vorlenta::CAPTIONS_STATUS_COLUMN);
        break;
    }
    return cells;
}

void handle(MainWindow& window, BoxWatcher& boxes, const QString& line) {
    const QString verb = line.section(QLatin1Char(' '), 0, 0);
    const QString rest = line.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("select")) {
        select_videos(window, rest.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    } else if (verb == QLatin1String("click")) {
        auto* button = qobject_cast<QAbstractButton*>(window.attribute_widget(rest));
        if (!button) return print_event("error", {{"text", utf8(QStringLiteral("no button ") + rest)}});
        // A button hidden by its own (not by a tab in the back) or disabled cannot be clicked.
        if (!button->isEnabled() || button->isHidden())
            return print_event("error", {{"text", utf8(QStringLiteral("the button ") + rest + QStringLiteral(" cannot be clicked"))}});
        button->click();
    } else if (verb == QLatin1String("answer")) {
        boxes.queue_answer(rest);
    } else if (verb == QLatin1String("widget")) {
        QWidget* widget = window.attribute_widget(rest);
        if (!widget) return print_event("error", {{"text", utf8(QStringLiteral("no widget ") + rest)}});
        print_event("widget", {{"name", utf8(rest)},
                               {"text", utf8(widget_text(widget))},
                               {"visible", widget->isVisibleTo(&window)},
                               {"hidden", widget->isHidden()},
                               {"enabled", widget->isEnabled()}});
    } else if (verb == QLatin1String("cells")) {
        print_event("cells", language_cells(window, rest.trimmed()));
    } else if (verb == QLatin1String("echo")) {
        print_event("echo", {{"text", utf8(rest)}});
    } else if (verb == QLatin1String("quit")) {
        // As the program's own close goes: the application quits through a posted event, after what
        // the worker had already posted to the window.
        window.close();
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    } else {
        print_event("error", {{"text", utf8(QStringLiteral("unknown command ") + line)}});
    }
}

int run(int argc, char** argv) {
    uptime();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    vorlenta::testing::add_runner_options(parser);
    parser.process(app);
    const QString state_root = parser.value(QStringLiteral("state-root"));
    if (state_root.isEmpty()) {
        std::fprintf(stderr, "window_runner: --state-root is required\n");
        return 2;
    }
    vorlenta::testing::export_runner_keys(parser);
    const QString source_dir = vorlenta::testing::source_path();
    auto diagnostics = std::make_unique<vorlenta::DiagnosticsManager>(state_root, QStringLiteral("0.8.74"), source_dir);
    diagnostics->install_exception_hooks();
    const auto sink = std::make_shared<WindowLogSink>();
    vorlenta::root_logger().add_sink(sink);

    const vorlenta::browser::BrowserWorkerOptions browser_options =
        vorlenta::testing::runner_browser_options(parser, QStringLiteral("window_runner_private"), true);
    const vorlenta::metadata::ProviderEndpoints endpoints = vorlenta::testing::runner_provider_endpoints(parser);
    vorlenta::MainWindowOptions options;
    options.worker_stop_wait_ms = 20000;
    options.browser_workers = [browser_options, endpoints](const QString& folder) -> vorlenta::browser::BrowserWorkerInterface* {
        vorlenta::browser::BrowserWorkerOptions worker_options = browser_options;
        worker_options.handlers = vorlenta::program_worker_handlers(endpoints);
        return new vorlenta::browser::BrowserWorker(folder, std::move(worker_options));
    };
    options.openai_api_host = endpoints.openai_api_host;
    options.openai_http_client = endpoints.http_client;
    options.provider_keys.anthropic_api_root = endpoints.anthropic_api_root;
    options.provider_keys.gemini_api_root = endpoints.gemini_api_root;
    options.provider_keys.http_client = endpoints.http_client;
    // Folders and files the window would open on the desktop are only told.
    options.shell.open_folder = [](const QString& folder) { print_event("shell", {{"open_folder", utf8(folder)}}); };
    options.shell.show_file = [](const QString& file) { print_event("shell", {{"show_file", utf8(file)}}); };

    int exit_code = 0;
    {
        MainWindow window(source_dir, *diagnostics, state_root, std::move(options));
        window.resize(1400, 1000);
        window.show();
        BoxWatcher boxes;
        StatusWatcher statuses(window);
        statuses.look();
        print_event("ready");

        // Command lines from stdin, handled one by one on the GUI thread; the reader never ends on its
        // own, the process does.
        QObject receiver;
        std::thread reader = vorlenta::start_thread(QStringLiteral("WindowRunnerInput"), [&receiver, &window, &boxes] {
            std::string text;
            while (std::getline(std::cin, text)) {
                const QString line = QString::fromUtf8(text).trimmed();
                if (line.isEmpty()) continue;
                QMetaObject::invokeMethod(&receiver, [&window, &boxes, line] { handle(window, boxes, line); }, Qt::QueuedConnection);
            }
        });
        reader.detach();

        const double timeout = vorlenta::testing::runner_timeout_seconds(parser, 600.0);
        QTimer::singleShot(static_cast<int>(timeout * 1000), &receiver, [&exit_code] {
            exit_code = 3;
            QCoreApplication::exit(3);
        });
        app.exec();
        statuses.look();
        if (exit_code == 3) window.close();
    }
    vorlenta::root_logger().remove_sink(sink);
    diagnostics->shutdown();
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
