#pragma once
// The browser worker in the window: the one place that makes it (`_ensure_browser_worker`), the
// connections of the signals the channel session follows (the window connects the others when the
// session announces the new worker), and the worker-readiness slot.
//
// Every signal arrives queued on the GUI thread. A slot that acts on the session runs only for the
// signals of the current worker (`browser_worker`); those of a worker the window has let go (a
// profile change stops it and sets `browser_worker` to none) are dropped with a debug line, so a late
// list or login reply of the old profile never reaches the new one. The worker's log lines, its
// diagnostics folders and its usage events still reach their slots: those only record.

#include <QPointer>

#include <utility>

#include "gui/dialogs/slot_guard.h"

namespace vorlenta {

class SessionController;
class WindowServices;

namespace browser {
class BrowserWorkerInterface;
}

// Connects the signals of `worker` that the channel session follows to its slots, in the order of
// the worker's signal table; the session's `browser_worker_started` then lets the window connect the
// rest (channel_wiring.cpp).
void connect_browser_worker(SessionController& session, WindowServices& services, browser::BrowserWorkerInterface* worker);

// Whether `sender` is still the session's current worker; a signal of another is dropped with a
// debug line naming `signal`.
bool from_current_browser_worker(const SessionController& session, const QPointer<browser::BrowserWorkerInterface>& sender,
                                 const char* signal);

// A slot that runs `body` for the signals of the session's current worker only.
template <typename Body>
auto current_worker_slot(const SessionController& session, browser::BrowserWorkerInterface* worker, const char* signal,
                         Body body) {
    return guard_slot([&session, sender = QPointer<browser::BrowserWorkerInterface>(worker), signal,
                       body = std::move(body)](auto&&... args) {
        if (!from_current_browser_worker(session, sender, signal)) return;
        body(std::forward<decltype(args)>(args)...);
    });
}

}  // namespace vorlenta
