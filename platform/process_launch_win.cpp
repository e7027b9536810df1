#include "platform/process_launch.h"

#include <windows.h>

#include <mutex>
#include <system_error>

namespace vorlenta::platform {

struct ChildProcess::Impl {
    std::mutex mutex;
    HANDLE process = nullptr;
    HANDLE output = nullptr;  // our end of the captured stream
    std::optional<int> exit_code;
};

namespace {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

void close_handle(HANDLE& handle) {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& variables) {
    std::wstring block;
    for (const auto& [name, value] : variables) {
        block += widen(name);
        block += L'=';
        block += widen(value);
        block += L'\0';
    }
    if (block.empty()) block += L'\0';
    block += L'\0';
    return block;
}

[[noreturn]] void fail(DWORD code, const std::string& what) {
    throw std::system_error(static_cast<int>(code), std::system_category(), what);
}

}  // namespace

ChildProcess::ChildProcess() : impl_(std::make_unique<Impl>()) {}

ChildProcess::~ChildProcess() {
    close_handle(impl_->output);
    close_handle(impl_->process);
}

std::shared_ptr<ChildProcess> ChildProcess::start(const ChildProcessSpec& spec) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                 nullptr);
    HANDLE out_read = nullptr;
    HANDLE out_write = nullptr;
    if (spec.capture_output) {
        if (!CreatePipe(&out_read, &out_write, &inheritable, 0)) {
            const DWORD code = GetLastError();
            close_handle(null_in);
            fail(code, "cannot create a pipe for " + spec.program);
        }
        SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    } else if (spec.output_file) {
        out_write = CreateFileW(widen(*spec.output_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        out_write = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                                nullptr);
    }
    auto close_all = [&] {
        close_handle(null_in);
        close_handle(out_read);
        close_handle(out_write);
    };
    if (null_in == INVALID_HANDLE_VALUE || out_write == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        close_all();
        fail(code, "cannot open the output of " + spec.program);
    }

    // Only the standard handles are inherited, not every inheritable handle of this process.
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<char> list_storage(list_size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.data());
    HANDLE inherited[2] = {null_in, out_write};
    if (!InitializeProcThreadAttributeList(list, 1, 0, &list_size) ||
        !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof(inherited), nullptr,
                                   nullptr)) {
        const DWORD code = GetLastError();
        close_all();
        fail(code, "cannot prepare the start of " + spec.program);
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_in;
    startup.StartupInfo.hStdOutput = out_write;
    startup.StartupInfo.hStdError = out_write;
    startup.lpAttributeList = list;

    std::vector<std::string> all{spec.program};
    all.insert(all.end(), spec.arguments.begin(), spec.arguments.end());
    std::wstring command_line = widen(windows_command_line(all));
    const std::wstring program = widen(spec.program);
    std::wstring environment;
    if (spec.environment) environment = environment_block(*spec.environment);

    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    if (spec.no_window) flags |= CREATE_NO_WINDOW;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                                        spec.environment ? environment.data() : nullptr, nullptr,
                                        &startup.StartupInfo, &info);
    const DWORD code = started ? 0 : GetLastError();
    DeleteProcThreadAttributeList(list);
    close_handle(null_in);
    close_handle(out_write);
    if (!started) {
        close_handle(out_read);
        fail(code, "cannot start " + spec.program);
    }
    CloseHandle(info.hThread);

    std::shared_ptr<ChildProcess> process(new ChildProcess());
    process->pid_ = info.dwProcessId;
    process->impl_->process = info.hProcess;
    process->impl_->output = out_read;
    return process;
}

std::optional<int> ChildProcess::poll() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->exit_code) return impl_->exit_code;
    if (WaitForSingleObject(impl_->process, 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        impl_->exit_code = GetExitCodeProcess(impl_->process, &code) ? static_cast<int>(code) : -1;
    }
    return impl_->exit_code;
}

bool ChildProcess::terminate() {
    if (poll()) return false;
    return TerminateProcess(impl_->process, 1) != 0;
}

bool ChildProcess::kill() { return terminate(); }

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    const auto milliseconds = timeout.count() <= 0 ? 0 : timeout.count();
    WaitForSingleObject(impl_->process, static_cast<DWORD>(std::min<long long>(milliseconds, INFINITE - 1)));
    return poll();
}

std::string ChildProcess::read_output() {
    std::lock_guard lock(impl_->mutex);
    std::string text;
    while (impl_->output) {
        DWORD available = 0;
        if (!PeekNamedPipe(impl_->output, nullptr, 0, nullptr, &available, nullptr)) {
            close_handle(impl_->output);  // every writer has closed it
            break;
        }
        if (available == 0) break;
        char buffer[4096];
        DWORD count = 0;
        if (!ReadFile(impl_->output, buffer, std::min<DWORD>(available, sizeof buffer), &count, nullptr) || count == 0) {
            close_handle(impl_->output);
            break;
        }
        text.append(buffer, count);
    }
    return text;
}

bool ChildProcess::output_finished() {
    std::lock_guard lock(impl_->mutex);
    return impl_->output == nullptr;
}

}  // namespace vorlenta::platform
