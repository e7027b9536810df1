#pragma once
// Telling the user that the disk is full: once a session, whichever save found it full first.

#include <exception>

namespace vorlenta {

class WindowServices;

// Shows the user's text of a full disk (with the folder of the file) in the window's log the first
// time a failure is a full disk; any other failure, and every later one, shows nothing here.
void tell_disk_full_once(WindowServices& services, std::exception_ptr failure);

}  // namespace vorlenta
