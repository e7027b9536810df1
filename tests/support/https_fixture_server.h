#pragma once
// An HTTPS server on 127.0.0.1 for browser tests: serves the pages of a fixture folder under the
// real host names (chromium maps them here with --host-resolver-rules), plus scenario state that
// the test changes between steps and routes the test answers itself.
//
//     HttpsFixtureServer server({.root_dir = fixtures_dir("playwright")});
//     server.start();
//     chromium gets: server.host_resolver_rules() and server.spki_sha256_base64()
//     page->goto_url(server.url("/shadow.html", "studio.youtube.com"));   // https://studio.youtube.com/shadow.html
//     server.set_state("login", "done");                                   // the next poll of the page sees it
//
// Built-in paths:
//   GET  /__fixture/state            the scenario state as a JSON object of strings
//   POST /__fixture/state            a JSON object merged into the state (pages advance a scenario)
//   GET  /__fixture/echo?...          the request (method, host, path, query, headers) as JSON
//   GET  /favicon.ico                 204 unless the folder has one (no console noise)
// Files: "/" serves index.html; .html files have "{{state:NAME}}" replaced by the state's value.
// Paths that leave the folder are refused (404). Each connection runs on a thread of its own
// (HTTP/1.1 with keep-alive); stop() (or the destructor) ends them all.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "tests/support/test_ca.h"

namespace vorlenta::testing {

// The host names the product opens; all of them resolve to the fixture server in tests.
QStringList default_fixture_host_names();

struct FixtureRequest {
    QString method;
    QString host;   // the Host header without the port
    QString path;   // decoded, without the query
    QString query;  // raw, without '?'
    std::map<QString, QString> headers;  // names in lower case
    QByteArray body;

    QString header(const QString& name) const;
    std::optional<QString> query_value(const QString& name) const;
};

struct FixtureResponse {
    int status = 200;
    QByteArray content_type = "text/html; charset=utf-8";
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    int delay_ms = 0;  // wait before answering (late-arriving resources)

    static FixtureResponse html(const QString& text, int status = 200);
    static FixtureResponse json(const QByteArray& json_text, int status = 200);
    static FixtureResponse download(const QByteArray& content, const QString& filename);
};

using FixtureHandler = std::function<FixtureResponse(const FixtureRequest&)>;

struct FixtureServerOptions {
    QString root_dir;                                  // folder of pages; empty: no files
    QStringList host_names = default_fixture_host_names();
};

class HttpsFixtureServer {
public:
    explicit HttpsFixtureServer(FixtureServerOptions options = {});
    ~HttpsFixtureServer();
    HttpsFixtureServer(const HttpsFixtureServer&) = delete;
    HttpsFixtureServer& operator=(const HttpsFixtureServer&) = delete;

    // Makes the CA and the certificate, binds a free port and starts serving; throws std::runtime_error.
    void start();
    void stop();
    quint16 port() const { return port_; }

    // "https://HOST/path" for a mapped host name (port 443 is mapped onto ours), or
    // "https://127.0.0.1:PORT/path" for the address itself.
    QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;
    // --host-resolver-rules value: "MAP name 127.0.0.1:PORT" for each host name.
    QString host_resolver_rules() const;
    // For --ignore-certificate-errors-spki-list: the server certificate's SPKI hash.
    QString spki_sha256_base64() const;
    const TestCertificateAuthority& certificate_authority() const { return *ca_; }
    const ServerCertificate& certificate() const { return certificate_; }

    // Scenario state (thread-safe).
    void set_state(const QString& name, const QString& value);
    QString state(const QString& name) const;
    std::map<QString, QString> state() const;
    // A handler for one path (any host unless `host` is given); it wins over files.
    void route(const QString& path, FixtureHandler handler, const QString& host = {});
    std::vector<FixtureRequest> requests() const;
    // Requests for one path so far.
    int request_count(const QString& path) const;

private:
    struct Connection;
    void accept_loop();
    void serve(const std::shared_ptr<Connection>& connection);
    FixtureResponse respond(const FixtureRequest& request);
    FixtureResponse serve_file(const FixtureRequest& request) const;

    FixtureServerOptions options_;
    std::unique_ptr<TestCertificateAuthority> ca_;
    ServerCertificate certificate_;
    void* ssl_context_ = nullptr;
    int listen_fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Connection>> connections_;
    std::map<QString, QString> state_;
    std::map<std::pair<QString, QString>, FixtureHandler> routes_;  // (host, path)
    std::vector<FixtureRequest> requests_;
};

}  // namespace vorlenta::testing
