#pragma once
// The Windows shell: the desktop folder, shell links, the folder picker and message boxes.

#include <windows.h>

#include <string>

#include "installer/kit/error.h"

namespace vorlenta::kit {

// The current user's desktop folder; USERPROFILE\Desktop when the shell gives none; "." when
// USERPROFILE is empty too.
std::string desktop_path();

// A shell link without arguments, with the description "Vorlenta Localizer" and the icon at index 0;
// an existing link of that name is deleted first.
Status create_shortcut(const std::string& link_path, const std::string& target_path,
                       const std::string& working_folder, const std::string& icon_path);

// The shell's folder picker (file-system folders only, new dialog style) opened at `start_folder`;
// empty text for Cancel and for an item without a file-system path. The calling thread must have
// initialised COM as a single-threaded apartment.
std::string browse_for_folder(HWND owner, const std::string& instruction, const std::string& start_folder);

int message_box(HWND owner, const std::string& caption, const std::string& text, UINT flags);

}  // namespace vorlenta::kit
