#pragma once
// Placing the top-level windows of a set of processes: on screen in front of the user, or in the
// background far to the left of the desktop, shown but not activated and at the bottom of the stack.
//
// Windows: EnumWindows over every top-level window, those of the set that IsWindowVisible; showing
// restores, moves, raises and brings each to the foreground (ShowWindow SW_RESTORE, SetWindowPos
// with SWP_NOZORDER | SWP_SHOWWINDOW, BringWindowToTop, SetForegroundWindow), backgrounding shows it
// without activating it and moves it to the bottom (ShowWindow SW_SHOWNOACTIVATE, SetWindowPos
// HWND_BOTTOM with SWP_NOACTIVATE | SWP_SHOWWINDOW). Linux: the X11 top-level windows (the window
// manager's client list, else the children of the root window) whose _NET_WM_PID is in the set and
// that are viewable, moved, raised or lowered and focused likewise; without a display there is
// nothing to place. The systems' answers to the placing calls are not checked.

#include <set>
#include <string>
#include <vector>

#include "platform/process_tools.h"

namespace vorlenta::platform {

struct WindowBounds {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the windows go: on screen, and in the background.
inline constexpr WindowBounds kOnScreenWindowBounds{80, 80, 1280, 900};
inline constexpr WindowBounds kBackgroundWindowBounds{-10000, 50, 1280, 900};

// `root` and every process that descends from it in `snapshot` (any depth, in any order of the
// rows). Only descendants are added, never the root's parent or siblings. Pure.
std::set<ProcessId> process_tree_ids(ProcessId root, const std::vector<ProcessEntry>& snapshot);

struct WindowPlacementResult {
    int windows = 0;    // windows found and placed
    std::string error;  // why the windows could not be looked at; empty when they could
};

// Places every visible top-level window of the processes in `pids`: on screen when `show`, else in
// the background.
WindowPlacementResult place_process_windows(const std::set<ProcessId>& pids, bool show);

}  // namespace vorlenta::platform
