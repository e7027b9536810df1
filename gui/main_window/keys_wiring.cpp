// What the keys controller asks of the other areas of the window, and who follows what it announces:
// the routing (the chosen routes, the routing combos' choices, the routing refreshes), the channel (the
// profile combo and save, the queue buttons, the selected videos, the source language, the browser
// worker) and the run (the ticked phases). Beside the window, which knows every area, so that the keys
// folder includes none of them. Each need looks the controller up when called: tests put their own
// controllers in place.

#include <QComboBox>

#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/scan/scan_controller.h"

namespace vorlenta {

namespace {

QString combo_choice(const QComboBox* combo) { return combo ? combo->currentData().toString() : QString(); }

void fill_routing_needs(MainWindow& w, KeysController::RoutingNeeds& needs) {
    needs.title_provider = [&w] { return w.routing->_title_translation_provider(); };
    needs.description_provider = [&w] { return w.routing->_description_translation_provider(); };
    needs.subtitle_provider = [&w] { return w.routing->_subtitle_translation_provider(); };
    needs.uses_openai_for_metadata = [&w] { return w.routing->_uses_openai_for_metadata(); };
    needs.uses_openai_for_subtitles = [&w] { return w.routing->_uses_openai_for_subtitles(); };
    needs.easy_profile_compact_explanation = [&w] { return w.routing->_easy_profile_compact_explanation(); };
    needs.easy_profile_explanation = [&w] { return w.routing->_easy_profile_explanation(); };
    needs.smart_ai_provider_choice = [&w] { return combo_choice(w.ui.smart_ai_provider_combo); };
    needs.bridge_mode_choice = [&w] { return combo_choice(w.ui.english_bridge_combo); };
    needs.refresh_translation_provider_ui = [&w] { w.routing->_refresh_translation_provider_ui(); };
    needs.refresh_translation_action_buttons = [&w] { w.routing->_refresh_translation_action_buttons(); };
}

void fill_channel_needs(MainWindow& w, KeysController::ChannelNeeds& needs) {
    needs.populate_workspace_profile_combo = [&w] {
        w.session->_populate_workspace_profile_combo(w.state.active_workspace_profile_id);
    };
    needs.schedule_workspace_profile_save = [&w] { w.session->_schedule_workspace_profile_save(); };
    needs.refresh_video_batch_buttons = [&w] { w.session->_refresh_video_batch_buttons(); };
    needs.several_videos_selected = [&w] { return w.ui.video_table && w.session->_selected_videos_for_batch().size() > 1; };
    needs.current_source_language = [&w] { return w.scan->current_source_language(); };
    needs.started_browser_worker = [&w]() -> browser::BrowserWorkerInterface* {
        w.session->_ensure_browser_worker();
        return w.state.browser_worker.data();
    };
}

void fill_run_needs(MainWindow& w, KeysController::RunNeeds& needs) {
    needs.metadata_ticked = [&w] { return w.ui.metadata_check && w.ui.metadata_check->isChecked(); };
    needs.captions_ticked = [&w] { return w.ui.captions_check && w.ui.captions_check->isChecked(); };
    needs.run_in_progress = [&w] { return w.state.automation_running || w.state.video_batch_running; };
    needs.automation_running = [&w] { return w.state.automation_running; };
}

}  // namespace

void MainWindow::wire_keys() {
    fill_routing_needs(*this, keys->needs.routing);
    fill_channel_needs(*this, keys->needs.channel);
    fill_run_needs(*this, keys->needs.run);
    // The dictionary's cards are locked and unlocked with the other translation controls.
    connect(keys.get(), &KeysController::translation_controls_refreshed, this,
            [this](bool enabled) { dictionary->set_controls_enabled(enabled); });
    // Asked of scan.
    keys->needs.scan_loading = [this] { return scan->scan_loading(); };
}

}  // namespace vorlenta
