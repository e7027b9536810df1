// The caption run's publish clicks remembered beyond the command: a click an earlier command recorded
// read before anything is published, every click recorded and saved before it is sent, and the record
// settled by the language's outcome.

#include "core/runs/captions/caption_run_steps.h"

#include "core/runs/automation_workflow.h"
#include "core/studio/captions/caption_controls.h"
#include "core/studio/page_readers/language_row_finder.h"
#include "playwright/playwright.h"

namespace vorlenta::captions::caption_run_detail {

namespace {

const char* click_kind_name(CaptionClickKind kind) { return kind == CaptionClickKind::Upload ? "upload" : "auto_translation"; }

// The translations page loaded by the run since the last language was worked on it (with
// `within_seconds`, no longer ago than that), else loaded now. False when it could not be loaded.
bool fresh_translations_page(CaptionRun& run, const LanguageTurn& turn, std::optional<double> within_seconds = std::nullopt) {
    if (run.page_loaded_at && (!within_seconds || run.clock.monotonic() - *run.page_loaded_at <= *within_seconds)) return true;
    try {
        reload_translations(run.context, run.page, run.translations_url);
        run.page_loaded_at = run.clock.monotonic();
        return true;
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "CAPTION RECORDED PUBLISH RELOAD FAILED | video_id=%s | code=%s",
                       run.video_id, turn.code);
        return false;
    }
}

}  // namespace

// ---- publish clicks remembered beyond the command ----

// A click an earlier command recorded for the language is read before anything is published, on a
// fresh page. Within CAPTION_PUBLISH_HOLD_SECONDS of it (or without a page to read) the click is
// this run's own, dated from the click: its row is read once and filed (read_held_publish_click),
// and nothing is published again. Past that time a track shown is the click's; without one Studio
// lost the publication, the record goes, and the language is published once more.
void take_recorded_publish_click(CaptionRun& run, LanguageTurn& turn) {
    const std::optional<RecordedPublishClick> click = find_publish_click(run.publish_clicks, turn.code);
    if (!click) return;
    const double since = seconds_since_click(*click, run.clock.now_utc());
    studio::CaptionAttemptMemo& memo = run.memo;
    memo.publish_started = true;  // a track in the row is the click's
    memo.publish_clicked = true;
    // Past the hold time a row without a track publishes the language again: it is read on a page
    // loaded just now (the run's page may have waited through the provider stage).
    const bool fresh =
        fresh_translations_page(run, turn, since < CAPTION_PUBLISH_HOLD_SECONDS ? std::nullopt : std::optional(studio::CAPTION_CONFIRM_RELOAD_SECONDS));
    if (since < CAPTION_PUBLISH_HOLD_SECONDS || !fresh) {
        memo.publish_clicked_at = run.clock.monotonic() - since;
        memo.page_loaded_at = run.page_loaded_at;
        turn.recorded_click = click;
        turn.held_page_fresh = fresh;
        VLOG_INFO(run_log(), "CAPTION RECORDED PUBLISH HELD | video_id=%s | code=%s | kind=%s | since_click=%.0fs | hold=%.0fs", run.video_id,
                  turn.code, click_kind_name(click->kind), since, CAPTION_PUBLISH_HOLD_SECONDS);
        return;
    }
    if (studio::language_row_shows_track(run.context, run.page, turn.name, turn.code)) {
        VLOG_INFO(run_log(), "CAPTION RECORDED PUBLISH SHOWN | video_id=%s | code=%s | kind=%s | since_click=%.0fs", run.video_id, turn.code,
                  click_kind_name(click->kind), since);
        return;
    }
    forget_publish_click(run.publish_clicks, turn.code);
    memo.publish_started = false;
    memo.publish_clicked = false;
    VLOG_WARNING(run_log(), "CAPTION RECORDED PUBLISH LOST; PUBLISHING AGAIN | video_id=%s | code=%s | kind=%s | since_click=%.0fs | hold=%.0fs",
                 run.video_id, turn.code, click_kind_name(click->kind), since, CAPTION_PUBLISH_HOLD_SECONDS);
}

// A language a click of an earlier command still holds is read once, on the page loaded for it, and
// filed: a track that reads published is that click's; else it is not confirmed yet. Nothing is
// clicked, retried or loaded again for it.
void read_held_publish_click(CaptionRun& run, LanguageTurn& turn) {
    const bool upload = turn.recorded_click->kind == CaptionClickKind::Upload;
    bool published = false;
    if (turn.held_page_fresh) {
        try {
            const std::optional<playwright::Locator> row = studio::find_language_row(run.context, run.page, turn.name, turn.code);
            published = row && studio::caption_row_is_published(run.context, *row);
        } catch (...) {
            VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "CAPTION RECORDED PUBLISH READ FAILED | video_id=%s | code=%s",
                           run.video_id, turn.code);
        }
    }
    VLOG_INFO(run_log(), "CAPTION RECORDED PUBLISH READ | video_id=%s | code=%s | kind=%s | fresh_page=%s | published=%s", run.video_id,
              turn.code, click_kind_name(turn.recorded_click->kind), turn.held_page_fresh, published);
    if (published) {
        turn.outcome = {QStringLiteral("done"), upload ? QStringLiteral("SRT загружен; YouTube Studio подтвердил публикацию позже обычного.")
                                                       : QStringLiteral("YouTube Studio подтвердил публикацию субтитров при повторной проверке.")};
        return;
    }
    turn.outcome = {QStringLiteral("failed"),
                    QString::fromUtf8(upload ? studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE : studio::CAPTION_UNCONFIRMED_MESSAGE)};
    if (!turn.held_page_fresh) language_lost_its_browser(run, turn);
}

// The state saved while the run goes through its languages; a failed save is logged, and its
// failure returned.
std::exception_ptr save_running_state(CaptionRun& run, const QString& code) {
    return save_caption_state(run, "captions_running", [&] {
        VLOG_EXCEPTION(run_log(), LogLevel::Error, studio::current_trace(), "CAPTION AUTOMATION STATE SAVE FAILED | video_id=%s | code=%s",
                       run.video_id, code);
    });
}

// Every publish click of the language, the first and each later one, is recorded and saved before it
// is sent, and again with its time once sent: a command that ends before the language's outcome (a
// stall recovery, a closed or killed program) leaves it to the next one, which reads a click that may
// have gone out as held, dated from the last click. A record that cannot be saved stops the click
// (an earlier click's record stays as saved): its failure goes to the step that was to click.
void remember_publish_clicks(CaptionRun& run, const LanguageTurn& turn) {
    run.memo.clicking = [&run, code = turn.code] {
        record_click_before_sending(run.publish_clicks, code,
                                    {run.api_srt ? CaptionClickKind::Upload : CaptionClickKind::AutoTranslation, run.clock.now_utc()},
                                    [&run, &code] {
                                        if (const std::exception_ptr failure = save_running_state(run, code)) std::rethrow_exception(failure);
                                    });
    };
    run.memo.clicked = [&run, code = turn.code] {
        if (!run.memo.publish_clicked_at) return;
        record_publish_click(run.publish_clicks, code,
                             click_made_at(run.api_srt ? CaptionClickKind::Upload : CaptionClickKind::AutoTranslation, run.clock,
                                           *run.memo.publish_clicked_at));
        // A failed save leaves the record saved before the click; a later click saves its own first.
        save_running_state(run, code);
    };
}

// The language's outcome settles its record: a track filed done or present, or no click left on its
// way (none was sent, or Studio visibly refused it), clears it; a click still on its way, or one whose
// sending failed part way, stays recorded.
void settle_publish_click(CaptionRun& run, const LanguageTurn& turn) {
    const QString& status = turn.outcome.status;
    const bool none_on_its_way = !run.memo.publish_clicked_at && !run.memo.click_unsure;
    if (status == QLatin1String("done") || status == QLatin1String("already") || none_on_its_way) {
        if (forget_publish_click(run.publish_clicks, turn.code))
            VLOG_INFO(run_log(), "CAPTION PUBLISH CLICK CLEARED | video_id=%s | code=%s | status=%s", run.video_id, turn.code, status);
    }
}

// A failed language whose last publish click failed part way, with no click known to be on its way:
// the click may have reached Studio and only its kept record tells. Like a later command, the run
// reads the language's row once on a fresh page and files it (done, or not confirmed), and never
// clicks it again: no local retry, no page recovery.
bool unsure_click_held(CaptionRun& run, LanguageTurn& turn) {
    if (!run.memo.click_unsure || run.memo.publish_clicked_at) return false;  // a click known on its way is the attempts' to read
    if (turn.outcome.status != QLatin1String("failed") || turn.browser_lost || is_user_stop_message(turn.outcome.message) ||
        !find_publish_click(run.publish_clicks, turn.code))
        return false;
    VLOG_WARNING(run_log(), "CAPTION PUBLISH CLICK UNSURE; READ AS HELD | video_id=%s | code=%s | reason=%s", run.video_id, turn.code,
                 turn.outcome.message);
    try {
        clean_up_language(run, turn.name);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "CAPTION UNSURE CLICK CLEAN-UP FAILED | video_id=%s | code=%s",
                       run.video_id, turn.code);
    }
    run.page_loaded_at.reset();
    take_recorded_publish_click(run, turn);
    // Past the hold time the kept record is read as a later command reads it: shown, or lost and
    // published again by the retries.
    if (!turn.recorded_click) return false;
    read_held_publish_click(run, turn);
    return true;
}

}  // namespace vorlenta::captions::caption_run_detail
