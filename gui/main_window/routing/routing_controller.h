#pragma once
// Translation routing settings: profiles, per-field providers and models, target-language rules, the
// language table's controls, the start button and the help texts of these choices. The window's entry
// to them: each call goes on to the collaborator that holds it (routing_settings: providers, predicates,
// profiles and their slots; language_rules: the per-phase target-language rules and their dialog, the
// start button and the phase plan; routing_help: the help texts and profile explanations). The
// readiness display and the key rows belong to the keys area, the language table (its modes, queue
// rows, ticks and select-all boxes) to the scan: the calls of them here go there through the needs.
// The collaborators include no controller: what they ask of this controller goes through the calls each
// one is given, made in routing_controller.cpp. What routing asks of the other areas goes through its
// needs, which the window fills (routing_wiring.cpp).

#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/providers/claude/anthropic_translation_models.h"
#include "core/runs/model_routes.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/route_key_facts.h"
#include "gui/main_window/routing/language_rules.h"
#include "gui/main_window/routing/routing_help.h"
#include "gui/main_window/routing/routing_run_needs.h"
#include "gui/main_window/routing/routing_settings.h"
#include "gui/main_window/routing/routing_widgets.h"
#include "gui/main_window/window_controller.h"

class QComboBox;
class QFrame;
class QGridLayout;
class QTableWidgetItem;

namespace vorlenta {

struct BuildContext;
class CollapsibleSection;
struct ModelInfoSpec;

class RoutingController;
// The language rules' calls, each to the routing controller or, through its needs, to another area.
std::unique_ptr<LanguageRulesCalls> controller_language_rules_calls(RoutingController& routing);
// The routing settings' calls, each to the routing controller or, through its needs, to another area.
std::unique_ptr<RoutingSettingsCalls> controller_routing_settings_calls(RoutingController& routing);

class RoutingController : public WindowController {
    Q_OBJECT
public:
    using WindowController::WindowController;

    // What routing asks of the keys area; the window fills these.
    struct KeysNeeds {
        // Which keys are stored, the paid AI of smart routing, and whether Claude serves it and the
        // English master: for the routing's predicates and help texts.
        Need<bool()> has_openai_key{"has_openai_key"};
        Need<bool()> has_gemini_key{"has_gemini_key"};
        Need<QString()> smart_ai_provider{"smart_ai_provider"};
        Need<bool()> smart_uses_claude{"smart_uses_claude"};
        Need<bool()> english_master_uses_claude{"english_master_uses_claude"};
        // The Claude model combos filled with the catalog's choices when the panel is built, and the
        // models the user chose there stored.
        Need<void()> fill_claude_model_choices{"fill_claude_model_choices"};
        Need<void(int index)> store_chosen_claude_models{"store_chosen_claude_models"};
        // The model combo, settings key and default of a stage, for the help of its model row.
        Need<ModelInfoSpec(const QString& component)> stage_model_spec{"stage_model_spec"};
        // The key dialogs the routing's buttons open, and the help text of the Claude row.
        Need<void(bool force, const QString& reason_text)> open_gemini_key_setup{"open_gemini_key_setup"};
        Need<void(bool force, const QString& reason_text)> open_claude_key_setup{"open_claude_key_setup"};
        Need<QString()> claude_help_text{"claude_help_text"};
        // The readiness display and the key rows, which the keys area holds: refreshed after a route
        // choice (and how many refreshes have started), the Claude key line, the OpenAI key typed in
        // saved or checked, and the Claude key dialog offered when a Claude route lacks its key.
        Need<void()> refresh_key_readiness{"refresh_key_readiness"};
        Need<std::uint64_t()> key_readiness_refreshes{"key_readiness_refreshes"};
        Need<void()> refresh_claude_key_status{"refresh_claude_key_status"};
        Need<void()> save_typed_openai_key{"save_typed_openai_key"};
        Need<void()> check_openai_key{"check_openai_key"};
        Need<void()> offer_claude_key_setup_if_missing{"offer_claude_key_setup_if_missing"};
        // The keys the chosen routes need and the stores lack.
        Need<QSet<QString>()> missing_required_provider_keys{"missing_required_provider_keys"};
    };
    // What routing asks of the channel area.
    struct ChannelNeeds {
        // A route choice is kept in the active profile and the queue buttons follow it.
        Need<void()> save_profile_soon{"save_profile_soon"};
        Need<void()> refresh_queue_buttons{"refresh_queue_buttons"};
        // How many videos are selected for the queue; none before the video table is built.
        Need<std::size_t()> selected_video_count{"selected_video_count"};
        // The service browser is signed in; the title of the opened video.
        Need<bool()> browser_authorized{"browser_authorized"};
        Need<QString()> current_video_title{"current_video_title"};
    };
    struct Needs {
        KeysNeeds keys;
        ChannelNeeds channel;
        // ----- Asked of run -----
        RoutingRunNeeds run;
        // ----- Asked of scan -----
        Need<bool()> scan_loading{"scan_loading"};
        Need<bool()> translation_scan_safe{"translation_scan_safe"};
        Need<QString()> current_source_language{"current_source_language"};
        // The language table's mode ("video" or "queue"), its queue rows, the scanned rows and the
        // three pending target lists of the opened video, as the scan holds them (null: no scan).
        Need<QString()> language_table_mode{"language_table_mode"};
        Need<const Json*()> queue_language_rows{"queue_language_rows"};
        Need<const Json*()> translation_rows{"translation_rows"};
        Need<const Json*()> pending_caption_targets{"pending_caption_targets"};
        Need<const Json*()> pending_metadata_targets{"pending_metadata_targets"};
        Need<const Json*()> pending_metadata_deferred_targets{"pending_metadata_deferred_targets"};
    };
    Needs needs;

    // The routing's own widgets (routing_widgets.h), built by its panels.
    using Widgets = RoutingWidgets;
    // What only routing keeps: the language counts of the smart-routing groups, read once by the
    // build ({"premium": n, "reach": n}). Public for tests.
    struct State {
        QMap<QString, int> routing_counts;
    };
    State& own_state() { return state_; }
    const State& own_state() const { return state_; }
    // Lets go of the widgets (the window's widget tree is being destroyed).
    void forget_widgets() { widgets_ = Widgets{}; }

    // ----- What the window and the other areas ask of the routing widgets -----
    // Shows only the route and model rows the chosen routes use, enabled while `keys` says the
    // controls are, with the notes that go with them (route_display.cpp).
    void show_route_controls(const RouteKeyFacts& keys);
    // The note under the subtitle route: shown for an API route, naming Claude or OpenAI.
    void show_srt_route_note();
    // The route and model combos as the settings store holds them now, each with its signals blocked.
    void show_stored_routes();
    // The chosen model (or mode) of a route slot; none before its combo is built.
    std::optional<QString> chosen_model(ModelRoute route) const;
    // The model shown in a Claude route's combo, trimmed; none for a route of another provider and
    // before the combo is built.
    std::optional<QString> shown_claude_model(ModelRoute route) const;
    // Refills a Claude route's combo with the catalog's choices, keeping `selected` (added when it is a
    // valid id the catalog lacks); fires no change handler. False for a route of another provider and
    // before the combo is built.
    bool offer_claude_models(ModelRoute route, const std::vector<anthropic::AnthropicModelInfo>& choices,
                             const QString& selected);
    // The two option boxes of the settings tab, for the profile apply; null before the build.
    // The single-language test and the excluded-languages ticks as the settings store holds them now
    // (after a profile switch or reset), shown with their signals blocked.
    void show_stored_test_choices();
    // The single-language test mode is ticked.
    bool single_language_test_ticked() const;
    // Enables or disables the single-language test box (runs lock it); nothing before the build.
    void set_single_language_test_enabled(bool enabled);
    // The excluded languages are to be shown in the table.
    bool excluded_languages_shown() const;
    // Both field provider combos are built.
    bool has_field_provider_combos() const;
    // The title's and the description's routes (none before both combos are built).
    std::optional<std::pair<QString, QString>> metadata_providers() const;
    // At the end of the window's build: the OpenAI profile's models put in their combos, then the
    // routes and key readiness shown.
    void show_routes_after_build();
    // The choice in the smart routing's paid-AI combo and in the English-bridge combo (empty before
    // they are built).
    QString smart_ai_provider_choice() const;
    QString bridge_mode_choice() const;

    // ----- The settings tab's build -----
    // Its first half (provider_settings_panel.cpp): the introduction and the advanced AI section with
    // the field providers and the OpenAI, Claude and Gemini model choices, the smart-routing models.
    void build_provider_settings_panel(BuildContext& context);
    // Its second half (claude_bridge_panel.cpp): the Claude models of smart routing and the English
    // bridge, the bridge mode, the notes, the provider key rows (which the keys area builds) and the
    // options card. The window then puts the tab into the tab widget.
    void build_claude_bridge_panel(BuildContext& context);

    // Selects the first item whose data equals `value`; no such item leaves the selection as it is.
    static void _set_combo_data(QComboBox* combo, const QString& value);

    virtual QString _title_translation_provider() const;
    virtual QString _description_translation_provider() const;
    virtual QString _subtitle_translation_provider() const;
    virtual bool _uses_openai_for_metadata() const;
    virtual bool _uses_gemini_for_metadata() const;
    virtual bool _uses_openai_for_subtitles() const;
    virtual bool _uses_api_for_subtitles() const;
    virtual void _profiled_setting_changed(const QString& setting_key, const Json& value);
    virtual void _translation_option_changed(const QString& setting_key, bool checked);

    // ----- Target-language rules -----
    virtual selection::SelectionRule _effective_language_selection_rule() const;
    virtual selection::PhaseRules _effective_phase_language_rules() const;
    virtual bool _phase_language_allowed(const Json& code, const QString& phase) const;
    // Valid until the displayed rows change.
    virtual const std::vector<Json>& _language_selection_choices() const;
    // The codes of those choices, in their order.
    virtual const QStringList& _language_selection_codes() const;
    // Held while the language rows stay as they are: the choices are checked against them once.
    LanguageRules::SteadyRows steady_language_rows() const { return LanguageRules::SteadyRows(language_rules); }
    virtual void _persist_phase_language_rules(const Json& rules);
    virtual AutomationPlan _selected_workflow_plan() const;

    // ----- Refreshes -----
    virtual void _refresh_translation_action_buttons();
    virtual void _refresh_translation_provider_ui();
    // How many refreshes of the provider panel have started so far.
    std::uint64_t _translation_provider_ui_refreshes() const;
    virtual void _apply_openai_profile_to_models();
    virtual void _refresh_anthropic_key_status();

    // ----- Slots of the routing widgets -----
    virtual void _openai_profile_changed(int index);
    virtual void _component_provider_changed(int index);
    virtual void _openai_model_changed(int index);
    virtual void _gemini_model_changed(int index);
    virtual void _smart_routing_settings_changed(int index);
    virtual void _smart_ai_provider_changed(int index);
    virtual void _open_language_selection_dialog();
    virtual void _save_openai_api_key();
    virtual void _test_openai_api();
    virtual void _offer_anthropic_setup_if_missing();

    // ----- Help texts of the "i" buttons -----
    virtual QString _selected_easy_mode_info() const;
    virtual QString _selected_subtitle_mode_info() const;
    virtual QString _selected_metadata_provider_info(const QString& component) const;
    virtual QString _selected_model_info(const QString& role, ModelRoute route, const QString& setting_key,
                                         const QString& default_model) const;
    virtual QString _selected_english_bridge_info() const;
    virtual QString _smart_ai_provider_info() const;
    virtual ModelInfoSpec _smart_model_info_spec(const QString& role) const;
    virtual QString _easy_profile_compact_explanation() const;
    virtual QString _easy_profile_explanation() const;

signals:
    // The user ticked or cleared "show the excluded languages".
    void excluded_languages_visibility_changed(bool visible);
    // The user expanded or collapsed one of routing's sections ("translator").
    void section_toggled(const QString& name, bool expanded);
    // The user chose a route or a model; the route displays are refreshed already.
    void route_chosen();
    // What the language summary shows changed: the per-phase rules were stored, or the action
    // buttons were refreshed with the language choice built.
    void language_summary_changed();
    // The user chose the languages in the selection dialog; the table's ticks follow.
    void language_selection_chosen();

private:
    // The combo of a Claude route; null for a route of another provider and before the build.
    i18n::QComboBox* claude_model_combo(ModelRoute route) const;
    // The combo of a route slot; null before the build.
    i18n::QComboBox* route_combo(ModelRoute route) const;

    Widgets widgets_;
    State state_;

protected:
    RoutingSettings routing_settings{services, widgets_, needs.run, controller_routing_settings_calls(*this)};
    LanguageRules language_rules{services, needs.run, controller_language_rules_calls(*this)};
    RoutingHelp routing_help{services, needs.run, [this] { return ask(needs.keys.smart_ai_provider); }};
};

}  // namespace vorlenta
