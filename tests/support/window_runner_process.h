#pragma once
// tests/helpers/window_runner (the program's real main window, offscreen, with real browser workers
// on Debian's chromium) in a child process on a state root, with the fixture site's host mapping and
// trust and, when given, the fake model server's addresses: command lines to its stdin and the JSON
// lines of what the window shows (log lines, message boxes, status lines) as they come.
//
//     WindowRunnerProcess window;
//     window.start({.state_root = root, .site = &site.server(), .model = &model, .openai_key = "sk-..."});
//     window.command("click connect_button");
//     ASSERT_TRUE(window.wait_for_log(QStringLiteral("Список видео загружен")));
//     window.command("answer Yes");

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/base/json_text.h"
#include "tests/support/json_lines_process.h"

namespace vorlenta::testing {

class HttpsFixtureServer;
class FakeModelServer;

struct WindowRunnerSettings {
    QString state_root;
    HttpsFixtureServer* site = nullptr;
    FakeModelServer* model = nullptr;
    QString openai_key{};
    QString anthropic_key{};
    // The hold of a clicked metadata publication; none: the product's.
    std::optional<double> metadata_publish_hold_seconds{};
    double timeout_seconds = 420.0;
};

// One message box as the window showed it.
struct ShownWindowBox {
    QString icon, title, text, informative, detailed;
};

class WindowRunnerProcess : public JsonLinesProcess {
public:
    // Starts the window and waits until it is shown; false when it is not.
    bool start(const WindowRunnerSettings& settings, int timeout_ms = 60000);
    // Sends one command line.
    void command(const QString& line) { send(line); }
    // Sends one command line and waits until the window has handled it.
    bool round_trip(const QString& line, int timeout_ms = 60000);
    // Closes the window as the user does and waits for the program to exit with 0.
    bool quit(int timeout_ms = 60000);

    // The lines of that event, in order.
    std::vector<Json> events(const char* event) const;
    // The window's log lines, without their times.
    QStringList log_lines() const;
    std::vector<ShownWindowBox> boxes() const;
    // The last text of that status line ("" when it was never printed).
    QString status(const QString& name) const;
    // Every text the status line had, in order.
    QStringList status_history(const QString& name) const;
    // The widget line the window printed for `widget NAME`, fetched now.
    Json widget(const QString& name, int timeout_ms = 30000);
    // The cells line for `cells CODE` ({"metadata", "captions"}: the texts shown), fetched now.
    Json cells(const QString& code, int timeout_ms = 30000);
    // The text of the last box shown, as it reads now (its later changes included).
    QString last_box_text() const;

    bool wait_for_log(const QString& fragment, int count = 1, int timeout_ms = 180000);
    bool wait_for_boxes(int count, int timeout_ms = 180000);
    bool wait_for_status(const QString& name, const QString& text, int timeout_ms = 180000);
    // The log and the boxes so far, for a failure message.
    std::string transcript() const;

private:
    int echoes_ = 0;
};

}  // namespace vorlenta::testing
