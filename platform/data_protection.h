#pragma once
// Protection of short secrets (API keys) for the current user.
//
// Windows: DPAPI in the scope of the logged-on user (CryptProtectData / CryptUnprotectData, no
// entropy, user interface forbidden), so only that user can turn a blob back into the secret.
//
// Linux: AES-256-GCM under a random 256-bit key of the user's own, kept in a file that only the
// user may read (0600, in a 0700 folder). A blob carries a format mark, a version, a fresh nonce and
// the authentication tag, so a damaged blob or one made with another key fails instead of decrypting
// to garbage.
//
// Both operations report failures as values (a message and an error code); they never throw except
// for exhausted memory.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vorlenta::platform {

struct DataProtectionOptions {
    // Linux: the file holding the user's key. Empty: the default location
    // ($XDG_DATA_HOME, else ~/.local/share)/VorlentaLocalizer/user_secret.key.
    // Windows: unused (DPAPI keys belong to the Windows user).
    std::filesystem::path user_key_file;
};

struct DataProtectionResult {
    std::string data;       // the protected blob or the plain bytes when ok()
    std::string message;    // the complete failure text when not ok(), e.g.
                            // "Windows DPAPI decryption failed: 13"
    std::error_code error;  // the system's error code (Windows: GetLastError; Linux: errno, or
                            // std::errc::bad_message for a blob that is damaged or foreign)
    bool ok() const { return message.empty(); }
};

// The protected form of `plain` for the current user. On Linux the user's key is created on first
// use when its file does not exist yet; an existing key file is never replaced.
DataProtectionResult protect_for_current_user(std::string_view plain,
                                              const DataProtectionOptions& options = {});

// The plain bytes of a blob that protect_for_current_user made for the same user (and, on Linux,
// with the same key file). Never creates a key.
DataProtectionResult unprotect_for_current_user(std::string_view blob,
                                                const DataProtectionOptions& options = {});

// How stored secrets are protected on this system, for display ("Windows DPAPI").
const char* data_protection_name();

// The cryptography library the protection is linked with, as "name==version" (Linux: OpenSSL), or
// empty where the operating system protects secrets itself (Windows).
std::string protection_library_version();

// Linux: the key file in force for `options` (the default location when none is given).
// Windows: empty.
std::filesystem::path user_key_file_path(const DataProtectionOptions& options = {});

}  // namespace vorlenta::platform
