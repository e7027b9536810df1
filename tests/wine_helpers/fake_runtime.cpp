// Stands in for the application in the payload of the test installer: writes what it was started
// with (arguments as CommandLineToArgvW reads them, working folder, environment, standard handles)
// into the file named by VORLENTA_FAKE_RECORD, waits while the file named by VORLENTA_FAKE_HOLD
// exists, and exits with the code in VORLENTA_FAKE_EXIT.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "installer/kit/win32.h"

using namespace vorlenta::kit;

namespace {

std::string handle_kind(DWORD which) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_CHAR) return "char";
    if (type == FILE_TYPE_DISK) return "disk";
    if (type == FILE_TYPE_PIPE) return "pipe";
    return "unknown";
}

}  // namespace

int wmain(int, wchar_t**) {
    std::string record;
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) record += "arg=" + narrow(arguments[i]) + "\n";
    ::LocalFree(arguments);
    wchar_t folder[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, folder);
    record += "cwd=" + narrow(folder) + "\n";
    record += "stdin=" + handle_kind(STD_INPUT_HANDLE) + "\nstdout=" + handle_kind(STD_OUTPUT_HANDLE) +
              "\nstderr=" + handle_kind(STD_ERROR_HANDLE) + "\n";
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != 0; entry += wcslen(entry) + 1)
            record += "env=" + narrow(entry) + "\n";
        ::FreeEnvironmentStringsW(block);
    }
    const std::string path = environment_text("VORLENTA_FAKE_RECORD");
    if (!path.empty()) {
        const UniqueHandle file(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (file) ::WriteFile(file.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    }
    const std::string hold = environment_text("VORLENTA_FAKE_HOLD");
    for (int i = 0; !hold.empty() && i < 600 && ::GetFileAttributesW(wide(hold).c_str()) != INVALID_FILE_ATTRIBUTES; ++i)
        ::Sleep(100);
    const std::string code = environment_text("VORLENTA_FAKE_EXIT");
    return code.empty() ? 0 : static_cast<int>(std::stoul(code));
}
