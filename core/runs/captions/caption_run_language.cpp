// One language of the caption run: its attempts and retries, how a lost browser, an unsaved click or
// a row conflict end them, and its outcome filed, saved and learned; the page recycled before the next.

#include "core/runs/captions/caption_run_steps.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

#include "core/base/disk_full.h"
#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/memory/memory_keys.h"
#include "core/memory/translation_memory.h"
#include "core/runs/automation_state.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/not_reached.h"
#include "core/studio/captions/caption_auto_translate.h"
#include "core/studio/captions/caption_controls.h"
#include "core/studio/captions/caption_upload.h"
#include "core/studio/page_readers/studio_page_services.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "core/studio/studio_controls.h"
#include "core/subtitles/srt_document.h"
#include "playwright/playwright.h"

namespace vorlenta::captions::caption_run_detail {

namespace {

Json string_list(const QStringList& texts) {
    Json list = Json::array();
    for (const QString& text : texts) list.push_back(to_utf8(text));
    return list;
}

// One try at the language: the prepared file uploaded, or Studio's own translation (a local retry
// stays on the page it is on, with a shorter table wait).
Outcome attempt_language(CaptionRun& run, const QString& code, const QString& name, int current, bool local_retry) {
    if (run.api_srt) {
        const QString* file = run.prepared.srt_files.find(casefold(code));
        if (!file)
            throw std::runtime_error(
                (QStringLiteral("Не подготовлен переведённый SRT для ") + name + QStringLiteral(" (") + code + QStringLiteral(").")).toStdString());
        const auto [status, message] =
            studio::upload_srt_to_language(run.context, run.page, run.translations_url, code, name, *file, current, run.total, &run.memo);
        return {status, message};
    }
    studio::AutoTranslateOptions options;
    options.memo = &run.memo;
    if (local_retry) {
        options.allow_page_navigation = false;
        options.table_timeout_ms = 8000;
    }
    const auto [status, message] =
        studio::translate_one_caption(run.context, run.page, run.translations_url, code, name, current, run.total, options);
    return {status, message};
}

// An uploaded track, checked against the source cue by cue, is learned into the translation memory.
void learn_published_track(CaptionRun& run, const LanguageTurn& turn) {
    try {
        const QString* published = run.prepared.srt_files.find(turn.key);
        if (!published) throw std::runtime_error("Published API SRT file is missing from cache map.");
        const SrtDocument doc = parse_srt_file(*published);
        const SrtDocument& source = run.prepared.source_document;
        if (doc.cues.size() != source.cues.size()) throw std::runtime_error("Published SRT cue count differs from source.");
        QStringList texts;
        for (const SrtCue& cue : source.cues) texts << cue.text;
        QHash<int, QString> target_by_id;
        for (const SrtCue& cue : doc.cues) target_by_id.insert(cue.index, cue.text);
        int learned = 0;
        for (qsizetype position = 0; position < source.cues.size(); ++position) {
            const QString translation = target_by_id.value(source.cues[position].index);
            if (translation.trimmed().isEmpty()) continue;
            run.services.memory->remember(texts[position], translation,
                                          {run.source_language, turn.code, run.services.tm_scope_id, memory::SURFACE_SUBTITLE,
                                           run.dictionary_signature, QString(), memory::subtitle_context_signature(texts, position)},
                                          {run.provider, run.srt_model, run.video_id});
            ++learned;
        }
        VLOG_INFO(run_log(), "TM SRT LEARN VERIFIED | video_id=%s | target=%s | cues=%s | guard=context-radius-2+studio-published", run.video_id,
                  turn.code, learned);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "TM SRT LEARN FAILED | video_id=%s | target=%s", run.video_id,
                       turn.code);
    }
}

void remember_done(CaptionRun& run, const LanguageTurn& turn) {
    const auto found = run.done_index(turn.key);
    if (found == run.done_state.end())
        run.done_state.emplace_back(turn.key, turn.code);
    else
        found->second = turn.code;
    run.failed_state.erase(to_utf8(turn.code));
    run.failed_state.erase(to_utf8(turn.key));
}

}  // namespace

// ---- one language ----

void clean_up_language(const CaptionRun& run, const QString& name) {
    run.context.services().close_caption_editor(run.context, run.page);
    studio::close_language_details_dialog(run.context, run.page, name);
}

// The first attempt, unless the provider stage already failed the language.
void first_attempt(CaptionRun& run, LanguageTurn& turn) {
    if (!turn.prep_failure.isEmpty()) {
        turn.outcome = {QStringLiteral("failed"), turn.prep_failure};
        return;
    }
    try {
        turn.outcome = attempt_language(run, turn.code, turn.name, turn.current, false);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Error, studio::current_trace(), "CAPTION LANGUAGE ERROR | video_id=%s | code=%s | name=%s",
                       run.video_id, turn.code, turn.name);
        turn.browser_lost = browser::is_browser_gone_failure(std::current_exception());
        const QString text = studio::current_step_error_text();
        if (!turn.browser_lost) clean_up_language(run, turn.name);
        turn.outcome = {QStringLiteral("failed"), text};
    }
}

// Whether the language failed because its page, the browser or the driver is gone (a failure of
// that kind, a page that reads closed, or the step's text for it): it then carries that text, gets
// no retry, and the run tries nothing more.
bool language_lost_its_browser(const CaptionRun& run, LanguageTurn& turn) {
    if (turn.outcome.status != QLatin1String("failed")) return false;
    if (!turn.browser_lost) {
        turn.browser_lost = browser::page_reads_closed(run.page) || turn.outcome.message == browser::BROWSER_GONE_STEP_TEXT;
    }
    if (!turn.browser_lost) return false;
    turn.outcome.message = browser::BROWSER_GONE_STEP_TEXT;
    VLOG_ERROR(run_log(), "CAPTION RUN ENDS; BROWSER GONE | video_id=%s | code=%s | name=%s | position=%s/%s", run.video_id, turn.code,
               turn.name, turn.current, run.total);
    return true;
}

// Whether a click of the language could not be kept, so never sent; no retry follows, and a full
// disk then ends the run. An earlier click of the language, saved, may be on its way: the language is
// not confirmed yet, as any click Studio holds, and its record stays for the next run. Else nothing
// of it went out: a full disk files it as the languages after it, not reached (never an error),
// whatever the instant the disk filled; another failure of the save files it with that failure.
bool click_left_unsaved(CaptionRun& run, LanguageTurn& turn) {
    if (!run.memo.record_unsaved) return false;
    turn.outcome.status = QStringLiteral("failed");
    const bool earlier_on_its_way = run.memo.publish_clicked_at || run.memo.click_unsure;
    if (earlier_on_its_way)
        turn.outcome.message = QString::fromUtf8(run.api_srt ? studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE : studio::CAPTION_UNCONFIRMED_MESSAGE);
    else if (!run.disk_full.isEmpty())
        turn.outcome = {QString::fromLatin1(NOT_REACHED_STATUS), not_reached_text_for(run.disk_full)};
    VLOG_ERROR(run_log(), "CAPTION PUBLISH CLICK NOT SENT; RECORD NOT SAVED | video_id=%s | code=%s | earlier_click_on_its_way=%s", run.video_id,
               turn.code, earlier_on_its_way);
    return true;
}

// Studio's own translation gets one more try on the page as it is, unless a publish of this run
// is still to be read on a fresh page.
void retry_on_same_page(CaptionRun& run, LanguageTurn& turn) {
    if (turn.outcome.status != QLatin1String("failed") || studio::automation_cancelled(run.context) || !run.context.wait_automation_control() ||
        !run.studio_mode)
        return;
    VLOG_WARNING(run_log(), "CAPTION RETRY LOCAL | video_id=%s | code=%s | reason=%s", run.video_id, turn.code, turn.outcome.message);
    try {
        clean_up_language(run, turn.name);
        Outcome retried = attempt_language(run, turn.code, turn.name, turn.current, true);
        // This run's publish may sit behind the table in front: whether the language is published
        // again is for a fresh page to tell, the page recovery's. The first failure stands.
        if (retried.status == QLatin1String(studio::CAPTION_REREAD_STATUS)) {
            VLOG_INFO(run_log(), "CAPTION RETRY LOCAL DEFERRED TO PAGE RECOVERY | video_id=%s | code=%s | reason=own-publish-unread",
                      run.video_id, turn.code);
            return;
        }
        turn.outcome = retried;
        if (turn.outcome.status != QLatin1String("failed"))
            VLOG_INFO(run_log(), "CAPTION RETRY LOCAL RECOVERED | video_id=%s | code=%s | status=%s", run.video_id, turn.code, turn.outcome.status);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "CAPTION RETRY LOCAL ERROR | video_id=%s | code=%s | error=%s",
                       run.video_id, turn.code, studio::current_error_text());
        turn.browser_lost = browser::is_browser_gone_failure(std::current_exception());
        turn.outcome = {QStringLiteral("failed"), studio::current_step_error_text()};
    }
}

// A language that still failed (not in the provider stage) gets one try on a reloaded page.
void retry_on_reloaded_page(CaptionRun& run, LanguageTurn& turn) {
    if (turn.outcome.status != QLatin1String("failed") || !turn.prep_failure.isEmpty() || studio::automation_cancelled(run.context) ||
        !run.context.wait_automation_control())
        return;
    const QString source_message = turn.outcome.message;
    VLOG_WARNING(run_log(), "CAPTION RETRY BOUNDED PAGE RECOVERY | video_id=%s | code=%s | reason=%s", run.video_id, turn.code, source_message);
    try {
        clean_up_language(run, turn.name);
        reload_translations(run.context, run.page, run.translations_url);
        run.memo.reread_pending = false;
        run.memo.page_loaded_at = run.clock.monotonic();
        turn.outcome = attempt_language(run, turn.code, turn.name, turn.current, false);
        if (turn.outcome.status != QLatin1String("failed"))
            VLOG_INFO(run_log(), "CAPTION RETRY PAGE RECOVERED | video_id=%s | code=%s | status=%s", run.video_id, turn.code, turn.outcome.status);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Error, studio::current_trace(), "CAPTION RETRY BOUNDED PAGE ERROR | video_id=%s | code=%s | name=%s",
                       run.video_id, turn.code, turn.name);
        turn.browser_lost = browser::is_browser_gone_failure(std::current_exception());
        const QString text = studio::current_step_error_text();
        if (!turn.browser_lost) clean_up_language(run, turn.name);
        turn.outcome = {QStringLiteral("failed"), source_message.isEmpty() ? text : source_message + QStringLiteral(" | bounded-page-recovery: ") + text};
    }
}

// A failed language whose last publish click of this run may still land (no page loaded late
// enough showed the row without a track, and the row in front shows none) is filed as not
// confirmed yet: the next run reads it again.
void file_unconfirmed_own_publish(CaptionRun& run, LanguageTurn& turn) {
    if (turn.outcome.status != QLatin1String("failed") || turn.browser_lost || !run.memo.publish_clicked_at ||
        is_user_stop_message(turn.outcome.message))
        return;
    if (studio::language_row_shows_track(run.context, run.page, turn.name, turn.code)) return;
    VLOG_WARNING(run_log(), "CAPTION PUBLISH NOT CONFIRMED YET | video_id=%s | code=%s | reason=%s", run.video_id, turn.code,
                 turn.outcome.message);
    turn.outcome.message = QString::fromUtf8(run.api_srt ? studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE : studio::CAPTION_UNCONFIRMED_MESSAGE);
}

// A language whose row the row finder found to name another language fails at once: a fresh page
// holds the same row, and a retry would only cost page loads.
bool refused_for_row_conflict(const CaptionRun& run, const LanguageTurn& turn) {
    if (turn.outcome.status != QLatin1String("failed") ||
        turn.outcome.message != studio::caption_row_failure_text(QString::fromUtf8(studio::ROW_STATUS_ROW_CONFLICT)))
        return false;
    VLOG_WARNING(run_log(), "CAPTION ROW CONFLICT WITHOUT RETRY | video_id=%s | code=%s", run.video_id, turn.code);
    return true;
}

// The language's time (logged in Studio mode) and a user stop read as stopped.
void time_language(CaptionRun& run, LanguageTurn& turn) {
    turn.elapsed = std::max(0.0, run.clock.monotonic() - turn.started);
    if (run.studio_mode) {
        run.perf_samples.push_back(turn.elapsed);
        VLOG_INFO(run_log(), "CAPTION ACTION PERF | language=%s | code=%s | current=%s/%s | status=%s | elapsed=%.2fs", turn.name, turn.code,
                  turn.current, run.total, turn.outcome.status, turn.elapsed);
    }
    if (turn.outcome.status == QLatin1String("failed") && is_user_stop_message(turn.outcome.message)) turn.outcome.status = QStringLiteral("stopped");
}

// The outcome filed in the phase result and the saved progress.
void file_outcome(CaptionRun& run, const LanguageTurn& turn) {
    const QString& status = turn.outcome.status;
    const std::string code = to_utf8(turn.code);
    if (status == QLatin1String("done")) {
        run.summary["done"].push_back(code);
        remember_done(run, turn);
        if (run.api_srt && run.services.memory) learn_published_track(run, turn);
    } else if (status == QLatin1String("already") && run.memo.draft_found) {
        // A draft found in Studio is kept as it is, but it is not a finished language: the next
        // run reads it again. "drafts" is there only when a run found one.
        run.summary["already"].push_back(code);
        run.summary["drafts"].push_back(code);
    } else if (status == QLatin1String("already")) {
        run.summary["already"].push_back(code);
        remember_done(run, turn);
    } else if (status == QLatin1String("unavailable")) {
        run.summary["unavailable"].push_back(code);
    } else if (status == QLatin1String("stopped")) {
        run.summary["stopped"].push_back(code);
        run.failed_state.erase(code);
        run.failed_state.erase(to_utf8(turn.key));
    } else {
        run.summary["failed"][code] = to_utf8(turn.outcome.message);
        run.failed_state[code] = to_utf8(turn.outcome.message);
        // A click refused for its unsaved record says nothing of Studio's page.
        if (turn.prep_failure.isEmpty() && !turn.browser_lost && !run.memo.record_unsaved && run.services.capture_failure)
            run.services.capture_failure(run.page, run.video_id, turn.code, turn.name, turn.outcome.message);
    }
}

// The done codes, failures and recorded publish clicks into the state, saved under `last_phase`; a
// failed save is logged, and its failure returned (none when saved).
std::exception_ptr save_caption_state(CaptionRun& run, const char* last_phase, const std::function<void()>& on_save_error) {
    QStringList done_codes;
    for (const auto& entry : run.done_state) done_codes << entry.second;
    run.state["caption_done"] = string_list(done_codes);
    run.state["caption_failed"] = run.failed_state;
    store_publish_clicks(run.state, run.publish_clicks);
    run.state["last_phase"] = last_phase;
    try {
        run.services.state_store->save(run.state);
        return nullptr;
    } catch (...) {
        if (const std::optional<QString> full = disk_full_text_of(std::current_exception()); full && run.disk_full.isEmpty()) {
            run.disk_full = *full;
            VLOG_ERROR(run_log(), "CAPTION RUN ENDS; DISK FULL | video_id=%s | last_phase=%s", run.video_id, last_phase);
        }
        on_save_error();
        return std::current_exception();
    }
}

// Before the next language: the details dialog closed and Studio's page reloaded after 60 finished
// languages or a slow one, else reused as it is.
void recycle_or_reuse_page(CaptionRun& run, const LanguageTurn& turn) {
    const int current = turn.current;
    if (current >= run.total || studio::automation_cancelled(run.context)) return;
    studio::close_language_details_dialog(run.context, run.page, turn.name);
    const bool finished = turn.outcome.status == QLatin1String("done") || turn.outcome.status == QLatin1String("already");
    const bool periodic = run.studio_mode && finished && current >= CAPTION_RECYCLE_INTERVAL && run.last_recycle_at < CAPTION_RECYCLE_INTERVAL &&
                          current - run.last_recycle_at >= CAPTION_RECYCLE_COOLDOWN;
    const bool adaptive = run.studio_mode && turn.outcome.status == QLatin1String("done") && turn.elapsed >= CAPTION_SLOW_RECYCLE_SECONDS &&
                          current - run.last_recycle_at >= CAPTION_RECYCLE_COOLDOWN;
    if (!periodic && !adaptive) {
        VLOG_INFO(run_log(), "TRANSLATIONS PAGE REUSED | completed=%s | total=%s | next_without_reload=true", current, run.total);
        return;
    }
    const QString reason = periodic ? QStringLiteral("periodic-60") : QStringLiteral("slow-language");
    const double recycle_started = run.clock.monotonic();
    VLOG_WARNING(run_log(), "CAPTION SESSION RECYCLE | reason=%s | completed=%s | total=%s | last_elapsed=%.2fs", reason, current, run.total,
                 turn.elapsed);
    try {
        reload_translations(run.context, run.page, run.translations_url);
        run.page_loaded_at = run.clock.monotonic();
        run.last_recycle_at = current;
        ++run.recycles;
        VLOG_INFO(run_log(), "CAPTION SESSION RECYCLE DONE | reason=%s | completed=%s | elapsed=%.2fs", reason, current,
                  run.clock.monotonic() - recycle_started);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "CAPTION SESSION RECYCLE FAILED | reason=%s | completed=%s", reason,
                       current);
    }
}

// After the language whose page, browser or driver went away, or whose save met a full disk (the
// run-end text `run_end_text`): the languages after it, which the run never began, as not reached
// with that end's not-reached text, never as errors (those done before as already), reported. A
// run-end text without a not-reached form (a save that failed otherwise) files them failed with it.
// The run then ends with the browser's loss, which the worker handles, or with its summary.
void file_languages_left_by_run_end(CaptionRun& run, int lost_at, const QString& run_end_text) {
    const QString not_reached = not_reached_text_for(run_end_text);
    const QString left_text = not_reached.isEmpty() ? run_end_text : not_reached;
    const QString left_status = not_reached.isEmpty() ? QStringLiteral("failed") : QString::fromLatin1(NOT_REACHED_STATUS);
    for (int position = lost_at + 1; position <= run.total; ++position) {
        const Json& language = run.languages.at(static_cast<std::size_t>(position - 1));
        const QString code = text_value(language, "code");
        const QString name = text_value(language, "name", code);
        if (run.already_done.count(casefold(code))) {
            run.summary["already"].push_back(to_utf8(code));
            run.context.emit_automation_progress(QStringLiteral("subtitles"), position, run.total, code, name, QStringLiteral("already"),
                                                 QStringLiteral("Уже отмечено готовым в сохранённом прогрессе."));
            continue;
        }
        run.summary["failed"][to_utf8(code)] = to_utf8(left_text);
        run.failed_state[to_utf8(code)] = to_utf8(left_text);
        run.context.emit_automation_progress(QStringLiteral("subtitles"), position, run.total, code, name, left_status, left_text);
    }
    VLOG_WARNING(run_log(), "CAPTION LANGUAGES LEFT AFTER %s | video_id=%s | lost_at=%s | left=%s",
                 !run.disk_full.isEmpty()     ? "FULL DISK"
                 : run.source_track_unsaved ? "SAVE FAILURE"
                                            : "BROWSER LOSS",
                 run.video_id, lost_at, run.total - lost_at);
}

}  // namespace vorlenta::captions::caption_run_detail
