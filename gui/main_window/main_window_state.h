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
    // ----- Interface language and workspace profile -----
    QString ui_language = QStringLiteral("ru");
    QString active_workspace_profile_id;

    // ----- Connection to YouTube Studio -----
    // The worker of the active profile while one exists; it is never a child of the window (a thread
    // still running when the window goes must not be destroyed) and deletes itself once its thread
    // has finished, which clears this pointer.
    QPointer<browser::BrowserWorkerInterface> browser_worker;
    bool browser_authorized = false;
    bool browser_login_pending = false;
    bool _youtube_connect_flow_active = false;
    bool _youtube_connect_retry_scheduled = false;
    bool _youtube_connect_background_recovery = false;
    bool _browser_auto_recovery_suppressed = false;
    bool _application_closing = false;

    // ----- Channel video list and queue -----
    std::vector<VideoItem> videos;
    QStringList _video_selection_order;  // video ids in the order the user selected them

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

    // ----- Localization run of one video -----
    bool _workflow_footer_shows_run = false;  // the footer's title is a run's headline

    // ----- Busy display and support report -----
    bool _report_in_progress = false;
    bool ui_busy = false;
    QString _busy_message;  // as the Russian reading, its values filled in
    QString _busy_message_template;  // with _busy_message_values; empty for a plain message
    QVariantHash _busy_message_values;
    QString _busy_detail;
    int _busy_frame_index = 0;
    QString _busy_scope;

    // ----- Profiles, dialogs and guidance -----
    QPointer<QWidget> _openai_key_setup_dialog;
    QPointer<QWidget> _gemini_key_setup_dialog;
    QPointer<QWidget> _anthropic_key_setup_dialog;
    QPointer<QWidget> _easy_guided_widget;
    QPointer<QWidget> _easy_footer_target;
    int _easy_active_step = -1;

    // ----- Read once by the build -----
    QMap<QString, int> routing_counts;  // {"premium": n, "reach": n}
};

}  // namespace vorlenta
