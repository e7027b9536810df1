#include "gui/main_window/window_controller.h"

namespace vorlenta {

WindowController::WindowController(WindowServices& services) : services(services) {}

WindowController::~WindowController() = default;

}  // namespace vorlenta
