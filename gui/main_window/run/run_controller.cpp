/*
 * Takes a localization run through its planned phases, one command to the browser worker at a
 * time, and brings it to an end. Each call of _start_next_workflow_phase moves the index in state_
 * by one, gathers the window's choices through the needs callbacks and submits a metadata or
 * caption payload. The last phase, a stop, a stop left unanswered and a lost browser thread lead
 * to _finish_selected_automation, which builds the summary from the phases and results in state_.
 * The summary has to be built before _reset_run_fields, because that clears both. The same state_
 * flags decide whether pause, stop and late timer calls still apply.
 */
#include "gui/main_window/run/run_controller.h"

#include <QDir>
#include <QMessageBox>
#include <QThread>

#include <stdexcept>

#include "core/subtitles/srt_source_store.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/window_services.h"
#include "gui/widgets/layout_helpers.h"

namespace vorlenta {

namespace {

// Adds up the planned totals of the phases in front of position. With totals 5, 3 and 4, position
// 2 gives 5 + 3 = 8 and position 0 gives 0. A position past the end gives the sum of the whole
// plan instead of reading outside it.
int steps_before(const AutomationPlan& phases, int position) {
    int sum = 0;
    for (int index = 0; index < position && index < static_cast<int>(phases.size()); ++index) sum += phases[index].total();
    return sum;
}

// The maximum is kept at 1 or more because Qt shows a bar with the range 0 to 0 as a moving busy
// indicator. An empty plan therefore shows as 0 of 1.
void set_bar(i18n::QProgressBar* bar, int maximum, int value, const QString& format) {
    if (!bar) return;
    bar->setRange(0, std::max(1, maximum));
    bar->setValue(value);
    bar->setFormat(format);
}

// Changes just what the caller names: nullopt leaves the enabled state or the property alone, and
// an empty text keeps the old caption. It does not repolish, so a caller whose style depends on
// the property has to do that afterwards.
void set_button(i18n::QPushButton* button, std::optional<bool> enabled, const QString& text, const char* property,
                std::optional<bool> value) {
    if (!button) return;
    if (enabled) button->setEnabled(*enabled);
    if (!text.isEmpty()) button->setText(text);
    if (value) button->setProperty(property, *value);
}

void set_stage(RunController::Widgets& ui, const QString& text) {
    if (ui.current_stage_label) ui.current_stage_label->setText(text);
}

}  // namespace

// ----- Dispatch -----

RunChoices RunController::_run_choices() const {
    // Asked once, so that the id, title, description and language below come from the same answer.
    const OpenedVideo video = ask(needs.opened_video);
    RunChoices choices;
    choices.video_id = video.id;
    choices.title = video.title;
    choices.description = video.description;
    choices.source_language = video.source_language;
    // Studio is opened with its English interface, so the source row is looked up by its English name.
    choices.source_language_name = ask(needs.studio_source_language_name);
    choices.title_provider = ask(needs.title_provider);
    choices.description_provider = ask(needs.description_provider);
    choices.subtitle_provider = ask(needs.subtitle_provider);
    choices.smart_ai_provider = ask(needs.smart_ai_provider);
    // A route without a chosen model gets no entry in the map, so a missing key means no choice
    // was made.
    for (const ModelRoute route : run_payload_model_routes()) {
        if (const std::optional<QString> value = ask(needs.chosen_model, route)) choices.chosen_models[route] = *value;
    }
    choices.dictionary_rules = ask(needs.dictionary_rules);
    choices.style_guide = ask(needs.style_guide);
    return choices;
}

// Sends the phase after the current one, or finishes the run when a stop is pending or the plan is
// used up. The stop is checked before the index moves, so a phase that was never begun does not
// become the current one.
void RunController::_start_next_workflow_phase() {
    if (!state_.automation_running) return;
    if (state_._workflow_stop_requested) {
        _finish_selected_automation(true);
        return;
    }
    // The index is -1 after a reset, so the first call picks phase 0. In a plan of two phases, a
    // call with index 1 gives next = 2, which equals count, and the run finishes as not cancelled.
    const int next = state_._workflow_phase_index + 1;
    const int count = static_cast<int>(state_._workflow_phases.size());
    if (next >= count) {
        _finish_selected_automation(false);
        return;
    }
    state_._workflow_phase_index = next;
    // A copy, not a reference: _fail_unsent_phase ends in a reset that clears the vector the phase
    // comes from.
    const AutomationPhasePlan phase = state_._workflow_phases[next];
    // Worked out from the plan and not from what was reported, so the bar enters a phase at the
    // sum of the earlier totals even if some of their languages failed or were skipped.
    state_._workflow_completed_steps = steps_before(state_._workflow_phases, next);
    set_bar(widgets_.progress_bar, state_._workflow_total_steps, state_._workflow_completed_steps,
            QString::number(state_._workflow_completed_steps) + QStringLiteral(" / ") +
                QString::number(state_._workflow_total_steps));
    const QString position = QString::number(next + 1) + QLatin1Char('/') + QString::number(count);
    set_stage(widgets_, QStringLiteral("Текущий этап ") + position + QStringLiteral(": ") + phase.label() +
                          QStringLiteral(" — подготовка…"));

    // Gathered again for each phase instead of once per run, so the payload follows what the
    // window answers at this moment.
    RunChoices choices = _run_choices();
    QString command;
    Json payload;
    if (is_metadata_phase(phase.phase())) {
        command = QStringLiteral("auto_translate_metadata");
        payload = metadata_run_payload(choices, phase);
    } else if (is_caption_phase(phase.phase())) {
        const QString profile = ask(needs.workspace_profile_id);
        const QString video_id = ask(needs.opened_video).id;
        try {
            // Without a working copy the source path keeps its default, while the destination
            // below is filled in either way.
            if (const auto working = services.srt_source_store->load_or_refuse_unreadable(profile, video_id)) {
                choices.source_srt_path = working->first;
            }
        } catch (const SrtUnreadableError&) {
            // The working copy is there but could not be read: the run reads it itself and fails
            // with the read error rather than download Studio's track over it.
            choices.source_srt_path = services.srt_source_store->source_path(profile, video_id);
        }
        choices.source_srt_destination = services.srt_source_store->source_path(profile, video_id);
        choices.translated_srt_dir =
            QDir(services.srt_source_store->video_dir(profile, video_id)).filePath(QStringLiteral("translated"));
        command = QStringLiteral("auto_translate_captions");
        payload = caption_run_payload(choices, phase);
    } else {
        // Thrown before anything is submitted, so the worker never receives a command for a phase
        // that is neither metadata nor captions.
        throw std::runtime_error((QStringLiteral("Неизвестный этап общей очереди: ") + phase.phase()).toStdString());
    }
    // A worker that is missing or not running would never answer, and the run would wait on this
    // phase for good. Hence the check before submitting.
    browser::BrowserWorkerInterface* worker = ask(needs.browser_worker);
    if (!worker || !worker->isRunning()) {
        _fail_unsent_phase(phase, position);
        return;
    }
    worker->submit(command, payload);
    // The worker drops a pause older than the command it starts; a pause still on must hold this
    // phase too, so it is sent again after the submission.
    if (state_.automation_paused) worker->set_automation_paused(true);
    // The two value lists differ only in the phase label: the first has it as the plan gives it,
    // the second passed through i18n::tr.
    services.log(QStringLiteral("Единая очередь: этап {position} — {phase}, языков: {n}."),
               {{QStringLiteral("position"), position}, {QStringLiteral("phase"), phase.label()}, {QStringLiteral("n"), phase.total()}},
               {{QStringLiteral("position"), position}, {QStringLiteral("phase"), i18n::tr(phase.label())}, {QStringLiteral("n"), phase.total()}},
               LogLevel::Info);
}

// Gives the phase a result of the form {"phase": id, "failed": {code: message}}, so targets de and
// fr both appear under "failed" with the same text. The result has to be stored before the finish
// call, which builds the summary from it.
void RunController::_fail_unsent_phase(const AutomationPhasePlan& phase, const QString& position) {
    // Nothing will ever answer a phase that was not sent: its languages fail and the run ends here.
    const QString message = QStringLiteral("Браузер недоступен: этап не был запущен.");
    Json failed = Json::object();
    for (const LanguageTarget& target : phase.targets()) failed[to_utf8(target.code)] = to_utf8(message);
    state_._workflow_results[phase.phase().toStdString()] = Json{{"phase", phase.phase().toStdString()}, {"failed", failed}};
    services.log(QStringLiteral("Единая очередь: этап {position} — {phase} не отправлен: браузер недоступен. Запуск завершён с ошибкой."),
               {{QStringLiteral("position"), position}, {QStringLiteral("phase"), phase.label()}},
               {{QStringLiteral("position"), position}, {QStringLiteral("phase"), i18n::tr(phase.label())}}, LogLevel::Error);
    _finish_selected_automation(false);
}

// ----- Finish -----

void RunController::_reset_run_fields() {
    // Puts the run back to idle. Whatever still needs the phases, results or held data has to read
    // them before this call.
    state_.automation_running = false;
    state_.automation_paused = false;
    state_._workflow_phases.clear();
    // -1 stands for no phase begun; _start_next_workflow_phase adds one to it to reach the first
    // phase.
    state_._workflow_phase_index = -1;
    state_._workflow_results = Json::object();
    state_._workflow_final_reconciliation_added = false;
    state_._workflow_total_steps = 0;
    state_._workflow_completed_steps = 0;
    state_._workflow_stop_requested = false;
    state_._workflow_held = {};
    state_._workflow_begun.clear();
    state_._held_publish_wait.reset();
    _show_queue_place();
}

// Qt does not apply stylesheet rules again when a dynamic property changes, so each button is
// repolished after its property is set. Either button may be absent.
void RunController::_reset_pause_and_stop_buttons(bool enabled) {
    if (widgets_.pause_button) {
        widgets_.pause_button->setEnabled(enabled);
        widgets_.pause_button->setText(QStringLiteral("Пауза"));
        widgets_.pause_button->setProperty("paused", false);
        repolish(widgets_.pause_button);
    }
    if (widgets_.stop_button) {
        widgets_.stop_button->setEnabled(enabled);
        widgets_.stop_button->setText(QStringLiteral("Остановить"));
        widgets_.stop_button->setProperty("stopPending", false);
        repolish(widgets_.stop_button);
    }
}

// The label receives the template and its values separately, not one finished string as set_stage
// would give it.
void RunController::show_summary_on_stage(const RunSummary& summary) {
    if (!widgets_.current_stage_label) return;
    const i18n::Phrase line = summary.joined(QStringLiteral(" "));
    i18n::set_formatted_text(widgets_.current_stage_label, line.source_template, line.values);
}

void RunController::log_summary(const RunSummary& summary) {
    const i18n::Phrase line = summary.joined(QStringLiteral(" | "));
    services.log(line.source_template, line.values);
}

// Ends the run in one of three ways: a window close just logs and resets, a run inside a batch is
// handed to the batch, and a single run restores the window, shows the summary and may rescan.
// cancelled tells a stop from a run that ended by itself, with or without failures.
void RunController::_finish_selected_automation(bool cancelled) {
    // Built first, since each path below ends up dropping the state it reads.
    RunSummary summary =
        build_run_summary(state_._workflow_phases, state_._workflow_results, cancelled, state_._workflow_held);
    // A stop requested before the close does not come in here and is finished as a stop. The early
    // return also skips run_ending, run_ended and the modal box.
    if (ask(needs.application_closing) && !state_._workflow_stop_requested) {
        // The window's close cut the run off, not the user's Stop: nothing is shown or recorded as
        // stopped (a queue resumes from this video), and the log names the close.
        summary.lines[0] = {QStringLiteral("Общий процесс прерван закрытием окна."), {}};
        log_summary(summary);
        _reset_run_fields();
        return;
    }
    // The languages the run has done are no longer to do: the count line says so at once, whether
    // a rescan follows or not.
    emit run_ending();
    // What follows, with its modal box and closing rescan, is for a run of a single video.
    if (state_.video_batch_running) {
        _finish_run_inside_batch(summary, cancelled);
        return;
    }

    // Both calls come before the reset further down, which empties the phases passed here.
    _keep_unconfirmed_publications(summary, cancelled);
    _keep_cut_short_run(state_._workflow_phases, summary, cancelled);
    // Dropped ahead of the full reset so that slots called directly by run_ended already see no
    // run, while the phases and results are still there.
    state_.automation_running = false;
    state_.automation_paused = false;
    _restore_translation_setup_header();
    for (i18n::QCheckBox* check : {widgets_.metadata_check, widgets_.captions_check}) {
        if (check) check->setEnabled(true);
    }
    emit run_ended();
    set_button(widgets_.pause_button, false, QStringLiteral("Пауза"), "paused", false);
    set_button(widgets_.stop_button, false, QStringLiteral("Остановить"), "stopPending", false);
    repolish(widgets_.pause_button);
    repolish(widgets_.stop_button);
    show_summary_on_stage(summary);
    log_summary(summary);
    // Set before the display requests below, so that they find the final text and not the last
    // progress note.
    state_._workflow_activity_note = summary.shown(QStringLiteral(" "));
    state_._workflow_started_at = 0.0;
    ask(needs.hide_run_activity);
    ask(needs.activity_display_follows_run);
    ask(needs.live_logs_follow_run);
    // Has to come before the box opens: exec() runs its own event loop, so timers and worker
    // signals can arrive meanwhile and must find an idle state. After this point the function
    // relies on its locals, summary and cancelled.
    _reset_run_fields();

    i18n::QMessageBox box(services.window_widget());
    // A stopped run gets the plain icon even if some languages failed.
    box.setIcon(summary.has_failures && !cancelled ? ::QMessageBox::Warning : ::QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("Локализация"));
    // Shown once: the box is modal, so the interface language cannot change under it. The read after
    // the browser's return may correct its text while it is open.
    box.::QMessageBox::setText(summary.shown(QStringLiteral("\n")));
    summary_box_ = &box;
    // Cleared before the read below can start, so that a true value after exec() means the text
    // was corrected while the box was open.
    state_._stage_summary_corrected = false;
    // After a stop the browser is there: the rows Studio had not confirmed are read at once, and the
    // box follows the read while it is open (a browser that is not there is read once it is back).
    if (cancelled) read_unconfirmed_when_browser_back();
    box.exec();

    // A stopped run gets no full rescan; the loading state is switched off and the remaining
    // translations can be started again.
    if (cancelled) {
        ask(needs.set_scan_loading, false);
        // If the read has already corrected the stage text, the general stop message would
        // overwrite the newer result.
        if (!state_._stage_summary_corrected) {
            set_stage(widgets_, QStringLiteral("Остановлено пользователем. Можно сразу продолжить оставшиеся переводы."));
        }
        ask(needs.translation_actions_follow_run);
        return;
    }
    browser::BrowserWorkerInterface* worker = ask(needs.browser_worker);
    // The worker and the video are asked for after the box has closed, because events handled
    // while it was open may have changed them.
    const QString video_id = ask(needs.opened_video).id;
    // The rescan needs a running worker and an opened video. If either is missing, only the
    // translation actions are brought up to date.
    if (worker && !video_id.isEmpty() && worker->isRunning()) {
        ask(needs.set_scan_loading, true);
        services._show_busy(QStringLiteral("Обновляю итоговое состояние языков в YouTube Studio…"),
                          QStringLiteral("Это единственная полная повторная проверка после завершения запуска."));
        ask(needs.translation_actions_follow_run);
        worker->submit(QStringLiteral("scan_translation_rows"), Json(video_id.toStdString()));
        return;
    }
    ask(needs.translation_actions_follow_run);
}

// ----- Pause and stop -----

void RunController::toggle_automation_pause() {
    browser::BrowserWorkerInterface* worker = ask(needs.browser_worker);
    // Once a stop is pending the pause no longer toggles, so a late click cannot put the
    // "Continue" caption over the stopping state.
    if (!state_.automation_running || !worker || state_._workflow_stop_requested) return;
    state_.automation_paused = !state_.automation_paused;
    const bool paused = state_.automation_paused;
    worker->set_automation_paused(paused);
    // nullopt leaves the button's enabled state as it is; only the caption and the "paused"
    // property change, and the repolish makes the style follow.
    set_button(widgets_.pause_button, std::nullopt,
               paused ? QStringLiteral("▶ Продолжить") : QStringLiteral("Ⅱ Пауза"), "paused", paused);
    repolish(widgets_.pause_button);
    state_._workflow_activity_note =
        paused ? QStringLiteral("ПАУЗА включена. Текущий AI/Studio-запрос может безопасно завершиться, но следующий "
                                "шаг не начнётся, пока вы не нажмёте «Продолжить».")
               : QStringLiteral("Пауза снята — программа продолжила работу.");
    set_stage(widgets_, state_._workflow_activity_note);
    ask(needs.activity_display_follows_run);
    ask(needs.guidance_follows_run);
    services.log(paused ? QStringLiteral("Автоперевод поставлен на паузу.") : QStringLiteral("Автоперевод продолжен."));
}

// A run inside a batch goes to stop_automation, which marks the batch as stopping too.
// stop_video_batch is called directly only when a batch is on with no run under way.
void RunController::stop_current_work() {
    if (automation_running()) {
        stop_automation();
    } else if (video_batch_running()) {
        stop_video_batch();
    }
}

// Accepts one stop per run and asks the worker to cancel. The run itself is not finished here
// while the worker is running: that waits for its answer, the timeout below or the end of its
// thread.
void RunController::stop_automation() {
    browser::BrowserWorkerInterface* worker = ask(needs.browser_worker);
    if (!state_.automation_running || state_._workflow_stop_requested) return;
    state_._workflow_stop_requested = true;
    state_.automation_paused = false;
    // Set before the possible finish below, so that the batch code already knows about the stop
    // when the run is handed to it.
    if (state_.video_batch_running) state_._video_batch_stop_requested = true;
    if (!worker || !worker->isRunning()) {
        // No worker is left to answer the cancel: the run the window shows ends here.
        services.log(QStringLiteral("Остановка: браузер недоступен, запуск завершён без ответа обработчика."),
                   LogLevel::Warning);
        _finish_selected_automation(true);
        return;
    }
    worker->cancel_automation();
    // The serial ties the timer to this one stop. If this stop has serial 1, its run ends and a
    // later run is stopped with serial 2, the first timer finds 2 instead of 1 and leaves the
    // later run alone.
    const int serial = ++state_._workflow_stop_serial;
    services.after(STOP_ANSWER_TIMEOUT_MS, [this, serial] {
        const State& now = state_;
        // The timer is not cancelled when the worker answers in time, so it must recognise a run
        // that has ended, a new run without a stop and a new run with its own stop.
        if (!now.automation_running || !now._workflow_stop_requested || now._workflow_stop_serial != serial) return;
        // The text states the 30 seconds itself, so it has to change together with
        // STOP_ANSWER_TIMEOUT_MS.
        services.log(QStringLiteral("Остановка: обработчик не ответил за 30 секунд, запуск завершён без его ответа."),
                   LogLevel::Warning);
        _finish_selected_automation(true);
    });
    set_button(widgets_.pause_button, false, QStringLiteral("Ⅱ Пауза"), "paused", false);
    set_button(widgets_.stop_button, false, QStringLiteral("■ Останавливаю…"), "stopPending", true);
    for (QWidget* button : {static_cast<QWidget*>(widgets_.pause_button), static_cast<QWidget*>(widgets_.stop_button)}) {
        if (button) repolish(button);
    }
    state_._workflow_activity_note =
        QStringLiteral("Остановка принята. Отменяю текущий AI-запрос/ожидание и не запускаю новые шаги…");
    set_stage(widgets_, QStringLiteral("■ ОСТАНАВЛИВАЮ… Новые запросы уже запрещены."));
    ask(needs.activity_display_follows_run);
    services.log(QStringLiteral(
        "Запрошена остановка общего процесса; отменяю текущий AI-запрос и новые этапы запускаться не будут."));
}

// Ends a run whose worker thread is gone. A pending stop or a closing window makes it a cancelled
// run; otherwise the current phase is marked as failed and the run ends as not cancelled. Does
// nothing when no run is on.
void RunController::_worker_thread_ended() {
    if (!state_.automation_running) return;
    if (state_._workflow_stop_requested || ask(needs.application_closing)) {
        // During a close this warning is left out; the finish call writes the log entry.
        if (!ask(needs.application_closing)) {
            services.log(QStringLiteral("Остановка: браузерный поток завершился без ответа, запуск завершён."), LogLevel::Warning);
        }
        _finish_selected_automation(true);
        return;
    }
    // Nothing will answer the phase under way: its languages fail and the run ends here.
    const QString message = QStringLiteral("Браузерный поток завершился до конца этапа.");
    const int index = state_._workflow_phase_index;
    // An index of -1 means no phase had begun, so there is none to mark as failed and the run just
    // ends.
    if (index >= 0 && index < static_cast<int>(state_._workflow_phases.size())) {
        // This reference points into the vector that the finish call clears, so it must not be
        // used after this block.
        const AutomationPhasePlan& phase = state_._workflow_phases[static_cast<std::size_t>(index)];
        const std::string id = phase.phase().toStdString();
        // A result already stored is kept: the thread may end after the phase was answered but
        // before the next one began, and its real outcome must not turn into a failure.
        if (!state_._workflow_results.contains(id)) {
            Json failed = Json::object();
            for (const LanguageTarget& target : phase.targets()) failed[to_utf8(target.code)] = to_utf8(message);
            state_._workflow_results[id] = Json{{"phase", id}, {"failed", failed}};
        }
    }
    services.log(QStringLiteral("Браузерный поток завершился во время запуска; запуск завершён с ошибкой."), LogLevel::Error);
    _finish_selected_automation(false);
}

}  // namespace vorlenta
