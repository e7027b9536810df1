#pragma once
// What the keys area knows at a refresh of the readiness display that the routing's route and model
// rows follow: whether the translation controls are enabled (a run locks them), which keys are
// stored, the paid AI of smart routing and whether the English master runs on Claude. The keys area
// gathers them; the routing area shows, hides and enables its own rows by them.

#include <QString>

namespace vorlenta {

struct RouteKeyFacts {
    bool controls_enabled = true;
    bool has_openai_key = false;
    bool has_gemini_key = false;
    QString smart_ai_provider;
    bool english_master_uses_claude = false;
};

}  // namespace vorlenta
