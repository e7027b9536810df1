#pragma once
// A scriptable HTTP(S) server on 127.0.0.1 for tests.
//
// Each test queues the answers it wants (status, headers, body, delays, chunked event streams, slow
// bodies, dropped connections) and afterwards reads what the client sent: every request is recorded
// with its method, path, query, headers and body. The server picks a free port, serves every
// connection on a thread of its own, and stops by itself when it is destroyed (or, should a test
// hang, when its lifetime runs out).
//
//     LoopbackHttpServer server;
//     server.enqueue(ScriptedResponse::json(200, Json::array({1, 2})));
//     client.send({.method = "GET", .url = server.url("/v1/items?page=2")});
//     EXPECT_EQ(server.requests().at(0).query_value("page"), "2");

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/net/http_client.h"

namespace vorlenta::testing {

// One request as the server received it.
struct RecordedRequest {
    std::string method{};
    std::string target{};  // as sent: path and query
    std::string path{};    // percent-encoded, as sent
    std::string query{};   // raw query without "?"
    std::string http_version{};
    HttpHeaders headers{};
    QByteArray body{};
    int connection = 0;  // number of the connection that carried it (from 1)

    QString header(const std::string& name) const { return headers.text(name); }
    // Decoded "key=value" pairs of the query / of a form-encoded body ("+" is a space).
    std::vector<std::pair<QString, QString>> query_items() const;
    std::vector<std::pair<QString, QString>> form_items() const;
    // The first value of that key, or an empty text.
    QString query_value(const QString& key) const;
    QString form_value(const QString& key) const;
    QString body_text() const { return QString::fromUtf8(body); }
};

// Percent-decoding of one form or query component ("+" becomes a space).
QString form_decode(std::string_view component);

struct StreamChunk {
    QByteArray data{};
    double delay_seconds = 0.0;  // pause before this chunk is sent
};

// One scripted answer.
struct ScriptedResponse {
    enum class Drop {
        None,
        BeforeResponse,  // close the connection without sending anything
        AfterHeaders,    // send status line and headers, then close
        MidBody,         // send `drop_after` body bytes (or chunks of a chunked answer), then close
    };

    int status = 200;
    std::string reason{};  // default: the usual phrase of the status
    std::vector<std::pair<std::string, std::string>> headers{};
    QByteArray body{};
    double delay_seconds = 0.0;  // pause before anything is sent
    // Slow body: sent in pieces of `piece_bytes` with `piece_delay_seconds` before each piece.
    size_t piece_bytes = 0;
    double piece_delay_seconds = 0.0;
    // Chunked transfer encoding: `chunks` are sent one by one instead of `body`.
    bool chunked = false;
    std::vector<StreamChunk> chunks{};
    Drop drop = Drop::None;
    size_t drop_after = 0;
    bool close_connection = false;  // "Connection: close" and close after the answer

    static ScriptedResponse text(int status, const QByteArray& body,
                                 const std::string& content_type = "text/plain; charset=utf-8");
    static ScriptedResponse json(int status, const Json& value);
    // A text/event-stream answer sent with chunked encoding, one chunk per piece, with
    // `delay_between_seconds` before every piece but the first.
    static ScriptedResponse event_stream(const std::vector<QByteArray>& pieces, double delay_between_seconds = 0.0);
    // "data: <payload>\n\n" for each payload.
    static QByteArray sse_event(const QByteArray& data, const QByteArray& event = {});
    static ScriptedResponse dropped();

    ScriptedResponse& with_header(const std::string& name, const std::string& value);
    ScriptedResponse& with_delay(double seconds);
    ScriptedResponse& with_slow_body(size_t bytes_per_piece, double delay_per_piece_seconds);
    ScriptedResponse& with_drop(Drop where, size_t after = 0);
};

// Certificate chain and private key (PEM files) of an HTTPS server.
struct TlsIdentity {
    QString certificate_chain_pem_path{};
    QString private_key_pem_path{};
};

struct LoopbackServerOptions {
    std::optional<TlsIdentity> tls{};
    // The server stops accepting and closes its connections after this long.
    double max_lifetime_seconds = 300.0;
};

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(LoopbackServerOptions options = {});  // throws std::runtime_error
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return port_; }
    bool is_tls() const { return options_.tls.has_value(); }
    // "http://127.0.0.1:PORT" (or https), without a trailing slash.
    QString base_url() const;
    // The base address followed by `path_and_query` (which starts with "/").
    QString url(const QString& path_and_query) const;

    // Answers are used in the order they were queued, one per request.
    void enqueue(ScriptedResponse response);
    void enqueue(ScriptedResponse response, int times);
    // Answers requests when the queue is empty; without one such requests get HTTP 500 and count as
    // unexpected.
    void set_handler(std::function<ScriptedResponse(const RecordedRequest&)> handler);

    std::vector<RecordedRequest> requests() const;
    size_t request_count() const;
    size_t unexpected_request_count() const;
    size_t pending_response_count() const;
    int connection_count() const { return connections_.load(); }
    // Waits until at least `count` requests were received.
    bool wait_for_requests(size_t count, double timeout_seconds = 5.0) const;

    void stop();

private:
    class Connection;
    void accept_loop();
    void serve(std::shared_ptr<Connection> connection, int number);
    ScriptedResponse next_response(const RecordedRequest& request);
    bool pause(double seconds);  // false when the server stops during the pause
    bool stopping() const { return stopping_.load(); }

    LoopbackServerOptions options_;
    int listen_fd_ = -1;
    int port_ = 0;
    void* tls_context_ = nullptr;  // SSL_CTX*
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<ScriptedResponse> queue_;
    std::function<ScriptedResponse(const RecordedRequest&)> handler_;
    std::vector<RecordedRequest> requests_;
    size_t unexpected_ = 0;
    std::vector<std::thread> workers_;
    std::vector<std::shared_ptr<Connection>> open_connections_;
};

}  // namespace vorlenta::testing
