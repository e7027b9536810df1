/*
 * Builds the switches and private folders for a test browser and runs one chromium as a direct
 * child process. start() assembles the environment and argument list, spawns the program with its
 * output going to a log file, then polls until a DevTools port and browser path are known. Later
 * calls depend on the process id and reaped flag it stores: is_running() is the single place that
 * collects the exit status, and wait_for_exit(), stop() and the destructor all go through it.
 */
#include "tests/support/chromium_launcher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/base/json_text.h"
#include "core/net/http_client.h"
#include "tests/support/https_fixture_server.h"

extern char** environ;

namespace vorlenta::testing {

QString find_chromium() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

bool running_as_root() { return ::geteuid() == 0; }

QStringList chromium_test_arguments(const HttpsFixtureServer* server) {
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--disable-quic"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync")};
    if (server) {
        arguments << QStringLiteral("--host-resolver-rules=%1").arg(server->host_resolver_rules())
                  << QStringLiteral("--ignore-certificate-errors-spki-list=%1").arg(server->spki_sha256_base64());
    }
    // Chromium refuses to start as root with its sandbox on.
    if (running_as_root()) arguments << QStringLiteral("--no-sandbox");
    return arguments;
}

std::vector<std::pair<QString, QString>> private_browser_environment(const QString& root) {
    const QDir base(root);
    std::vector<std::pair<QString, QString>> variables{
        {QStringLiteral("HOME"), base.filePath(QStringLiteral("home"))},
        {QStringLiteral("TMPDIR"), base.filePath(QStringLiteral("tmp"))},
        {QStringLiteral("XDG_CONFIG_HOME"), base.filePath(QStringLiteral("home/.config"))},
        {QStringLiteral("XDG_CACHE_HOME"), base.filePath(QStringLiteral("home/.cache"))},
        {QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral("home/.local/share"))},
        {QStringLiteral("XDG_RUNTIME_DIR"), base.filePath(QStringLiteral("runtime"))},
    };
    for (const auto& [name, path] : variables) QDir().mkpath(path);
    // The XDG convention wants the runtime folder open to its owner alone, so the mode is set
    // after mkpath, which applies the default one.
    QFile::setPermissions(base.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return variables;
}

// Without a running child this returns at once. Otherwise it can block for about 6 s: 1 s after
// SIGTERM and up to 5 s after SIGKILL.
ChromiumProcess::~ChromiumProcess() { stop(1000); }

void ChromiumProcess::start(const ChromiumOptions& options) {
    const QString executable = options.executable.isEmpty() ? find_chromium() : options.executable;
    if (executable.isEmpty()) throw std::runtime_error("chromium was not found on PATH");
    if (options.private_root.isEmpty()) throw std::runtime_error("ChromiumOptions::private_root is required");
    user_data_dir_ = options.user_data_dir.isEmpty() ? QDir(options.private_root).filePath(QStringLiteral("profile"))
                                                    : options.user_data_dir;
    QDir().mkpath(user_data_dir_);
    // A profile used before may still hold this file. Left in place, the loop below would take the
    // old run's port for the new one.
    QFile::remove(QDir(user_data_dir_).filePath(QStringLiteral("DevToolsActivePort")));
    log_path_ = QDir(options.private_root).filePath(QStringLiteral("chromium-%1.log").arg(QDateTime::currentMSecsSinceEpoch()));

    QStringList arguments = options.arguments;
    arguments << QStringLiteral("--remote-debugging-port=%1").arg(options.debugging_port)
              << QStringLiteral("--user-data-dir=%1").arg(user_data_dir_) << options.start_url;

    // Environment: ours with the private folders.
    std::vector<std::string> env_text;
    // This call also creates the folders, and with them the private root, which must exist before
    // the spawn opens the log there.
    const auto overrides = private_browser_environment(options.private_root);
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        // An inherited variable is dropped when an override has its name, so each override appears
        // once: HOME=/root goes and HOME=<private_root>/home is added below.
        for (const auto& [key, value] : overrides) replaced = replaced || key.toStdString() == name;
        if (!replaced) env_text.push_back(text);
    }
    for (const auto& [key, value] : overrides) env_text.push_back(key.toStdString() + "=" + value.toStdString());
    std::vector<char*> envp;
    // Pointers are taken only once env_text is complete, since a later push_back could move the
    // strings. The same holds for argv_text, and both must outlive the spawn call.
    for (auto& text : env_text) envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_text{executable.toStdString()};
    for (const auto& argument : arguments) argv_text.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = log_path_.toStdString();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // File actions run in the order they were added, so descriptor 1 is already the log when 2
    // becomes its copy. Errors and normal output share one file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv_text[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so strerror gets rc and not errno.
    if (rc != 0) throw std::runtime_error("cannot start " + argv_text[0] + ": " + std::strerror(rc));
    pid_ = pid;
    reaped_ = false;

    // Line 1 of DevToolsActivePort is the port, line 2 the browser's DevTools path. Chromium writes
    // the file only for a port it picked; a given port is asked for its version instead.
    const QString port_file = QDir(user_data_dir_).filePath(QStringLiteral("DevToolsActivePort"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.start_timeout_ms);
    for (;;) {
        if (options.debugging_port > 0) {
            try {
                HttpRequest request;
                request.url = QStringLiteral("http://127.0.0.1:%1/json/version").arg(options.debugging_port);
                // Short limits keep a stalled request from holding up the exit and deadline checks
                // further down.
                request.timeouts.connect_seconds = 1;
                request.timeouts.total_seconds = 2;
                const HttpResponse response = HttpClient().send(request);
                const QString websocket = QString::fromStdString(
                    Json::parse(response.body.toStdString(), nullptr, false).value("webSocketDebuggerUrl", std::string()));
                if (response.status == 200 && !websocket.isEmpty()) {
                    port_ = options.debugging_port;
                    browser_path_ = QUrl(websocket).path();
                    return;
                }
            } catch (const HttpError&) {
            }
        }
        QFile file(port_file);
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = file.readAll().split('\n');
            // The file may be seen half written. "41233\n" splits into "41233" and an empty second
            // part, so polling goes on until the path is there too.
            if (lines.size() >= 2 && lines[0].trimmed().toInt() > 0 && !lines[1].trimmed().isEmpty()) {
                port_ = lines[0].trimmed().toInt();
                browser_path_ = QString::fromUtf8(lines[1].trimmed());
                return;
            }
        }
        // Checked after the port attempts, so that an early exit is reported at once with the
        // log's tail. The number is the raw wait status: exit code 1 shows as 256 on Linux.
        if (!is_running())
            throw std::runtime_error("chromium exited at start (status " + std::to_string(status_) + "):\n" +
                                     log_text().right(3000).toStdString());
        if (std::chrono::steady_clock::now() >= deadline) {
            // The child is ended before the throw, so a failed start leaves no browser running.
            stop(500);
            throw std::runtime_error("chromium wrote no DevToolsActivePort in time:\n" + log_text().right(3000).toStdString());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool ChromiumProcess::is_running() {
    // Both guards protect waitpid: a pid of -1 would collect any child of the test process, and a
    // reaped pid may already belong to another process.
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    const pid_t r = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    // A result of 0 means still running. An error counts as ended too, with status 0, so that
    // waiting loops finish.
    if (r == static_cast<pid_t>(pid_) || r < 0) {
        reaped_ = true;
        status_ = status;
        return false;
    }
    return true;
}

bool ChromiumProcess::wait_for_exit(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The state is tested before the time, so a timeout of 0 still makes one check and reaps a
    // child that has ended.
    while (is_running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void ChromiumProcess::stop(int grace_ms) {
    // This check also keeps a signal from going to a pid that was already reaped.
    if (!is_running()) return;
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    if (!wait_for_exit(grace_ms)) {
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        // SIGKILL ends the process but does not reap it; this wait collects it, so no zombie stays
        // behind.
        wait_for_exit(5000);
    }
}

QString ChromiumProcess::log_text() const {
    QFile file(log_path_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace vorlenta::testing
