#pragma once
// The command payloads of one run phase: `auto_translate_metadata` (27 keys) and
// `auto_translate_captions` (12 keys), built from a plain record of the window's choices at the
// moment of dispatch. The worker's metadata and caption runs read these keys.

#include <QString>

#include <map>
#include <vector>

#include "core/base/json_text.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/model_routes.h"

namespace vorlenta {

struct RunChoices {
    QString video_id;
    QString title;
    QString description;
    QString source_language;
    QString source_language_name;
    QString title_provider;
    QString description_provider;
    QString subtitle_provider;
    QString smart_ai_provider;
    // The chosen model (or mode) of each route slot; a missing or empty value takes the default of
    // its payload key.
    std::map<ModelRoute, QString> chosen_models;
    Json dictionary_rules = Json::array();
    Json style_guide = Json::object();
    QString source_srt_path;  // empty without a valid working copy
    QString source_srt_destination;
    QString translated_srt_dir;
};

// The route slots whose choices the payloads read.
const std::vector<ModelRoute>& run_payload_model_routes();

Json metadata_run_payload(const RunChoices& choices, const AutomationPhasePlan& phase);
Json caption_run_payload(const RunChoices& choices, const AutomationPhasePlan& phase);

}  // namespace vorlenta
