#include "platform/text_files.h"

#include <algorithm>
#include <cwchar>

namespace vorlenta::platform {

std::string_view native_line_break() {
    return "\r\n";
}

std::string to_native_line_breaks(std::string_view text) {
    std::string converted;
    converted.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

std::FILE* open_stdio_file(const std::filesystem::path& path, const char* mode) {
    std::wstring wide_mode;
    for (const char* c = mode; *c != '\0'; ++c) wide_mode += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return ::_wfopen(path.c_str(), wide_mode.c_str());
}

}  // namespace vorlenta::platform
