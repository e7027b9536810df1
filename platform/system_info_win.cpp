#include "platform/system_info.h"

#include <windows.h>

#include <string>

namespace vorlenta::platform {

namespace {

using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

std::string narrow(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// The version Windows itself reports: GetVersionEx is capped by the program's manifest.
OSVERSIONINFOW windows_version() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get_version = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                                         reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                                   : nullptr;
    if (get_version) get_version(&version);
    return version;
}

// "10" and "11" share version 10.0; Windows 11 begins with build 22000.
std::string release_of(const OSVERSIONINFOW& v) {
    if (v.dwMajorVersion == 10 && v.dwMinorVersion == 0) return v.dwBuildNumber >= 22000 ? "11" : "10";
    if (v.dwMajorVersion == 6) {
        switch (v.dwMinorVersion) {
            case 3: return "8.1";
            case 2: return "8";
            case 1: return "7";
            default: return "Vista";
        }
    }
    return std::to_string(v.dwMajorVersion);
}

std::string architecture() {
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    switch (system.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
        case PROCESSOR_ARCHITECTURE_ARM64: return "ARM64";
        case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
        case PROCESSOR_ARCHITECTURE_ARM: return "ARM";
        default: return {};
    }
}

// The description Windows keeps for its processor, as its own tools show it.
std::string processor_description() {
    wchar_t buffer[512];
    const DWORD length = GetEnvironmentVariableW(L"PROCESSOR_IDENTIFIER", buffer, 512);
    if (length > 0 && length < 512) return narrow(buffer);
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", L"Identifier",
                     RRF_RT_REG_SZ, nullptr, buffer, &size) == ERROR_SUCCESS) {
        return narrow(buffer);
    }
    return {};
}

}  // namespace

SystemInfo system_info() {
    SystemInfo info;
    const OSVERSIONINFOW version = windows_version();
    info.system = "Windows";
    info.release = release_of(version);
    info.version = std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) + "." +
                   std::to_string(version.dwBuildNumber);
    info.machine = architecture();
    info.processor = processor_description();
    return info;
}

}  // namespace vorlenta::platform
