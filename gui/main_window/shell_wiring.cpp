// What the shell (guidance, footer, busy display, support, language switch, layout) reads of the other
// areas and sets off there: the channel session, the scan, the run, the routing and the keys. Beside
// the window, which knows every area, so that the shell folder includes none of them. Each need looks
// its controller up when it is called: a test may have put a scripted one in its place.

#include <QTimer>

#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/guidance_facts.h"
#include "gui/main_window/shell/support.h"
#include "gui/main_window/shell/window_shell.h"
#include "gui/main_window/shell/shell_needs.h"

namespace vorlenta {

namespace {

// Facts that the run, the scan and the channel session each fill their own part of, in that order.
template <typename Facts>
Facts area_facts(const MainWindow& w) {
    Facts facts;
    w.run->add_facts(facts);
    w.scan->add_facts(facts);
    w.session->add_facts(facts);
    return facts;
}

void fill_fact_needs(MainWindow& w, ShellNeeds& needs) {
    needs.work_facts = [&w] { return area_facts<WorkFacts>(w); };
    needs.guidance_facts = [&w] { return area_facts<GuidanceFacts>(w); };
    needs.missing_key_facts = [&w](GuidanceInputs& in) { w.keys->add_guidance_key_facts(in); };
    needs.start_button_out_of_view = [&w] { return w.run->start_button_out_of_view(); };
    needs.channel_target_view = [&w](GuidanceTarget target) { return w.session->guidance_target_view(target); };
    needs.run_target_view = [&w](GuidanceTarget target) { return w.run->guidance_target_view(target); };
    needs.run_stage_text = [&w] { return w.run->stage_text(); };
    needs.run_steps_done = [&w] { return w.run->steps_done(); };
    needs.selected_video_count = [&w] { return static_cast<int>(w.session->_selected_videos_for_batch().size()); };
    needs.show_missing_key_entry = [&w] { w.keys->show_missing_key_entry(); };
    needs.fit_translation_panes = [&w] { w.run->fit_translation_panes(); };
    needs.translation_splitter_state = [&w] { return w.run->translation_splitter_state(); };
    needs.restore_translation_splitter = [&w](const QByteArray& stored, const QList<int>& defaults) {
        w.run->restore_translation_splitter(stored, defaults);
    };
}

void fill_run_clock_needs(MainWindow& w, ShellNeeds& needs) {
    needs.keep_run_pause_clock = [&w](std::optional<double> paused_at, double paused_seconds) {
        w.run->keep_pause_clock(paused_at, paused_seconds);
    };
    needs.activity_spinner_frame = [&w] { return w.run->next_activity_frame(); };
    needs.note_run_progress = [&w](const QString& note, double at) { w.run->note_progress(note, at); };
}

void fill_command_needs(MainWindow& w, ShellNeeds& needs) {
    needs.toggle_run_pause = [&w] { w.run->toggle_automation_pause(); };
    needs.stop_run = [&w] { w.run->stop_current_work(); };
    needs.open_first_chosen_video = [&w] { w.session->open_first_chosen_video(); };
    needs.show_queue_settings = [&w](int count) {
        w.run->show_queue_settings_lines(count);
        w.routing->_refresh_translation_action_buttons();
    };
    needs.mark_guidance_target = [&w](GuidanceTarget target) {
        w.session->mark_guidance_target(target);
        w.run->mark_guidance_target(target);
    };
    needs.press_guidance_target = [&w](GuidanceTarget target) {
        w.session->press_guidance_target(target);
        w.run->press_guidance_target(target);
    };
    needs.finish_area_build = [&w] { w.routing->show_routes_after_build(); };
}

void fill_display_needs(MainWindow& w, ShellNeeds& needs) {
    needs.busy_changed = [&w] { w.routing->_refresh_translation_action_buttons(); };
    needs.show_busy_frames = [&w] {
        w.session->show_busy_frame();
        w.run->show_video_activity_frame();
        w.scan->show_activity_frame();
    };
    needs.show_busy_text = [&w](const QString& markup) {
        w.session->show_busy_markup(markup);
        w.run->show_video_activity_markup(markup);
        w.scan->show_activity_markup(markup);
    };
    needs.hide_busy_frames = [&w](bool run_going) {
        w.session->hide_busy_frame();
        w.run->hide_video_activity_frame();
        w.scan->set_activity_frame_shown(run_going);
    };
    needs.show_translation_activity_idle = [&w](const QString& title, bool hide) { w.scan->show_idle_activity_frame(title, hide); };
    needs.show_translation_activity_running = [&w](const QString& title, const QString& markup, int total_steps) {
        w.scan->show_run_activity_frame(title, markup, total_steps, w.run->steps_done());
    };
    needs.fit_mode_explanation = [&w] { w.run->fit_profile_explanation(); };
    needs.show_connection_status = [&w](const QString& markup_template, const QVariantHash& values) {
        w.session->show_browser_status(markup_template, values);
    };
    needs.browser_error_settled = [&w](const QString& message) { return w.session->settle_browser_error(message); };
}

void fill_language_needs(MainWindow& w, ShellNeeds& needs) {
    needs.retranslate_before_announcement = [&w] { w.session->retranslate_video_lists(); };
    needs.refresh_after_language = [&w] {
        w.scan->_refresh_srt_source_status();
        w.session->show_profile_choices_again();
        w.run->_restore_translation_setup_header();
        w.routing->_refresh_translation_provider_ui();
        w.routing->_refresh_translation_action_buttons();
    };
    needs.retranslate_language_cells = [&w] { w.scan->_retranslate_language_status_cells(); };
    needs.announce_interface_language = [&w] { emit w.interface_language_applied(); };
}

}  // namespace

void MainWindow::wire_shell() {
    ShellNeeds& needs = shell->needs;
    fill_fact_needs(*this, needs);
    fill_run_clock_needs(*this, needs);
    fill_command_needs(*this, needs);
    fill_display_needs(*this, needs);
    fill_language_needs(*this, needs);
    needs.end_operation_after_error = [this](const QString& note) { run->end_running_operation(note); };
}

}  // namespace vorlenta
