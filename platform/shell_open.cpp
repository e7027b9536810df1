#include "platform/shell_open.h"

namespace vorlenta::platform {

namespace {

// One argument as CommandLineToArgvW reads it back: quoted when it holds blanks or quotes (or is
// empty), with backslashes doubled before a quote.
std::wstring quote_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t ch : argument) {
        if (ch == L'\\') {
            ++backslashes;
            continue;
        }
        if (ch == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(ch);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

}  // namespace

std::wstring explorer_select_command_line(const std::wstring& path) {
    return L"explorer.exe " + quote_argument(L"/select,") + L" " + quote_argument(path);
}

}  // namespace vorlenta::platform
