#pragma once
// The model choices of the routing settings, one slot per route a run or a check may take. The run's
// payload, the keys' checks and the help ask the routing for a slot's chosen model, and only the
// routing knows which of its widgets holds it: a widget renamed there reaches no other area.

#include <QString>

#include <array>

namespace vorlenta {

enum class ModelRoute {
    openai_title,
    openai_description,
    openai_subtitle,
    anthropic_title,
    anthropic_description,
    anthropic_subtitle,
    gemini,
    smart_premium,
    smart_reach,
    smart_fallback,
    anthropic_smart_premium,
    anthropic_smart_reach,
    anthropic_smart_fallback,
    // The English master's mode ("auto", "direct", "english"), chosen beside the models.
    english_bridge_mode,
    english_bridge,
    anthropic_bridge,
};

// Every slot, in declaration order.
inline constexpr std::array<ModelRoute, 16> ALL_MODEL_ROUTES{
    ModelRoute::openai_title,          ModelRoute::openai_description,      ModelRoute::openai_subtitle,
    ModelRoute::anthropic_title,       ModelRoute::anthropic_description,   ModelRoute::anthropic_subtitle,
    ModelRoute::gemini,                ModelRoute::smart_premium,           ModelRoute::smart_reach,
    ModelRoute::smart_fallback,        ModelRoute::anthropic_smart_premium, ModelRoute::anthropic_smart_reach,
    ModelRoute::anthropic_smart_fallback, ModelRoute::english_bridge_mode,  ModelRoute::english_bridge,
    ModelRoute::anthropic_bridge,
};

// The slot's name as logs and tests show it: "openai_title", "english_bridge_mode", …
QString model_route_name(ModelRoute route);
// Whether the slot holds a Claude model.
bool is_claude_route(ModelRoute route);

}  // namespace vorlenta
