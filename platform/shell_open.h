#pragma once
// Handing a folder or a file to the desktop: opening a folder in the file manager, and showing one
// file selected in its folder. Neither waits for the program it starts.
//
// Windows: ShellExecuteW with the "open" verb for a folder; "explorer.exe" with the arguments
// "/select," and the path for a file.
// Linux: "xdg-open" for a folder; for a file the freedesktop file manager's ShowItems call over the
// session D-Bus where a file manager offers it, else xdg-open on the file's folder.
//
// Paths are UTF-8. Nothing throws; a refusal comes back as the system's message.

#include <string>

namespace vorlenta::platform {

struct ShellOpenResult {
    bool ok = true;
    std::string error;  // UTF-8, empty when ok
};

ShellOpenResult open_folder(const std::string& path);
ShellOpenResult show_file_in_folder(const std::string& path);

// The command line that shows `path` selected in Explorer, as Windows receives it: the program and
// the two arguments "/select," and the path, each quoted where needed.
std::wstring explorer_select_command_line(const std::wstring& path);

}  // namespace vorlenta::platform
