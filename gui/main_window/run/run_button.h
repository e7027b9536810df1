#pragma once
// A push button of the run's panels, named after its attribute, whose click runs one slot of the run
// controller.

#include <QString>

#include "gui/dialogs/slot_guard.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/window_services.h"

namespace vorlenta {

inline i18n::QPushButton* run_button(WindowServices& services, RunController& run, QWidget* parent, const char* attribute,
                                     const QString& text, void (RunController::*slot)()) {
    auto* button = services.attribute(new i18n::QPushButton(text, parent), attribute);
    QObject::connect(button, &::QPushButton::clicked, &run, guard_slot([&run, slot] { (run.*slot)(); }));
    return button;
}

}  // namespace vorlenta
