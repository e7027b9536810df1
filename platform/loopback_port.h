#pragma once
// A TCP port on 127.0.0.1 that is free at the moment of asking: a socket bound to port 0 tells
// which one the system chose and is closed again, so the port is not reserved.

namespace vorlenta::platform {

// Throws std::system_error when no socket can be made or bound.
int find_free_loopback_port();

}  // namespace vorlenta::platform
