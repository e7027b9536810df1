// The window's side of the calls the routing settings, the readiness display and the key rows make on
// the controllers. Apart from routing_controller.cpp because the keys and dictionary controllers
// include the routing controller's header: nothing includes this file, so it may include them all.

#include "core/providers/openai/openai_translation.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"

namespace vorlenta {

namespace {

// Forwards each call to the routing, keys or session controller, which is looked up through the
// window at the moment of the call. Constructing the object touches none of them, so it may be
// made before they are set, but no call may be made until the controller behind it exists.
class WindowRoutingSettingsCalls final : public RoutingSettingsCalls {
public:
    explicit WindowRoutingSettingsCalls(MainWindow& window) : window_(window) {}
    // The answer comes from the routing controller rather than from the settings object that asks.
    // Code that goes through this interface therefore sees what the controller reports, and
    // another implementation of the interface can replace that answer.
    QString title_translation_provider() const override { return window_.routing->_title_translation_provider(); }
    QString description_translation_provider() const override { return window_.routing->_description_translation_provider(); }
    QString subtitle_translation_provider() const override { return window_.routing->_subtitle_translation_provider(); }
    void apply_openai_profile_to_models() override { window_.routing->_apply_openai_profile_to_models(); }
    void refresh_translation_provider_ui() override { window_.routing->_refresh_translation_provider_ui(); }
    void refresh_translation_action_buttons() override { window_.routing->_refresh_translation_action_buttons(); }
    void offer_anthropic_setup_if_missing() override { window_.routing->_offer_anthropic_setup_if_missing(); }
    bool has_openai_key() const override { return window_.keys->_has_openai_key(); }
    bool has_gemini_key() const override { return window_.keys->_has_gemini_key(); }
    // Questions about keys and about which AI is in use go to the keys controller, so the routing
    // settings need no access to key storage.
    QString smart_ai_provider() const override { return window_.keys->_smart_ai_provider(); }
    bool smart_uses_claude() const override { return window_.keys->_smart_uses_claude(); }
    bool english_master_uses_claude() const override { return window_.keys->_english_master_uses_claude(); }
    void schedule_workspace_profile_save() override { window_.session->_schedule_workspace_profile_save(); }

private:
    // A reference, not owned: the window must outlive this object.
    MainWindow& window_;
};

// Same forwarding for the readiness display, with the same need for live controllers. The const
// queries bind only this object: the reference still reaches a modifiable window, so a const
// method here can call any controller method.
class WindowProviderReadinessCalls final : public ProviderReadinessCalls {
public:
    explicit WindowProviderReadinessCalls(MainWindow& window) : window_(window) {}
    QString title_translation_provider() const override { return window_.routing->_title_translation_provider(); }
    QString description_translation_provider() const override { return window_.routing->_description_translation_provider(); }
    QString subtitle_translation_provider() const override { return window_.routing->_subtitle_translation_provider(); }
    bool uses_openai_for_metadata() const override { return window_.routing->_uses_openai_for_metadata(); }
    bool uses_openai_for_subtitles() const override { return window_.routing->_uses_openai_for_subtitles(); }
    QString easy_profile_compact_explanation() const override { return window_.routing->_easy_profile_compact_explanation(); }
    QString easy_profile_explanation() const override { return window_.routing->_easy_profile_explanation(); }
    void refresh_anthropic_key_status() override { window_.routing->_refresh_anthropic_key_status(); }
    bool has_openai_key() const override { return window_.keys->_has_openai_key(); }
    bool has_gemini_key() const override { return window_.keys->_has_gemini_key(); }
    bool has_anthropic_key() const override { return window_.keys->_has_anthropic_key(); }
    QString smart_ai_provider() const override { return window_.keys->_smart_ai_provider(); }
    bool uses_anthropic() const override { return window_.keys->_uses_anthropic(); }
    bool english_master_uses_claude() const override { return window_.keys->_english_master_uses_claude(); }
    // The set of missing keys and the reason text below come from the same controller, which keeps
    // the two consistent with one source.
    QSet<QString> missing_required_provider_keys() const override { return window_.keys->_missing_required_provider_keys(); }
    QString required_provider_reason() const override { return window_.keys->_required_provider_reason(); }
    void refresh_openai_usage_display() override { window_.keys->_refresh_openai_usage_display(); }
    // The one call of this class that goes to the session controller; the others go to routing or
    // keys.
    void refresh_video_batch_buttons() override { window_.session->_refresh_video_batch_buttons(); }

private:
    MainWindow& window_;
};

// Serves the key rows, which ask about the Claude key, open its setup and then have the routing
// display and action buttons refreshed through the same object.
class WindowProviderKeysRowCalls final : public ProviderKeysRowCalls {
public:
    explicit WindowProviderKeysRowCalls(MainWindow& window) : window_(window) {}
    bool has_anthropic_key() const override { return window_.keys->_has_anthropic_key(); }
    bool uses_anthropic() const override { return window_.keys->_uses_anthropic(); }
    QMap<QString, QString> anthropic_models_in_use() const override { return window_.keys->_anthropic_models_in_use(); }
    // Both arguments pass through unchanged, so the decision whether to open the setup stays with
    // the keys controller.
    void open_anthropic_key_setup(bool force, const QString& reason_text) override {
        window_.keys->_open_anthropic_key_setup(force, reason_text);
    }
    // Ownership of the new client passes to the caller; nothing is kept or shared here, so each
    // call gives a client of its own.
    std::unique_ptr<openai::OpenAITranslationClient> new_openai_client(const QString& api_key) const override {
        return window_.keys->_new_openai_client(api_key);
    }
    void refresh_translation_provider_ui() override { window_.routing->_refresh_translation_provider_ui(); }
    void refresh_translation_action_buttons() override { window_.routing->_refresh_translation_action_buttons(); }

private:
    MainWindow& window_;
};

}  // namespace

// The implementing classes are local to this source, so these three functions are the only way to
// create them and callers see just the interface. The result is destroyed through the interface
// type, which must therefore keep a virtual destructor.
std::unique_ptr<RoutingSettingsCalls> window_routing_settings_calls(MainWindow& window) {
    return std::make_unique<WindowRoutingSettingsCalls>(window);
}

// The caller owns the result and must drop it before the window goes away, since it holds a plain
// reference to the window.
std::unique_ptr<ProviderReadinessCalls> window_provider_readiness_calls(MainWindow& window) {
    return std::make_unique<WindowProviderReadinessCalls>(window);
}

// Each call makes a separate object; as they hold nothing but the window reference, several may
// exist side by side.
std::unique_ptr<ProviderKeysRowCalls> window_provider_keys_row_calls(MainWindow& window) {
    return std::make_unique<WindowProviderKeysRowCalls>(window);
}

}  // namespace vorlenta
