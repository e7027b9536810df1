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
    QString current_video_description;
    QString current_source_language;
    QString _srt_operation_pending;  // "download" or "upload" while a source-SRT transfer runs
    Json translation_rows = Json::array();
    Json _pending_caption_targets = Json::array();
    Json _pending_metadata_targets = Json::array();
    Json _pending_metadata_deferred_targets = Json::array();
    bool _translation_scan_safe = false;
    bool _source_captions_pending = false;  // Studio still makes the source subtitles (last scan)
    bool scan_loading = false;
    QString _language_table_mode = QStringLiteral("video");  // "video" or "queue"
    Json _queue_language_rows = Json::array();
    bool _language_table_populating = false;
};

}  // namespace vorlenta
