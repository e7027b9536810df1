#pragma once
// Every state field of the main window with its value at construction. Any method of the window or of
// its controllers may read any field at any time; all of them belong to the GUI thread.
// Times are readings of the window's monotonic clock in seconds; 0.0 means "not started".

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <vector>

#include "core/base/json_text.h"
#include "core/browser/browser_worker_interface.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/run_summary.h"
#include "core/studio/videos/video_item.h"

namespace vorlenta {

struct MainWindowState {
    // ----- Workspace profile -----
    QString active_workspace_profile_id;

    // ----- Connection to YouTube Studio -----
    // The worker of the active profile while one exists; it is never a child of the window (a thread
    // still running when the window goes must not be destroyed) and deletes itself once its thread
    // has finished, which clears this pointer.
    QPointer<browser::BrowserWorkerInterface> browser_worker;
    bool browser_authorized = false;
    bool _application_closing = false;

    // ----- Opened video and its language scan -----
    QString current_video_id;
    QString current_video_title;
};

}  // namespace vorlenta
