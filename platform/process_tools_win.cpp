#include "platform/process_tools.h"

#include <windows.h>
// after windows.h
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstddef>
#include <limits>

namespace vorlenta::platform {
namespace {

constexpr DWORD kImagePathCharacters = 32768;
constexpr UINT kTerminateExitCode = 1;
constexpr ULONG kProcessCommandLineInformation = 60;

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

// A null handle for ids of 0 and below (and beyond a DWORD) without asking the system.
Handle open_process(ProcessId pid, DWORD access) {
    if (pid <= 0 || pid > static_cast<ProcessId>(std::numeric_limits<DWORD>::max())) return Handle();
    return Handle(::OpenProcess(access, FALSE, static_cast<DWORD>(pid)));
}

std::string to_utf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::string to_utf8(const wchar_t* text) {
    return to_utf8(text, static_cast<int>(::wcsnlen(text, kImagePathCharacters)));
}

std::uint64_t ticks_of(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::vector<ProcessEntry> snapshot_processes() {
    std::vector<ProcessEntry> entries;
    const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return entries;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        entry.szExeFile[MAX_PATH - 1] = L'\0';
        entries.push_back({static_cast<ProcessId>(entry.th32ProcessID),
                           static_cast<ProcessId>(entry.th32ParentProcessID), to_utf8(entry.szExeFile),
                           static_cast<std::int64_t>(entry.cntThreads)});
    }
    return entries;
}

std::string query_process_path(ProcessId pid) {
    const Handle process = open_process(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    if (!process) return {};
    std::wstring buffer(kImagePathCharacters, L'\0');
    DWORD size = kImagePathCharacters;
    if (!::QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size)) return {};
    return to_utf8(buffer.c_str());
}

namespace {

constexpr LONG kStatusInvalidInfoClass = static_cast<LONG>(0xC0000003);

// The text that a UNICODE_STRING at the start of `buffer` points at, read only inside the buffer
// whatever the header claims; empty for a null or empty text.
std::string command_line_from_buffer(const std::vector<ULONGLONG>& buffer, ULONG size) {
    const auto* text = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    if (text->Buffer == nullptr || text->Length == 0) return {};
    const auto* begin = reinterpret_cast<const char*>(buffer.data());
    const auto* first = reinterpret_cast<const char*>(text->Buffer);
    const std::size_t bytes = text->Length / 2 * 2;
    if (first < begin + sizeof(UNICODE_STRING) || first + bytes > begin + size) return {};
    return to_utf8(text->Buffer, static_cast<int>(text->Length / 2));
}

template <typename T>
bool read_remote(HANDLE process, const void* address, T& value) {
    SIZE_T read = 0;
    return ::ReadProcessMemory(process, address, &value, sizeof value, &read) && read == sizeof value;
}

// Systems that do not know ProcessCommandLineInformation (Windows before 8.1, wine): the command
// line from the process parameters that its environment block points at, within the same limits.
std::string command_line_from_process_parameters(ProcessId pid) {
    const Handle process = open_process(pid, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ);
    if (!process) return {};
    PROCESS_BASIC_INFORMATION basic{};
    ULONG returned = 0;
    if (::NtQueryInformationProcess(process.get(), ProcessBasicInformation, &basic, sizeof basic, &returned) <
            0 ||
        basic.PebBaseAddress == nullptr) {
        return {};
    }
    PRTL_USER_PROCESS_PARAMETERS parameters = nullptr;
    UNICODE_STRING command_line{};
    if (!read_remote(process.get(),
                     reinterpret_cast<const char*>(basic.PebBaseAddress) + offsetof(PEB, ProcessParameters),
                     parameters) ||
        parameters == nullptr ||
        !read_remote(
            process.get(),
            reinterpret_cast<const char*>(parameters) + offsetof(RTL_USER_PROCESS_PARAMETERS, CommandLine),
            command_line)) {
        return {};
    }
    if (command_line.Buffer == nullptr || command_line.Length == 0 ||
        !command_line_size_accepted(sizeof(UNICODE_STRING) + command_line.Length)) {
        return {};
    }
    std::wstring text(command_line.Length / 2, L'\0');
    SIZE_T read = 0;
    if (!::ReadProcessMemory(process.get(), command_line.Buffer, text.data(), text.size() * sizeof(wchar_t),
                             &read) ||
        read != text.size() * sizeof(wchar_t)) {
        return {};
    }
    return to_utf8(text.data(), static_cast<int>(text.size()));
}

}  // namespace

std::string query_process_command_line(ProcessId pid) {
    const Handle process = open_process(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    if (!process) return {};
    const auto information_class = static_cast<PROCESSINFOCLASS>(kProcessCommandLineInformation);
    ULONG needed = 0;
    // Sizing call: only `needed` counts, unless the system does not know the information class.
    const LONG sizing = ::NtQueryInformationProcess(process.get(), information_class, nullptr, 0, &needed);
    if (sizing == kStatusInvalidInfoClass && needed == 0) return command_line_from_process_parameters(pid);
    if (!command_line_size_accepted(needed)) return {};
    // The answer is a UNICODE_STRING followed by the text it points at; the buffer is kept aligned
    // for the header's pointer.
    std::vector<ULONGLONG> buffer((needed + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG), 0);
    if (::NtQueryInformationProcess(process.get(), information_class, buffer.data(), needed, &needed) < 0)
        return {};
    return command_line_from_buffer(buffer, needed);
}

std::optional<std::uint64_t> query_process_creation_time(ProcessId pid) {
    const Handle process = open_process(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    if (!process) return std::nullopt;
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!::GetProcessTimes(process.get(), &creation, &exit, &kernel, &user)) return std::nullopt;
    return ticks_of(creation);
}

bool process_is_running(ProcessId pid) {
    if (pid <= 0 || pid > static_cast<ProcessId>(std::numeric_limits<DWORD>::max())) return false;
    const Handle process = open_process(pid, PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE);
    if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
    // An ended process's object lives on while anyone holds a handle to it.
    return ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

bool terminate_process(ProcessId pid) {
    // A process that has already ended is not ended again: its object lives on while anyone holds a
    // handle to it, and some systems (wine) then report success for TerminateProcess.
    if (const Handle process = open_process(pid, PROCESS_TERMINATE | SYNCHRONIZE)) {
        if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return false;
        return ::TerminateProcess(process.get(), kTerminateExitCode) != 0;
    }
    const Handle process = open_process(pid, PROCESS_TERMINATE);
    if (!process) return false;
    return ::TerminateProcess(process.get(), kTerminateExitCode) != 0;
}

ProcessCounters query_process_counters(ProcessId pid) {
    ProcessCounters counters;
    const Handle process = open_process(pid, PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ);
    if (!process) return counters;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (::GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                               memory.cb)) {
        counters.memory =
            ProcessCounters::Memory{memory.WorkingSetSize, memory.PrivateUsage, memory.PagefileUsage};
    }
    DWORD handles = 0;
    if (::GetProcessHandleCount(process.get(), &handles)) counters.handles = handles;
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (::GetProcessTimes(process.get(), &creation, &exit, &kernel, &user)) {
        counters.times = ProcessCounters::Times{ticks_of(creation), ticks_of(kernel), ticks_of(user)};
    }
    return counters;
}

}  // namespace vorlenta::platform
