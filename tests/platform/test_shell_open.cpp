// Handing folders and files to the desktop. Windows: the Explorer command line. Linux: stub xdg-open
// and dbus-send programs on PATH record what they were given.

#include "platform/shell_open.h"

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace vorlenta::platform {
namespace {

TEST(ShellOpen, ExplorerSelectsTheFileWithTwoArguments) {
    EXPECT_EQ(explorer_select_command_line(L"C:\\State\\logs.zip"), L"explorer.exe /select, C:\\State\\logs.zip");
    EXPECT_EQ(explorer_select_command_line(L"C:\\Vorlenta Works\\logs.zip"),
              L"explorer.exe /select, \"C:\\Vorlenta Works\\logs.zip\"");
    EXPECT_EQ(explorer_select_command_line(L"C:\\a \"b\"\\"), L"explorer.exe /select, \"C:\\a \\\"b\\\"\\\\\"");
}

#ifndef _WIN32

// A folder of stub programs put first on PATH for the test's life.
class StubPath {
public:
    StubPath() : folder_("vorlenta-shell-"), old_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", folder_.path().c_str(), 1);
    }
    ~StubPath() { ::setenv("PATH", old_path_.c_str(), 1); }

    // A stub that writes its arguments, one a line, to `record` and exits with `status` (PATH holds only
    // the stubs, so it names other programs by their full path).
    std::string add(const std::string& name, int status) {
        const std::string record = (folder_.path() / (name + ".args")).string();
        const std::string program = (folder_.path() / name).string();
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << ".part'\n/bin/mv '" << record << ".part' '"
                               << record << "'\nexit " << status << "\n";
        ::chmod(program.c_str(), 0755);
        return record;
    }

private:
    test::TempFolder folder_;
    std::string old_path_;
};

// What a stub recorded, once it has run (a detached start returns before the program is done).
std::string recorded(const std::string& record) {
    for (int i = 0; i < 500; ++i) {
        std::ifstream file(record);
        if (file) {
            std::stringstream text;
            text << file.rdbuf();
            return text.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<nothing recorded>";
}

TEST(ShellOpen, LinuxOpensFoldersWithXdgOpen) {
    StubPath stubs;
    const std::string record = stubs.add("xdg-open", 0);
    const std::string folder = "/tmp/Vorlenta Works/state $HOME 'x'";
    const ShellOpenResult opened = open_folder(folder);
    EXPECT_TRUE(opened.ok) << opened.error;
    EXPECT_EQ(recorded(record), folder + "\n");
}

TEST(ShellOpen, LinuxWithoutXdgOpenSaysSo) {
    StubPath stubs;  // an empty PATH folder
    const ShellOpenResult opened = open_folder("/tmp");
    EXPECT_FALSE(opened.ok);
    EXPECT_NE(opened.error.find("xdg-open"), std::string::npos) << opened.error;
    const ShellOpenResult shown = show_file_in_folder("/tmp/logs.zip");
    EXPECT_FALSE(shown.ok);
}

TEST(ShellOpen, LinuxShowsTheReportThroughTheFileManagerWhereOffered) {
    StubPath stubs;
    const std::string dbus = stubs.add("dbus-send", 0);
    const std::string xdg = stubs.add("xdg-open", 0);
    const ShellOpenResult shown = show_file_in_folder("/tmp/Vorlenta Works, 2/logs.zip");
    EXPECT_TRUE(shown.ok) << shown.error;
    EXPECT_EQ(recorded(dbus),
              "--session\n--print-reply\n--reply-timeout=3000\n--dest=org.freedesktop.FileManager1\n"
              "/org/freedesktop/FileManager1\norg.freedesktop.FileManager1.ShowItems\n"
              "array:string:file:///tmp/Vorlenta%20Works%2C%202/logs.zip\nstring:\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ifstream none(xdg);
    EXPECT_FALSE(none.good());  // the folder was not opened besides
}

TEST(ShellOpen, LinuxFallsBackToTheFolderWithoutAFileManager) {
    StubPath stubs;
    stubs.add("dbus-send", 1);  // no service answers
    const std::string xdg = stubs.add("xdg-open", 0);
    const ShellOpenResult shown = show_file_in_folder("/tmp/state/logs.zip");
    EXPECT_TRUE(shown.ok) << shown.error;
    EXPECT_EQ(recorded(xdg), "/tmp/state\n");
}

#endif

}  // namespace
}  // namespace vorlenta::platform
