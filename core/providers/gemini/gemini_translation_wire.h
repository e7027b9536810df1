#pragma once
// The Gemini client's fixed vocabulary: the offered models, the API root, the error family, the
// token usage record, the transport with its default HTTPS implementation and the mapping of HTTP
// failures, and the readers of a generateContent answer (its text, the JSON object in that text, its
// usage) beside the exact-segment answer schema. Everything here keeps no state; the readers are
// pure and may run on any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/base/json_text.h"
#include "core/net/http_client.h"
#include "core/translation/translation_engine.h"

namespace vorlenta::gemini {

// ---- Constants ------------------------------------------------------------------------------------

inline const QStringList GEMINI_MODELS{"gemini-3.5-flash-lite", "gemini-3.5-flash"};
inline const QString GEMINI_DEFAULT_MODEL = QStringLiteral("gemini-3.5-flash-lite");
// The model of the repairs in the metadata quality second pass.
inline const QString GEMINI_QUALITY_MODEL = QStringLiteral("gemini-3.5-flash");
inline const QString GEMINI_API_HOST = QStringLiteral("generativelanguage.googleapis.com");
// "https://" + the API host + "/v1beta/models"; a request appends "/", the model and ":generateContent".
QString gemini_api_root(const QString& api_host = GEMINI_API_HOST);
inline const QString GEMINI_API_ROOT = QStringLiteral("https://generativelanguage.googleapis.com/v1beta/models");

// ---- Error kinds ------------------------------------------------------------------------------------

// Every Gemini failure no narrower kind names; also the failures of the client's operations.
class GeminiTranslationError : public TranslationError {
public:
    using TranslationError::TranslationError;
};

// HTTP 408, 409, 425, 5xx and failures below HTTP: the same request may pass later.
class GeminiTransientError : public GeminiTranslationError {
public:
    using GeminiTranslationError::GeminiTranslationError;
};

// HTTP 429.
class GeminiRateLimitError : public GeminiTransientError {
public:
    using GeminiTransientError::GeminiTransientError;
};

// The answer text holds no JSON object.
class GeminiStructuredOutputError : public GeminiTransientError {
public:
    using GeminiTransientError::GeminiTransientError;
};

// HTTP 401 and 403.
class GeminiAuthError : public GeminiTranslationError {
public:
    using GeminiTranslationError::GeminiTranslationError;
};

// The user stopped the work; always "Перевод остановлен пользователем.".
class GeminiCancelledError : public GeminiTranslationError {
public:
    using GeminiTranslationError::GeminiTranslationError;
};

// Raised by the callers when a Gemini title or description fails the source-copy check.
class GeminiTranslationQualityError : public GeminiTranslationError {
public:
    using GeminiTranslationError::GeminiTranslationError;
};

// ---- Records and shapes ------------------------------------------------------------------------------

struct GeminiUsage {
    qint64 input_tokens = 0;   // promptTokenCount
    qint64 output_tokens = 0;  // candidatesTokenCount
    qint64 total_tokens = 0;   // totalTokenCount, as the provider sends it
    friend bool operator==(const GeminiUsage&, const GeminiUsage&) = default;
};

// One POST: URL, headers, body, timeout (bounding the connection and each wait for data). Returns the
// answer's JSON object or throws the Gemini error kinds. A transport that can outlive its caller owns
// what it captures.
using GeminiTransport =
    std::function<Json(const QString& url, const HttpHeaders& headers, const QByteArray& body, double timeout)>;
using GeminiUsageCallback = std::function<void(const QString& model, const GeminiUsage& usage)>;

// ---- Wire helpers --------------------------------------------------------------------------------------

// The HTTP client the default transport sends through when none is given: the system's trust store.
std::shared_ptr<const HttpClient> default_gemini_http_client();

// One HTTPS POST. An error status fails as GeminiAuthError (401, 403), GeminiRateLimitError (429),
// GeminiTransientError (408, 409, 425, 5xx) or GeminiTranslationError, with the error detail masked
// by redact_sensitive_text; a failure below HTTP as GeminiTransientError; an answer that is not a
// JSON object as GeminiTranslationError.
Json _default_transport(const HttpClient& http, const QString& url, const HttpHeaders& headers, const QByteArray& body,
                        double timeout);
GeminiTransport default_transport(std::shared_ptr<const HttpClient> http = default_gemini_http_client());

// The detail of a failed answer: "status: message" of its JSON error object (the message alone when
// it has no status), else the reason phrase. Never fails.
QString _decode_error(const HttpResponse& failure);

// The string texts of every candidate's content parts, joined and trimmed; possibly empty.
QString _extract_text(const Json& answer);

// The first JSON object in an answer text (out of a ```json fence, else the span from the first "{"
// to the last "}"). Throws GeminiStructuredOutputError when there is none.
Json _parse_json_object_text(const QString& text);

// The counts of the answer's usageMetadata; zeros without one. Throws GeminiTranslationError for a
// count that is no number.
GeminiUsage _usage_from_payload(const Json& answer);

// A strict object schema: `type` object, the properties, the required names, no other member.
Json _strict_object_schema(Json properties, Json required);

// An object schema with exactly the required string members "s0" ... "s<count - 1>", nothing else.
Json _exact_segment_schema(qint64 count);

}  // namespace vorlenta::gemini
