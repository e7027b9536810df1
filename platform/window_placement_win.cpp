#include "platform/window_placement.h"

#include <windows.h>

#include <cstdint>

namespace vorlenta::platform {

namespace {

struct Enumeration {
    const std::set<ProcessId>* pids;
    std::vector<HWND> windows;
};

BOOL CALLBACK enum_proc(HWND window, LPARAM value) {
    auto* enumeration = reinterpret_cast<Enumeration*>(value);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (enumeration->pids->count(static_cast<ProcessId>(pid)) && IsWindowVisible(window))
        enumeration->windows.push_back(window);
    return TRUE;
}

}  // namespace

WindowPlacementResult place_process_windows(const std::set<ProcessId>& pids, bool show) {
    Enumeration enumeration{&pids, {}};
    EnumWindows(enum_proc, reinterpret_cast<LPARAM>(&enumeration));
    for (HWND window : enumeration.windows) {
        if (show) {
            const WindowBounds& b = kOnScreenWindowBounds;
            ShowWindow(window, SW_RESTORE);
            SetWindowPos(window, nullptr, b.x, b.y, b.width, b.height, SWP_NOZORDER | SWP_SHOWWINDOW);
            BringWindowToTop(window);
            SetForegroundWindow(window);
        } else {
            const WindowBounds& b = kBackgroundWindowBounds;
            ShowWindow(window, SW_SHOWNOACTIVATE);
            SetWindowPos(window, HWND_BOTTOM, b.x, b.y, b.width, b.height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
    }
    return {static_cast<int>(enumeration.windows.size()), {}};
}

}  // namespace vorlenta::platform
