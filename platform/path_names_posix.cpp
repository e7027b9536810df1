#include "platform/path_names.h"

namespace vorlenta::platform {

bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() == b.native();
}

}  // namespace vorlenta::platform
