// One language of the run's loop: the control checks, the route, the prefetched Google texts, the
// source-language skip, the publication with its one retry by failure kind, and the outcome filed in
// the phase result and the state, saved and reported.
#include <exception>

#include "core/base/disk_full.h"
#include "core/base/logging.h"
#include "core/base/json_values.h"
#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/prefetch/cooldown_store.h"
#include "core/providers/openai/openai_translation_errors.h"
#include "core/runs/automation_state.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/metadata/access/generated_localization.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/runs/metadata/access/metadata_access_internal.h"
#include "core/runs/metadata/run/route_fallbacks.h"
#include "core/runs/metadata/run/run.h"
#include "core/runs/metadata/run/run_internal.h"
#include "core/runs/metadata/stream/stream.h"
#include "core/runs/not_reached.h"
#include "core/runs/unconfirmed_publication.h"
#include "core/studio/metadata_editor/metadata_editor.h"
#include "core/studio/page_readers/translation_settle.h"
#include "core/studio/picker/translation_row_ensure.h"

namespace vorlenta::metadata {

namespace {

const QString kPhase = QStringLiteral("metadata");
const QString kGoogle = QStringLiteral("google");

void add_count(Json& stats, const char* key, qint64 by = 1) {
    stats[key] = (stats.contains(key) && stats.at(key).is_number() ? stats.at(key).get<qint64>() : 0) + by;
}

using run_detail::add_seconds;

qint64 record_int(const Json& record, const char* key) {
    if (!record.is_object() || !record.contains(key)) return 0;
    return json_integer(record.at(key), {false, IntegerText::NoText}).value_or(0);
}

void emit_progress(MetadataRunContext& ctx, const QString& status, const QString& message) {
    ctx.services.studio.emit_automation_progress(kPhase, ctx.current, ctx.total, ctx.code, ctx.name, status, message);
}

using run_detail::log_user;

bool cancel_set(const MetadataRunContext& ctx) { return ctx.worker().cancelled && ctx.worker().cancelled(); }

// The language's record in the state; null: none.
Json language_record(MetadataRunContext& ctx) {
    const Json& items = generated_localizations(ctx.state);
    const auto record = items.find(to_utf8(ctx.code));
    return record != items.end() && record->is_object() ? *record : Json();
}

// Whether a full disk that met the publication kept all of it from Studio. The publisher saves its
// note of the click in the record before the click, and after the click files the record published
// or clears the note before any save. So a note this publication wrote (none before it, or one older
// than it) is a click the full disk withheld: the record gets its earlier note back, so an older
// click stays held and no later save keeps a click never sent. A record newly filed published went
// to Studio; a click noted before and still noted (one dated ahead, which the publisher dates now)
// may be on its way.
bool withdraw_unsent_click(MetadataRunContext& ctx, const Json& record_before) {
    Json& items = generated_localizations(ctx.state);
    const std::string key = to_utf8(ctx.code);
    if (!items.contains(key) || !items.at(key).is_object()) return true;
    Json& record = items[key];
    const Json note_before = record_before.is_object() ? record_before.value(PUBLICATION_SENT_KEY, Json()) : Json();
    const std::optional<HeldPublication> held_before = held_publication(record_before);
    const std::optional<HeldPublication> noted = held_publication(record);
    if (noted && record.value(PUBLICATION_SENT_KEY, Json()) != note_before &&
        !(held_before && held_before->clicked_at > noted->clicked_at)) {
        if (note_before.is_null())
            forget_held_publication(record);
        else
            record[PUBLICATION_SENT_KEY] = note_before;
        return true;
    }
    const QString published = QString::fromLatin1(STATUS_PUBLISHED);
    if (record_value_text(record, STATUS_KEY) == published && record_value_text(record_before, STATUS_KEY) != published) return false;
    return !held_before && !noted;
}

// The publication of the language with the route values in force.
PublishResult publish(MetadataRunContext& ctx, const RouteValues& values, const QString& google_fallback_model) {
    PublishRequest request;
    request.video_id = ctx.video_id;
    request.source_title = ctx.source_title;
    request.source_description = ctx.source_description;
    request.source_language = ctx.translation_source_language;
    request.language_code = ctx.code;
    request.language_name = ctx.name;
    request.title_provider = values.title_provider;
    request.description_provider = values.description_provider;
    request.openai_title_model = values.title_model;
    request.openai_description_model = values.description_model;
    request.google_fallback_model = google_fallback_model;
    request.routing_signature = values.signature;
    request.dictionary_rules = ctx.dictionary_rules;
    request.style_guide = ctx.style_guide;
    // A click whose row the publisher waits for is told as Studio's wait of this language.
    const studio::MetadataWaitTold told(ctx.services.studio, kPhase, ctx.current, ctx.total, ctx.code, ctx.name);
    const Json record_before = language_record(ctx);
    try {
        return ctx.services.translate_one_metadata(ctx.page, ctx.translations_url, request, ctx.state);
    } catch (...) {
        if (disk_full_text_of(std::current_exception())) ctx.click_withheld = withdraw_unsent_click(ctx, record_before);
        throw;
    }
}

// A failed publication: its text, and whether it says the page, the browser or the driver is gone.
void note_failure(MetadataRunContext& ctx, const std::exception& error, std::exception_ptr failure) {
    ctx.status = QString::fromLatin1(PUBLISH_FAILED);
    ctx.message = detail::message_of(error);
    if (run_detail::note_disk_full(ctx, failure)) ctx.message = ctx.disk_full;
    if (!ctx.disk_full.isEmpty() && ctx.click_withheld) {
        // Nothing of the language went out: it is filed as the languages the full disk kept the run
        // from, not reached (never an error), whatever the instant the disk filled.
        ctx.status = QString::fromLatin1(NOT_REACHED_STATUS);
        ctx.message = not_reached_text_for(ctx.disk_full);
    }
    if (browser::is_browser_gone_failure(failure)) ctx.browser_lost = true;
    try {
        std::rethrow_exception(failure);
    } catch (const PublicationUnconfirmedError&) {
        ctx.publication_clicked = true;
    } catch (...) {
    }
}

// One repeat: its result, or "failed" with the failure's text logged under `event`.
void repeat(MetadataRunContext& ctx, const RouteValues& values, const QString& google_fallback_model, const char* event,
            const std::function<void()>& before = {}) {
    try {
        if (before) before();
        std::tie(ctx.status, ctx.message) = publish(ctx, values, google_fallback_model);
    } catch (const std::exception& error) {
        VLOG_EXCEPTION(detail::logger(), LogLevel::Error, detail::trace_of(std::current_exception()), "%s | code=%s | name=%s",
                       event, ctx.code, ctx.name);
        note_failure(ctx, error, std::current_exception());
    }
}

// Whether the language failed because its page, the browser or the driver is gone: a failure of
// that kind, a page that reads closed, or the step's own text for it. The language then carries
// that text, and nothing more is tried on the page.
bool language_lost_its_browser(MetadataRunContext& ctx) {
    if (ctx.status != QLatin1String(PUBLISH_FAILED) && ctx.status != QLatin1String(PUBLISH_RETRY_PENDING)) return false;
    if (!ctx.browser_lost) {
        ctx.browser_lost = browser::page_reads_closed(ctx.page) || ctx.message == browser::BROWSER_GONE_STEP_TEXT;
    }
    if (!ctx.browser_lost) return false;
    ctx.status = QString::fromLatin1(PUBLISH_FAILED);
    ctx.message = browser::BROWSER_GONE_STEP_TEXT;
    VLOG_ERROR(detail::logger(), "METADATA RUN ENDS; BROWSER GONE | video_id=%s | code=%s | name=%s | position=%s/%s", ctx.video_id,
               ctx.code, ctx.name, ctx.current, ctx.total);
    return true;
}

// A prefetch later than its grace wait: a job no thread has started yet is withdrawn, so that the
// publication alone asks for the texts; one already asking is waited for rather than asked again,
// for as long as the translator lets one request take. A job still asking then is left to itself:
// the publication asks for the texts on its own path, and the job's late outcome is never taken.
std::optional<prefetch::PrefetchOutcome> settle_late_prefetch(MetadataRunContext& ctx, const QString& key) {
    if (ctx.google_prefetch_pool->withdraw(key)) {
        VLOG_INFO(detail::logger(), "PIPELINE PREFETCH WITHDRAWN | target=%s | reason=deadline-miss-not-started", ctx.code);
        return std::nullopt;
    }
    VLOG_INFO(detail::logger(), "PIPELINE PREFETCH LATE; WAITING FOR ITS REQUESTS | target=%s", ctx.code);
    const double limit = ctx.services.late_prefetch_wait_seconds;
    std::optional<prefetch::PrefetchOutcome> outcome = ctx.google_prefetch_pool->wait(key, limit);
    if (!outcome && !cancel_set(ctx)) {
        VLOG_WARNING(detail::logger(),
                     "PIPELINE PREFETCH ABANDONED; FOREGROUND TRANSLATION | target=%s | reason=request-limit-passed | "
                     "waited=%.1fs",
                     ctx.code, limit);
    }
    return outcome;
}

void take_prefetch(MetadataRunContext& ctx, const RouteValues& values) {
    const QString key = casefold(ctx.code);
    if (!ctx.google_prefetch_pool || !ctx.google_prefetch_keys.contains(key)) return;
    Json& stats = ctx.pipeline_stats;
    std::optional<prefetch::PrefetchOutcome> outcome = ctx.google_prefetch_pool->poll(key);
    const bool was_ready_before_needed = outcome.has_value();
    bool late = false;
    const std::shared_ptr<prefetch::AdaptiveRequestGate> gate = ctx.google_prefetch_gate->get();
    if (!outcome && gate && !gate->disabled()) {
        add_count(stats, "grace_waits");
        const double grace_started = ctx.clock().monotonic();
        outcome = ctx.google_prefetch_pool->wait(key, ctx.services.prefetch_grace_seconds);
        add_seconds(stats, "grace_wait_seconds", std::max(0.0, ctx.clock().monotonic() - grace_started));
        if (!outcome) {
            add_count(stats, "deadline_miss");
            late = true;
            outcome = settle_late_prefetch(ctx, key);
        }
    }
    if (!outcome) return;
    add_count(stats, "outcomes");
    if (!outcome->error.isEmpty()) {
        const std::shared_ptr<prefetch::AdaptiveRequestGate> current_gate = ctx.google_prefetch_gate->get();
        if (!is_user_stop_message(outcome->error) && !(current_gate && current_gate->disabled())) add_count(stats, "errors");
        VLOG_INFO(detail::logger(), "PIPELINE PREFETCH FOREGROUND FALLBACK | target=%s | error=%s", ctx.code, outcome->error);
        return;
    }
    if (!outcome->value.is_object()) return;
    const Json& value = outcome->value;
    const WorkerContext& worker = ctx.worker();
    if (value.value("rate_limited", Json(false)) == Json(true)) {
        stats["rate_limit_disabled"] = 1;
        stats["cooldown_remaining_seconds"] = worker.pipeline_cooldown ? worker.pipeline_cooldown->remaining_seconds() : 0.0;
        const int rerouted = activate_smart_google_openai_fallback(ctx, QStringLiteral("midrun-429"));
        if (rerouted != 0) {
            stats["adaptive_openai_fallback"] = 1;
            stats["adaptive_openai_languages"] = rerouted;
        } else if (worker.metadata_translator) {
            worker.metadata_translator->force_browser_mode_for_session(QStringLiteral("adaptive-google-prefetch-429"));
        }
    }
    PrefetchApplyOptions options;
    options.source_title = ctx.source_title;
    options.source_description = ctx.source_description;
    options.source_language = ctx.translation_source_language;
    options.language_code = ctx.code;
    options.language_name = ctx.name;
    options.title_provider = values.title_provider;
    options.description_provider = values.description_provider;
    options.title_model = values.title_model;
    options.description_model = values.description_model;
    options.routing_signature = values.signature;
    options.dictionary_rules = ctx.dictionary_rules;
    options.style_guide = ctx.style_guide;
    const Json applied = ctx.access()._apply_google_metadata_prefetch(value, ctx.state, options);
    const qint64 applied_fields = record_int(applied, "fields");
    add_count(stats, "fields_applied", applied_fields);
    add_count(stats, "source_chars_prepared", record_int(applied, "chars"));
    if (applied_fields > 0) {
        add_count(stats, "successful_outcomes");
        if (!late) add_count(stats, was_ready_before_needed ? "ready_before_needed" : "grace_ready");
    }
}

// The billing fallback in place of a first publication that raised the OpenAI billing error.
void billing_fallback(MetadataRunContext& ctx, Json& route, RouteValues& values, std::exception_ptr failure,
                      const QString& failure_text) {
    ctx.access()._disable_openai_for_billing(failure);
    if (!fallback_openai_route(ctx, route, casefold(ctx.code), MARK_OPENAI_BILLING_FOREGROUND)) {
        ctx.status = QString::fromLatin1(PUBLISH_FAILED);
        ctx.message = failure_text;
        return;
    }
    values = route_values(ctx, route, values.google_fallback_model);
    log_user(ctx, ctx.name + QStringLiteral(": OpenAI недоступен из-за баланса. Smart повторяет этот язык через ") +
                      values.title_provider + u'/' + values.description_provider + QStringLiteral(" без перезагрузки Studio."));
    repeat(ctx, values, QString(), "METADATA BILLING FALLBACK ERROR");
}

void retry_by_kind(MetadataRunContext& ctx, Json& route, RouteValues& values) {
    const QString message_norm = casefold(ctx.message);
    const auto has = [&](const char* text) { return message_norm.contains(QString::fromUtf8(text)); };
    // The billing error's own wordings, matched in the message only.
    const bool openai_billing_exhausted = has("openai") && (has("баланс/лимит оплаты") || has("исчерпанного api-баланса") ||  // i18n:skip
                                                            has("credit_balance_exhausted") || has("insufficient_quota"));
    const bool openai_rate_limited = has("openai") && (has("http 429") || has("rate limit")) && !openai_billing_exhausted;
    const QString anthropic = QStringLiteral("anthropic");
    const bool claude_failure =
        (values.title_provider == anthropic || values.description_provider == anthropic) && has("claude");
    const bool anthropic_disabled = ctx.access().anthropic_disabled_for_run();

    if (claude_failure && ctx.smart_uses_claude && anthropic_disabled &&
        fallback_openai_route(ctx, route, casefold(ctx.code), MARK_ANTHROPIC_DISABLED_FOREGROUND, anthropic)) {
        values = route_values(ctx, route, values.google_fallback_model);
        log_user(ctx, ctx.name + QStringLiteral(": Claude недоступен. Умная экономия повторяет этот язык через ") +
                          values.title_provider + u'/' + values.description_provider + QStringLiteral(" без перезагрузки Studio."));
        repeat(ctx, values, QString(), "METADATA SMART CLAUDE FALLBACK ERROR");
    } else if (claude_failure && (anthropic_disabled || has("refusal"))) {
        VLOG_ERROR(detail::logger(), "METADATA CLAUDE FAILURE WITHOUT RETRY | video_id=%s | code=%s | disabled=%s | reason=%s",
                   ctx.video_id, ctx.code, anthropic_disabled, ctx.message);
    } else if (claude_failure) {
        VLOG_WARNING(detail::logger(), "METADATA CLAUDE RETRY WITHOUT PAGE RELOAD | video_id=%s | code=%s | reason=%s", ctx.video_id,
                     ctx.code, ctx.message);
        repeat(ctx, values, values.google_fallback_model, "METADATA CLAUDE RETRY ERROR");
    } else if (ctx.message == QString::fromUtf8(studio::ROW_STATUS_ROW_CONFLICT)) {
        // The row finder recorded a row of another language under this one: a fresh page holds the same row.
        VLOG_WARNING(detail::logger(), "METADATA ROW CONFLICT WITHOUT RETRY | video_id=%s | code=%s", ctx.video_id, ctx.code);
    } else if (openai_billing_exhausted) {
        VLOG_ERROR(detail::logger(), "METADATA OPENAI BILLING FAILURE WITHOUT PAGE RELOAD | video_id=%s | code=%s | reason=%s",
                   ctx.video_id, ctx.code, ctx.message);
    } else if (openai_rate_limited) {
        VLOG_WARNING(detail::logger(), "METADATA PROVIDER 429 RETRY WITHOUT PAGE RELOAD | video_id=%s | code=%s | reason=%s",
                     ctx.video_id, ctx.code, ctx.message);
        log_user(ctx, QStringLiteral("OpenAI ограничил частоту запросов для ") + ctx.name +
                          QStringLiteral(". Страницу YouTube Studio не перезагружаю: жду общий cooldown OpenAI и повторяю этот язык на той же странице."));
        repeat(ctx, values, values.google_fallback_model, "METADATA PROVIDER RETRY ERROR");
    } else {
        VLOG_WARNING(detail::logger(), "METADATA RETRY WITH PAGE RELOAD | video_id=%s | code=%s | reason=%s", ctx.video_id, ctx.code,
                     ctx.message);
        repeat(ctx, values, values.google_fallback_model, "METADATA RETRY ERROR", [&ctx] {
            if (ctx.services.goto_page)
                ctx.services.goto_page(ctx.page, ctx.translations_url, TRANSLATIONS_GOTO_TIMEOUT_MS);
            else
                studio::navigate_studio(ctx.page, ctx.translations_url, TRANSLATIONS_GOTO_TIMEOUT_MS);
            if (ctx.services.wait_translation_rows)
                ctx.services.wait_translation_rows(ctx.page);
            else
                studio::wait_translation_rows(ctx.services.studio, ctx.page);
        });
    }
}

Json& object_member(Json& record, const char* key) {
    if (!record.contains(key) || record.at(key).is_null()) record[key] = Json::object();
    return record[key];
}

void remove_member(Json& record, const std::string& key) {
    if (record.is_object()) record.erase(key);
}

}  // namespace

RouteValues route_values(const MetadataRunContext& ctx, const Json& route, const QString& google_fallback_model) {
    const auto pick = [&route](const char* key, const QString& fallback) {
        const QString text = run_detail::record_text(route, key);
        return text.isEmpty() ? fallback : text;
    };
    RouteValues values;
    values.title_provider = pick("title_provider", ctx.title_provider);
    values.description_provider = pick("description_provider", ctx.description_provider);
    values.title_model = pick("title_model", ctx.openai_title_model);
    values.description_model = pick("description_model", ctx.openai_description_model);
    values.google_fallback_model = google_fallback_model;
    values.signature = run_detail::record_text(route, "routing_signature");
    return values;
}

LanguageStep run_language_step(MetadataRunContext& ctx) {
    ctx.name = run_detail::record_text(ctx.item, "name").trimmed();
    if (ctx.name.isEmpty()) ctx.name = ctx.code;
    if (!run_metadata_stream_boundary(ctx)) return LanguageStep::Cancelled;
    if (cancel_set(ctx)) return LanguageStep::Cancelled;
    const auto read_route = [&ctx]() -> Json {
        const std::string key = to_utf8(casefold(ctx.code));
        return ctx.routes_by_code.contains(key) ? ctx.routes_by_code.at(key) : Json::object();
    };
    Json route = read_route();
    RouteValues values = route_values(ctx, route, run_detail::record_text(route, "google_fallback_model"));
    if (!ctx.access()._wait_automation_control()) return LanguageStep::Cancelled;
    take_prefetch(ctx, values);
    route = read_route();
    values = route_values(ctx, route, run_detail::record_text(route, "google_fallback_model"));
    if (cancel_set(ctx)) return LanguageStep::Cancelled;
    if (!ctx.original_source_language.isEmpty() && casefold(ctx.code) == casefold(ctx.original_source_language)) {
        ctx.summary["already"].push_back(to_utf8(ctx.code));
        emit_progress(ctx, QString::fromLatin1(PUBLISH_ALREADY), QStringLiteral("Это исходный язык видео; локализация не создаётся."));
        return LanguageStep::Skipped;
    }
    emit_progress(ctx, QStringLiteral("working"), QStringLiteral("Проверяю строку, создаю перевод и открываю редактор…"));
    ctx.route_values = values;
    return LanguageStep::Publish;
}

void publish_language(MetadataRunContext& ctx) {
    // The route the fallbacks move: the record held in routes_by_code, or a blank one of this language.
    const std::string key = to_utf8(casefold(ctx.code));
    Json blank_route = Json::object();
    Json& route = ctx.routes_by_code.contains(key) && ctx.routes_by_code.at(key).is_object() ? ctx.routes_by_code[key] : blank_route;
    RouteValues& values = ctx.route_values;
    ctx.publication_clicked = false;
    ctx.click_withheld = false;
    try {
        std::tie(ctx.status, ctx.message) = publish(ctx, values, values.google_fallback_model);
    } catch (const openai::OpenAIBillingError& error) {
        billing_fallback(ctx, route, values, std::current_exception(), detail::message_of(error));
    } catch (const std::exception& error) {
        VLOG_EXCEPTION(detail::logger(), LogLevel::Error, detail::trace_of(std::current_exception()),
                       "METADATA LANGUAGE ERROR | video_id=%s | code=%s | name=%s", ctx.video_id, ctx.code, ctx.name);
        note_failure(ctx, error, std::current_exception());
    }
    if (ctx.status != QLatin1String(PUBLISH_FAILED) && ctx.status != QLatin1String(PUBLISH_RETRY_PENDING)) return;
    if (language_lost_its_browser(ctx)) return;
    if (!ctx.disk_full.isEmpty() || cancel_set(ctx) || !ctx.access()._wait_automation_control()) return;
    retry_by_kind(ctx, route, values);
    language_lost_its_browser(ctx);
}

void confirm_language_after_browser_loss(MetadataRunContext& ctx) {
    if (!ctx.browser_lost || !ctx.services.published_after_browser_loss || cancel_set(ctx)) return;
    if (ctx.status != QLatin1String(PUBLISH_FAILED) || ctx.message != browser::BROWSER_GONE_STEP_TEXT) return;
    // The texts this run sent: only they, shown in the row, make the language published. A row
    // that shows another text (one a forced republication was to replace) leaves it failed.
    Json& items = generated_localizations(ctx.state);
    const std::string code = to_utf8(ctx.code);
    const Json sent = items.contains(code) && items.at(code).is_object() ? items.at(code) : Json::object();
    std::optional<bool> published;
    try {
        published = ctx.services.published_after_browser_loss(ctx.translations_url, ctx.name, ctx.code,
                                                              record_value_text(sent, TITLE_KEY),
                                                              record_value_text(sent, DESCRIPTION_KEY));
    } catch (...) {
        VLOG_EXCEPTION(detail::logger(), LogLevel::Warning, detail::trace_of(std::current_exception()),
                       "METADATA RECHECK AFTER BROWSER LOSS FAILED | video_id=%s | code=%s", ctx.video_id, ctx.code);
    }
    VLOG_INFO(detail::logger(), "METADATA RECHECK AFTER BROWSER LOSS | video_id=%s | code=%s | name=%s | published=%s", ctx.video_id,
              ctx.code, ctx.name, published.value_or(false));
    // A clicked publication whose row could not be read, or does not show the texts yet, is no
    // error: it is within its hold, Studio may still show it, and the next command reads the row
    // before it publishes anything.
    if (!published.value_or(false) && ctx.publication_clicked) {
        ctx.status = QString::fromLatin1(browser::UNCONFIRMED_STATUS);
        ctx.message = browser::BROWSER_GONE_UNCONFIRMED_TEXT;
        VLOG_WARNING(detail::logger(), "METADATA PUBLICATION UNCONFIRMED AFTER BROWSER LOSS | video_id=%s | code=%s | name=%s",
                     ctx.video_id, ctx.code, ctx.name);
        return;
    }
    if (!published.value_or(false)) return;
    ctx.status = QString::fromLatin1(PUBLISH_DONE);
    ctx.message = PUBLISH_DONE_MESSAGE;
    mark_sent_texts_published(ctx.state, ctx.code, ctx.name, automation_state_time(ctx.clock()));
}

void mark_sent_texts_published(Json& state, const QString& code, const QString& name, const QString& now) {
    Json& items = generated_localizations(state);
    const std::string key = to_utf8(code);
    if (items.contains(key) && items.at(key).is_object()) file_record_published(items[key], now);
    if (force_republish_codes(state).contains(casefold(code))) {
        const qint64 remaining = resolve_force_republish(state, code);
        VLOG_INFO(detail::logger(), "METADATA FORCE REPUBLISH RESOLVED | language=%s | code=%s | remaining=%s", name, code, remaining);
    }
}

QString filed_unconfirmed_text(const Json& state, const QString& code) {
    const auto failed = state.find("metadata_failed");
    if (failed == state.end() || !failed->is_object()) return {};
    const auto entry = failed->find(to_utf8(code));
    if (entry == failed->end() || !entry->is_string()) return {};
    const QString text = from_utf8(entry->get<std::string>());
    return is_unconfirmed_publication_text(text) ? text : QString();
}

bool filed_unconfirmed_after_close(const Json& state, const QString& code) { return !filed_unconfirmed_text(state, code).isEmpty(); }

bool file_row_read(Json& state, const QString& code, const QString& name, RowRead read, const QString& now) {
    const QString filed = filed_unconfirmed_text(state, code);
    if (read == RowRead::Unread || read == RowRead::NotShownYet || filed.isEmpty()) return false;
    const std::string key = to_utf8(code);
    // Each member is looked up anew after a step that may add one to the state.
    const auto item = [&state, &key]() -> Json* {
        Json& items = generated_localizations(state);
        return items.contains(key) && items.at(key).is_object() ? &items[key] : nullptr;
    };
    if (read == RowRead::NotPublished && filed == STOP_UNCONFIRMED_TEXT) {
        // Studio did not take what was sent before the stop: the language is stopped, as one the
        // stop came before.
        remove_member(state["metadata_failed"], key);
        if (Json* entry = item()) {
            entry->erase("last_error");
            if (entry->value("status", Json("")) == Json("failed")) (*entry)["status"] = "generated";
        }
        return true;
    }
    if (read == RowRead::NotPublished) {
        // The row holds nothing of what was sent: the language was begun and the browser's close
        // cut it off, as the run told it; no error of the language.
        state["metadata_failed"][key] = to_utf8(BROWSER_GONE_CUT_OFF_TEXT);
        if (Json* entry = item()) (*entry)["last_error"] = to_utf8(BROWSER_GONE_CUT_OFF_TEXT);
        return true;
    }
    remove_member(state["metadata_failed"], key);
    if (!state.contains("metadata_done") || !state.at("metadata_done").is_array()) state["metadata_done"] = Json::array();
    Json& done = state["metadata_done"];
    if (std::find(done.begin(), done.end(), Json(key)) == done.end()) done.push_back(key);
    if (Json* entry = item()) {
        entry->erase("last_error");
        entry->erase("publication_retry_pending");
        entry->erase("last_publish_error");
    }
    mark_sent_texts_published(state, code, name, now);
    return true;
}

void file_languages_left_by_run_end(MetadataRunContext& ctx) {
    if (!ctx.state.contains("metadata_failed") || !ctx.state.at("metadata_failed").is_object()) ctx.state["metadata_failed"] = Json::object();
    // Kept in the `failed` maps as the window and the stored progress read them; the not-reached
    // text tells them apart from errors.
    const QString left_text = ctx.browser_lost ? BROWSER_GONE_NOT_REACHED_TEXT : DISK_FULL_NOT_REACHED_TEXT;
    const int lost_at = ctx.current;
    for (int position = lost_at + 1; position <= ctx.total; ++position) {
        ctx.current = position;
        ctx.item = ctx.languages.at(static_cast<std::size_t>(position - 1));
        ctx.code = run_detail::record_text(ctx.item, "code").trimmed();
        ctx.name = run_detail::record_text(ctx.item, "name").trimmed();
        if (ctx.name.isEmpty()) ctx.name = ctx.code;
        if (!ctx.original_source_language.isEmpty() && casefold(ctx.code) == casefold(ctx.original_source_language)) {
            ctx.summary["already"].push_back(to_utf8(ctx.code));
            emit_progress(ctx, QString::fromLatin1(PUBLISH_ALREADY), QStringLiteral("Это исходный язык видео; локализация не создаётся."));
            continue;
        }
        ctx.summary["failed"][to_utf8(ctx.code)] = to_utf8(left_text);
        ctx.state["metadata_failed"][to_utf8(ctx.code)] = to_utf8(left_text);
        emit_progress(ctx, QString::fromLatin1(NOT_REACHED_STATUS), left_text);
    }
    VLOG_WARNING(detail::logger(), "METADATA LANGUAGES LEFT AFTER %s | video_id=%s | lost_at=%s | left=%s",
                 ctx.browser_lost ? "BROWSER LOSS" : "FULL DISK", ctx.video_id, lost_at, ctx.total - lost_at);
    ctx.state["last_phase"] = "metadata";
    ctx.state["metadata_saved"] = false;
    run_detail::save_progress(ctx);
}

void record_language_outcome(MetadataRunContext& ctx) {
    if (ctx.status == QLatin1String(PUBLISH_FAILED) && is_user_stop_message(ctx.message)) ctx.status = QString::fromLatin1(PUBLISH_STOPPED);
    const std::string code = to_utf8(ctx.code);
    const Json message = to_utf8(ctx.message);
    if (!ctx.state.contains("metadata_done") || !ctx.state.at("metadata_done").is_array()) ctx.state["metadata_done"] = Json::array();
    if (!ctx.state.contains("metadata_failed") || !ctx.state.at("metadata_failed").is_object()) ctx.state["metadata_failed"] = Json::object();
    Json& metadata_done = ctx.state["metadata_done"];
    Json& metadata_failed = ctx.state["metadata_failed"];
    const auto generated = [&ctx, &code]() -> Json* {
        Json& items = object_member(ctx.state, "generated_localizations");
        if (!items.is_object()) throw std::runtime_error("generated_localizations is not a record");
        return items.contains(code) && items.at(code).is_object() ? &items[code] : nullptr;
    };
    const QString& status = ctx.status;
    if (status == QLatin1String("done") || status == QLatin1String(PUBLISH_ALREADY)) {
        ctx.summary[to_utf8(status)].push_back(code);
        if (std::find(metadata_done.begin(), metadata_done.end(), Json(code)) == metadata_done.end()) metadata_done.push_back(code);
        remove_member(metadata_failed, code);
        if (Json* item = generated()) {
            item->erase("publication_retry_pending");
            item->erase("last_publish_error");
        }
    } else if (status == QLatin1String(PUBLISH_UNAVAILABLE)) {
        ctx.summary["unavailable"].push_back(code);
        metadata_failed[code] = message;
    } else if (status == QLatin1String(PUBLISH_RETRY_PENDING)) {
        object_member(ctx.summary, "publication_retry_pending")[code] = message;
        remove_member(object_member(ctx.summary, "failed"), code);
        metadata_failed[code] = message;
        if (Json* item = generated()) {
            (*item)["status"] = "generated-partial";
            (*item)["publication_retry_pending"] = true;
            (*item)["last_publish_error"] = message;
            item->erase("last_error");
        }
        VLOG_WARNING(detail::logger(), "METADATA PUBLICATION RETRY PRESERVED | video_id=%s | code=%s | name=%s | reason=%s", ctx.video_id,
                     ctx.code, ctx.name, ctx.message);
    } else if (status == QLatin1String(PUBLISH_QUALITY_BLOCKED)) {
        object_member(ctx.summary, "quality_blocked")[code] = message;
        metadata_failed[code] = message;
        if (Json* item = generated()) {
            (*item)["status"] = "quality_blocked";
            (*item)["last_error"] = message;
        }
        VLOG_WARNING(detail::logger(), "METADATA QUALITY BLOCKED | video_id=%s | code=%s | name=%s | reason=%s", ctx.video_id, ctx.code,
                     ctx.name, ctx.message);
    } else if (status == QLatin1String(NOT_REACHED_STATUS)) {
        // Filed as the languages after it: in the `failed` maps with the not-reached text.
        ctx.summary["failed"][code] = message;
        metadata_failed[code] = message;
    } else if (status == QLatin1String(PUBLISH_STOPPED)) {
        ctx.summary["stopped"].push_back(code);
        remove_member(metadata_failed, code);
        remove_member(metadata_failed, to_utf8(casefold(ctx.code)));
        if (Json* item = generated()) {
            item->erase("last_error");
            if (item->value("status", Json("")) == Json("failed")) (*item)["status"] = "generated";
        }
    } else {
        ctx.summary["failed"][code] = message;
        metadata_failed[code] = message;
        if (Json* item = generated()) {
            (*item)["status"] = "failed";
            (*item)["last_error"] = message;
        }
        if (ctx.services.capture_failure && !ctx.browser_lost)
            ctx.services.capture_failure(ctx.page, ctx.video_id, ctx.code, ctx.name, ctx.message);
    }
    ctx.state["last_phase"] = "metadata";
    ctx.state["metadata_saved"] = false;
    run_detail::save_progress(ctx);
    emit_progress(ctx, ctx.status, ctx.message);
    if (ctx.current < ctx.total && !cancel_set(ctx) && !ctx.browser_lost && ctx.disk_full.isEmpty()) {
        if (ctx.services.close_metadata_editor)
            ctx.services.close_metadata_editor(ctx.page);
        else
            studio::close_metadata_editor(ctx.services.studio, ctx.page);
        VLOG_INFO(detail::logger(), "TRANSLATIONS PAGE REUSED FOR METADATA | completed=%s | total=%s", ctx.current, ctx.total);
    }
}

}  // namespace vorlenta::metadata
