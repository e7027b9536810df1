#pragma once
// Durable whole-file writes and atomic replacement.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vorlenta::platform {

// Creates or truncates `path`, writes `bytes`, flushes them to the disk, and closes the file.
// Returns an error code instead of throwing.
std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes);

// Moves `from` over `to` in one atomic step, replacing `to` (rename(2); on Windows MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
std::error_code replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether the error says that the disk (or the user's quota on it) is full.
bool is_disk_full(const std::error_code& error);

}  // namespace vorlenta::platform
