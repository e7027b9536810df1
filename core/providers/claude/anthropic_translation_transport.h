#pragma once
// The lowest layer of the Claude client: one HTTP exchange with the Anthropic API, the assembly of
// a streamed answer into the message a non-streamed call returns, and three readers of a message
// (its text, the JSON object inside the text, the size of a JSON schema).
//
// A request is read as an event stream exactly when it has a non-empty body and its Accept header is
// "text/event-stream"; everything else is read as one JSON body, so nothing above this layer needs to
// know whether an answer was streamed. Failures leave as the Claude error kinds. The transport keeps
// no state and takes no lock, so any number of calls may run at once; a call that may outlive its
// caller owns everything it uses.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/base/json_text.h"
#include "core/net/http_client.h"

namespace vorlenta::anthropic {

// True once the user has stopped the work.
using AnthropicCancelCheck = std::function<bool()>;

// The usage that a stream's events have reported so far, merged: noted by the thread that reads the
// stream, read by the client that stops it, so that a stopped stream still books what was billed.
// Safe from any thread.
class AnthropicStreamUsage {
public:
    void merge(const Json& usage);
    // The merged usage object; empty until an event reports usage.
    Json reported() const;
    void clear();

private:
    mutable std::mutex mutex_;
    Json usage_ = Json::object();
};

// What one exchange is read under: the cancel check, asked once per line of a stream, and the record
// in which the stream notes the usage its events report as they arrive (none: nothing is noted). A
// plain cancel check converts to a watch without a record, and a watch serves as a cancel check.
struct AnthropicStreamWatch {
    AnthropicStreamWatch() = default;
    AnthropicStreamWatch(AnthropicCancelCheck check, std::shared_ptr<AnthropicStreamUsage> record = {})
        : cancelled(std::move(check)), usage(std::move(record)) {}
    bool operator()() const { return cancelled && cancelled(); }

    AnthropicCancelCheck cancelled{};
    std::shared_ptr<AnthropicStreamUsage> usage{};
};

// One exchange: method, absolute URL, headers, body (none for a request without one), read timeout
// in seconds (bounding the connection and each wait for data, not the whole exchange), and the watch
// a stream is read under. Returns the answer's JSON object; throws the Claude error kinds.
using AnthropicTransport =
    std::function<Json(const QString& method, const QString& url, const HttpHeaders& headers,
                       const std::optional<QByteArray>& body, double read_timeout, const AnthropicStreamWatch& watch)>;

// The HTTP client the default transport sends through when none is given: the system's trust store.
std::shared_ptr<const HttpClient> default_anthropic_http_client();

Json _default_transport(const HttpClient& http, const QString& method, const QString& url, const HttpHeaders& headers,
                        const std::optional<QByteArray>& body, double read_timeout,
                        const AnthropicStreamWatch& watch = {});
// The default as a transport function that keeps `http` alive as long as it lives.
AnthropicTransport default_transport(std::shared_ptr<const HttpClient> http = default_anthropic_http_client());

// Builds the message of a Messages API event stream, one line at a time. Lines come with or without
// their line end. The cancel check runs once per line, before the line is handled; the usage of each
// event that reports some is merged into `usage` (when given) as soon as the event is handled.
class SseMessageAssembler {
public:
    explicit SseMessageAssembler(AnthropicCancelCheck cancelled = {}, std::shared_ptr<AnthropicStreamUsage> usage = {});

    // Handles one line; false once the blank line that ends `message_stop` has been handled, after
    // which no further line is to be read. Throws AnthropicCancelledError, the kinds of a stream
    // `error` event, and AnthropicMalformedResponseError for event data that is not JSON.
    bool feed_line(QStringView line);
    bool feed_line(const QByteArray& line);  // UTF-8, invalid bytes replaced
    // Dispatches a last event without its closing blank line and returns the message. Throws
    // AnthropicMalformedResponseError when no message arrived and AnthropicIncompleteResponseError
    // when the stream ended before the message was complete.
    Json finish();

private:
    void dispatch();
    Json& block_at(qint64 index);
    void note_usage(const Json& update);

    AnthropicCancelCheck cancelled_;
    std::shared_ptr<AnthropicStreamUsage> reported_;
    Json message_ = Json::object();
    std::map<qint64, Json> blocks_;
    Json usage_ = Json::object();
    std::string data_;  // the current event's data lines, joined by LF
    bool has_data_ = false;
    QString event_;
    bool finished_ = false;
};

// The message of a stream's lines (text or UTF-8 bytes), read no further than `message_stop`.
Json assemble_message_from_sse(const std::vector<QString>& lines, const AnthropicCancelCheck& cancelled = {});
Json assemble_message_from_sse(const std::vector<QByteArray>& lines, const AnthropicCancelCheck& cancelled = {});

// The message's answer text: its "text" blocks joined and trimmed; other blocks are skipped.
QString _extract_text(const Json& message);

// The first JSON object an answer text holds: the whole text (out of a ```json fence), else the span
// from its first "{" to its last "}"; none when neither is one. Gemini answers are read the same way.
std::optional<Json> json_object_in_answer_text(const QString& text);

// The JSON object in a model's answer text: the whole text (out of a ```json fence), else the span
// from the first "{" to the last "}". Throws AnthropicMalformedResponseError when neither is one.
Json _parse_json_object_text(const QString& text);

// The size of a JSON schema: the members of every object-valued "properties" at any depth.
qint64 _schema_property_count(const Json& schema);

}  // namespace vorlenta::anthropic
