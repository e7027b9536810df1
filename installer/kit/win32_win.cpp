#include "installer/kit/win32.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "installer/kit/file_tree.h"
#include "installer/kit/text.h"
#include "installer/kit/windows_path.h"

namespace vorlenta::kit {

std::wstring wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), size, nullptr,
                              nullptr);
    return out;
}

Error system_error(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) text = trim_spaces(narrow(std::wstring_view(buffer, length)));
    if (buffer != nullptr) ::LocalFree(buffer);
    if (text.empty()) text = "Windows error " + std::to_string(code);
    return Error{text};
}

Error last_system_error() { return system_error(::GetLastError()); }

Error system_error(const std::string& what, DWORD code) { return Error{what + ": " + system_error(code).text}; }

std::optional<std::string> environment_variable(const std::string& name) {
    const std::wstring wide_name = wide(name);
    ::SetLastError(ERROR_SUCCESS);
    DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    size = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(size);
    return narrow(value);
}

std::string environment_text(const std::string& name) { return environment_variable(name).value_or(""); }

void append_log_line(const std::string& path, const std::string& line) {
    (void)make_folders(parent_folder(path));
    const UniqueHandle file(::CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string temp_folder() {
    std::wstring buffer(MAX_PATH + 2, L'\0');
    const DWORD size = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    buffer.resize(size);
    return clean_path(narrow(buffer));
}

Result<std::string> own_executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (size == 0) return last_system_error();
        if (size < buffer.size()) {
            buffer.resize(size);
            return narrow(buffer);
        }
        if (buffer.size() >= 32768) return Error{"the program path is too long"};
        buffer.resize(buffer.size() * 2);
    }
}

FARPROC system_function(const wchar_t* library, const char* name) {
    static std::mutex lock;
    static std::unordered_map<std::wstring, HMODULE> modules;
    const std::lock_guard<std::mutex> guard(lock);
    auto it = modules.find(library);
    if (it == modules.end())
        it = modules.emplace(library, ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)).first;
    return it->second == nullptr ? nullptr : ::GetProcAddress(it->second, name);
}

}  // namespace vorlenta::kit
