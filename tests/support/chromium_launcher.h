#pragma once
// Debian's chromium for browser tests: the switches this machine needs, a private HOME, TMPDIR and
// XDG_* folders, the real host names mapped onto the fixture server, and a chromium started by the
// test itself with a DevTools port (the product's "attach over CDP" mode).
//
// Trusting the fixture server: chromium gets --ignore-certificate-errors-spki-list with the hash of
// the server certificate's public key. The alternative, an NSS database in the private HOME, needs
// certutil (another package) and a database per test; the SPKI list is one switch, scoped to this
// one key, and it is a test-only switch that comes from the test, never from product defaults.
//
// Browser tests run on Linux only: this file uses POSIX processes.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace vorlenta::testing {

class HttpsFixtureServer;

// "chromium" on PATH (absolute), or empty.
QString find_chromium();
bool running_as_root();

// The switches every test browser gets: headless and quiet (no GPU, QUIC, first-run, background
// traffic, component updates or sync), the host mapping and the certificate trust for `server`
// (when given), and --no-sandbox only when this process runs as root.
QStringList chromium_test_arguments(const HttpsFixtureServer* server);

// HOME, TMPDIR, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR inside `root`
// (made here), for the driver and the browsers: chromium writes outside its profile otherwise.
std::vector<std::pair<QString, QString>> private_browser_environment(const QString& root);

struct ChromiumOptions {
    QString executable;        // empty: find_chromium()
    QString private_root;      // HOME etc.; required
    QString user_data_dir;     // empty: <private_root>/profile
    QStringList arguments;     // e.g. chromium_test_arguments(&server)
    QString start_url = QStringLiteral("about:blank");
    // The DevTools port; 0: one the system picks (read back from DevToolsActivePort).
    int debugging_port = 0;
    int start_timeout_ms = 20000;
};

// A chromium with --remote-debugging-port (0 unless given); the port is read from DevToolsActivePort.
class ChromiumProcess {
public:
    ChromiumProcess() = default;
    ~ChromiumProcess();
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;

    // Starts chromium and waits for its DevTools port; throws std::runtime_error with chromium's
    // output when it exits first or the time passes.
    void start(const ChromiumOptions& options);
    // Ends chromium (SIGTERM, then SIGKILL after `grace_ms`) and waits for it.
    void stop(int grace_ms = 3000);
    // Waits up to `timeout_ms` for chromium to exit by itself; true when it has.
    bool wait_for_exit(int timeout_ms);
    bool is_running();

    int port() const { return port_; }
    QString endpoint_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString websocket_url() const { return QStringLiteral("ws://127.0.0.1:%1%2").arg(port_).arg(browser_path_); }
    long long process_id() const { return pid_; }
    QString user_data_dir() const { return user_data_dir_; }
    QString log_text() const;
    int exit_status() const { return status_; }

private:
    long long pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    int port_ = 0;
    QString browser_path_;
    QString user_data_dir_;
    QString log_path_;
};

}  // namespace vorlenta::testing
