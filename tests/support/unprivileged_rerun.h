#pragma once
// Running a test once more as an unprivileged user. CI runs the suite as root, for whom access rights
// refuse nothing, so a test about read-only files, access rights or ownership would pass there even
// when the code breaks for every real user. Such a test calls `expect_passes_unprivileged()` first:
// when the process runs as root, it runs that very test again in a child process as the user nobody
// (setpriv --reuid=65534 --regid=65534 --clear-groups), from a folder that user can reach, and fails
// when the test fails there. Run as any other user, and on Windows, it does nothing.
//
// Qt-free, so that the platform tests can use it too.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;
#endif

namespace vorlenta::test {

#ifndef _WIN32
namespace unprivileged_detail {

inline constexpr const char* kSetpriv = "/usr/bin/setpriv";
inline constexpr const char* kNobody = "65534";

// Whether a user who is neither owner nor in the group can run `file`.
inline bool runnable_by_others(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || (info.st_mode & S_IROTH) == 0 || (info.st_mode & S_IXOTH) == 0)
        return false;
    for (std::filesystem::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
        if (folder == folder.root_path()) break;
    }
    return true;
}

}  // namespace unprivileged_detail
#endif

inline void expect_passes_unprivileged() {
#ifndef _WIN32
    namespace fs = std::filesystem;
    using namespace unprivileged_detail;
    if (::geteuid() != 0) return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
    if (::access(kSetpriv, X_OK) != 0) {
        ADD_FAILURE() << filter << " must also run unprivileged, and that needs " << kSetpriv << " (util-linux)";
        return;
    }

    char folder_template[] = "/tmp/vorlenta-unprivileged-XXXXXX";
    if (::mkdtemp(folder_template) == nullptr) {
        ADD_FAILURE() << "cannot make a folder for the unprivileged run: " << std::strerror(errno);
        return;
    }
    const fs::path folder = folder_template;
    fs::permissions(folder, fs::perms::all);  // nobody works and keeps its temporary files here
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{folder};

    fs::path program = fs::read_symlink("/proc/self/exe");
    if (!runnable_by_others(program)) {
        const fs::path copy = folder / program.filename();
        fs::copy_file(program, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        program = copy;
    }

    std::vector<std::string> words = {kSetpriv,          std::string("--reuid=") + kNobody,
                                      std::string("--regid=") + kNobody, "--clear-groups",
                                      "--",              program.string(),
                                      "--gtest_filter=" + filter};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (name == "TMPDIR" || name == "HOME" || name == "XDG_RUNTIME_DIR" || name == "GTEST_OUTPUT") continue;
        environment.push_back(variable);
    }
    environment.push_back("TMPDIR=" + folder.string());
    environment.push_back("HOME=" + folder.string());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const fs::path output = folder / "output.txt";
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, kSetpriv, &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << kSetpriv << ": " << std::strerror(spawned);
        return;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && text.find("[  PASSED  ] 1 test.") != std::string::npos)
        << filter << " fails when run as the unprivileged user nobody:\n"
        << text;
#endif
}

}  // namespace vorlenta::test
