#include "installer/kit/registry.h"

#include <cerrno>
#include <cstdlib>

#include "installer/kit/text.h"

namespace vorlenta::kit {

Result<unsigned long> parse_dword(const std::string& text) {
    const std::string trimmed = trim_spaces(text);
    bool digits = !trimmed.empty();
    for (char c : trimmed)
        if (c < '0' || c > '9') digits = false;
    if (!digits) return Error{"parsing \"" + trimmed + "\": invalid syntax"};
    unsigned long long value = 0;
    for (char c : trimmed) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 0xFFFFFFFFull) return Error{"parsing \"" + trimmed + "\": value out of range"};
    }
    return static_cast<unsigned long>(value);
}

}  // namespace vorlenta::kit
