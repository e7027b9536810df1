#include "installer/kit/process.h"

#include <shellapi.h>

#include "installer/kit/command_line.h"

namespace vorlenta::kit {

Result<Child> start_child(const ChildSpec& spec) {
    const std::wstring program = wide(spec.program);
    std::vector<std::wstring> arguments;
    for (const auto& argument : spec.arguments) arguments.push_back(wide(argument));
    std::wstring command_line = build_command_line(std::wstring_view(program), arguments);
    const std::wstring folder = wide(spec.working_folder);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    UniqueHandle null_device;
    bool inherit = false;
    if (spec.null_standard_handles) {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        null_device.reset(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inheritable, OPEN_EXISTING, 0, nullptr));
        if (!null_device) return last_system_error();
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdInput = startup.hStdOutput = startup.hStdError = null_device.get();
        inherit = true;
    }
    for (HANDLE handle : spec.inherited_handles) {
        ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        inherit = true;
    }
    if (spec.hidden) {
        startup.dwFlags |= STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION info{};
    DWORD flags = 0;
    void* environment = nullptr;
    std::wstring block;
    if (spec.environment_block) {
        block = *spec.environment_block;
        environment = block.data();
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    const BOOL started = ::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, inherit, flags,
                                          environment, folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    const DWORD error = ::GetLastError();
    for (HANDLE handle : spec.inherited_handles) ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    if (!started) return system_error(error);
    ::CloseHandle(info.hThread);
    Child child;
    child.process.reset(info.hProcess);
    child.pid = info.dwProcessId;
    return child;
}

std::vector<std::string> own_arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (list == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(narrow(list[i]));
    ::LocalFree(list);
    return arguments;
}

Result<DWORD> wait_for_exit(const Child& child) {
    if (::WaitForSingleObject(child.process.get(), INFINITE) != WAIT_OBJECT_0) return last_system_error();
    DWORD code = 0;
    if (!::GetExitCodeProcess(child.process.get(), &code)) return last_system_error();
    return code;
}

}  // namespace vorlenta::kit
