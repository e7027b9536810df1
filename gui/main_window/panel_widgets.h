#pragma once
// Small helpers the build stretches share.

#include <memory>

#include "gui/main_window/main_window.h"
#include "gui/widgets/layout_helpers.h"

namespace vorlenta {

// A push button named after its attribute whose click runs one slot of one of the window's
// controllers (the controller is looked up at click time).
template <typename Controller>
i18n::QPushButton* controller_button(MainWindow& window, QWidget* parent, const char* attribute, const QString& text,
                                     std::unique_ptr<Controller> MainWindow::*controller, void (Controller::*slot)()) {
    auto* button = window.attribute(new i18n::QPushButton(text, parent), attribute);
    QObject::connect(button, &::QPushButton::clicked, &window,
                     guard_slot([&window, controller, slot] { ((window.*controller).get()->*slot)(); }));
    return button;
}

}  // namespace vorlenta
