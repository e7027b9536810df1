#pragma once
// Blocking HTTP(S) client on libcurl: one request in, one response out, with per-request time
// limits, a cancel check that aborts a running transfer, and a line reader for server-sent event
// streams. TLS peers are always verified; a CA bundle can be named for private authorities.
//
// A client holds only its options: any number of threads may send through one instance at once.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vorlenta {

// ---- Errors ---------------------------------------------------------------------------------------

// Base of every failure of a transfer. Messages name the method and the address without its query
// (queries can carry keys).
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No connection, a name that does not resolve, a connection reset or closed before the answer was
// complete.
class HttpConnectionError : public HttpError {
public:
    using HttpError::HttpError;
};

// The TLS handshake failed or the peer's certificate was not trusted.
class HttpTlsError : public HttpConnectionError {
public:
    using HttpConnectionError::HttpConnectionError;
};

// The connection, the whole transfer, or a wait for answer data took longer than allowed.
class HttpTimeoutError : public HttpError {
public:
    using HttpError::HttpError;
};

// The caller's cancel check answered true while the transfer ran.
class HttpCancelledError : public HttpError {
public:
    using HttpError::HttpError;
};

// An answer arrived with an error status (raised by HttpResponse::raise_for_status only).
class HttpStatusError : public HttpError {
public:
    HttpStatusError(int status, const std::string& message, QByteArray body)
        : HttpError(message), status_(status), body_(std::move(body)) {}
    int status() const { return status_; }
    const QByteArray& body() const { return body_; }

private:
    int status_;
    QByteArray body_;
};

// ---- Headers --------------------------------------------------------------------------------------

// Header fields in their order, with case-insensitive (ASCII) lookup of names.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields);

    // Adds a field (a name may occur more than once).
    void add(const std::string& name, const std::string& value);
    // Replaces every field of that name by one field.
    void set(const std::string& name, const std::string& value);
    void remove(const std::string& name);

    bool contains(const std::string& name) const;
    // The first value of that name.
    std::optional<std::string> value(const std::string& name) const;
    // The first value as text (UTF-8), or `fallback`.
    QString text(const std::string& name, const QString& fallback = {}) const;
    std::vector<std::string> values(const std::string& name) const;

    const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
    bool empty() const { return fields_.empty(); }
    size_t size() const { return fields_.size(); }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

bool header_name_equals(std::string_view a, std::string_view b);

// ---- Requests and responses -------------------------------------------------------------------------

struct HttpTimeouts {
    // Establishing the connection, TLS handshake included.
    double connect_seconds = 30.0;
    // The whole exchange; 0 means no limit.
    double total_seconds = 0.0;
    // Longest wait without any answer data (from the end of the request on); 0 means no limit.
    double idle_seconds = 0.0;

    // One time-out that bounds the connection and each wait for data, with no limit on the whole
    // exchange (a long answer that keeps coming is never cut).
    static HttpTimeouts each_wait(double seconds) { return {seconds, 0.0, seconds}; }
};

struct HttpRequest {
    std::string method = "GET";
    QString url{};
    HttpHeaders headers{};
    QByteArray body{};
    HttpTimeouts timeouts{};
    // Polled while the transfer runs (every few tens of milliseconds); true aborts it with
    // HttpCancelledError.
    std::function<bool()> cancelled{};
    // Follows redirects (at most 10); from an HTTPS address only to HTTPS addresses, a redirect to
    // plain HTTP raises HttpError.
    bool follow_redirects = false;
};

struct HttpResponse {
    int status = 0;
    QString reason{};
    HttpHeaders headers{};
    QByteArray body{};
    // The address that answered (differs from the request's after redirects).
    QString url{};

    bool ok() const { return status >= 200 && status < 300; }
    bool is_error() const { return status >= 400; }
    QString text() const { return QString::fromUtf8(body); }
    // Throws HttpStatusError for a status of 400 or more.
    void raise_for_status(const std::string& method = {}) const;
};

// ---- Event streams ----------------------------------------------------------------------------------

// Cuts a byte stream into lines: LF, CR LF and a lone CR each end a line (a CR at the end of one
// piece waits for the next piece to tell). Lines are decoded as UTF-8 without their terminator.
class LineReader {
public:
    // Feeds bytes; returns the lines completed by them.
    std::vector<QString> feed(std::string_view bytes);
    // The rest after the stream ended (an unterminated last line), if any.
    std::optional<QString> finish();

private:
    std::string pending_;
    bool pending_cr_ = false;
};

struct ServerSentEvent {
    QString event{};  // "message" when the stream names none
    QString data{};   // the data lines joined by "\n"
    QString id{};
};

// Assembles events from the lines of a text/event-stream: "field: value" lines, comments (":"),
// a blank line dispatches the event. An event without data lines is not dispatched.
class ServerSentEventParser {
public:
    std::optional<ServerSentEvent> feed_line(const QString& line);
    // Dispatches a last event that the stream did not end with a blank line.
    std::optional<ServerSentEvent> finish();

private:
    QString event_;
    QStringList data_;
    bool has_data_ = false;
    QString last_id_;
};

// ---- Client -------------------------------------------------------------------------------------------

struct HttpClientOptions {
    // PEM file of the authorities to trust instead of the system's; empty: the system's store.
    QString ca_bundle_path{};
    // Sent when a request names no User-Agent.
    std::string user_agent = "VorlentaLocalizer";
};

class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});

    const HttpClientOptions& options() const { return options_; }

    // Sends the request and reads the whole answer. Any status is returned; transport failures
    // raise the errors above.
    HttpResponse send(const HttpRequest& request) const;

    // Sends the request and hands each line of a successful (2xx) answer's body to `on_line` as it
    // arrives; the returned response then has an empty body. An answer with another status is read
    // whole into the body and no line is handed on. An exception thrown by `on_line` aborts the
    // transfer and propagates.
    HttpResponse send_streaming(const HttpRequest& request, const std::function<void(const QString&)>& on_line) const;

private:
    HttpResponse perform(const HttpRequest& request, const std::function<void(const QString&)>* on_line) const;
    HttpClientOptions options_;
};

// Readable form of an address for messages: scheme, host, port and path, without query or fragment.
QString redacted_url(const QString& url);

// Form encoding of one value (UTF-8; letters, digits and "_.-~" stay, a space becomes "+", every
// other byte becomes %XX with upper-case hex digits).
QByteArray form_encode(const QString& value);
// "k1=v1&k2=v2" with both keys and values form-encoded.
QByteArray form_encode_pairs(const std::vector<std::pair<QString, QString>>& pairs);

}  // namespace vorlenta
