// The launcher: starts runtime\VorlentaLocalizerRuntime.exe with its own arguments, the runtime
// folder as working folder and VORLENTA_RUNTIME_ROOT, waits for it and exits with its exit code.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "installer/kit/command_line.h"
#include "installer/kit/file_tree.h"
#include "installer/kit/process.h"
#include "installer/kit/shell.h"
#include "installer/kit/state_paths.h"
#include "installer/kit/win32.h"
#include "installer/kit/windows_path.h"

using namespace vorlenta::kit;

namespace {

// The runtime may also exit with 1, so only the log tells the two cases apart.
constexpr int kOwnFailureExitCode = 1;

// Appends one line; every failure is ignored.
void append_log(const std::string& launcher_folder, const std::string& line) {
    append_log_line(launcher_log_path(environment_text("LOCALAPPDATA"), launcher_folder), line);
}

void error_box(const std::string& text) {
    message_box(nullptr, "Vorlenta Localizer", text, MB_OK | MB_ICONERROR);
}


// Copies this process's environment and adds the runtime folder to it for the child alone; the
// launcher's own environment stays unchanged. If Windows returns no block, the list stays empty
// and the variable is the only one passed in.
std::wstring child_environment(const std::string& runtime_folder) {
    std::vector<std::wstring> inherited;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        // The strings are copied into the vector before the block is freed.
        inherited = split_environment_block(static_cast<const wchar_t*>(block));
        ::FreeEnvironmentStringsW(block);
    }
    const std::wstring value = wide(runtime_folder);
    return environment_block_with(inherited, std::wstring_view(L"VORLENTA_RUNTIME_ROOT"), std::wstring_view(value));
}

}  // namespace

int wmain(int, wchar_t**) {
    const Result<std::string> own = own_executable_path();
    if (!own) {
        error_box("Could not determine the application folder.");
        return kOwnFailureExitCode;
    }
    // Paths derive from the executable's location, so the folder the launcher was started in does
    // not matter.
    const std::string folder = parent_folder(own.value());
    const std::string runtime = join_path(folder, kRuntimeFolder);
    const std::string application = join_path(runtime, kRuntimeFile);
    // Tested before starting so that an incomplete installation gets its own advice instead of the
    // general start error.
    if (!is_file(application)) {
        append_log(folder, "ERROR standalone runtime executable not found");
        error_box("The application runtime is incomplete. Run Setup again.");
        return kOwnFailureExitCode;
    }

    ChildSpec spec;
    spec.program = application;
    spec.arguments = own_arguments();
    spec.working_folder = runtime;
    spec.environment_block = child_environment(runtime);
    spec.null_standard_handles = true;

    // Written before the start, so the log shows an attempt even if no later line follows.
    append_log(folder, "START standalone runtime");
    Result<Child> child = start_child(spec);
    // A failed start is carried over as the error of `code`, so one branch below handles both a
    // failed start and a failed wait.
    Result<DWORD> code = child ? wait_for_exit(child.value()) : Result<DWORD>(child.error());
    if (!code) {
        append_log(folder, "ERROR launch: " + code.error().text);
        error_box("The application could not be started. Check the application diagnostics log.");
        return kOwnFailureExitCode;
    }
    // Logged unsigned but returned as int with the same bits: 0xC0000005 appears as 3221225477 and
    // is returned as -1073741819, which Windows reports as the same code.
    append_log(folder, "EXIT code=" + std::to_string(static_cast<unsigned long>(code.value())));
    return static_cast<int>(code.value());
}
