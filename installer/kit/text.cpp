#include "installer/kit/text.h"

namespace vorlenta::kit {
namespace {
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string trim_spaces(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upper(c);
    return out;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignore_case(text.substr(0, prefix.size()), prefix);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace vorlenta::kit

namespace vorlenta::kit {
namespace {
bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
}  // namespace

std::string expand_set_variables(std::string_view text, const VariableLookup& lookup) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '$') {
            out += text[i++];
            continue;
        }
        std::size_t name_begin = i + 1, name_end = name_begin, next = name_begin;
        if (name_begin < text.size() && text[name_begin] == '{') {
            const std::size_t close = text.find('}', name_begin + 1);
            if (close != std::string_view::npos) {
                name_begin += 1;
                name_end = close;
                next = close + 1;
                for (std::size_t k = name_begin; k < name_end; ++k)
                    if (!is_name_char(text[k])) name_end = name_begin;  // not a plain name
            }
        } else {
            while (name_end < text.size() && is_name_char(text[name_end])) ++name_end;
            next = name_end;
        }
        if (name_end > name_begin) {
            if (auto value = lookup(std::string(text.substr(name_begin, name_end - name_begin)))) {
                out += *value;
                i = next;
                continue;
            }
        }
        out += '$';
        ++i;
    }
    return out;
}

}  // namespace vorlenta::kit
