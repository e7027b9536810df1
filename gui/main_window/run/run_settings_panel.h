#pragma once
// The run settings section of the translation tab: the selected video's card, the translation mode
// and subtitle route, and the card that asks for a missing provider key.

#include <QString>

#include <array>

#include "core/base/json_text.h"
#include "gui/main_window/build_context.h"

namespace vorlenta {


// The translation profiles offered, in order; the data is the profile id.
extern const std::array<ComboChoice, 8> TRANSLATION_PROFILE_CHOICES;
// The profile the combo starts on, from the stored translation_profile, or for settings written before
// profiles existed from translation_provider and openai_profile; "balanced" became "quality", and an
// unknown id gives "free".
QString initial_translation_profile(const Json& translation_profile, const Json& translation_provider,
                                    const Json& openai_profile);

}  // namespace vorlenta
