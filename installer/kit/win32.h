#pragma once
// Win32 basics of the three programs: UTF-16 text at the system calls, the system's error texts,
// environment variables, the program's own path, and system functions loaded by name from the
// system folder only.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "installer/kit/error.h"

namespace vorlenta::kit {

std::wstring wide(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's message for an error code (without the closing line break).
Error system_error(DWORD code);
Error last_system_error();
// "<what>: <system message>".
Error system_error(const std::string& what, DWORD code);

// The variable's value, or no value when it is not set.
std::optional<std::string> environment_variable(const std::string& name);
std::string environment_text(const std::string& name);  // empty when not set

// Appends the line and a line feed to the file, making it and its folders when missing; every
// failure is ignored.
void append_log_line(const std::string& path, const std::string& line);

// The system's temporary folder, cleaned (no trailing separator).
std::string temp_folder();
Result<std::string> own_executable_path();

// A function of a system library, loaded from the system folder only (never from the folder the
// program runs from) at the first call; null when the library or the function is missing.
FARPROC system_function(const wchar_t* library, const char* name);
template <class Function>
Function* system_function_as(const wchar_t* library, const char* name) {
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(system_function(library, name)));
}

class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE handle = nullptr) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }
    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(HANDLE handle = nullptr) {
        if (handle_ != nullptr) ::CloseHandle(handle_);
        handle_ = handle;
    }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

}  // namespace vorlenta::kit
