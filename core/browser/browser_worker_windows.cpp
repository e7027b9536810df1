// The placement of the service browser's windows: on screen in front of the user when a step needs
// them, off screen in the background while the worker works. The Win32 route (the windows of the
// Chrome the worker started) runs on any thread; the DevTools route (the window of one page) on the
// worker thread only.

#include <QStringList>

#include "core/browser/browser_worker.h"
#include "core/diagnostics/diagnostics_redaction.h"
#include "platform/window_placement.h"

namespace vorlenta::browser {

namespace {

// The state is given as normal because DevTools does not accept a position or size together with a
// minimized, maximized or fullscreen state.
Json bounds_json(const platform::WindowBounds& bounds) {
    return Json{{"windowState", "normal"},
                {"left", bounds.x},
                {"top", bounds.y},
                {"width", bounds.width},
                {"height", bounds.height}};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Windows

PagePtr BrowserWorker::_window_control_page(const PagePtr& page) {
    // The choice falls from the given page to _page and then to the open pages of the context. A
    // given page that is closed is therefore replaced by some other open page, not reported as an
    // error.
    const PagePtr candidate = page ? page : _page;
    if (candidate) {
        // Starts as true so that a page whose is_closed throws is treated as closed and passed
        // over.
        bool closed = true;
        try {
            closed = candidate->is_closed();
        } catch (...) {
        }
        if (!closed) return candidate;
    }
    if (!_context) return nullptr;
    const std::vector<PagePtr> pages = _context->pages();
    // Searched from the back, so the last open page in the list wins.
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        try {
            if (!(*it)->is_closed()) return *it;
        } catch (...) {
        }
    }
    return nullptr;
}

// Moves the window that holds the control page. Returns true only when the bounds command was sent
// without an exception; no page, no context or no window id gives false.
bool BrowserWorker::_set_chrome_window_state_via_cdp(bool show, const PagePtr& page) {
    const PagePtr control = _window_control_page(page);
    if (!control || !_context) return false;
    std::shared_ptr<playwright::CDPSession> session;
    bool placed = false;
    try {
        session = _context->new_cdp_session(control);
        const Json answer = session->send(QStringLiteral("Browser.getWindowForTarget"));
        // Zero stands for no window: an answer with a missing or non-numeric windowId leaves it at
        // zero, and no bounds are sent.
        long long window_id = 0;
        if (answer.contains("windowId") && answer["windowId"].is_number()) window_id = answer["windowId"].get<long long>();
        if (window_id != 0) {
            session->send(QStringLiteral("Browser.setWindowBounds"),
                          Json{{"windowId", window_id},
                               {"bounds", bounds_json(show ? platform::kOnScreenWindowBounds
                                                           : platform::kBackgroundWindowBounds)}});
            VLOG_DEBUG(browser_log(), "CHROME WINDOW STATE VIA CDP | show=%s | window_id=%s", show, window_id);
            placed = true;
        }
    } catch (...) {
        VLOG_EXCEPTION(browser_log(), LogLevel::Debug, redacted_failure_trace(std::current_exception()), "CHROME WINDOW STATE VIA CDP FAILED");
        placed = false;
    }
    // Detached after success and failure alike, so sessions do not pile up on the context; an
    // error while detaching does not change the result.
    if (session) {
        try {
            session->detach();
        } catch (...) {
        }
    }
    return placed;
}

// An empty set means there is no started Chrome to act on, either because none is held or because
// poll reports that it has ended.
std::set<platform::ProcessId> BrowserWorker::_owned_chrome_process_ids() const {
    const std::shared_ptr<platform::ChildProcess> process = _browser_process();
    if (!process || process->poll()) return {};
    // Starts with the root process, so a failed tree lookup still leaves one id to place windows
    // for.
    std::set<platform::ProcessId> tree{process->pid()};
    try {
        tree = platform::process_tree_ids(process->pid(), platform::snapshot_processes());
    } catch (...) {
        VLOG_EXCEPTION(browser_log(), LogLevel::Debug, redacted_failure_trace(std::current_exception()), "CHROME PROCESS TREE LOOKUP FAILED");
    }
    return tree;
}

bool BrowserWorker::_set_owned_chrome_window_state(bool show) const {
    const std::set<platform::ProcessId> tree = _owned_chrome_process_ids();
    if (tree.empty()) return false;
    try {
        const platform::WindowPlacementResult result = platform::place_process_windows(tree, show);
        // Turns a reported error into an exception, so both kinds of failure are logged and
        // answered with false in the one handler below.
        if (!result.error.empty()) throw std::runtime_error(result.error);
        QStringList ids;
        for (platform::ProcessId pid : tree) ids.append(QString::number(pid));
        VLOG_DEBUG(browser_log(), "OWNED CHROME TREE WINDOW STATE | show=%s | pids=%s | windows=%s", show,
                   QStringLiteral("[") + ids.join(QStringLiteral(", ")) + QStringLiteral("]"), result.windows);
        // Finding no window counts as failure even without an error, which lets the callers go on
        // to the DevTools route.
        return result.windows > 0;
    } catch (...) {
        VLOG_EXCEPTION(browser_log(), LogLevel::Debug, redacted_failure_trace(std::current_exception()), "OWNED CHROME WINDOW STATE FAILED");
        return false;
    }
}

// Tries the Win32 route first and uses DevTools only when that placed no window. Bringing the page
// to the front is a separate step, done after either route, and its failure is only logged.
void BrowserWorker::_show_browser_for_manual_action(const PagePtr& page) {
    const bool placed = _set_owned_chrome_window_state(true);
    PagePtr control = _window_control_page(page);
    if (!placed && control) _set_chrome_window_state_via_cdp(true, control);
    // Chosen again because the page may have closed while the window was being moved.
    control = _window_control_page(page);
    if (control) {
        try {
            control->bring_to_front();
        } catch (...) {
            VLOG_EXCEPTION(browser_log(), LogLevel::Debug, redacted_failure_trace(std::current_exception()), "PAGE BRING TO FRONT FAILED");
        }
    }
}

// Uses the same order of routes as the manual action but leaves the page order alone. The logged
// controlled value is true when either route placed a window.
void BrowserWorker::_keep_browser_in_background(const PagePtr& page) {
    bool controlled = _set_owned_chrome_window_state(false);
    const PagePtr control = _window_control_page(page);
    if (!controlled && control) controlled = _set_chrome_window_state_via_cdp(false, control);
    VLOG_DEBUG(browser_log(), "CHROME BACKGROUND MODE | mode=offscreen-active | controlled=%s", controlled);
}

}  // namespace vorlenta::browser
