#pragma once
// Whether the chosen routes are ready: one refresh that locks the routing controls during a run, shows
// only the model rows the routes use, writes the readiness line, the key-required card and the key
// status lines, then lets the neighbouring displays refresh. A collaborator of the keys controller;
// every run recomputes everything from the widgets, the key stores and the window's flags.

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "gui/main_window/keys/keys_widgets.h"
#include "gui/main_window/readiness_tone.h"
#include "gui/main_window/route_key_facts.h"

namespace vorlenta {

class KeysController;
class WindowServices;

// The key status lines' styles (the readiness line's are its tone's).
inline constexpr const char* KEY_STORED_STYLE = "color: #0b7a26; font-weight: 650;";
inline constexpr const char* KEY_NOT_STORED_STYLE = "color: #555;";

class ProviderKeyStore;

// Where a key comes from, as its status line names it; a store that cannot say gives
// "ошибка чтения: " and the error's text.
QString key_source_text(const ProviderKeyStore& store);
// Whether that source is one of the store's environment variables (such a key is not protected by
// the store).
bool key_from_environment(const ProviderKeyStore& store, const QString& source);

// What the display asks of the keys controller and, through its needs, of the routing and channel
// areas, so that the display sits below the controller.
class ProviderReadinessCalls {
public:
    virtual ~ProviderReadinessCalls() = default;
    virtual QString title_translation_provider() const = 0;
    virtual QString description_translation_provider() const = 0;
    virtual QString subtitle_translation_provider() const = 0;
    virtual bool uses_openai_for_metadata() const = 0;
    virtual bool uses_openai_for_subtitles() const = 0;
    virtual QString easy_profile_compact_explanation() const = 0;
    virtual QString easy_profile_explanation() const = 0;
    virtual void refresh_anthropic_key_status() = 0;
    virtual bool has_openai_key() const = 0;
    virtual bool has_gemini_key() const = 0;
    virtual bool has_anthropic_key() const = 0;
    virtual QString smart_ai_provider() const = 0;
    virtual bool uses_anthropic() const = 0;
    virtual bool english_master_uses_claude() const = 0;
    virtual QSet<QString> missing_required_provider_keys() const = 0;
    virtual QString required_provider_reason() const = 0;
    virtual void refresh_openai_usage_display() = 0;
    virtual void refresh_video_batch_buttons() = 0;
    // Locks or unlocks the channel's profile combo and tools.
    virtual void allow_profile_editing(bool allowed) = 0;
    // The channel's active profile, whether its browser is signed in, and the open video (empty when
    // none is).
    virtual QString active_workspace_profile_id() const = 0;
    virtual bool browser_authorized() const = 0;
    virtual QString current_video_id() const = 0;
    // The routing shows its route and model rows by these facts, and the note under the subtitle
    // route; the Gemini model chosen (none before its combo is built).
    virtual void show_route_controls(const RouteKeyFacts& facts) = 0;
    virtual void show_srt_route_note() = 0;
    virtual std::optional<QString> chosen_gemini_model() const = 0;
    // ----- Asked of scan -----
    virtual bool scan_loading() const = 0;
};

class ProviderReadiness {
public:
    ProviderReadiness(WindowServices& services, const KeysController& keys, const KeysWidgets& own,
                      std::unique_ptr<ProviderReadinessCalls> calls)
        : services(services), keys(keys), own(own), calls(std::move(calls)) {}

    void _refresh_translation_provider_ui();
    // How many refreshes have started so far.
    std::uint64_t refreshes() const { return refreshes_; }

    // Told on every refresh whether the translation controls are enabled or locked (during a run),
    // so that the displays of other areas follow; the window sets it.
    std::function<void(bool enabled)> translation_controls_enabled;

private:
    void refresh_route_widgets(bool controls_enabled);
    void refresh_readiness_line();
    void refresh_key_card(bool controls_enabled);
    void refresh_key_status_lines();

    WindowServices& services;
    const KeysController& keys;
    const KeysWidgets& own;
    std::unique_ptr<ProviderReadinessCalls> calls;
    std::uint64_t refreshes_ = 0;
};

}  // namespace vorlenta
