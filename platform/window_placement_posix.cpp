#include "platform/window_placement.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vorlenta::platform {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* value) {
    return Reply<T>(value, &std::free);
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    auto answer = reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The top-level windows: the window manager's client list when there is one, else the root's children.
std::vector<xcb_window_t> top_level_windows(xcb_connection_t* connection, xcb_window_t root) {
    std::vector<xcb_window_t> windows;
    const xcb_atom_t client_list = atom(connection, "_NET_CLIENT_LIST");
    if (client_list != XCB_ATOM_NONE) {
        auto answer = reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, client_list, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
        if (answer && answer->format == 32 && answer->type == XCB_ATOM_WINDOW) {
            const auto* items = static_cast<const xcb_window_t*>(xcb_get_property_value(answer.get()));
            const int count = xcb_get_property_value_length(answer.get()) / 4;
            windows.assign(items, items + count);
            if (!windows.empty()) return windows;
        }
    }
    auto tree = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

bool window_pid_in(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pid_atom,
                   const std::set<ProcessId>& pids) {
    auto answer = reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pid_atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!answer || answer->format != 32 || xcb_get_property_value_length(answer.get()) < 4) return false;
    const std::uint32_t pid = *static_cast<const std::uint32_t*>(xcb_get_property_value(answer.get()));
    return pids.count(static_cast<ProcessId>(pid)) > 0;
}

bool viewable(xcb_connection_t* connection, xcb_window_t window) {
    auto answer = reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return answer && answer->map_state == XCB_MAP_STATE_VIEWABLE;
}

void place(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, bool show) {
    const WindowBounds& b = show ? kOnScreenWindowBounds : kBackgroundWindowBounds;
    const std::uint32_t values[] = {static_cast<std::uint32_t>(b.x), static_cast<std::uint32_t>(b.y),
                                    static_cast<std::uint32_t>(b.width), static_cast<std::uint32_t>(b.height),
                                    show ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW};
    xcb_configure_window(connection, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    if (!show) return;
    // Focus: ask the window manager (when there is one), and set it directly.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;  // a request from a pager or tool
    event.data.data32[1] = XCB_CURRENT_TIME;
    if (event.type != XCB_ATOM_NONE) {
        xcb_send_event(connection, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
}

}  // namespace

WindowPlacementResult place_process_windows(const std::set<ProcessId>& pids, bool show) {
    WindowPlacementResult result;
    const char* display = std::getenv("DISPLAY");
    if (pids.empty() || !display || !*display) return result;
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return result;  // no display to place anything on
    }
    const xcb_setup_t* setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        result.error = "the display has no screen " + std::to_string(screen_number);
        return result;
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t pid_atom = atom(connection, "_NET_WM_PID");
    std::vector<xcb_window_t> placed;
    if (pid_atom != XCB_ATOM_NONE) {
        for (xcb_window_t window : top_level_windows(connection, root)) {
            if (window_pid_in(connection, window, pid_atom, pids) && viewable(connection, window))
                placed.push_back(window);
        }
    }
    for (xcb_window_t window : placed) place(connection, root, window, show);
    xcb_flush(connection);
    {
        // A round trip, so the requests have reached the server before the connection closes.
        auto focus = reply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_disconnect(connection);
    result.windows = static_cast<int>(placed.size());
    return result;
}

}  // namespace vorlenta::platform
