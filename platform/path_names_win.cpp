#include "platform/path_names.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace vorlenta::platform {

bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::wstring left = a.native();
    std::wstring right = b.native();
    std::replace(left.begin(), left.end(), L'/', L'\\');
    std::replace(right.begin(), right.end(), L'/', L'\\');
    return ::CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                  static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace vorlenta::platform
