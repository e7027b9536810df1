// Helper program of the process hand-off tests.
//
//   handoff_probe parent <report> <linger ms> <child limit ms>
//       starts itself as `child` with a handle on itself, lingers once the child has begun to wait
//       (or after a minute without word from it), and ends;
//   handoff_probe child <report> <limit ms> [<handle>]
//       writes <report>/child.waiting, waits for its parent through the handle and writes <report>/child.txt:
//       result=ended|timed-out|not-parent and waited_ms=<n>;
//   handoff_probe remover <report> <folder>
//       asks for <folder> to be removed after its end, writes <report>/remover.txt with started=0|1,
//       waits 700 ms and writes present=0|1 (whether the folder was still there), then ends.

#include "platform/process_handoff.h"
#include "tests/platform/child_process.h"
#include "tests/platform_helpers/probe_main.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

int run_probe(const std::vector<std::string>& argv) {
    using namespace std::chrono;
    namespace platform = vorlenta::platform;
    if (argv.size() < 4) return 2;
    const std::string& mode = argv[1];
    const std::filesystem::path report = argv[2];
    if (mode == "parent" && argv.size() >= 5) {
        const bool started = platform::start_child_with_parent_handle(
            vorlenta::test::own_executable().string(), {"child", report.string(), argv[4]}, "");
        if (!started) return 3;
        // A busy machine can take seconds to start the child: the linger counts from its wait.
        const auto until = steady_clock::now() + 60s;
        while (!std::filesystem::exists(report / "child.waiting") && steady_clock::now() < until) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(milliseconds(std::stoi(argv[3])));
        return 0;
    }
    if (mode == "child") {
        std::ofstream(report / "child.waiting") << "1\n";
        const auto start = steady_clock::now();
        const platform::ParentWait result =
            platform::wait_for_parent(argv.size() >= 5 ? argv[4] : "", milliseconds(std::stoi(argv[3])));
        const auto waited = duration_cast<milliseconds>(steady_clock::now() - start).count();
        std::ofstream out(report / "child.tmp");
        out << "result="
            << (result == platform::ParentWait::Ended      ? "ended"
                : result == platform::ParentWait::TimedOut ? "timed-out"
                                                           : "not-parent")
            << "\nwaited_ms=" << waited << "\n";
        out.close();
        std::filesystem::rename(report / "child.tmp", report / "child.txt");
        return 0;
    }
    if (mode == "remover") {
        const std::filesystem::path folder = std::filesystem::u8path(argv[3]);
        const bool started = platform::remove_folder_after_exit(argv[3]);
        std::this_thread::sleep_for(700ms);
        std::ofstream out(report / "remover.tmp");
        out << "started=" << (started ? 1 : 0) << "\npresent=" << (std::filesystem::exists(folder) ? 1 : 0) << "\n";
        out.close();
        std::filesystem::rename(report / "remover.tmp", report / "remover.txt");
        return 0;
    }
    return 2;
}
