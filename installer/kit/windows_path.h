#pragma once
// Windows paths as text, cleaned lexically the same way on every system: both separators, drive
// letters and UNC shares (\\server\share) are understood; the result uses backslashes.

#include <string>
#include <string_view>

namespace vorlenta::kit {

inline constexpr std::string_view kProductFolderName = "Vorlenta Localizer";
inline constexpr std::string_view kProductFolderNameJoined = "VorlentaLocalizer";

// The length of the volume at the start: "C:" gives 2, "\\server\share" its whole length, else 0.
std::size_t volume_name_length(std::string_view path);

// Duplicate separators removed, "." and ".." resolved by text (".." above the root of a rooted
// path is dropped), no trailing separator except the root's; empty text gives ".".
std::string clean_path(std::string_view path);
std::string join_path(std::string_view folder, std::string_view name);
// The folder part (cleaned); "." for a bare name.
std::string parent_folder(std::string_view path);
// The last element; "." for empty text, "\" for a root.
std::string base_name(std::string_view path);

// True when `name` is one of the two product folder names, ignoring letter case.
bool is_product_folder_name(std::string_view name);

// The install folder for a folder the user gave: the cleaned folder itself when its last element is
// a product folder name, else the cleaned folder followed by \Vorlenta Localizer; empty text when
// nothing (or ".") is left.
std::string install_folder_from_parent(std::string_view text);

// Whether two paths name the same folder: both trimmed and non-empty, equal after cleaning,
// ignoring letter case.
bool same_clean_path(std::string_view a, std::string_view b);

// The key path below HKEY_CURRENT_USER: trimmed, without a leading "HKCU\" or
// "HKEY_CURRENT_USER\" (either in any letter case).
std::string hkcu_sub_key(std::string_view key_path);

}  // namespace vorlenta::kit
