// The translations page of the run: opened once, the Google login check, the optional wait for
// Studio's source captions with its two early exits, the table wait, the one-time memory migration,
// the video's state and the duplicate recheck.
#include <stdexcept>
#include <vector>

#include "core/base/logging.h"
#include "core/browser/browser_worker.h"
#include "core/runs/automation_state.h"
#include "core/runs/metadata/run/maintenance.h"
#include "core/runs/metadata/access/metadata_access_internal.h"
#include "core/runs/metadata/run/run.h"
#include "core/runs/metadata/run/run_internal.h"
#include "core/studio/browser_urls.h"
#include "core/studio/page_readers/source_caption_wait.h"
#include "core/studio/page_readers/translation_rows_scan.h"
#include "core/studio/page_readers/translation_settle.h"

namespace vorlenta::metadata {

Json empty_metadata_summary(const QString& video_id, const Json* studio_deferred) {
    Json summary = Json::object();
    summary["phase"] = "metadata";
    summary["video_id"] = to_utf8(video_id);
    summary["done"] = Json::array();
    summary["already"] = Json::array();
    summary["unavailable"] = Json::array();
    summary["quality_blocked"] = Json::object();
    summary["publication_retry_pending"] = Json::object();
    if (studio_deferred) summary["studio_deferred"] = *studio_deferred;
    summary["failed"] = Json::object();
    summary["stopped"] = Json::array();
    summary["cancelled"] = false;
    return summary;
}

namespace {

// The callback gets ctx.summary as it stands at this moment, so an exit has to fill it in
// completely before coming here.
void emit_finished(MetadataRunContext& ctx) {
    run_detail::note_excluded_languages(ctx);
    if (ctx.services.automation_finished) ctx.services.automation_finished(ctx.summary);
}

// Returns {ready, cancelled}, in that order. A hook in the services replaces the whole wait, its
// time limit included.
std::pair<bool, bool> wait_source_captions(MetadataRunContext& ctx) {
    if (ctx.services.wait_source_captions)
        return ctx.services.wait_source_captions(ctx.page, ctx.translations_url, ctx.languages);
    std::vector<Json> targets(ctx.languages.begin(), ctx.languages.end());
    return studio::wait_for_source_captions_before_automation(ctx.services.studio, ctx.page, ctx.translations_url, targets,
                                                             studio::SOURCE_CAPTIONS_MAX_WAIT_SECONDS,
                                                             QStringLiteral("metadata"),
                                                             QStringLiteral("отложенных заголовков и описаний"));
}

}  // namespace

// Origin O and video abc give O/video/abc/translations, which with_studio_english_hint then turns
// into the address opened.
QString translations_url(const QString& studio_origin, const QString& video_id) {
    return with_studio_english_hint(studio_origin + QStringLiteral("/video/") + video_id + QStringLiteral("/translations"));
}

bool open_translations_page(MetadataRunContext& ctx) {
    const MetadataRunServices& services = ctx.services;
    if (ctx.page) {
        ctx.page->set_default_timeout(PAGE_DEFAULT_TIMEOUT_MS);
        ctx.page->set_default_navigation_timeout(PAGE_NAVIGATION_TIMEOUT_MS);
    }
    ctx.translations_url = translations_url(services.studio_origin, ctx.video_id);
    services.studio.background(ctx.page);
    if (services.goto_page)
        services.goto_page(ctx.page, ctx.translations_url, TRANSLATIONS_GOTO_TIMEOUT_MS);
    else
        studio::navigate_studio(ctx.page, ctx.translations_url, TRANSLATIONS_GOTO_TIMEOUT_MS);
    // Read after the navigation, because a redirect to the login shows in the address the page
    // ended on, not in the one asked for.
    const QString current_url = services.page_url ? services.page_url(ctx.page) : studio::page_url(ctx.page);
    if (browser::BrowserWorker::_is_google_login_url(current_url)) {
        // The page was put in the background above, and a login needs the user, so it comes
        // forward before the instructions and the throw.
        services.studio.foreground(ctx.page);
        services.studio.login_instructions();
        throw std::runtime_error(STUDIO_LOGIN_MESSAGE);
    }

    if (ctx.wait_for_source_captions) {
        std::tie(ctx.ready, ctx.cancelled) = wait_source_captions(ctx);
        // Tested before `ready`: a cancelled wait that is also not ready must file its languages
        // as stopped, not as deferred.
        if (ctx.cancelled) {
            ctx.summary = empty_metadata_summary(ctx.video_id);
            for (const Json& entry : ctx.languages) ctx.summary["stopped"].push_back(to_utf8(run_detail::record_text(entry, "code")));
            ctx.summary["cancelled"] = true;
            emit_finished(ctx);
            return false;
        }
        if (!ctx.ready) {
            ctx.pending = Json::object();
            for (const Json& entry : ctx.languages) {
                const QString code = run_detail::record_text(entry, "code");
                // A blank code would become a nameless key. Keys are codes, so two entries for
                // "de" count as one target in the log below.
                if (!code.trimmed().isEmpty()) ctx.pending[to_utf8(code)] = DEFERRED_CAPTIONS_MESSAGE;
            }
            ctx.summary = empty_metadata_summary(ctx.video_id, &ctx.pending);
            VLOG_WARNING(detail::logger(), "METADATA DEFERRED CATCHUP STILL WAITING | video_id=%s | targets=%s", ctx.video_id,
                         static_cast<qint64>(ctx.pending.size()));
            emit_finished(ctx);
            return false;
        }
    }

    if (services.wait_translation_rows)
        services.wait_translation_rows(ctx.page);
    else
        studio::wait_translation_rows(services.studio, ctx.page);
    if (services.log_studio_locale)
        services.log_studio_locale(ctx.page, QStringLiteral("metadata_automation"));
    else
        studio::log_studio_locale(services.studio, ctx.page, QStringLiteral("metadata_automation"));
    // Comes before the load, so that ctx.state is read after whatever the migration stores; a
    // state loaded earlier could write the older data back at the next save.
    _migrate_v0820_legacy_metadata_memory_once(ctx.access());
    ctx.state = services.state_store->load_for_video(ctx.video_id);
    ctx.duplicate_rechecks = _requeue_exact_cross_language_metadata_duplicates(ctx.access(), ctx.state, ctx.languages, ctx.video_id);
    if (!ctx.duplicate_rechecks.empty()) {
        // Saved on its own before the phase turns to "metadata" below, so a run that ends in
        // between still leaves the recheck on record.
        ctx.state["last_phase"] = PHASE_DUPLICATE_RECHECK;
        run_detail::save_state(ctx);
    }
    // Kept apart for later steps: the Google prefetch leaves this language out of its jobs.
    ctx.original_source_language = ctx.source_language;
    ctx.state["source_language"] = to_utf8(ctx.original_source_language);
    ctx.state["last_phase"] = "metadata";
    run_detail::save_state(ctx);
    return true;
}

}  // namespace vorlenta::metadata
