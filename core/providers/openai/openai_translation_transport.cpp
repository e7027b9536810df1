/*
 * Sends the create, retrieve and cancel requests of the OpenAI client and reads their answers. All
 * three go through one send step, which turns a failed transfer or a non-2xx status into an
 * exception, so the parsing after it sees only successful bodies. Create and retrieve insist on
 * readable JSON, while cancel accepts any body. The factory functions bind a shared HTTP client to
 * these calls, and the text reader works on the parsed answer without touching the network.
 */
#include "core/providers/openai/openai_translation_transport.h"

#include "core/base/logging.h"
#include "core/base/text_utils.h"
#include "core/diagnostics/diagnostics_redaction.h"
#include "core/net/http_failure_text.h"
#include "core/providers/openai/openai_translation_errors.h"

namespace vorlenta::openai {

namespace {

// What differs between the three exchanges besides address, headers and body. The pointers are not
// owned; the constants below point them at string literals, which live as long as the program.
struct Exchange {
    const char* method;
    const char* no_answer;  // message piece of a failure without an HTTP answer
};

// Returns only for a 2xx status. The two kinds of failure stay apart: no answer at all raises
// OpenAITransientError here, while an answer with another status is left to
// _raise_openai_http_error.
HttpResponse send(const HttpClient& http, const Exchange& exchange, const QString& url, const HttpHeaders& headers,
                  const QByteArray& body, double timeout) {
    HttpRequest request;
    request.method = exchange.method;
    request.url = url;
    request.headers = headers;
    request.body = body;
    request.timeouts = HttpTimeouts::each_wait(timeout);
    HttpResponse response;
    try {
        response = http.send(request);
    } catch (const HttpError& error) {
        // The transfer library's words go to the log; the user gets the product's.
        VLOG_WARNING(area_logger("openai"), "OPENAI TRANSFER FAILED | method=%s | error=%s", exchange.method,
                     redact_sensitive_text(QString::fromUtf8(error.what())));
        // Both optional values stay empty because there is no answer to take them from. The
        // current exception is attached as the cause, which works only inside this handler.
        throw OpenAITransientError(QString::fromUtf8(exchange.no_answer) + http_failure_text(error) + u'.',
                                   std::nullopt, std::nullopt, std::current_exception());
    }
    // Redirect statuses count as failures here too, not just 4xx and 5xx.
    if (response.status < 200 || response.status > 299) _raise_openai_http_error(response);
    return response;
}

// The body as text (invalid UTF-8 replaced) in the UTF-8 form the JSON reader takes.
QByteArray decoded_utf8(const QByteArray& body) { return QString::fromUtf8(body).toUtf8(); }

// Turns a reading error into OpenAITranslationError with the caller's message and keeps the
// original as its cause. Other exceptions pass through unchanged.
Json parse_answer(const QByteArray& body, const QString& invalid_message) {
    // Needs a name of its own: the parser gets a view into these bytes, so they must live until it
    // is done.
    const QByteArray utf8 = decoded_utf8(body);
    try {
        return parse_json_utf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    } catch (const JsonReadError&) {
        throw OpenAITranslationError(invalid_message, std::current_exception());
    }
}

// Each message ends in a colon and a space because send appends the reason and a full stop.
constexpr Exchange kCreate{"POST", "Временная ошибка соединения с OpenAI API: "};
constexpr Exchange kRetrieve{"GET", "Временная ошибка ожидания OpenAI API: "};
constexpr Exchange kCancel{"POST", "Не удалось отменить фоновый запрос OpenAI: "};

}  // namespace

std::shared_ptr<const HttpClient> default_openai_http_client() {
    // Shared by every transport; each holds its own reference, so an exchange still running when
    // the process ends keeps its client.
    static const std::shared_ptr<const HttpClient> client = std::make_shared<const HttpClient>();
    return client;
}

Json _default_transport(const HttpClient& http, const QString& url, const HttpHeaders& headers, const QByteArray& body,
                        double timeout) {
    const HttpResponse response = send(http, kCreate, url, headers, body, timeout);
    return parse_answer(response.body, QStringLiteral("OpenAI API вернул некорректный JSON."));
}

Json _default_retrieve_transport(const HttpClient& http, const QString& url, const HttpHeaders& headers,
                                 double timeout) {
    const HttpResponse response = send(http, kRetrieve, url, headers, {}, timeout);
    return parse_answer(response.body,
                        QStringLiteral("OpenAI API вернул некорректный JSON при проверке фонового ответа."));
}

// More lenient than the other two: once the server has answered 2xx, a blank, unreadable or
// non-object body becomes an empty object. Transfer failures and error statuses still raise.
Json _default_cancel_transport(const HttpClient& http, const QString& url, const HttpHeaders& headers, double timeout) {
    const HttpResponse response = send(http, kCancel, url, headers, QByteArray("{}"), timeout);
    const QByteArray utf8 = decoded_utf8(response.body);
    if (is_blank(QString::fromUtf8(utf8))) return Json::object();
    try {
        Json answer = parse_json_utf8(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
        return answer.is_object() ? answer : Json::object();
    } catch (const JsonReadError&) {
        return Json::object();
    }
}

// The returned function owns its share of the client, so copies of it may run after the caller is
// gone. The pointer must not be null, since each call dereferences it.
Transport default_transport(std::shared_ptr<const HttpClient> http) {
    return [http = std::move(http)](const QString& url, const HttpHeaders& headers, const QByteArray& body,
                                    double timeout) { return _default_transport(*http, url, headers, body, timeout); };
}

// Has the same ownership as default_transport, with no body parameter because the GET sends an
// empty one.
RetrieveTransport default_retrieve_transport(std::shared_ptr<const HttpClient> http) {
    return [http = std::move(http)](const QString& url, const HttpHeaders& headers, double timeout) {
        return _default_retrieve_transport(*http, url, headers, timeout);
    };
}

// Callers supply no body here either; _default_cancel_transport always posts an empty JSON object.
CancelTransport default_cancel_transport(std::shared_ptr<const HttpClient> http) {
    return [http = std::move(http)](const QString& url, const HttpHeaders& headers, double timeout) {
        return _default_cancel_transport(*http, url, headers, timeout);
    };
}

// Checks the type of every value before reading it, so an answer of an unexpected shape yields
// less text or none instead of an exception.
QString _extract_response_text(const Json& answer) {
    if (!answer.is_object()) return {};
    const auto output_text = answer.find("output_text");
    if (output_text != answer.end() && output_text->is_string()) {
        const QString text = strip(from_utf8(output_text->get_ref<const std::string&>()));
        // A blank "output_text" does not end the search; the "output" items are still tried.
        if (!text.isEmpty()) return text;
    }
    const auto output = answer.find("output");
    if (output == answer.end() || !output->is_array()) return {};
    // The parts are joined without a separator and trimmed only at the very end, so "Hello " and
    // "world" keep the space between them.
    QString pieces;
    for (const Json& item : *output) {
        if (!item.is_object()) continue;
        const auto content = item.find("content");
        if (content == item.end() || !content->is_array()) continue;
        for (const Json& part : *content) {
            if (!part.is_object()) continue;
            const auto type = part.find("type");
            const auto text = part.find("text");
            // Both values must be strings before get_ref is used, as it raises on a value of
            // another type.
            if (type == part.end() || !type->is_string() || text == part.end() || !text->is_string()) continue;
            const std::string& kind = type->get_ref<const std::string&>();
            if (kind == "output_text" || kind == "text") pieces += from_utf8(text->get_ref<const std::string&>());
        }
    }
    return strip(pieces);
}

}  // namespace vorlenta::openai
