#pragma once
// The three exchanges of the OpenAI client with the Responses API, as replaceable functions, their
// default HTTPS implementations, and the reader of the output text of an answer.
//
// Contract of every transport, default or replacement: it returns the JSON object of a successful
// (2xx) answer; an HTTP error answer leaves through _raise_openai_http_error; a failure without an
// answer leaves as OpenAITransientError without a status; it may run on any thread. A transport
// that can outlive its caller (every one the client runs on its "openai-http" threads) owns what it
// captures.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include "core/base/json_text.h"
#include "core/net/http_client.h"

namespace vorlenta::openai {

// Creates a response: POST of `body` to `url`.
using Transport =
    std::function<Json(const QString& url, const HttpHeaders& headers, const QByteArray& body, double timeout)>;
// Fetches a background response: GET of `url`.
using RetrieveTransport = std::function<Json(const QString& url, const HttpHeaders& headers, double timeout)>;
// Cancels a background response: POST of {} to `url`; the answer may be an empty object.
using CancelTransport = std::function<Json(const QString& url, const HttpHeaders& headers, double timeout)>;

// The HTTP client the default transports send through when none is given: the system's trust store.
std::shared_ptr<const HttpClient> default_openai_http_client();

// One HTTPS exchange each. `timeout` bounds the connection and every wait for answer data, not the
// exchange as a whole.
Json _default_transport(const HttpClient& http, const QString& url, const HttpHeaders& headers, const QByteArray& body,
                        double timeout);
Json _default_retrieve_transport(const HttpClient& http, const QString& url, const HttpHeaders& headers, double timeout);
Json _default_cancel_transport(const HttpClient& http, const QString& url, const HttpHeaders& headers, double timeout);

// The defaults as transport functions that keep `http` alive as long as they live.
Transport default_transport(std::shared_ptr<const HttpClient> http = default_openai_http_client());
RetrieveTransport default_retrieve_transport(std::shared_ptr<const HttpClient> http = default_openai_http_client());
CancelTransport default_cancel_transport(std::shared_ptr<const HttpClient> http = default_openai_http_client());

// The output text of an answer: its "output_text" trimmed when that is non-blank text, else the
// "text" of every "output_text"/"text" content part of the "output" items, joined and trimmed.
// Empty when there is none; never raises.
QString _extract_response_text(const Json& answer);

}  // namespace vorlenta::openai
