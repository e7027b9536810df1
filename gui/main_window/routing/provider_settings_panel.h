#pragma once
// The choices of the settings tab's first half (RoutingController::build_provider_settings_panel).

#include <QString>

#include <array>

#include "core/base/json_text.h"
#include "gui/main_window/build_context.h"

namespace vorlenta {

// The providers of the title and description combos, in order; the data is the provider id.
extern const std::array<ComboChoice, 5> FIELD_PROVIDER_CHOICES;
// The tooltip of every Claude model combo.
inline constexpr const char* CLAUDE_MODEL_TOOLTIP = "Модель Claude для этого этапа. Список берётся из Models API вашего ключа.";
// The provider a field combo starts on: the stored field value (an absent one gives the older
// single-provider value, whose missing or empty value gives "google"), normalized with the older value
// as default.
QString initial_field_provider(const Json& stored_field, const Json& stored_legacy);

}  // namespace vorlenta
