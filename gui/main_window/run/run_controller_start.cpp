// The start of a run: the checks in their order, the confirmation, the run's set-up and the first
// dispatch; and the queued marks on the planned languages' stale verdicts.

#include <QMessageBox>

#include <algorithm>
#include <optional>

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/runs/automation_workflow.h"
#include "core/subtitles/srt_source_store.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/run/run_controller.h"

namespace vorlenta {

namespace {

// Checks whether a localization run may start, and starts it. A click enters through
// start_chosen_videos, which hands several videos to the batch, has a single one opened first when
// necessary, or goes on to start_selected_automation. That method takes a plan from start_plan,
// puts the question to the user if asked to, fills state_, updates the widgets and then dispatches
// the first phase. Answers from other areas come through the callbacks in needs, and a refused
// start leaves its check number and text in last_refusal_.
const QString kTitle = QStringLiteral("Локализация");

// Stops at the first target the phase allows, so true means at least one language could be worked
// on, not that all could. Lists with no targets give false.
bool any_allowed(const RunNeeds& needs, std::initializer_list<const Json*> lists, const QString& phase) {
    for (const Json* list : lists) {
        // A value that is not an array counts as an empty list.
        if (!list->is_array()) continue;
        for (const Json& target : *list) {
            // An entry without a code is still asked about, with a null Json, so the callback
            // decides on it.
            const Json code = target.is_object() && target.contains("code") ? target.at("code") : Json();
            if (ask(needs.phase_language_allowed, code, phase)) return true;
        }
    }
    return false;
}

// A box that was not built counts as unticked.
bool checked(const i18n::QCheckBox* box) { return box && box->isChecked(); }

// Shows why the start is refused in a message box of this kind and title.
void show_refusal(WindowServices& services, ::QMessageBox::Icon icon, const QString& text, const QString& title) {
    // Two kinds of box exist here: every icon other than Warning ends up as an information box.
    if (icon == ::QMessageBox::Warning) {
        i18n::QMessageBox::warning(services.window_widget(), title, text);
    } else {
        i18n::QMessageBox::information(services.window_widget(), title, text);
    }
}

}  // namespace

HeldLanguages RunController::_held_languages(bool metadata_on, bool captions_on) const {
    return ask(needs.held_languages, metadata_on, captions_on);
}

// Returns false in every case, so a caller can record the reason and leave in one statement.
// Numbers 1 to 10 come from start_plan; 0 marks a start the user declined at the confirmation.
bool RunController::refuse(int check, const QString& text) {
    last_refusal_ = StartRefusal{check, text};
    return false;
}

// Gives the plan when every check passes, otherwise nullopt with the failed check's number stored.
// The first failing check wins, so their order decides which message appears. Checks 6, 7 and 8
// refuse with no box and an empty text; the others show the same text they record.
std::optional<AutomationPlan> RunController::start_plan(bool metadata_on, bool captions_on) {
    const OpenedVideo video = ask(needs.opened_video);
    const OpenedVideoScan scan = ask(needs.opened_video_scan);
    const auto refused = [this](int check, const QString& text = {}) -> std::optional<AutomationPlan> {
        refuse(check, text);
        return std::nullopt;
    };
    const auto refuse_with_box = [&](int check, ::QMessageBox::Icon icon, const QString& text,
                                     const QString& title = kTitle) {
        show_refusal(services, icon, text, title);
        return refused(check, text);
    };

    if (!metadata_on && !captions_on) {
        return refuse_with_box(1, ::QMessageBox::Information,
                               QStringLiteral("Поставьте хотя бы одну галочку: «Заголовки и описания» или «Субтитры»."));
    }
    // Comes before the loading check, so a scan that is both loading and not marked safe is
    // refused as 2, not 3.
    if (!scan.safe) {
        return refuse_with_box(2, ::QMessageBox::Warning,
                               QStringLiteral("Таблица и полный каталог языков не прошли безопасную сверку. "
                                              "Автоматизация не будет запущена вслепую; соберите logs.zip."));
    }
    if (scan.loading) {
        return refuse_with_box(3, ::QMessageBox::Warning, QStringLiteral("Дождитесь полной загрузки данных видео."));
    }
    if (video.id.isEmpty() || !scan.has_rows) {
        return refuse_with_box(4, ::QMessageBox::Warning, QStringLiteral("Сначала загрузите данные выбранного видео."));
    }
    // The title matters only if a metadata language, pending or deferred, is allowed. A run with
    // captions alone passes with an empty title, while a title of nothing but spaces is refused
    // when metadata has work.
    if (metadata_on &&
        any_allowed(needs, {&scan.pending_metadata_targets, &scan.pending_metadata_deferred_targets},
                    QStringLiteral("metadata")) &&
        strip(video.title).isEmpty()) {
        return refuse_with_box(5, ::QMessageBox::Warning,
                               QStringLiteral("Для перевода заголовков не удалось прочитать оригинальное название видео."));
    }
    // Keeps a second start from reaching set_up_run_fields, which would reset the counters and
    // results of the run in progress.
    if (state_.automation_running) return refused(6);
    // The user is led to the provider setup and this start ends; it does not resume by itself once
    // a key is there.
    if (ask(needs.key_missing)) {
        ask(needs.guide_to_key);
        ask(needs.open_provider_setup);
        return refused(7);
    }
    if (!ask(needs.confirm_claude_models)) return refused(8);
    // Read again: the questions above may have let the event loop run.
    const OpenedVideoScan scan_now = ask(needs.opened_video_scan);
    // All the conditions must hold to refuse. With source captions pending but an SRT stored for
    // this profile and video, the start goes on. The store is read last, only when the other
    // conditions already hold.
    if (captions_on && any_allowed(needs, {&scan_now.pending_caption_targets}, QStringLiteral("subtitles")) &&
        ask(needs.uses_api_for_subtitles) && scan_now.source_captions_pending &&
        !services.srt_source_store->load(ask(needs.workspace_profile_id), ask(needs.opened_video).id)) {
        return refuse_with_box(9, ::QMessageBox::Warning,
                               QStringLiteral("YouTube ещё создаёт исходные субтитры, а локальный SRT для этого видео не "
                                              "импортирован. Импортируйте SRT с компьютера или дождитесь готовой "
                                              "исходной дорожки Studio."),
                               QStringLiteral("OpenAI SRT"));
    }
    // Asked for after the questions, so the plan reflects the state they left behind.
    const AutomationPlan plan = ask(needs.workflow_plan);
    if (plan.empty()) {
        return refuse_with_box(10, ::QMessageBox::Information,
                               QStringLiteral("Для выбранных галочек недостающих переводов не найдено."));
    }
    return plan;
}

namespace {

// The start question's title names what the run does: both sides, or only the one it has.
QString confirmation_title(const AutomationPlan& plan) {
    // A plan with both kinds, or with neither, falls through to the general title.
    const bool metadata = std::any_of(plan.begin(), plan.end(), [](const AutomationPhasePlan& phase) { return is_metadata_phase(phase.phase()); });
    const bool captions = std::any_of(plan.begin(), plan.end(), [](const AutomationPhasePlan& phase) { return is_caption_phase(phase.phase()); });
    if (metadata && !captions) return QStringLiteral("Запустить перевод заголовков и описаний");
    if (captions && !metadata) return QStringLiteral("Запустить перевод субтитров");
    return QStringLiteral("Запустить полную локализацию");
}

}  // namespace

// Lists each phase with its language count and returns true only for Yes; any other answer leaves
// the run unstarted.
bool RunController::confirm_start(const AutomationPlan& plan) {
    QStringList paragraphs{QStringLiteral("Программа выполнит выбранные этапы последовательно в одном запуске:")};
    for (const AutomationPhasePlan& phase : plan) {
        // Counted in the interface language's own plural forms; the box leaves a translated line as it is.
        paragraphs << i18n::trf(QStringLiteral("• {phase}: {n} языков"),
                                {{QStringLiteral("phase"), i18n::tr(phase.label())},
                                 {QStringLiteral("n"), phase.total()}});
    }
    const QString route = _execution_route_summary();
    if (!route.isEmpty()) paragraphs << route;
    if (plan.size() > 1) {
        paragraphs << QStringLiteral("После заголовков и описаний программа сама перейдёт к субтитрам — вторую "
                                     "кнопку нажимать не потребуется.");
    }
    if (ask(needs.single_language_test)) {
        paragraphs << QStringLiteral("Включён тестовый режим: в каждом выбранном этапе будет обработан только 1 язык.");
    }
    paragraphs << QStringLiteral("Уже опубликованные локализации будут повторно проверены и пропущены. Перезапись "
                                 "запрещена. Продолжить?");
    const auto answer = i18n::QMessageBox::question(services.window_widget(), confirmation_title(plan),
                                                    paragraphs.join(QStringLiteral("\n\n")),
                                                    ::QMessageBox::Yes | ::QMessageBox::No);
    return answer == ::QMessageBox::Yes;
}

// Clears what the previous run left and returns the step total for the progress bar: phases of 12
// and 8 languages give 20. It must run before the first dispatch, which works from these fields.
int RunController::set_up_run_fields(const AutomationPlan& plan, bool metadata_on, bool captions_on) {
    state_._workflow_held = _held_languages(metadata_on, captions_on);
    state_._last_finished_queue = {};
    // The new run reads every row it works on: the last run's pending read is no longer needed.
    state_._unconfirmed_publications.reset();
    state_._workflow_phases = plan;
    _mark_workflow_targets_queued(plan);
    // No phase has begun yet; index 0 would already name the first one.
    state_._workflow_phase_index = -1;
    state_._workflow_results = Json::object();
    state_._workflow_begun.clear();
    state_._workflow_final_reconciliation_added = false;
    int total = 0;
    for (const AutomationPhasePlan& phase : plan) total += phase.total();
    state_._workflow_total_steps = total;
    state_._workflow_completed_steps = 0;
    state_._workflow_stop_requested = false;
    state_._run_ended_by_full_disk = false;
    state_._cut_short_run.reset();
    // From here on start_plan refuses another start with check 6.
    state_.automation_running = true;
    state_.automation_paused = false;
    _show_queue_place();
    _collapse_translation_setup_for_run();
    // A monotonic reading, so changing the system time does not distort the elapsed time.
    state_._workflow_started_at = services.clock().monotonic();
    state_._workflow_reaches_openai = ask(needs.routes_reach_openai);
    state_._workflow_paused_at.reset();
    // Inside a queue the shown clock is the queue's, and its pauses count from the queue's start.
    if (!state_.video_batch_running) state_._workflow_paused_seconds = 0.0;
    state_._last_progress_at = state_._workflow_started_at;
    state_._workflow_activity_note = QStringLiteral("Подготавливаю перевод и очередь языков…");
    state_._workflow_activity_frame = 0;
    return total;
}

void RunController::show_run_started(int total) {
    // The casts give the braced list one element type; the button and the check boxes have
    // different pointer types, from which none could be deduced.
    for (QWidget* widget : {static_cast<QWidget*>(widgets_.start_button), static_cast<QWidget*>(widgets_.metadata_check),
                            static_cast<QWidget*>(widgets_.captions_check)}) {
        if (widget) widget->setEnabled(false);
    }
    emit run_started();
    _reset_pause_and_stop_buttons(true);
    if (widgets_.progress_bar) {
        // Qt shows a range of 0 to 0 as a busy indicator, so a total of 0 becomes the range 0 to
        // 1. The text still prints the real total.
        widgets_.progress_bar->setRange(0, std::max(1, total));
        widgets_.progress_bar->setValue(0);
        widgets_.progress_bar->setFormat(QStringLiteral("0 / ") + QString::number(total));
    }
    if (widgets_.current_stage_label) {
        widgets_.current_stage_label->setText(QStringLiteral("Текущий этап: подготавливаю общий процесс локализации…"));
    }
    ask(needs.show_run_activity);
}

// With nothing selected it falls through to start_selected_automation, whose checks then judge the
// opened video.
void RunController::start_chosen_videos() {
    if (ask(needs.key_missing)) {
        ask(needs.guide_to_key);
        ask(needs.open_provider_setup);
        return;
    }
    const std::vector<VideoItem> videos = ask(needs.selected_videos);
    if (videos.size() > 1) {
        start_video_batch();
        return;
    }
    // A single chosen video that is not the opened one, or whose scan is not marked safe, is only
    // opened here; this method returns without starting the run.
    if (videos.size() == 1 && (ask(needs.opened_video).id != videos.front().video_id || !ask(needs.opened_video_scan).safe)) {
        ask(needs.open_chosen_video, videos.front());
        return;
    }
    start_selected_automation();
}

// Returns true once the first phase was dispatched, which says nothing of how that phase ends.
// Passing false for confirm skips the final question but none of start_plan's checks.
bool RunController::start_selected_automation(bool confirm) {
    // Cleared first, so a refusal from an earlier attempt cannot be taken for this one's.
    last_refusal_ = {};
    const bool metadata_on = checked(widgets_.metadata_check);
    const bool captions_on = checked(widgets_.captions_check);
    const std::optional<AutomationPlan> plan = start_plan(metadata_on, captions_on);
    if (!plan) return false;
    if (confirm && !confirm_start(*plan)) return refuse(0);

    // The fields are filled before show_run_started emits run_started, so its listeners already
    // find automation_running set.
    const int total = set_up_run_fields(*plan, metadata_on, captions_on);
    show_run_started(total);
    ask(needs.activity_display_follows_run);
    ask(needs.ensure_browser_worker);
    QStringList items;
    QStringList shown_items;
    for (const AutomationPhasePlan& phase : *plan) {
        const QString phase_count = QStringLiteral("{phase} — {n}");
        const qlonglong count = phase.total();
        // The phase list is built twice: in Russian with the untranslated label, and in the
        // interface language. The log call takes both.
        items << i18n::trf_for(phase_count, {{QStringLiteral("phase"), phase.label()}, {QStringLiteral("n"), count}},
                               QStringLiteral("ru"));
        shown_items << i18n::trf(phase_count, {{QStringLiteral("phase"), i18n::tr(phase.label())}, {QStringLiteral("n"), count}});
    }
    services.log(QStringLiteral("Запущена единая очередь локализации: {phases}."),
               {{QStringLiteral("phases"), items.join(QStringLiteral(", "))}},
               {{QStringLiteral("phases"), shown_items.join(QStringLiteral(", "))}}, LogLevel::Info);
    // Dispatched last, so the log names the whole queue before any phase begins.
    _start_next_workflow_phase();
    return true;
}

// Works per phase and language: a language planned for both metadata and captions is asked about
// twice, once with each phase.
void RunController::_mark_workflow_targets_queued(const AutomationPlan& phases) {
    for (const AutomationPhasePlan& phase : phases) {
        for (const LanguageTarget& target : phase.targets()) ask(needs.mark_stale_row_queued, phase, target);
    }
}

}  // namespace vorlenta
