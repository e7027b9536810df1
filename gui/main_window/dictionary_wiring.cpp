// What the dictionary controller needs of the other areas of the window: the active profile, the
// loaded and chosen videos, the profile save and the browser worker (channel), whether a run goes
// (run), the metadata routes and the action buttons (routing), the OpenAI key dialog, its costs and
// clients (keys). Beside the window, which knows every area, so that the dictionary folder includes
// none of them.

#include "core/providers/openai/openai_translation.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/run/run_controller.h"

namespace vorlenta {

void MainWindow::wire_dictionary() {
    DictionaryNeeds& needs = dictionary->needs;
    needs.profile_id = [this] { return session->own_state().active_workspace_profile_id; };
    needs.loaded_video_count = [this] { return static_cast<int>(session->own_state().videos.size()); };
    needs.chosen_videos = [this] { return session->_selected_videos_for_batch(); };
    needs.save_profile_soon = [this] { session->_schedule_workspace_profile_save(); };
    needs.browser_authorized = [this] { return session->own_state().browser_authorized; };
    needs.browser_worker = [this] { return session->own_state().browser_worker.data(); };
    needs.start_browser_worker = [this] { session->_ensure_browser_worker(); };
    needs.single_run_going = [this] { return run->automation_running(); };
    needs.queue_run_going = [this] { return run->video_batch_running(); };
    needs.window_busy = [this] { return ui_busy(); };
    needs.metadata_providers = [this] { return routing->metadata_providers(); };
    needs.refresh_run_buttons = [this] { routing->_refresh_translation_action_buttons(); };
    needs.ask_for_openai_key = [this](bool force, const QString& reason_text) {
        keys->_open_openai_key_setup(force, reason_text);
    };
    needs.openai_cost_today = [this] { return keys->_openai_today_cost(); };
    needs.openai_client = [this](const QString& api_key, std::function<void(const QString&)> log) {
        return keys->_new_openai_client(api_key, std::move(log));
    };
    needs.log_from_any_thread = [this](const QString& message) { Q_EMIT background_log(message); };
}

}  // namespace vorlenta
