#include "platform/data_protection.h"

#include <windows.h>
// after windows.h, which it needs
#include <wincrypt.h>

#include <vector>

namespace vorlenta::platform {

namespace {

constexpr wchar_t kDescription[] = L"Vorlenta Localizer protected data";

// An input blob over a private copy of the caller's bytes. An empty input still gets a buffer of
// one zero byte, so the pointer handed to DPAPI is never null. The copy lives as long as this object.
struct InputBlob {
    std::vector<BYTE> buffer;
    DATA_BLOB blob{};
};

InputBlob blob_from_bytes(std::string_view data) {
    InputBlob input;
    if (data.empty()) {
        input.buffer.assign(1, 0);
        input.blob.cbData = 0;
    } else {
        input.buffer.assign(data.begin(), data.end());
        input.blob.cbData = static_cast<DWORD>(data.size());
    }
    input.blob.pbData = input.buffer.data();
    return input;
}

std::string bytes_from_blob(const DATA_BLOB& blob) {
    if (blob.cbData == 0 || blob.pbData == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
}

DataProtectionResult refused(const char* prefix, DWORD code) {
    DataProtectionResult result;
    result.message = std::string(prefix) + std::to_string(code);
    result.error = std::error_code(static_cast<int>(code), std::system_category());
    return result;
}

// Releases a system allocation of a successful call exactly once, whatever happens in between.
struct LocalMemory {
    HLOCAL memory = nullptr;
    ~LocalMemory() {
        if (memory != nullptr) LocalFree(memory);
    }
};

}  // namespace

std::filesystem::path user_key_file_path(const DataProtectionOptions&) {
    return {};
}

const char* data_protection_name() {
    return "Windows DPAPI";
}

std::string protection_library_version() {
    return {};
}

DataProtectionResult protect_for_current_user(std::string_view plain, const DataProtectionOptions&) {
    if (plain.size() > 0xFFFFFFFFu)
        return refused("Windows DPAPI encryption failed: ", ERROR_INVALID_PARAMETER);
    InputBlob input = blob_from_bytes(plain);
    DATA_BLOB output{0, nullptr};
    if (!CryptProtectData(&input.blob, kDescription, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &output)) {
        return refused("Windows DPAPI encryption failed: ", GetLastError());
    }
    LocalMemory output_memory{output.pbData};
    DataProtectionResult result;
    result.data = bytes_from_blob(output);
    return result;
}

DataProtectionResult unprotect_for_current_user(std::string_view blob, const DataProtectionOptions&) {
    if (blob.size() > 0xFFFFFFFFu)
        return refused("Windows DPAPI decryption failed: ", ERROR_INVALID_PARAMETER);
    InputBlob input = blob_from_bytes(blob);
    DATA_BLOB output{0, nullptr};
    LPWSTR description = nullptr;
    if (!CryptUnprotectData(&input.blob, &description, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &output)) {
        return refused("Windows DPAPI decryption failed: ", GetLastError());
    }
    // The stored description is released only, never compared: the output bytes are freed after it.
    LocalMemory output_memory{output.pbData};
    LocalMemory description_memory{description};
    DataProtectionResult result;
    result.data = bytes_from_blob(output);
    return result;
}

}  // namespace vorlenta::platform
