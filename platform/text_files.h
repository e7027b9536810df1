#pragma once
// Text files as the platform writes them: its line break in the text mode of its C run-time, and C
// streams on files whose names hold any Unicode character.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorlenta::platform {

// The line break of text files: "\r\n" on Windows, "\n" elsewhere.
std::string_view native_line_break();

// `text` as the C run-time's text mode writes it: on Windows every "\n" becomes "\r\n" (a "\r\n"
// already in the text becomes "\r\r\n", as there); elsewhere the text comes back unchanged.
std::string to_native_line_breaks(std::string_view text);

// Opens a C stream with an fopen `mode` ("ab", "rb", ...) on `path`, or returns nullptr with errno
// set. On Windows the name goes through _wfopen, since fopen reads it in the ANSI code page and
// cannot open a name outside it (a user folder with Cyrillic letters on a Western system).
std::FILE* open_stdio_file(const std::filesystem::path& path, const char* mode);

}  // namespace vorlenta::platform
