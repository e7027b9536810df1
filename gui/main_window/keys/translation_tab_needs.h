#pragma once
// What the keys area asks of the window's translation tab: to be made the current tab. The keys
// controller holds it (its needs); its collaborators reach it here, so that they include no controller.

#include <functional>

#include "gui/main_window/area_needs.h"

namespace vorlenta {

class KeysController;

struct TranslationTabNeeds {
    Need<void()> show_translation_tab{"show_translation_tab"};
};

// The keys controller's translation tab needs (defined in keys_controller.cpp).
const TranslationTabNeeds& translation_tab_needs(const KeysController& keys);

}  // namespace vorlenta
