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

    // ----- Localization run of one video -----
    bool automation_running = false;
    bool automation_paused = false;
    AutomationPlan _workflow_phases;
    int _workflow_phase_index = -1;
    Json _workflow_results = Json::object();
    bool _workflow_final_reconciliation_added = false;
    int _workflow_total_steps = 0;
    int _workflow_completed_steps = 0;
    bool _workflow_stop_requested = false;
    // Counts the stops sent to a worker: the wait for an answer belongs to the stop it was armed for.
    int _workflow_stop_serial = 0;
    double _workflow_started_at = 0.0;
    // The run's clock stands still while it is paused: when the current pause began (none when not
    // paused) and the paused seconds since the shown clock started (the queue's or the run's).
    std::optional<double> _workflow_paused_at;
    double _workflow_paused_seconds = 0.0;
    // The chosen languages Studio already held when the run started.
    HeldLanguages _workflow_held;
    bool _workflow_footer_shows_run = false;  // the footer's title is a run's headline
    QString _workflow_activity_note;
    int _workflow_activity_frame = 0;
    double _last_progress_at = 0.0;

    // ----- Multi-video batch -----
    bool video_batch_running = false;
    std::vector<VideoItem> _video_batch_queue;
    int _video_batch_index = -1;
    Json _video_batch_results = Json::array();
    bool _video_batch_initial_scan_pending = false;
    bool _video_batch_final_scan_pending = false;
    bool _video_batch_stop_requested = false;
    // The video a resumed queue starts with when the window's close cut it off: its result says so.
    QString _video_batch_closed_video_id;
    Json _video_batch_current_phase_results = Json::object();
    std::optional<Json> _video_batch_language_selection;  // the rule frozen at the batch's start
    std::optional<Json> _video_batch_phase_language_selection;  // the per-phase rules frozen then
    double _video_batch_started_at = 0.0;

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
