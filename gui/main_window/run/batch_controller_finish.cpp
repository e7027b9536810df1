// The end of a queue with its report, and the hand-over of a run that ended inside the queue.

#include <QTableWidget>

#include <functional>

#include "core/base/disk_full.h"
#include "core/base/logging.h"
#include "core/runs/batch_results.h"
#include "core/runs/not_reached.h"
#include "core/runs/video_batch.h"
#include "core/studio/record_values.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/run/batch_controller.h"
#include "gui/dialogs/widget_helpers.h"

namespace vorlenta {

namespace {

using widgets::number;

// Runs one write of the queue's end; its error text when it failed, which names itself when the
// error carries no text, and is the window's own words for a full disk.
std::optional<QString> save_step(const char* failure_event, const std::function<void()>& write) {
    try {
        write();
        return std::nullopt;
    } catch (...) {
        VLOG_EXCEPTION(area_logger("ui"), LogLevel::Error, exception_text(std::current_exception()), "%s", failure_event);
        if (std::optional<QString> full = disk_full_text_of(std::current_exception())) return full;
        try {
            throw;
        } catch (const std::exception& error) {
            const QString text = QString::fromUtf8(error.what());
            if (!text.trimmed().isEmpty()) return text;
        } catch (...) {
        }
        return QStringLiteral("Неизвестная ошибка");
    }
}

// The bar counts the finished videos, as the status line and the report do.
void show_final_batch_progress(RunController::Widgets& ui, const batch::BatchCounts& counts, bool cancelled, bool cut_off) {
    const long long shown = std::min(counts.finished, counts.total_requested);
    if (ui.video_batch_progress) {
        ui.video_batch_progress->setVisible(true);
        ui.video_batch_progress->setRange(0, static_cast<int>(std::max(1LL, counts.total_requested)));
        ui.video_batch_progress->setValue(static_cast<int>(shown));
        ui.video_batch_progress->setFormat(i18n::trf(cancelled ? QStringLiteral("Очередь видео: {done} / {videos} — остановлена")
                                                     : cut_off ? QStringLiteral("Очередь видео: {done} / {videos} — прервана")
                                                               : QStringLiteral("Очередь видео: {done} / {videos} — завершена"),
                                                     {{QStringLiteral("done"), shown}, {QStringLiteral("videos"), counts.total_requested}}));
    }
}

// What the end of a queue tells: its opening words and processed count, and whether the report and
// the queue state were saved, with the values of the texts' placeholders.
struct BatchOutcome {
    i18n::Phrase ending;  // the queue's end and its processed count, one sentence
    bool report_failed = false;
    bool state_failed = false;
    bool names_cut_short_video = false;  // the status values hold its `place` and `status`
    QVariantHash status_values;
};

// `cut_off`: a full disk ended the queue.
BatchOutcome batch_outcome(bool cancelled, bool cut_off, const batch::BatchCounts& counts,
                           const std::optional<QString>& report_error, const std::optional<QString>& state_error,
                           const QString& report_path) {
    BatchOutcome outcome;
    // The video a full disk or the browser's loss cut short is not counted as processed: it is named
    // where the queue stopped.
    const bool names_place = cut_off && counts.cut_short_at > 0;
    outcome.ending = {cancelled     ? QStringLiteral("Очередь остановлена. Обработано {done} из {total}.")
                      : names_place ? QStringLiteral("Очередь прервана. Обработано {done} из {total}, прервано на видео {video}.")
                      : cut_off     ? QStringLiteral("Очередь прервана. Обработано {done} из {total}.")
                                    : QStringLiteral("Очередь завершена. Обработано {done} из {total}."),
                      {{QStringLiteral("done"), number(counts.finished)},
                       {QStringLiteral("total"), number(counts.total_requested)},
                       {QStringLiteral("video"), number(counts.cut_short_at)}}};
    outcome.report_failed = report_error.has_value();
    outcome.state_failed = state_error.has_value();
    // The paths and error texts go in as given; only the window's own words (a full disk's) are translated.
    const auto error_value = [](const std::optional<QString>& error) -> QVariant {
        const QString text = error.value_or(QString());
        if (is_disk_full_text(text)) return i18n::phrase(i18n::literal_template(text), {});
        return text;
    };
    outcome.status_values = {{QStringLiteral("report_error"), error_value(report_error)},
                             {QStringLiteral("report_path"), report_path},
                             {QStringLiteral("state_error"), error_value(state_error)}};
    return outcome;
}

// Where the report is, or why it is not there: a report that was not written is never named as saved,
// and a queue state that was not written is named on its own.
void show_batch_status(RunController::Widgets& ui, const BatchOutcome& outcome) {
    // Each part a sentence of its own, in the order the line reads.
    const QVariantHash& values = outcome.status_values;
    QVariantHash parts{{QStringLiteral("ending"), QVariant::fromValue(outcome.ending)}};
    parts.insert(QStringLiteral("video"), outcome.names_cut_short_video
                                              ? i18n::phrase(QStringLiteral(" Видео {place}: {status}."), values)
                                              : QVariant(QString()));
    parts.insert(QStringLiteral("report"), outcome.report_failed
                                               ? i18n::phrase(QStringLiteral(" Не удалось сохранить отчёт: {report_error}"), values)
                                               : i18n::phrase(QStringLiteral(" Отчёт: {report_path}"), values));
    parts.insert(QStringLiteral("state"), outcome.state_failed
                                              ? i18n::phrase(QStringLiteral(". Не удалось сохранить состояние очереди: {state_error}"), values)
                                              : QVariant(QString()));
    if (ui.video_batch_status_label) {
        i18n::set_formatted_text(ui.video_batch_status_label, QStringLiteral("{ending}{video}{report}{state}"), parts);
    }
}

// `disk_full`: the user's text of the full disk that ended the queue, its first line.
void show_batch_report_box(WindowServices& services, bool cancelled, const QString& disk_full, const BatchOutcome& outcome,
                           const BatchReport& report) {
    i18n::QMessageBox box(cancelled || !disk_full.isEmpty() ? ::QMessageBox::Warning : ::QMessageBox::Information, QString(),
                          QString(), ::QMessageBox::Ok, services.window_widget());
    box.setWindowTitle(QStringLiteral("Отчёт по очереди видео"));
    const QString ending = i18n::trf(outcome.ending.source_template, outcome.ending.values);
    box.::QMessageBox::setText(disk_full.isEmpty() ? ending : i18n::tr(disk_full) + QLatin1Char('\n') + ending);
    // Shown once through Qt's own setters: the paths, error texts and titles stay as they are.
    const QString saved_template =
        (outcome.report_failed ? QStringLiteral("Не удалось сохранить отчёт: ") + QStringLiteral("{report_error}")
                               : QStringLiteral("Полный отчёт сохранён:\n") + QStringLiteral("{report_path}")) +
        (outcome.state_failed ? QStringLiteral("\n") + QStringLiteral("Не удалось сохранить состояние очереди: ") +
                                    QStringLiteral("{state_error}")
                              : QString());
    box.::QMessageBox::setInformativeText(i18n::trf(saved_template, outcome.status_values));
    const i18n::Phrase detail = report.joined(QStringLiteral("\n"));
    box.::QMessageBox::setDetailedText(i18n::trf(detail.source_template, detail.values));
    box.exec();
}

}  // namespace

void BatchController::_finish_video_batch(bool cancelled) {
    // A queue a full disk or the browser's loss ended is not finished: its stored state stays where
    // the next start resumes.
    const QString ended_by = cancelled ? QString() : state_._video_batch_ended_by;
    const batch::BatchCounts counts =
        batch::batch_counts(state_._video_batch_results, static_cast<long long>(state_._video_batch_queue.size()));
    const BatchReport report = batch_report(state_._video_batch_results, counts.total_requested, cancelled, ended_by);
    const Json record = batch::report_record(cancelled, ask(needs.workspace_profile_id), counts, state_._video_batch_results);
    const std::optional<QString> report_error = save_step(
        "VIDEO BATCH FINAL REPORT SAVE FAILED", [&] { services.video_batch_store->write_report(report.text(), record); });
    std::optional<QString> state_error;
    if (ended_by.isEmpty()) {
        state_error = save_step("VIDEO BATCH FINAL STATE SAVE FAILED", [&] {
            services.video_batch_store->checkpoint(std::min(counts.processed, counts.total_requested), state_._video_batch_results, false);
        });
    }

    state_.video_batch_running = false;
    // The stop's rows are read at once; the box below follows the read while it is open.
    if (cancelled) read_unconfirmed_when_browser_back();
    state_._last_finished_queue = {};
    if (ended_by.isEmpty()) {
        FinishedQueue& last = state_._last_finished_queue;
        for (const VideoItem& video : state_._video_batch_queue) last.video_ids << video.video_id;
        last.profile_id = ask(needs.workspace_profile_id);
        last.requested = counts.total_requested;
        last.stopped = cancelled;
        if (cancelled) {
            // What the stop left: every video of the queue not done.
            const QStringList done = batch::done_video_ids(state_._video_batch_results);
            for (const QString& id : last.video_ids) {
                if (!done.contains(id) && !last.unfinished_ids.contains(id)) last.unfinished_ids << id;
            }
            last.finished = static_cast<long long>(done.size());
        } else {
            last.finished = counts.finished;
            last.unfinished_ids = batch::unfinished_video_ids(state_._video_batch_results);
        }
    }
    state_._video_batch_initial_scan_pending = false;
    state_._video_batch_final_scan_pending = false;
    state_._video_batch_stop_requested = false;
    // The run's panel and headline end with the queue, before its report is shown.
    ask(needs.activity_display_follows_run);
    release_controls_after_batch();
    show_final_batch_progress(widgets_, counts, cancelled, !ended_by.isEmpty());

    BatchOutcome outcome =
        batch_outcome(cancelled, !ended_by.isEmpty(), counts, report_error, state_error, services.video_batch_store->report_path);
    const Json& results = state_._video_batch_results;
    if (!ended_by.isEmpty() && results.is_array() && !results.empty()) {
        // The panel names the video that was cut short, in the words of its report.
        outcome.names_cut_short_video = true;
        outcome.status_values.insert(QStringLiteral("place"), number(static_cast<long long>(state_._video_batch_index) + 1));
        outcome.status_values.insert(QStringLiteral("status"), QVariant::fromValue(batch_video_status_phrase(results.back())));
    }
    show_batch_status(widgets_, outcome);
    const i18n::Phrase logged = report.joined(QStringLiteral(" | "));
    services.log(logged.source_template, logged.values);
    ask(needs.live_logs_follow_run);

    show_batch_report_box(services, cancelled, ended_by, outcome, report);
    clear_finished_batch();
}

void BatchController::release_controls_after_batch() {
    for (QWidget* widget : std::initializer_list<QWidget*>{widgets_.metadata_check, widgets_.captions_check}) {
        if (widget) widget->setEnabled(true);
    }
    state_._video_batch_language_selection.reset();
    state_._video_batch_phase_language_selection.reset();
    emit video_batch_ended();
}

void BatchController::clear_finished_batch() {
    state_._video_batch_queue.clear();
    state_._video_batch_index = -1;
    state_._video_batch_results = Json::array();
    state_._video_batch_ended_by.clear();
    emit video_batch_cleared();
}

void BatchController::_finish_run_inside_batch(const RunSummary& summary, bool cancelled) {
    const OpenedVideo opened = ask(needs.opened_video);
    state_._video_batch_results.push_back(batch::run_result(opened.id, opened.title,
                                                           summary.metadata_result, summary.caption_result, cancelled,
                                                           summary.text(), Json(summary.phase_results)));

    // The next video's run starts from idle fields; the pause look, the stop button's text and look,
    // the activity note and the run's start time stay as the queue left them.
    if (widgets_.pause_button) {
        widgets_.pause_button->setEnabled(false);
        widgets_.pause_button->setText(QStringLiteral("Пауза"));
    }
    if (widgets_.stop_button) widgets_.stop_button->setEnabled(false);
    // A stop inside the queue, or the service browser's loss that cuts it short, leaves the rows
    // Studio had not confirmed to be read once the queue has ended (after the stop, or once the
    // browser is back), as after such a run of one video.
    const QString cut_short = field_text(state_._video_batch_results.back(), "cut_short", FalseText::Empty);
    if (cancelled || cut_short == QLatin1String(CUT_SHORT_BY_BROWSER_LOSS)) _keep_unconfirmed_publications(summary, cancelled);
    _reset_run_fields();
    show_summary_on_stage(summary);
    log_summary(summary);
    ask(needs.show_profile_choice_again);
    _restore_translation_setup_header();

    if (cancelled || state_._video_batch_stop_requested) {
        _checkpoint_video_batch_after_video();
        services.after(STOPPED_FINISH_DELAY_MS, [this] { _finish_video_batch(true); });
        return;
    }
    // A full disk holds no more of the queue's progress, and a lost service browser can open no
    // more videos: no final rescan and no next video; the queue ends with its report, and the next
    // start resumes at this video.
    if (!cut_short.isEmpty()) {
        const bool disk_full = cut_short == QLatin1String(CUT_SHORT_BY_FULL_DISK);
        state_._video_batch_ended_by =
            disk_full ? batch::full_disk_of_run(Json(summary.phase_results)) : QString::fromUtf8(BROWSER_LOSS_ENDED_QUEUE_TEXT);
        checkpoint_video_batch_at_cut_short(disk_full ? DISK_FULL_CAUSE : BROWSER_LOSS_CAUSE);
        services.after(STOPPED_FINISH_DELAY_MS, [this] { _finish_video_batch(false); });
        return;
    }
    browser::BrowserWorkerInterface* worker = ask(needs.browser_worker);
    const QString video_id = ask(needs.opened_video).id;
    if (worker && !video_id.isEmpty() && worker->isRunning()) {
        const long long place = static_cast<long long>(state_._video_batch_index) + 1;
        const QString of = number(place) + QLatin1Char('/') + number(static_cast<long long>(state_._video_batch_queue.size()));
        ask(needs.set_scan_loading, true);
        state_._video_batch_final_scan_pending = true;
        if (widgets_.video_batch_status_label) {
            i18n::set_formatted_text(widgets_.video_batch_status_label, QStringLiteral("Видео {place}: проверяю итоговое состояние Studio…"),
                                     {{QStringLiteral("place"), of}});
        }
        services._show_busy(QStringLiteral("Очередь видео {place} — итоговая проверка…"), {{QStringLiteral("place"), of}},
                          QStringLiteral("Проверяю опубликованные локализации и затем автоматически перейду к следующему видео."),
                          QStringLiteral("video-data"));
        worker->submit(QStringLiteral("scan_translation_rows"), Json(to_utf8(video_id)));
        return;
    }
    _checkpoint_video_batch_after_video();
    start_next_later();
}

}  // namespace vorlenta
