#include "installer/kit/windows_path.h"

#include <vector>

#include "installer/kit/text.h"

namespace vorlenta::kit {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string with_backslashes(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

}  // namespace

std::size_t volume_name_length(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' && is_letter(path[0])) return 2;
    // \\server\share: two separators, a server name, a separator, a share name.
    if (path.size() >= 5 && is_separator(path[0]) && is_separator(path[1]) && !is_separator(path[2]) &&
        path[2] != '.') {
        std::size_t n = 3;
        while (n < path.size() && !is_separator(path[n])) ++n;
        if (n < path.size() - 1) {
            ++n;
            if (is_separator(path[n])) return 0;
            while (n < path.size() && !is_separator(path[n])) ++n;
            return n;
        }
    }
    return 0;
}

std::string clean_path(std::string_view original) {
    const std::size_t volume_length = volume_name_length(original);
    const std::string volume = with_backslashes(original.substr(0, volume_length));
    const std::string_view rest = original.substr(volume_length);
    if (rest.empty()) {
        if (volume_length > 1 && is_separator(original[1])) return volume;  // a UNC share
        return volume + ".";
    }
    const bool rooted = is_separator(rest[0]);
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && is_separator(rest[i])) ++i;
        std::size_t end = i;
        while (end < rest.size() && !is_separator(rest[end])) ++end;
        const std::string_view part = rest.substr(i, end - i);
        i = end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!rooted) parts.push_back(part);
            continue;
        }
        parts.push_back(part);
    }
    std::string out = volume;
    if (rooted) out += '\\';
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += '\\';
        out += parts[k];
    }
    if (out == volume) out += '.';
    return out;
}

std::string join_path(std::string_view folder, std::string_view name) {
    if (folder.empty()) return clean_path(name);
    if (name.empty()) return clean_path(folder);
    std::string joined(folder);
    joined += '\\';
    joined += name;
    return clean_path(joined);
}

std::string parent_folder(std::string_view path) {
    const std::size_t volume_length = volume_name_length(path);
    std::size_t i = path.size();
    while (i > volume_length && !is_separator(path[i - 1])) --i;
    std::string folder = clean_path(path.substr(volume_length, i - volume_length));
    if (folder == "." && volume_length > 0) folder.clear();
    return with_backslashes(path.substr(0, volume_length)) + folder;
}

std::string base_name(std::string_view path) {
    if (path.empty()) return ".";
    while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
    path = path.substr(volume_name_length(path));
    std::size_t i = path.size();
    while (i > 0 && !is_separator(path[i - 1])) --i;
    path = path.substr(i);
    return path.empty() ? std::string("\\") : std::string(path);
}

bool is_product_folder_name(std::string_view name) {
    return equals_ignore_case(name, kProductFolderName) || equals_ignore_case(name, kProductFolderNameJoined);
}

std::string install_folder_from_parent(std::string_view text) {
    const std::string trimmed = trim_spaces(text);
    if (trimmed.empty()) return {};
    const std::string cleaned = clean_path(trimmed);
    if (cleaned.empty() || cleaned == ".") return {};
    if (is_product_folder_name(base_name(cleaned))) return cleaned;
    return join_path(cleaned, kProductFolderName);
}

bool same_clean_path(std::string_view a, std::string_view b) {
    const std::string ta = trim_spaces(a), tb = trim_spaces(b);
    if (ta.empty() || tb.empty()) return false;
    return equals_ignore_case(clean_path(ta), clean_path(tb));
}

std::string hkcu_sub_key(std::string_view key_path) {
    const std::string trimmed = trim_spaces(key_path);
    for (std::string_view prefix : {std::string_view("HKCU\\"), std::string_view("HKEY_CURRENT_USER\\")})
        if (starts_with_ignore_case(trimmed, prefix)) return trimmed.substr(prefix.size());
    return trimmed;
}

}  // namespace vorlenta::kit
