/*
 * Builds the ordered list of places where Chrome may be on Windows, from the registry and from
 * environment variables. The environment paths are appended first and the registry values are then
 * inserted ahead of them, all converted from UTF-16 to UTF-8 on the way. Missing entries are
 * passed over silently, while a registry value of the wrong type is reported in the result's
 * failure list. The remaining functions return fixed answers for this platform.
 */
#include "platform/chrome_install.h"

#include <windows.h>

#include <vector>

namespace vorlenta::platform {

namespace {

constexpr const wchar_t* kAppPathsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";

// Converts in two calls: the first only measures, the second fills. The explicit input length
// keeps a terminating zero out of both the count and the result.
std::string narrow(const std::wstring& text) {
    // WideCharToMultiByte rejects an input length of zero, so empty text is answered here.
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// The measuring call counts the terminating zero, the second call does not. For a four-character
// value, size is 5 and written is 4, and the resize drops the extra character. An unset variable
// yields an empty string.
std::wstring environment_value(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD written = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(written);
    return value;
}

// The default value of the App Paths entry under `root`; empty when the key or value is missing or
// cannot be read. A value of another kind than text is a failure of its own.
std::wstring app_path_value(HKEY root, const char* root_name, std::vector<std::string>& failures) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kAppPathsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    std::wstring value;
    DWORD type = 0;
    DWORD bytes = 0;
    // Asks for type and size only, so the type can be judged before any data is read.
    LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &bytes);
    if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) {
        failures.push_back(std::string(root_name) + ": the App Paths value of chrome.exe is not text (type " +
                           std::to_string(type) + ")");
    } else if (status == ERROR_SUCCESS && bytes > 0) {
        // The size is in bytes: 10 bytes are 5 wide characters, and one spare zero is added.
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (status == ERROR_SUCCESS) {
            // Registry text may be stored with or without terminating zeros, so the length comes
            // from the byte count and trailing zeros are then stripped.
            value.assign(buffer.data(), bytes / sizeof(wchar_t));
            while (!value.empty() && value.back() == L'\0') value.pop_back();
        }
    }
    RegCloseKey(key);
    return value;
}

}  // namespace

ChromeCandidates chrome_executable_candidates() {
    ChromeCandidates candidates;
    for (const wchar_t* variable : {L"PROGRAMFILES", L"PROGRAMFILES(X86)", L"LOCALAPPDATA"}) {
        const std::wstring base = environment_value(variable);
        if (base.empty()) continue;
        std::wstring path = base;
        // Adds a separator only when the base lacks one, so "D:\" does not end up with two.
        if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
        path += L"Google\\Chrome\\Application\\chrome.exe";
        candidates.paths.push_back(narrow(path));
    }
    // Each registry hit goes to the front: the local machine's comes before the current user's.
    const std::pair<HKEY, const char*> roots[] = {{HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                                                  {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}};
    for (const auto& [root, name] : roots) {
        const std::wstring value = app_path_value(root, name, candidates.lookup_failures);
        if (!value.empty()) candidates.paths.insert(candidates.paths.begin(), narrow(value));
    }
    return candidates;
}

std::string chrome_process_name() { return "chrome.exe"; }

// Chrome on Windows keeps its sandbox for every account.
bool chrome_needs_no_sandbox() { return false; }

bool chrome_temp_dir_fits(const std::string&) { return true; }

std::optional<std::string> chrome_short_temp_dir() { return std::nullopt; }

}  // namespace vorlenta::platform
