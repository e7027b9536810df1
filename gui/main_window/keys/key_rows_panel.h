#pragma once
// The provider key rows of the settings tab: the OpenAI key field with its save and test buttons and
// status line, the Gemini and the Claude set-up rows. The keys controller builds them
// (KeysController::_build_key_rows) into the grid the routing area's advanced AI section gives it.

#include "gui/main_window/keys/keys_widgets.h"
