#pragma once
// The routing area's own widgets: built by its panels (provider_settings_panel.cpp,
// claude_bridge_panel.cpp), each also found by its attribute name, which is its name here. The route
// and model combos with their labels and notes are the part the keys area also reaches
// (RouteWidgets); the rest only routing touches.

#include "gui/main_window/route_widgets.h"

namespace vorlenta {

class CollapsibleSection;

struct RoutingWidgets : RouteWidgets {
    CollapsibleSection* translator_section = nullptr;
    QWidget* title_provider_label = nullptr;
    QWidget* description_provider_label = nullptr;
    QWidget* english_bridge_label = nullptr;
    QWidget* english_bridge_model_label = nullptr;
    i18n::QCheckBox* safe_single_test_check = nullptr;
    i18n::QCheckBox* show_excluded_languages_check = nullptr;
};

}  // namespace vorlenta
