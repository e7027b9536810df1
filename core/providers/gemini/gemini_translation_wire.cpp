/*
 * Carries one request to the Gemini API and reads what comes back. default_transport binds an HTTP
 * client into a callable; calling it sends the POST through _default_transport, which either
 * returns the answer's JSON object or throws an error whose type tells callers whether a later
 * retry makes sense. The remaining readers take that object apart into text, the JSON inside the
 * text, and token counts, while the schema builders shape what the model may answer. The only
 * state kept between calls is the shared default client.
 */
#include "core/providers/gemini/gemini_translation_wire.h"

#include "core/base/json_values.h"
#include "core/base/logging.h"
#include "core/base/text_utils.h"
#include "core/diagnostics/diagnostics_redaction.h"
#include "core/net/http_failure_text.h"
#include "core/providers/claude/anthropic_translation_transport.h"
#include "core/providers/openai/openai_translation_internal.h"

namespace vorlenta::gemini {

namespace {

using openai::detail::member;
using openai::detail::text_form_or_empty;

const QString kInvalidJson = QStringLiteral("Gemini API вернул некорректный JSON-ответ.");

// A usage count: an empty value is 0, numbers are truncated, texts hold a whole decimal number.
qint64 count_of(const Json& usage, const char* key) {
    const Json& value = member(usage, key);
    if (text_form_or_empty(value).isEmpty()) return 0;
    if (const std::optional<qint64> number = json_integer(value)) return *number;
    // A count that is present but unreadable fails the answer instead of being booked as 0.
    throw GeminiTranslationError(kInvalidJson);
}

}  // namespace

QString gemini_api_root(const QString& api_host) {
    return QStringLiteral("https://") + api_host + QStringLiteral("/v1beta/models");
}

std::shared_ptr<const HttpClient> default_gemini_http_client() {
    // Shared by every transport; each holds its own reference, so an exchange still running when the
    // process ends keeps its client.
    static const std::shared_ptr<const HttpClient> client = std::make_shared<const HttpClient>();
    return client;
}

QString _decode_error(const HttpResponse& failure) {
    try {
        // Decoding to QString first replaces malformed UTF-8, so the parser is handed well-formed
        // text. A body that is not JSON, such as a proxy's HTML page, ends in the catch below and
        // leaves the reason phrase.
        const Json body = parse_json_utf8(QString::fromUtf8(failure.body).toStdString());
        const Json& error = member(body, "error");
        if (error.is_object()) {
            const QString message = strip(text_form_or_empty(member(error, "message")));
            const QString status = strip(text_form_or_empty(member(error, "status")));
            if (!message.isEmpty() && !status.isEmpty()) return status + QStringLiteral(": ") + message;
            if (!message.isEmpty()) return message;
        }
    } catch (const JsonReadError&) {
    }
    return failure.reason;
}

Json _default_transport(const HttpClient& http, const QString& url, const HttpHeaders& headers, const QByteArray& body,
                        double timeout) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = headers;
    request.body = body;
    // The limit applies to each wait and not to the whole exchange, so a slow but steady answer
    // may take longer than the timeout in total.
    request.timeouts = HttpTimeouts::each_wait(timeout);
    HttpResponse response;
    try {
        response = http.send(request);
    } catch (const HttpError& error) {
        // The transfer library's words go to the log; the user gets the product's.
        VLOG_WARNING(area_logger("gemini"), "GEMINI TRANSFER FAILED | error=%s",
                     redact_sensitive_text(QString::fromUtf8(error.what())));
        // Thrown inside the handler so that std::current_exception still refers to the HttpError,
        // which travels along as the cause.
        throw GeminiTransientError(QStringLiteral("Временная ошибка соединения с Gemini API: ") +
                                       http_failure_text(error) + u'.',
                                   std::current_exception());
    }
    const int status = response.status;
    if (!response.ok()) {
        // Error bodies may echo a key or a token: the detail is masked before it reaches a message.
        const QString detail = redact_sensitive_text(_decode_error(response));
        const QString number = QString::number(status);
        // An authorization failure is not a transient kind, so a handler that retries transient
        // errors lets it pass through.
        if (status == 401 || status == 403) {
            throw GeminiAuthError(
                strip(QStringLiteral("Gemini API отклонил ключ или доступ (HTTP ") + number + QStringLiteral("). ") + detail));
        }
        // The rate-limit error derives from the transient one, so a caller that treats the two
        // differently must catch this one first.
        if (status == 429) {
            throw GeminiRateLimitError(
                strip(QStringLiteral("Gemini Free/API временно исчерпал квоту или лимит запросов (HTTP 429). ") + detail));
        }
        if (status == 408 || status == 409 || status == 425 || (status >= 500 && status <= 599)) {
            throw GeminiTransientError(
                strip(QStringLiteral("Временная ошибка Gemini API HTTP ") + number + QStringLiteral(". ") + detail));
        }
        // The detail can be empty; strip then removes the blank left after the full stop, giving
        // "Gemini API HTTP 400." for a bare 400.
        throw GeminiTranslationError(strip(QStringLiteral("Gemini API HTTP ") + number + QStringLiteral(". ") + detail));
    }
    Json answer;
    try {
        answer = parse_json_utf8(QString::fromUtf8(response.body).toStdString());
    } catch (const JsonReadError&) {
        // Unlike a missing object inside the model's text, a broken response body is not reported
        // as transient.
        throw GeminiTranslationError(kInvalidJson, std::current_exception());
    }
    if (!answer.is_object()) throw GeminiTranslationError(QStringLiteral("Gemini API вернул неожиданный тип ответа."));
    return answer;
}

GeminiTransport default_transport(std::shared_ptr<const HttpClient> http) {
    // The callable owns a share of the client, so the client lives as long as a copy of the
    // callable does.
    return [http = std::move(http)](const QString& url, const HttpHeaders& headers, const QByteArray& body,
                                    double timeout) { return _default_transport(*http, url, headers, body, timeout); };
}

// Pieces are joined in order with nothing between them, so JSON cut across parts becomes whole
// again: "{"a"" and ":1}" give "{"a":1}". Members of an unexpected shape are skipped, and an
// answer without text gives an empty string.
QString _extract_text(const Json& answer) {
    const Json& candidates = member(answer, "candidates");
    if (!candidates.is_array()) return {};
    std::string text;
    for (const Json& candidate : candidates) {
        const Json& content = member(candidate, "content");
        if (!content.is_object()) continue;
        const Json& parts = member(content, "parts");
        if (!parts.is_array()) continue;
        for (const Json& part : parts) {
            const Json& piece = member(part, "text");
            if (piece.is_string()) text += piece.get_ref<const std::string&>();
        }
    }
    return strip(from_utf8(text));
}

Json _parse_json_object_text(const QString& text) {
    if (auto object = anthropic::json_object_in_answer_text(text)) return std::move(*object);
    throw GeminiStructuredOutputError(QStringLiteral("Gemini вернул некорректный Structured JSON."));
}

GeminiUsage _usage_from_payload(const Json& answer) {
    const Json& usage = member(answer, "usageMetadata");
    if (!usage.is_object()) return {};
    // The total is taken from the answer and not added up, so it may differ from input plus
    // output.
    return GeminiUsage{count_of(usage, "promptTokenCount"), count_of(usage, "candidatesTokenCount"),
                       count_of(usage, "totalTokenCount")};
}

// The caller must keep both arguments in step; nothing here checks that each required name is also
// a property.
Json _strict_object_schema(Json properties, Json required) {
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    schema["required"] = std::move(required);
    schema["additionalProperties"] = false;
    return schema;
}

Json _exact_segment_schema(qint64 count) {
    Json properties = Json::object();
    Json required = Json::array();
    // A count of 2 requires "s0" and "s1"; zero or a negative count gives an object without
    // members.
    for (qint64 index = 0; index < std::max<qint64>(0, count); ++index) {
        const std::string key = "s" + std::to_string(index);
        properties[key] = Json::object({{"type", "string"}});
        required.push_back(key);
    }
    return _strict_object_schema(std::move(properties), std::move(required));
}

}  // namespace vorlenta::gemini
