// Helper program of the process tool tests: a process tree of three levels.
//
//   process_tree_probe <folder> <level>
//
// Level 0 and 1 start the next level; every level then writes its process id into
// <folder>/level<level>.pid and waits. Each ends by itself after 60 s, taking its child with it, so
// that a failed test leaves nothing behind for long.

#include "tests/platform/child_process.h"
#include "tests/platform_helpers/probe_main.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int kDeepestLevel = 2;

long own_pid() {
#ifdef _WIN32
    return static_cast<long>(::GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

}  // namespace

int run_probe(const std::vector<std::string>& argv) {
    if (argv.size() < 3) return 2;
    const std::filesystem::path folder = argv[1];
    const int level = std::stoi(argv[2]);
    std::unique_ptr<vorlenta::test::ChildProcess> child;
    if (level < kDeepestLevel) {
        child = std::make_unique<vorlenta::test::ChildProcess>(
            vorlenta::test::own_executable(),
            std::vector<std::string>{folder.string(), std::to_string(level + 1)});
    }
    const auto name = "level" + std::to_string(level);
    {
        std::ofstream pid_file(folder / (name + ".tmp"));
        pid_file << own_pid() << "\n";
    }
    std::filesystem::rename(folder / (name + ".tmp"), folder / (name + ".pid"));
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}
