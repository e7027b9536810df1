// Helper program of the window placement tests: top-level windows of a small process tree.
//
//   window_probe <report file> <level>
//
// Level 0 shows two top-level windows, keeps a third one hidden and starts level 1, which shows one
// window of its own. Each level then writes "ready=1" (or "ready=0" when it could not make windows:
// no display) into <report file>.<level> and waits 60 s. On Linux the windows carry _NET_WM_PID.

#include "tests/platform/child_process.h"
#include "tests/platform_helpers/probe_main.h"

#include <chrono>
#include <cstring>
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
#include <xcb/xcb.h>
#endif

namespace {

void write_report(const std::string& path, bool ready) {
    {
        std::ofstream out(path + ".tmp");
        out << "ready=" << (ready ? 1 : 0) << "\n";
    }
    std::filesystem::rename(path + ".tmp", path);
}

#ifdef _WIN32

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(window, message, w, l);
}

bool make_windows(int visible, int hidden) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VorlentaWindowProbe";
    ::RegisterClassW(&window_class);
    for (int i = 0; i < visible + hidden; ++i) {
        HWND window = ::CreateWindowExW(0, L"VorlentaWindowProbe", L"probe", WS_OVERLAPPEDWINDOW, 100 + 30 * i, 100, 400,
                                        300, nullptr, nullptr, window_class.hInstance, nullptr);
        if (!window) return false;
        if (i < visible) ::ShowWindow(window, SW_SHOWNORMAL);
    }
    return true;
}

void wait_a_minute() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    MSG message;
    while (std::chrono::steady_clock::now() < until) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

#else

xcb_connection_t* connection = nullptr;

bool make_windows(int visible, int hidden) {
    connection = xcb_connect(nullptr, nullptr);
    if (!connection || xcb_connection_has_error(connection)) return false;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const char* name = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    if (!atom) return false;
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    for (int i = 0; i < visible + hidden; ++i) {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 100 + 30 * i, 100, 400, 300, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (i < visible) xcb_map_window(connection, window);
    }
    std::free(atom);
    xcb_flush(connection);
    // A round trip: the windows exist before the report says so.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return true;
}

void wait_a_minute() { std::this_thread::sleep_for(std::chrono::seconds(60)); }

#endif

}  // namespace

int run_probe(const std::vector<std::string>& argv) {
    if (argv.size() < 3) return 2;
    const std::string report = argv[1];
    const int level = std::stoi(argv[2]);
    std::unique_ptr<vorlenta::test::ChildProcess> child;
    bool ready = false;
    if (level == 0) {
        ready = make_windows(2, 1);
        child = std::make_unique<vorlenta::test::ChildProcess>(vorlenta::test::own_executable(),
                                                               std::vector<std::string>{report, "1"});
    } else {
        ready = make_windows(1, 0);
    }
    write_report(report + "." + std::to_string(level), ready);
    wait_a_minute();
    return 0;
}
