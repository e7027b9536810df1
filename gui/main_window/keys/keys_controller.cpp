#include "gui/main_window/keys/keys_controller.h"

#include "core/base/text_utils.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/claude/anthropic_translation_models.h"
#include "core/providers/gemini/gemini_translation.h"
#include "core/providers/openai/openai_translation.h"
#include "core/settings/secret_store.h"
#include "core/settings/settings.h"
#include "gui/dialogs/claude_key_dialog.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/keys/claude_models.h"
#include "gui/main_window/keys/key_dialogs.h"
#include "gui/main_window/keys/provider_clients.h"
#include "gui/main_window/keys/provider_keys.h"
#include "gui/main_window/keys/usage_costs.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/setting_values.h"

#include <QDesktopServices>
#include <QUrl>

namespace vorlenta {

// The window's widgets and stores as the key rules read them.
class KeysController::WindowKeyInputs final : public ProviderKeyInputs {
public:
    explicit WindowKeyInputs(const MainWindow& window) : w_(window) {}
    bool metadata_checked() const override { return w_.ui.metadata_check && w_.ui.metadata_check->isChecked(); }
    bool captions_checked() const override { return w_.ui.captions_check && w_.ui.captions_check->isChecked(); }
    QString title_provider() const override { return w_.routing->_title_translation_provider(); }
    QString description_provider() const override { return w_.routing->_description_translation_provider(); }
    QString subtitle_provider() const override { return w_.routing->_subtitle_translation_provider(); }
    QString smart_ai_provider_choice() const override {
        return w_.ui.smart_ai_provider_combo ? w_.ui.smart_ai_provider_combo->currentData().toString() : QString();
    }
    Json smart_ai_provider_setting() const override {
        return w_.settings->get(QStringLiteral("smart_ai_provider"), "openai");
    }
    QString bridge_mode_choice() const override {
        return w_.ui.english_bridge_combo ? w_.ui.english_bridge_combo->currentData().toString() : QString();
    }
    const ProviderKeyStore* openai_store() const override { return w_.openai_secret_store.get(); }
    const ProviderKeyStore* gemini_store() const override { return w_.gemini_secret_store.get(); }
    const ProviderKeyStore* anthropic_store() const override { return w_.anthropic_secret_store.get(); }

private:
    const MainWindow& w_;
};

namespace {

// The keys controller's answers to the key dialogs.
class ControllerDialogKeys final : public KeyDialogKeys {
public:
    explicit ControllerDialogKeys(KeysController& keys) : keys_(keys) {}
    bool openai_key_missing() const override { return keys_._easy_openai_key_missing(); }
    QString openai_requirement_reason() const override { return keys_._openai_requirement_reason(); }
    std::unique_ptr<openai::OpenAITranslationClient> new_openai_client(const QString& api_key) const override {
        return keys_._new_openai_client(api_key);
    }
    bool has_gemini_key() const override { return keys_._has_gemini_key(); }
    std::unique_ptr<gemini::GeminiTranslationClient> new_gemini_client(const QString& api_key) const override {
        return keys_._new_gemini_client(api_key);
    }
    QString anthropic_description_model() const override {
        for (const auto& [slot_id, model] : keys_._anthropic_settings_models()) {
            if (slot_id == QStringLiteral("description")) return model;
        }
        return QString();
    }
    bool has_anthropic_key() const override { return keys_._has_anthropic_key(); }
    void populate_anthropic_model_combos() override { keys_._populate_anthropic_model_combos(); }
    anthropic::AnthropicUsageCallback anthropic_usage_callback() const override {
        // Reported on the requesting thread, and to nobody once the window has gone.
        return [link = keys_._window_link()](const QString& model, const anthropic::AnthropicUsage& usage) {
            const std::lock_guard lock(link->mutex);
            if (link->window) link->window->keys->_main_anthropic_usage_callback(model, usage);
        };
    }

private:
    KeysController& keys_;
};

// The model slots' calls go to the window's keys controller, as every other caller's do.
class WindowClaudeModelKeys final : public ClaudeModelKeys {
public:
    explicit WindowClaudeModelKeys(MainWindow& window) : window_(window) {}
    void populate_anthropic_model_combos() override { window_.keys->_populate_anthropic_model_combos(); }
    void anthropic_model_changed() override { window_.keys->_anthropic_model_changed(-1); }
    bool smart_uses_claude() const override { return window_.keys->_smart_uses_claude(); }
    bool english_master_uses_claude() const override { return window_.keys->_english_master_uses_claude(); }

private:
    MainWindow& window_;
};

void report_openai_usage(MainWindow& window, const QString& model, const openai::OpenAIUsage& usage) {
    window.keys->_main_openai_usage_callback(model, usage);
}

}  // namespace

KeysController::KeysController(MainWindow& window)
    : WindowController(window),
      key_inputs_(std::make_unique<WindowKeyInputs>(window)),
      claude_models_(std::make_unique<ClaudeModels>(window, std::make_unique<WindowClaudeModelKeys>(window))),
      key_dialogs_(std::make_unique<KeyDialogs>(window, std::make_unique<ControllerDialogKeys>(*this))),
      window_link_(std::make_shared<ProviderClients::WindowLink>(&window, &report_openai_usage)) {}

KeysController::~KeysController() {
    const std::lock_guard lock(window_link_->mutex);
    window_link_->window = nullptr;
}

ProviderKeys KeysController::provider_keys() const { return ProviderKeys(*key_inputs_); }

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
bool KeysController::_easy_openai_key_missing() const { return !_missing_required_provider_keys().isEmpty(); }
void KeysController::_guide_to_openai_key() { guide_to_key_required_card(window); }

void KeysController::_open_required_provider_setup() {
    const QString first = ProviderKeys::first_needed(_missing_required_provider_keys());
    if (first.isEmpty()) {
        window.session->_populate_workspace_profile_combo(window.state.active_workspace_profile_id);
        window._restore_translation_setup_header();
        window.routing->_refresh_translation_provider_ui();
        window.routing->_refresh_translation_action_buttons();
        return;
    }
    const QString reason = _required_provider_reason();
    if (first == QStringLiteral("gemini")) {
        _open_gemini_key_setup(true, reason);
    } else if (first == anthropic::ANTHROPIC_PROVIDER_ID) {
        _open_anthropic_key_setup(true, reason);
    } else {
        _open_openai_key_setup(true, reason);
    }
}

ModelInfoSpec KeysController::_model_info_spec(const QString& component) const {
    QString provider;
    if (component == QStringLiteral("title")) {
        provider = window.routing->_title_translation_provider();
    } else if (component == QStringLiteral("srt")) {
        provider = window.routing->_subtitle_translation_provider();
    } else {
        provider = window.routing->_description_translation_provider();
    }
    const bool use_claude = provider == anthropic::ANTHROPIC_PROVIDER_ID;
    if (component == QStringLiteral("title")) {
        return use_claude ? ModelInfoSpec{"anthropic_title_model_combo", "anthropic_title_model", anthropic::ANTHROPIC_DEFAULT_MODEL}
                          : ModelInfoSpec{"openai_title_model_combo", "openai_title_model", "gpt-5.4-mini"};
    }
    if (component == QStringLiteral("srt")) {
        return use_claude
                   ? ModelInfoSpec{"anthropic_subtitle_model_combo", "anthropic_subtitle_model", anthropic::ANTHROPIC_DEFAULT_MODEL}
                   : ModelInfoSpec{"openai_subtitle_model_combo", "openai_subtitle_model", "gpt-5.4-nano"};
    }
    return use_claude ? ModelInfoSpec{"anthropic_description_model_combo", "anthropic_description_model",
                                      anthropic::ANTHROPIC_DEFAULT_MODEL}
                      : ModelInfoSpec{"openai_description_model_combo", "openai_description_model", "gpt-5.4-nano"};
}

// ----- The window's provider clients (provider_clients) -----

std::unique_ptr<openai::OpenAITranslationClient> KeysController::_new_openai_client(const QString& api_key,
                                                                                  openai::LogCallback log) const {
    return ProviderClients(window, window_link_).new_openai_client(api_key, std::move(log));
}

std::unique_ptr<gemini::GeminiTranslationClient> KeysController::_new_gemini_client(const QString& api_key,
                                                                                  openai::LogCallback log) const {
    return ProviderClients(window, window_link_).new_gemini_client(api_key, std::move(log));
}

// ----- Claude model slots and the pre-run check (claude_models) -----

AnthropicModelMap KeysController::_anthropic_settings_models() const { return claude_models_->settings_models(); }
AnthropicModelMap KeysController::_anthropic_models_in_use_ordered() const { return claude_models_->models_in_use(); }

QMap<QString, QString> KeysController::_anthropic_models_in_use() const {
    QMap<QString, QString> models;
    for (const auto& [slot, model] : claude_models_->models_in_use()) models.insert(slot, model);
    return models;
}

void KeysController::_populate_anthropic_model_combos() { claude_models_->populate_combos(); }
void KeysController::_anthropic_model_changed(int) { claude_models_->model_changed(); }
QString KeysController::_anthropic_general_info() const { return ClaudeModels::general_info(); }
bool KeysController::_confirm_anthropic_models_available() { return claude_models_->confirm_models_available(); }
std::optional<std::vector<anthropic::AnthropicModelInfo>> KeysController::_fetch_anthropic_models_for_preflight() {
    return claude_models_->fetch_models_for_preflight();
}

// ----- Usage and cost accounting -----

UsageCosts KeysController::usage_costs() const { return UsageCosts(*window.settings, window.clock()); }

void KeysController::_main_openai_usage_callback(const QString& model, const openai::OpenAIUsage& usage) const {
    Q_EMIT window.openai_usage_event(UsageCosts::openai_event(model, usage));
}

void KeysController::_main_anthropic_usage_callback(const QString& model, const anthropic::AnthropicUsage& usage) const {
    Q_EMIT window.openai_usage_event(UsageCosts::anthropic_event(model, usage));
}

void KeysController::_record_openai_usage(const UsageEvent& event) {
    if (usage_costs().record(event)) _refresh_openai_usage_display();
}

QString KeysController::_openai_usage_day() const { return usage_costs().day(); }
double KeysController::_openai_today_cost() const { return usage_costs().openai_today_cost(); }
AnthropicUsageToday KeysController::_anthropic_usage_today() const { return usage_costs().anthropic_usage_today(); }

void KeysController::_refresh_openai_usage_display() {
    if (!window.ui.openai_usage_label) return;
    const bool claude_known = static_cast<bool>(window.anthropic_secret_store);
    const bool claude_in_use =
        claude_known && window.ui.metadata_check && window.ui.subtitle_provider_combo && _uses_anthropic();
    window.ui.openai_usage_label->setText(usage_costs().label_text(claude_known, claude_in_use));
}

void KeysController::_open_openai_billing() {
    QDesktopServices::openUrl(QUrl(window.options.provider_keys.openai_billing_url));
}

void KeysController::_open_openai_key_setup(bool force, const QString& reason_text) {
    key_dialogs_->open_openai_key_setup(force, reason_text);
}

void KeysController::_open_gemini_key_setup(bool force, const QString& reason_text) {
    key_dialogs_->open_gemini_key_setup(force, reason_text);
}

void KeysController::_open_anthropic_key_setup(bool, const QString& reason_text) {
    key_dialogs_->open_anthropic_key_setup(reason_text);
}

std::pair<QString, QString> KeysController::_anthropic_check_classify(std::exception_ptr error) {
    return anthropic_check_classify(std::move(error));
}

}  // namespace vorlenta
