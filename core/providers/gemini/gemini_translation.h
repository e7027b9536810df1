#pragma once
// Gemini client: generateContent with a JSON-schema answer.
//
// Every operation sends its requests through `_request_json`: one body built and encoded once, sent
// up to `max_retries` + 1 times with retries by failure kind (rate limits and other transient
// failures with growing waits, a malformed structured answer once, never a rejected key or an
// answer without text), the answer's JSON object read from its text and the token usage booked.
// Texts are cut by the shared segmenter; only their segments travel, as numbered rows whose answer
// schema demands exactly one string per segment, and the answers are put back into the source layout.
//
// A client serves one calling thread at a time. With a cancel check, each attempt's HTTP exchange runs
// on a detached "GeminiHttp" thread while the caller polls the check every 0.15 s; retry waits are cut
// into steps of 0.15 s as well, so a stop ends any wait within about 0.15 s.

#include <QByteArray>
#include <QString>

#include <memory>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/providers/gemini/gemini_translation_quality.h"
#include "core/providers/gemini/gemini_translation_wire.h"
#include "core/providers/openai/openai_translation.h"

namespace vorlenta::gemini {

// The named arguments of the constructor; empty callbacks and transports mean "not given".
struct GeminiClientOptions {
    openai::LogCallback log{};  // user-facing progress and retry lines (Russian)
    GeminiUsageCallback usage_callback{};
    GeminiTransport transport{};
    double timeout_seconds = 90.0;
    int max_retries = 3;
    openai::CancelCheck cancel_check{};
    // Configuration: the API root, and the HTTP client of the default transport (its trust store).
    QString api_root = GEMINI_API_ROOT;
    std::shared_ptr<const HttpClient> http_client{};
    // Time, sleeps and the waits' random source; default: the system's clock, a source of its own.
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
};

class GeminiTranslationClient {
public:
    explicit GeminiTranslationClient(const QString& api_key, GeminiClientOptions options = {});
    GeminiTranslationClient(const GeminiTranslationClient&) = delete;
    GeminiTranslationClient& operator=(const GeminiTranslationClient&) = delete;

    // ---- Stops and waits ----
    // Whether the user stopped; a failing cancel check counts as not stopped.
    bool _cancelled() const;
    void _raise_if_cancelled() const;
    // Waits `seconds` (at least one stop check, even for 0), in steps of at most 0.15 s.
    void _sleep_cancelable(double seconds);
    // One transport call that a stop can interrupt; its failure is raised unchanged.
    Json _call_transport_cancelable(const QString& url, const HttpHeaders& headers, const QByteArray& encoded);

    // ---- Requests ----
    // One structured request with its retries; returns the JSON object the model answered.
    Json _request_json(const QString& model, const QString& system_instruction, const Json& input_payload,
                       const Json& schema, qint64 max_output_tokens = 32768);
    // The key check: one tiny request; returns the model id used.
    QString test_connection(const QString& model = GEMINI_DEFAULT_MODEL);

    // ---- Translation ----
    // One title or description into one language; a text without translatable segments comes back
    // unchanged without a request. The style guide is the channel style guide settings map, or null.
    QString translate_structured_text(const QString& text, const QString& source_language,
                                      const QString& target_language, const QString& model = GEMINI_DEFAULT_MODEL,
                                      const QString& purpose = QStringLiteral("youtube_description"),
                                      const Json& style_guide = nullptr);
    // A title and a description into every target (a JSON list of maps with "code" and "name") in one
    // request, halved when the answer cannot be read as JSON; every target or an error. Unfitted: the
    // texts come back as rebuilt, not fitted to any limit (both shortened flags false).
    openai::TargetPairs translate_metadata_many_same_model(const QString& source_title,
                                                           const QString& source_description,
                                                           const QString& source_language, const Json& targets,
                                                           const QString& model = GEMINI_DEFAULT_MODEL,
                                                           const Json& style_guide = nullptr,
                                                           openai::PairFitting fitting = openai::PairFitting::Fitted);

    // ---- Settings and state (set by the constructor) ----
    QString api_key;
    openai::LogCallback log = [](const QString&) {};
    GeminiUsageCallback usage_callback;
    GeminiTransport transport;
    double timeout_seconds = 90.0;
    int max_retries = 3;
    openai::CancelCheck cancel_check;
    GeminiUsage last_usage;
    QString api_root = GEMINI_API_ROOT;
    Clock* clock = &system_clock();
    RandomSource* random = nullptr;

private:
    double uniform(double low, double high);
    std::unique_ptr<RandomSource> own_random_;
};

}  // namespace vorlenta::gemini
