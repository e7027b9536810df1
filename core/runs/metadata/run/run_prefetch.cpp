// The smart router's plan report and the free Google prefetch of the run: the persisted cooldown
// and the translator's browser mode honoured, the gate and the two-thread pool, one job per
// Google-routed language, and the preflight that moves Google fields to the paid lane after a 429.
#include <QSet>

#include "core/base/logging.h"
#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/prefetch/cooldown_store.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/runs/metadata/access/dictionary_protection.h"
#include "core/runs/metadata/access/generated_localization.h"
#include "core/runs/metadata/access/metadata_access_internal.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/metadata/run/route_fallbacks.h"
#include "core/runs/metadata/run/run.h"
#include "core/runs/metadata/run/run_internal.h"
#include "core/studio/record_values.h"
#include "core/style/style_guide.h"

namespace vorlenta::metadata {

namespace {

// Reports how the smart router shared out the languages, then has Google texts translated over
// HTTP in background jobs ahead of their publication. setup_google_prefetch clears what an earlier
// run left, gives up on a cooldown or an active browser mode, and otherwise starts the gate and
// pool, submits the jobs and waits for the first one as a test. The routes in ctx.routes_by_code
// must be settled by then, as the jobs are chosen from them. Jobs are keyed by case-folded
// language code, and the figures of each step gather in ctx.pipeline_stats.
const char* const PIPELINE_KEYS[] = {
    "google_workers_max",    "google_workers_initial", "submitted",          "ready_before_needed",
    "grace_ready",           "grace_waits",            "grace_wait_seconds", "deadline_miss",
    "outcomes",              "successful_outcomes",    "fields_applied",     "source_chars_prepared",
    "rate_limit_disabled",   "errors",                 "cooldown_skipped",   "cooldown_remaining_seconds",
    "ramped_to_two",         "peak_parallel_tasks",    "adaptive_openai_fallback", "adaptive_openai_languages",
    "preflight_rate_limited", "requests_started",
};

// The run-wide provider stands in when the route is empty or names none for this field.
QString route_provider(const Json& route, const char* key, const QString& fallback) {
    const QString provider = run_detail::record_text(route, key);
    return provider.isEmpty() ? fallback : provider;
}

using run_detail::log_user;

}  // namespace

// Every key exists from the start, so a skipped prefetch still reports a full set and later code
// can add to a figure without checking for it. The two durations start as floating point, the rest
// as whole numbers, flags included (0 or 1).
Json new_pipeline_stats() {
    Json stats = Json::object();
    for (const char* key : PIPELINE_KEYS)
        stats[key] = (QLatin1String(key) == QLatin1String("grace_wait_seconds") ||
                      QLatin1String(key) == QLatin1String("cooldown_remaining_seconds"))
                         ? Json(0.0)
                         : Json(0);
    return stats;
}

void report_router_plan(MetadataRunContext& ctx) {
    const QString smart = QString::fromLatin1(PROVIDER_SMART);
    // One field on the smart provider is enough for a report; with neither, ctx.provider_counts
    // stays as it was.
    if (ctx.title_provider != smart && ctx.description_provider != smart) return;
    ctx.provider_counts = Json{{"openai", 0}, {"gemini", 0}, {"google", 0}, {"copy", 0}, {to_utf8(anthropic::ANTHROPIC_PROVIDER_ID), 0}};
    for (const auto& [key, route] : ctx.routes_by_code.items()) {
        // A set, so a language with both fields on one provider counts once there, while one split
        // between two counts under both. With de on openai/openai and fr on gemini/openai the
        // result is openai=2, gemini=1: three for two languages.
        std::set<std::string> providers{to_utf8(run_detail::record_text(route, "title_provider")),
                                        to_utf8(run_detail::record_text(route, "description_provider"))};
        for (const std::string& provider : providers)
            if (ctx.provider_counts.contains(provider)) ctx.provider_counts[provider] = ctx.provider_counts[provider].get<int>() + 1;
    }
    // at() throws on a missing key, so a provider named in the lines below needs its counter in
    // the list above. Providers without a counter are passed over by the loop.
    const auto count = [&](const QString& provider) { return QString::number(ctx.provider_counts.at(to_utf8(provider)).get<int>()); };
    QString line = QStringLiteral("Умный маршрутизатор: ");
    if (ctx.smart_uses_claude) line += QStringLiteral("Claude=") + count(anthropic::ANTHROPIC_PROVIDER_ID) + QStringLiteral(", ");
    line += QStringLiteral("OpenAI=") + count(QStringLiteral("openai")) + QStringLiteral(", Gemini=") + count(QStringLiteral("gemini")) +
            QStringLiteral(", Google=") + count(QStringLiteral("google")) + QStringLiteral(", copy=") + count(QStringLiteral("copy")) +
            QStringLiteral(". Gemini используется как быстрый API-маршрут без CAPTCHA; Studio публикует строго по одному языку.");
    log_user(ctx, line);
    VLOG_INFO(detail::logger(), "SMART ROUTER PLAN | openai=%s | gemini=%s | google=%s | copy=%s | gemini_model=%s",
              count(QStringLiteral("openai")), count(QStringLiteral("gemini")), count(QStringLiteral("google")),
              count(QStringLiteral("copy")), ctx.gemini_model);
    if (ctx.gemini_reputation_rerouted > 0) {
        log_user(ctx, QStringLiteral("Gemini: ") + QString::number(ctx.gemini_reputation_rerouted) +
                          QStringLiteral(" язык(а/ов) временно перевожу через безопасный fallback из-за прошлых подтверждённых ошибок качества."));
        VLOG_INFO(detail::logger(), "GEMINI REPUTATION ROUTER SUMMARY | rerouted=%s", ctx.gemini_reputation_rerouted);
    }
}

prefetch::PrefetchWorker make_google_prefetch_worker(MetadataRunContext& ctx) {
    // The texts, language and rules are fixed once the prefetch starts; the gate is read per job. The
    // jobs hold the run's background access.
    std::shared_ptr<const MetadataAccess> access = ctx.background();
    // Texts, language and rules are captured by value, so a job running on a pool thread does not
    // read ctx, and later changes there do not reach it. The gate's slot is captured instead of
    // the gate, which lets a job see that the gate has been taken away.
    return [access, title = ctx.source_title, description = ctx.source_description, language = ctx.translation_source_language,
            rules = ctx.dictionary_rules, slot = ctx.google_prefetch_gate](const QString&, const Json& task,
                                                                        const prefetch::StopEvent& stop_event) {
        GooglePrefetchTask request;
        request.source_title = title;
        request.source_description = description;
        request.source_language = language;
        // at() throws when a key is missing: submit_google_jobs has to put all three in each task.
        request.language_code = browser::json_text_value(task.at("code"));
        request.title_provider = browser::json_text_value(task.at("title_provider"));
        request.description_provider = browser::json_text_value(task.at("description_provider"));
        request.dictionary_rules = rules;
        // The request takes a bare pointer, so this local reference keeps the gate alive until the
        // call returns, even if the slot is cleared meanwhile. The pointer is null when the slot
        // is already empty.
        const std::shared_ptr<prefetch::AdaptiveRequestGate> gate = slot->get();
        request.gate = gate.get();
        request.stop_event = stop_event;
        return access->_prefetch_google_metadata_http(request);
    };
}

// Rounds whole seconds up and never shows 0: 61 s gives 120/60 = 2, 60 s gives 119/60 cut to 1,
// and 0.5 s gives 59.5/60 cut to 0 and raised to 1.
int minutes_left(double seconds) { return std::max(1, static_cast<int>((seconds + 59) / 60)); }

namespace {

// No gate, pool or jobs of an earlier run; fresh pipeline figures.
void reset_google_prefetch(MetadataRunContext& ctx) {
    ctx.google_prefetch_gate->set(nullptr);
    ctx.google_prefetch_pool.reset();
    ctx.google_prefetch_keys.clear();
    ctx.google_prefetch_order.clear();
    // Replaces the figures whole, so the reset must run before any step writes one.
    ctx.pipeline_stats = new_pipeline_stats();
}

// A persisted 429 cooldown: the Google fields go to the paid lane, else the translator stays in its
// browser mode for the session.
void skip_for_cooldown(MetadataRunContext& ctx) {
    const WorkerContext& worker = ctx.worker();
    Json& stats = ctx.pipeline_stats;
    stats["cooldown_skipped"] = 1;
    stats["cooldown_remaining_seconds"] = ctx.cooldown_remaining;
    // Returns how many languages moved. Either way no pool is started, so this prefetch sends
    // nothing while the cooldown lasts.
    const int rerouted = activate_smart_google_openai_fallback(ctx, QStringLiteral("persisted-429-cooldown"));
    if (rerouted > 0) {
        stats["adaptive_openai_fallback"] = 1;
        stats["adaptive_openai_languages"] = rerouted;
        VLOG_INFO(detail::logger(),
                  "SMART PIPELINE GOOGLE PREFETCH SKIPPED | reason=persisted-429-cooldown-openai-batch | remaining=%.0fs | "
                  "rerouted=%s",
                  ctx.cooldown_remaining, rerouted);
        // Leaves before the translator is touched: its mode changes only when no language could be
        // moved.
        return;
    }
    if (worker.metadata_translator) {
        worker.metadata_translator->force_browser_mode_for_session(QStringLiteral("persisted-google-http-cooldown"));
    }
    VLOG_INFO(detail::logger(), "SMART PIPELINE GOOGLE PREFETCH SKIPPED | reason=persisted-429-cooldown-browser | remaining=%.0fs",
              ctx.cooldown_remaining);
    log_user(ctx, QStringLiteral("Ускорение Google временно на паузе после прошлого HTTP 429: ещё примерно ") +
                      QString::number(minutes_left(ctx.cooldown_remaining)) +
                      QStringLiteral(" мин. OpenAI fallback недоступен/не выбран, поэтому продолжаю через обычный браузер Google."));
}

// The request gate and the two-thread pool.
void start_prefetch_pool(MetadataRunContext& ctx) {
    const WorkerContext& worker = ctx.worker();
    prefetch::RequestGateOptions gate_options;
    gate_options.min_interval_seconds = ctx.services.prefetch_gate_interval_seconds;
    gate_options.cancelled = worker.cancelled;
    gate_options.paused = worker.paused;
    // The pool below has two threads from the start; it is the gate that holds the work to one job
    // until two have succeeded. The stop goes to both gate and pool, the pause to the gate alone.
    gate_options.max_task_parallelism = 2;
    gate_options.successes_to_ramp = 2;
    // In its slot before the pool exists, because each job fetches the gate from there and would
    // find null if it started earlier.
    ctx.google_prefetch_gate->set(std::make_shared<prefetch::AdaptiveRequestGate>(gate_options, worker.time()));
    prefetch::PrefetchPoolOptions pool_options;
    pool_options.max_workers = 2;
    pool_options.cancelled = worker.cancelled;
    pool_options.name_prefix = QStringLiteral("YTGooglePrefetch");
    ctx.google_prefetch_pool =
        std::make_shared<prefetch::BoundedPrefetchPool>(make_google_prefetch_worker(ctx), pool_options, worker.time());
    ctx.pipeline_stats["google_workers_initial"] = 1;
    ctx.pipeline_stats["google_workers_max"] = 2;
}

// The languages the video's saved progress has as done (case-folded), those to publish again left
// out: Studio holds their texts, so nothing is translated for them.
QSet<QString> languages_done(const MetadataRunContext& ctx) {
    // A missing or malformed "metadata_done" gives an empty set, so no language is skipped on its
    // account.
    QSet<QString> done;
    const auto found = ctx.state.find("metadata_done");
    if (found == ctx.state.end() || !found->is_array()) return done;
    for (const Json& entry : *found) done.insert(casefold(browser::json_text_value(entry).trimmed()));
    // Runs after the inserts, so a code found in both lists ends up as not done and gets its job.
    for (const QString& code : force_republish_codes(ctx.state)) done.remove(code);
    return done;
}

// Whether the language's saved record, current for the route the run gives it, holds every text that
// route asks of Google: an earlier phase of the run (or an earlier run) translated and saved them, the
// publication takes them from there, and nothing is asked for them again.
bool google_texts_saved(const MetadataRunContext& ctx, const QString& code, const Json& route) {
    // The hash takes in the source texts and language, both providers and models, and the
    // dictionary and style guide signatures. A change in one of them gives another hash, so a
    // record saved under the old one no longer counts as current and the language is fetched
    // again.
    const RouteValues values = route_values(ctx, route, QString());
    const QString routing = effective_routing_signature(values.signature, _dictionary_signature(rules_copy(ctx.dictionary_rules)),
                                                        style_guide_signature(ctx.style_guide));
    const QString source_hash =
        _metadata_source_hash(ctx.source_title, ctx.source_description, ctx.translation_source_language,
                              {values.title_provider, values.description_provider, values.title_model, values.description_model, routing});
    const Json& saved = field(field(ctx.state, GENERATED_LOCALIZATIONS_KEY), to_utf8(code).c_str());
    if (!is_current_localization(saved, source_hash)) return false;
    const QString google = QStringLiteral("google");
    // Only fields routed to Google can be missing here: a saved Google title with an OpenAI
    // description still blank returns true. A blank description is no gap either when the source
    // has none, as there was nothing to translate.
    const bool title_missing = casefold(values.title_provider) == google && record_text_blank(saved, TITLE_KEY);
    const bool description_missing = casefold(values.description_provider) == google && !ctx.source_description.isEmpty() &&
                                     record_text_blank(saved, DESCRIPTION_KEY);
    return !title_missing && !description_missing;
}

// One job per language with a Google field, the source language, the languages already done and
// those whose Google texts are saved left out.
void submit_google_jobs(MetadataRunContext& ctx) {
    const QString google = QStringLiteral("google");
    const QString source_key = casefold(ctx.original_source_language);
    const QSet<QString> done = languages_done(ctx);
    for (const Json& item : ctx.languages) {
        const QString code = run_detail::record_text(item, "code").trimmed();
        if (code.isEmpty()) continue;
        const QString key = casefold(code);
        // Compared case-folded, so "EN" and "en" are the same language.
        if (!ctx.original_source_language.isEmpty() && key == source_key) continue;
        if (done.contains(key)) continue;
        const std::string route_key = to_utf8(key);
        // Routes are stored under the case-folded code. Without one the empty object makes both
        // fields fall back to the run's own providers.
        const Json route = ctx.routes_by_code.contains(route_key) ? ctx.routes_by_code.at(route_key) : Json::object();
        const QString title_provider = route_provider(route, "title_provider", ctx.title_provider);
        const QString description_provider = route_provider(route, "description_provider", ctx.description_provider);
        // One Google field is enough for a job. The task carries both providers, so the worker can
        // tell which field is Google's.
        if (title_provider != google && description_provider != google) continue;
        if (google_texts_saved(ctx, code, route)) {
            VLOG_INFO(detail::logger(), "PIPELINE PREFETCH SKIPPED; TEXTS SAVED | target=%s", code);
            continue;
        }
        const Json task{{"code", to_utf8(code)}, {"title_provider", to_utf8(title_provider)}, {"description_provider", to_utf8(description_provider)}};
        // Recorded only when the pool took the job, since run_preflight waits on the first key in
        // this order and must find a real job behind it.
        if (ctx.google_prefetch_pool->submit(key, task)) {
            ctx.google_prefetch_keys.insert(key);
            ctx.google_prefetch_order << key;
        }
    }
    ctx.pipeline_stats["submitted"] = static_cast<qint64>(ctx.google_prefetch_keys.size());
}

// The first job waited for: a 429 there moves the Google fields to the paid lane and ends the
// prefetch when any moved.
void run_preflight(MetadataRunContext& ctx) {
    const WorkerContext& worker = ctx.worker();
    Json& stats = ctx.pipeline_stats;
    // first() needs a non-empty list; setup_google_prefetch returns before this when no job was
    // taken.
    ctx.preflight_key = ctx.google_prefetch_order.first();
    ctx.preflight_outcome = ctx.google_prefetch_pool->wait(ctx.preflight_key, ctx.services.preflight_wait_seconds);
    // A wait that ends without an outcome, or an outcome with another error, does not count as
    // rate limited: the prefetch then carries on.
    const bool rate_limited = ctx.preflight_outcome && ctx.preflight_outcome->value.is_object() &&
                              ctx.preflight_outcome->value.value("rate_limited", Json(false)) == Json(true);
    if (!rate_limited) return;
    stats["preflight_rate_limited"] = 1;
    stats["outcomes"] = stats["outcomes"].get<qint64>() + 1;
    stats["rate_limit_disabled"] = 1;
    const std::shared_ptr<prefetch::AdaptiveRequestGate> gate = ctx.google_prefetch_gate->get();
    // Read while the gate is still in its slot, as the reroute below clears it.
    stats["requests_started"] = gate ? gate->request_count() : 0;
    // Asked for anew: ctx.cooldown_remaining was read before the first request and was not above
    // zero, or the prefetch would not have started.
    stats["cooldown_remaining_seconds"] = worker.pipeline_cooldown ? worker.pipeline_cooldown->remaining_seconds() : 0.0;
    const int rerouted = activate_smart_google_openai_fallback(ctx, QStringLiteral("preflight-429"));
    // With nothing moved, the pool and keys stay in place, and the figures above still record the
    // 429.
    if (rerouted <= 0) return;
    stats["adaptive_openai_fallback"] = 1;
    stats["adaptive_openai_languages"] = rerouted;
    // The pool is stopped before it is let go and before the gate's slot is emptied. A job still
    // inside its request holds its own reference to the gate.
    ctx.google_prefetch_pool->stop(ctx.services.pool_join_timeout_seconds);
    ctx.google_prefetch_pool.reset();
    ctx.google_prefetch_gate->set(nullptr);
    // No language may look as if a job were still coming for it. The order list and the
    // "submitted" figure keep what was sent.
    ctx.google_prefetch_keys.clear();
    VLOG_INFO(detail::logger(), "SMART PIPELINE PREFLIGHT REROUTED | target=%s | languages=%s | model=%s", ctx.preflight_key,
              rerouted, ctx.smart_google_fallback_model);
}

}  // namespace

void setup_google_prefetch(MetadataRunContext& ctx) {
    const WorkerContext& worker = ctx.worker();
    reset_google_prefetch(ctx);
    // Without a cooldown store the prefetch goes ahead as if none were running.
    ctx.cooldown_remaining = worker.pipeline_cooldown ? worker.pipeline_cooldown->remaining_seconds() : 0.0;
    if (ctx.cooldown_remaining > 0.0) {
        skip_for_cooldown(ctx);
        return;
    }
    // Checked after the cooldown, so during one the move to the paid lane is tried even when the
    // translator is already in browser mode.
    if (worker.metadata_translator && worker.metadata_translator->browser_mode_active()) {
        VLOG_INFO(detail::logger(), "SMART PIPELINE GOOGLE PREFETCH SKIPPED | reason=browser-mode-already-active");
        return;
    }
    start_prefetch_pool(ctx);
    submit_google_jobs(ctx);
    // The pool and gate remain in ctx without a job; the preflight has no first key to wait for.
    if (ctx.google_prefetch_keys.empty()) return;
    log_user(ctx, QStringLiteral("Ускорение включено: Google начинает с 1 осторожного фонового потока. После 2 успешных языков "
                                 "автоматически подключится второй. YouTube Studio всегда публикует строго одним потоком."));
    VLOG_INFO(detail::logger(),
              "SMART PIPELINE START | google_workers_initial=1 | google_workers_max=2 | studio_workers=1 | google_targets=%s | "
              "min_request_interval=1.25s | ramp_after_successes=2",
              static_cast<qint64>(ctx.google_prefetch_keys.size()));
    // Holds up the run until the first job answers or preflight_wait_seconds passes, while the
    // other jobs stay queued behind the same gate.
    run_preflight(ctx);
}

}  // namespace vorlenta::metadata
