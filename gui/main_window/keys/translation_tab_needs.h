#pragma once
// What the keys area asks of the window's translation tab: to be made the current tab, and to scroll
// its controls so that a widget is in sight. The keys controller holds them (its needs); its
// collaborators reach them here, so that they include no controller.

#include <QWidget>

#include <functional>

#include "gui/main_window/area_needs.h"

namespace vorlenta {

class KeysController;

struct TranslationTabNeeds {
    Need<void()> show_translation_tab{"show_translation_tab"};
    // Scrolls the translation controls so that `widget` is in sight with these margins.
    Need<void(QWidget* widget, int x_margin, int y_margin)> show_in_translation_controls{"show_in_translation_controls"};
};

// The keys controller's translation tab needs (defined in keys_controller.cpp).
const TranslationTabNeeds& translation_tab_needs(const KeysController& keys);

}  // namespace vorlenta
