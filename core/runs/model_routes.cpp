/*
 * Gives the model slots their names and tells the Claude ones from the rest by that name, so the
 * texts decide a slot's class as well as its label.
 */
#include "core/runs/model_routes.h"

namespace vorlenta {

// The switch has no default case, so a compiler can warn about a slot added without a name; a
// value outside the enumeration gives an empty string.
QString model_route_name(ModelRoute route) {
    switch (route) {
        case ModelRoute::openai_title: return QStringLiteral("openai_title");
        case ModelRoute::openai_description: return QStringLiteral("openai_description");
        case ModelRoute::openai_subtitle: return QStringLiteral("openai_subtitle");
        case ModelRoute::anthropic_title: return QStringLiteral("anthropic_title");
        case ModelRoute::anthropic_description: return QStringLiteral("anthropic_description");
        case ModelRoute::anthropic_subtitle: return QStringLiteral("anthropic_subtitle");
        case ModelRoute::gemini: return QStringLiteral("gemini");
        case ModelRoute::smart_premium: return QStringLiteral("smart_premium");
        case ModelRoute::smart_reach: return QStringLiteral("smart_reach");
        case ModelRoute::smart_fallback: return QStringLiteral("smart_fallback");
        case ModelRoute::anthropic_smart_premium: return QStringLiteral("anthropic_smart_premium");
        case ModelRoute::anthropic_smart_reach: return QStringLiteral("anthropic_smart_reach");
        case ModelRoute::anthropic_smart_fallback: return QStringLiteral("anthropic_smart_fallback");
        case ModelRoute::english_bridge_mode: return QStringLiteral("english_bridge_mode");
        case ModelRoute::english_bridge: return QStringLiteral("english_bridge");
        case ModelRoute::anthropic_bridge: return QStringLiteral("anthropic_bridge");
    }
    return {};
}

// Goes by the name's prefix: "anthropic_bridge" is a Claude route, "english_bridge" and "gemini"
// are not, and an empty name gives false. A new Claude slot needs that prefix to be recognised.
bool is_claude_route(ModelRoute route) { return model_route_name(route).startsWith(QStringLiteral("anthropic_")); }

}  // namespace vorlenta
