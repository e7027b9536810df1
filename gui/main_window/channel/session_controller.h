#pragma once
// Channel session and video catalog: the workspace profiles in the window, the browser worker and the
// YouTube connection, the video list with its filter, paging and sorting, and the ordered queue.
// Built now: the profile combo and status line, the profile save and its timer, the browser toggle,
// the two tool toggles and the sort indicator.

#include <QItemSelection>
#include <QString>

#include <optional>
#include <vector>

#include "core/base/json_text.h"
#include "core/settings/workspace_profiles.h"
#include "core/studio/videos/video_item.h"
#include "gui/main_window/window_controller.h"

namespace vorlenta {

struct MainWindowState;

// Forgets what the window knew of the opened video's texts and scan: the description, the source
// language, the language rows, the three pending target lists (new lists, not the old ones emptied)
// and the verdict that a run is safe.
void forget_video_scan(MainWindowState& state);

class SessionController : public WindowController {
public:
    using WindowController::WindowController;

    // ----- Workspace profiles -----
    virtual void _populate_workspace_profile_combo(const std::optional<QString>& select_id = std::nullopt);
    virtual void _update_workspace_profile_status(const QString& message = {});
    virtual QString _profile_display_name(const WorkspaceProfile& profile) const;
    virtual QString _profile_display_text(const WorkspaceProfile& profile) const;
    virtual Json _profile_settings_snapshot() const;
    virtual void _schedule_workspace_profile_save();
    // Never raises: a failure is logged as "WORKSPACE PROFILE SAVE FAILED" and answered false.
    virtual bool _save_active_workspace_profile();
    virtual void _save_active_workspace_profile_clicked();
    virtual void _toggle_profile_tools();
    // workspace_profile_panel.cpp
    virtual void _workspace_profile_combo_changed(int index);
    virtual void _switch_workspace_profile(const QString& profile_id, bool auto_connect);
    virtual void _stop_browser_worker_for_profile_switch();
    virtual void _clear_workspace_runtime_state();
    virtual void _apply_workspace_profile_settings_to_ui();
    virtual void _create_workspace_profile();
    virtual void _rename_workspace_profile();
    virtual void _delete_workspace_profile();
    virtual void _reset_active_workspace_login();

    // ----- Browser and connection -----
    // browser_session.cpp
    virtual void _ensure_browser_worker();
    virtual void _browser_process_ready();
    virtual void _browser_login_required();
    virtual void _browser_studio_ready();
    virtual void _browser_closed();
    // The worker's browser could not start (`reason`, as the worker gave it): the check ends and
    // the section says why and what to do.
    void _browser_start_failed(const QString& reason);
    // The connection check found no network route to Studio (`detail`, the browser's own error text):
    // the check ends, the section and a box say so in the interface language, the detail goes to the log.
    void _studio_unreachable(const QString& detail);
    // Records in the active profile that its account was seen signed in.
    void _remember_login_seen();
    // A run's phase or a batch's open or scan command that the service browser left unanswered
    // (closed, or sent to the Google sign-in) ends as a worker error ends it, without the error box.
    virtual bool _operation_waits_on_browser() const;
    // Whether the worker judged that the user closed its browser (otherwise it stopped unexpectedly).
    bool _browser_closed_by_user() const;
    virtual void _end_operation_interrupted_by_browser();
    virtual void _submit_youtube_connection_check();
    virtual void _schedule_saved_login_auto_recovery();
    virtual void _run_saved_login_auto_recovery();
    virtual void _retry_youtube_connection_after_close();
    virtual void _set_browser_toggle_state(bool visible);
    virtual void open_browser_profile();
    virtual void toggle_browser_profile();

    // ----- Video list -----
    virtual void _start_video_catalog_load(std::optional<int> target, bool load_all, bool preserve_selection,
                                           const QString& reason);
    virtual void load_videos_browser();
    virtual void load_more_videos_browser();
    virtual void load_all_videos_browser();
    virtual void _toggle_video_catalog_tools();
    // video_catalog.cpp
    virtual int _video_page_size() const;
    virtual std::vector<int> _matching_video_rows() const;
    virtual void _apply_video_pagination();
    virtual void _filter_video_rows(const QString& text);
    virtual void _video_page_size_changed(int index);
    virtual void _video_page_previous();
    virtual void _video_page_next();
    virtual QString _current_video_sort_mode() const;
    virtual void _video_header_clicked(int column);
    // Fills the table from `videos` and runs the re-synchronisation of the selection.
    virtual void _render_video_table(bool preserve_selection);
    // The same without the re-synchronisation (a list arrival runs it once at its end).
    virtual void _fill_video_table(bool preserve_selection);
    virtual void _update_video_sort_indicator();
    // Shows the "Источник" column of the video table again in the interface language.
    void _retranslate_video_sources();
    // video_opening.cpp
    virtual std::optional<VideoItem> _selected_video() const;
    virtual void open_selected_video();
    // Step 1 of opening: the state of the previous video forgotten, `open_video` queued. The scan's
    // step 2 goes on from the worker's `video_details_loaded` (ScanController).
    virtual void _open_video_item(const VideoItem& video, bool batch = false);
    // video_catalog.cpp
    virtual void _browser_videos_loaded(const Json& videos, const QString& channel_id, bool complete);

    // ----- Selection and queue (video_selection.cpp) -----
    virtual void sync_spin_to_selection();
    virtual void select_by_index(int number);
    virtual std::vector<VideoItem> _selected_videos_for_batch() const;
    virtual void _video_selection_model_changed(const QItemSelection& selected, const QItemSelection& deselected);
    virtual void _select_all_videos_for_batch();
    virtual void _clear_video_batch_selection();
    virtual void _refresh_video_queue_preview(std::optional<int> select_index = std::nullopt);
    virtual void _refresh_video_queue_reorder_buttons();
    virtual void _move_video_queue_item(int direction);
    virtual void _remove_video_from_queue();
    virtual void _refresh_video_batch_buttons();
    virtual void _video_selection_changed();
    virtual void _refresh_batch_resume_button();
};

}  // namespace vorlenta
