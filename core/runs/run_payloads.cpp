/*
 * Builds the JSON payloads of the metadata and caption commands from the window's choices and one
 * phase of the plan. Three tables pair a payload key with its route slot and default model. Both
 * builders write their model keys by walking these tables, and the route list is gathered from the
 * same tables, so a new row reaches a payload and the list together. The order of the writes is
 * the order of the keys in the payload.
 */
#include "core/runs/run_payloads.h"

#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/gemini/gemini_translation_wire.h"

namespace vorlenta {

namespace {

// `key` is the payload's own spelling and need not follow the slot's name:
// "smart_google_fallback_model" takes its value from `smart_fallback`.
struct ModelKey {
    const char* key;
    ModelRoute route;
    QString default_model;
};

// These rows go ahead of "smart_ai_provider" in the payload and those of the next table behind it,
// so moving a row between the two changes the key order. The table is built at the first call and
// kept, so the returned reference stays valid.
const std::vector<ModelKey>& metadata_model_keys_before_provider() {
    static const std::vector<ModelKey> keys{
        {"openai_title_model", ModelRoute::openai_title, QStringLiteral("gpt-5.4-mini")},
        {"openai_description_model", ModelRoute::openai_description, QStringLiteral("gpt-5.4-nano")},
        {"anthropic_title_model", ModelRoute::anthropic_title, anthropic::ANTHROPIC_DEFAULT_MODEL},
        {"anthropic_description_model", ModelRoute::anthropic_description, anthropic::ANTHROPIC_DEFAULT_MODEL},
        {"smart_premium_model", ModelRoute::smart_premium, QStringLiteral("gpt-5.4-mini")},
        {"smart_reach_model", ModelRoute::smart_reach, QStringLiteral("gpt-5.4-nano")},
        {"smart_google_fallback_model", ModelRoute::smart_fallback, QStringLiteral("gpt-5.4-nano")},
        {"gemini_model", ModelRoute::gemini, gemini::GEMINI_DEFAULT_MODEL},
        {"english_bridge_mode", ModelRoute::english_bridge_mode, QStringLiteral("auto")},
        {"english_bridge_model", ModelRoute::english_bridge, QStringLiteral("gpt-5.4-mini")},
    };
    return keys;
}

const std::vector<ModelKey>& metadata_model_keys_after_provider() {
    static const std::vector<ModelKey> keys{
        {"anthropic_smart_premium_model", ModelRoute::anthropic_smart_premium, anthropic::ANTHROPIC_SMART_PREMIUM_DEFAULT},
        {"anthropic_smart_reach_model", ModelRoute::anthropic_smart_reach, anthropic::ANTHROPIC_SMART_REACH_DEFAULT},
        {"anthropic_smart_fallback_model", ModelRoute::anthropic_smart_fallback, anthropic::ANTHROPIC_SMART_FALLBACK_DEFAULT},
        {"anthropic_bridge_model", ModelRoute::anthropic_bridge, anthropic::ANTHROPIC_BRIDGE_DEFAULT},
    };
    return keys;
}

const std::vector<ModelKey>& caption_model_keys() {
    static const std::vector<ModelKey> keys{
        {"openai_subtitle_model", ModelRoute::openai_subtitle, QStringLiteral("gpt-5.4-nano")},
        {"anthropic_subtitle_model", ModelRoute::anthropic_subtitle, anthropic::ANTHROPIC_DEFAULT_MODEL},
    };
    return keys;
}

// A slot that is absent and one that holds an empty string are treated alike: with no text for
// `gemini`, "gemini_model" gets `GEMINI_DEFAULT_MODEL`.
QString chosen_model(const RunChoices& choices, const ModelKey& key) {
    const auto found = choices.chosen_models.find(key.route);
    if (found == choices.chosen_models.end() || found->second.isEmpty()) return key.default_model;
    return found->second;
}

void put_models(Json& payload, const RunChoices& choices, const std::vector<ModelKey>& keys) {
    for (const ModelKey& key : keys) payload[key.key] = chosen_model(choices, key).toStdString();
}

Json languages_of(const AutomationPhasePlan& phase) {
    Json languages = Json::array();
    for (const Json& target : target_maps(phase.targets())) languages.push_back(target);
    return languages;
}

}  // namespace

// The tables' 10, 4 and 2 rows give 16 routes, the same set as `ALL_MODEL_ROUTES` but in payload
// order.
const std::vector<ModelRoute>& run_payload_model_routes() {
    static const std::vector<ModelRoute> routes = [] {
        std::vector<ModelRoute> all;
        for (const auto* keys : {&metadata_model_keys_before_provider(), &metadata_model_keys_after_provider(),
                                 &caption_model_keys()}) {
            for (const ModelKey& key : *keys) all.push_back(key.route);
        }
        return all;
    }();
    return routes;
}

// The 27 keys are 7 opening ones, 10 model keys, the smart provider, 4 more model keys and 5
// closing ones; a row added to either table changes that count.
Json metadata_run_payload(const RunChoices& choices, const AutomationPhasePlan& phase) {
    Json payload = Json::object();
    payload["video_id"] = choices.video_id.toStdString();
    payload["title"] = choices.title.toStdString();
    payload["description"] = choices.description.toStdString();
    payload["source_language"] = choices.source_language.toStdString();
    // A constant, because title and description may use different providers; the two keys below
    // carry the actual choices.
    payload["translation_provider"] = "mixed";
    payload["title_translation_provider"] = choices.title_provider.toStdString();
    payload["description_translation_provider"] = choices.description_provider.toStdString();
    put_models(payload, choices, metadata_model_keys_before_provider());
    payload["smart_ai_provider"] = choices.smart_ai_provider.toStdString();
    put_models(payload, choices, metadata_model_keys_after_provider());
    payload["dictionary_rules"] = choices.dictionary_rules;
    payload["style_guide"] = choices.style_guide;
    payload["languages"] = languages_of(phase);
    // True for the catch-up and the final metadata phase; a phase with another name gets false.
    payload["wait_for_source_captions"] =
        phase.phase() == QLatin1String(PHASE_METADATA_CATCHUP) || phase.phase() == QLatin1String(PHASE_METADATA_FINAL);
    payload["workflow_phase"] = phase.phase().toStdString();
    return payload;
}

// The subtitle provider goes out as "translation_provider", the key that holds "mixed" in the
// metadata payload. The style guide and the phase name are not sent here.
Json caption_run_payload(const RunChoices& choices, const AutomationPhasePlan& phase) {
    Json payload = Json::object();
    payload["video_id"] = choices.video_id.toStdString();
    payload["languages"] = languages_of(phase);
    // Sent as an empty list whatever the choices hold.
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
