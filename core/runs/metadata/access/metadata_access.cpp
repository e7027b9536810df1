// The provider access object: its clients for a run, the provider keys and run switches, the
// quality-audit providers and the worker services the steps share.

#include "core/runs/metadata/access/metadata_access.h"

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/providers/claude/anthropic_translation_models.h"
#include "core/runs/metadata/access/metadata_access_internal.h"
#include "core/settings/secret_store.h"

namespace vorlenta::metadata {

namespace detail {

Logger& logger() {
    // Looked up once, on the first call; the language makes that initialization thread-safe, which
    // matters because several threads of a run log here.
    static Logger& logger = area_logger("browser");
    return logger;
}

QString message_of(const std::exception& error) {
    // Tested first, so a closed browser gets the fixed step text instead of the exception's own
    // wording.
    if (dynamic_cast<const playwright::TargetClosedError*>(&error)) return browser::BROWSER_GONE_STEP_TEXT;
    if (const auto* translation = dynamic_cast<const TranslationError*>(&error)) return translation->message();
    return QString::fromUtf8(error.what());
}

// An exception_ptr can only be examined by rethrowing it. A null one gives an empty text, which
// the switch-off methods replace with a default reason.
QString message_of(std::exception_ptr error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return message_of(failure);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString trace_of(std::exception_ptr error) { return browser::failure_trace(std::move(error)); }

}  // namespace detail

namespace {

// Logged for the user by _disable_openai_for_billing on the first switch-off only;
// mark_openai_billing_disabled does not show it.
const QString kOpenAIBillingDisabledNotice = QStringLiteral(
    "OpenAI API: баланс/лимит оплаты исчерпан. Повторять 429 бессмысленно. Отключаю OpenAI до конца текущего "
    "запуска; Smart продолжит через Gemini/Google, где это возможно.");
// The failure's reason goes between this and the suffix, which bring the spaces around it.
const QString kAnthropicDisabledPrefix = QStringLiteral("Claude API недоступен для этого запуска: ");
const QString kAnthropicDisabledSuffix =
    QStringLiteral(" Повторять запросы не буду и другой платный провайдер автоматически не подключаю.");

// The key of a store, trimmed; empty without a store, without a key, or when the store cannot read
// it. Other failures leave.
QString key_of(const ProviderKeyStore* store) {
    if (!store) return {};
    try {
        return strip(store->get());
    } catch (const SecretStoreError&) {
        return {};
    }
}

}  // namespace

// A worker's own access: no run stop, and switches made by the constructor below.
MetadataAccess::MetadataAccess(WorkerContext context)
    : MetadataAccess(std::make_shared<const WorkerContext>(std::move(context)), nullptr, std::nullopt) {}

MetadataAccess::MetadataAccess(std::shared_ptr<const WorkerContext> context, std::shared_ptr<RunSwitches> switches,
                               std::optional<prefetch::StopEvent> run_stop)
    : context_(std::move(context)), run_stop_(std::move(run_stop)) {
    // Only a set made here gets the default Claude model; a set passed in is shared and keeps the
    // model it has.
    if (!switches) {
        switches = std::make_shared<RunSwitches>();
        switches->quality_anthropic_model = anthropic::ANTHROPIC_DEFAULT_MODEL;
    }
    switches_.store(std::move(switches));
}

std::shared_ptr<MetadataAccess> MetadataAccess::background_access(prefetch::StopEvent stop) const {
    // Uses `new` because this constructor is private and make_shared could not reach it. The
    // switches are shared, not copied: a provider switched off on either side is off for both
    // until reset_run_switches gives the worker's access a new set.
    return std::shared_ptr<MetadataAccess>(new MetadataAccess(context_, switches(), std::move(stop)));
}

MetadataAccess& access_for(browser::BrowserWorker& worker, const ProviderEndpoints& endpoints) {
    // Made on first use without a lock, hence the worker thread only. The `endpoints` of later
    // calls have no effect.
    if (!worker._provider_access) worker._provider_access = std::make_shared<MetadataAccess>(worker_context(worker, endpoints));
    return *worker._provider_access;
}

// ---- Worker services -----------------------------------------------------------------------------------

bool MetadataAccess::cancelled() const {
    // Either source is enough, and a missing stop or an empty callback counts as not cancelled.
    return (run_stop_ && run_stop_->is_set()) || (context_->cancelled && context_->cancelled());
}

std::function<bool()> MetadataAccess::cancel_check() const {
    // Captures copies rather than `this`, so the function still works after the access is gone.
    // Keep its test equal to cancelled().
    return [context = context_, stop = run_stop_] {
        return (stop && stop->is_set()) || (context->cancelled && context->cancelled());
    };
}

void MetadataAccess::log(const QString& text) const {
    if (context_->log) context_->log(text);
}

bool MetadataAccess::_wait_automation_control() const {
    // Without a paused callback the run counts as not paused.
    return wait_while_paused(context_->time(), [this] { return context_->paused && context_->paused(); },
                             [this] { return cancelled(); });
}

// ---- Clients -------------------------------------------------------------------------------------------

std::unique_ptr<openai::OpenAITranslationClient> MetadataAccess::_new_openai_client(const QString& api_key) const {
    // Held by the log hook as well, so the context lives as long as the client that logs through
    // it.
    const std::shared_ptr<const WorkerContext> context = context_;
    openai::OpenAIClientOptions options;
    options.log = [context](const QString& message) {
        if (context->log) context->log(message);
    };
    // Unlike the log and cancel hooks, this one captures `this`, so the access must outlive the
    // client's last request.
    options.usage_callback = [this](const QString& model, const openai::OpenAIUsage& usage) {
        _openai_usage_callback(model, openai_usage_record(usage));
    };
    options.cancel_check = cancel_check();
    options.api_host = context->endpoints.openai_api_host;
    options.http_client = context->endpoints.http_client;
    options.clock = context->client_clock;
    return std::make_unique<openai::OpenAITranslationClient>(api_key, std::move(options));
}

std::unique_ptr<anthropic::AnthropicTranslationClient> MetadataAccess::_new_anthropic_client(
    const QString& api_key) const {
    const std::shared_ptr<const WorkerContext> context = context_;
    anthropic::AnthropicClientOptions options;
    options.log = [context](const QString& message) {
        if (context->log) context->log(message);
    };
    // Captures `this` too, with the same demand on the access's lifetime.
    options.usage_callback = [this](const QString& model, const anthropic::AnthropicUsage& usage) {
        _anthropic_usage_callback(model, anthropic_usage_record(usage));
    };
    options.cancel_check = cancel_check();
    // The catalog is read afresh for every client: a model list refreshed during a run counts at once.
    try {
        if (context->anthropic_model_catalog) options.model_capabilities = context->anthropic_model_catalog->capabilities();
    } catch (const std::exception&) {
        // A catalog that throws does not cost the run its client: the client is made with an empty
        // capability list.
        options.model_capabilities.clear();
    }
    options.api_root = context->endpoints.anthropic_api_root;
    options.http_client = context->endpoints.http_client;
    options.clock = context->client_clock;
    options.random = context->client_random;
    return std::make_unique<anthropic::AnthropicTranslationClient>(api_key, std::move(options));
}

std::unique_ptr<gemini::GeminiTranslationClient> MetadataAccess::_new_gemini_client(const QString& api_key,
                                                                                    int max_retries) const {
    const std::shared_ptr<const WorkerContext> context = context_;
    gemini::GeminiClientOptions options;
    options.log = [context](const QString& message) {
        if (context->log) context->log(message);
    };
    options.cancel_check = cancel_check();
    // The caller chooses: 3 by default, while the batch options start from 0.
    options.max_retries = max_retries;
    options.api_root = context->endpoints.gemini_api_root;
    options.http_client = context->endpoints.http_client;
    options.clock = context->client_clock;
    options.random = context->client_random;
    return std::make_unique<gemini::GeminiTranslationClient>(api_key, std::move(options));
}

// Called from inside a client's request, so everything is caught here: a failed usage report must
// not spoil a translation that succeeded.
void MetadataAccess::_openai_usage_callback(const QString& model, const Json& usage) const {
    try {
        const UsageEvent event = openai_usage_event(model, usage);
        if (context_->openai_usage) context_->openai_usage(event);
    } catch (...) {
        VLOG_EXCEPTION(detail::logger(), LogLevel::Debug, detail::trace_of(std::current_exception()),
                       "OPENAI USAGE SIGNAL FAILED");
    }
}

void MetadataAccess::_anthropic_usage_callback(const QString& model, const Json& usage) const {
    try {
        const UsageEvent event = anthropic_usage_event(model, usage);
        // Claude usage goes out through the same `openai_usage` callback; the event built above is
        // what differs.
        if (context_->openai_usage) context_->openai_usage(event);
    } catch (...) {
        VLOG_EXCEPTION(detail::logger(), LogLevel::Debug, detail::trace_of(std::current_exception()),
                       "ANTHROPIC USAGE SIGNAL FAILED");
    }
}

// ---- Keys and run switches -------------------------------------------------------------------------------

QString MetadataAccess::_openai_key_if_available() const {
    // The switch is read before the store, so a provider that is off looks to callers just like
    // one without a key.
    if (switches()->openai_billing_disabled.load()) return {};
    return key_of(context_->openai_secret_store);
}

// Gemini has no run switch, so only the store decides.
QString MetadataAccess::_gemini_key_if_available() const { return key_of(context_->gemini_secret_store); }

QString MetadataAccess::_anthropic_key_if_available() const {
    if (switches()->anthropic_disabled.load()) return {};
    return key_of(context_->anthropic_secret_store);
}

void MetadataAccess::_disable_openai_for_billing(std::exception_ptr failure) {
    // One set is held for the whole call. If a new run swaps the switches meanwhile, the reason
    // and the flag still land together in the old run's set.
    const std::shared_ptr<RunSwitches> run = switches();
    try {
        QString reason = strip(detail::message_of(failure));
        if (reason.isEmpty()) reason = QStringLiteral("OpenAI API billing unavailable");
        {
            std::lock_guard lock(run->reasons_mutex);
            // A later failure replaces the reason, although only the first one is announced.
            run->openai_billing_disable_reason = reason;
        }
        // exchange returns the old value: when two threads fail at once, one gets false and tells
        // the user, the other gets true and leaves quietly.
        const bool first = !run->openai_billing_disabled.exchange(true);
        if (!first) return;
        VLOG_ERROR(detail::logger(), "OPENAI BILLING DISABLED FOR RUN | reason=%s", reason);
        log(kOpenAIBillingDisabledNotice);
    } catch (...) {
        // Switching off never fails its caller; the flag is raised by now.
        run->openai_billing_disabled.store(true);
    }
}

void MetadataAccess::_disable_anthropic_for_run(std::exception_ptr failure) {
    const std::shared_ptr<RunSwitches> run = switches();
    try {
        QString reason = strip(detail::message_of(failure));
        if (reason.isEmpty()) reason = QStringLiteral("Claude API unavailable");
        {
            std::lock_guard lock(run->reasons_mutex);
            run->anthropic_disable_reason = reason;
        }
        // Raised before the catalog is touched, so other threads stop getting the key at once.
        const bool first = !run->anthropic_disabled.exchange(true);
        bool model_unavailable = false;
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const anthropic::AnthropicModelUnavailableError&) {
                model_unavailable = true;
            } catch (...) {
            }
        }
        // Stands before the `first` test on purpose: each failure naming an unavailable model
        // invalidates the catalog, even when Claude was already off.
        if (model_unavailable) {
            try {
                if (context_->anthropic_model_catalog) context_->anthropic_model_catalog->invalidate();
            } catch (...) {
                // Caught separately, so that a failing invalidation does not skip the notice
                // below.
                VLOG_EXCEPTION(detail::logger(), LogLevel::Debug, detail::trace_of(std::current_exception()),
                               "ANTHROPIC MODEL CACHE INVALIDATE FAILED");
            }
        }
        if (!first) return;
        VLOG_ERROR(detail::logger(), "ANTHROPIC DISABLED FOR RUN | kind=%s | reason=%s",
                   browser::failure_type_name(failure), reason);
        log(kAnthropicDisabledPrefix + reason + kAnthropicDisabledSuffix);
    } catch (...) {
        // The failure may have come before the exchange above, for instance while the reason was
        // built, so the flag is raised here again.
        run->anthropic_disabled.store(true);
    }
}

QString MetadataAccess::_require_anthropic_key() const {
    const QString key = _anthropic_key_if_available();
    if (!key.isEmpty()) return key;
    // An empty key has two causes. The switch is asked first, because telling the user to save a
    // key would mislead when one is stored but Claude is off.
    if (anthropic_disabled_for_run()) {
        const QString reason = anthropic_disable_reason();
        throw TranslationError(reason.isEmpty()
                                   ? QStringLiteral("Claude API отключён для этого запуска после ошибки ключа/оплаты/модели.")
                                   : reason);
    }
    throw TranslationError(QStringLiteral(
        "Выбран Claude API, но ключ не сохранён. Откройте «Claude API: настроить / проверить» в расширенных настройках AI."));
}

// Replaces the set instead of clearing its flags, since background accesses may still hold the old
// one. Row texts start empty as well, so the new run notes its own.
void MetadataAccess::reset_run_switches() {
    const std::shared_ptr<RunSwitches> previous = switches();
    auto fresh = std::make_shared<RunSwitches>();
    {
        std::lock_guard lock(previous->quality_mutex);
        // Copies the pointer only. Both sets may share the providers, because a recorded set is
        // const and is replaced, not edited.
        fresh->quality_run_providers = previous->quality_run_providers;
        fresh->quality_anthropic_model = previous->quality_anthropic_model;
    }
    switches_.store(std::move(fresh));
}

void MetadataAccess::note_row_texts(const QString& language_code, const RowTexts& texts) {
    const std::shared_ptr<RunSwitches> run = switches();
    std::lock_guard lock(run->row_texts_mutex);
    // emplace leaves an existing entry alone, so the first reading of the run stays. Codes are
    // case-folded: "pt-BR" and "PT-br" are one language.
    run->row_texts.emplace(casefold(language_code), texts);
}

std::optional<RowTexts> MetadataAccess::row_texts_before(const QString& language_code) const {
    const std::shared_ptr<RunSwitches> run = switches();
    std::lock_guard lock(run->row_texts_mutex);
    const auto found = run->row_texts.find(casefold(language_code));
    if (found == run->row_texts.end()) return std::nullopt;
    // Returned as a copy, because the lock ends with this call.
    return found->second;
}

void MetadataAccess::mark_openai_billing_disabled(const QString& reason) {
    const std::shared_ptr<RunSwitches> run = switches();
    {
        std::lock_guard lock(run->reasons_mutex);
        run->openai_billing_disable_reason = reason;
    }
    // Raised after the reason, so a thread that sees the flag also finds a reason. With the flag
    // already up, a later _disable_openai_for_billing stays silent.
    run->openai_billing_disabled.store(true);
}

QString MetadataAccess::openai_billing_disable_reason() const {
    const std::shared_ptr<RunSwitches> run = switches();
    // The lock covers the copy of the text, which another thread may be replacing.
    std::lock_guard lock(run->reasons_mutex);
    return run->openai_billing_disable_reason;
}

QString MetadataAccess::anthropic_disable_reason() const {
    const std::shared_ptr<RunSwitches> run = switches();
    std::lock_guard lock(run->reasons_mutex);
    return run->anthropic_disable_reason;
}

// ---- Quality-audit providers ---------------------------------------------------------------------------

void MetadataAccess::_set_quality_run_providers(const QStringList& providers, const QString& anthropic_model) {
    // Filled before the lock is taken and then put in place whole, so readers see either the old
    // set or the complete new one.
    auto recorded = std::make_shared<std::set<QString>>();
    for (const QString& value : providers) {
        if (strip(value).isEmpty()) continue;
        // Stored as normalized ids, since the checks below look for exact ids.
        recorded->insert(anthropic::normalize_provider_id(value));
    }
    const std::shared_ptr<RunSwitches> run = switches();
    std::lock_guard lock(run->quality_mutex);
    run->quality_run_providers = std::move(recorded);
    // An empty model leaves the one recorded earlier in force.
    if (!anthropic_model.isEmpty()) run->quality_anthropic_model = anthropic_model;
}

std::set<QString> MetadataAccess::quality_run_providers() const {
    const std::shared_ptr<RunSwitches> run = switches();
    std::lock_guard lock(run->quality_mutex);
    return *run->quality_run_providers;
}

QString MetadataAccess::quality_anthropic_model() const {
    const std::shared_ptr<RunSwitches> run = switches();
    std::lock_guard lock(run->quality_mutex);
    return run->quality_anthropic_model;
}

bool MetadataAccess::_quality_isolated_to_anthropic() const {
    // Only the pointer is read under the lock; the set behind it does not change, so the counting
    // needs none.
    std::shared_ptr<const std::set<QString>> recorded;
    {
        const std::shared_ptr<RunSwitches> run = switches();
        std::lock_guard lock(run->quality_mutex);
        recorded = run->quality_run_providers;
    }
    // Claude must be recorded, and neither OpenAI nor Smart beside it. {anthropic, gemini} is
    // isolated; {anthropic, smart} is not, nor is an empty set.
    return recorded->count(anthropic::ANTHROPIC_PROVIDER_ID) && !recorded->count(QStringLiteral("openai")) &&
           !recorded->count(QString::fromLatin1(PROVIDER_SMART));
}

// Gemini is refused only when the run is isolated to Claude and did not record Gemini itself:
// {anthropic} gives false, {anthropic, gemini} true. Each call here locks the non-recursive
// quality mutex for itself, so it must not be held around them.
bool MetadataAccess::_quality_gemini_allowed() const {
    if (!_quality_isolated_to_anthropic()) return true;
    return quality_run_providers().count(QString::fromLatin1(PROVIDER_GEMINI)) > 0;
}

QualityAiClient MetadataAccess::_quality_ai_client() const {
    QualityAiClient answer;
    if (_quality_isolated_to_anthropic()) {
        const QString key = _anthropic_key_if_available();
        // No fallback to OpenAI: a run isolated to Claude without a usable key gets an answer with
        // no client, which the caller must check for.
        if (key.isEmpty()) return answer;
        const QString model = quality_anthropic_model();
        // The Claude client is held through a pointer to the OpenAI client type, so the audit
        // calls both the same way.
        answer.client = _new_anthropic_client(key);
        answer.model = model.isEmpty() ? anthropic::ANTHROPIC_DEFAULT_MODEL : model;
        answer.provider = anthropic::ANTHROPIC_PROVIDER_ID;
        return answer;
    }
    // Every run not isolated to Claude comes here, one with no recorded providers included. The
    // key is also empty after a billing switch-off, so the audit then gets no client.
    const QString key = _openai_key_if_available();
    if (key.isEmpty()) return answer;
    answer.client = _new_openai_client(key);
    answer.model = QUALITY_AUDIT_OPENAI_MODEL;
    answer.provider = QStringLiteral("openai");
    return answer;
}

}  // namespace vorlenta::metadata
