#pragma once
// OpenAI client: the Responses API with strict JSON-schema outputs.
//
// Every model request goes through `_structured_request`: it waits on the process-wide rate-limit
// governor and retries HTTP 429 after a cooldown, runs the HTTP call so that a stop ends any wait
// within a tenth of a second, maps HTTP failures to error kinds, polls a large request as a
// background response, reads the output text, parses it and books the token usage.
//
// A derived client kind (the Claude client) reuses the operations through the protected
// constructor and the virtual provider hooks: its own label, id, error kinds and request core.
//
// A client serves one calling thread at a time; its blocking HTTP calls run on short-lived detached
// "openai-http" threads when it was built with a cancel check, and each cancelled background response
// is cancelled on the server from a detached "openai-cancel-..." thread. Neither kind of thread keeps
// the process alive, and both own everything they touch.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/net/http_client.h"
#include "core/providers/openai/openai_translation_errors.h"
#include "core/providers/openai/openai_translation_governor.h"
#include "core/providers/openai/openai_translation_segments.h"
#include "core/providers/openai/openai_translation_transport.h"
#include "core/translation/translation_engine.h"

namespace vorlenta::openai {

// ---- Constants ---------------------------------------------------------------------------------------

inline const QString OPENAI_API_HOST = QStringLiteral("api.openai.com");
// "https://" + the API host + "/v1/responses".
QString openai_responses_endpoint(const QString& api_host = OPENAI_API_HOST);
inline const QString OPENAI_RESPONSES_ENDPOINT = QStringLiteral("https://api.openai.com/v1/responses");

// Output budget (tokens) and input length (code points) from which a request runs in the background.
inline constexpr qint64 OPENAI_BACKGROUND_THRESHOLD_TOKENS = 12000;
inline constexpr qint64 OPENAI_BACKGROUND_THRESHOLD_CHARS = 6000;

inline constexpr const char* OPENAI_USER_AGENT = "VorlentaLocalizer/BrowserOnly";

// The only model ids the client sends, in the order they are offered.
inline const QStringList OPENAI_MODELS{"gpt-5.4-nano", "gpt-5.4-mini", "gpt-5.6-luna", "gpt-5.6-terra",
                                       "gpt-5.6-sol"};
// Exact match, letter case included.
bool is_openai_model(const QString& model);

// Quality profiles: a model per field role.
struct OpenAIProfile {
    const char* name;
    const char* title;
    const char* description;
    const char* subtitles;
};
inline constexpr std::array<OpenAIProfile, 3> OPENAI_PROFILES{{
    {"economy", "gpt-5.4-mini", "gpt-5.4-nano", "gpt-5.4-nano"},
    {"balanced", "gpt-5.4-mini", "gpt-5.4-mini", "gpt-5.4-nano"},
    {"quality", "gpt-5.4-mini", "gpt-5.4-mini", "gpt-5.4-mini"},
}};
// The model of a profile ("economy", "balanced", "quality") for a role ("title", "description",
// "subtitles"); empty when either is unknown.
QString openai_profile_model(const QString& profile, const QString& role);

// ---- Records ---------------------------------------------------------------------------------------------

struct OpenAIUsage {
    qint64 input_tokens = 0;
    qint64 output_tokens = 0;
    friend bool operator==(const OpenAIUsage&, const OpenAIUsage&) = default;
};

// One numbered text: a subtitle cue or a segment of a text.
struct SubtitleLine {
    qint64 id;
    QString text;
    friend bool operator==(const SubtitleLine&, const SubtitleLine&) = default;
};

struct LanguageAuditVerdict {
    bool ok;
    QString detected_language{};
    int confidence = 0;  // 0 to 100
    QString reason{};
    friend bool operator==(const LanguageAuditVerdict&, const LanguageAuditVerdict&) = default;
};

// One language's translated sample, as the language audit is given it.
struct LanguageAuditSample {
    QString code{};
    QString name{};  // empty: the code stands for it
    QString text{};
};

// Entries in the order they were first inserted, looked up by key.
template <typename Key, typename Value>
class OrderedMap {
public:
    using Entry = std::pair<Key, Value>;
    bool contains(const Key& key) const { return index_.count(key) != 0; }
    const Value* find(const Key& key) const {
        const auto found = index_.find(key);
        return found == index_.end() ? nullptr : &entries_[found->second].second;
    }
    const Value& at(const Key& key) const {
        if (const Value* value = find(key)) return *value;
        throw std::out_of_range("OrderedMap: no such key");
    }
    // Inserts a new entry at the end, or replaces the value of an existing one in its place.
    void set(const Key& key, Value value) {
        const auto found = index_.find(key);
        if (found != index_.end()) {
            entries_[found->second].second = std::move(value);
            return;
        }
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, std::move(value));
    }
    // Every entry of `other`, as set() would put it.
    void update(const OrderedMap& other) {
        for (const auto& [key, value] : other) set(key, value);
    }
    std::vector<Key> keys() const {
        std::vector<Key> out;
        for (const auto& entry : entries_) out.push_back(entry.first);
        return out;
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

private:
    std::vector<Entry> entries_;
    std::map<Key, size_t> index_;
};

// Segment id (or position) to translated text.
using SegmentTexts = OrderedMap<qint64, QString>;
// Language code to its segment texts.
using TargetSegmentTexts = OrderedMap<QString, SegmentTexts>;
// Language code to a translated text / pair / verdict.
using TargetTexts = OrderedMap<QString, QString>;
using TargetPairs = OrderedMap<QString, TranslationPair>;
using TargetVerdicts = OrderedMap<QString, LanguageAuditVerdict>;
// Language code to the title and description segment texts of one metadata batch.
using TargetMetadataTexts = OrderedMap<QString, std::pair<SegmentTexts, SegmentTexts>>;

// Whether the metadata batches fit each pair to YouTube's limits and the style guide's title limit
// (Fitted), or hand the rebuilt texts back as they are, both shortened flags false (Unfitted): for a
// caller that still has to put dictionary terms back into the texts and fits them afterwards.
enum class PairFitting { Fitted, Unfitted };

// Called with each finished group of languages before the next group starts.
using TextChunkCallback = std::function<void(const TargetTexts&)>;
using PairChunkCallback = std::function<void(const TargetPairs&)>;
using SubtitleChunkCallback = std::function<void(const TargetSegmentTexts&)>;

using LogCallback = std::function<void(const QString&)>;
using UsageCallback = std::function<void(const QString& model, const OpenAIUsage& usage)>;
using CancelCheck = std::function<bool()>;

// The arguments of one structured request (the contract every provider's request core keeps).
struct StructuredRequest {
    QString model;
    QString instructions;
    QString input_text;
    QString schema_name;  // also the request's label in rate-limit log lines
    Json schema;          // strict: every object lists all its properties as required, none other allowed
    qint64 max_output_tokens = 0;
};

// ---- Client -----------------------------------------------------------------------------------------------

// The named arguments of the constructor; empty callbacks and transports mean "not given".
struct OpenAIClientOptions {
    LogCallback log{};  // user-facing progress and notices (Russian)
    double timeout_seconds = 90.0;
    Transport transport{};
    RetrieveTransport retrieve_transport{};
    bool background_mode = true;
    double background_deadline_seconds = 600.0;
    double background_poll_interval_seconds = 2.5;
    UsageCallback usage_callback{};
    CancelCheck cancel_check{};
    CancelTransport cancel_transport{};
    int rate_limit_max_retries = 3;
    double rate_limit_retry_floor_seconds = 12.0;
    // Configuration: the API host, and the HTTP client of the default transports (its trust store).
    QString api_host = OPENAI_API_HOST;
    std::shared_ptr<const HttpClient> http_client{};
    // Time and sleeps; default: the governor's clock.
    Clock* clock = nullptr;
};

class OpenAITranslationClient {
public:
    // Raises OpenAITranslationError "OpenAI API key не задан." for an empty or blank key.
    explicit OpenAITranslationClient(const QString& api_key, OpenAIClientOptions options = {});
    virtual ~OpenAITranslationClient();
    OpenAITranslationClient(const OpenAITranslationClient&) = delete;
    OpenAITranslationClient& operator=(const OpenAITranslationClient&) = delete;

    // ---- Provider hooks: what a derived client kind replaces ----
    virtual QString provider_label() const;  // provider name inside user messages: "OpenAI"
    virtual QString provider_id() const;     // "openai"
    // The client's generic error (malformed or missing results), its incomplete-answer error and its
    // cancelled error, ready to be thrown with std::rethrow_exception.
    virtual std::exception_ptr _translation_error(const QString& message, std::exception_ptr cause = nullptr) const;
    virtual std::exception_ptr _incomplete_error(const QString& message) const;
    virtual std::exception_ptr _cancelled_error(const QString& message) const;
    // Whether `error` is of the incomplete kind (the batching operations split on it).
    virtual bool _is_incomplete_error(const std::exception& error) const;

    // ---- Rate-limit governor ----
    // Returns when this caller may start a request; raises the cancelled error when stopped meanwhile.
    void _wait_for_rate_limit_governor();
    // Books one HTTP 429; returns the seconds of cooldown left.
    double _note_openai_rate_limit(const OpenAITransientError& error, int attempt);
    void _note_openai_success();
    // Runs `operation` under the governor, retrying after HTTP 429 up to rate_limit_max_retries times.
    Json _call_with_rate_limit_retry(const std::function<Json()>& operation, const QString& label);

    // ---- Cancellation ----
    bool _is_cancelled() const;
    // Asks the server, once per id and without waiting, to cancel a background response.
    void _cancel_background_response_async(const QString& response_id, const HttpHeaders& headers);
    // Raises the cancelled error when stopped, after asking to cancel `response_id` when an id and
    // headers are both given.
    void _raise_if_cancelled(const QString& response_id = {}, const HttpHeaders* headers = nullptr);
    void _sleep_cancellable(double seconds, const QString& response_id = {}, const HttpHeaders* headers = nullptr);
    // Runs `call` (on an "openai-http" thread when the client has a cancel check) and returns its
    // result, or raises its error unchanged, or the cancelled error. `call` must own what it captures.
    Json _call_cancellable(std::function<Json()> call, const QString& response_id = {},
                           const HttpHeaders* headers = nullptr);

    // ---- Multi-target sizing ----
    // The most target languages one request may carry.
    static int _multi_target_chunk_size(qint64 source_chars, qint64 segment_count, const QString& purpose);
    // The strict answer schema of a multi-language request: per target code, one string per segment
    // key s0, s1, ... Targets are objects with a "code".
    static Json _exact_segment_map_schema(const Json& targets, qint64 segment_count);

    // ---- Request core ----
    bool _should_use_background(const QString& input_text, qint64 max_output_tokens) const;
    // Polls a background response until it is final; other answers come back unchanged.
    Json _wait_for_background_response(const Json& payload, const HttpHeaders& headers);
    // One structured request; returns the output parsed as a JSON object.
    virtual Json _structured_request(const StructuredRequest& request);

    // ---- Translation operations (every request through _structured_request) ----
    // Style guides are the channel style guide settings map, or null for none. Targets are JSON
    // lists of maps with "code" and "name".

    // Dictionary exception rules proposed from a candidate pack and kept only when they pass the
    // local filters: a JSON list of suggestion maps.
    Json suggest_dictionary_entries(const Json& candidate_pack, const QString& model = QStringLiteral("gpt-5.6-sol"),
                                    int max_suggestions = 60);
    // The key check: one tiny structured request; raises on any problem. A derived client kind puts
    // a key check of its own in place (the Claude check also lists the key's models).
    void test_connection(const QString& model = QStringLiteral("gpt-5.4-nano"));
    TranslationPair translate_metadata_pair(const QString& title, const QString& description,
                                            const QString& source_language, const QString& target_language,
                                            const QString& title_model, const QString& description_model,
                                            const Json& style_guide = nullptr);
    QString translate_structured_text(const QString& text, const QString& source_language,
                                      const QString& target_language, const QString& model, const QString& purpose,
                                      const Json& style_guide = nullptr);
    TargetMetadataTexts _translate_metadata_chunk_exact(const Json& title_rows, const Json& description_rows,
                                                        const QString& source_language, const Json& targets,
                                                        const QString& model, const Json& style_guide = nullptr);
    TargetPairs translate_metadata_many_same_model(const QString& title, const QString& description,
                                                   const QString& source_language, const Json& targets,
                                                   const QString& model, const PairChunkCallback& on_chunk = {},
                                                   const Json& style_guide = nullptr,
                                                   PairFitting fitting = PairFitting::Fitted);
    TargetTexts translate_structured_text_many(const QString& text, const QString& source_language,
                                               const Json& targets, const QString& model, const QString& purpose,
                                               const TextChunkCallback& on_chunk = {},
                                               const Json& style_guide = nullptr);
    // Source rows are maps {"id": position, "text": segment}. Reached through the object, so a
    // derived client kind can put its own in place.
    virtual TargetSegmentTexts _translate_segments_many_targets(const Json& source_rows, const QString& source_language,
                                                        const Json& targets, const QString& model,
                                                        const QString& purpose, const Json& style_guide = nullptr);
    static QString _multi_target_instructions(const QString& source_language, const QString& purpose,
                                              const Json& style_guide = nullptr);
    SegmentTexts translate_segments(const std::vector<SubtitleLine>& segments, const QString& source_language,
                                    const QString& target_language, const QString& model,
                                    const QString& purpose = QStringLiteral("subtitles"), int max_repair_rounds = 2,
                                    const Json& style_guide = nullptr);
    TargetSegmentTexts translate_subtitle_segments_many(const std::vector<SubtitleLine>& segments,
                                                        const QString& source_language, const Json& targets,
                                                        const QString& model,
                                                        const SubtitleChunkCallback& on_chunk = {});
    static QString _translation_instructions(const QString& source_language, const QString& target_language,
                                             const QString& purpose, const Json& style_guide = nullptr);
    // Whether each sample is really written in its target language; one verdict per language.
    TargetVerdicts audit_target_languages(const std::vector<LanguageAuditSample>& samples,
                                          const QString& model = QStringLiteral("gpt-5.4-mini"));

    // The URL of one background response: the endpoint, "/" and the percent-encoded id.
    QString background_response_url(const QString& response_id) const;

    // ---- Settings and state (set by the constructor) ----
    QString api_key;
    LogCallback log = [](const QString&) {};
    double timeout_seconds = 90.0;
    Transport transport;
    RetrieveTransport retrieve_transport;
    bool background_mode = false;
    double background_deadline_seconds = 600.0;
    double background_poll_interval_seconds = 2.5;
    bool _background_supported = false;
    UsageCallback usage_callback;
    CancelCheck _cancel_check;
    bool _cancel_enabled = false;
    CancelTransport cancel_transport;
    int rate_limit_max_retries = 3;
    double rate_limit_retry_floor_seconds = 12.0;
    OpenAIUsage last_usage;
    QString responses_endpoint = OPENAI_RESPONSES_ENDPOINT;
    Clock* clock = &OpenAIRateLimitGovernor::instance().clock();

    // The ids whose cancellation this client already requested.
    std::set<QString> cancel_requested_response_ids() const;

protected:
    struct ProviderInit {};
    // For a derived client kind: sets nothing of OpenAI's (no key check, no transports, no
    // background mode); the derived constructor sets the members the inherited operations read.
    explicit OpenAITranslationClient(ProviderInit);

    [[noreturn]] void raise(std::exception_ptr error) const { std::rethrow_exception(std::move(error)); }

private:
    // The POST of one request body through the governor, the retry loop and the cancellable call.
    Json send_create(const QByteArray& body, const HttpHeaders& headers, double timeout, const QString& label);
    // Stores the token usage of an answer as last_usage and tells the usage callback.
    void book_usage(const QString& model, const Json& answer);

    mutable std::mutex cancel_ids_mutex_;
    std::set<QString> _cancel_requested_response_ids;
};

// Targets as the multi-language operations use them: {"code", "name"} maps with trimmed codes, the
// first of codes equal after case folding kept, the name falling back to the code.
Json normalize_targets(const Json& targets);

// Percent-encoding of a response id for a URL path: UTF-8, only ASCII letters, digits and "_.-~"
// kept ("/" and "?" are encoded too).
QString quote_response_id(const QString& response_id);

}  // namespace vorlenta::openai
