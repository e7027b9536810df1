#include "installer/kit/file_tree.h"

namespace vorlenta::kit {

// The path texts are Windows paths; on Linux (where only the tests run this code) a backslash is
// read as the separator, so \tmp\x names /tmp/x.
std::filesystem::path fs_path(const std::string& utf8) {
    std::string text = utf8;
    for (char& c : text)
        if (c == '\\') c = '/';
    return std::filesystem::path(text);
}

std::string utf8_path(const std::filesystem::path& path) { return path.string(); }

}  // namespace vorlenta::kit
