// The metadata run in order: inputs, page and state, the run start, the routes, the router report
// and the Google prefetch, the chunk stream, the language loop (which ends early once a language
// finds its page, the browser or the driver gone, or its progress meets a full disk), the wind-down
// with the second pass and the summaries. The background work (prefetch pool, preparation executor,
// stream memory) ends on every way out: the wind-down ends it after the loop; whichever way the run
// leaves, its own stop is raised for the chunk in preparation and the prefetch tasks (whose provider
// clients count it as a cancel), the pool and the executor are waited for a bounded time, queued
// chunks are cancelled, and the stream memory is closed once the preparation thread is done. What is
// still running then holds all it uses, its switches included, which are the ended run's and never
// the next run's.
#include "core/runs/metadata/run/run.h"

#include "core/base/logging.h"
#include "core/browser/browser_worker.h"
#include "core/browser/browser_worker_handlers.h"
#include "core/runs/metadata/access/metadata_access_internal.h"
#include "core/runs/metadata/publisher/publisher_studio_steps.h"
#include "core/runs/metadata/run/run_internal.h"
#include "core/runs/metadata/run/run_later_read.h"
#include "core/runs/metadata/stream/stream.h"
#include "core/studio/page_readers/studio_page_readers.h"
#include "core/studio/page_readers/translation_settle.h"

namespace vorlenta::metadata {

namespace {

// Ends the background work of the run on every way out (after the wind-down, only the stop is left
// to raise).
class BackgroundGuard {
public:
    explicit BackgroundGuard(MetadataRunContextPtr ctx) : ctx_(std::move(ctx)) {}
    BackgroundGuard(const BackgroundGuard&) = delete;
    BackgroundGuard& operator=(const BackgroundGuard&) = delete;
    ~BackgroundGuard() {
        ctx_->background_stop.set();
        try {
            if (ctx_->google_prefetch_pool) ctx_->google_prefetch_pool->stop(ctx_->services.pool_join_timeout_seconds);
            shutdown_metadata_stream(*ctx_, /*wait=*/false);
        } catch (...) {
            VLOG_EXCEPTION(detail::logger(), LogLevel::Debug, detail::trace_of(std::current_exception()),
                           "METADATA BACKGROUND RELEASE FAILED");
        }
    }

private:
    MetadataRunContextPtr ctx_;
};

}  // namespace

void auto_translate_missing_metadata(const MetadataRunServices& services, const PagePtr& page, const Json& payload) {
    const MetadataRunContextPtr ctx = std::make_shared<MetadataRunContext>(services, page, payload.is_object() ? payload : Json::object());
    read_run_inputs(*ctx);
    if (!open_translations_page(*ctx)) return;
    if (!start_metadata_run(*ctx)) return;
    plan_metadata_routes(*ctx);
    report_router_plan(*ctx);

    BackgroundGuard guard(ctx);
    setup_google_prefetch(*ctx);
    setup_metadata_stream(*ctx);
    for (ctx->current = 1; ctx->current <= ctx->total; ++ctx->current) {
        ctx->item = ctx->languages.at(static_cast<std::size_t>(ctx->current - 1));
        ctx->code = run_detail::record_text(ctx->item, "code").trimmed();
        const LanguageStep step = run_language_step(*ctx);
        if (step == LanguageStep::Cancelled) {
            ctx->summary["cancelled"] = true;
            break;
        }
        if (step == LanguageStep::Skipped) continue;
        publish_language(*ctx);
        confirm_language_after_browser_loss(*ctx);
        record_language_outcome(*ctx);
        if (ctx->browser_lost || !ctx->disk_full.isEmpty()) {
            file_languages_left_by_run_end(*ctx);
            break;
        }
    }

    // Without a browser nothing prepared could be published, and on a full disk nothing could be
    // kept: the chunk in preparation is stopped rather than waited for, and no second pass runs.
    const bool cut_short = ctx->browser_lost || !ctx->disk_full.isEmpty();
    shutdown_metadata_stream(*ctx, /*wait=*/!cut_short);
    if (!cut_short) run_quality_second_pass(*ctx);
    summarize_stream_pipeline(*ctx);
    stop_google_prefetch(*ctx);
    summarize_prefetch_pipeline(*ctx);
    finish_metadata_run(*ctx);
}

namespace {

class MetadataCommands final : public browser::MetadataAutomation {
public:
    MetadataCommands(QString studio_origin, ProviderEndpoints endpoints)
        : studio_origin_(std::move(studio_origin)), endpoints_(std::move(endpoints)) {}

    void auto_translate_missing_metadata(browser::BrowserWorker& worker, const studio::PagePtr& page, const Json& payload) override {
        browser::BrowserWorker* w = &worker;
        MetadataAccess& access = access_for(worker, endpoints_);
        MetadataRunServices services;
        services.access = &access;
        services.studio = studio::studio_context_for(worker);
        services.state_store = worker._automation_state_store.get();
        services.translation_memory = worker._translation_memory.get();
        services.root_dir = worker.root_dir;
        services.quality_stats = &worker._metadata_quality_stats;
        services.perf_samples = &worker._metadata_perf_samples;
        services.gemini_quality_repair_disabled = &worker._gemini_quality_repair_disabled;
        services.automation_finished = [w](const Json& summary) { Q_EMIT w->automation_finished(summary); };
        services.reset_run_switches = [w, &access] {
            w->_begin_automation_run();
            access.reset_run_switches();
        };
        services.capture_failure = [w](const PagePtr& failed_page, const QString& video_id, const QString& code, const QString& name,
                                       const QString& message) { w->_capture_automation_failure(failed_page, video_id, code, name, message); };
        const studio::StudioContext* studio = &services.studio;
        services.translate_one_metadata = [&access, studio](const PagePtr& on_page, const QString& url, const PublishRequest& request,
                                                            Json& state) {
            StudioMetadataEditorSteps steps(*studio, on_page, url);
            return _translate_one_metadata(access, steps, on_page, url, request, state);
        };
        services.published_after_browser_loss = [w, &access, context = studio](const QString& url, const QString& name,
                                                                      const QString& code, const QString& title,
                                                                      const QString& description) -> std::optional<bool> {
            // The loss is judged before the session starts again, as the command's own end would, once
            // the browser's connection has caught up with its closed page. A browser the user closed
            // is not started again by the run: the command's end announces it closed.
            w->wait_for_session_end(BROWSER_LOSS_SETTLE_SECONDS);
            if (w->note_close_cause() == browser::BrowserCloseCause::ClosedByUser) {
                VLOG_INFO(detail::logger(), "METADATA RECHECK SKIPPED; BROWSER CLOSED BY USER | code=%s | name=%s", code, name);
                return std::nullopt;
            }
            w->_ensure_browser_session();
            const PagePtr fresh = w->_ensure_page();
            studio::navigate_studio(fresh, url, TRANSLATIONS_GOTO_TIMEOUT_MS);
            studio::wait_translation_rows(*context, fresh);
            StudioMetadataEditorSteps steps(*context, fresh);
            return steps.row_shows_texts(name, code, title, description, access.row_texts_before(code), /*may_open_editor=*/true);
        };
        services.studio_origin = studio_origin_;
        // The second pass publishes through the same publisher on the run's Studio context.
        MetadataRunServices& held = services;
        held.second_pass = studio_second_pass_steps(held.studio, held.translate_one_metadata);
        metadata::auto_translate_missing_metadata(held, page, payload);
    }

    void read_unconfirmed_publications(browser::BrowserWorker& worker, const studio::PagePtr& page, const Json& payload) override {
        browser::BrowserWorker* w = &worker;
        MetadataAccess& access = access_for(worker, endpoints_);
        studio::StudioContext studio = studio::studio_context_for(worker);
        // The Stop that left these rows to read is still set until the next run starts: it ended
        // that run, and must not cut the read it asked for short (the editor's steps heed it).
        studio.automation_cancel = nullptr;
        LaterReadSteps steps;
        steps.open_translations_page = [this, &studio, &page](const QString& video_id) {
            studio.background(page);
            studio::navigate_studio(page, translations_url(studio_origin_, video_id), TRANSLATIONS_GOTO_TIMEOUT_MS);
            studio::wait_translation_rows(studio, page);
        };
        // What the row held before the run wrote is the run's own note, kept until the next run.
        steps.row_shows_texts = [&access, &studio, &page](const QString& name, const QString& code, const QString& title,
                                                          const QString& description) {
            StudioMetadataEditorSteps steps_on_page(studio, page);
            return steps_on_page.row_shows_texts(name, code, title, description, access.row_texts_before(code),
                                                 /*may_open_editor=*/true);
        };
        steps.page_gone = [&page] { return !page || browser::page_reads_closed(page); };
        steps.publication_hold_seconds = studio.metadata_publish_hold_seconds;
        steps.report = [w](const Json& outcome) { Q_EMIT w->publications_read(outcome); };
        metadata::read_unconfirmed_publications(*worker._automation_state_store, payload, steps, worker.clock());
    }

private:
    QString studio_origin_;
    ProviderEndpoints endpoints_;
};

}  // namespace

std::shared_ptr<browser::MetadataAutomation> make_metadata_automation(const QString& studio_origin, ProviderEndpoints endpoints) {
    return std::make_shared<MetadataCommands>(studio_origin, std::move(endpoints));
}

}  // namespace vorlenta::metadata
