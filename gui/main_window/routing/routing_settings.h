#pragma once
// Who translates what: the provider of each field read from the routing combos, the predicates the
// readiness display and the run ask, the translation profiles with their presets and the change slots
// of the profile, provider and model combos. A collaborator of the routing controller; it reads the
// window's widgets, settings and key stores afresh on every call and keeps no state.

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <utility>

namespace vorlenta {

struct ModelInfoSpec;
struct RoutingRunNeeds;
struct RoutingWidgets;
class WindowServices;

namespace routing {

// Provider ids of the routing combos, the settings and the run payloads. Claude's is
// anthropic::ANTHROPIC_PROVIDER_ID.
inline constexpr const char* GOOGLE = "google";
inline constexpr const char* GEMINI = "gemini";
inline constexpr const char* OPENAI = "openai";
inline constexpr const char* SMART = "smart";
inline constexpr const char* YOUTUBE_STUDIO = "youtube_studio";

// English Master bridge modes, in the order of the bridge combo.
inline constexpr std::array<const char*, 3> BRIDGE_MODES{"auto", "direct", "english"};
// Roles of smart routing whose model can be chosen.
inline constexpr std::array<const char*, 4> SMART_ROLES{"premium", "reach", "fallback", "bridge"};

// One routing choice: its settings key, the combo it is chosen in and the value used when the combo
// has no data.
struct RoutingSetting {
    const char* setting_key;
    const char* combo_attribute;
    const char* fallback;
};
inline constexpr std::array<RoutingSetting, 12> ROUTING_SETTINGS{{
    {"title_translation_provider", "title_provider_combo", GOOGLE},
    {"description_translation_provider", "description_provider_combo", GOOGLE},
    {"smart_ai_provider", "smart_ai_provider_combo", OPENAI},
    {"english_bridge_mode", "english_bridge_combo", "auto"},
    {"openai_title_model", "openai_title_model_combo", "gpt-5.4-mini"},
    {"openai_description_model", "openai_description_model_combo", "gpt-5.4-nano"},
    {"openai_subtitle_model", "openai_subtitle_model_combo", "gpt-5.4-nano"},
    {"gemini_model", "gemini_model_combo", "gemini-3.5-flash-lite"},
    {"smart_premium_model", "smart_premium_model_combo", "gpt-5.4-mini"},
    {"smart_reach_model", "smart_reach_model_combo", "gpt-5.4-nano"},
    {"smart_google_fallback_model", "smart_fallback_model_combo", "gpt-5.4-nano"},
    {"english_bridge_model", "english_bridge_model_combo", "gpt-5.4-mini"},
}};
// The row of that settings key; throws std::out_of_range for a key outside the table.
const RoutingSetting& routing_setting(const char* setting_key);

// What a translation profile presets: the three field providers, the OpenAI stage set, the bridge mode,
// whether the smart OpenAI models are reset, and the smart paid AI (empty: left as it is).
struct TranslationPreset {
    QString profile;
    QString title;
    QString description;
    QString subtitles;
    QString stage_set;
    QString bridge_mode;
    bool resets_smart_models = false;
    QString smart_provider;
};
// The preset of a profile id; "custom" has none (nullptr); any other unknown id gets the "free" row.
const TranslationPreset* translation_preset(const QString& profile);

// The text under which `translation_provider` keeps the older single provider: the title provider when
// both metadata providers agree, else "mixed".
QString legacy_translation_provider(const QString& title, const QString& description);

}  // namespace routing

// What the settings ask of the routing controller and, through its needs, of the keys and channel
// areas, so that the settings sit below the controller.
class RoutingSettingsCalls {
public:
    virtual ~RoutingSettingsCalls() = default;
    virtual QString title_translation_provider() const = 0;
    virtual QString description_translation_provider() const = 0;
    virtual QString subtitle_translation_provider() const = 0;
    virtual void apply_openai_profile_to_models() = 0;
    virtual void refresh_translation_provider_ui() = 0;
    // Tells the window's areas that the user chose a route or a model.
    virtual void route_chosen() = 0;
    virtual void refresh_translation_action_buttons() = 0;
    virtual void offer_anthropic_setup_if_missing() = 0;
    virtual bool has_openai_key() const = 0;
    virtual bool has_gemini_key() const = 0;
    virtual QString smart_ai_provider() const = 0;
    virtual bool smart_uses_claude() const = 0;
    virtual bool english_master_uses_claude() const = 0;
    virtual void schedule_workspace_profile_save() = 0;
};

class RoutingSettings {
public:
    RoutingSettings(WindowServices& services, const RoutingWidgets& widgets, const RoutingRunNeeds& run_needs,
                    std::unique_ptr<RoutingSettingsCalls> calls)
        : services(services), widgets(widgets), run_needs(run_needs), calls(std::move(calls)) {}

    QString _title_translation_provider() const;
    QString _description_translation_provider() const;
    QString _subtitle_translation_provider() const;
    bool _uses_openai_for_metadata() const;
    bool _uses_gemini_for_metadata() const;
    bool _uses_openai_for_subtitles() const;
    bool _uses_api_for_subtitles() const;
    ModelInfoSpec _smart_model_info_spec(const QString& role) const;

    void _apply_openai_profile_to_models();
    void _openai_profile_changed();
    void _component_provider_changed();
    void _openai_model_changed();
    void _gemini_model_changed();
    void _smart_routing_settings_changed();
    void _smart_ai_provider_changed();

private:
    // The current item data of the combo that holds this routing choice, its table fallback when empty.
    QString value_of(const char* setting_key) const;
    QString profile_value(const QString& fallback) const;
    QString bridge_mode() const;
    void write(const char* setting_key, const QString& value);
    void set_blocked(const char* combo_attribute, const QString& value);
    void relabel_profile(const QString& profile);
    // The provider display, the style-guide summary, the start button and the profile save.
    void refresh_after_choice();

    WindowServices& services;
    const RoutingWidgets& widgets;
    const RoutingRunNeeds& run_needs;
    std::unique_ptr<RoutingSettingsCalls> calls;
};

}  // namespace vorlenta
