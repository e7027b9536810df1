#pragma once
// A fake language-model service on 127.0.0.1 over HTTPS (its own test CA), speaking three wire
// formats:
//   - the OpenAI Responses API: POST /v1/responses creates a response, GET /v1/responses/<id> polls a
//     background response, POST /v1/responses/<id>/cancel cancels one;
//   - the Anthropic Messages API: POST /v1/messages answers a message, as one JSON body or, when the
//     request asks for it, as an event stream; GET /v1/models lists `anthropic_models` page by page;
//   - the Gemini API: POST /v1beta/models/<model>:generateContent answers with candidates;
//   - Google's anonymous web translation endpoint: POST /translate_a/single answers the form's text
//     `q` "translated" by `translate` into the query's `tl`, in the endpoint's array shape (its 429,
//     400 and empty answers are queued with fail_next(Kind::FreeGoogle, ...)).
//
// It answers every generating request by filling the request's JSON schema (for a Claude request in
// prompt-only mode, the schema its system prompt carries): texts it finds in the request's input
// (segment rows, segment maps) come back "translated" by `translate` into the language the request
// names, every other string is the word "ok". It records each request, and it can be told to leave
// out languages or segment keys, change values (line breaks, blanks), cut the answer short (each
// format's own way of saying so) or break its JSON, run a background response over N polls, or
// answer a request of any kind with a scripted response.
//
//     FakeModelServer model;
//     model.configure([](FakeModelOptions& o) { o.leave_out_languages = {"de"}; });
//     ... client built with api_host = model.api_host(), http_client = model.http_client() ...
//     EXPECT_EQ(model.creations().at(0).schema_name(), "multi_language_translation_exact");
//
// Routes are kept in one table.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/base/json_text.h"
#include "core/net/http_client.h"
#include "tests/support/loopback_http_server.h"

namespace vorlenta::testing {

// One request the fake model received.
struct ModelRequest {
    // Create: a generating request of any format; Models: a page of the Claude model list;
    // FreeGoogle: a request of the free Google endpoint.
    enum class Kind { Create, Poll, Cancel, Models, FreeGoogle, Other };
    enum class Format { OpenAI, Anthropic, Gemini };
    Kind kind = Kind::Other;
    Format format = Format::OpenAI;
    RecordedRequest http{};
    Json body{};            // the parsed creation body; null for other kinds or a body that is not JSON
    QString response_id{};  // polls and cancellations: the id named by the path, decoded
    QString path_model{};   // Gemini: the model named by the path, decoded

    QString model() const;
    // OpenAI "instructions", Claude "system", Gemini "systemInstruction".
    QString instructions() const;
    // OpenAI "input", the Claude user message, the Gemini user part.
    QString input_text() const;
    // The input text parsed as JSON (null when it is not JSON).
    Json input() const;
    QString schema_name() const;  // OpenAI only: Claude and Gemini requests name no schema
    // The answer schema: OpenAI text.format, Claude output_config.format (or, in prompt-only mode, the
    // schema written into the system prompt), Gemini responseJsonSchema.
    Json schema() const;
    qint64 max_output_tokens() const;  // OpenAI max_output_tokens, Claude max_tokens, Gemini maxOutputTokens
    bool background() const;
    // Claude: asks for an event stream; asks for structured output (not prompt-only JSON).
    bool streamed() const;
    bool structured() const;
    // The language codes a multi-language request asks for (its "translations" schema's "required"),
    // in order.
    QStringList languages() const;
    // The target language a single-language request names in its instructions ("Target language: X."
    // or "Target language/code: X.").
    QString target_language() const;
};

struct FakeModelOptions {
    // Translation of one source text into one language ("" when the request names none).
    std::function<QString(const QString& text, const QString& code)> translate =
        [](const QString& text, const QString& code) {
            return code.isEmpty() ? QStringLiteral("T:") + text : code + QLatin1Char(':') + text;
        };
    // Top-level members of a multi-language answer (language codes) left out.
    QStringList leave_out_languages{};
    // Segment keys ("s0", ...) left out of every language object, and segment ids left out of
    // segment-row answers.
    QStringList leave_out_segment_keys{};
    // Changes each filled string; `path` holds the member names from the top (array items add "[]").
    std::function<QString(const QStringList& path, const QString& value)> alter_value{};
    // Answer "incomplete" (with a cut-off output): always, or when a request asks for more languages.
    // OpenAI: status "incomplete"; Claude: stop_reason "max_tokens"; Gemini: finishReason "MAX_TOKENS".
    bool incomplete = false;
    std::optional<int> incomplete_above_languages{};
    QString incomplete_reason = QStringLiteral("max_output_tokens");  // empty: no incomplete_details
    // Cut the output text in half but say the answer is complete (broken JSON): always, or when a
    // request asks for more languages.
    bool broken_json = false;
    std::optional<int> broken_json_above_languages{};
    // Claude streams: characters per text delta.
    int stream_delta_chars = 64;
    // The model objects GET /v1/models lists, in order.
    Json anthropic_models = Json::array();
    // A creation with "background": true is answered "queued" and done at its N-th poll; 0 answers it
    // at once.
    int background_polls = 0;
    // Ids of responses: this prefix and a running number.
    QString response_id_prefix = QStringLiteral("resp_");
    // Edits (or replaces) the filled structured output of a request before it is sent.
    std::function<void(const ModelRequest&, Json& output)> edit_output{};
    // Replaces the whole answer of a creation (after the failures queued for it).
    std::function<std::optional<ScriptedResponse>(const ModelRequest&)> answer{};
};

class FakeModelServer {
public:
    FakeModelServer();
    ~FakeModelServer();
    FakeModelServer(const FakeModelServer&) = delete;
    FakeModelServer& operator=(const FakeModelServer&) = delete;

    // "127.0.0.1:PORT", for the clients' host settings.
    QString api_host() const;
    QString url(const QString& path) const { return server_->url(path); }
    // An HTTP client that trusts the server's certificate authority.
    std::shared_ptr<const HttpClient> http_client() const { return http_client_; }
    QString ca_bundle_path() const;
    LoopbackHttpServer& http() { return *server_; }

    void configure(const std::function<void(FakeModelOptions&)>& change);

    // The next `times` requests of that kind get `response` instead of their usual answer. Queued
    // answers are used in order; `pass_next` queues usual answers between them.
    void fail_next(ModelRequest::Kind kind, ScriptedResponse response, int times = 1);
    void pass_next(ModelRequest::Kind kind, int times = 1);
    void fail_next_creation(ScriptedResponse response, int times = 1) { fail_next(ModelRequest::Kind::Create, std::move(response), times); }
    void fail_next_poll(ScriptedResponse response, int times = 1) { fail_next(ModelRequest::Kind::Poll, std::move(response), times); }
    void fail_next_cancel(ScriptedResponse response, int times = 1) { fail_next(ModelRequest::Kind::Cancel, std::move(response), times); }

    std::vector<ModelRequest> requests() const;
    std::vector<ModelRequest> requests_of(ModelRequest::Kind kind) const;
    std::vector<ModelRequest> creations() const { return requests_of(ModelRequest::Kind::Create); }
    std::vector<ModelRequest> polls() const { return requests_of(ModelRequest::Kind::Poll); }
    std::vector<ModelRequest> cancels() const { return requests_of(ModelRequest::Kind::Cancel); }
    // Waits until at least `count` requests of that kind arrived.
    bool wait_for(ModelRequest::Kind kind, size_t count, double timeout_seconds = 5.0) const;

    // The structured output the fake would give for a creation body (for tests of the filler).
    Json fill_output(const ModelRequest& request) const;

    // A completed Responses API answer carrying `output` as its output text.
    static Json completed_answer(const QString& id, const QString& model, const QString& output_text,
                                 const QString& status = QStringLiteral("completed"));
    // A Messages API message whose one text block is `text`.
    static Json anthropic_message(const QString& id, const QString& model, const QString& text,
                                  const QString& stop_reason = QStringLiteral("end_turn"), qint64 input_tokens = 1,
                                  qint64 output_tokens = 1);
    // The same message as event-stream pieces (one event each), its text in deltas of `delta_chars`.
    static std::vector<QByteArray> anthropic_stream(const Json& message, int delta_chars = 64);
    // A generateContent answer whose one candidate carries `text`.
    static Json gemini_answer(const QString& text, const QString& finish_reason = QStringLiteral("STOP"),
                              qint64 prompt_tokens = 1, qint64 output_tokens = 1);
    // The free Google endpoint's answer carrying `translation` (an empty text: an answer without any
    // translated piece).
    static ScriptedResponse free_google_answer(const QString& translation, const QString& source = QStringLiteral("en"));
    // The address of the free Google endpoint on this server.
    QString free_google_endpoint() const { return url(QStringLiteral("/translate_a/single")); }

private:
    struct Background {
        Json final_answer;
        int polls = 0;
        bool cancelled = false;
    };
    ScriptedResponse handle(const RecordedRequest& request);
    ScriptedResponse create(const ModelRequest& request, const FakeModelOptions& options);
    ScriptedResponse poll(const ModelRequest& request, const FakeModelOptions& options);
    ScriptedResponse cancel(const ModelRequest& request);
    ScriptedResponse models(const ModelRequest& request, const FakeModelOptions& options) const;
    ScriptedResponse free_google(const ModelRequest& request, const FakeModelOptions& options) const;
    Json answer_for(const ModelRequest& request, const FakeModelOptions& options, const QString& id) const;
    ScriptedResponse generated(const ModelRequest& request, const FakeModelOptions& options, const QString& id) const;

    QTemporaryDir dir_;
    std::unique_ptr<LoopbackHttpServer> server_;
    std::shared_ptr<const HttpClient> http_client_;

    mutable std::mutex mutex_;
    FakeModelOptions options_;
    std::vector<ModelRequest> requests_;
    std::map<ModelRequest::Kind, std::deque<std::optional<ScriptedResponse>>> failures_;
    std::map<QString, Background> backgrounds_;
    int next_id_ = 1;
};

}  // namespace vorlenta::testing
