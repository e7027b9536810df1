#pragma once
// Provider keys, model guard and usage costs: which keys the routing needs, the key dialogs, the Claude
// model slots and their combos, and usage accounting. Built now: key presence, the smart paid AI,
// whether Claude is in use, the model spec of a stage, and the Claude model combos with their slot.

#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/providers/claude/anthropic_translation_models.h"
#include "core/runs/metadata/usage_event.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/keys/claude_models.h"
#include "gui/main_window/keys/key_dialogs.h"
#include "gui/main_window/keys/keys_widgets.h"
#include "gui/main_window/keys/provider_clients.h"
#include "gui/main_window/route_key_facts.h"
#include "gui/main_window/keys/run_settings_needs.h"
#include "gui/main_window/keys/translation_tab_needs.h"
#include "gui/main_window/window_controller.h"

class QFrame;
class QGridLayout;

namespace vorlenta {

namespace browser {
class BrowserWorkerInterface;
}
namespace openai {
class OpenAITranslationClient;
struct OpenAIUsage;
}
namespace gemini {
class GeminiTranslationClient;
}
namespace anthropic {
struct AnthropicUsage;
}
class ClaudeModels;
struct GuidanceInputs;
class ProviderKeys;
class ProviderKeysRow;
class ProviderReadiness;
class UsageCosts;
struct AnthropicUsageToday;
struct ModelInfoSpec;

class KeysController : public WindowController {
    Q_OBJECT
public:
    explicit KeysController(WindowServices& services);
    ~KeysController() override;

    // What the keys area asks of the routing area; the window fills these.
    struct RoutingNeeds {
        // The chosen routes and what they call, and the profile explanations, for the readiness
        // display and the Claude models in use.
        Need<QString()> title_provider{"title_provider"};
        Need<QString()> description_provider{"description_provider"};
        Need<QString()> subtitle_provider{"subtitle_provider"};
        Need<bool()> uses_openai_for_metadata{"uses_openai_for_metadata"};
        Need<bool()> uses_openai_for_subtitles{"uses_openai_for_subtitles"};
        Need<QString()> easy_profile_compact_explanation{"easy_profile_compact_explanation"};
        Need<QString()> easy_profile_explanation{"easy_profile_explanation"};
        // The choice in the smart routing's paid-AI combo and in the English-bridge combo (empty
        // before they are built).
        Need<QString()> smart_ai_provider_choice{"smart_ai_provider_choice"};
        Need<QString()> bridge_mode_choice{"bridge_mode_choice"};
        // A key stored or removed: the readiness of the routes and the start controls refreshed.
        Need<void()> refresh_route_readiness{"refresh_route_readiness"};
        Need<void()> refresh_start_controls{"refresh_start_controls"};
        // The readiness display's refresh has the routing show its route and model rows by the keys'
        // facts, and the note under the subtitle route.
        Need<void(const RouteKeyFacts& facts)> show_route_controls{"show_route_controls"};
        Need<void()> show_srt_route_note{"show_srt_route_note"};
        // The models the key checks and the Gemini status line name: the OpenAI description model and
        // the Gemini model chosen (none before their combos are built).
        Need<std::optional<QString>()> chosen_openai_description_model{"chosen_openai_description_model"};
        Need<std::optional<QString>()> chosen_gemini_model{"chosen_gemini_model"};
        // The model a Claude route's combo shows (none before it is built), and the refill of that
        // combo with the catalog's choices, keeping the stored model.
        Need<std::optional<QString>(ModelRoute route)> shown_claude_model{"shown_claude_model"};
        Need<void(ModelRoute route, const std::vector<anthropic::AnthropicModelInfo>& choices, const QString& selected)>
            offer_claude_models{"offer_claude_models"};
    };
    // What the keys area asks of the channel area.
    struct ChannelNeeds {
        // Fills the profile combo again, the active profile selected.
        Need<void()> refill_profile_choices{"refill_profile_choices"};
        // A model choice is kept in the active profile and the queue buttons follow the readiness.
        Need<void()> save_profile_soon{"save_profile_soon"};
        Need<void()> refresh_queue_buttons{"refresh_queue_buttons"};
        // The profile combo and tools follow the translation controls: locked while a run or a scan goes.
        Need<void(bool allowed)> allow_profile_editing{"allow_profile_editing"};
        // More than one video is selected for the queue.
        Need<bool()> several_videos_selected{"several_videos_selected"};
        Need<QString()> current_source_language{"current_source_language"};
        // The browser worker, started first if it is not running; null when it did not start.
        Need<browser::BrowserWorkerInterface*()> started_browser_worker{"started_browser_worker"};
        // The active profile, whether its browser is signed in, and the open video (empty when none is).
        Need<QString()> active_workspace_profile_id{"active_workspace_profile_id"};
        Need<bool()> browser_authorized{"browser_authorized"};
        Need<QString()> current_video_id{"current_video_id"};
    };
    // What the keys area asks of the run area: whether the metadata and the subtitle phases are ticked,
    // whether a single-video run or a queue is running, whether a single-video run is.
    struct RunNeeds {
        Need<bool()> metadata_ticked{"metadata_ticked"};
        Need<bool()> captions_ticked{"captions_ticked"};
        Need<bool()> run_in_progress{"run_in_progress"};
        Need<bool()> automation_running{"automation_running"};
        // ----- Asked of run -----
        RunSettingsNeeds settings;
    };
    // What the keys area asks of the dictionary area: whether its assistant waited for a key (the wait
    // ends with this call), and the assistant's opening once the key is there.
    struct DictionaryNeeds {
        Need<bool()> take_assistant_key_wait{"take_assistant_key_wait"};
        Need<void()> open_assistant{"open_assistant"};
    };
    struct Needs {
        RoutingNeeds routing;
        ChannelNeeds channel;
        RunNeeds run;
        DictionaryNeeds dictionary;
        // ----- Asked of scan -----
        Need<bool()> scan_loading{"scan_loading"};
        // ----- Asked of the window: its translation tab -----
        TranslationTabNeeds translation_tab;
    };
    Needs needs;

    // The keys' own widgets (keys_widgets.h), built by _build_key_rows.
    using Widgets = KeysWidgets;
    // What only the keys area keeps: the open key dialog of each provider (key_dialogs.h). Public for
    // tests.
    struct State : KeyDialogSlots {};
    State& own_state() { return state_; }
    const State& own_state() const { return state_; }
    // Lets go of the widgets (the window's widget tree is being destroyed).
    void forget_widgets() { widgets_ = Widgets{}; }
    // Builds the provider key rows into the advanced AI grid on `content` (key_rows_panel.cpp).
    void _build_key_rows(QGridLayout* grid, QFrame* content);
    // Where the user enters the first of the `missing` keys: the Gemini set-up button when Gemini's is
    // missing, else the OpenAI key field (null before the build).
    QWidget* key_entry_widget(const QSet<QString>& missing) const;

    // ----- The readiness display and the key rows (provider_readiness, provider_keys_row) -----
    virtual void _refresh_translation_provider_ui();
    // How many refreshes of the provider panel have started so far.
    std::uint64_t _translation_provider_ui_refreshes() const;
    virtual void _refresh_anthropic_key_status();
    virtual void _offer_anthropic_setup_if_missing();
    virtual void _save_openai_api_key();
    virtual void _test_openai_api();

    // ----- Required provider keys (provider_keys) -----
    // Whether the provider's key store gives a key; a store that cannot be read gives none.
    virtual bool _has_openai_key() const;
    virtual bool _has_gemini_key() const;
    virtual bool _has_anthropic_key() const;
    virtual QString _smart_ai_provider() const;
    // Smart routing serves titles or descriptions with Claude as its paid AI.
    virtual bool _smart_uses_claude() const;
    // The English Master text is made by Claude: the metadata routes, smart routing counted as its paid
    // AI, include Claude and neither OpenAI nor OpenAI-backed smart routing.
    virtual bool _english_master_uses_claude() const;
    virtual bool _uses_anthropic() const;
    // The provider ids whose key the ticked phases need and that is not stored.
    virtual QSet<QString> _missing_required_provider_keys() const;
    // Why the routing needs a key, one clause per need joined by "; " and ended by ".".
    virtual QString _required_provider_reason() const;
    QString _openai_requirement_reason() const;
    // Whether any needed key is missing (not only OpenAI's).
    virtual bool _easy_openai_key_missing() const;
    // The key rows of the guidance rule's facts: whether a key is missing and, if so, whether Gemini's
    // or Claude's is among them.
    void add_guidance_key_facts(GuidanceInputs& in) const;
    // Takes the user to the key-required card.
    virtual void _guide_to_openai_key();
    // Opens the one dialog of the first missing key ("gemini", "anthropic", "openai") with the reason;
    // with nothing missing, refreshes the provider controls.
    virtual void _open_required_provider_setup();
    virtual ModelInfoSpec _model_info_spec(const QString& component) const;
    // ----- Claude model slots and the pre-run check (claude_models) -----
    // The seven slots with their stored models, in slot order.
    AnthropicModelMap _anthropic_settings_models() const;
    // The slots the current choices would call with their current models, in slot order; and the
    // same sorted by slot id.
    AnthropicModelMap _anthropic_models_in_use_ordered() const;
    virtual QMap<QString, QString> _anthropic_models_in_use() const;
    // ----- The window's provider clients (provider_clients) -----
    // A new OpenAI client for the key whose log (unless `log` is given) and usage reach the window
    // through its signals; safe on a pool thread.
    virtual std::unique_ptr<openai::OpenAITranslationClient> _new_openai_client(const QString& api_key,
                                                                               std::function<void(const QString&)> log = {}) const;
    // The keys as the callbacks of clients on pool threads reach them (see ProviderClients::WindowLink).
    std::shared_ptr<ProviderClients::WindowLink> _window_link() const { return window_link_; }
    // The same for Gemini, without usage booking.
    virtual std::unique_ptr<gemini::GeminiTranslationClient> _new_gemini_client(const QString& api_key,
                                                                               std::function<void(const QString&)> log = {}) const;
    virtual void _populate_anthropic_model_combos();
    virtual void _anthropic_model_changed(int index);
    virtual QString _anthropic_general_info() const;
    // Before a run: true when every Claude model it would call is offered (after agreed replacements);
    // false while another check runs.
    virtual bool _confirm_anthropic_models_available();
    std::optional<std::vector<anthropic::AnthropicModelInfo>> _fetch_anthropic_models_for_preflight();

    // ----- Usage and cost accounting -----
    // The usage callbacks of the window's OpenAI and Claude clients: emit `openai_usage_event` on the
    // requesting thread and do nothing else.
    void _main_openai_usage_callback(const QString& model, const openai::OpenAIUsage& usage);
    void _main_anthropic_usage_callback(const QString& model, const anthropic::AnthropicUsage& usage);
    // Books one event (any value; a non-object is dropped) and refreshes the cost card. GUI thread.
    virtual void _record_openai_usage(const UsageEvent& event);
    QString _openai_usage_day() const;
    // Reads the settings, which take no lock: GUI thread only.
    double _openai_today_cost() const;
    AnthropicUsageToday _anthropic_usage_today() const;
    virtual void _refresh_openai_usage_display();
    virtual void _open_openai_billing();

    // ----- Key dialogs (key_dialogs, gui/dialogs) -----
    // Opens the OpenAI key dialog; without `force` and with nothing missing it only refreshes.
    virtual void _open_openai_key_setup(bool force, const QString& reason_text = {});
    // Opens the Gemini key dialog; without `force` and with a Gemini key it only refreshes.
    virtual void _open_gemini_key_setup(bool force, const QString& reason_text = {});

    // Opens the Claude key dialog (every caller forces it).
    virtual void _open_anthropic_key_setup(bool force, const QString& reason_text = {});
    // The kind of a failed Claude key test and its message.
    static std::pair<QString, QString> _anthropic_check_classify(std::exception_ptr error);

    // When a key the chosen routes need is missing: the field where the user enters the first of them
    // focused and, once the settings tab is laid out, brought into view (keys_controller.cpp).
    void show_missing_key_entry();

signals:
    // On every readiness refresh: whether the translation controls are enabled or locked (during a run).
    void translation_controls_refreshed(bool enabled);
    // A usage event of one answered OpenAI or Claude request, emitted on the requesting thread; the
    // window books it on the GUI thread (_record_openai_usage).
    void openai_usage_event(const vorlenta::UsageEvent& event);
    // A log line of a provider client, emitted on the client's thread (a pool thread); the window
    // writes it to its log on the GUI thread.
    void background_log(const QString& message);

private:
    Widgets widgets_;
    State state_;
    class WindowKeyInputs;
    ProviderKeys provider_keys() const;
    UsageCosts usage_costs() const;
    std::unique_ptr<WindowKeyInputs> key_inputs_;
    std::unique_ptr<ClaudeModels> claude_models_;
    std::unique_ptr<KeyDialogs> key_dialogs_;
    std::unique_ptr<ProviderReadiness> provider_readiness_;
    std::unique_ptr<ProviderKeysRow> provider_keys_row_;
    // The keys as the callbacks of clients on pool threads reach them; cleared when the controller goes
    // (with the window), so that a request still running then reports to nobody.
    std::shared_ptr<ProviderClients::WindowLink> window_link_;
};

}  // namespace vorlenta
