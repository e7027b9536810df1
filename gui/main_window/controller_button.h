#pragma once
// A push button of an area's panels, named after its attribute, whose click runs one slot of that
// area's controller (the controller is also the connection's context).

#include <QString>

#include "gui/dialogs/slot_guard.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/window_services.h"

namespace vorlenta {

template <typename Controller>
i18n::QPushButton* controller_button(WindowServices& services, Controller& controller, QWidget* parent,
                                     const char* attribute, const QString& text, void (Controller::*slot)()) {
    auto* button = services.attribute(new i18n::QPushButton(text, parent), attribute);
    QObject::connect(button, &::QPushButton::clicked, &controller,
                     guard_slot([&controller, slot] { (controller.*slot)(); }));
    return button;
}

}  // namespace vorlenta
