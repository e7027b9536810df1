#pragma once
// Starting child programs with an exact argument list, environment, working folder and standard
// handles.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/kit/error.h"
#include "installer/kit/win32.h"

namespace vorlenta::kit {

struct ChildSpec {
    std::string program;
    std::vector<std::string> arguments;  // quoted so that the child reads them back exactly
    std::string working_folder;          // empty: the caller's
    std::optional<std::wstring> environment_block;  // UTF-16 block; none: the caller's environment
    bool null_standard_handles = false;  // standard input, output and error on the null device
    bool hidden = false;                 // hidden start-up window state
    std::vector<HANDLE> inherited_handles;  // made inheritable for the child
};

struct Child {
    UniqueHandle process;
    DWORD pid = 0;
};

Result<Child> start_child(const ChildSpec& spec);
// The program's own arguments as CommandLineToArgvW reads them, without the program name.
std::vector<std::string> own_arguments();
// Waits for the child to end and gives its 32-bit exit code.
Result<DWORD> wait_for_exit(const Child& child);

}  // namespace vorlenta::kit
