#include "gui/main_window/keys_controller.h"

#include "core/base/text_utils.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/claude/anthropic_translation_models.h"
#include "core/settings/settings.h"
#include "gui/main_window/main_window.h"
#include "gui/main_window/routing_controller.h"
#include "gui/main_window/session_controller.h"
#include "gui/main_window/setting_values.h"

namespace vorlenta {

QString KeysController::_smart_ai_provider() const {
    QString value;
    if (window.ui.smart_ai_provider_combo) value = window.ui.smart_ai_provider_combo->currentData().toString();
    if (value.isEmpty()) value = setting_text_or(window.settings->get(QStringLiteral("smart_ai_provider"), "openai"),
                                                 QStringLiteral("openai"));
    const QString provider = anthropic::normalize_provider_id(value, QStringLiteral("openai"));
    return provider == anthropic::ANTHROPIC_PROVIDER_ID ? anthropic::ANTHROPIC_PROVIDER_ID : QStringLiteral("openai");
}

bool KeysController::_uses_anthropic() const {
    const bool metadata = window.ui.metadata_check && window.ui.metadata_check->isChecked();
    const bool captions = window.ui.captions_check && window.ui.captions_check->isChecked();
    const QString& claude_id = anthropic::ANTHROPIC_PROVIDER_ID;
    if (metadata && (window.routing->_title_translation_provider() == claude_id ||
                     window.routing->_description_translation_provider() == claude_id)) {
        return true;
    }
    if (captions && window.routing->_subtitle_translation_provider() == claude_id) return true;
    const bool smart = window.routing->_title_translation_provider() == QStringLiteral("smart") ||
                       window.routing->_description_translation_provider() == QStringLiteral("smart");
    return metadata && smart && _smart_ai_provider() == claude_id;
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

void KeysController::_populate_anthropic_model_combos() {
    if (!window.ui.anthropic_subtitle_model_combo) return;
    QStringList slot_models;
    for (const AnthropicModelSlot& slot : MainWindow::ANTHROPIC_MODEL_SLOTS) {
        QString model = strip(setting_text(window.settings->get(QString::fromLatin1(slot.setting_key), to_utf8(slot.default_model))));
        if (model.isEmpty()) model = slot.default_model;
        slot_models << model;
    }
    std::vector<anthropic::AnthropicModelInfo> choices;
    try {
        choices = window.anthropic_model_catalog->choices(slot_models);
    } catch (...) {
        VLOG_EXCEPTION(ui_logger(), LogLevel::Debug, exception_text(std::current_exception()),
                       "ANTHROPIC MODEL CHOICES FAILED");
        choices.clear();
    }
    for (std::size_t i = 0; i < MainWindow::ANTHROPIC_MODEL_SLOTS.size(); ++i) {
        i18n::QComboBox* combo = window.combo_attribute(QString::fromLatin1(MainWindow::ANTHROPIC_MODEL_SLOTS[i].combo_attribute));
        if (!combo) continue;
        const QString& model = slot_models[static_cast<qsizetype>(i)];
        const QSignalBlocker blocker(combo);
        combo->clear();
        // Model labels and ids are shown as they are.
        for (const anthropic::AnthropicModelInfo& info : choices) combo->::QComboBox::addItem(info.label(), info.id);
        if (combo->findData(model) < 0 && anthropic::is_valid_model_id(model)) combo->::QComboBox::addItem(model, model);
        RoutingController::_set_combo_data(combo, model);
    }
}

void KeysController::_anthropic_model_changed(int) {
    for (const AnthropicModelSlot& slot : MainWindow::ANTHROPIC_MODEL_SLOTS) {
        i18n::QComboBox* combo = window.combo_attribute(QString::fromLatin1(slot.combo_attribute));
        if (!combo) continue;
        const QString model = strip(combo->currentData().toString());
        if (!model.isEmpty()) window.settings->set(QString::fromLatin1(slot.setting_key), to_utf8(model));
    }
    window.routing->_refresh_translation_provider_ui();
    window.session->_schedule_workspace_profile_save();
}

// Filled in by the provider keys, model guard and usage accounting of subsystem 29.
bool KeysController::_easy_openai_key_missing() const { return !_missing_required_provider_keys().isEmpty(); }
QSet<QString> KeysController::_missing_required_provider_keys() const { return {}; }
void KeysController::_guide_to_openai_key() {}
void KeysController::_open_required_provider_setup() {}
void KeysController::_open_gemini_key_setup(bool, const QString&) {}
void KeysController::_open_anthropic_key_setup(bool, const QString&) {}
void KeysController::_open_openai_billing() {}
void KeysController::_refresh_openai_usage_display() {}
void KeysController::_record_openai_usage(const UsageEvent&) {}
QString KeysController::_anthropic_general_info() const { return {}; }

}  // namespace vorlenta
