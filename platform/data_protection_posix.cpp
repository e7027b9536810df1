/*
 * Encrypts and decrypts short secrets with AES-256-GCM under a key file that belongs to the
 * current user. Both operations resolve the key path, load the key into a buffer that is wiped on
 * scope exit, and then run the cipher over a self-describing blob. Only encryption may create a
 * missing key, and creation publishes a finished file by linking it into place, so concurrent
 * creators end up with one shared key. Failures travel back as a message and an error code, while
 * a failed allocation throws.
 */
#include "platform/data_protection.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace vorlenta::platform {

namespace {

// Blob layout: "VLDP" | version (1 byte) | nonce (12) | ciphertext | tag (16).
// The mark and the version are authenticated as additional data.
constexpr std::string_view kMagic = "VLDP";
// Written into new blobs and required on reading. Raising it makes existing blobs unreadable
// unless the decryption side also learns to accept the old value.
constexpr unsigned char kVersion = 1;
// Four bytes of mark plus one of version. These bytes are stored in the clear, but changing them
// makes the tag check fail.
constexpr size_t kHeaderSize = 5;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// 256 bits, and also the exact size of the key file: the file holds the raw key and nothing else.
constexpr size_t kKeySize = 32;

constexpr std::string_view kEncryptFailed = "Data protection encryption failed: ";
constexpr std::string_view kDecryptFailed = "Data protection decryption failed: ";

using UserKey = std::array<unsigned char, kKeySize>;

// Wipes the key when it leaves scope.
struct KeyGuard {
    // A reference, so the guard must be declared after the key it wipes; it is then destroyed
    // first, while the key still exists.
    UserKey& key;
    ~KeyGuard() { OPENSSL_cleanse(key.data(), key.size()); }
};

// Lets a unique_ptr free the OpenSSL context on every return path.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// The prefix keeps the message from being empty, which matters because ok() is judged by the
// message and not by the error code.
DataProtectionResult failure(std::string_view prefix, const std::string& detail, std::error_code error) {
    DataProtectionResult result;
    result.message = std::string(prefix) + detail;
    result.error = error;
    return result;
}

std::error_code errno_code(int value) {
    return {value, std::generic_category()};
}

std::string errno_text(int value) {
    return std::generic_category().message(value);
}

// Prefers a non-empty HOME and falls back to the account database. The entry's strings live in the
// local buffer, so the folder is copied into a path before returning. An empty path means that
// neither source gave one.
std::filesystem::path home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A return value of 0 with a null result means that the user has no entry, so both are tested.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

// Outcome of loading the user's key.
enum class KeyLoad { Loaded, Missing, Failed };

// Starts as Failed, so an early return that sets only the detail and the error still counts as a
// failure.
struct KeyLoadResult {
    KeyLoad status = KeyLoad::Failed;
    std::string detail;
    std::error_code error;
};

// Opens the file once and makes every check on that descriptor, so the file examined is the file
// read. The key buffer is complete only when the status is Loaded; after a failed read it may be
// partly filled.
KeyLoadResult load_user_key(const std::filesystem::path& path, UserKey& key) {
    KeyLoadResult result;
    // O_NOFOLLOW makes the open fail when the last path element is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // Saved at once, because later library calls may overwrite errno.
        const int error = errno;
        result.error = errno_code(error);
        // Only a file that does not exist counts as Missing and allows a new key. Other errors,
        // such as denied access, stay Failed, so an existing key is not mistaken for an absent
        // one.
        if (error == ENOENT) {
            result.status = KeyLoad::Missing;
            result.detail = "the user key file " + path.string() + " does not exist";
        } else {
            result.detail = "cannot open the user key file " + path.string() + ": " + errno_text(error);
        }
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        result.error = errno_code(error);
        result.detail = "cannot inspect the user key file " + path.string() + ": " + errno_text(error);
        return result;
    }
    // Closes the descriptor and fills in the shared result; each ownership or mode check below
    // returns through it.
    auto refuse = [&](const std::string& why) {
        ::close(fd);
        result.error = std::make_error_code(std::errc::permission_denied);
        result.detail = "the user key file " + path.string() + " " + why;
        return result;
    };
    if (!S_ISREG(info.st_mode)) return refuse("is not a regular file");
    if (info.st_uid != ::geteuid()) return refuse("belongs to another user");
    // Mode 0640 leaves 040 after the mask and is refused; 0600 and 0400 leave 0 and pass.
    if ((info.st_mode & 077) != 0) return refuse("may be read or changed by other users (it must be 0600)");
    // Checked before reading, so a truncated or overlong file is reported as damaged and not used
    // in part.
    if (info.st_size != static_cast<off_t>(kKeySize)) {
        ::close(fd);
        result.error = std::make_error_code(std::errc::bad_message);
        result.detail = "the user key file " + path.string() + " is damaged (wrong size)";
        return result;
    }
    // A read may deliver fewer bytes than asked, so the loop continues from the bytes already
    // received and retries after a signal.
    size_t done = 0;
    while (done < kKeySize) {
        const ssize_t got = ::read(fd, key.data() + done, kKeySize - done);
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended early. That does not set errno, so EIO stands in for it.
        if (got <= 0) {
            const int error = got < 0 ? errno : EIO;
            ::close(fd);
            result.error = errno_code(error);
            result.detail = "cannot read the user key file " + path.string() + ": " + errno_text(error);
            return result;
        }
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    result.status = KeyLoad::Loaded;
    return result;
}

// Creates every missing folder of `folder` with mode 0700; existing folders are left as they are.
std::error_code make_private_folders(const std::filesystem::path& folder) {
    // Grows the path one element at a time: for /home/u/.local it tries /home, /home/u and then
    // /home/u/.local.
    std::filesystem::path current;
    for (const auto& part : folder) {
        current /= part;
        if (current == current.root_path()) continue;
        // An existing element is the normal case and is passed over. If it is not a folder, the
        // creation of something below it fails later.
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return errno_code(errno);
    }
    return {};
}

// Flushes the folder entry so that a new link survives a crash. This is best effort: the key is
// already usable, so errors are not reported.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes a fresh random key to a private temporary file and links it into place. When another
// process or thread created the key first, its key wins and is loaded instead.
KeyLoadResult create_user_key(const std::filesystem::path& path, UserKey& key) {
    // The sequence is folder, random key, temporary file, flush, link, removal of the temporary
    // name. The final path therefore appears only once the complete key has been written.
    KeyLoadResult result;
    const auto folder = path.parent_path();
    if (const auto error = make_private_folders(folder)) {
        result.error = error;
        result.detail = "cannot create the folder " + folder.string() + ": " + error.message();
        return result;
    }
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
        result.detail = "the random generator failed";
        result.error = std::make_error_code(std::errc::io_error);
        return result;
    }
    std::array<unsigned char, 8> suffix{};
    RAND_bytes(suffix.data(), static_cast<int>(suffix.size()));
    // The temporary file sits in the same folder as the key because a hard link cannot cross file
    // systems.
    std::string temp = path.string() + ".new-" + std::to_string(::getpid()) + "-";
    for (const unsigned char byte : suffix) {
        // Two hex digits and the terminating zero; eight bytes add 16 digits to the name.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        temp += hex;
    }
    // Only for use once the temporary file is ours, since it deletes that name.
    auto fail = [&](int error, const std::string& what) {
        ::unlink(temp.c_str());
        result.error = errno_code(error);
        result.detail = what + ": " + errno_text(error);
        return result;
    };
    // O_EXCL refuses an existing name. On failure the code returns without the helper above, which
    // could otherwise delete a file made by someone else. The fchmod below sets the exact mode
    // whatever the umask removed.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        result.error = errno_code(error);
        result.detail = "cannot create the user key file " + path.string() + ": " + errno_text(error);
        return result;
    }
    ::fchmod(fd, 0600);
    size_t done = 0;
    while (done < kKeySize) {
        const ssize_t written = ::write(fd, key.data() + done, kKeySize - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            ::close(fd);
            return fail(error, "cannot write the user key file " + path.string());
        }
        done += static_cast<size_t>(written);
    }
    // Flushed before the link is made, so that after a crash the final name should not lead to a
    // key whose bytes never reached the disk.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error, "cannot write the user key file " + path.string());
    }
    // Closing can still report a delayed write error, so it is checked before the key is
    // published.
    if (::close(fd) != 0) return fail(errno, "cannot write the user key file " + path.string());
    // link(2) never replaces an existing key: a key that protects stored blobs must survive.
    if (::link(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        // EEXIST means that another creator was faster, which is not a failure here.
        if (error != EEXIST) return fail(error, "cannot store the user key file " + path.string());
        ::unlink(temp.c_str());
        // Overwrites the key generated above with the stored one, so both creators encrypt with
        // the same key.
        return load_user_key(path, key);
    }
    ::unlink(temp.c_str());
    sync_folder(folder);
    result.status = KeyLoad::Loaded;
    return result;
}

}  // namespace

// An explicit file wins, then an absolute XDG_DATA_HOME, then the home folder. The result is empty
// when none is available, and callers must test for that.
std::filesystem::path user_key_file_path(const DataProtectionOptions& options) {
    if (!options.user_key_file.empty()) return options.user_key_file;
    std::filesystem::path base;
    // A relative value is ignored, since it would make the key's location depend on the working
    // directory.
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home != nullptr && data_home[0] == '/') {
        base = data_home;
    } else {
        const auto home = home_folder();
        if (!home.empty()) base = home / ".local" / "share";
    }
    if (base.empty()) return {};
    return base / "VorlentaLocalizer" / "user_secret.key";
}

const char* data_protection_name() {
    return "AES-256-GCM user key";
}

// Asks the library in use at run time, which may differ from the headers it was built with.
std::string protection_library_version() {
    return std::string("OpenSSL==") + OpenSSL_version(OPENSSL_VERSION_STRING);
}

// Lays out the whole blob first and encrypts straight into it. A 10-byte secret gives 5 + 12 + 10
// + 16 = 43 bytes.
DataProtectionResult protect_for_current_user(std::string_view plain, const DataProtectionOptions& options) {
    const auto key_path = user_key_file_path(options);
    if (key_path.empty()) {
        return failure(kEncryptFailed, "no home folder for the user key",
                       std::make_error_code(std::errc::no_such_file_or_directory));
    }
    UserKey key{};
    KeyGuard guard{key};
    auto loaded = load_user_key(key_path, key);
    // A key that exists but is refused or damaged does not lead here, so blobs made with it are
    // not orphaned by a replacement.
    if (loaded.status == KeyLoad::Missing) loaded = create_user_key(key_path, key);
    if (loaded.status != KeyLoad::Loaded) return failure(kEncryptFailed, loaded.detail, loaded.error);

    std::string blob(kHeaderSize + kNonceSize + plain.size() + kTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    std::memcpy(out, kMagic.data(), kMagic.size());
    out[kMagic.size()] = kVersion;
    unsigned char* nonce = out + kHeaderSize;
    unsigned char* cipher_text = nonce + kNonceSize;
    unsigned char* tag = cipher_text + plain.size();
    // Each blob needs a new nonce: repeating one under the same key breaks both the secrecy and
    // the authentication of GCM.
    if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
        return failure(kEncryptFailed, "the random generator failed",
                       std::make_error_code(std::errc::io_error));
    }

    const auto crypto_failure = [] {
        return failure(kEncryptFailed, "the cipher failed", std::make_error_code(std::errc::io_error));
    };
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) throw std::bad_alloc();
    int length = 0;
    // The order matters: choose the cipher, set the nonce length, then supply key and nonce. The
    // last call has no output buffer, which feeds the header in as additional authenticated data.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) !=
            1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, out, static_cast<int>(kHeaderSize)) != 1) {
        return crypto_failure();
    }
    // An empty secret skips this step and still gives a valid blob of 33 bytes.
    if (!plain.empty() && EVP_EncryptUpdate(context.get(), cipher_text, &length,
                                            reinterpret_cast<const unsigned char*>(plain.data()),
                                            static_cast<int>(plain.size())) != 1) {
        return crypto_failure();
    }
    // The final call adds no ciphertext in GCM but completes the tag, which can be fetched only
    // afterwards.
    if (EVP_EncryptFinal_ex(context.get(), cipher_text + plain.size(), &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag) != 1) {
        return crypto_failure();
    }
    DataProtectionResult result;
    result.data = std::move(blob);
    return result;
}

// Checks the blob's form before touching the key file, so foreign data is rejected without any key
// access.
DataProtectionResult unprotect_for_current_user(std::string_view blob, const DataProtectionOptions& options) {
    const auto bad = [](const std::string& detail) {
        return failure(kDecryptFailed, detail, std::make_error_code(std::errc::bad_message));
    };
    // The size test also guarantees that the version byte read next exists.
    if (blob.size() < kHeaderSize || blob.substr(0, kMagic.size()) != kMagic) {
        return bad("the data is not a protected blob");
    }
    // Judged before the full length, so a blob of another version is reported as such and not as
    // truncated.
    const auto version = static_cast<unsigned char>(blob[kMagic.size()]);
    if (version != kVersion) return bad("unsupported blob version " + std::to_string(version));
    // At least 33 bytes are needed; this keeps the subtraction for cipher_size from wrapping below
    // zero.
    if (blob.size() < kHeaderSize + kNonceSize + kTagSize) return bad("the blob is truncated");

    const auto key_path = user_key_file_path(options);
    if (key_path.empty()) {
        return failure(kDecryptFailed, "no home folder for the user key",
                       std::make_error_code(std::errc::no_such_file_or_directory));
    }
    UserKey key{};
    KeyGuard guard{key};
    // A missing key is an error here, because a new one could not open an existing blob.
    const auto loaded = load_user_key(key_path, key);
    if (loaded.status != KeyLoad::Loaded) return failure(kDecryptFailed, loaded.detail, loaded.error);

    const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    const unsigned char* nonce = in + kHeaderSize;
    const unsigned char* cipher_text = nonce + kNonceSize;
    // Whatever remains after the fixed parts: 43 - 33 gives back the 10 bytes of the secret.
    const size_t cipher_size = blob.size() - kHeaderSize - kNonceSize - kTagSize;
    const unsigned char* tag = cipher_text + cipher_size;

    std::string plain(cipher_size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) throw std::bad_alloc();
    int length = 0;
    // The chain stops at the first failing call. The header goes in as additional data exactly as
    // during encryption, or the tag would not match.
    bool good = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                                    nullptr) == 1 &&
                EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) == 1 &&
                EVP_DecryptUpdate(context.get(), nullptr, &length, in, static_cast<int>(kHeaderSize)) == 1;
    if (good && cipher_size > 0) {
        good =
            EVP_DecryptUpdate(context.get(), out, &length, cipher_text, static_cast<int>(cipher_size)) == 1;
    }
    // The expected tag must be set before the final call, which does the comparison. The
    // const_cast only suits the OpenSSL signature; the tag is read, not changed.
    good = good &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                               const_cast<unsigned char*>(tag)) == 1 &&
           EVP_DecryptFinal_ex(context.get(), out + cipher_size, &length) == 1;
    // The output already holds decrypted but unverified bytes, so they are wiped and not returned.
    if (!good) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return bad("the blob is damaged or was protected with another key");
    }
    DataProtectionResult result;
    result.data = std::move(plain);
    return result;
}

}  // namespace vorlenta::platform
