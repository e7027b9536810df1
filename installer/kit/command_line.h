#pragma once
// Building a child's command line and environment block. Templates over the character type, so the
// same code serves the UTF-16 texts of Win32 and the portable tests.

#include <string>
#include <string_view>
#include <vector>

namespace vorlenta::kit {

// One argument quoted so that CommandLineToArgvW (and the C runtime's parser) give it back exactly:
// plain when it holds no blank, tab, line break or quote and is not empty; otherwise in double
// quotes, a quote written as \" and the backslashes before a quote or the closing quote doubled.
template <class Char>
std::basic_string<Char> quote_argument(std::basic_string_view<Char> argument) {
    bool plain = !argument.empty();
    for (Char c : argument)
        if (c == Char(' ') || c == Char('\t') || c == Char('\n') || c == Char('\v') || c == Char('"'))
            plain = false;
    if (plain) return std::basic_string<Char>(argument);
    std::basic_string<Char> out(1, Char('"'));
    std::size_t backslashes = 0;
    for (Char c : argument) {
        if (c == Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == Char('"')) out.append(backslashes * 2 + 1, Char('\\'));
        else out.append(backslashes, Char('\\'));
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, Char('\\'));
    out += Char('"');
    return out;
}

// The program path in double quotes (the system reads the program name without escapes) followed
// by every argument quoted, separated by single blanks.
template <class Char>
std::basic_string<Char> build_command_line(std::basic_string_view<Char> program,
                                           const std::vector<std::basic_string<Char>>& arguments) {
    std::basic_string<Char> out(1, Char('"'));
    out += program;
    out += Char('"');
    for (const auto& argument : arguments) {
        out += Char(' ');
        out += quote_argument(std::basic_string_view<Char>(argument));
    }
    return out;
}

namespace detail {
template <class Char>
Char fold_ascii(Char c) {
    return c >= Char('a') && c <= Char('z') ? Char(c - Char('a') + Char('A')) : c;
}
}  // namespace detail

// True when `entry` ("NAME=value") sets the variable `name`, the name compared ignoring letter case
// as Windows compares variable names.
template <class Char>
bool environment_entry_sets(std::basic_string_view<Char> entry, std::basic_string_view<Char> name) {
    if (entry.size() <= name.size() || entry[name.size()] != Char('=')) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (detail::fold_ascii(entry[i]) != detail::fold_ascii(name[i])) return false;
    return true;
}

// The entries of an environment block (each ended by a zero, the block by one more zero).
template <class Char>
std::vector<std::basic_string<Char>> split_environment_block(const Char* block) {
    std::vector<std::basic_string<Char>> entries;
    if (block == nullptr) return entries;
    while (*block != Char(0)) {
        std::basic_string<Char> entry(block);
        block += entry.size() + 1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The inherited entries without any that set `name` (in any letter case), followed by `name`=`value`
// as the last entry; as a block of zero-ended entries closed by one more zero.
template <class Char>
std::basic_string<Char> environment_block_with(const std::vector<std::basic_string<Char>>& inherited,
                                               std::basic_string_view<Char> name,
                                               std::basic_string_view<Char> value) {
    std::basic_string<Char> block;
    for (const auto& entry : inherited) {
        if (environment_entry_sets(std::basic_string_view<Char>(entry), name)) continue;
        block += entry;
        block += Char(0);
    }
    block += name;
    block += Char('=');
    block += value;
    block += Char(0);
    block += Char(0);
    return block;
}

}  // namespace vorlenta::kit
