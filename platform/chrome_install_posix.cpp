#include "platform/chrome_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vorlenta::platform {

namespace {

// What Chromium adds below its temporary folder for its process socket:
// "/org.chromium.Chromium.XXXXXX/SingletonSocket" (Google Chrome's ".com.google.Chrome." is shorter).
constexpr std::size_t kSocketSuffixChars = 45;
// The most characters of a Unix socket path (sun_path holds 108 bytes with its terminating zero).
constexpr std::size_t kSocketPathChars = 107;

// Whether `path` is a folder (not a link) of this user that no one else may enter.
bool is_own_private_folder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

ChromeCandidates chrome_executable_candidates() {
    ChromeCandidates candidates;
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        const std::string file = folder + "/chromium";
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(file.c_str(), X_OK) == 0) {
            candidates.paths.push_back(file);
            break;
        }
    }
    return candidates;
}

std::string chrome_process_name() { return "chromium"; }

bool chrome_needs_no_sandbox() { return ::geteuid() == 0; }

bool chrome_temp_dir_fits(const std::string& temp_dir) {
    return temp_dir.size() + kSocketSuffixChars <= kSocketPathChars;
}

std::optional<std::string> chrome_short_temp_dir() {
    const std::string own = "/tmp/vorlenta-" + std::to_string(::geteuid());
    if (::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST) {
        if (is_own_private_folder(own)) return own;
    }
    // The name is taken by another user's file or a link: a fresh folder of our own instead.
    std::string pattern = "/tmp/vorlenta-XXXXXX";
    if (::mkdtemp(pattern.data())) return pattern;
    return std::nullopt;
}

}  // namespace vorlenta::platform
