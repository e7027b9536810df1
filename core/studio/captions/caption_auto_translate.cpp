#include "core/studio/captions/caption_auto_translate.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "core/browser/browser_worker.h"
#include "core/studio/captions/caption_controls.h"
#include "core/studio/captions/caption_publish.h"
#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/studio_controls.h"
#include "core/studio/studio_dialogs.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "core/studio/page_readers/translation_settle.h"
#include "playwright/playwright.h"

namespace vorlenta::studio {

namespace {

void wait_shown(const playwright::Locator& locator, int timeout_ms, playwright::ElementState state = playwright::ElementState::Visible) {
    playwright::WaitForOptions options;
    options.state = state;
    options.timeout_ms = timeout_ms;
    locator.wait_for(options);
}

// Disarms the caption watchdog on every way out of the watched part.
class WatchdogArm {
public:
    WatchdogArm(const StudioContext& context, const QString& code, const QString& name) : context_(context) {
        if (context_.arm_caption_watchdog) context_.arm_caption_watchdog(code, name, context_.caption_watchdog_seconds);
    }
    ~WatchdogArm() {
        if (!context_.disarm_caption_watchdog) return;
        try {
            context_.disarm_caption_watchdog();
        } catch (...) {
        }
    }
    WatchdogArm(const WatchdogArm&) = delete;
    WatchdogArm& operator=(const WatchdogArm&) = delete;

private:
    const StudioContext& context_;
};

// A publish loop that verified nothing: a stop, a track that reads published after all (at once,
// or once the editor is closed and the row read again), or a failure that says why.
std::pair<QString, QString> unverified_publish_outcome(const StudioContext& context, const PagePtr& page,
                                                       const QString& translations_url, const QString& language_name,
                                                       const QString& language_code, CaptionPublishFailure failure,
                                                       double started, const CaptionAttemptMemo* memo) {
    if (automation_cancelled(context)) {
        close_caption_editor(context, page);
        close_language_details_dialog(context, page, language_name);
        VLOG_INFO(context.log_to(), "CAPTION PUBLISH CANCELLED BY USER | language=%s | code=%s | elapsed=%.2fs", language_name,
                  language_code, context.time().monotonic() - started);
        return {QStringLiteral("stopped"), QStringLiteral("Остановлено пользователем во время публикации субтитров.")};
    }
    try {
        context.pause(1.0);
        // Only a track that reads published counts: a draft is not a finished language.
        const std::optional<playwright::Locator> fresh_row = find_language_row(context, page, language_name, language_code);
        if (fresh_row && caption_row_is_published(context, *fresh_row)) {
            close_language_details_dialog(context, page, language_name);
            // A track that reads published after a publish click is that click's publication.
            if (memo && memo->publish_clicked) return {QStringLiteral("done"), QStringLiteral("Субтитры переведены и опубликованы.")};
            return {QStringLiteral("done"), QStringLiteral("YouTube создал субтитры без отдельной кнопки публикации.")};
        }
    } catch (...) {
    }
    // Studio may confirm a publication later than the budget, even as its editor is closed. The page
    // stays: the run's retries read the row again before they publish anything.
    const bool late = publish_confirmed_late(context, page, translations_url, language_name, language_code, false);
    close_language_details_dialog(context, page, language_name);
    if (late) return {QStringLiteral("done"), QStringLiteral("YouTube Studio подтвердил публикацию субтитров позже обычного.")};
    if (failure == CaptionPublishFailure::EmptyWarnings)
        return {QStringLiteral("failed"),
                QStringLiteral("YouTube Studio раз за разом предупреждал о пустых субтитрах; публикация не подтверждена.")};
    // Studio took the click and no row showed it yet: a fresh page is read next.
    if (failure == CaptionPublishFailure::TakenNotShown)
        return {QStringLiteral("failed"),
                QStringLiteral("Автоперевод запущен; YouTube Studio принял публикацию, но страница её ещё не показала.")};
    // The loop clicked publish as often as it could within its budget: Studio never confirmed it.
    static_assert(CAPTION_PUBLISH_BUDGET_SECONDS == 120.0, "the message names the publish budget");
    return {QStringLiteral("failed"), QStringLiteral("Автоперевод запущен, но YouTube Studio не подтвердил публикацию за 120 секунд.")};
}

using Outcome = std::pair<QString, QString>;

// The named values of one language's caption job, written by its steps in the order the job takes them.
struct CaptionJob {
    const StudioContext& context;
    const PagePtr& page;
    const QString& translations_url;
    const QString& language_code;
    const QString& language_name;
    AutoTranslateOptions options;
    CaptionStage stage;
    double started = 0.0;

    std::optional<playwright::Locator> row;
    QString row_status;
    std::optional<playwright::Locator> direct_dialog;
};

// The translations page, reached again after a failure when navigation is allowed, and its table settled.
std::optional<Outcome> settle_translations_page(CaptionJob& job) {
    job.stage(QStringLiteral("Проверяю таблицу языков…"));
    close_language_details_dialog(job.context, job.page);
    const QString address = page_url(job.page);
    if (!browser::BrowserWorker::_is_youtube_studio_url(address) || !address.contains(QLatin1String("/translations"))) {
        if (!job.options.allow_page_navigation)
            return Outcome{QStringLiteral("failed"), QStringLiteral("Локальная повторная попытка: страница переводов Studio сейчас неактивна.")};
        job.stage(QStringLiteral("Возвращаюсь на страницу языков после сбоя…"));
        navigate_studio(job.page, job.translations_url, 90000);
    }
    wait_translation_rows(job.context, job.page, std::max(1000, job.options.table_timeout_ms));
    return std::nullopt;
}

// The picker chose the language and opened its dialog (or editor) instead of adding a row.
std::optional<Outcome> take_opened_language_dialog(CaptionJob& job) {
    if (job.row_status != QLatin1String("details-open") && job.row_status != QLatin1String("editor-open")) {
        VLOG_WARNING(job.context.log_to(), "CAPTION LANGUAGE ROW MISSING | language=%s | code=%s | row_status=%s", job.language_name,
                     job.language_code, job.row_status);
        return Outcome{QStringLiteral("failed"), caption_row_failure_text(job.row_status)};
    }
    job.direct_dialog = translation_language_dialog(job.page, job.language_name);
    if (!job.direct_dialog) {
        capture_translation_target_snapshot(job.context, job.page, job.language_code, job.language_name,
                                            QStringLiteral("caption_language_dialog_missing"),
                                            QStringLiteral("Picker сообщил об открытом окне языка, но диалог не подтверждён."));  // i18n:skip (diagnostics)
        return Outcome{QStringLiteral("failed"), QStringLiteral("После выбора языка окно языка не распознано.")};
    }
    job.stage(QStringLiteral("Язык выбран; работаю в открытом окне языка…"));
    return std::nullopt;
}

// The language's row: a track already there settles the job; else its captions cell's «Add», or
// the language's dialog.
std::optional<Outcome> open_captions_from_row(CaptionJob& job) {
    const StudioContext& context = job.context;
    if (job.row_status != QLatin1String("existing")) job.stage(QStringLiteral("Язык добавлен в таблицу Studio; открываю субтитры…"));
    job.row->scroll_into_view_if_needed(within(10000));
    const auto [state, control] = captions_cell_state(context, *job.row);
    if (state == QLatin1String("exists"))
        return existing_track_outcome(context, job.page, *job.row, job.options.memo, job.stage, job.language_name, job.language_code,
                                      QStringLiteral("Субтитры уже существуют."));
    if (state == QLatin1String("add") && control) {
        job.stage(QStringLiteral("Нажимаю «Добавить» в строке субтитров…"));
        control->click(forced_click(15000));
        VLOG_INFO(context.log_to(), "CAPTION ADD CLICK | language=%s | source=row", job.language_name);
        return std::nullopt;
    }
    job.stage(QStringLiteral("Открываю окно выбранного языка…"));
    job.direct_dialog = open_language_details_dialog(context, job.page, *job.row, job.language_name);
    if (!job.direct_dialog)
        return Outcome{QStringLiteral("failed"), QStringLiteral("Не удалось открыть окно выбранного языка в YouTube Studio.")};
    return std::nullopt;
}

// A language not in the table of a video without any subtitle track: Studio's translation would
// find its button inactive, and the row the picker adds would stay behind empty.
std::optional<Outcome> refuse_without_source_track(const CaptionJob& job) {
    if (find_language_row(job.context, job.page, job.language_name, job.language_code)) return std::nullopt;
    if (!table_shows_no_subtitle_track(job.context, job.page)) return std::nullopt;
    VLOG_INFO(job.context.log_to(), "CAPTION NO SOURCE TRACK | language=%s | code=%s | row_added=false", job.language_name,
              job.language_code);
    return Outcome{QStringLiteral("unavailable"),
                   QStringLiteral("У видео нет субтитров, которые YouTube мог бы перевести; строка языка не добавлена.")};
}

// A publish this run started may have landed behind the table in front: a row that shows no track
// (or no row) is read again on a fresh page before anything is added or published. A row showing
// a track is this run's own, for existing_track_outcome.
std::optional<Outcome> reread_own_publish(CaptionJob& job) {
    CaptionAttemptMemo* memo = job.options.memo;
    if (!memo || !memo->reread_pending) return std::nullopt;
    if (language_row_shows_track(job.context, job.page, job.language_name, job.language_code)) return std::nullopt;
    if (!job.options.allow_page_navigation)
        return Outcome{QString::fromLatin1(CAPTION_REREAD_STATUS), QStringLiteral("own publish not yet read on a fresh page")};
    reload_before_own_publish_reread(job.context, job.page, job.translations_url, job.language_name, job.language_code, memo);
    wait_translation_rows(job.context, job.page, std::max(1000, job.options.table_timeout_ms));
    return std::nullopt;
}

// A publish this run clicked may land minutes later: the language is never published again in the
// run. Its track is looked for until the confirmation time is up (a try that may not navigate has
// left the page to its caller already, on the memo's reread_pending).
std::optional<Outcome> await_own_publish(CaptionJob& job) {
    switch (read_own_publish_late(job.context, job.page, job.translations_url, job.language_name, job.language_code, job.options.memo,
                                  job.stage)) {
        case OwnPublishReading::Stopped:
            return Outcome{QStringLiteral("stopped"), QString::fromUtf8(ROW_STATUS_STOPPED)};
        case OwnPublishReading::Unconfirmed:
            return Outcome{QStringLiteral("failed"), QString::fromUtf8(CAPTION_UNCONFIRMED_MESSAGE)};
        case OwnPublishReading::NotClicked:
        case OwnPublishReading::Shown:
            break;
    }
    return std::nullopt;
}

// A click Studio took that no row has shown yet is read on within this attempt, on the pages loaded
// in the run's confirmation time, as a later attempt would read it: a track that shows in that time
// files the language with no retry and no page recovery. Nothing is added or clicked for it but the
// publication of a draft its own click left. None: the attempt may not load pages.
std::optional<Outcome> read_taken_click(CaptionJob& job) {
    if (!job.options.allow_page_navigation || !job.options.memo) return std::nullopt;
    const StudioContext& context = job.context;
    if (std::optional<Outcome> held = await_own_publish(job)) return held;
    if (caption_editor_is_visible(job.page)) close_caption_editor(context, job.page);
    const std::optional<playwright::Locator> row = find_language_row(context, job.page, job.language_name, job.language_code);
    if (!row) return std::nullopt;
    close_language_details_dialog(context, job.page, job.language_name);
    return existing_track_outcome(context, job.page, *row, job.options.memo, job.stage, job.language_name, job.language_code,
                                  QStringLiteral("Субтитры уже существуют."));
}

std::optional<Outcome> reach_language(CaptionJob& job) {
    if (std::optional<Outcome> deferred = reread_own_publish(job)) return deferred;
    if (std::optional<Outcome> held = await_own_publish(job)) return held;
    if (std::optional<Outcome> refused = refuse_without_source_track(job)) return refused;
    job.stage(QStringLiteral("Ищу строку или открываю окно нужного языка…"));
    RowEnsureOptions ensure;
    ensure.fast_transition_probe = false;
    std::tie(job.row, job.row_status) =
        ensure_translation_row(job.context, job.page, job.language_code, job.language_name, ensure);
    return job.row ? open_captions_from_row(job) : take_opened_language_dialog(job);
}

// In the language's dialog: «Add» beside the uploaded subtitles.
std::optional<Outcome> click_dialog_add(CaptionJob& job) {
    if (!job.direct_dialog) return std::nullopt;
    job.stage(QStringLiteral("Ищу «Добавить» возле «Загруженные субтитры»…"));
    bool cancelled = false;
    const std::optional<playwright::Locator> add_button = wait_subtitles_add_button(job.context, *job.direct_dialog, true, &cancelled);
    if (cancelled) return Outcome{QStringLiteral("failed"), QStringLiteral("Остановлено пользователем.")};
    if (!add_button) {
        capture_translation_target_snapshot(job.context, job.page, job.language_code, job.language_name,
                                            QStringLiteral("caption_add_button_missing"),
                                            QStringLiteral("Открыто окно языка, но не найдена кнопка добавления загруженных субтитров."));  // i18n:skip (diagnostics)
        return Outcome{QStringLiteral("failed"),
                       QStringLiteral("Окно языка открыто, но кнопка «Добавить» возле «Загруженные субтитры» не найдена.")};
    }
    add_button->scroll_into_view_if_needed(within(5000));
    add_button->click(forced_click(15000));
    VLOG_INFO(job.context.log_to(), "CAPTION ADD CLICK | language=%s | source=language-dialog", job.language_name);
    return std::nullopt;
}

// The editor's «Translate» button, once the editor is loaded.
playwright::Locator wait_translate_button(const CaptionJob& job) {
    job.stage(QStringLiteral("Жду загрузки редактора субтитров…"));
    try {
        wait_shown(job.page->locator(QStringLiteral("ytve-captions-editor-options-panel")).first(), 40000);
    } catch (...) {
        wait_shown(job.page->locator(QStringLiteral("button#choose-auto-translate")).first(), 20000);
    }
    playwright::Locator translate =
        job.page->locator(QStringLiteral("ytve-captions-editor-options-panel #editing-container button#choose-auto-translate")).first();
    if (translate.count() == 0) translate = job.page->locator(QStringLiteral("button#choose-auto-translate")).first();
    wait_shown(translate, 20000);
    return translate;
}

// YouTube's own auto-translation started; an inactive button leaves the language unavailable.
std::optional<Outcome> start_auto_translate(CaptionJob& job, const playwright::Locator& translate) {
    if (browser::BrowserWorker::_locator_is_disabled(translate)) {
        close_caption_editor(job.context, job.page);
        return Outcome{QStringLiteral("unavailable"), QStringLiteral("Внутренняя кнопка YouTube «Перевести» неактивна.")};
    }
    job.stage(QStringLiteral("Запускаю внутренний автоперевод YouTube…"));
    translate.scroll_into_view_if_needed(within(5000));
    translate.click(forced_click(15000));
    VLOG_INFO(job.context.log_to(), "CAPTION AUTO TRANSLATE CLICK | language=%s | code=%s", job.language_name, job.language_code);
    // From here on a track in the row may be this run's own draft or its late publication.
    note_publish_started(job.options.memo);
    return std::nullopt;
}

// The translated track published under the caption watchdog, and the job's outcome.
Outcome publish_translated_track(CaptionJob& job, const playwright::Locator& translate) {
    const StudioContext& context = job.context;
    bool published = false;
    CaptionPublishFailure failure = CaptionPublishFailure::None;
    {
        const WatchdogArm watchdog(context, job.language_code, job.language_name);
        try {
            wait_shown(translate, 20000, playwright::ElementState::Hidden);
        } catch (...) {
        }
        job.stage(QStringLiteral("Жду результат и публикую субтитры…"));
        published = click_publish_after_auto_translate(context, job.page, job.row, job.stage, job.language_name, job.language_code,
                                                       &failure, job.options.memo);
    }
    // Studio answered every click with its empty-subtitles warning: no publication is on its way.
    if (failure == CaptionPublishFailure::EmptyWarnings && job.options.memo) {
        job.options.memo->reread_pending = false;
        job.options.memo->publish_clicked_at.reset();
    }
    if (!published) {
        const Outcome unverified = unverified_publish_outcome(context, job.page, job.translations_url, job.language_name,
                                                              job.language_code, failure, job.started, job.options.memo);
        if (unverified.first == QLatin1String("failed") && failure == CaptionPublishFailure::TakenNotShown && !automation_cancelled(context))
            if (std::optional<Outcome> read = read_taken_click(job)) return *read;
        return unverified;
    }
    close_language_details_dialog(context, job.page, job.language_name);
    VLOG_INFO(context.log_to(), "CAPTION LANGUAGE DONE | language=%s | code=%s | elapsed=%.2fs", job.language_name,
              job.language_code, context.time().monotonic() - job.started);
    return {QStringLiteral("done"), QStringLiteral("Субтитры переведены и опубликованы.")};
}

}  // namespace

std::pair<QString, QString> translate_one_caption(const StudioContext& context, const PagePtr& page,
                                                  const QString& translations_url, const QString& language_code,
                                                  const QString& language_name, int current, int total,
                                                  AutoTranslateOptions options) {
    const double started = context.time().monotonic();
    CaptionJob job{context, page, translations_url, language_code, language_name, options,
                   caption_stage(context, language_code, language_name, current, total, true), started};
    if (std::optional<Outcome> early = settle_translations_page(job)) return *early;
    if (std::optional<Outcome> early = reach_language(job)) return *early;
    if (std::optional<Outcome> early = click_dialog_add(job)) return *early;
    const playwright::Locator translate = wait_translate_button(job);
    if (std::optional<Outcome> early = start_auto_translate(job, translate)) return *early;
    return publish_translated_track(job, translate);
}

}  // namespace vorlenta::studio
