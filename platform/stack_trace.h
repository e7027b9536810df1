#pragma once
// The call stack of the calling thread as text, one frame per line, most recent call first.

#include <string>

namespace vorlenta::platform {

// `skip` frames of the caller's own are left out.
std::string current_stack_text(int skip = 0);

}  // namespace vorlenta::platform
