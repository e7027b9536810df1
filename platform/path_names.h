#pragma once
// Comparing path names by the rules of the platform's file system.

#include <filesystem>

namespace vorlenta::platform {

// Whether two path texts name the same place: on Windows without regard to letter case (the
// ordinal comparison the file system uses for names, non-ASCII letters included) and with "/" and
// "\" alike; elsewhere character for character. Nothing is looked up on disk, so links are not
// followed: resolve both paths first.
bool same_path_name(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace vorlenta::platform
