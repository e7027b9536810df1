/*
 * Connects the key-related helpers (key rules, key dialogs, Claude models, readiness display, key
 * rows) to the rest of the window. Each helper calls back through a small adapter class, which
 * answers from the controller's own methods or from the callbacks in `needs`, so the helpers reach
 * one another and the other areas by way of the controller. Most controller methods in turn just
 * forward to a helper. Callbacks of provider clients take another path: they go through the shared
 * window link and leave as signals. The window has to fill `needs` before a helper asks for
 * something.
 */
#include "gui/main_window/keys/keys_controller.h"

#include <QPointer>

#include "core/base/text_utils.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/claude/anthropic_translation_models.h"
#include "core/providers/gemini/gemini_translation.h"
#include "core/providers/openai/openai_translation.h"
#include "core/settings/secret_store.h"
#include "core/settings/settings.h"
#include "gui/dialogs/claude_key_dialog.h"
#include "gui/main_window/keys/claude_models.h"
#include "gui/main_window/keys/key_dialogs.h"
#include "gui/main_window/keys/provider_clients.h"
#include "gui/main_window/keys/provider_keys.h"
#include "gui/main_window/keys/provider_keys_row.h"
#include "gui/main_window/keys/provider_readiness.h"
#include "gui/main_window/keys/usage_costs.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/guidance_facts.h"
#include "gui/main_window/model_info_spec.h"
#include "gui/main_window/setting_values.h"
#include "gui/main_window/window_services.h"

#include <QDesktopServices>
#include <QUrl>

namespace vorlenta {

// The window's choices and stores as the key rules read them: the routes and the ticked phases through
// the keys area's needs, the key stores from the window.
class KeysController::WindowKeyInputs final : public ProviderKeyInputs {
public:
    // Keeps references only, so needs that the window fills after construction are still seen
    // here. It is created inside the controller's initializer list, which works because `needs` is
    // declared before `key_inputs_` and therefore already exists.
    WindowKeyInputs(const WindowServices& services, const KeysController& keys) : w_(services), needs_(keys.needs) {}
    bool metadata_checked() const override { return ask(needs_.run.metadata_ticked); }
    bool captions_checked() const override { return ask(needs_.run.captions_ticked); }
    QString title_provider() const override { return ask(needs_.routing.title_provider); }
    QString description_provider() const override { return ask(needs_.routing.description_provider); }
    QString subtitle_provider() const override { return ask(needs_.routing.subtitle_provider); }
    QString smart_ai_provider_choice() const override { return ask(needs_.routing.smart_ai_provider_choice); }
    // The stored setting, as opposed to the combo's choice above, with "openai" when nothing is
    // stored. It is handed on as raw Json, so the reader has to cope with a value that is not a
    // string.
    Json smart_ai_provider_setting() const override {
        return w_.settings->get(QStringLiteral("smart_ai_provider"), "openai");
    }
    QString bridge_mode_choice() const override { return ask(needs_.routing.bridge_mode_choice); }
    // The stores stay owned by the window's services; these are borrowed pointers, null when the
    // services hold no such store.
    const ProviderKeyStore* openai_store() const override { return w_.openai_secret_store.get(); }
    const ProviderKeyStore* gemini_store() const override { return w_.gemini_secret_store.get(); }
    const ProviderKeyStore* anthropic_store() const override { return w_.anthropic_secret_store.get(); }

private:
    const WindowServices& w_;
    const KeysController::Needs& needs_;
};

namespace {

// The keys controller's answers to the key dialogs.
class ControllerDialogKeys final : public KeyDialogKeys {
public:
    explicit ControllerDialogKeys(KeysController& keys) : keys_(keys) {}
    // Answers for every provider despite the name: with only the Gemini key missing, the
    // controller's method still returns true. The reason text on the next line is equally general.
    bool openai_key_missing() const override { return keys_._easy_openai_key_missing(); }
    QString openai_requirement_reason() const override { return keys_._openai_requirement_reason(); }
    // Leaves the controller's `log` argument at its empty default, so the client's log lines take
    // the window's usual way instead of one chosen by the dialog.
    std::unique_ptr<openai::OpenAITranslationClient> new_openai_client(const QString& api_key) const override {
        return keys_._new_openai_client(api_key);
    }
    bool has_gemini_key() const override { return keys_._has_gemini_key(); }
    std::unique_ptr<gemini::GeminiTranslationClient> new_gemini_client(const QString& api_key) const override {
        return keys_._new_gemini_client(api_key);
    }
    // Searches the ordered slot list for the id "description" and returns that slot's stored
    // model. An empty string means the list has no such slot.
    QString anthropic_description_model() const override {
        for (const auto& [slot_id, model] : keys_._anthropic_settings_models()) {
            if (slot_id == QStringLiteral("description")) return model;
        }
        return QString();
    }
    bool has_anthropic_key() const override { return keys_._has_anthropic_key(); }
    void populate_anthropic_model_combos() override { keys_._populate_anthropic_model_combos(); }
    // The callback holds a shared copy of the window link, never the controller itself, so it can
    // outlive both this adapter and the controller. An Anthropic client may therefore still call
    // it after the window has closed.
    anthropic::AnthropicUsageCallback anthropic_usage_callback() const override {
        // Reported on the requesting thread, and to nobody once the window has gone.
        return [link = keys_._window_link()](const QString& model, const anthropic::AnthropicUsage& usage) {
            // The lock covers the call as well as the null check. The controller's destructor
            // takes the same mutex before it clears `keys`, so the controller cannot go away
            // between the two. Code run from here must not destroy the controller or take this
            // mutex again, as either would block on the lock already held.
            const std::lock_guard lock(link->mutex);
            if (link->keys) link->keys->_main_anthropic_usage_callback(model, usage);
        };
    }
    void refresh_translation_provider_ui() override { ask(keys_.needs.routing.refresh_route_readiness); }
    void refresh_translation_action_buttons() override { ask(keys_.needs.routing.refresh_start_controls); }
    void populate_workspace_profile_combo() override { ask(keys_.needs.channel.refill_profile_choices); }
    void restore_setup_header() override { ask(keys_.needs.run.settings.restore_setup_header); }
    void show_translation_tab() override { ask(keys_.needs.translation_tab.show_translation_tab); }
    browser::BrowserWorkerInterface* started_browser_worker() override {
        return ask(keys_.needs.channel.started_browser_worker);
    }
    std::optional<QString> chosen_openai_description_model() const override {
        return ask(keys_.needs.routing.chosen_openai_description_model);
    }
    bool take_dictionary_assistant_key_wait() override { return ask(keys_.needs.dictionary.take_assistant_key_wait); }
    void open_dictionary_assistant() override { ask(keys_.needs.dictionary.open_assistant); }

private:
    KeysController& keys_;
};

// The model slots' calls go to the keys controller, as every other caller's do; what they ask of the
// other areas goes through its needs.
class ControllerClaudeModelKeys final : public ClaudeModelKeys {
public:
    explicit ControllerClaudeModelKeys(KeysController& keys) : keys_(keys) {}
    // A deliberate round trip: the controller forwards this to `claude_models_`, the very object
    // that owns this adapter. Passing through the virtual method lets a subclass of the controller
    // step in.
    void populate_anthropic_model_combos() override { keys_._populate_anthropic_model_combos(); }
    // The index carries no information: the controller's implementation ignores it, and -1 merely
    // fills the parameter.
    void anthropic_model_changed() override { keys_._anthropic_model_changed(-1); }
    bool smart_uses_claude() const override { return keys_._smart_uses_claude(); }
    bool english_master_uses_claude() const override { return keys_._english_master_uses_claude(); }
    QString title_provider() const override { return ask(needs().routing.title_provider); }
    QString description_provider() const override { return ask(needs().routing.description_provider); }
    QString subtitle_provider() const override { return ask(needs().routing.subtitle_provider); }
    QString bridge_mode_choice() const override { return ask(needs().routing.bridge_mode_choice); }
    bool metadata_ticked() const override { return ask(needs().run.metadata_ticked); }
    bool captions_ticked() const override { return ask(needs().run.captions_ticked); }
    QString current_source_language() const override { return ask(needs().channel.current_source_language); }
    bool several_videos_selected() const override { return ask(needs().channel.several_videos_selected); }
    void refresh_translation_provider_ui() override { ask(needs().routing.refresh_route_readiness); }
    void schedule_workspace_profile_save() override { ask(needs().channel.save_profile_soon); }
    std::optional<QString> shown_model(ModelRoute route) const override {
        return ask(needs().routing.shown_claude_model, route);
    }
    void offer_models(ModelRoute route, const std::vector<anthropic::AnthropicModelInfo>& choices,
                      const QString& selected) override {
        ask(needs().routing.offer_claude_models, route, choices, selected);
    }

private:
    // Returns the live struct by reference, so each question uses whatever callback is set at that
    // moment.
    const KeysController::Needs& needs() const { return keys_.needs; }
    KeysController& keys_;
};

// The readiness display's calls: the keys controller's own answers, and the routing and channel
// areas' through its needs.
class ControllerReadinessCalls final : public ProviderReadinessCalls {
public:
    // Must not be called back while ProviderReadiness is still being constructed:
    // `provider_keys_row_` and `window_link_` are initialized after it, and several of these
    // answers lead there.
    explicit ControllerReadinessCalls(KeysController& keys) : keys_(keys) {}
    QString title_translation_provider() const override { return ask(keys_.needs.routing.title_provider); }
    QString description_translation_provider() const override { return ask(keys_.needs.routing.description_provider); }
    QString subtitle_translation_provider() const override { return ask(keys_.needs.routing.subtitle_provider); }
    bool uses_openai_for_metadata() const override { return ask(keys_.needs.routing.uses_openai_for_metadata); }
    bool uses_openai_for_subtitles() const override { return ask(keys_.needs.routing.uses_openai_for_subtitles); }
    QString easy_profile_compact_explanation() const override {
        return ask(keys_.needs.routing.easy_profile_compact_explanation);
    }
    QString easy_profile_explanation() const override { return ask(keys_.needs.routing.easy_profile_explanation); }
    // The key status belongs to the key rows; the controller forwards this to
    // `provider_keys_row_`, so the readiness display needs no pointer to that helper.
    void refresh_anthropic_key_status() override { keys_._refresh_anthropic_key_status(); }
    bool has_openai_key() const override { return keys_._has_openai_key(); }
    bool has_gemini_key() const override { return keys_._has_gemini_key(); }
    bool has_anthropic_key() const override { return keys_._has_anthropic_key(); }
    QString smart_ai_provider() const override { return keys_._smart_ai_provider(); }
    bool uses_anthropic() const override { return keys_._uses_anthropic(); }
    bool english_master_uses_claude() const override { return keys_._english_master_uses_claude(); }
    QSet<QString> missing_required_provider_keys() const override { return keys_._missing_required_provider_keys(); }
    QString required_provider_reason() const override { return keys_._required_provider_reason(); }
    void refresh_openai_usage_display() override { keys_._refresh_openai_usage_display(); }
    void refresh_video_batch_buttons() override { ask(keys_.needs.channel.refresh_queue_buttons); }
    void allow_profile_editing(bool allowed) override { ask(keys_.needs.channel.allow_profile_editing, allowed); }
    QString active_workspace_profile_id() const override { return ask(keys_.needs.channel.active_workspace_profile_id); }
    bool browser_authorized() const override { return ask(keys_.needs.channel.browser_authorized); }
    QString current_video_id() const override { return ask(keys_.needs.channel.current_video_id); }
    void show_route_controls(const RouteKeyFacts& facts) override { ask(keys_.needs.routing.show_route_controls, facts); }
    void show_srt_route_note() override { ask(keys_.needs.routing.show_srt_route_note); }
    std::optional<QString> chosen_gemini_model() const override { return ask(keys_.needs.routing.chosen_gemini_model); }
    bool scan_loading() const override { return ask(keys_.needs.scan_loading); }

private:
    KeysController& keys_;
};

// The key rows' calls: the keys controller's own, and the routing area's refreshes through its needs.
class ControllerKeysRowCalls final : public ProviderKeysRowCalls {
public:
    explicit ControllerKeysRowCalls(KeysController& keys) : keys_(keys) {}
    bool has_anthropic_key() const override { return keys_._has_anthropic_key(); }
    bool uses_anthropic() const override { return keys_._uses_anthropic(); }
    QMap<QString, QString> anthropic_models_in_use() const override { return keys_._anthropic_models_in_use(); }
    // `force` is passed on for the sake of the common signature, but the controller's Claude
    // method drops it.
    void open_anthropic_key_setup(bool force, const QString& reason_text) override {
        keys_._open_anthropic_key_setup(force, reason_text);
    }
    std::unique_ptr<openai::OpenAITranslationClient> new_openai_client(const QString& api_key) const override {
        return keys_._new_openai_client(api_key);
    }
    void refresh_translation_provider_ui() override { ask(keys_.needs.routing.refresh_route_readiness); }
    void refresh_translation_action_buttons() override { ask(keys_.needs.routing.refresh_start_controls); }
    bool run_in_progress() const override { return ask(keys_.needs.run.run_in_progress); }
    bool automation_running() const override { return ask(keys_.needs.run.automation_running); }
    std::optional<QString> chosen_openai_description_model() const override {
        return ask(keys_.needs.routing.chosen_openai_description_model);
    }

private:
    KeysController& keys_;
};

// Handed to the window link as a function pointer together with the controller, which gives the
// client callbacks a way to report usage through the link.
void report_openai_usage(KeysController& keys, const QString& model, const openai::OpenAIUsage& usage) {
    keys._main_openai_usage_callback(model, usage);
}

// Works from outside the class because Qt signals are public member functions. Connected slots get
// the message on the emitting thread unless their connection is queued.
void emit_background_log(KeysController& keys, const QString& message) { Q_EMIT keys.background_log(message); }

}  // namespace

// These two expose just one part of `needs` each, for code that takes the smaller struct. The
// references are valid only as long as the controller lives.
const RunSettingsNeeds& run_settings_needs(const KeysController& keys) { return keys.needs.run.settings; }
const TranslationTabNeeds& translation_tab_needs(const KeysController& keys) { return keys.needs.translation_tab; }

// Members are initialized in the header's declaration order, not in the order written here, so
// moving a declaration can break this list. `needs`, `widgets_` and `state_` come first and may be
// passed on. The adapters receive a controller that is still being built, so a helper's
// constructor may store its adapter but should not ask it anything.
KeysController::KeysController(WindowServices& services)
    : WindowController(services),
      key_inputs_(std::make_unique<WindowKeyInputs>(services, *this)),
      claude_models_(std::make_unique<ClaudeModels>(services, std::make_unique<ControllerClaudeModelKeys>(*this))),
      key_dialogs_(std::make_unique<KeyDialogs>(services, services.window_widget(), state_,
                                                std::make_unique<ControllerDialogKeys>(*this))),
      provider_readiness_(
          std::make_unique<ProviderReadiness>(services, *this, widgets_, std::make_unique<ControllerReadinessCalls>(*this))),
      provider_keys_row_(std::make_unique<ProviderKeysRow>(services, widgets_, std::make_unique<ControllerKeysRowCalls>(*this))),
      window_link_(std::make_shared<ProviderClients::WindowLink>(this, &report_openai_usage, &emit_background_log)) {
    // Turns the readiness display's callback into a signal of the controller. Capturing `this` is
    // enough, since the controller owns the object that holds the lambda.
    provider_readiness_->translation_controls_enabled = [this](bool enabled) {
        Q_EMIT translation_controls_refreshed(enabled);
    };
}

// Waits for a callback that is just using the controller, then cuts the link, so later callbacks
// find null and do nothing. The guard releases the mutex at the end of this body, before the
// members are destroyed; the link itself lives on as long as some callback still shares it.
KeysController::~KeysController() {
    const std::lock_guard lock(window_link_->mutex);
    window_link_->keys = nullptr;
}

// Built anew for each question, so no answer is cached in the controller and a changed route or a
// newly stored key counts at the next call.
ProviderKeys KeysController::provider_keys() const { return ProviderKeys(*key_inputs_); }

void KeysController::show_missing_key_entry() {
    bool needs_key = false;
    try {
        // A check that throws counts as nothing missing, so the method ends without moving the
        // focus.
        needs_key = _easy_openai_key_missing();
    } catch (...) {
        needs_key = false;
    }
    if (!needs_key) return;
    QWidget* target = key_entry_widget(_missing_required_provider_keys());
    if (!target) return;
    target->setFocus(Qt::OtherFocusReason);
    // The posted function runs later, when the widget may already have been destroyed. QPointer
    // then turns null and the scrolling is skipped.
    QPointer<QWidget> guarded_target(target);
    services.post([this, guarded_target] {
        if (guarded_target) services.bring_into_view(guarded_target, 20, 120);
    });
}

// Gemini wins when several keys are missing: {"gemini", "openai"} gives the Gemini button,
// {"openai"} the OpenAI field. If the Gemini button has not been built, the result falls back to
// the OpenAI field, which can itself be null, so callers have to check.
QWidget* KeysController::key_entry_widget(const QSet<QString>& missing) const {
    if (missing.contains(QStringLiteral("gemini")) && widgets_.gemini_setup_button) return widgets_.gemini_setup_button;
    return widgets_.openai_key_input;
}

// The rules behind these wrappers read `key_inputs_`, not the controller's virtual methods.
// Overriding `_has_openai_key` in a subclass therefore does not change what
// `_missing_required_provider_keys` reports; that one has to be overridden as well.
QString KeysController::_smart_ai_provider() const { return provider_keys().smart_ai_provider(); }
bool KeysController::_has_openai_key() const { return provider_keys().has_openai_key(); }
bool KeysController::_has_gemini_key() const { return provider_keys().has_gemini_key(); }
bool KeysController::_has_anthropic_key() const { return provider_keys().has_anthropic_key(); }
bool KeysController::_smart_uses_claude() const { return provider_keys().smart_uses_claude(); }
bool KeysController::_english_master_uses_claude() const { return provider_keys().english_master_uses_claude(); }
bool KeysController::_uses_anthropic() const { return provider_keys().uses_anthropic(); }
QSet<QString> KeysController::_missing_required_provider_keys() const {
    return provider_keys().missing_required_provider_keys();
}
QString KeysController::_required_provider_reason() const { return provider_keys().required_provider_reason(); }
QString KeysController::_openai_requirement_reason() const { return _required_provider_reason(); }
// Follows the missing set alone, so overriding `_missing_required_provider_keys` changes this
// answer too. A set holding only Claude's id already makes it true.
bool KeysController::_easy_openai_key_missing() const { return !_missing_required_provider_keys().isEmpty(); }

// With nothing missing, only `key_missing` is written and the other two flags keep the caller's
// values. With {"gemini"} missing, the result is key missing true, Gemini true, Claude false.
// OpenAI has no flag of its own here: if it is the only one missing, both provider flags are
// false.
void KeysController::add_guidance_key_facts(GuidanceInputs& in) const {
    in.key_missing = _easy_openai_key_missing();
    if (!in.key_missing) return;
    const QSet<QString> missing = _missing_required_provider_keys();
    in.gemini_key_missing = missing.contains(QStringLiteral("gemini"));
    in.claude_key_missing = missing.contains(anthropic::ANTHROPIC_PROVIDER_ID);
}
void KeysController::_guide_to_openai_key() { guide_to_key_required_card(services, *this); }

// Handles one provider per call. If both OpenAI's and Gemini's keys are missing, only the dialog
// for the id picked by `first_needed` opens, and the other key needs a further call.
void KeysController::_open_required_provider_setup() {
    const QString first = ProviderKeys::first_needed(_missing_required_provider_keys());
    // Nothing is missing, so no dialog opens; the profile choices, the set-up header, the route
    // readiness and the start controls are brought up to date instead.
    if (first.isEmpty()) {
        ask(needs.channel.refill_profile_choices);
        ask(needs.run.settings.restore_setup_header);
        ask(needs.routing.refresh_route_readiness);
        ask(needs.routing.refresh_start_controls);
        return;
    }
    const QString reason = _required_provider_reason();
    // The dialogs are forced because the missing key has just been established. The final branch
    // takes every id other than Gemini's and Claude's, so a new provider needs its own branch
    // before it.
    if (first == QStringLiteral("gemini")) {
        _open_gemini_key_setup(true, reason);
    } else if (first == anthropic::ANTHROPIC_PROVIDER_ID) {
        _open_anthropic_key_setup(true, reason);
    } else {
        _open_openai_key_setup(true, reason);
    }
}

// Picks the provider of the stage first, then the matching route, model key and default model.
// Every component other than "title" and "srt" is treated as the description.
ModelInfoSpec KeysController::_model_info_spec(const QString& component) const {
    QString provider;
    if (component == QStringLiteral("title")) {
        provider = ask(needs.routing.title_provider);
    } else if (component == QStringLiteral("srt")) {
        provider = ask(needs.routing.subtitle_provider);
    } else {
        provider = ask(needs.routing.description_provider);
    }
    // There are only two outcomes: any provider id other than Claude's gets the OpenAI entry. For
    // "srt", Claude's id leads to "anthropic_subtitle_model", and every other id to
    // "openai_subtitle_model" with "gpt-5.4-nano".
    const bool use_claude = provider == anthropic::ANTHROPIC_PROVIDER_ID;
    if (component == QStringLiteral("title")) {
        return use_claude ? ModelInfoSpec{ModelRoute::anthropic_title, "anthropic_title_model", anthropic::ANTHROPIC_DEFAULT_MODEL}
                          : ModelInfoSpec{ModelRoute::openai_title, "openai_title_model", "gpt-5.4-mini"};
    }
    if (component == QStringLiteral("srt")) {
        return use_claude
                   ? ModelInfoSpec{ModelRoute::anthropic_subtitle, "anthropic_subtitle_model", anthropic::ANTHROPIC_DEFAULT_MODEL}
                   : ModelInfoSpec{ModelRoute::openai_subtitle, "openai_subtitle_model", "gpt-5.4-nano"};
    }
    return use_claude ? ModelInfoSpec{ModelRoute::anthropic_description, "anthropic_description_model",
                                      anthropic::ANTHROPIC_DEFAULT_MODEL}
                      : ModelInfoSpec{ModelRoute::openai_description, "openai_description_model", "gpt-5.4-nano"};
}

// ----- The readiness display and the key rows (provider_readiness, provider_keys_row) -----

void KeysController::_refresh_translation_provider_ui() { provider_readiness_->_refresh_translation_provider_ui(); }
std::uint64_t KeysController::_translation_provider_ui_refreshes() const { return provider_readiness_->refreshes(); }
void KeysController::_refresh_anthropic_key_status() { provider_keys_row_->_refresh_anthropic_key_status(); }
void KeysController::_offer_anthropic_setup_if_missing() { provider_keys_row_->_offer_anthropic_setup_if_missing(); }
void KeysController::_save_openai_api_key() { provider_keys_row_->_save_openai_api_key(); }
void KeysController::_test_openai_api() { provider_keys_row_->_test_openai_api(); }

// ----- The window's provider clients (provider_clients) -----

std::unique_ptr<openai::OpenAITranslationClient> KeysController::_new_openai_client(const QString& api_key,
                                                                                  openai::LogCallback log) const {
    // The ProviderClients object is a temporary that is gone after this statement, while the
    // client it returns belongs to the caller. The link is shared for that reason: it must not
    // depend on either the temporary or the controller staying alive.
    return ProviderClients(services, window_link_).new_openai_client(api_key, std::move(log));
}

std::unique_ptr<gemini::GeminiTranslationClient> KeysController::_new_gemini_client(const QString& api_key,
                                                                                  openai::LogCallback log) const {
    // The Gemini client takes the same log callback type as the OpenAI one, so one logging
    // function serves both.
    return ProviderClients(services, window_link_).new_gemini_client(api_key, std::move(log));
}

// ----- Claude model slots and the pre-run check (claude_models) -----

AnthropicModelMap KeysController::_anthropic_settings_models() const { return claude_models_->settings_models(); }
AnthropicModelMap KeysController::_anthropic_models_in_use_ordered() const { return claude_models_->models_in_use(); }

// QMap orders by key, so the slot order is lost: "title" followed by "description" comes out with
// "description" first. Use the ordered variant where the order matters. If a slot appeared twice,
// the later model would replace the earlier one.
QMap<QString, QString> KeysController::_anthropic_models_in_use() const {
    QMap<QString, QString> models;
    for (const auto& [slot, model] : claude_models_->models_in_use()) models.insert(slot, model);
    return models;
}

void KeysController::_populate_anthropic_model_combos() { claude_models_->populate_combos(); }
// The index is ignored, so every caller, including the adapter that passes -1, gets the same
// handling.
void KeysController::_anthropic_model_changed(int) { claude_models_->model_changed(); }
QString KeysController::_anthropic_general_info() const { return ClaudeModels::general_info(); }
bool KeysController::_confirm_anthropic_models_available() { return claude_models_->confirm_models_available(); }
std::optional<std::vector<anthropic::AnthropicModelInfo>> KeysController::_fetch_anthropic_models_for_preflight() {
    return claude_models_->fetch_models_for_preflight();
}

// ----- Usage and cost accounting -----

UsageCosts KeysController::usage_costs() const { return UsageCosts(*services.settings, services.clock()); }

// Only converts and emits, because it runs on the requesting thread. Booking here would touch the
// settings, which take no lock.
void KeysController::_main_openai_usage_callback(const QString& model, const openai::OpenAIUsage& usage) {
    Q_EMIT openai_usage_event(UsageCosts::openai_event(model, usage));
}

void KeysController::_main_anthropic_usage_callback(const QString& model, const anthropic::AnthropicUsage& usage) {
    // Claude's usage shares the signal with OpenAI's, so one connection books both. When this is
    // reached through the window link, the link's mutex is held during the emit, and a directly
    // connected slot would run under it; slots should be connected so that they run later on the
    // GUI thread.
    Q_EMIT openai_usage_event(UsageCosts::anthropic_event(model, usage));
}

void KeysController::_record_openai_usage(const UsageEvent& event) {
    // The display is refreshed only when the event was really booked; a dropped event leaves it as
    // it is.
    if (usage_costs().record(event)) _refresh_openai_usage_display();
}

QString KeysController::_openai_usage_day() const { return usage_costs().day(); }
double KeysController::_openai_today_cost() const { return usage_costs().openai_today_cost(); }
AnthropicUsageToday KeysController::_anthropic_usage_today() const { return usage_costs().anthropic_usage_today(); }

void KeysController::_refresh_openai_usage_display() {
    // Without a usage line there is nowhere to show the text, so the costs are not even read.
    if (!ask(needs.run.settings.usage_line_built)) return;
    const bool claude_known = static_cast<bool>(services.anthropic_secret_store);
    // The order of the conditions matters: without a Claude store neither of the others is
    // evaluated, and the routes are only consulted once the run settings are built. With no store,
    // both flags passed to `label_text` are false.
    const bool claude_in_use = claude_known && ask(needs.run.settings.run_settings_built) && _uses_anthropic();
    ask(needs.run.settings.show_usage_line, usage_costs().label_text(claude_known, claude_in_use));
}

void KeysController::_open_openai_billing() {
    // The address comes from the services' options and opens in whatever application the desktop
    // has registered for it.
    QDesktopServices::openUrl(QUrl(services.options.provider_keys.openai_billing_url));
}

void KeysController::_open_openai_key_setup(bool force, const QString& reason_text) {
    key_dialogs_->open_openai_key_setup(force, reason_text);
}

void KeysController::_open_gemini_key_setup(bool force, const QString& reason_text) {
    key_dialogs_->open_gemini_key_setup(force, reason_text);
}

// The first parameter is unnamed because it has no effect here; it keeps the signature in line
// with the other two set-up methods.
void KeysController::_open_anthropic_key_setup(bool, const QString& reason_text) {
    key_dialogs_->open_anthropic_key_setup(reason_text);
}

// Static, so it can be used without a controller. Taking an exception_ptr lets a failure caught on
// one thread be classified on another.
std::pair<QString, QString> KeysController::_anthropic_check_classify(std::exception_ptr error) {
    return anthropic_check_classify(std::move(error));
}

}  // namespace vorlenta
