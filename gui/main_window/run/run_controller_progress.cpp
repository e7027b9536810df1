// Live progress of a run, the completion of each phase with the chaining to the next one, and the
// final retry pass after the last planned phase.

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/i18n/i18n.h"
#include "core/i18n/whole_text.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/not_reached.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/disk_full_notice.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/run/run_controller.h"

namespace vorlenta {

namespace {

QString text_field(const Json& record, const char* key) {
    const auto found = record.find(key);
    return found == record.end() ? QString() : browser::json_text_value(*found);
}

// A count as a whole number: numbers cut toward zero, digit texts read; anything else 0.
int count_field(const Json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) return 0;
    if (found->is_number_integer()) return static_cast<int>(found->get<long long>());
    if (found->is_number_float()) {
        const double value = found->get<double>();
        return std::isfinite(value) ? static_cast<int>(std::trunc(value)) : 0;
    }
    if (found->is_string()) {
        bool ok = false;
        const int value = strip(from_utf8(found->get<std::string>())).toInt(&ok);
        return ok ? value : 0;
    }
    return 0;
}

QString phase_field(const Json& record) {
    const QString phase = text_field(record, "phase");
    return phase.isEmpty() ? QString::fromUtf8(PHASE_CAPTIONS) : phase;
}

bool valid_index(const RunController::State& state) {
    return state._workflow_phase_index >= 0 &&
           state._workflow_phase_index < static_cast<int>(state._workflow_phases.size());
}

// The run's current catch-up or final retry phase when the worker's base phase is on its side.
QString run_phase_id(const RunController::State& state, const QString& event_phase) {
    if (!valid_index(state)) return event_phase;
    const QString& current = state._workflow_phases[state._workflow_phase_index].phase();
    if (event_phase == QLatin1String(PHASE_METADATA) && is_metadata_phase(current)) return current;
    if (event_phase == QLatin1String(PHASE_CAPTIONS) && is_caption_phase(current)) return current;
    return event_phase;
}

int steps_through(const AutomationPlan& phases, int last) {
    int sum = 0;
    for (int index = 0; index <= last && index < static_cast<int>(phases.size()); ++index) sum += phases[index].total();
    return sum;
}

// One progress record of the worker, its fields read once.
struct ProgressRecord {
    QString event_phase;
    int current = 0;
    int total = 0;
    QString name, code, status, message;
    // The seconds Studio's hold of the language's publish click has left while its row is read (the
    // record's typed `studio_wait`); none: no such wait.
    std::optional<double> studio_wait_seconds;
};

std::optional<double> studio_wait_of(const Json& record) {
    const auto wait = record.find("studio_wait");
    if (wait == record.end() || !wait->is_object()) return std::nullopt;
    const auto left = wait->find("seconds_left");
    if (left == wait->end() || !left->is_number()) return std::nullopt;
    return std::max(0.0, left->get<double>());
}

ProgressRecord read_progress(const Json& record) {
    return {phase_field(record),          count_field(record, "current"), count_field(record, "total"),
            text_field(record, "name"),   text_field(record, "code"),     text_field(record, "status"),
            text_field(record, "message"), studio_wait_of(record)};
}

// A worker's status word as the window shows it, in the interface language; an unknown word as sent.
QString status_display(const QString& status) {
    static const QHash<QString, QString> words{
        {QStringLiteral("working"), QStringLiteral("в работе")},
        {QStringLiteral("done"), QStringLiteral("готово")},
        {QStringLiteral("already"), QStringLiteral("уже опубликовано")},
        {QStringLiteral("failed"), QStringLiteral("ошибка")},
        {QStringLiteral("stopped"), QStringLiteral("остановлено")},
        {QStringLiteral("unavailable"), QStringLiteral("недоступно")},
        {QStringLiteral("retry_pending"), QStringLiteral("ждёт повтора")},
        {QStringLiteral("quality_blocked"), QStringLiteral("задержано проверкой качества")},
        {QString::fromLatin1(browser::UNCONFIRMED_STATUS), QStringLiteral("не подтверждено")},
        {QString::fromLatin1(NOT_REACHED_STATUS), QStringLiteral("не начат")},
        {QString::fromLatin1(CUT_OFF_STATUS), QStringLiteral("прерван")},
    };
    return i18n::tr(words.value(status, status));
}

// The status word the window tells for the record: a failure whose message says that Studio has not
// confirmed the publication yet is told as not confirmed, and one of a language the run never began
// as not started, as the language's cell shows it.
QString told_status(const ProgressRecord& progress) {
    if (progress.status == QLatin1String("failed") && is_unconfirmed_publication_message(progress.message)) {
        return QString::fromLatin1(browser::UNCONFIRMED_STATUS);
    }
    if (progress.status == QLatin1String("failed") && is_not_reached_message(progress.message)) {
        return QString::fromLatin1(NOT_REACHED_STATUS);
    }
    if (progress.status == QLatin1String("failed") && is_cut_off_message(progress.message)) return QString::fromLatin1(CUT_OFF_STATUS);
    return progress.status;
}

// The key of a language in a phase of the run, for the languages the run began.
QString begun_key(const QString& run_phase, const QString& code) { return run_phase + QLatin1Char('|') + casefold(strip(code)); }

// A language filed as failed with a run-end text (the service browser's loss, a full disk) that the
// run never began is not an error: it takes the not-reached text.
// One the run began when the service browser went away is cut off: one outcome, neither an error
// nor a language not processed.
void tell_not_reached(ProgressRecord& progress, const QSet<QString>& begun, const QString& run_phase) {
    if (progress.status != QLatin1String("failed")) return;
    const QString text = begun.contains(begun_key(run_phase, progress.code)) ? cut_off_text_for(progress.message)
                                                                             : not_reached_text_for(progress.message);
    if (!text.isEmpty()) progress.message = text;
}

// The same for the languages of a phase result that files run-end failures.
void file_not_reached(Json& result, const QSet<QString>& begun, const QString& run_phase) {
    if (!lost_its_browser(result) && full_disk_text(result).isEmpty()) return;
    if (!result.contains("failed") || !result.at("failed").is_object()) return;
    for (auto& [code, message] : result["failed"].items()) {
        if (!message.is_string()) continue;
        const QString filed = from_utf8(message.get<std::string>());
        const QString text = begun.contains(begun_key(run_phase, from_utf8(code))) ? cut_off_text_for(filed) : not_reached_text_for(filed);
        if (!text.isEmpty()) message = to_utf8(text);
    }
}

// How many steps of the record's phase are done: the language it names counts once its step has
// ended, not while that step is still queued or being worked on.
int done_steps(const ProgressRecord& progress) {
    const QString status = casefold(strip(progress.status));
    const bool underway = status == QLatin1String("working") || status == QLatin1String(RUN_STATUS_QUEUED);
    return std::max(0, underway ? progress.current - 1 : progress.current);
}


// The record's language and its status and message, in the interface language.
QString progress_language_text(const ProgressRecord& progress) {
    return i18n::trf(QStringLiteral("{name} ({code}) — {status}. {message}"),
                     {{QStringLiteral("name"), i18n::display_language_name(progress.name, progress.code)},
                      {QStringLiteral("code"), progress.code},
                      {QStringLiteral("status"), status_display(told_status(progress))},
                      {QStringLiteral("message"), i18n::tr_whole(progress.message)}});
}

// The place in the plan of the phase `run_phase`: the current phase when it is that one, else the
// first of that id; -1 when the plan has none.
int plan_position(const RunController::State& state, const QString& run_phase) {
    const AutomationPlan& phases = state._workflow_phases;
    if (valid_index(state) && phases[state._workflow_phase_index].phase() == run_phase) return state._workflow_phase_index;
    for (int index = 0; index < static_cast<int>(phases.size()); ++index) {
        if (phases[index].phase() == run_phase) return index;
    }
    return -1;
}

// The progress bar and stage line over the whole plan, `done` steps into the phase at `position`.
void show_plan_progress(RunController::Widgets& ui, const RunController::State& state, int position, int done,
                        const QString& language_text) {
    const AutomationPlan& phases = state._workflow_phases;
    const int count = static_cast<int>(phases.size());
    const int all = state._workflow_total_steps;
    int offset = 0;
    for (int index = 0; index < position; ++index) offset += phases[index].total();
    const int overall = std::min(offset + std::min(done, phases[position].total()), all);
    if (ui.progress_bar) {
        ui.progress_bar->setRange(0, std::max(1, all));
        ui.progress_bar->setValue(overall);
        ui.progress_bar->setFormat(i18n::trf(QStringLiteral("{done} / {all}   (этап {step}/{steps})"),
                                             {{QStringLiteral("done"), overall},
                                              {QStringLiteral("all"), all},
                                              {QStringLiteral("step"), position + 1},
                                              {QStringLiteral("steps"), count}}));
    }
    if (ui.current_stage_label) {
        // The step's text is already in the interface language (with the user's words as written):
        // it goes in as a value, only the template is looked up.
        i18n::set_formatted_text(ui.current_stage_label, QStringLiteral("Текущий этап {step}/{steps}: {phase}. {progress}"),
                                 {{QStringLiteral("step"), position + 1},
                                  {QStringLiteral("steps"), count},
                                  {QStringLiteral("phase"), i18n::phrase(phases[position].label(), {})},
                                  {QStringLiteral("progress"), strip(language_text)}});
    }
}

// The progress bar and stage line of a phase outside the plan: the record's own count of done steps.
void show_record_progress(RunController::Widgets& ui, int done, int total, const QString& language_text) {
    const int shown = std::min(done, total);
    if (ui.progress_bar) {
        ui.progress_bar->setRange(0, std::max(1, total));
        ui.progress_bar->setValue(shown);
        ui.progress_bar->setFormat(QString::number(shown) + QStringLiteral(" / ") + QString::number(total));
    }
    if (ui.current_stage_label) {
        i18n::set_formatted_text(ui.current_stage_label, QStringLiteral("Текущий этап: {progress}"),
                                 {{QStringLiteral("progress"), strip(language_text)}});
    }
}

// The queue's status line and bar with the video in the queue and the record's count.
void show_queue_progress(RunController::Widgets& ui, const RunController::State& state, const OpenedVideo& opened, int current,
                         int total, const QString& language_text) {
    const int video = state._video_batch_index + 1;
    const int videos = static_cast<int>(state._video_batch_queue.size());
    if (ui.video_batch_status_label) {
        // The title (or id) as the user wrote it; the progress text is already in the interface language.
        const QString shown_title = opened.title.isEmpty() ? opened.id : opened.title;
        i18n::set_formatted_text(ui.video_batch_status_label, QStringLiteral("Видео {place}: {title}. {progress}"),
                                 {{QStringLiteral("place"), QString::number(video) + QLatin1Char('/') + QString::number(videos)},
                                  {QStringLiteral("title"), shown_title},
                                  {QStringLiteral("progress"), strip(language_text)}});
    }
    if (ui.video_batch_progress) {
        ui.video_batch_progress->setFormat(i18n::trf(
            QStringLiteral("Очередь видео: {done} / {videos} — сейчас видео {video}, этап {current}/{total}"),
            {{QStringLiteral("done"), std::max(0, video - 1)},
             {QStringLiteral("videos"), videos},
             {QStringLiteral("video"), video},
             {QStringLiteral("current"), current},
             {QStringLiteral("total"), std::max(1, total)}}));
    }
}

// The parallel pipeline's line of a metadata run that prepared fields ahead (its summary's
// "parallel_pipeline"), each count in its own plural form; nothing when the worker said otherwise.
void log_parallel_pipeline(WindowServices& services, const Json& result) {
    const Json* stats = result.contains("parallel_pipeline") ? &result.at("parallel_pipeline") : nullptr;
    if (stats == nullptr || !stats->is_object()) return;
    const auto count = [stats](const char* key) -> qint64 {
        const auto found = stats->find(key);
        return found != stats->end() && found->is_number() ? found->get<qint64>() : 0;
    };
    if (count("submitted") == 0 || count("adaptive_openai_fallback") != 0 || count("cooldown_skipped") != 0)
        return;
    services.log(
        QStringLiteral(
            "Параллельный конвейер: реально применено {fields}; {ready}, {grace}; просрочили подготовку "
            "{missed}. YouTube Studio всё время работал одним безопасным потоком."),
        {{QStringLiteral("fields"), i18n::phrase(QStringLiteral("{n} заранее подготовленных полей"),
                                                 {{QStringLiteral("n"), count("fields_applied")}})},
         {QStringLiteral("ready"), i18n::phrase(QStringLiteral("{n} языков были готовы до очереди Studio"),
                                                {{QStringLiteral("n"), count("ready_before_needed")}})},
         {QStringLiteral("grace"), i18n::phrase(QStringLiteral("{n} успели в короткое окно ожидания"),
                                                {{QStringLiteral("n"), count("grace_ready")}})},
         {QStringLiteral("missed"), count("deadline_miss")}});
}

}  // namespace

void RunController::_show_queue_place() {
    const int videos = static_cast<int>(state_._video_batch_queue.size());
    if (!state_.video_batch_running || videos == 0) {
        ask(needs.show_queue_place, 0, 0);
        return;
    }
    ask(needs.show_queue_place, std::clamp(state_._video_batch_index + 1, 1, videos), videos);
}

void RunController::_automation_progress(const Json& record) {
    if (!record.is_object()) return;
    state_._last_progress_at = services.clock().monotonic();

    ProgressRecord progress = read_progress(record);
    const QString run_phase = run_phase_id(state_, progress.event_phase);
    if (progress.status == QLatin1String("working")) state_._workflow_begun.insert(begun_key(run_phase, progress.code));
    tell_not_reached(progress, state_._workflow_begun, run_phase);
    const QString language_text = progress_language_text(progress);
    if (!progress.name.isEmpty() || !progress.code.isEmpty() || !progress.status.isEmpty() || !progress.message.isEmpty()) {
        state_._workflow_activity_note = strip(language_text);
    }
    state_._held_publish_wait.reset();
    // The worker's word that Studio holds the language's publish click while its row is read.
    if (progress.status == QLatin1String("working") && progress.studio_wait_seconds) {
        state_._held_publish_wait = State::HeldPublishWait{progress.name, progress.code, progress.event_phase == QLatin1String(PHASE_METADATA),
                                                           state_._last_progress_at + *progress.studio_wait_seconds};
    }
    emit live_progress(progress.event_phase, progress.code, progress.name, progress.status, progress.message);

    const int position = plan_position(state_, run_phase);
    const int done = done_steps(progress);
    if (position >= 0) {
        show_plan_progress(widgets_, state_, position, done, language_text);
    } else {
        show_record_progress(widgets_, done, progress.total, language_text);
    }
    if (state_.video_batch_running) {
        show_queue_progress(widgets_, state_, ask(needs.opened_video), progress.current, progress.total, language_text);
    }
    _show_queue_place();

    // The session log takes the worker's values as it wrote them, its status word as the language's
    // cell tells it (a language cut off, not reached or not confirmed is no failure); the view (and
    // with it the run's activity line) shows the phase, the language, the status and the worker's
    // message (one its table holds whole) in the interface language.
    const QString told = told_status(progress);
    QVariantHash values{{QStringLiteral("phase"), progress.event_phase},
                        {QStringLiteral("current"), QString::number(progress.current)},
                        {QStringLiteral("total"), QString::number(progress.total)},
                        {QStringLiteral("name"), progress.name},
                        {QStringLiteral("code"), progress.code},
                        {QStringLiteral("status"), told},
                        {QStringLiteral("message"), progress.message}};
    QVariantHash shown = values;
    shown.insert(QStringLiteral("phase"), i18n::tr(phase_label(run_phase)));
    shown.insert(QStringLiteral("name"), i18n::display_language_name(progress.name, progress.code));
    shown.insert(QStringLiteral("status"), status_display(told));
    shown.insert(QStringLiteral("message"), i18n::tr_whole(progress.message));
    services.log(QStringLiteral("Автоперевод [{phase}] {current}/{total} {name} ({code}): {status}. {message}"), values,
               shown, told == QLatin1String("failed") ? LogLevel::Error
                      : told == QLatin1String(browser::UNCONFIRMED_STATUS) || told == QLatin1String(NOT_REACHED_STATUS) ||
                              told == QLatin1String(CUT_OFF_STATUS)
                          ? LogLevel::Warning
                          : LogLevel::Info);
}

void RunController::_automation_finished(const Json& result) {
    // A run that a worker error or the browser's end has already ended takes no further result: it
    // would otherwise be summed up and rescanned a second time on an idle window.
    if (!state_.automation_running) {
        services.log(QStringLiteral("AUTOMATION RESULT IGNORED | reason=no_active_run"), LogLevel::Warning);
        return;
    }
    Json filed = result.is_object() ? result : Json::object();
    const QString phase = run_phase_id(state_, phase_field(filed));
    filed["phase"] = phase.toStdString();
    file_not_reached(filed, state_._workflow_begun, phase);
    // The languages Studio held before the run are filed with the side's first phase, so that its
    // line below and the run's summary count from the same record.
    filed = with_held_languages(filed, state_._workflow_phases, state_._workflow_held);
    state_._workflow_results[phase.toStdString()] = filed;
    const PhaseResultLine line = phase_result_line(filed);
    log_parallel_pipeline(services, filed);
    services.log(line.source_template, line.values);
    const bool cancelled = filed.contains("cancelled") && json_truth(filed.at("cancelled"));
    const int index = state_._workflow_phase_index;
    const bool index_valid = valid_index(state_);
    if (!cancelled && !state_._workflow_stop_requested && index_valid) {
        state_._workflow_completed_steps = steps_through(state_._workflow_phases, index);
        const int shown = std::min(state_._workflow_completed_steps, state_._workflow_total_steps);
        if (widgets_.progress_bar) {
            widgets_.progress_bar->setValue(shown);
            widgets_.progress_bar->setFormat(QString::number(shown) + QStringLiteral(" / ") +
                                              QString::number(state_._workflow_total_steps));
        }
    }
    if (cancelled || state_._workflow_stop_requested) {
        _finish_selected_automation(true);
        return;
    }
    if (const QString disk_full = full_disk_text(filed); !disk_full.isEmpty()) {
        // The disk holds no more of the run's progress: no later phase runs, the run ends with its
        // summary, and the guide asks for space before another start.
        state_._run_ended_by_full_disk = true;
        services.log(disk_full, LogLevel::Warning);
        // The summary tells the full disk: a later save that finds it full tells it no second time.
        services.window_widget()->setProperty(DISK_FULL_TOLD_PROPERTY, disk_full);
        _finish_selected_automation(false);
        return;
    }
    if (lost_its_browser(filed)) {
        // The phase ended because the service browser went away: no later phase and no retry runs,
        // and the run ends with its summary.
        services.log(QStringLiteral("Служебный браузер прервал текущую операцию. Запуск остановлен; сохранённый прогресс не потерян."),
                   LogLevel::Warning);
        _finish_selected_automation(false);
        return;
    }
    if (index + 1 >= static_cast<int>(state_._workflow_phases.size())) _append_final_reconciliation_if_needed();
    if (index + 1 < static_cast<int>(state_._workflow_phases.size())) {
        const QString next_label = state_._workflow_phases[index + 1].label();
        if (widgets_.current_stage_label) {
            widgets_.current_stage_label->setText(
                i18n::trf(QStringLiteral("{result} Автоматически перехожу к этапу «{phase}»…"),
                          {{QStringLiteral("result"), i18n::phrase(line.source_template, line.values)},
                           {QStringLiteral("phase"), i18n::tr(next_label)}}));
        }
        services.log(QStringLiteral("Этап завершён. Без участия пользователя запускаю следующий: {phase}."),
                   {{QStringLiteral("phase"), next_label}}, {{QStringLiteral("phase"), i18n::tr(next_label)}}, LogLevel::Info);
        services.after(400, [this] { _start_next_workflow_phase(); });
        return;
    }
    _finish_selected_automation(false);
}

bool RunController::_append_final_reconciliation_if_needed() {
    if (state_._workflow_final_reconciliation_added) return false;
    state_._workflow_final_reconciliation_added = true;

    FinalReconciliationRequest request;
    request.metadata_enabled = widgets_.metadata_check && widgets_.metadata_check->isChecked();
    request.captions_enabled = widgets_.captions_check && widgets_.captions_check->isChecked();
    const RunSummary summary = build_run_summary(state_._workflow_phases, state_._workflow_results, false);
    // The languages the run was never given are in the filed results, but are no run's to retry.
    request.metadata_result = without_left_out(summary.metadata_result, state_._workflow_held.metadata_left_out);
    request.caption_result = without_left_out(summary.caption_result, state_._workflow_held.captions_left_out);
    for (const AutomationPhasePlan& phase : state_._workflow_phases) {
        std::vector<Json>* targets = is_metadata_phase(phase.phase())  ? &request.metadata_targets
                                     : is_caption_phase(phase.phase()) ? &request.caption_targets
                                                                       : nullptr;
        if (!targets) continue;
        for (const Json& target : target_maps(phase.targets())) targets->push_back(target);
    }
    const AutomationPlan retries = build_final_reconciliation_workflow(request);
    if (retries.empty()) {
        services.log(QStringLiteral("FINAL RECONCILIATION | unresolved=0 | дополнительный проход не нужен."));
        return false;
    }
    AutomationPlan extended = state_._workflow_phases;
    QStringList parts;
    QStringList shown_parts;
    int added = 0;
    for (const AutomationPhasePlan& phase : retries) {
        extended.push_back(phase);
        added += phase.total();
        parts << phase.label() + QStringLiteral(": ") + QString::number(phase.total());
        shown_parts << i18n::tr(phase.label()) + QStringLiteral(": ") + QString::number(phase.total());
    }
    state_._workflow_phases = std::move(extended);
    state_._workflow_total_steps += added;
    if (widgets_.progress_bar) widgets_.progress_bar->setRange(0, std::max(1, state_._workflow_total_steps));
    services.log(QStringLiteral("FINAL RECONCILIATION START | {phases}. Сначала повторяю бесплатную "
                              "публикацию/Studio-операции из "
                              "кэша; новый AI-кандидат нужен только для реального Quality-блока metadata."),
               {{QStringLiteral("phases"), parts.join(QStringLiteral(", "))}},
               {{QStringLiteral("phases"), shown_parts.join(QStringLiteral(", "))}}, LogLevel::Info);
    if (widgets_.current_stage_label) {
        widgets_.current_stage_label->setText(QStringLiteral(
            "Финальная проверка: нашлись незакрытые языки. Автоматически запускаю ещё одну попытку без участия "
            "пользователя…"));
    }
    return true;
}

}  // namespace vorlenta
