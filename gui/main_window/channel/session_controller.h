#pragma once
// Channel session and video catalog: the workspace profiles in the window, the browser worker and the
// YouTube connection, the video list with its filter, paging and sorting, and the ordered queue.
// Built now: the profile combo and status line, the profile save and its timer, the browser toggle,
// the two tool toggles and the sort indicator.

#include <QItemSelection>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/browser/browser_worker_interface.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/guidance_facts.h"
#include "gui/main_window/guidance_target.h"
#include "gui/main_window/video_choice.h"
#include "core/settings/workspace_profiles.h"
#include "core/studio/videos/video_item.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/window_controller.h"

class QFrame;
class QTableWidget;
class QTimer;
class QWidget;

namespace vorlenta {

class CollapsibleSection;
class RestartableStep;
struct BuildContext;
struct GuidanceFacts;
struct WorkFacts;

// What the channel session asks of, or tells, the other areas of the window; the window fills every
// member. An unset question answers empty, an unset command does nothing.
struct ChannelNeeds {
    // ----- Questions -----
    // Whether a run of one video, a batch of videos or a video's scan is going on.
    Need<bool()> automation_running{"automation_running"};
    Need<bool()> video_batch_running{"video_batch_running"};
    Need<bool()> scan_loading{"scan_loading"};
    // The scope of the busy display while it is shown (none when it is hidden).
    Need<std::optional<QString>()> busy_scope{"busy_scope"};
    // The last queue that ran to its end or that the user stopped (no videos: none since the last start).
    Need<FinishedQueue()> last_finished_queue{"last_finished_queue"};
    // The place of the batch's current video in its queue, as "3/7".
    Need<QString()> batch_queue_place{"batch_queue_place"};
    // The keys the chosen routes need and the stores lack.
    Need<QSet<QString>()> missing_provider_keys{"missing_provider_keys"};
    // The queue entry the user made current in the run's queue (-1: none; none before it is built).
    Need<std::optional<int>()> current_queue_entry{"current_queue_entry"};
    // A new, unstarted browser worker on that profile folder.
    Need<browser::BrowserWorkerInterface*(const QString& profile_dir)> new_browser_worker{"new_browser_worker"};

    // ----- Commands -----
    // Forgets what the window knew of the opened video's texts and scan.
    Need<void()> forget_video_scan{"forget_video_scan"};
    // The scan of the video being opened is under way.
    Need<void()> begin_video_scan{"begin_video_scan"};
    // The pending SRT operations of the previous video are forgotten.
    Need<void()> forget_srt_operations{"forget_srt_operations"};
    // Shows everywhere that `video` is loading (`place` in the queue of a batch).
    Need<void(const VideoItem& video, bool batch, const QString& place)> show_video_loading{"show_video_loading"};
    Need<void()> show_language_table_loading{"show_language_table_loading"};
    // The run's queue controls follow the choice of videos: the count chosen, the queue's entries in
    // their order (`select_index` current), its buttons, and the offer to resume the stored queue
    // (`place`: its {video} and {videos}; none when no stored queue belongs to the profile).
    Need<void(int count)> show_chosen_video_count{"show_chosen_video_count"};
    Need<void(const std::vector<VideoItem>& queue, std::optional<int> select_index)> show_video_queue{"show_video_queue"};
    Need<void(const VideoChoice& choice)> show_batch_controls{"show_batch_controls"};
    Need<void(const std::optional<QVariantHash>& place, bool signed_in)> offer_queue_resume{"offer_queue_resume"};
    // The opened video's displays go back to their empty state (no video chosen).
    Need<void()> clear_video_display{"clear_video_display"};
    // The language table's mode follows how many videos are chosen (one video or a queue).
    Need<void(int selected_count)> language_table_follows_video_count{"language_table_follows_video_count"};
    // The language choice line shown anew once the opened video's scan is forgotten.
    Need<void()> show_language_choice_line{"show_language_choice_line"};
    // The route and model controls show the routes of the profile whose settings came back.
    Need<void()> show_profile_routes{"show_profile_routes"};
    // The translation buttons follow the chosen videos and the active profile.
    Need<void()> translation_actions_follow_choice{"translation_actions_follow_choice"};
    // Ends the running operation (a run or a batch) with that note in the activity line.
    Need<void(const QString& activity_note)> end_running_operation{"end_running_operation"};
};

class SessionController : public WindowController {
    Q_OBJECT
public:
    explicit SessionController(WindowServices& services);

    // What the window answers for the other areas (channel_wiring.cpp).
    ChannelNeeds needs;

    // The channel's own widgets: built by its panels (connection_panel.cpp, video_tab.cpp), each
    // also found by its attribute name, which is its name here.
    struct Widgets {
        CollapsibleSection* connection_section = nullptr;
        i18n::QComboBox* workspace_profile_combo = nullptr;
        i18n::QPushButton* profile_manage_button = nullptr;
        i18n::QLabel* profile_status_label = nullptr;
        QFrame* profile_tools_frame = nullptr;
        i18n::QPushButton* profile_new_button = nullptr;
        i18n::QPushButton* profile_save_button = nullptr;
        i18n::QPushButton* profile_rename_button = nullptr;
        i18n::QPushButton* profile_delete_button = nullptr;
        i18n::QPushButton* profile_reset_login_button = nullptr;
        i18n::QLabel* next_action_label = nullptr;
        i18n::QPushButton* show_browser_button = nullptr;
        i18n::QProgressBar* busy_progress = nullptr;
        i18n::QLabel* channel_label = nullptr;
        i18n::QLineEdit* video_filter_input = nullptr;
        i18n::QSpinBox* index_spin = nullptr;
        i18n::QPushButton* video_catalog_tools_button = nullptr;
        QFrame* video_catalog_tools_frame = nullptr;
        i18n::QLabel* loaded_video_count_label = nullptr;
        i18n::QPushButton* load_more_videos_button = nullptr;
        i18n::QPushButton* load_all_videos_button = nullptr;
        i18n::QLabel* video_selection_help_label = nullptr;
        i18n::QPushButton* select_all_videos_button = nullptr;
        i18n::QPushButton* clear_video_selection_button = nullptr;
        i18n::QLabel* video_page_label = nullptr;
        i18n::QComboBox* video_page_size_combo = nullptr;
        i18n::QPushButton* video_prev_page_button = nullptr;
        i18n::QPushButton* video_next_page_button = nullptr;
        i18n::QLabel* browser_status = nullptr;
        i18n::QPushButton* connect_button = nullptr;
        i18n::QGroupBox* busy_group = nullptr;
        i18n::QLabel* busy_label = nullptr;
        QTimer* _busy_timer = nullptr;
        i18n::QPushButton* load_videos_button = nullptr;
        i18n::QPushButton* open_video_button = nullptr;
        i18n::QTableWidget* video_table = nullptr;
    };
    // What the channel session keeps: the active profile, the browser worker and the sign-in, the
    // opened video, the service browser's window and the connection's automatic retries, the
    // catalog's paging and pending load, the channel's id, and a profile switch under way. Public
    // for tests.
    struct State {
        QString active_workspace_profile_id;
        // The worker of the active profile while one exists; it is never a child of the window (a
        // thread still running when the window goes must not be destroyed) and deletes itself once
        // its thread has finished, which clears this pointer.
        QPointer<browser::BrowserWorkerInterface> browser_worker;
        bool browser_authorized = false;
        bool _application_closing = false;
        QString current_video_id;
        QString current_video_title;
        bool browser_window_visible = false;
        int _youtube_connect_retry_count = 0;
        int _youtube_connect_max_auto_retries = 2;
        int _video_current_page = 1;
        bool _video_catalog_complete = false;
        int _pending_video_load_target = 30;
        bool _pending_video_load_all = false;
        bool _pending_video_preserve_selection = false;
        QString channel_id;
        bool _switching_workspace_profile = false;
        bool browser_login_pending = false;
        bool _youtube_connect_flow_active = false;
        bool _youtube_connect_retry_scheduled = false;
        bool _youtube_connect_background_recovery = false;
        bool _browser_auto_recovery_suppressed = false;
        std::vector<VideoItem> videos;
        QStringList _video_selection_order;  // video ids in the order the user selected them
        std::optional<QVariantHash> _offered_resume_place;  // the stored queue of this profile offered for resuming
    };
    State& own_state() { return state_; }
    const State& own_state() const { return state_; }
    // The channel's widgets as the window hands them to the frame and the other areas' displays,
    // and as tests find them.
    const Widgets& widgets() const { return widgets_; }

    // Whether the connection section, which the window's frame fits to the window's height, is built.
    bool connection_section_built() const { return widgets_.connection_section != nullptr; }
    // Lets go of the widgets (the window's widget tree is being destroyed).
    void forget_widgets() { widgets_ = Widgets{}; }

    // The delayed save of the active profile's settings (on the window's timer seam).
    RestartableStep* const _profile_save_timer;

    // The connection section (workspace profile, profile tools, YouTube connection, service
    // browser) as the main splitter's first pane, and the busy group below the guide card with
    // its animation timer (connection_panel.cpp).
    void build_connection_panel(BuildContext& context);
    // The tab widget and the upper half of the video tab (video_tab.cpp).
    void build_video_tab(BuildContext& context);

signals:
    // A new browser worker was made and the channel's slots connected to it; it has not started yet.
    void browser_worker_started(vorlenta::browser::BrowserWorkerInterface* worker);
    // The current browser worker reported an error (after the window's own error handling).
    void browser_worker_error(const QString& message);
    // YouTube Studio is connected (the connection section shows it already).
    void studio_connected();
    // The service browser closed with no confirmed sign-in and no recovery under way.
    void browser_closed_unconnected();
    // The active channel profile's settings are back in the settings store (after a switch or a
    // reset): the route, model and phase controls show them, and the dictionary follows the profile.
    void workspace_profile_settings_applied();
    // The videos chosen for a batch changed.
    void batch_selection_changed();

public:

    // ----- Workspace profiles -----
    virtual void _populate_workspace_profile_combo(const std::optional<QString>& select_id = std::nullopt);
    virtual void _update_workspace_profile_status(const QString& message = {});
    // Lets the user change profiles (the combo and the profile tools) or locks them while the window's
    // translation controls are locked (a run or a scan goes).
    void set_profile_editing_enabled(bool enabled);

    // ----- A cut-off operation -----
    // A browser worker's error as the session settles it: the connection flow and its retries end
    // and the connect button is back; an unreachable Studio is told here (true: nothing more to
    // report), a browser that did not start is noted.
    bool settle_browser_error(const QString& message);
    // The video choice offered again: the loading as far as the browser allows, the opening (with its
    // idle text) when videos are loaded.
    void offer_video_choice_again();
    // An operation was cut off: when a queue was running, the video table is back for the user and
    // the queue buttons are refreshed.
    void follow_interrupted_operation(bool queue_was_running);
    // The profile combo built again around the active profile (after a language switch, a key or a
    // run changed what its entries show).
    void show_profile_choices_again();
    // The title the scan read for the opened video, kept as the opened video's title.
    void keep_opened_video_title(const QString& title);
    // The video list's sort mark, its source cells and the queue preview in the new interface language,
    // before the switch is announced.
    void retranslate_video_lists();
    // The loading and opening of videos locked while a run or a queue goes, or back for the user: the
    // loading as far as the sign-in allows, the opening when videos are loaded.
    void lock_video_choice(bool locked);
    // The video table locked while a queue runs, or back for the user.
    void lock_video_table(bool locked);
    // The ended queue's videos forgotten: the table's selection cleared, the queue and the offer to
    // resume shown anew.
    void forget_queue_choice();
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
    // The browser worker, made and started first when none runs (null when it could not be made).
    browser::BrowserWorkerInterface* started_browser_worker();
    // A command handed to the running browser worker (nothing while none runs).
    void submit_to_browser(const QString& command, const Json& payload);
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
    // Whether the profile's sign-in counts as saved: one was seen now, or recorded for the profile
    // earlier. The active profile's answer is false when the profile cannot be read.
    bool _login_saved(const WorkspaceProfile& profile) const;
    bool _active_login_saved() const;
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
    // The guide's step into the translation set-up: the first chosen video opened (nothing when none is chosen).
    void open_first_chosen_video();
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
    virtual void _move_video_queue_item(int direction);
    virtual void _remove_video_from_queue();
    virtual void _refresh_video_batch_buttons();
    virtual void _video_selection_changed();
    virtual void _refresh_batch_resume_button();
    void _refresh_selection_hint();

    // ----- What the frame's guidance and busy display show through the session's widgets (connection_panel.cpp) -----
    // Whether the video list can be loaded now.
    bool load_videos_enabled() const;
    // The busy group below the guide card with its animation: shown (raised over the page), hidden,
    // and its text (markup already in the interface language).
    void show_busy_frame();
    void hide_busy_frame();
    void show_busy_markup(const QString& markup);
    // The connection's status line: a markup template with its values, shown in the interface language.
    void show_browser_status(const QString& markup_template, const QVariantHash& values);
    void offer_video_opening();

    // ----- The guide's next step -----
    // The channel's widget of `target` marked as the user's next step; the mark taken from the one
    // marked before when `target` is none of the channel's.
    void mark_guidance_target(GuidanceTarget target);
    // What the footer shows of the channel's widget of `target` (nothing for the other areas' targets).
    GuidanceTargetView guidance_target_view(GuidanceTarget target) const;
    // The channel's part of what the frame's footer shows (the opened video) and of the guidance rule's
    // facts (the sign-in, the opened, loaded and chosen videos, the load button, the active profile).
    void add_facts(WorkFacts& work) const;
    void add_facts(GuidanceFacts& facts) const;
    // The footer's action on the channel's widget of `target`: its button pressed, or the video table
    // shown, focused on its first row and brought into sight.
    void press_guidance_target(GuidanceTarget target);

protected:
    // The delete button: profile editing allowed, no single-video run, and a profile other than the
    // default one active.
    void refresh_profile_delete_button();
    // The needs' answers, empty where the window left one unset.
    bool automation_running() const { return ask(needs.automation_running); }
    bool video_batch_running() const { return ask(needs.video_batch_running); }
    bool scan_loading() const { return ask(needs.scan_loading); }
    bool operation_running() const { return automation_running() || video_batch_running() || scan_loading(); }
    std::optional<QString> busy_scope() const { return ask(needs.busy_scope); }
    bool busy_shown() const { return busy_scope().has_value(); }
    // Runs the command `need` with `args`, when the window set it.
    template <typename Need, typename... Args>
    static void run_need(const Need& need, Args&&... args) {
        if (need) need(std::forward<Args>(args)...);
    }

private:
    Widgets widgets_;
    State state_;
    // Whether the window's translation controls leave the profiles to the user.
    bool profile_editing_enabled_ = true;
    // The message the profile line shows last (a Russian source; empty: none), shown again when the
    // line is rebuilt for another reason than a new message.
    QString profile_status_message_;
    // The profile combo rebuilt around `select_id` (else the active profile), its signals blocked.
    void fill_workspace_profile_combo(const std::optional<QString>& select_id);
    // The channel's widget marked as the next step (none: none of the channel's).
    QPointer<QWidget> guided_widget_;
    QWidget* guidance_widget(GuidanceTarget target) const;
};

}  // namespace vorlenta
