#include "core/studio/captions/caption_publish.h"

#include <algorithm>
#include <cmath>

#include "core/browser/browser_worker.h"
#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/metadata_editor/metadata_editor.h"
#include "core/studio/studio_controls.h"
#include "core/studio/page_readers/translation_settle.h"
#include "playwright/playwright.h"

namespace vorlenta::studio {

namespace {

bool clickable(const playwright::Locator& control) {
    return control.count() > 0 && control.is_visible() && !browser::BrowserWorker::_locator_is_disabled(control);
}

// The memo's caller told that a publish click is about to be sent, before every click of the
// language (a later click of the loop, a retry's): each is kept before Studio may take it. When the
// caller could not keep the click, its failure stops the click and every later way of clicking.
void tell_clicking(CaptionAttemptMemo* memo) {
    if (!memo) return;
    try {
        if (memo->clicking) memo->clicking();
    } catch (...) {
        memo->record_unsaved = true;
        throw;
    }
}

// Inside the handler of a way of clicking that failed: the next way is tried, unless the click could
// not be kept, which ends every way.
void pass_over_failed_way(const CaptionAttemptMemo* memo) {
    if (memo && memo->record_unsaved) throw;
}

// Sends a publish click, its caller told first. A click that fails part way may still have reached
// Studio: the memo keeps that, and the failure goes on to the caller.
template <typename Send>
void send_publish_click(const StudioContext& context, CaptionAttemptMemo* memo, Send&& send) {
    tell_clicking(memo);
    try {
        send();
    } catch (...) {
        if (memo) memo->click_unsure = true;
        VLOG_WARNING(context.log_to(), "CAPTION PUBLISH CLICK UNSURE | error=%s", current_error_text());
        throw;
    }
}

// Which way clicked, or empty when none could.
QString click_publish_control(const StudioContext& context, const PagePtr& page,
                              const std::optional<playwright::Locator>& row, CaptionAttemptMemo* memo) {
    for (const QString& selector : caption_publish_selectors()) {
        try {
            const playwright::Locator control = page->locator(selector).first();
            if (!clickable(control)) continue;
            send_publish_click(context, memo, [&] { control.click(forced_click(10000)); });
            return QStringLiteral("selector=") + selector;
        } catch (...) {
            pass_over_failed_way(memo);
        }
    }
    for (const QString& label : caption_publish_labels()) {
        try {
            const playwright::Locator control = buttons_named(page, exact_label(label)).last();
            if (!clickable(control)) continue;
            send_publish_click(context, memo, [&] { control.click(forced_click(10000)); });
            return QStringLiteral("label=") + label;
        } catch (...) {
            pass_over_failed_way(memo);
        }
    }
    if (row) {
        try {
            const playwright::Locator control = row->locator(QStringLiteral(".tablecell-captions"))
                                                    .first()
                                                    .locator(QStringLiteral("#publish-button button, button#publish-button"))
                                                    .first();
            if (clickable(control)) {
                send_publish_click(context, memo, [&] { control.click(forced_click(10000)); });
                return QStringLiteral("row-publish");
            }
        } catch (...) {
            pass_over_failed_way(memo);
        }
    }
    // The script clicks whatever visible control carries a publish label: it is told as a click once
    // the script finds one to click.
    if (deep_click_visible_ui_text(context, page, caption_publish_labels(), true).isEmpty()) return {};
    QString deep;
    std::exception_ptr failure;
    send_publish_click(context, memo, [&] { deep = deep_click_visible_ui_text(context, page, caption_publish_labels(), false, &failure); });
    if (failure) {
        // The script found the control: its click may have begun before it failed, and a page or
        // browser gone under it ends the loop as every click would.
        if (memo) memo->click_unsure = true;
        VLOG_WARNING(context.log_to(), "CAPTION PUBLISH CLICK UNSURE | way=deep-dom");
        if (browser::is_browser_gone_failure(failure) || browser::page_reads_closed(page)) std::rethrow_exception(failure);
    }
    return deep.isEmpty() ? QString() : QStringLiteral("deep-dom=") + deep;
}

// A page that closed under the loop (its browser ended, as the stall watchdog ends it) ends the loop
// at once: every further check would fail the same way, and the run's recovery waits for this call.
void ensure_page_open(const PagePtr& page) {
    if (page->is_closed()) throw playwright::TargetClosedError(QStringLiteral("Target page, context or browser has been closed"));
}

// The state of one publish loop: its budget, its clicks and the empty-subtitles warnings it continued.
struct PublishLoop {
    const StudioContext& context;
    const PagePtr& page;
    const std::optional<playwright::Locator>& row;
    const CaptionStage& stage;
    const QString& language_name;
    const QString& language_code;
    CaptionPublishFailure* failure;
    CaptionAttemptMemo* memo;
    Clock& clock;
    double publish_started = 0.0;
    double deadline = 0.0;
    int publish_attempts = 0;
    int warning_recoveries = 0;

    // Whether the track reads published: true, false, or none when there is no row to ask.
    std::optional<bool> row_published() const {
        if (row) return caption_row_is_published(context, *row);
        if (language_name.trimmed().isEmpty()) return std::nullopt;
        const std::optional<playwright::Locator> found = find_language_row(context, page, language_name, language_code);
        return found && caption_row_is_published(context, *found);
    }

    // Continues a warning; false ends the call.
    bool handle_warning() {
        if (warning_recoveries >= CAPTION_PUBLISH_MAX_WARNINGS) {
            VLOG_ERROR(context.log_to(), "EMPTY SUBTITLES WARNING | recovery limit reached");
            // Left open, the warning would take every later click, the retry's included.
            dismiss_empty_subtitles_warning(context, page);
            if (failure) *failure = CaptionPublishFailure::EmptyWarnings;
            return false;
        }
        if (!continue_after_empty_subtitles_warning(context, page, stage)) return false;
        ++warning_recoveries;
        return true;
    }
};

// Nothing to click: verified when the track reads published (or, without a row to ask, the editor
// closed); else a pause before the next look.
bool verified_without_click(PublishLoop& loop) {
    const bool editor_gone = !caption_editor_is_visible(loop.page);
    const std::optional<bool> published = loop.row_published();
    // A closed editor alone proves nothing when the row can be asked: a draft or a discarded
    // track also closes it.
    if (published.value_or(editor_gone)) {
        VLOG_INFO(loop.context.log_to(), "CAPTION PUBLISH VERIFIED WITHOUT NEW CLICK");
        return true;
    }
    loop.context.pause(CAPTION_PUBLISH_IDLE_SECONDS);
    return false;
}

// Studio visibly refused the clicks: its editor is still open and still offers its publish button.
// A click Studio took closes the editor or leaves it without a publish button to press.
bool publish_still_offered(const PagePtr& page) {
    if (!caption_editor_is_visible(page)) return false;
    for (const QString& selector : caption_publish_selectors()) {
        try {
            if (clickable(page->locator(selector).first())) return true;
        } catch (...) {
        }
    }
    for (const QString& label : caption_publish_labels()) {
        try {
            if (clickable(buttons_named(page, exact_label(label)).last())) return true;
        } catch (...) {
        }
    }
    return false;
}

// A click Studio took (its editor no longer offers to publish) that no row has shown as published
// for CAPTION_CONFIRM_RELOAD_SECONDS: only a fresh page may show it now, and the loop leaves the
// editor to its caller's reads.
bool taken_click_awaits_fresh_page(const PublishLoop& loop) {
    if (!loop.memo || !loop.memo->publish_clicked_at) return false;
    if (loop.clock.monotonic() < *loop.memo->publish_clicked_at + CAPTION_CONFIRM_RELOAD_SECONDS) return false;
    return !publish_still_offered(loop.page);
}

enum class ClickOutcome { Verified, Ended, Warning, TimedOut };

// After a publish click: the publication verified, a warning continued, the call ended, or the
// click's window over.
ClickOutcome watch_click_outcome(PublishLoop& loop, const QString& clicked_description) {
    const StudioContext& context = loop.context;
    Clock& clock = loop.clock;
    ++loop.publish_attempts;
    const double click_started = clock.monotonic();
    if (loop.memo) {
        loop.memo->publish_clicked = true;
        loop.memo->publish_clicked_at = click_started;
        if (loop.memo->clicked) loop.memo->clicked();
    }
    VLOG_INFO(context.log_to(), "CAPTION PUBLISH CLICK | %s | attempt=%s | ready_wait=%.2fs", clicked_description,
              loop.publish_attempts, click_started - loop.publish_started);
    if (loop.stage && loop.publish_attempts > 1)
        loop.stage(QStringLiteral("Повторяю публикацию субтитров, попытка %1…").arg(loop.publish_attempts));

    const double outcome_deadline = std::min(loop.deadline, clock.monotonic() + CAPTION_PUBLISH_WINDOW_SECONDS);
    while (clock.monotonic() < outcome_deadline) {
        if (automation_cancelled(context)) return ClickOutcome::Ended;
        ensure_page_open(loop.page);
        if (find_empty_subtitles_warning(context, loop.page)) return loop.handle_warning() ? ClickOutcome::Warning : ClickOutcome::Ended;
        // The row before the editor: the editor is then seen no earlier than the row's answer, so a
        // publication that closed the editor is logged as verified by the closed editor.
        const std::optional<bool> published = loop.row_published();
        const bool editor_gone = !caption_editor_is_visible(loop.page);
        const bool by_editor = editor_gone && published.value_or(true);
        if (by_editor || published.value_or(false)) {
            const double verified_at = clock.monotonic();
            VLOG_INFO(context.log_to(),
                      "CAPTION PUBLISH VERIFIED | %s | attempts=%s | warnings=%s | confirm_wait=%.2fs | publish_total=%.2fs",
                      by_editor ? QStringLiteral("editor_closed=true") : QStringLiteral("row_published=true"), loop.publish_attempts,
                      loop.warning_recoveries, verified_at - click_started, verified_at - loop.publish_started);
            return ClickOutcome::Verified;
        }
        context.pause(CAPTION_PUBLISH_POLL_SECONDS);
    }
    VLOG_WARNING(context.log_to(), "CAPTION PUBLISH OUTCOME TIMEOUT | attempt=%s | editor_visible=%s", loop.publish_attempts,
                 caption_editor_is_visible(loop.page));
    return ClickOutcome::TimedOut;
}

}  // namespace

const QStringList& caption_publish_selectors() {
    static const QStringList selectors{
        QStringLiteral("ytve-captions-editor-modal button#publish-button"),
        QStringLiteral("ytve-captions-editor-modal #publish-button button"),
        QStringLiteral("ytve-captions-editor-modal button[aria-label*='Опубликовать']"),  // i18n:skip (Studio's label)
        QStringLiteral("ytve-captions-editor-modal button[title*='Опубликовать']"),       // i18n:skip (Studio's label)
        QStringLiteral("ytgn-editor-dialog .save-and-publish-button button"),
        QStringLiteral("ytgn-editor-dialog button[aria-label*='Опубликовать']")};  // i18n:skip (Studio's label)
    return selectors;
}

const QStringList& caption_publish_labels() {
    static const QStringList labels{QStringLiteral("Опубликовать"), QStringLiteral("Сохранить и опубликовать"),  // i18n:skip
                                    QStringLiteral("Publish")};
    return labels;
}

bool click_publish_after_auto_translate(const StudioContext& context, const PagePtr& page,
                                        const std::optional<playwright::Locator>& row, const CaptionStage& stage,
                                        const QString& language_name, const QString& language_code,
                                        CaptionPublishFailure* failure, CaptionAttemptMemo* memo) {
    if (failure) *failure = CaptionPublishFailure::None;
    Clock& clock = context.time();
    PublishLoop loop{context, page, row, stage, language_name, language_code, failure, memo, clock};
    loop.publish_started = clock.monotonic();
    loop.deadline = loop.publish_started + CAPTION_PUBLISH_BUDGET_SECONDS;

    while (clock.monotonic() < loop.deadline && loop.publish_attempts < CAPTION_PUBLISH_MAX_CLICKS) {
        if (automation_cancelled(context)) return false;
        ensure_page_open(page);
        if (taken_click_awaits_fresh_page(loop)) {
            VLOG_WARNING(context.log_to(), "CAPTION PUBLISH TAKEN, NOT YET SHOWN | language=%s | code=%s | attempts=%s | since_click=%.2fs",
                         language_name, language_code, loop.publish_attempts, clock.monotonic() - *memo->publish_clicked_at);
            if (failure) *failure = CaptionPublishFailure::TakenNotShown;
            tell_own_publish_wait(context, *memo, stage);
            return false;
        }
        if (find_empty_subtitles_warning(context, page) && !loop.handle_warning()) return false;
        const QString clicked_description = click_publish_control(context, page, row, memo);
        if (clicked_description.isEmpty()) {
            if (verified_without_click(loop)) return true;
            continue;
        }
        const ClickOutcome outcome = watch_click_outcome(loop, clicked_description);
        if (outcome == ClickOutcome::Verified) return true;
        if (outcome == ClickOutcome::Ended) return false;
    }
    VLOG_ERROR(context.log_to(), "CAPTION PUBLISH FAILED | attempts=%s | warning_recoveries=%s", loop.publish_attempts,
               loop.warning_recoveries);
    if (failure) *failure = CaptionPublishFailure::Unconfirmed;
    if (memo && memo->publish_clicked_at && publish_still_offered(page)) {
        // Nothing is on its way: the language may be published again.
        VLOG_WARNING(context.log_to(), "CAPTION PUBLISH NOT TAKEN | language=%s | code=%s | editor_open=true | publish_offered=true",
                     language_name, language_code);
        memo->publish_clicked_at.reset();
        memo->reread_pending = false;
    }
    return false;
}

bool publish_confirmed_late(const StudioContext& context, const PagePtr& page, const QString& translations_url,
                            const QString& language_name, const QString& language_code, bool reload,
                            CaptionAttemptMemo* memo) {
    const auto reads_published = [&] {
        try {
            const std::optional<playwright::Locator> found = find_language_row(context, page, language_name, language_code);
            return found && caption_row_is_published(context, *found);
        } catch (...) {
            return false;
        }
    };
    bool editor_closed = false;
    try {
        if (caption_editor_is_visible(page)) close_caption_editor(context, page);
        context.pause(1.0);
        editor_closed = !caption_editor_is_visible(page);
    } catch (...) {
    }
    bool published = reads_published();
    bool reloaded = false;
    // A closed editor, whether Studio or this call closed it, may have published behind a table
    // that shows it only once the page is loaded again. An editor still open is never left behind
    // by a reload.
    if (!published && reload && editor_closed && !automation_cancelled(context)) {
        try {
            navigate_studio(page, translations_url, 90000);
            wait_translation_rows(context, page, 25000);
            reloaded = true;
            if (memo) {
                memo->reread_pending = false;
                memo->page_loaded_at = context.time().monotonic();
            }
            published = reads_published();
        } catch (...) {
            VLOG_EXCEPTION(context.log_to(), LogLevel::Warning, current_trace(), "CAPTION PUBLISH RECHECK RELOAD FAILED | language=%s",
                           language_name);
        }
    }
    VLOG_INFO(context.log_to(), "CAPTION PUBLISH RECHECK | language=%s | code=%s | published=%s | reloaded=%s", language_name,
              language_code, published, reloaded);
    return published;
}

namespace {

// Whether the translations page, loaded again now, shows the language's track (its load clears the
// memo's reread_pending).
bool shows_track_after_reload(const StudioContext& context, const PagePtr& page, const QString& translations_url,
                              const QString& language_name, const QString& language_code, CaptionAttemptMemo* memo) {
    navigate_studio(page, translations_url, 90000);
    memo->reread_pending = false;
    memo->page_loaded_at = context.time().monotonic();
    wait_translation_rows(context, page, 25000);
    return language_row_shows_track(context, page, language_name, language_code);
}

}  // namespace

void tell_own_publish_wait(const StudioContext& context, const CaptionAttemptMemo& memo, const CaptionStage& stage) {
    if (!stage || !memo.publish_clicked_at || stage.telling_studio_wait()) return;
    const double left = *memo.publish_clicked_at + CAPTION_CONFIRM_WINDOW_SECONDS - context.time().monotonic();
    if (left > 0.0) stage.studio_wait(QString::fromUtf8(CAPTION_PUBLISH_HELD_MESSAGE), left);
}

OwnPublishReading read_own_publish_late(const StudioContext& context, const PagePtr& page, const QString& translations_url,
                                        const QString& language_name, const QString& language_code, CaptionAttemptMemo* memo,
                                        const CaptionStage& stage) {
    if (!memo || !memo->publish_clicked_at) return OwnPublishReading::NotClicked;
    Clock& clock = context.time();
    const double clicked_at = *memo->publish_clicked_at;
    const double due = clicked_at + CAPTION_CONFIRM_WINDOW_SECONDS;
    tell_own_publish_wait(context, *memo, stage);
    if (language_row_shows_track(context, page, language_name, language_code)) return OwnPublishReading::Shown;
    VLOG_INFO(context.log_to(), "CAPTION OWN PUBLISH WAIT | language=%s | code=%s | seconds_left=%.2f", language_name, language_code,
              std::max(0.0, due - clock.monotonic()));
    // The row in front is looked at in steps, each reading the clock (a stop ends the wait at once),
    // and a page is loaded in every CAPTION_CONFIRM_RELOAD_SECONDS from the click on (at once for a
    // span that passed without a load): a table that shows a landed track only when loaded again
    // confirms it on the next load.
    for (double now = clock.monotonic(); now < due; now = clock.monotonic()) {
        const double last_load = std::max(clicked_at, memo->page_loaded_at.value_or(clicked_at));
        const double next_span = std::floor((last_load - clicked_at) / CAPTION_CONFIRM_RELOAD_SECONDS) + 1.0;
        const double reload_at = std::min(due, clicked_at + next_span * CAPTION_CONFIRM_RELOAD_SECONDS);
        for (; now < reload_at; now = clock.monotonic()) {
            if (automation_cancelled(context)) return OwnPublishReading::Stopped;
            if (language_row_shows_track(context, page, language_name, language_code)) return OwnPublishReading::Shown;
            context.pause(std::min(CAPTION_CONFIRM_WAIT_STEP_SECONDS, reload_at - now));
        }
        if (automation_cancelled(context)) return OwnPublishReading::Stopped;
        const bool shown = shows_track_after_reload(context, page, translations_url, language_name, language_code, memo);
        VLOG_INFO(context.log_to(), "CAPTION OWN PUBLISH LATE READ | language=%s | code=%s | track=%s", language_name, language_code,
                  shown);
        if (shown) return OwnPublishReading::Shown;
    }
    // Studio took the click: the language is not published again in this run, whatever later pages show.
    VLOG_WARNING(context.log_to(), "CAPTION OWN PUBLISH NOT CONFIRMED | language=%s | code=%s | budget=%.0fs", language_name,
                 language_code, CAPTION_CONFIRM_WINDOW_SECONDS);
    return OwnPublishReading::Unconfirmed;
}

void note_publish_started(CaptionAttemptMemo* memo) {
    if (!memo) return;
    memo->publish_started = true;
    memo->reread_pending = true;
}

void reload_before_own_publish_reread(const StudioContext& context, const PagePtr& page, const QString& translations_url,
                                      const QString& language_name, const QString& language_code, CaptionAttemptMemo* memo) {
    if (!memo || !memo->reread_pending) return;
    VLOG_INFO(context.log_to(), "CAPTION OWN PUBLISH REREAD | language=%s | code=%s | reload=true", language_name, language_code);
    navigate_studio(page, translations_url, 90000);
    memo->reread_pending = false;
    memo->page_loaded_at = context.time().monotonic();
}

namespace {

// A draft this run's own publish left: opened from its row and published once more.
std::pair<QString, QString> publish_own_draft(const StudioContext& context, const PagePtr& page, const playwright::Locator& row,
                                              const CaptionStage& stage, const QString& language_name,
                                              const QString& language_code) {
    const std::pair<QString, QString> unpublished{QStringLiteral("failed"),
                                                  QStringLiteral("Субтитры остались черновиком: YouTube Studio не подтвердил их публикацию.")};
    VLOG_WARNING(context.log_to(), "CAPTION OWN DRAFT REPUBLISH | language=%s | code=%s", language_name, language_code);
    if (stage) stage(QStringLiteral("Публикую черновик, оставленный предыдущей попыткой…"));
    try {
        const playwright::Locator edit = row.locator(QStringLiteral(".tablecell-captions #edit-button, [class*='captions'] #edit-button")).first();
        if (edit.count() == 0 || !edit.is_visible()) return unpublished;
        edit.click(forced_click(10000));
        playwright::WaitForOptions shown_editor;
        shown_editor.state = playwright::ElementState::Visible;
        shown_editor.timeout_ms = 20000;
        page->locator(QStringLiteral("ytve-captions-editor-modal, ytgn-editor-dialog")).first().wait_for(shown_editor);
    } catch (...) {
        VLOG_EXCEPTION(context.log_to(), LogLevel::Warning, current_trace(), "CAPTION OWN DRAFT EDITOR NOT OPENED | language=%s",
                       language_name);
        close_caption_editor(context, page);
        return unpublished;
    }
    if (click_publish_after_auto_translate(context, page, row, stage, language_name, language_code))
        return {QStringLiteral("done"), QStringLiteral("Черновик субтитров опубликован.")};
    close_caption_editor(context, page);
    return unpublished;
}

}  // namespace

std::pair<QString, QString> existing_track_outcome(const StudioContext& context, const PagePtr& page,
                                                   const playwright::Locator& row, CaptionAttemptMemo* memo,
                                                   const CaptionStage& stage, const QString& language_name,
                                                   const QString& language_code, const QString& already_message) {
    if (!memo || !memo->publish_started) {
        if (!caption_row_is_draft(context, row)) return {QStringLiteral("already"), already_message};
        if (memo) memo->draft_found = true;
        VLOG_INFO(context.log_to(), "CAPTION DRAFT KEPT | language=%s | code=%s", language_name, language_code);
        return {QStringLiteral("already"), QString::fromUtf8(CAPTION_DRAFT_MESSAGE)};
    }
    if (caption_row_is_published(context, row)) {
        VLOG_INFO(context.log_to(), "CAPTION PUBLISH CONFIRMED ON RETRY | language=%s | code=%s", language_name, language_code);
        return {QStringLiteral("done"), QStringLiteral("YouTube Studio подтвердил публикацию субтитров при повторной проверке.")};
    }
    return publish_own_draft(context, page, row, stage, language_name, language_code);
}

}  // namespace vorlenta::studio
