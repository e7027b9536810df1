#include "gui/main_window/window_controller.h"

#include "gui/main_window/main_window.h"

namespace vorlenta {

WindowController::WindowController(MainWindow& window) : window(window), services(window) {}

WindowController::~WindowController() = default;

}  // namespace vorlenta
