#include "platform/text_files.h"

namespace vorlenta::platform {

std::string_view native_line_break() {
    return "\n";
}

std::string to_native_line_breaks(std::string_view text) {
    return std::string(text);
}

std::FILE* open_stdio_file(const std::filesystem::path& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

}  // namespace vorlenta::platform
