/*
 * Puts a prepared SRT file into one language of a video's Studio translations page and publishes
 * it. The upload entry point first settles any earlier publish click recorded in the memo, then
 * opens the language's caption editor, hands over the file and runs the shared publish loop.
 * Expected results travel as a status word and a message for the user, while a bad file or a
 * missing upload control leaves as an exception. The memo carries the state between attempts: pass
 * the same one for each retry of a language, because it tells this run's own draft or late
 * publication from a track that was there before.
 */
#include "core/studio/captions/caption_upload.h"

#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/studio/captions/caption_controls.h"
#include "core/studio/captions/caption_publish.h"
#include "core/studio/page_event_catch.h"
#include "core/studio/studio_controls.h"
#include "core/studio/studio_dialogs.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "core/studio/page_readers/translation_settle.h"
#include "core/subtitles/srt_document.h"
#include "playwright/playwright.h"

namespace vorlenta::studio {

// Exact button texts, used in two places: to find the upload button when its id is not on the
// page, and as evidence that the editor opened when its options panel never became visible. An
// interface language missing here still works as long as the id or the panel is found.
const QStringList& srt_upload_labels() {
    static const QStringList labels{
        QStringLiteral("Upload file"),     QStringLiteral("Загрузить файл"),  // i18n:skip (Studio's label)
        QStringLiteral("アップロード"),    QStringLiteral("ファイルをアップロード"),
        QStringLiteral("Subir archivo"),   QStringLiteral("Carregar arquivo"),
        QStringLiteral("Datei hochladen"), QStringLiteral("Importer un fichier"),
        QStringLiteral("파일 업로드"),     QStringLiteral("上传文件"),
        QStringLiteral("上傳檔案")};
    return labels;
}

// Texts of the follow-up choice that is pressed only when the upload button itself produced no
// file chooser.
const QStringList& srt_with_timing_labels() {
    static const QStringList labels{
        QStringLiteral("With timing"),         QStringLiteral("With timings"),
        QStringLiteral("С таймкодами"),        QStringLiteral("С временными метками"),  // i18n:skip (Studio's labels)
        QStringLiteral("Con tiempos"),         QStringLiteral("Com marcações de tempo"),
        QStringLiteral("Mit Zeitangaben"),     QStringLiteral("Avec minutage"),
        QStringLiteral("タイムコードあり"),    QStringLiteral("시간 포함"),
        QStringLiteral("包含时间码"),          QStringLiteral("包含時間碼")};
    return labels;
}

// Ends in "ready" with the editor open, "already" when the row has a track, or "failed" with a
// reason. The returned row is empty when the language was reached through a dialog without a table
// row, so callers must test it before use.
CaptionEditorOpening open_caption_editor_for_upload(const StudioContext& context, const PagePtr& page,
                                                    const QString& translations_url, const QString& language_code,
                                                    const QString& language_name, int current, int total) {
    const CaptionStage stage = caption_stage(context, language_code, language_name, current, total);
    close_language_details_dialog(context, page);
    // Only the paths are compared, so a differing query does not cause a navigation:
    // `/video/A/translations?x=1` counts as `/video/A/translations`, while `/video/B/translations`
    // is left for the requested page.
    const QString address = page_url(page);
    // Another video's translations page would take the file into that video.
    if (!browser::BrowserWorker::_is_youtube_studio_url(address) || QUrl(address).path() != QUrl(translations_url).path()) {
        stage(QStringLiteral("Возвращаюсь на страницу языков…"));
        navigate_studio(page, translations_url, 90000);
    }
    wait_translation_rows(context, page, 60000);
    stage(QStringLiteral("Открываю строку языка для загрузки SRT…"));
    const auto [row, row_status] = ensure_translation_row(context, page, language_code, language_name);
    std::optional<playwright::Locator> direct_dialog;
    if (row) {
        row->scroll_into_view_if_needed(within(10000));
        const auto [state, control] = captions_cell_state(context, *row);
        // Returns before anything is clicked, so an existing track is left untouched here; the
        // caller decides from the memo whose track it is.
        if (state == QLatin1String("exists")) return {QStringLiteral("already"), QString::fromUtf8(CAPTION_ALREADY_MESSAGE), row};
        // The cell's own add control opens the editor directly. An "add" state without a control,
        // like other states, goes through the language's details dialog instead.
        if (state == QLatin1String("add") && control) {
            control->click(forced_click(15000));
        } else {
            direct_dialog = open_language_details_dialog(context, page, *row, language_name);
            if (!direct_dialog)
                return {QStringLiteral("failed"), QStringLiteral("Не удалось открыть окно выбранного языка."), row};
        }
    } else if (row_status == QLatin1String("details-open") || row_status == QLatin1String("editor-open")) {
        // Without a row, the dialog left open by the language selection is the only way on. It is
        // looked up by language name, and `row` stays empty through to the result.
        direct_dialog = translation_language_dialog(page, language_name);
        if (!direct_dialog)
            return {QStringLiteral("failed"), QStringLiteral("После выбора языка окно языка не распознано."), std::nullopt};
    } else {
        VLOG_WARNING(context.log_to(), "SRT UPLOAD ROW MISSING | language=%s | code=%s | row_status=%s", language_name, language_code,
                     row_status);
        return {QStringLiteral("failed"), caption_row_failure_text(row_status), std::nullopt};
    }
    // Empty after a click on the cell's own control, so the add button is pressed once, by one
    // route or the other.
    if (direct_dialog) {
        const std::optional<playwright::Locator> add_button = wait_subtitles_add_button(context, *direct_dialog);
        if (!add_button)
            return {QStringLiteral("failed"), QStringLiteral("Не найдена кнопка добавления загруженных субтитров."), row};
        add_button->scroll_into_view_if_needed(within(5000));
        add_button->click(forced_click(15000));
    }
    // A timeout throws, and so may other page trouble during the wait. Neither is a failure by
    // itself: a visible upload button is enough for the file step, so the code then falls through
    // to "ready".
    try {
        playwright::WaitForOptions visible;
        visible.state = playwright::ElementState::Visible;
        visible.timeout_ms = 40000;
        page->locator(QStringLiteral("ytve-captions-editor-options-panel")).first().wait_for(visible);
    } catch (...) {
        if (!visible_exact_button(page, srt_upload_labels()))
            return {QStringLiteral("failed"), QStringLiteral("Редактор субтитров открылся, но «Загрузить файл» не найдено."), row};
    }
    return {QStringLiteral("ready"), QStringLiteral("Редактор готов к загрузке SRT."), row};
}

namespace {

// The driver announces a chooser only after asking the page about its input, which may come after the
// click's own answer; a busy machine can stretch that past the pause. The page is asked a few times
// more: the driver answers in order, so a chooser the page opened on the click arrives by then.
void await_file_chooser(const PagePtr& page, const PageEventCatch<playwright::FileChooser>& choosers) {
    // The counts are discarded; each call matters only as a round trip to the driver. The loop
    // stops at the first chooser seen and reports nothing, so callers must check `choosers.last()`
    // afterwards.
    for (int look = 0; look < UPLOAD_CHOOSER_LOOKS && !choosers.last(); ++look)
        page->locator(QStringLiteral("input[type='file']")).count();
}

}  // namespace

// Checks the file before touching the page, then tries three ways in order: the chooser raised by
// the upload button, the one raised by the "with timing" button, and the page's file input set
// directly. Throws when none is available.
void choose_srt_file_in_editor(const StudioContext& context, const PagePtr& page, const QString& srt_path) {
    const QFileInfo file(srt_path);
    // The suffix is the part after the last dot, compared without case: `movie.SRT` passes,
    // `movie.srt.txt` does not.
    if (!file.isFile() || casefold(file.suffix()) != QLatin1String("srt"))
        throw SrtValidationError(QStringLiteral("SRT-файл не найден: ") + srt_path);
    // The parsed result is not kept. Parsing here lets an error in the file surface before any
    // button is pressed in Studio.
    parse_srt_file(file.absoluteFilePath());

    std::optional<playwright::Locator> control;
    // The id does not depend on Studio's interface language, so it is tried before the translated
    // labels. A hidden match is passed over.
    const playwright::Locator structural =
        page->locator(QStringLiteral("ytve-captions-editor-options-panel button#choose-upload-file, button#choose-upload-file")).first();
    if (structural.count() > 0 && structural.is_visible())
        control = structural;
    else
        control = visible_exact_button(page, srt_upload_labels());
    if (!control || control->count() == 0)
        throw std::runtime_error("В редакторе YouTube Studio не найдена кнопка «Загрузить файл».");

    PageEventCatch<playwright::FileChooser> choosers(context, page, &playwright::Page::on_file_chooser);
    // Listening starts before the click, since the chooser event may arrive while the click is
    // still being answered.
    choosers.listen();
    control->click(forced_click(15000));
    context.pause(UPLOAD_CHOOSER_PAUSE_SECONDS);
    await_file_chooser(page, choosers);
    if (!choosers.last()) {
        choosers.release();
        if (const std::optional<playwright::Locator> timing = visible_exact_button(page, srt_with_timing_labels())) {
            choosers.listen();
            timing->click(forced_click(10000));
            context.pause(UPLOAD_CHOOSER_PAUSE_SECONDS);
            await_file_chooser(page, choosers);
        }
    }
    // The absolute path keeps the selection independent of the working directory.
    if (const std::shared_ptr<playwright::FileChooser> chooser = choosers.last()) {
        choosers.release();
        chooser->set_files(QStringList{file.absoluteFilePath()});
    } else {
        choosers.release();
        // With no chooser event, the file goes straight into the last file input on the page.
        const playwright::Locator inputs = page->locator(QStringLiteral("input[type='file']"));
        if (inputs.count() == 0) throw std::runtime_error("YouTube Studio не открыл выбор файла SRT.");
        inputs.last().set_input_files(QStringList{file.absoluteFilePath()});
    }
    VLOG_INFO(context.log_to(), "SRT FILE SELECTED | file=%s | size=%s", file.fileName(), file.size());
}

namespace {

// A publish loop that verified nothing: a track that reads published after all (once the editor is
// closed, on a fresh page when needed, or on a page within the confirmation time of a click Studio
// took), else the failure and why.
std::pair<QString, QString> unverified_upload_outcome(const StudioContext& context, const PagePtr& page,
                                                      const QString& translations_url, const QString& language_name,
                                                      const QString& language_code, CaptionPublishFailure failure,
                                                      CaptionAttemptMemo* memo, const CaptionStage& stage) {
    // Every click met the empty-subtitles warning: no publication is on its way.
    if (failure == CaptionPublishFailure::EmptyWarnings) memo->publish_clicked_at.reset();
    // Shared by both late confirmations below, the immediate reread and the long wait, so they
    // report the same result.
    const auto late_done = [] {
        return std::pair{QStringLiteral("done"), QStringLiteral("SRT загружен; YouTube Studio подтвердил публикацию позже обычного.")};
    };
    // Studio may confirm a publication later than the budget: the row is asked once more.
    const bool late = !automation_cancelled(context) &&
                      publish_confirmed_late(context, page, translations_url, language_name, language_code, true, memo);
    // A cancelled run skips the reread above, which would otherwise have closed the editor, so it
    // is closed here.
    if (!late) close_caption_editor(context, page);
    close_language_details_dialog(context, page, language_name);
    if (late) return late_done();
    // Returned before the long wait, because the click was cleared above and there is no
    // publication to wait for.
    if (failure == CaptionPublishFailure::EmptyWarnings)
        return {QStringLiteral("failed"),
                QStringLiteral("SRT выбран, но YouTube Studio раз за разом предупреждал о пустых субтитрах; публикация не подтверждена.")};
    // Studio took the upload: it is never uploaded again in this run, and its track may land minutes later.
    switch (read_own_publish_late(context, page, translations_url, language_name, language_code, memo, stage)) {
        case OwnPublishReading::Shown:
            return late_done();
        case OwnPublishReading::Unconfirmed:
            return {QStringLiteral("failed"), QString::fromUtf8(CAPTION_UPLOAD_UNCONFIRMED_MESSAGE)};
        case OwnPublishReading::Stopped:
            return {QStringLiteral("stopped"), QString::fromUtf8(ROW_STATUS_STOPPED)};
        // No click is on its way, so waiting would gain nothing and the general failure below
        // applies.
        case OwnPublishReading::NotClicked:
            break;
    }
    return {QStringLiteral("failed"), QStringLiteral("SRT выбран, но публикация не была подтверждена YouTube Studio.")};
}

}  // namespace

std::pair<QString, QString> upload_srt_to_language(const StudioContext& context, const PagePtr& page,
                                                   const QString& translations_url, const QString& language_code,
                                                   const QString& language_name, const QString& srt_path, int current,
                                                   int total, CaptionAttemptMemo* memo) {
    const double started = context.time().monotonic();
    const CaptionStage stage = caption_stage(context, language_code, language_name, current, total);
    // A single upload keeps its own memo: its late reading needs the click.
    CaptionAttemptMemo own_memo;
    // From here on `memo` is never null; `unverified_upload_outcome` relies on that and
    // dereferences it unchecked.
    if (!memo) memo = &own_memo;
    reload_before_own_publish_reread(context, page, translations_url, language_name, language_code, memo);
    // An upload this run published may land minutes later: it is never uploaded again.
    switch (read_own_publish_late(context, page, translations_url, language_name, language_code, memo, stage)) {
        // The wait counts from the click, not from this attempt: with a click at 1000 s and the
        // 180 s window, a retry starting at 1100 s waits at most about 80 s more before reporting
        // the upload as unconfirmed.
        case OwnPublishReading::Stopped:
            return {QStringLiteral("stopped"), QString::fromUtf8(ROW_STATUS_STOPPED)};
        case OwnPublishReading::Unconfirmed:
            return {QStringLiteral("failed"), QString::fromUtf8(CAPTION_UPLOAD_UNCONFIRMED_MESSAGE)};
        // Both go on to open the language. For a shown track that step answers "already", and
        // `existing_track_outcome` then judges it with the memo; without a click the normal upload
        // follows.
        case OwnPublishReading::NotClicked:
        case OwnPublishReading::Shown:
            break;
    }
    const CaptionEditorOpening opening =
        open_caption_editor_for_upload(context, page, translations_url, language_code, language_name, current, total);
    if (opening.status == QLatin1String("already") && opening.row)
        return existing_track_outcome(context, page, *opening.row, memo, stage, language_name, language_code, opening.message);
    if (opening.status != QLatin1String("ready")) return {opening.status, opening.message};
    // The editor opened over a language without a track: from here on a track in the row is this
    // run's own draft or its late publication.
    note_publish_started(memo);
    stage(QStringLiteral("Загружаю подготовленный SRT в Studio…"));
    // May throw out of this function. The publish is already marked as started, so a retry with
    // the same memo treats a draft left by this attempt as its own.
    choose_srt_file_in_editor(context, page, srt_path);
    context.pause(UPLOAD_IMPORT_PAUSE_SECONDS);
    stage(QStringLiteral("Проверяю импорт и публикую субтитры…"));
    CaptionPublishFailure failure = CaptionPublishFailure::None;
    // False covers a cancelled run as well as a failed publish; the cancel flag and `failure` tell
    // them apart in the outcome.
    if (!click_publish_after_auto_translate(context, page, opening.row, stage, language_name, language_code, &failure, memo))
        return unverified_upload_outcome(context, page, translations_url, language_name, language_code, failure, memo, stage);
    close_language_details_dialog(context, page, language_name);
    VLOG_INFO(context.log_to(), "SRT LANGUAGE UPLOAD DONE | language=%s | code=%s | file=%s | elapsed=%.2fs", language_name,
              language_code, QFileInfo(srt_path).fileName(), context.time().monotonic() - started);
    return {QStringLiteral("done"), QStringLiteral("SRT загружен и опубликован.")};
}

}  // namespace vorlenta::studio
