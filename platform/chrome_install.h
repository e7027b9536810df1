#pragma once
// Where the installed Chrome may be, and the file name of its processes.
//
// Windows: the default value of the App Paths entry "chrome.exe" under HKEY_LOCAL_MACHINE, then the
// one under HKEY_CURRENT_USER (each read unchanged: quotes and environment references stay), then
// Google\Chrome\Application\chrome.exe under PROGRAMFILES, PROGRAMFILES(X86) and LOCALAPPDATA (each
// variable only when set and not empty). Linux: the first "chromium" on PATH.

#include <optional>
#include <string>
#include <vector>

namespace vorlenta::platform {

struct ChromeCandidates {
    std::vector<std::string> paths;  // UTF-8, in the order to try; not checked on disk, may repeat
    // Look-ups that failed other than by a missing or inaccessible key or value (a value that is not
    // text, say), one line each; such a root is passed over.
    std::vector<std::string> lookup_failures;
};

ChromeCandidates chrome_executable_candidates();

// The executable file name of the browser's processes as the process list shows it: chrome.exe on
// Windows, chromium on Linux.
std::string chrome_process_name();

// Whether the service browser must start with "--no-sandbox": on Linux when this process runs as
// root, where Chromium refuses to start its sandbox; never on Windows.
bool chrome_needs_no_sandbox();

// Linux: Chromium keeps its sockets in a folder it makes below its temporary folder, and a Unix
// socket's path holds at most 107 characters. Whether the temporary folder `temp_dir` (UTF-8) leaves
// room for them; always true on Windows.
bool chrome_temp_dir_fits(const std::string& temp_dir);
// A temporary folder of this user on a short path (Linux: /tmp/vorlenta-<uid>, made with mode 0700,
// or a fresh /tmp/vorlenta-XXXXXX when that name is taken by anything but this user's own private
// folder); none when no such folder can be made, and always none on Windows.
std::optional<std::string> chrome_short_temp_dir();

}  // namespace vorlenta::platform
