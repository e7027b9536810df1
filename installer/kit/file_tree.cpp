#include "installer/kit/file_tree.h"

#include <algorithm>
#include <thread>

namespace vorlenta::kit {
namespace fs = std::filesystem;

Error file_error(const std::string& what, const std::string& path, const std::error_code& code) {
    return Error{what + " " + path + ": " + code.message()};
}

bool path_exists(const std::string& path) {
    std::error_code code;
    return fs::symlink_status(fs_path(path), code).type() != fs::file_type::not_found && !code;
}

bool is_folder(const std::string& path) {
    std::error_code code;
    return fs::is_directory(fs_path(path), code);
}

bool is_file(const std::string& path) {
    std::error_code code;
    return fs::is_regular_file(fs_path(path), code);
}

std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code code;
    for (fs::directory_iterator it(fs_path(folder), code), end; !code && it != end; it.increment(code))
        names.push_back(utf8_path(it->path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

void make_writable(const fs::path& path) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, ignored);
}

void remove_one(const fs::path& path, Status& first) {
    std::error_code code;
    const fs::file_status status = fs::symlink_status(path, code);
    if (status.type() == fs::file_type::not_found) return;
    if (status.type() == fs::file_type::directory) {
        std::vector<fs::path> children;
        std::error_code list_code;
        for (fs::directory_iterator it(path, list_code), end; !list_code && it != end; it.increment(list_code))
            children.push_back(it->path());
        if (list_code && !first) first = file_error("list", utf8_path(path), list_code);
        for (const auto& child : children) remove_one(child, first);
    }
    if (fs::remove(path, code)) return;
    if (code) {
        make_writable(path);
        std::error_code again;
        if (fs::remove(path, again) || !fs::exists(fs::symlink_status(path, again))) return;
        if (!first) first = file_error("remove", utf8_path(path), code);
    }
}

}  // namespace

Status remove_tree(const std::string& path) {
    Status first;
    remove_one(fs_path(path), first);
    return first;
}

Status make_folders(const std::string& folder) {
    std::error_code code;
    const fs::path path = fs_path(folder);
    fs::create_directories(path, code);
    std::error_code status_code;
    const fs::file_status status = fs::status(path, status_code);
    if (fs::is_directory(status)) return std::nullopt;
    if (status.type() != fs::file_type::not_found && !status_code)
        return Error{"path exists but is not a directory: " + folder};
    return file_error("mkdir", folder, code ? code : status_code);
}

void real_sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

Status make_folders_with_retry(const std::string& folder, const Sleeper& sleep) {
    Status last;
    for (int attempt = 1; attempt <= 8; ++attempt) {
        last = make_folders(folder);
        if (!last) return std::nullopt;
        if (attempt < 8) sleep(std::chrono::milliseconds(125 * attempt));
    }
    return last;
}

namespace {

Status copy_one(const fs::path& source, const fs::path& destination, CopyMode mode) {
    std::error_code code;
    const fs::file_status status = fs::status(source, code);
    if (code) return file_error("stat", utf8_path(source), code);
    if (fs::is_directory(status)) {
        fs::create_directories(destination, code);
        if (code) return file_error("mkdir", utf8_path(destination), code);
        std::vector<fs::path> children;
        for (fs::directory_iterator it(source, code), end; !code && it != end; it.increment(code))
            children.push_back(it->path());
        if (code) return file_error("read folder", utf8_path(source), code);
        std::sort(children.begin(), children.end());
        for (const auto& child : children)
            if (Status failed = copy_one(child, destination / child.filename(), mode)) return failed;
        return std::nullopt;
    }
    if (mode == CopyMode::KeepExisting) {
        std::error_code exists_code;
        if (fs::symlink_status(destination, exists_code).type() != fs::file_type::not_found) return std::nullopt;
    }
    fs::create_directories(destination.parent_path(), code);
    if (code) return file_error("mkdir", utf8_path(destination.parent_path()), code);
    const auto options = mode == CopyMode::Overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
    if (mode == CopyMode::Overwrite) make_writable(destination);
    fs::copy_file(source, destination, options, code);
    if (code) return file_error("copy " + utf8_path(source) + " to", utf8_path(destination), code);
    return std::nullopt;
}

}  // namespace

Status copy_tree(const std::string& source, const std::string& destination, CopyMode mode) {
    if (!is_folder(source)) return std::nullopt;
    return copy_one(fs_path(source), fs_path(destination), mode);
}

Status copy_file_over(const std::string& source, const std::string& destination) {
    std::error_code code;
    const fs::path to = fs_path(destination);
    fs::create_directories(to.parent_path(), code);
    if (code) return file_error("mkdir", utf8_path(to.parent_path()), code);
    make_writable(to);
    fs::copy_file(fs_path(source), to, fs::copy_options::overwrite_existing, code);
    if (code) return file_error("copy " + source + " to", destination, code);
    return std::nullopt;
}

std::uint64_t folder_size_kib(const std::string& folder) {
    std::uint64_t bytes = 0;
    std::error_code code;
    for (fs::recursive_directory_iterator it(fs_path(folder), fs::directory_options::skip_permission_denied, code),
         end;
         !code && it != end; it.increment(code)) {
        std::error_code entry_code;
        if (it->is_regular_file(entry_code)) {
            const auto size = it->file_size(entry_code);
            if (!entry_code) bytes += size;
        }
    }
    return bytes >= 1024 ? bytes / 1024 : 1;
}

}  // namespace vorlenta::kit
