// What the keys controller asks of the other areas of the window, and who follows what it announces:
// the routing (the chosen routes, the routing combos' choices, the routing refreshes), the channel (the
// profile combo and save, the queue buttons, the selected videos, the source language, the browser
// worker, the active profile, the browser's sign-in and the open video), the run (the ticked phases)
// and the window's translation tab; and the keys' usage events and client log lines reach the window.
// Beside the window, which knows every area, so that the keys folder includes none of them. Each need
// looks the controller up when called: tests put their own controllers in place.

#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/dictionary/dictionary_controller.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/scan/scan_controller.h"

namespace vorlenta {

namespace {

void fill_routing_needs(MainWindow& w, KeysController::RoutingNeeds& needs) {
    needs.title_provider = [&w] { return w.routing->_title_translation_provider(); };
    needs.description_provider = [&w] { return w.routing->_description_translation_provider(); };
    needs.subtitle_provider = [&w] { return w.routing->_subtitle_translation_provider(); };
    needs.uses_openai_for_metadata = [&w] { return w.routing->_uses_openai_for_metadata(); };
    needs.uses_openai_for_subtitles = [&w] { return w.routing->_uses_openai_for_subtitles(); };
    needs.easy_profile_compact_explanation = [&w] { return w.routing->_easy_profile_compact_explanation(); };
    needs.easy_profile_explanation = [&w] { return w.routing->_easy_profile_explanation(); };
    needs.smart_ai_provider_choice = [&w] { return w.routing->smart_ai_provider_choice(); };
    needs.bridge_mode_choice = [&w] { return w.routing->bridge_mode_choice(); };
    needs.refresh_route_readiness = [&w] { w.routing->_refresh_translation_provider_ui(); };
    needs.refresh_start_controls = [&w] { w.routing->_refresh_translation_action_buttons(); };
    needs.show_route_controls = [&w](const RouteKeyFacts& facts) { w.routing->show_route_controls(facts); };
    needs.show_srt_route_note = [&w] { w.routing->show_srt_route_note(); };
    needs.chosen_openai_description_model = [&w] { return w.routing->chosen_model(ModelRoute::openai_description); };
    needs.chosen_gemini_model = [&w] { return w.routing->chosen_model(ModelRoute::gemini); };
    needs.shown_claude_model = [&w](ModelRoute route) { return w.routing->shown_claude_model(route); };
    needs.offer_claude_models = [&w](ModelRoute route, const std::vector<anthropic::AnthropicModelInfo>& choices,
                                     const QString& selected) { w.routing->offer_claude_models(route, choices, selected); };
}

void fill_channel_needs(MainWindow& w, KeysController::ChannelNeeds& needs) {
    needs.refill_profile_choices = [&w] { w.session->show_profile_choices_again(); };
    needs.save_profile_soon = [&w] { w.session->_schedule_workspace_profile_save(); };
    needs.refresh_queue_buttons = [&w] { w.session->_refresh_video_batch_buttons(); };
    needs.allow_profile_editing = [&w](bool allowed) { w.session->set_profile_editing_enabled(allowed); };
    needs.several_videos_selected = [&w] { return w.session->_selected_videos_for_batch().size() > 1; };
    needs.current_source_language = [&w] { return w.scan->current_source_language(); };
    needs.started_browser_worker = [&w] { return w.session->started_browser_worker(); };
    needs.active_workspace_profile_id = [&w] { return w.session->own_state().active_workspace_profile_id; };
    needs.browser_authorized = [&w] { return w.session->own_state().browser_authorized; };
    needs.current_video_id = [&w] { return w.session->own_state().current_video_id; };
}

void fill_run_needs(MainWindow& w, KeysController::RunNeeds& needs) {
    needs.metadata_ticked = [&w] { return w.run->metadata_ticked(); };
    needs.captions_ticked = [&w] { return w.run->captions_ticked(); };
    needs.run_in_progress = [&w] { return w.run->run_in_progress(); };
    needs.automation_running = [&w] { return w.run->automation_running(); };
}

void fill_run_settings_needs(MainWindow& w, RunSettingsNeeds& needs) {
    needs.run_in_progress = [&w] { return w.run->run_in_progress(); };
    needs.enable_translation_profile_choice = [&w](bool enabled) { w.run->enable_translation_profile_choice(enabled); };
    needs.enable_subtitle_route_choice = [&w](bool enabled) { w.run->enable_subtitle_route_choice(enabled); };
    needs.profile_explanation_built = [&w] { return w.run->profile_explanation_built(); };
    needs.show_profile_explanation = [&w](const QString& text, const QString& tooltip) {
        w.run->show_profile_explanation(text, tooltip);
    };
    needs.show_source_srt_group = [&w](bool visible) { w.run->show_source_srt_group(visible); };
    needs.source_srt_buttons_built = [&w] { return w.run->source_srt_buttons_built(); };
    needs.enable_source_srt_buttons = [&w](bool import_enabled, bool download_enabled, bool upload_enabled) {
        w.run->enable_source_srt_buttons(import_enabled, download_enabled, upload_enabled);
    };
    needs.fit_advanced_settings_button = [&w] { w.run->fit_advanced_settings_button(); };
    needs.show_claude_billing_button = [&w](bool visible) { w.run->show_claude_billing_button(visible); };
    needs.show_idle_setup_header = [&w] { w.run->show_idle_setup_header(); };
    needs.restore_setup_header = [&w] { w.run->_restore_translation_setup_header(); };
    needs.readiness_line_built = [&w] { return w.run->readiness_line_built(); };
    needs.show_readiness_line = [&w](const QString& text, ReadinessTone tone) { w.run->show_readiness_line(text, tone); };
    needs.key_card_built = [&w] { return w.run->key_card_built(); };
    needs.show_key_card = [&w](bool shown) { return w.run->show_key_card(shown); };
    needs.show_key_card_texts = [&w](const QVariant& reason, const QString& title, const QString& button_text,
                                     bool button_enabled) {
        w.run->show_key_card_texts(reason, title, button_text, button_enabled);
    };
    needs.guide_to_key_card = [&w] { return w.run->guide_to_key_card(); };
    needs.bring_key_card_into_view = [&w](bool whole_window) { w.run->bring_key_card_into_view(whole_window); };
    needs.usage_line_built = [&w] { return w.run->usage_line_built(); };
    needs.show_usage_line = [&w](const QString& text) { w.run->show_usage_line(text); };
    needs.run_settings_built = [&w] { return w.run->run_settings_built(); };
}

}  // namespace

void MainWindow::wire_keys() {
    fill_routing_needs(*this, keys->needs.routing);
    fill_channel_needs(*this, keys->needs.channel);
    fill_run_needs(*this, keys->needs.run);
    keys->needs.dictionary.take_assistant_key_wait = [this] { return dictionary->take_assistant_key_wait(); };
    keys->needs.dictionary.open_assistant = [this] { dictionary->_open_dictionary_ai_assistant(); };
    // The dictionary's cards are locked and unlocked with the other translation controls.
    connect(keys.get(), &KeysController::translation_controls_refreshed, this,
            [this](bool enabled) { dictionary->set_controls_enabled(enabled); });
    fill_run_settings_needs(*this, keys->needs.run.settings);
    // Asked of scan.
    keys->needs.scan_loading = [this] { return scan->scan_loading(); };
    // The translation tab is the workspace tabs' second page.
    keys->needs.translation_tab.show_translation_tab = [this] { show_tab_page(1); };
    // Usage events come on the requesting thread, log lines on the client's: both reach the window's
    // GUI thread queued.
    connect(keys.get(), &KeysController::openai_usage_event, this,
            guard_slot([this](const UsageEvent& event) { keys->_record_openai_usage(event); }));
    connect(keys.get(), &KeysController::background_log, this, guard_slot([this](const QString& message) { log(message); }));
}

}  // namespace vorlenta
