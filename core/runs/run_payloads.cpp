#include "core/runs/run_payloads.h"

#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/gemini/gemini_translation_wire.h"

namespace vorlenta {

namespace {

struct ModelKey {
    const char* key;
    QString combo;
    QString default_model;
};

const std::vector<ModelKey>& metadata_model_keys_before_provider() {
    static const std::vector<ModelKey> keys{
        {"openai_title_model", QStringLiteral("openai_title_model_combo"), QStringLiteral("gpt-5.4-mini")},
        {"openai_description_model", QStringLiteral("openai_description_model_combo"), QStringLiteral("gpt-5.4-nano")},
        {"anthropic_title_model", QStringLiteral("anthropic_title_model_combo"), anthropic::ANTHROPIC_DEFAULT_MODEL},
        {"anthropic_description_model", QStringLiteral("anthropic_description_model_combo"), anthropic::ANTHROPIC_DEFAULT_MODEL},
        {"smart_premium_model", QStringLiteral("smart_premium_model_combo"), QStringLiteral("gpt-5.4-mini")},
        {"smart_reach_model", QStringLiteral("smart_reach_model_combo"), QStringLiteral("gpt-5.4-nano")},
        {"smart_google_fallback_model", QStringLiteral("smart_fallback_model_combo"), QStringLiteral("gpt-5.4-nano")},
        {"gemini_model", QStringLiteral("gemini_model_combo"), gemini::GEMINI_DEFAULT_MODEL},
        {"english_bridge_mode", QStringLiteral("english_bridge_combo"), QStringLiteral("auto")},
        {"english_bridge_model", QStringLiteral("english_bridge_model_combo"), QStringLiteral("gpt-5.4-mini")},
    };
    return keys;
}

const std::vector<ModelKey>& metadata_model_keys_after_provider() {
    static const std::vector<ModelKey> keys{
        {"anthropic_smart_premium_model", QStringLiteral("anthropic_smart_premium_model_combo"), anthropic::ANTHROPIC_SMART_PREMIUM_DEFAULT},
        {"anthropic_smart_reach_model", QStringLiteral("anthropic_smart_reach_model_combo"), anthropic::ANTHROPIC_SMART_REACH_DEFAULT},
        {"anthropic_smart_fallback_model", QStringLiteral("anthropic_smart_fallback_model_combo"), anthropic::ANTHROPIC_SMART_FALLBACK_DEFAULT},
        {"anthropic_bridge_model", QStringLiteral("anthropic_bridge_model_combo"), anthropic::ANTHROPIC_BRIDGE_DEFAULT},
    };
    return keys;
}

const std::vector<ModelKey>& caption_model_keys() {
    static const std::vector<ModelKey> keys{
        {"openai_subtitle_model", QStringLiteral("openai_subtitle_model_combo"), QStringLiteral("gpt-5.4-nano")},
        {"anthropic_subtitle_model", QStringLiteral("anthropic_subtitle_model_combo"), anthropic::ANTHROPIC_DEFAULT_MODEL},
    };
    return keys;
}

QString combo_value(const RunChoices& choices, const ModelKey& key) {
    const auto found = choices.combo_values.find(key.combo);
    if (found == choices.combo_values.end() || found->second.isEmpty()) return key.default_model;
    return found->second;
}

void put_models(Json& payload, const RunChoices& choices, const std::vector<ModelKey>& keys) {
    for (const ModelKey& key : keys) payload[key.key] = combo_value(choices, key).toStdString();
}

Json languages_of(const AutomationPhasePlan& phase) {
    Json languages = Json::array();
    for (const Json& target : target_maps(phase.targets())) languages.push_back(target);
    return languages;
}

}  // namespace

const std::vector<QString>& run_payload_combo_names() {
    static const std::vector<QString> names = [] {
        std::vector<QString> all;
        for (const auto* keys : {&metadata_model_keys_before_provider(), &metadata_model_keys_after_provider(),
                                 &caption_model_keys()}) {
            for (const ModelKey& key : *keys) all.push_back(key.combo);
        }
        return all;
    }();
    return names;
}

Json metadata_run_payload(const RunChoices& choices, const AutomationPhasePlan& phase) {
    Json payload = Json::object();
    payload["video_id"] = choices.video_id.toStdString();
    payload["title"] = choices.title.toStdString();
    payload["description"] = choices.description.toStdString();
    payload["source_language"] = choices.source_language.toStdString();
    payload["translation_provider"] = "mixed";
    payload["title_translation_provider"] = choices.title_provider.toStdString();
    payload["description_translation_provider"] = choices.description_provider.toStdString();
    put_models(payload, choices, metadata_model_keys_before_provider());
    payload["smart_ai_provider"] = choices.smart_ai_provider.toStdString();
    put_models(payload, choices, metadata_model_keys_after_provider());
    payload["dictionary_rules"] = choices.dictionary_rules;
    payload["style_guide"] = choices.style_guide;
    payload["languages"] = languages_of(phase);
    payload["wait_for_source_captions"] =
        phase.phase() == QLatin1String(PHASE_METADATA_CATCHUP) || phase.phase() == QLatin1String(PHASE_METADATA_FINAL);
    payload["workflow_phase"] = phase.phase().toStdString();
    return payload;
}

Json caption_run_payload(const RunChoices& choices, const AutomationPhasePlan& phase) {
    Json payload = Json::object();
    payload["video_id"] = choices.video_id.toStdString();
    payload["languages"] = languages_of(phase);
    payload["already_done"] = Json::array();
    payload["translation_provider"] = choices.subtitle_provider.toStdString();
    put_models(payload, choices, caption_model_keys());
    payload["source_language"] = choices.source_language.toStdString();
    payload["source_language_name"] = choices.source_language_name.toStdString();
    payload["source_srt_path"] = choices.source_srt_path.toStdString();
    payload["source_srt_destination"] = choices.source_srt_destination.toStdString();
    payload["translated_srt_dir"] = choices.translated_srt_dir.toStdString();
    payload["dictionary_rules"] = choices.dictionary_rules;
    return payload;
}

}  // namespace vorlenta
