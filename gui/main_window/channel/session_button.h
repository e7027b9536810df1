#pragma once
// A push button of the channel's panels, named after its attribute, whose click runs one slot of the
// channel session.

#include <QString>

#include "gui/dialogs/slot_guard.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/window_services.h"

namespace vorlenta {

inline i18n::QPushButton* session_button(WindowServices& services, SessionController& session, QWidget* parent,
                                         const char* attribute, const QString& text, void (SessionController::*slot)()) {
    auto* button = services.attribute(new i18n::QPushButton(text, parent), attribute);
    QObject::connect(button, &::QPushButton::clicked, services.window_widget(),
                     guard_slot([&session, slot] { (session.*slot)(); }));
    return button;
}

}  // namespace vorlenta
