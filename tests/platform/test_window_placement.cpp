// Placing the windows of a process tree: the tree of a process over one snapshot, and the visible
// top-level windows of a helper's two processes moved into the background and back on screen
// (Windows windows under wine, X11 windows by _NET_WM_PID on Linux; nothing without a display).

#include "platform/window_placement.h"

#include "platform/process_tools.h"

#include "child_process.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <xcb/xcb.h>
#endif

namespace vorlenta::platform {
namespace {

using namespace std::chrono_literals;

TEST(WindowPlacement, TheTreeOfAProcessHoldsItsDescendantsOnly) {
    const std::vector<ProcessEntry> snapshot = {
        {.pid = 1, .parent_pid = 0, .name = "init", .threads = 1},    {.pid = 40, .parent_pid = 30, .name = "c", .threads = 1},
        {.pid = 10, .parent_pid = 1, .name = "root", .threads = 1},   {.pid = 30, .parent_pid = 20, .name = "b", .threads = 1},
        {.pid = 20, .parent_pid = 10, .name = "a", .threads = 1},     {.pid = 11, .parent_pid = 1, .name = "sibling", .threads = 1},
        {.pid = 50, .parent_pid = 11, .name = "nephew", .threads = 1}};
    EXPECT_EQ(process_tree_ids(10, snapshot), (std::set<ProcessId>{10, 20, 30, 40}));
    EXPECT_EQ(process_tree_ids(99, snapshot), (std::set<ProcessId>{99}));
    EXPECT_EQ(process_tree_ids(10, {}), (std::set<ProcessId>{10}));
}

struct Geometry {
    int x, y, width, height;
};

// The visible top-level windows of `pids` as the system shows them.
std::vector<Geometry> windows_of(const std::set<ProcessId>& pids) {
    std::vector<Geometry> found;
#ifdef _WIN32
    struct Context {
        const std::set<ProcessId>* pids;
        std::vector<Geometry>* found;
    } context{&pids, &found};
    ::EnumWindows(
        [](HWND window, LPARAM value) -> BOOL {
            auto* c = reinterpret_cast<Context*>(value);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(window, &pid);
            RECT rect{};
            if (c->pids->count(pid) && ::IsWindowVisible(window) && ::GetWindowRect(window, &rect))
                c->found->push_back({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&context));
#else
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return found;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const char* name = "_NET_WM_PID";
    auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr);
    auto* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; atom && i < xcb_query_tree_children_length(tree); ++i) {
        auto* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        auto* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr);
        if (property && xcb_get_property_value_length(property) == 4 && attributes &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry &&
            pids.count(*static_cast<const std::uint32_t*>(xcb_get_property_value(property))))
            found.push_back({geometry->x, geometry->y, geometry->width, geometry->height});
        std::free(property);
        std::free(attributes);
        std::free(geometry);
    }
    std::free(tree);
    std::free(atom);
    xcb_disconnect(connection);
#endif
    return found;
}

bool wait_for_report(const std::filesystem::path& path, std::string* text) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream in(path);
        if (in && std::getline(in, *text)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(WindowPlacement, AHelpersVisibleWindowsGoToTheBackgroundAndComeBack) {
    test::TempFolder folder("vorlenta_windows_");
    const std::filesystem::path report = folder.path() / "report";
    test::ChildProcess helper(test::sibling_executable("window_probe"), {report.string(), "0"});
    // The helper's child goes with it, whatever the test's outcome.
    struct EndTree {
        ProcessId root;
        ~EndTree() { terminate_process_tree(root); }
    } end_tree{helper.pid()};
    std::string root_ready;
    std::string child_ready;
    ASSERT_TRUE(wait_for_report(report.string() + ".0", &root_ready));
    ASSERT_TRUE(wait_for_report(report.string() + ".1", &child_ready));
    // The helper and its child (under wine also the console hosts the system starts for them).
    std::set<ProcessId> tree;
    for (int i = 0; i < 100 && tree.size() < 2; ++i) {
        tree = process_tree_ids(helper.pid(), snapshot_processes());
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_GE(tree.size(), 2u);

    if (root_ready != "ready=1" || child_ready != "ready=1") {
        // No display to make windows on: there is nothing to place either.
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(!display || !*display) << "the helper made no windows although DISPLAY is set";
        EXPECT_EQ(place_process_windows(tree, false).windows, 0);
        GTEST_SKIP() << "no display";
    }
    // The windows of processes outside the set stay where they are.
    EXPECT_EQ(place_process_windows({helper.pid() + 100000}, false).windows, 0);

    WindowPlacementResult placed = place_process_windows(tree, false);
    EXPECT_TRUE(placed.error.empty()) << placed.error;
    EXPECT_EQ(placed.windows, 3) << "two visible windows of the helper and one of its child, not the hidden one";
    auto expect_all_at = [&tree](const WindowBounds& bounds) {
        std::this_thread::sleep_for(200ms);
        const std::vector<Geometry> windows = windows_of(tree);
        ASSERT_EQ(windows.size(), 3u);
        for (const Geometry& g : windows) {
            EXPECT_EQ(g.x, bounds.x);
            EXPECT_EQ(g.y, bounds.y);
            EXPECT_EQ(g.width, bounds.width);
            EXPECT_EQ(g.height, bounds.height);
        }
    };
    expect_all_at(kBackgroundWindowBounds);
    placed = place_process_windows(tree, true);
    EXPECT_EQ(placed.windows, 3) << "backgrounded windows stay visible";
    expect_all_at(kOnScreenWindowBounds);
}

}  // namespace
}  // namespace vorlenta::platform
