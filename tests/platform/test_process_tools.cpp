#include "platform/process_tools.h"

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

namespace vorlenta::platform {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

const ProcessEntry* find_entry(const std::vector<ProcessEntry>& snapshot, ProcessId pid) {
    const auto found =
        std::find_if(snapshot.begin(), snapshot.end(), [&](const ProcessEntry& e) { return e.pid == pid; });
    return found == snapshot.end() ? nullptr : &*found;
}

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::u8string(text.begin(), text.end());
}

// Polls until `done` holds or the deadline passes.
template <typename Condition>
bool eventually(Condition done, std::chrono::milliseconds deadline = 20s) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// ---- a real process tree ------------------------------------------------------------------------

TEST(ProcessToolsTest, ListsReadsAndEndsARealProcessTree) {
    TempFolder folder("vorlenta_processes_");
    const auto probe = test::sibling_executable("process_tree_probe");
    test::ChildProcess root(probe, {folder.path().string(), "0"});

    ProcessId pids[3] = {};
    ASSERT_TRUE(eventually([&] {
        for (int level = 0; level < 3; ++level) {
            std::ifstream file(folder.path() / ("level" + std::to_string(level) + ".pid"));
            if (!(file >> pids[level])) return false;
        }
        return true;
    })) << "the probe tree did not start";
    EXPECT_EQ(pids[0], root.pid());

    const std::vector<ProcessEntry> snapshot = snapshot_processes();
    const std::string expected_name = probe.filename().string();
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const ProcessEntry* entry = find_entry(snapshot, pids[level]);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, expected_name);
        EXPECT_GE(entry->threads, 1);
        if (level > 0) {
            EXPECT_EQ(entry->parent_pid, pids[level - 1]);
        }

        const std::string path = query_process_path(pids[level]);
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(std::filesystem::equivalent(path_from_utf8(path), probe)) << path;
        const std::string command_line = query_process_command_line(pids[level]);
        EXPECT_NE(command_line.find(folder.path().string()), std::string::npos) << command_line;
        EXPECT_TRUE(command_line.ends_with(" " + std::to_string(level))) << command_line;

        const auto created = query_process_creation_time(pids[level]);
        ASSERT_TRUE(created.has_value());
        if (level > 0) {
            EXPECT_GE(*created, *query_process_creation_time(pids[level - 1]));
        }
        const ProcessCounters counters = query_process_counters(pids[level]);
        ASSERT_TRUE(counters.memory.has_value());
        EXPECT_GT(counters.memory->working_set_bytes, 0u);
        EXPECT_TRUE(counters.handles.has_value());
        ASSERT_TRUE(counters.times.has_value());
        EXPECT_EQ(counters.times->creation_time, *created);
    }
    EXPECT_EQ(descendant_pids(pids[0]), (std::vector<ProcessId>{pids[1], pids[2]}));
    EXPECT_EQ(descendant_pids(pids[2]), std::vector<ProcessId>{});

    // Descendants end before their parents, the root last.
    std::vector<ProcessId> order;
    const int ended = terminate_process_tree(pids[0], snapshot_processes(), query_process_creation_time,
                                             [&](ProcessId pid) {
                                                 order.push_back(pid);
                                                 return terminate_process(pid);
                                             });
    EXPECT_EQ(order, (std::vector<ProcessId>{pids[2], pids[1], pids[0]}));
    EXPECT_EQ(ended, 3);
    const test::ChildExit exit = root.wait(10s);
    EXPECT_TRUE(exit.finished);
    if (test::kWindows) {
        EXPECT_EQ(exit.exit_code, 1u);
    } else {
        EXPECT_EQ(exit.signal, test::kKillSignal);
    }
    EXPECT_TRUE(eventually([&] {
        const auto after = snapshot_processes();
        return find_entry(after, pids[1]) == nullptr && find_entry(after, pids[2]) == nullptr;
    })) << "the child and grandchild still run";
}

TEST(ProcessToolsTest, TerminateProcessTreeOfALoneProcessEndsOnlyIt) {
    TempFolder folder("vorlenta_processes_");
    test::ChildProcess lone(test::sibling_executable("process_tree_probe"), {folder.path().string(), "2"});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder.path() / "level2.pid"); }));
    EXPECT_EQ(terminate_process_tree(lone.pid()), 1);
    EXPECT_TRUE(lone.wait(10s).finished);
    EXPECT_EQ(terminate_process_tree(lone.pid()), 0) << "a process that is gone";
}

// Stale files of a writer that is gone are told apart from those of a writer still at work.
TEST(ProcessToolsTest, TellsARunningProcessFromAnEndedOne) {
    TempFolder folder("vorlenta_processes_");
    test::ChildProcess lone(test::sibling_executable("process_tree_probe"), {folder.path().string(), "2"});
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder.path() / "level2.pid"); }));
    EXPECT_TRUE(process_is_running(lone.pid()));
    ASSERT_TRUE(terminate_process(lone.pid()));
    EXPECT_TRUE(lone.wait(10s).finished);
    EXPECT_FALSE(process_is_running(lone.pid())) << "ended, though its handle is still open";
    for (const ProcessId pid : {ProcessId{0}, ProcessId{-1}}) EXPECT_FALSE(process_is_running(pid));
}

TEST(ProcessToolsTest, AnswersForItsOwnProcess) {
    const std::vector<ProcessEntry> snapshot = snapshot_processes();
    EXPECT_GT(snapshot.size(), 1u);
    const auto self = test::sibling_executable("platform_test_process_tools");
    const auto own = std::find_if(snapshot.begin(), snapshot.end(), [&](const ProcessEntry& e) {
        const std::string path = query_process_path(e.pid);
        std::error_code error;
        return !path.empty() && std::filesystem::equivalent(path_from_utf8(path), self, error);
    });
    ASSERT_NE(own, snapshot.end());
    EXPECT_EQ(own->name, self.filename().string());
    EXPECT_TRUE(process_is_running(own->pid));
    EXPECT_NE(query_process_command_line(own->pid).find("platform_test_process_tools"), std::string::npos);
}

// Ids of 0 and below never reach the system (kill(0) or kill(-1) would signal process groups).
TEST(ProcessToolsTest, NonPositiveProcessIdsGiveEmptyAnswers) {
    for (const ProcessId pid : {ProcessId{0}, ProcessId{-1}, ProcessId{-4242}}) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(query_process_path(pid), "");
        EXPECT_EQ(query_process_command_line(pid), "");
        EXPECT_FALSE(query_process_creation_time(pid).has_value());
        EXPECT_FALSE(terminate_process(pid));
        EXPECT_EQ(terminate_process_tree(pid), 0);
        EXPECT_TRUE(descendant_pids(pid).empty());
        const ProcessCounters counters = query_process_counters(pid);
        EXPECT_FALSE(counters.memory || counters.handles || counters.times);
    }
}

TEST(ProcessToolsTest, AnEndedProcessIsNotListedNorEndedAgain) {
    ProcessId ended = 0;
    {
        test::ChildProcess quick(test::sibling_executable("process_tree_probe"),
                                 {});  // no arguments: exits at once
        EXPECT_TRUE(quick.wait(10s).finished);
        ended = quick.pid();
    }
    EXPECT_EQ(find_entry(snapshot_processes(), ended), nullptr);
    EXPECT_FALSE(terminate_process(ended));
    EXPECT_EQ(terminate_process_tree(ended), 0);
    if (!test::kWindows) {  // Windows keeps an ended process's object while any handle is open on it
        EXPECT_EQ(query_process_path(ended), "");
        EXPECT_EQ(query_process_command_line(ended), "");
        EXPECT_FALSE(query_process_creation_time(ended).has_value());
    }
}

// ---- the tree walk on made-up snapshots -----------------------------------------------------------

// Creation times by pid; a pid that is missing has no known creation time.
CreationTimeLookup times_of(std::map<ProcessId, std::uint64_t> times) {
    return [times = std::move(times)](ProcessId pid) -> std::optional<std::uint64_t> {
        const auto found = times.find(pid);
        if (found == times.end()) return std::nullopt;
        return found->second;
    };
}

struct TreeCase {
    const char* what;
    std::vector<ProcessEntry> snapshot;
    std::map<ProcessId, std::uint64_t> times;
    ProcessId root;
    std::vector<ProcessId> descendants;
};

class DescendantTest : public testing::TestWithParam<TreeCase> {};

TEST_P(DescendantTest, WalksTheTree) {
    const TreeCase& tree = GetParam();
    EXPECT_EQ(descendant_pids(tree.snapshot, tree.root, times_of(tree.times)), tree.descendants);
}

// R=1 with children A=2 and B=3 in snapshot order, A with A1=4, B with B1=5.
const std::vector<ProcessEntry> kTree = {
    {1, 0, "r", 1}, {2, 1, "a", 1}, {3, 1, "b", 1}, {4, 2, "a1", 1}, {5, 3, "b1", 1}};
const std::map<ProcessId, std::uint64_t> kTreeTimes = {{1, 100}, {2, 200}, {3, 300}, {4, 400}, {5, 500}};

INSTANTIATE_TEST_SUITE_P(
    Trees, DescendantTest,
    testing::Values(TreeCase{"example", kTree, kTreeTimes, 1, {3, 5, 2, 4}},
                    TreeCase{"leaf", kTree, kTreeTimes, 4, {}},
                    TreeCase{"subtree", kTree, kTreeTimes, 2, {4}},
                    TreeCase{"unknown root", kTree, kTreeTimes, 9, {}},
                    // 6 names 1 as its parent but is older than 1: its real parent had the id before.
                    TreeCase{"reused parent id",
                             {{6, 1, "stale", 1}, {1, 0, "r", 1}, {2, 1, "a", 1}, {7, 6, "stale child", 1}},
                             {{6, 50}, {1, 100}, {2, 200}, {7, 60}},
                             1,
                             {2}},
                    TreeCase{"same creation time as the parent",
                             {{1, 0, "r", 1}, {2, 1, "a", 1}},
                             {{1, 100}, {2, 100}},
                             1,
                             {2}},
                    TreeCase{"child time unknown",
                             {{1, 0, "r", 1}, {2, 1, "a", 1}, {3, 1, "b", 1}},
                             {{1, 100}, {3, 300}},
                             1,
                             {3}},
                    TreeCase{"root time unknown", {{1, 0, "r", 1}, {2, 1, "a", 1}}, {{2, 200}}, 1, {}},
                    // Reused ids can make parent links go round; every id is listed once.
                    TreeCase{"cycle",
                             {{7, 8, "x", 1}, {8, 7, "y", 1}, {9, 8, "z", 1}},
                             {{7, 10}, {8, 10}, {9, 10}},
                             7,
                             {8, 9, 7}},
                    // The idle process of Windows is its own parent with id 0.
                    TreeCase{"root 0", {{0, 0, "idle", 1}, {4, 0, "system", 1}}, {{0, 1}, {4, 2}}, 0, {}},
                    TreeCase{"negative root", kTree, kTreeTimes, -1, {}},
                    TreeCase{"child id 0", {{1, 0, "r", 1}, {0, 1, "odd", 1}}, {{0, 200}, {1, 100}}, 1, {}}),
    [](const testing::TestParamInfo<TreeCase>& info) {
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(ProcessTreeTest, EndsDescendantsInReverseOrderThenTheRootAndCountsSuccesses) {
    std::vector<ProcessId> order;
    const int ended = terminate_process_tree(1, kTree, times_of(kTreeTimes), [&](ProcessId pid) {
        order.push_back(pid);
        return pid != 5;  // one failure is only left out of the count
    });
    EXPECT_EQ(order, (std::vector<ProcessId>{4, 2, 5, 3, 1}));
    EXPECT_EQ(ended, 4);

    order.clear();
    EXPECT_EQ(terminate_process_tree(4, kTree, times_of(kTreeTimes),
                                     [&](ProcessId pid) {
                                         order.push_back(pid);
                                         return false;
                                     }),
              0);
    EXPECT_EQ(order, std::vector<ProcessId>{4}) << "a root without descendants is still tried";

    order.clear();
    for (const ProcessId root : {ProcessId{0}, ProcessId{-3}}) {
        EXPECT_EQ(terminate_process_tree(root, kTree, times_of(kTreeTimes),
                                         [&](ProcessId pid) {
                                             order.push_back(pid);
                                             return true;
                                         }),
                  0);
    }
    EXPECT_TRUE(order.empty());
}

TEST(ProcessToolsTest, CommandLineSizeLimits) {
    EXPECT_FALSE(command_line_size_accepted(0));
    EXPECT_FALSE(command_line_size_accepted(15));
    EXPECT_TRUE(command_line_size_accepted(16));
    EXPECT_TRUE(command_line_size_accepted(1048576));
    EXPECT_FALSE(command_line_size_accepted(1048577));
}

TEST(ProcessToolsTest, FiletimeToIso) {
    constexpr std::uint64_t epoch = kSecondsFrom1601To1970 * kTicksPerSecond;
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, ""},
        {epoch, "1970-01-01T00:00:00+00:00"},
        {epoch + 15'000'000, "1970-01-01T00:00:01.500000+00:00"},
        {epoch - 5'000'000, "1969-12-31T23:59:59.500000+00:00"},
        {1, "1601-01-01T00:00:00+00:00"},
        {epoch + 1'772'719'629ull * kTicksPerSecond + 2'500'000, "2026-03-05T14:07:09.250000+00:00"},
        {(253'402'300'799ull + kSecondsFrom1601To1970) * kTicksPerSecond, "9999-12-31T23:59:59+00:00"},
        {(253'402'300'800ull + kSecondsFrom1601To1970) * kTicksPerSecond, ""},
        {~0ull, ""},
    };
    for (const auto& [ticks, iso] : cases) EXPECT_EQ(filetime_to_iso(ticks), iso) << ticks;
}

}  // namespace
}  // namespace vorlenta::platform
