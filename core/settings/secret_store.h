#pragma once
// Provider API keys protected for the current user, one key file per provider in the state root's
// data folder, with environment variables that override the stored key.
//
// Nothing is cached: every read goes to the environment and decrypts the file again, so a key saved
// through one instance is what another instance reads next. No store logs anything, and no message
// ever carries a key.

#include <QString>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_protection.h"

namespace vorlenta {

// Failure of the key stores and of data protection; the message is the text shown to the user.
// Read failures carry the underlying error as a nested exception (std::throw_with_nested).
class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit SecretStoreError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The protected form of `data` for the current user, and back. Throw SecretStoreError when the
// system refuses ("Windows DPAPI encryption failed: <number>" / "... decryption failed: <number>").
// `protection` only matters on Linux, where it names the user's key file.
std::string protect_for_user(std::string_view data, const platform::DataProtectionOptions& protection = {});
std::string unprotect_for_user(std::string_view data, const platform::DataProtectionOptions& protection = {});

// What source_label() names a stored key by: "Windows DPAPI" on Windows.
QString stored_key_source_label();

inline constexpr const char* NOT_STORED_LABEL = "не сохранён";
inline constexpr const char* OPENAI_SECRET_KEY_PREFIX = "sk-";
inline constexpr const char* OPENAI_KEY_FILE_NAME = "openai_api_key.dpapi";
inline constexpr const char* GEMINI_KEY_FILE_NAME = "gemini_api_key.dpapi";
inline constexpr const char* ANTHROPIC_KEY_FILE_NAME = "anthropic_api_key.dpapi";

// What the three stores share. `delete_key` is the store's "delete" (a C++ keyword).
class ProviderKeyStore {
public:
    const QString& root_dir() const { return root_dir_; }
    const QString& data_dir() const { return data_dir_; }
    const QString& path() const { return path_; }
    // The key file's temporary sibling while saving ("openai_api_key.tmp").
    QString temp_path() const;
    const std::vector<const char*>& env_names() const { return traits_.env_names; }

    // The key in force: the first environment variable that holds more than white space, else the
    // stored key, else empty text. Throws SecretStoreError when the key file exists but cannot be
    // read, is refused by data protection or is not UTF-8.
    QString get() const;
    // Saves the trimmed key; empty or blank text deletes the stored key. Throws SecretStoreError when
    // the key fails the store's check or protection is refused (nothing on disk changes then);
    // FileOpError when the file cannot be written or moved into place (the old key file stays).
    // The environment is not touched: while a variable is set, get() keeps returning its key.
    void set(const QString& api_key);
    // Removes the key file and the temporary file. A missing file is fine; a file that cannot be
    // removed raises SecretStoreError, because a key left on disk would still be used.
    void delete_key();
    // Whether get() gives a key; false when get() raises SecretStoreError.
    bool has_key() const;
    // The environment variable that supplies the key in force; else stored_key_source_label() when the
    // key file exists (readable or not); else "не сохранён".
    QString source_label() const;
    // Whether the key file exists, whatever the environment holds and whether it can be read (the
    // Claude key dialog enables its delete button by it).
    bool has_stored_key() const;

protected:
    struct Traits {
        const char* key_file_name;
        std::vector<const char*> env_names;        // in the order they are tried
        QString (*check)(const QString& trimmed);  // the key to store, or throws SecretStoreError
        const char* read_failure_prefix;
        const char* delete_failure_prefix;
    };
    // Creates data_dir with any missing parent; a failure propagates as FileOpError.
    ProviderKeyStore(const QString& root_dir, Traits traits, platform::DataProtectionOptions protection);

private:
    QString root_dir_;
    QString data_dir_;
    QString path_;
    Traits traits_;
    platform::DataProtectionOptions protection_;
};

class OpenAISecretStore : public ProviderKeyStore {
public:
    // `protection` names the user's key file on Linux (tests point it into a temporary folder).
    explicit OpenAISecretStore(const QString& root_dir, platform::DataProtectionOptions protection = {});
};

class GeminiSecretStore : public ProviderKeyStore {
public:
    explicit GeminiSecretStore(const QString& root_dir, platform::DataProtectionOptions protection = {});
};

class AnthropicSecretStore : public ProviderKeyStore {
public:
    static constexpr const char* ENV_NAME = "ANTHROPIC_API_KEY";

    explicit AnthropicSecretStore(const QString& root_dir, platform::DataProtectionOptions protection = {});

    // The trimmed key when it has no white space and at least 20 characters; else SecretStoreError
    // with the Claude message. Empty text fails too.
    static QString validate(const QString& api_key);

    // "…" and the last 4 characters of the key in force when it has at least 12 characters; else,
    // or when the key cannot be read, empty text.
    QString masked_hint() const;
};

}  // namespace vorlenta
