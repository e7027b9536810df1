#pragma once
// Telling the user that the disk is full: once a session, whichever save found it full first.

#include <exception>

#include "core/i18n/i18n.h"

namespace vorlenta {

class WindowServices;

// The window's dynamic property that holds the file whose failed save was told, once it was.
inline constexpr const char* DISK_FULL_TOLD_PROPERTY = "_vorlenta_disk_full_told";
// The object name of the box that tells it, while it is open.
inline constexpr const char* DISK_FULL_BOX_NAME = "disk_full_box";

// Shows the user's text of a full disk (with the folder of the file) in the window's log and in a
// box the first time a failure is a full disk, and names the file in the session log; any other
// failure, and every later one, shows nothing here.
// `waiting`, when given, names what waits for the next start: it follows the text in the log and
// in the box; when a full disk was told already, it is logged on its own and added to that box
// while it is open.
void tell_disk_full_once(WindowServices& services, std::exception_ptr failure, const i18n::Phrase& waiting = {});

}  // namespace vorlenta
