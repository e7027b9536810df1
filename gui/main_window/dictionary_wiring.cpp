// What the dictionary controller answers its card and assistant from the other areas of the window:
// the selected videos and the profile save (channel), the metadata routes and the action buttons
// (routing), the OpenAI key, its costs and clients (keys), the browser worker (channel). Beside the
// window, which knows every area, so that the dictionary folder includes none of them.

#include "core/providers/openai/openai_translation.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"

namespace vorlenta {

std::vector<VideoItem> DictionaryController::selected_videos_for_batch() const {
    return main_window().session->_selected_videos_for_batch();
}

void DictionaryController::schedule_workspace_profile_save() { main_window().session->_schedule_workspace_profile_save(); }

std::optional<std::pair<QString, QString>> DictionaryController::metadata_providers() const {
    const MainWindow& w = main_window();
    if (!w.ui.title_provider_combo || !w.ui.description_provider_combo) return std::nullopt;
    return std::make_pair(w.routing->_title_translation_provider(), w.routing->_description_translation_provider());
}

void DictionaryController::refresh_translation_action_buttons() { main_window().routing->_refresh_translation_action_buttons(); }

void DictionaryController::open_openai_key_setup(bool force, const QString& reason_text) {
    main_window().keys->_open_openai_key_setup(force, reason_text);
}

double DictionaryController::openai_today_cost() { return main_window().keys->_openai_today_cost(); }

std::unique_ptr<openai::OpenAITranslationClient> DictionaryController::new_openai_client(
    const QString& api_key, std::function<void(const QString&)> log) {
    return main_window().keys->_new_openai_client(api_key, std::move(log));
}

DictionaryScanPort* DictionaryController::ensure_browser_worker() {
    main_window().session->_ensure_browser_worker();
    return browser_worker();
}

}  // namespace vorlenta
