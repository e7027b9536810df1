// What the scan asks of the other areas of the window and where what it tells them goes: the opened
// video, the profile and the browser worker (channel), the run flags and the run controls' title,
// summary and source SRT lines (run), and the routes, the language rules and the provider panel
// (routing). Beside the window, which knows every area, so that the scan folder includes none of them.

#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/shell/window_shell.h"

namespace vorlenta {

void MainWindow::wire_scan() {
    ScanNeeds& needs = scan->needs;
    // The channel session.
    needs.opened_video_id = [this] { return session->own_state().current_video_id; };
    needs.workspace_profile_id = [this] { return session->own_state().active_workspace_profile_id; };
    needs.browser_authorized = [this] { return session->own_state().browser_authorized; };
    needs.browser_worker_ready = [this] { return session->started_browser_worker() != nullptr; };
    needs.submit_to_browser = [this](const QString& command, const Json& payload) { session->submit_to_browser(command, payload); };
    needs.schedule_profile_save = [this] { session->_schedule_workspace_profile_save(); };
    connect(scan.get(), &ScanController::video_loading_finished, this, [this] { session->offer_video_opening(); });
    // The run.
    needs.single_run_going = [this] { return run->automation_running(); };
    needs.queue_run_going = [this] { return run->video_batch_running(); };
    needs.language_selection_line_present = [this] { return run->language_selection_line_built(); };
    needs.show_language_choice_line = [this](const QString& shown_text, const QString& tooltip) {
        run->show_language_selection_line(shown_text, tooltip);
    };
    needs.lock_language_choice_button = [this](bool locked) { run->lock_language_choice(locked); };
    needs.show_scanned_title = [this](const QString& title) { run->show_original_title(title); };
    needs.show_scan_summary_line = [this](const QString& source_template, const QVariantHash& values) {
        run->show_scan_summary(source_template, values);
    };
    needs.bring_scanned_video_into_view = [this] { run->bring_scanned_video_into_view(); };
    needs.source_srt_status = [this] { return run->srt_status_line(); };
    needs.show_source_srt_status = [this](const QString& text) { run->show_srt_status(text); };
    needs.show_source_srt_status_formatted = [this](const QString& source_template, const QVariantHash& values) {
        run->show_srt_status_formatted(source_template, values);
    };
    needs.lock_source_srt_button = [this](const QString& kind) { run->lock_srt_transfer_button(kind); };
    connect(scan.get(), &ScanController::batch_video_scanned, this,
            [this](const QString& video_id) { run->_handle_video_batch_scan_ready(video_id); });
    // The shell.
    needs.window_busy = [this] { return ui_busy(); };
    // Routing.
    needs.title_provider = [this] { return routing->_title_translation_provider(); };
    needs.description_provider = [this] { return routing->_description_translation_provider(); };
    needs.phase_language_rules = [this] { return routing->_effective_phase_language_rules(); };
    needs.hold_language_rows_steady = [this] {
        return std::shared_ptr<void>(new LanguageRules::SteadyRows(routing->steady_language_rows()));
    };
    needs.run_buttons_follow_verdict = [this] { routing->_refresh_translation_action_buttons(); };
    needs.excluded_rows_shown = [this] { return routing->excluded_languages_shown(); };
    needs.provider_panel_refreshes = [this] { return routing->_translation_provider_ui_refreshes(); };
    connect(scan.get(), &ScanController::source_srt_status_shown, this, [this] { routing->_refresh_translation_provider_ui(); });
    connect(scan.get(), &ScanController::language_presets_requested, this,
            [this] { routing->_open_language_selection_dialog(); });
    // Routing, for the language table.
    needs.store_phase_language_rules = [this](const Json& rules) { routing->_persist_phase_language_rules(rules); };
    needs.language_choices = [this] { return &routing->_language_selection_choices(); };
    needs.language_choice_codes = [this] { return &routing->_language_selection_codes(); };
    // The window.
    needs.opened_video_title = [this] { return session->own_state().current_video_title; };
    needs.keep_opened_video_title = [this](const QString& title) { session->keep_opened_video_title(title); };
    needs.refresh_guidance = [this] { _refresh_easy_guidance(); };
}

}  // namespace vorlenta
