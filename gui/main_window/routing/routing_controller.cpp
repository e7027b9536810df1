/*
 * Passes calls from the window and the routing panels on to the collaborators that do the work:
 * routing_settings, language_rules and routing_help. The way back runs through two adapter
 * classes, which turn a collaborator's question into a call on the controller or into an ask() on
 * one of its needs. Requests for key, channel and scan data leave through those needs. The combos
 * and check boxes sit in widgets_, whose pointers are null until the panels are built and again
 * after forget_widgets(), so the accessors here test them first. Handlers that store a setting do
 * so before they ask for a profile save or a button refresh.
 */
#include "gui/main_window/routing/routing_controller.h"

#include <QHash>
#include <QSignalBlocker>

#include <stdexcept>

#include "core/base/text_utils.h"
#include "core/settings/settings.h"
#include "gui/dialogs/widget_helpers.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/model_info_spec.h"
#include "gui/main_window/setting_values.h"
#include "gui/main_window/window_services.h"

namespace vorlenta {

namespace {

// The language rules' calls: the routing controller's own, and the channel, keys and scan areas'
// through its needs.
class ControllerLanguageRulesCalls final : public LanguageRulesCalls {
public:
    // Keeps the reference and calls nothing on it. The controller makes this object from a member
    // initializer, passing *this while it is still being constructed, so a call made here could
    // reach members that do not exist yet.
    explicit ControllerLanguageRulesCalls(RoutingController& routing) : routing_(routing) {}
    // Goes through the controller's virtual method although that method leads back to
    // language_rules, so an override in a derived controller is respected. The LanguageRules
    // method behind it must therefore not obtain its answer from this same call, or the two would
    // call each other without end.
    selection::PhaseRules effective_phase_language_rules() const override {
        return routing_._effective_phase_language_rules();
    }
    const std::vector<Json>& language_selection_choices() const override {
        return routing_._language_selection_choices();
    }
    void persist_phase_language_rules(const Json& rules) override { routing_._persist_phase_language_rules(rules); }
    // Emits on the controller's behalf: Qt signals are public members, so a helper outside the
    // class can raise them, and listeners connect to the controller alone.
    void language_summary_changed() override { emit routing_.language_summary_changed(); }
    void refresh_translation_action_buttons() override { routing_._refresh_translation_action_buttons(); }
    void language_selection_chosen() override { emit routing_.language_selection_chosen(); }
    void schedule_workspace_profile_save() override { ask(routing_.needs.channel.save_profile_soon); }
    void refresh_video_batch_buttons() override { ask(routing_.needs.channel.refresh_queue_buttons); }
    std::size_t selected_video_count() const override { return ask(routing_.needs.channel.selected_video_count); }
    bool browser_authorized() const override { return ask(routing_.needs.channel.browser_authorized); }
    QString current_video_title() const override { return ask(routing_.needs.channel.current_video_title); }
    bool single_language_test_ticked() const override { return routing_.single_language_test_ticked(); }
    QSet<QString> missing_required_provider_keys() const override {
        return ask(routing_.needs.keys.missing_required_provider_keys);
    }
    bool scan_loading() const override { return ask(routing_.needs.scan_loading); }
    bool translation_scan_safe() const override { return ask(routing_.needs.translation_scan_safe); }
    QString current_source_language() const override { return ask(routing_.needs.current_source_language); }
    QString language_table_mode() const override { return ask(routing_.needs.language_table_mode); }
    // This pointer and the four below are handed on exactly as the scan gives them, null included,
    // so the reader has to test for null before dereferencing.
    const Json* queue_language_rows() const override { return ask(routing_.needs.queue_language_rows); }
    const Json* translation_rows() const override { return ask(routing_.needs.translation_rows); }
    const Json* pending_caption_targets() const override { return ask(routing_.needs.pending_caption_targets); }
    const Json* pending_metadata_targets() const override { return ask(routing_.needs.pending_metadata_targets); }
    const Json* pending_metadata_deferred_targets() const override { return ask(routing_.needs.pending_metadata_deferred_targets); }

private:
    // Not owned: the controller must outlive this object.
    RoutingController& routing_;
};

// The routing settings' calls: the routing controller's own, and the keys and channel areas' through
// its needs.
class ControllerRoutingSettingsCalls final : public RoutingSettingsCalls {
public:
    // Stores the reference without using it, for the same reason as the language rules' adapter:
    // routing_settings is still being initialized when this runs.
    explicit ControllerRoutingSettingsCalls(RoutingController& routing) : routing_(routing) {}
    // The three provider getters make a round trip: routing_settings asks here, the controller's
    // virtual method answers, and by default that method calls routing_settings again. They honour
    // overrides, but the RoutingSettings methods of the same names must not be written in terms of
    // these calls.
    QString title_translation_provider() const override { return routing_._title_translation_provider(); }
    QString description_translation_provider() const override { return routing_._description_translation_provider(); }
    QString subtitle_translation_provider() const override { return routing_._subtitle_translation_provider(); }
    void apply_openai_profile_to_models() override { routing_._apply_openai_profile_to_models(); }
    void refresh_translation_provider_ui() override { routing_._refresh_translation_provider_ui(); }
    // Emits and refreshes nothing itself. Listeners are promised route displays that are already
    // up to date, so the caller has to finish its refreshes before calling this.
    void route_chosen() override { emit routing_.route_chosen(); }
    void refresh_translation_action_buttons() override { routing_._refresh_translation_action_buttons(); }
    void offer_anthropic_setup_if_missing() override { routing_._offer_anthropic_setup_if_missing(); }
    bool has_openai_key() const override { return ask(routing_.needs.keys.has_openai_key); }
    bool has_gemini_key() const override { return ask(routing_.needs.keys.has_gemini_key); }
    QString smart_ai_provider() const override { return ask(routing_.needs.keys.smart_ai_provider); }
    bool smart_uses_claude() const override { return ask(routing_.needs.keys.smart_uses_claude); }
    bool english_master_uses_claude() const override { return ask(routing_.needs.keys.english_master_uses_claude); }
    void schedule_workspace_profile_save() override { ask(routing_.needs.channel.save_profile_soon); }

private:
    RoutingController& routing_;
};

}  // namespace

// The adapter class is local to this source file, so this factory is how the header's member
// initializer obtains one, seeing just the interface. The caller owns the result.
std::unique_ptr<RoutingSettingsCalls> controller_routing_settings_calls(RoutingController& routing) {
    return std::make_unique<ControllerRoutingSettingsCalls>(routing);
}

std::unique_ptr<LanguageRulesCalls> controller_language_rules_calls(RoutingController& routing) {
    return std::make_unique<ControllerLanguageRulesCalls>(routing);
}

void RoutingController::_set_combo_data(QComboBox* combo, const QString& value) { widgets::set_combo_data(combo, value); }

// Reads as unticked while the box does not exist, so callers need no check of their own.
bool RoutingController::single_language_test_ticked() const {
    return widgets_.safe_single_test_check && widgets_.safe_single_test_check->isChecked();
}

// Changes whether the box can be clicked, not its tick: a ticked box that is disabled still makes
// single_language_test_ticked() return true.
void RoutingController::set_single_language_test_enabled(bool enabled) {
    if (widgets_.safe_single_test_check) widgets_.safe_single_test_check->setEnabled(enabled);
}

bool RoutingController::excluded_languages_shown() const {
    return widgets_.show_excluded_languages_check && widgets_.show_excluded_languages_check->isChecked();
}

bool RoutingController::has_field_provider_combos() const {
    return widgets_.title_provider_combo && widgets_.description_provider_combo;
}

// Gives both routes or none: with the title combo built and the description combo still missing,
// the result is empty, not a half-filled pair. The values come from the virtual getters and not
// straight from the combos.
std::optional<std::pair<QString, QString>> RoutingController::metadata_providers() const {
    if (!has_field_provider_combos()) return std::nullopt;
    return std::make_pair(_title_translation_provider(), _description_translation_provider());
}

// The order matters: the profile's models are put in the combos first, so the refresh that follows
// in the keys area runs with the combos already filled.
void RoutingController::show_routes_after_build() {
    _apply_openai_profile_to_models();
    _refresh_translation_provider_ui();
}

// Returns the item's data, not its visible label. An empty string can mean that the combo is not
// built or that no item is selected, since an invalid QVariant converts to an empty string.
QString RoutingController::smart_ai_provider_choice() const {
    return widgets_.smart_ai_provider_combo ? widgets_.smart_ai_provider_combo->currentData().toString() : QString();
}

QString RoutingController::bridge_mode_choice() const {
    return widgets_.english_bridge_combo ? widgets_.english_bridge_combo->currentData().toString() : QString();
}

QString RoutingController::_title_translation_provider() const { return routing_settings._title_translation_provider(); }
QString RoutingController::_description_translation_provider() const {
    return routing_settings._description_translation_provider();
}
QString RoutingController::_subtitle_translation_provider() const { return routing_settings._subtitle_translation_provider(); }
bool RoutingController::_uses_openai_for_metadata() const { return routing_settings._uses_openai_for_metadata(); }
bool RoutingController::_uses_gemini_for_metadata() const { return routing_settings._uses_gemini_for_metadata(); }
bool RoutingController::_uses_openai_for_subtitles() const { return routing_settings._uses_openai_for_subtitles(); }
bool RoutingController::_uses_api_for_subtitles() const { return routing_settings._uses_api_for_subtitles(); }
ModelInfoSpec RoutingController::_smart_model_info_spec(const QString& role) const {
    return routing_settings._smart_model_info_spec(role);
}

void RoutingController::_apply_openai_profile_to_models() { routing_settings._apply_openai_profile_to_models(); }
// The index that a combo's signal carries is dropped in this group of slots. The handlers in
// routing_settings take no argument and have access to the widgets, which were passed to them at
// construction.
void RoutingController::_openai_profile_changed(int) { routing_settings._openai_profile_changed(); }
void RoutingController::_component_provider_changed(int) { routing_settings._component_provider_changed(); }
void RoutingController::_openai_model_changed(int) { routing_settings._openai_model_changed(); }
void RoutingController::_gemini_model_changed(int) { routing_settings._gemini_model_changed(); }
void RoutingController::_smart_routing_settings_changed(int) { routing_settings._smart_routing_settings_changed(); }
void RoutingController::_smart_ai_provider_changed(int) { routing_settings._smart_ai_provider_changed(); }

// The value is stored before the save is requested, so a save that reads the settings finds the
// new one. No button is refreshed here; an option that affects the buttons belongs in
// _translation_option_changed.
void RoutingController::_profiled_setting_changed(const QString& setting_key, const Json& value) {
    services.settings->set(setting_key, value);
    ask(needs.channel.save_profile_soon);
}

// Ticking an option stores true, requests the profile save, then refreshes the action buttons and
// the queue buttons. Both refreshes come after the store, because run earlier they could still
// work from the old setting.
void RoutingController::_translation_option_changed(const QString& setting_key, bool checked) {
    services.settings->set(setting_key, checked);
    ask(needs.channel.save_profile_soon);
    _refresh_translation_action_buttons();
    ask(needs.channel.refresh_queue_buttons);
}

selection::SelectionRule RoutingController::_effective_language_selection_rule() const {
    return language_rules._effective_language_selection_rule();
}
selection::PhaseRules RoutingController::_effective_phase_language_rules() const {
    return language_rules._effective_phase_language_rules();
}
bool RoutingController::_phase_language_allowed(const Json& code, const QString& phase) const {
    return language_rules._phase_language_allowed(code, phase);
}
// Hands out a reference to the collaborator's own list, so copy it if it is needed beyond a change
// of the displayed rows.
const std::vector<Json>& RoutingController::_language_selection_choices() const { return language_rules._language_selection_choices(); }
const QStringList& RoutingController::_language_selection_codes() const { return language_rules._language_selection_codes(); }
void RoutingController::_persist_phase_language_rules(const Json& rules) { language_rules._persist_phase_language_rules(rules); }
void RoutingController::_open_language_selection_dialog() { language_rules._open_language_selection_dialog(); }
// Called both from outside and by the two collaborators through their adapters, so an override
// here also sees the refreshes they start.
void RoutingController::_refresh_translation_action_buttons() { language_rules._refresh_translation_action_buttons(); }
AutomationPlan RoutingController::_selected_workflow_plan() const { return language_rules._selected_workflow_plan(); }

// The readiness display and the key rows (the keys area's), and the language table.
void RoutingController::_refresh_translation_provider_ui() { ask(needs.keys.refresh_key_readiness); }
// Compare two readings to learn whether a refresh began in between: 4 before and 5 after means one
// did, though not that it has finished.
std::uint64_t RoutingController::_translation_provider_ui_refreshes() const {
    return ask(needs.keys.key_readiness_refreshes);
}
void RoutingController::_refresh_anthropic_key_status() { ask(needs.keys.refresh_claude_key_status); }
namespace {

// The member holding each route slot's combo; a slot left out fails the build (-Wswitch).
i18n::QComboBox* RoutingWidgets::*route_combo_member(ModelRoute route) {
    using W = RoutingWidgets;
    // Keep this switch without a default label, since a default would silence the compiler's
    // warning about a missing slot. The result is a pointer to a member, so no widgets object is
    // needed until route_combo applies it.
    switch (route) {
        case ModelRoute::openai_title: return &W::openai_title_model_combo;
        case ModelRoute::openai_description: return &W::openai_description_model_combo;
        case ModelRoute::openai_subtitle: return &W::openai_subtitle_model_combo;
        case ModelRoute::anthropic_title: return &W::anthropic_title_model_combo;
        case ModelRoute::anthropic_description: return &W::anthropic_description_model_combo;
        case ModelRoute::anthropic_subtitle: return &W::anthropic_subtitle_model_combo;
        case ModelRoute::gemini: return &W::gemini_model_combo;
        case ModelRoute::smart_premium: return &W::smart_premium_model_combo;
        case ModelRoute::smart_reach: return &W::smart_reach_model_combo;
        case ModelRoute::smart_fallback: return &W::smart_fallback_model_combo;
        case ModelRoute::anthropic_smart_premium: return &W::anthropic_smart_premium_model_combo;
        case ModelRoute::anthropic_smart_reach: return &W::anthropic_smart_reach_model_combo;
        case ModelRoute::anthropic_smart_fallback: return &W::anthropic_smart_fallback_model_combo;
        // This slot's combo holds a mode, not a model id; the bridge's models are in the two slots
        // below. Code that loops over routes and expects model ids has to treat it separately.
        case ModelRoute::english_bridge_mode: return &W::english_bridge_combo;
        case ModelRoute::english_bridge: return &W::english_bridge_model_combo;
        case ModelRoute::anthropic_bridge: return &W::anthropic_bridge_model_combo;
    }
    // Reached when the value matches no enumerator, for example after a cast from an unchecked
    // integer.
    throw std::invalid_argument("unknown model route");
}

}  // namespace

// Applies the member pointer to this controller's widgets. A known route gives null before its
// combo is built, while an unknown route value throws.
i18n::QComboBox* RoutingController::route_combo(ModelRoute route) const { return widgets_.*route_combo_member(route); }
// Keeps two cases apart: no value means the combo does not exist, and an empty string means it
// exists but has no selected data. The text is returned untrimmed, unlike in shown_claude_model.
std::optional<QString> RoutingController::chosen_model(ModelRoute route) const {
    if (const i18n::QComboBox* combo = route_combo(route)) return combo->currentData().toString();
    return std::nullopt;
}
// Gives null for other providers' routes even when their combos exist, which keeps the Claude
// methods below from reading or refilling an OpenAI or Gemini combo.
i18n::QComboBox* RoutingController::claude_model_combo(ModelRoute route) const {
    return is_claude_route(route) ? route_combo(route) : nullptr;
}
std::optional<QString> RoutingController::shown_claude_model(ModelRoute route) const {
    if (const i18n::QComboBox* combo = claude_model_combo(route)) return strip(combo->currentData().toString());
    return std::nullopt;
}
bool RoutingController::offer_claude_models(ModelRoute route, const std::vector<anthropic::AnthropicModelInfo>& choices,
                                            const QString& selected) {
    i18n::QComboBox* combo = claude_model_combo(route);
    if (!combo) return false;
    // Must come before clear(): clearing and refilling move the current index, and each move would
    // otherwise signal a change as if the user had picked a model. Signals resume when the blocker
    // goes out of scope at the return.
    const QSignalBlocker blocker(combo);
    combo->clear();
    // Model labels and ids are shown as they are.
    for (const anthropic::AnthropicModelInfo& info : choices) combo->::QComboBox::addItem(info.label(), info.id);
    // With choices A and B and a valid selected id C, the list becomes A, B, C and C is then
    // selected. If C is not a valid id it is not added, and the next call finds no match and
    // leaves the selection the refill produced. The qualified call uses Qt's own addItem instead
    // of the i18n class's.
    if (combo->findData(selected) < 0 && anthropic::is_valid_model_id(selected)) combo->::QComboBox::addItem(selected, selected);
    widgets::set_combo_data(combo, selected);
    // True says that the combo was there and was refilled, not that `selected` is now the current
    // item.
    return true;
}
void RoutingController::_save_openai_api_key() { ask(needs.keys.save_typed_openai_key); }
void RoutingController::_test_openai_api() { ask(needs.keys.check_openai_key); }
// Also reached from routing_settings through its adapter, so the offer can follow a route change
// as well as a direct call.
void RoutingController::_offer_anthropic_setup_if_missing() { ask(needs.keys.offer_claude_key_setup_if_missing); }
QString RoutingController::_selected_easy_mode_info() const { return routing_help._selected_easy_mode_info(); }
QString RoutingController::_selected_subtitle_mode_info() const { return routing_help._selected_subtitle_mode_info(); }
QString RoutingController::_selected_metadata_provider_info(const QString& component) const {
    return routing_help._selected_metadata_provider_info(component);
}
// Reduces the route to what the help text needs: whether it is a Claude route, and its current
// choice. A combo that is not built is passed as an empty string, so routing_help cannot tell it
// from a combo without a selection.
QString RoutingController::_selected_model_info(const QString& role, ModelRoute route, const QString& setting_key,
                                                const QString& default_model) const {
    return routing_help._selected_model_info(role, is_claude_route(route), chosen_model(route).value_or(QString()),
                                             setting_key, default_model);
}
QString RoutingController::_selected_english_bridge_info() const { return routing_help._selected_english_bridge_info(); }
QString RoutingController::_smart_ai_provider_info() const { return routing_help._smart_ai_provider_info(); }
QString RoutingController::_easy_profile_compact_explanation() const { return routing_help._easy_profile_compact_explanation(); }
QString RoutingController::_easy_profile_explanation() const { return routing_help._easy_profile_explanation(); }

}  // namespace vorlenta
