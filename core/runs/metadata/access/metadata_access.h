#pragma once
// Provider access of a metadata run: one object per browser worker, used by the worker thread and by
// the run's preparation (YTMetaPrep) and prefetch (YTGooglePrefetch) threads at once. It builds the
// run's provider clients, reads the provider keys, holds the run switches that turn OpenAI (after a
// billing failure) and Claude (after a run-fatal failure) off for the rest of a run, and the
// providers the quality audit follows; it routes each field of each language, translates Google
// fields with the browser tab as fallback, runs the per-field chain, makes or reuses the English
// Master, prefetches free Google translations and applies them, and prepares the OpenAI, Claude and
// Gemini batches.
//
// Everything it touches of the worker comes through its WorkerContext. The switches are atomic flags
// whose first raising is a test-and-set, so only one thread tells the user, and a reason is stored
// before its flag is raised; the recorded quality providers are replaced whole. A run's start puts a
// fresh set of switches in place; the background work of a run holds an access of its own
// (background_access) with that run's switches and the run's own stop, so what it raises after its
// run ended never reaches the next run. The files share this one's name as their prefix, one per
// concern.

#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "core/base/json_text.h"
#include "core/prefetch/prefetch_pool.h"
#include "core/prefetch/request_gate.h"
#include "core/providers/claude/anthropic_translation.h"
#include "core/providers/gemini/gemini_translation.h"
#include "core/providers/openai/openai_translation.h"
#include "core/runs/metadata/access/generated_localization.h"
#include "core/runs/metadata/access/metadata_context.h"

namespace vorlenta::playwright {
class Page;
}

namespace vorlenta::browser {
class BrowserWorker;
}

namespace vorlenta::metadata {

using PagePtr = std::shared_ptr<playwright::Page>;

// ---- Values of the operations -----------------------------------------------------------------------

inline constexpr const char* ROUTE_TIER_EXPLICIT = "explicit";
inline constexpr const char* PROVIDER_SMART = "smart";
inline constexpr const char* PROVIDER_GEMINI = "gemini";
inline constexpr const char* PROVIDER_COPY = "copy";
inline constexpr const char* OPENAI_FALLBACK_MARK = "openai-fallback";
inline constexpr const char* ANTHROPIC_FALLBACK_MARK = "anthropic-fallback";
inline constexpr const char* GOOGLE_FALLBACK_MARK = "google-fallback";
inline const QString QUALITY_AUDIT_OPENAI_MODEL = QStringLiteral("gpt-5.4-mini");

// The provider, model and tier of one field of one language.
struct ComponentRoute {
    QString provider;
    QString model;
    QString tier;
    friend bool operator==(const ComponentRoute&, const ComponentRoute&) = default;
};

// The named parameters of _metadata_component_route. An availability left empty is worked out from
// the key (and so from the run switches).
struct ComponentRouteOptions {
    QString explicit_model{};        // the model of an explicit "openai" provider
    QString smart_premium_model{};   // the smart paid provider's model of premium languages
    QString smart_reach_model{};     // ... of reach languages
    QString gemini_model = gemini::GEMINI_DEFAULT_MODEL;
    std::optional<bool> openai_available{};
    std::optional<bool> gemini_available{};
    QString anthropic_model = anthropic::ANTHROPIC_DEFAULT_MODEL;
    QString smart_ai_provider = QStringLiteral("openai");
    std::optional<bool> anthropic_available{};
};

// The client, model and provider of the remote language audit; no client when none can be had.
struct QualityAiClient {
    std::unique_ptr<openai::OpenAITranslationClient> client;
    QString model;
    QString provider;
};

// The named parameters of the per-field chain.
struct FieldChainOptions {
    QString title_provider = QStringLiteral("google");
    QString description_provider = QStringLiteral("google");
    QString title_model = QStringLiteral("gpt-5.4-mini");
    QString description_model = QStringLiteral("gpt-5.4-nano");
    QString cached_title{};        // non-blank: the title is not translated
    QString cached_description{};  // non-blank: the description is not translated
    // The model that takes over a field when Google or Gemini fails: a Claude model means Claude,
    // any other non-blank model OpenAI, blank no paid fallback.
    QString google_fallback_model{};
    Json dictionary_rules = nullptr;
    Json style_guide = nullptr;
};

// The named parameters of _resolve_english_master_source.
struct EnglishMasterOptions {
    QString bridge_mode{};   // "auto" (also when empty), "direct" or "english"
    QString bridge_model{};  // the OpenAI model; empty: "gpt-5.4-mini"
    QString gemini_model = gemini::GEMINI_DEFAULT_MODEL;
    Json dictionary_rules = nullptr;
    QStringList metadata_providers{};  // the providers of the run's titles and descriptions
    QString anthropic_model = anthropic::ANTHROPIC_DEFAULT_MODEL;
};

// The texts a run translates from: the English Master ("en", bridged) or the source unchanged.
struct MetadataSource {
    QString title;
    QString description;
    QString language;
    bool bridged = false;
};

inline const QString ENGLISH_MASTER_TAG = QStringLiteral("english-master-v2");

// A language's title and description as its row held them before this run wrote into it.
struct RowTexts {
    QString title;
    QString description;
    friend bool operator==(const RowTexts&, const RowTexts&) = default;
};

// The free Google prefetch's limit on one request (it makes each request once).
inline constexpr double GOOGLE_PREFETCH_REQUEST_TIMEOUT_SECONDS = 25.0;

// One free Google prefetch task: the run's texts and rules, one language's code and field
// providers, the run's gate and the pool's stop event.
struct GooglePrefetchTask {
    QString source_title{};
    QString source_description{};
    QString source_language{};
    QString language_code{};
    QString title_provider{};
    QString description_provider{};
    Json dictionary_rules = nullptr;
    prefetch::AdaptiveRequestGate* gate = nullptr;
    prefetch::StopEvent stop_event{};  // shares the pool's flag
};

// The route of one language whose prefetch result is applied.
struct PrefetchApplyOptions {
    QString source_title{};
    QString source_description{};
    QString source_language{};
    QString language_code{};
    QString language_name{};
    QString title_provider{};
    QString description_provider{};
    QString title_model{};
    QString description_model{};
    QString routing_signature{};
    Json dictionary_rules = nullptr;
    Json style_guide = nullptr;
};

// The named parameters of the prebatches.
struct MetadataBatchOptions {
    QString title_provider{};
    QString description_provider{};
    QString title_model{};
    QString description_model{};
    QString routing_signature{};
    Json dictionary_rules = nullptr;
    Json style_guide = nullptr;
    // The memory to read; none: the worker's own.
    memory::TranslationMemory* translation_memory = nullptr;
    // Whether checkpoints save the state through the worker's state store.
    bool persist_state = true;
    // OpenAI and Claude: the provider the call prepares for ("openai" or "anthropic").
    QString api_provider = QStringLiteral("openai");
    // Gemini: the retry count of its client.
    int max_retries = 0;
};

class MetadataAccess {
public:
    explicit MetadataAccess(WorkerContext context);
    MetadataAccess(const MetadataAccess&) = delete;
    MetadataAccess& operator=(const MetadataAccess&) = delete;

    const WorkerContext& context() const { return *context_; }

    // The access a run's background work holds (its chunk preparations and prefetch tasks): the same
    // worker context and the run switches in place now, with `stop`, the run's own stop for that
    // work, counted as a cancel by it and by every client it makes. It holds all it uses.
    std::shared_ptr<MetadataAccess> background_access(prefetch::StopEvent stop) const;

    // ---- Provider clients for a run (fresh for every step) ----
    std::unique_ptr<openai::OpenAITranslationClient> _new_openai_client(const QString& api_key) const;
    std::unique_ptr<anthropic::AnthropicTranslationClient> _new_anthropic_client(const QString& api_key) const;
    std::unique_ptr<gemini::GeminiTranslationClient> _new_gemini_client(const QString& api_key,
                                                                        int max_retries = 3) const;
    // Send one UsageEvent built from a usage record (a map of counts); a failure to build or send it
    // is written as "OPENAI USAGE SIGNAL FAILED" / "ANTHROPIC USAGE SIGNAL FAILED" at debug level and
    // goes no further.
    void _openai_usage_callback(const QString& model, const Json& usage) const;
    void _anthropic_usage_callback(const QString& model, const Json& usage) const;

    // ---- Keys and run switches ----
    // The key, trimmed; empty when none is stored, the store cannot read it, or (OpenAI, Claude) the
    // provider is switched off for the run.
    QString _openai_key_if_available() const;
    QString _gemini_key_if_available() const;
    QString _anthropic_key_if_available() const;
    // Switch the provider off for the rest of the run; the first call of a run logs and tells the
    // user. Never throw.
    void _disable_openai_for_billing(std::exception_ptr failure = nullptr);
    void _disable_anthropic_for_run(std::exception_ptr failure = nullptr);
    // The Claude key, or TranslationError naming why there is none.
    QString _require_anthropic_key() const;
    // The start of a run: a fresh set of switches, both off with empty reasons (the recorded quality
    // providers carried over); background work of an earlier run keeps its own set.
    void reset_run_switches();
    // The chunk merge of a run: OpenAI switched off with a reason a background chunk reported,
    // without a notice of its own.
    void mark_openai_billing_disabled(const QString& reason);
    bool openai_billing_disabled_for_run() const { return switches()->openai_billing_disabled.load(); }
    bool anthropic_disabled_for_run() const { return switches()->anthropic_disabled.load(); }
    QString openai_billing_disable_reason() const;
    QString anthropic_disable_reason() const;
    // What a language's row held when this run's publication first read its editor, before writing
    // into it; none before. A retry's read does not replace it: by then the row may show what this
    // run sent. The checks that read the row again after a stop, a lost browser or on a retry read
    // it against these.
    void note_row_texts(const QString& language_code, const RowTexts& texts);
    std::optional<RowTexts> row_texts_before(const QString& language_code) const;

    // ---- Quality-audit providers ----
    void _set_quality_run_providers(const QStringList& providers, const QString& anthropic_model = {});
    bool _quality_isolated_to_anthropic() const;
    bool _quality_gemini_allowed() const;
    QualityAiClient _quality_ai_client() const;
    std::set<QString> quality_run_providers() const;
    QString quality_anthropic_model() const;

    // ---- Metadata route per field ----
    ComponentRoute _metadata_component_route(const QString& configured_provider, const QString& language_code,
                                             const QString& language_name, const ComponentRouteOptions& options) const;

    // ---- Google text with the browser tab as fallback (worker thread) ----
    // The Google target code of a metadata language; empty: the text is copied (a regional English
    // target of an English source).
    static QString _google_target_code(const QString& source_language, const QString& target_language);
    QString _translate_google_text_with_browser_fallback(const PagePtr& studio_page, const QString& text,
                                                         const QString& source_language,
                                                         const QString& language_code,
                                                         const Json& dictionary_rules = nullptr);

    // ---- Per-field translation chain (worker thread) ----
    TranslationPair _translate_metadata_fields_with_browser_fallback(const PagePtr& studio_page,
                                                                     const QString& source_title,
                                                                     const QString& source_description,
                                                                     const QString& source_language,
                                                                     const QString& language_code,
                                                                     const FieldChainOptions& options = {});

    // ---- English Master (worker thread) ----
    MetadataSource _resolve_english_master_source(const QString& source_title, const QString& source_description,
                                                  const QString& source_language, Json& state,
                                                  const EnglishMasterOptions& options);
    // The hash an English Master is stored under.
    static QString english_master_hash(const QString& provider, const QString& model, const QString& source_language,
                                       const QString& dictionary_signature, const QString& source_title,
                                       const QString& source_description);

    // ---- Free Google prefetch (a prefetch thread) and its application (worker thread) ----
    Json _prefetch_google_metadata_http(const GooglePrefetchTask& task) const;
    Json _apply_google_metadata_prefetch(const Json& result, Json& state, const PrefetchApplyOptions& options) const;

    // ---- Prebatches (the preparation thread; metadata_prebatch_*.cpp) ----
    // OpenAI or Claude (options.api_provider) for a group of languages sharing one route.
    void _prepare_openai_metadata_batches(const QString& source_title, const QString& source_description,
                                          const QString& source_language, const Json& languages, Json& state,
                                          const MetadataBatchOptions& options);
    // Gemini for a group of languages; the codes (case-folded) whose Gemini result must not be used.
    std::set<QString> _prepare_gemini_metadata_batches(const QString& source_title, const QString& source_description,
                                                       const QString& source_language, const Json& languages,
                                                       Json& state, const MetadataBatchOptions& options);

    // ---- Worker services ----
    // Waits while the run is paused and not cancelled (0.25 s steps); false when it is cancelled.
    bool _wait_automation_control() const;
    // The worker's cancel, or (a background access) its run's stop.
    bool cancelled() const;
    // The same test as a function that holds what it reads, for the clients and the threads they
    // leave behind.
    std::function<bool()> cancel_check() const;
    void log(const QString& text) const;

private:
    struct RunSwitches {
        std::atomic<bool> openai_billing_disabled{false};
        std::atomic<bool> anthropic_disabled{false};
        std::mutex reasons_mutex;
        QString openai_billing_disable_reason;
        QString anthropic_disable_reason;

        std::mutex quality_mutex;
        std::shared_ptr<const std::set<QString>> quality_run_providers = std::make_shared<const std::set<QString>>();
        QString quality_anthropic_model;

        mutable std::mutex row_texts_mutex;
        std::map<QString, RowTexts> row_texts;  // by case-folded language code
    };

    MetadataAccess(std::shared_ptr<const WorkerContext> context, std::shared_ptr<RunSwitches> switches,
                   std::optional<prefetch::StopEvent> run_stop);
    std::shared_ptr<RunSwitches> switches() const { return switches_.load(); }

    std::shared_ptr<const WorkerContext> context_;
    std::atomic<std::shared_ptr<RunSwitches>> switches_;
    std::optional<prefetch::StopEvent> run_stop_;  // a background access's run stop
};

// The provider access of a browser worker, which the worker keeps for its whole life: its metadata
// and caption runs share the run switches, the quality-audit providers and the Claude model catalog.
// The first call makes it on the worker's context with `endpoints`. Worker thread.
MetadataAccess& access_for(browser::BrowserWorker& worker, const ProviderEndpoints& endpoints);

}  // namespace vorlenta::metadata
