// The start of a run: the checks in their order, the confirmation, the run's set-up and the first
// dispatch; and the queued marks on the planned languages' stale verdicts.

#include <QMessageBox>

#include <optional>

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/subtitles/srt_source_store.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/scan/scan_verdict.h"

namespace vorlenta {

namespace {

const QString kTitle = QStringLiteral("Локализация");

bool any_allowed(const RoutingController& routing, std::initializer_list<const Json*> lists, const QString& phase) {
    for (const Json* list : lists) {
        if (!list->is_array()) continue;
        for (const Json& target : *list) {
            const Json code = target.is_object() && target.contains("code") ? target.at("code") : Json();
            if (routing._phase_language_allowed(code, phase)) return true;
        }
    }
    return false;
}

bool checked(const i18n::QCheckBox* box) { return box && box->isChecked(); }

// Shows why the start is refused in a message box of this kind and title.
void show_refusal(MainWindow& window, ::QMessageBox::Icon icon, const QString& text, const QString& title) {
    if (icon == ::QMessageBox::Warning) {
        i18n::QMessageBox::warning(&window, title, text);
    } else {
        i18n::QMessageBox::information(&window, title, text);
    }
}

}  // namespace

HeldLanguages RunController::_held_languages(bool metadata_on, bool captions_on) const {
    const ScanVerdict verdict = judge_scan_rows(window.state.translation_rows);
    const auto allowed = [this](const QString& code, const QString& phase) {
        return window.routing->_phase_language_allowed(Json(to_utf8(code)), phase);
    };
    const auto chosen = [&allowed](const QStringList& codes, const QString& phase) {
        QStringList kept;
        for (const QString& code : codes) {
            if (allowed(code, phase)) kept << code;
        }
        return kept;
    };
    const QString metadata = QStringLiteral("metadata");
    const QString subtitles = QStringLiteral("subtitles");
    HeldLanguages held;
    if (metadata_on) {
        held.metadata = chosen(verdict.held_metadata_codes, metadata);
        add_languages_left_out(verdict, false, [&](const QString& code) { return allowed(code, metadata); }, held.metadata,
                               held.metadata_left_out);
    }
    if (captions_on) {
        held.captions = chosen(verdict.held_caption_codes, subtitles);
        add_languages_left_out(verdict, true, [&](const QString& code) { return allowed(code, subtitles); }, held.captions,
                               held.captions_left_out);
    }
    return held;
}

bool RunController::refuse(int check, const QString& text) {
    last_refusal_ = StartRefusal{check, text};
    return false;
}

std::optional<AutomationPlan> RunController::start_plan(bool metadata_on, bool captions_on) {
    MainWindowState& state = window.state;
    const auto refused = [this](int check, const QString& text = {}) -> std::optional<AutomationPlan> {
        refuse(check, text);
        return std::nullopt;
    };
    const auto refuse_with_box = [&](int check, ::QMessageBox::Icon icon, const QString& text,
                                     const QString& title = kTitle) {
        show_refusal(window, icon, text, title);
        return refused(check, text);
    };

    if (!metadata_on && !captions_on) {
        return refuse_with_box(1, ::QMessageBox::Information,
                               QStringLiteral("Поставьте хотя бы одну галочку: «Заголовки и описания» или «Субтитры»."));
    }
    if (!state._translation_scan_safe) {
        return refuse_with_box(2, ::QMessageBox::Warning,
                               QStringLiteral("Таблица и полный каталог языков не прошли безопасную сверку. "
                                              "Автоматизация не будет запущена вслепую; соберите logs.zip."));
    }
    if (state.scan_loading) {
        return refuse_with_box(3, ::QMessageBox::Warning, QStringLiteral("Дождитесь полной загрузки данных видео."));
    }
    if (state.current_video_id.isEmpty() || !state.translation_rows.is_array() || state.translation_rows.empty()) {
        return refuse_with_box(4, ::QMessageBox::Warning, QStringLiteral("Сначала загрузите данные выбранного видео."));
    }
    if (metadata_on &&
        any_allowed(*window.routing, {&state._pending_metadata_targets, &state._pending_metadata_deferred_targets},
                    QStringLiteral("metadata")) &&
        strip(state.current_video_title).isEmpty()) {
        return refuse_with_box(5, ::QMessageBox::Warning,
                               QStringLiteral("Для перевода заголовков не удалось прочитать оригинальное название видео."));
    }
    if (state.automation_running) return refused(6);
    if (window.keys->_easy_openai_key_missing()) {
        window.keys->_guide_to_openai_key();
        window.keys->_open_required_provider_setup();
        return refused(7);
    }
    if (!window.keys->_confirm_anthropic_models_available()) return refused(8);
    if (captions_on && any_allowed(*window.routing, {&state._pending_caption_targets}, QStringLiteral("subtitles")) &&
        window.routing->_uses_api_for_subtitles() && state._source_captions_pending &&
        !window.srt_source_store->load(state.active_workspace_profile_id, state.current_video_id)) {
        return refuse_with_box(9, ::QMessageBox::Warning,
                               QStringLiteral("YouTube ещё создаёт исходные субтитры, а локальный SRT для этого видео не "
                                              "импортирован. Импортируйте SRT с компьютера или дождитесь готовой "
                                              "исходной дорожки Studio."),
                               QStringLiteral("OpenAI SRT"));
    }
    const AutomationPlan plan = window.routing->_selected_workflow_plan();
    if (plan.empty()) {
        return refuse_with_box(10, ::QMessageBox::Information,
                               QStringLiteral("Для выбранных галочек недостающих переводов не найдено."));
    }
    return plan;
}

bool RunController::confirm_start(const AutomationPlan& plan) {
    MainWindowWidgets& ui = window.ui;
    QStringList paragraphs{QStringLiteral("Программа выполнит выбранные этапы последовательно в одном запуске:")};
    for (const AutomationPhasePlan& phase : plan) {
        // Counted in the interface language's own plural forms; the box leaves a translated line as it is.
        paragraphs << i18n::trf(QStringLiteral("• {phase}: {n} языков"),
                                {{QStringLiteral("phase"), i18n::tr(phase.label())},
                                 {QStringLiteral("n"), phase.total()}});
    }
    const QString route = window._execution_route_summary();
    if (!route.isEmpty()) paragraphs << route;
    if (plan.size() > 1) {
        paragraphs << QStringLiteral("После заголовков и описаний программа сама перейдёт к субтитрам — вторую "
                                     "кнопку нажимать не потребуется.");
    }
    if (checked(ui.safe_single_test_check)) {
        paragraphs << QStringLiteral("Включён тестовый режим: в каждом выбранном этапе будет обработан только 1 язык.");
    }
    paragraphs << QStringLiteral("Уже опубликованные локализации будут повторно проверены и пропущены. Перезапись "
                                 "запрещена. Продолжить?");
    const auto answer = i18n::QMessageBox::question(&window, QStringLiteral("Запустить полную локализацию"),
                                                    paragraphs.join(QStringLiteral("\n\n")),
                                                    ::QMessageBox::Yes | ::QMessageBox::No);
    return answer == ::QMessageBox::Yes;
}

int RunController::set_up_run_fields(const AutomationPlan& plan, bool metadata_on, bool captions_on) {
    MainWindowState& state = window.state;
    state._workflow_held = _held_languages(metadata_on, captions_on);
    state._workflow_phases = plan;
    _mark_workflow_targets_queued(plan);
    state._workflow_phase_index = -1;
    state._workflow_results = Json::object();
    state._workflow_final_reconciliation_added = false;
    int total = 0;
    for (const AutomationPhasePlan& phase : plan) total += phase.total();
    state._workflow_total_steps = total;
    state._workflow_completed_steps = 0;
    state._workflow_stop_requested = false;
    state.automation_running = true;
    state.automation_paused = false;
    _show_queue_place();
    window._collapse_translation_setup_for_run();
    state._workflow_started_at = window.clock().monotonic();
    state._workflow_paused_at.reset();
    // Inside a queue the shown clock is the queue's, and its pauses count from the queue's start.
    if (!state.video_batch_running) state._workflow_paused_seconds = 0.0;
    state._last_progress_at = state._workflow_started_at;
    state._workflow_activity_note = QStringLiteral("Подготавливаю перевод и очередь языков…");
    state._workflow_activity_frame = 0;
    return total;
}

void RunController::show_run_started(int total) {
    MainWindowWidgets& ui = window.ui;
    for (QWidget* widget : {static_cast<QWidget*>(ui.start_button), static_cast<QWidget*>(ui.metadata_check),
                            static_cast<QWidget*>(ui.captions_check), static_cast<QWidget*>(ui.safe_single_test_check)}) {
        if (widget) widget->setEnabled(false);
    }
    window.routing->_refresh_translation_provider_ui();
    _reset_pause_and_stop_buttons(true);
    if (ui.load_videos_button) ui.load_videos_button->setEnabled(false);
    if (ui.open_video_button) ui.open_video_button->setEnabled(false);
    if (ui.progress_bar) {
        ui.progress_bar->setRange(0, std::max(1, total));
        ui.progress_bar->setValue(0);
        ui.progress_bar->setFormat(QStringLiteral("0 / ") + QString::number(total));
    }
    if (ui.current_stage_label) {
        ui.current_stage_label->setText(QStringLiteral("Текущий этап: подготавливаю общий процесс локализации…"));
    }
    if (ui.localization_activity_group) ui.localization_activity_group->show();
    if (ui.localization_activity_progress) ui.localization_activity_progress->setRange(0, 0);
}

bool RunController::start_selected_automation(bool confirm) {
    last_refusal_ = {};
    const bool metadata_on = checked(window.ui.metadata_check);
    const bool captions_on = checked(window.ui.captions_check);
    const std::optional<AutomationPlan> plan = start_plan(metadata_on, captions_on);
    if (!plan) return false;
    if (confirm && !confirm_start(*plan)) return refuse(0);

    const int total = set_up_run_fields(*plan, metadata_on, captions_on);
    show_run_started(total);
    window._refresh_workflow_activity_ui();
    window.session->_ensure_browser_worker();
    QStringList items;
    QStringList shown_items;
    for (const AutomationPhasePlan& phase : *plan) {
        const QString phase_count = QStringLiteral("{phase} — {n}");
        const qlonglong count = phase.total();
        items << i18n::trf_for(phase_count, {{QStringLiteral("phase"), phase.label()}, {QStringLiteral("n"), count}},
                               QStringLiteral("ru"));
        shown_items << i18n::trf(phase_count, {{QStringLiteral("phase"), i18n::tr(phase.label())}, {QStringLiteral("n"), count}});
    }
    window.log(QStringLiteral("Запущена единая очередь локализации: {phases}."),
               {{QStringLiteral("phases"), items.join(QStringLiteral(", "))}},
               {{QStringLiteral("phases"), shown_items.join(QStringLiteral(", "))}}, LogLevel::Info);
    _start_next_workflow_phase();
    return true;
}

void RunController::_mark_workflow_targets_queued(const AutomationPlan& phases) {
    MainWindowState& state = window.state;
    for (const AutomationPhasePlan& phase : phases) {
        const bool metadata = is_metadata_phase(phase.phase());
        const char* status_key = metadata ? "metadata_runtime_status" : "captions_runtime_status";
        for (const LanguageTarget& target : phase.targets()) {
            const int index = window.scan->_find_translation_row_index(Json(target.code.toStdString()),
                                                                        Json(target.name.toStdString()));
            if (index < 0 || !state.translation_rows.is_array() ||
                index >= static_cast<int>(state.translation_rows.size())) {
                continue;
            }
            Json& row = state.translation_rows[static_cast<std::size_t>(index)];
            const QString status =
                row.is_object() && row.contains(status_key) ? casefold(strip(browser::json_text_value(row.at(status_key))))
                                                             : QString();
            if (!MainWindow::STALE_RUNTIME_STATUSES.contains(status)) continue;
            row = apply_live_progress_to_row(
                row, LiveProgress{phase.phase(), QString::fromUtf8(RUN_STATUS_QUEUED),
                                  QStringLiteral("Ожидает своей очереди в этом запуске.")});
            window.scan->_render_live_phase_cell(index, QString::fromUtf8(metadata ? PHASE_METADATA : PHASE_CAPTIONS));
        }
    }
}

}  // namespace vorlenta
