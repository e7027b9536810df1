#pragma once
// Telling the user that the disk is full: once a session, whichever save found it full first.

#include <exception>

namespace vorlenta {

class WindowServices;

// The window's dynamic property that holds the file whose failed save was told, once it was.
inline constexpr const char* DISK_FULL_TOLD_PROPERTY = "_vorlenta_disk_full_told";

// Shows the user's text of a full disk (with the folder of the file) in the window's log and in a
// box the first time a failure is a full disk, and names the file in the session log; any other
// failure, and every later one, shows nothing here.
void tell_disk_full_once(WindowServices& services, std::exception_ptr failure);

}  // namespace vorlenta
