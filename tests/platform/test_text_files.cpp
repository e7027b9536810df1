// Text files in the platform's text mode, and C streams on Unicode file names. Runs natively and
// under wine, where the Windows line break and _wfopen are the ones in force.

#include "platform/text_files.h"

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vorlenta::platform {
namespace {

using test::kWindows;

TEST(TextFilesTest, LineBreaksFollowThePlatformsTextMode) {
    EXPECT_EQ(native_line_break(), kWindows ? "\r\n" : "\n");
    const struct {
        const char* text;
        const char* windows;
    } cases[] = {
        {"", ""},
        {"no break", "no break"},
        {"{\n  \"a\": 1\n}", "{\r\n  \"a\": 1\r\n}"},
        {"\n\n", "\r\n\r\n"},
        {"line\n", "line\r\n"},
        {"kept\r\nas written", "kept\r\r\nas written"},  // text mode adds CR to every LF, as msvcrt does
        {"lone\rcarriage return", "lone\rcarriage return"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(to_native_line_breaks(c.text), kWindows ? c.windows : c.text);
    }
    const std::string with_nul("a\0\nb", 4);
    EXPECT_EQ(to_native_line_breaks(with_nul), kWindows ? std::string("a\0\r\nb", 5) : with_nul);
}

TEST(TextFilesTest, StreamsOpenFilesWithAnyUnicodeName) {
    test::TempFolder folder("vorlenta_text_files_");
    const std::filesystem::path folder_path = folder.path() / u8"журнал ✓ Ärger";
    std::filesystem::create_directories(folder_path);
    const std::filesystem::path file = folder_path / u8"native_crash ❖.log";
    for (const char* part : {"first|", "second"}) {
        std::FILE* stream = open_stdio_file(file, "ab");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(std::fwrite(part, 1, std::char_traits<char>::length(part), stream),
                  std::char_traits<char>::length(part));
        EXPECT_EQ(std::fclose(stream), 0);
    }
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "first|second");  // binary append: nothing converted, nothing truncated
    EXPECT_EQ(std::filesystem::directory_iterator(folder_path)->path().filename(), file.filename());

    EXPECT_EQ(open_stdio_file(folder.path() / "missing" / "x.log", "rb"), nullptr);
    EXPECT_EQ(open_stdio_file(folder_path / u8"нет.log", "rb"), nullptr);
}

}  // namespace
}  // namespace vorlenta::platform
