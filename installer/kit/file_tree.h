#pragma once
// File-tree operations of the installer and the maintenance program, on std::filesystem with
// UTF-8 path texts. They are the only code of the product that deletes whole folders.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "installer/kit/error.h"

namespace vorlenta::kit {

// The file-system path of a UTF-8 path text.
std::filesystem::path fs_path(const std::string& utf8);
std::string utf8_path(const std::filesystem::path& path);

bool path_exists(const std::string& path);  // any kind of entry
bool is_folder(const std::string& path);
bool is_file(const std::string& path);

// The names in a folder, sorted; empty when it cannot be listed.
std::vector<std::string> list_folder(const std::string& folder);

// Deletes a file or a folder with everything in it; read-only files are made writable first. A
// missing path is success. Goes on after a failure and returns the first one.
Status remove_tree(const std::string& path);

// Creates the folder with all missing parents and tests that the path is a folder.
Status make_folders(const std::string& folder);

using Sleeper = std::function<void(std::chrono::milliseconds)>;
// make_folders up to 8 times, waiting n x 125 ms after the n-th failure.
Status make_folders_with_retry(const std::string& folder, const Sleeper& sleep);
void real_sleep(std::chrono::milliseconds duration);

enum class CopyMode { KeepExisting, Overwrite };
// Copies the tree below `source` into `destination` in lexical order, folders and files with their
// attributes. KeepExisting leaves every entry that already exists at the destination and creates
// each file exclusively; Overwrite replaces existing files. The first failure stops the copy.
Status copy_tree(const std::string& source, const std::string& destination, CopyMode mode);

// Copies one file over another, creating the destination's folder.
Status copy_file_over(const std::string& source, const std::string& destination);

// The size of all files below the folder in KiB, rounded down, at least 1; unreadable entries are
// skipped.
std::uint64_t folder_size_kib(const std::string& folder);

// "<what> <path>: <system message>".
Error file_error(const std::string& what, const std::string& path, const std::error_code& code);

}  // namespace vorlenta::kit
