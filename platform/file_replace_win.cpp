#include "platform/file_replace.h"

#include <windows.h>

namespace vorlenta::platform {

namespace {
std::error_code last_error() { return {static_cast<int>(GetLastError()), std::system_category()}; }
}  // namespace

std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteFile(file, data, chunk, &written, nullptr)) {
            const auto error = last_error();
            CloseHandle(file);
            return error;
        }
        data += written;
        left -= written;
    }
    if (!FlushFileBuffers(file)) {
        const auto error = last_error();
        CloseHandle(file);
        return error;
    }
    if (!CloseHandle(file)) return last_error();
    return {};
}

std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return last_error();
    }
    return {};
}

bool is_disk_full(const std::error_code& error) {
    if (error.category() == std::system_category()) {
        return error.value() == ERROR_DISK_FULL || error.value() == ERROR_HANDLE_DISK_FULL;
    }
    return error == std::errc::no_space_on_device;
}

}  // namespace vorlenta::platform
