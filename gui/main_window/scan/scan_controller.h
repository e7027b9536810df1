#pragma once
// Video language scan, live status and SRT transfer: the opened video's details and scan request,
// the language table filled from a scan with its targets and verdict, the status cells and their
// live updates, the run statuses kept across rescans, the excluded-language rows and the working
// source SRT. The widget-free rules are in scan_verdict, scan_summary, runtime_annotations and
// language_status_cells; this class applies them to the window. Files: language_scan.cpp (details,
// scan, table), language_status_cells.cpp (cells, progress, excluded rows), source_srt_panel.cpp,
// language_table.cpp (the table's modes, queue rows, ticks and select-all boxes) and
// language_table_panel.cpp (the pane under the run controls with the run activity group).
// The scan keeps its widgets and state itself; of the window it uses only the services. What it
// tells the other areas goes out by its signals, what it asks of them through its needs; the window
// connects both (scan_wiring.cpp beside it).

#include <QColor>
#include <QString>
#include <QVariantHash>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/language_selection.h"
#include "gui/main_window/scan/held_clicks.h"
#include "gui/main_window/scan/runtime_annotations.h"
#include "gui/main_window/scan/scan_verdict.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/opened_video_scan.h"
#include "gui/main_window/window_controller.h"

class QTableWidgetItem;
class QVBoxLayout;
class QWidget;

namespace vorlenta {

struct BuildContext;
struct GuidanceFacts;
class LanguageTable;
struct LanguageTableMemo;
struct WorkFacts;

// What the scan asks of the other areas, filled by the window. An unset member answers empty
// (false, nothing) and does nothing.
struct ScanNeeds {
    // ----- The channel session -----
    // The opened video and the active profile the scan and its SRT files belong to; whether Studio is signed in.
    Need<QString()> opened_video_id{"opened_video_id"};
    Need<QString()> workspace_profile_id{"workspace_profile_id"};
    Need<bool()> browser_authorized{"browser_authorized"};
    // Starts the browser worker when none runs; whether one is there afterwards.
    Need<bool()> browser_worker_ready{"browser_worker_ready"};
    // Hands a command to the browser worker; nothing without one.
    Need<void(const QString& command, const Json& payload)> submit_to_browser{"submit_to_browser"};
    // The active profile saved soon after a scan choice changed.
    Need<void()> schedule_profile_save{"schedule_profile_save"};
    // ----- The run -----
    // Whether a run of one video, or a queue of videos, goes on.
    Need<bool()> single_run_going{"single_run_going"};
    Need<bool()> queue_run_going{"queue_run_going"};
    // The run controls' language selection line: whether it is there; shown with its tooltip; its
    // button locked or unlocked.
    Need<bool()> language_selection_line_present{"language_selection_line_present"};
    Need<void(const QString& shown_text, const QString& tooltip)> show_language_choice_line{"show_language_choice_line"};
    Need<void(bool locked)> lock_language_choice_button{"lock_language_choice_button"};
    // The opened video's title line over the run controls (empty: it could not be read).
    Need<void(const QString& title)> show_scanned_title{"show_scanned_title"};
    // The scan's summary line (a template and its values).
    Need<void(const QString& source_template, const QVariantHash& values)> show_scan_summary_line{"show_scan_summary_line"};
    // After a scan outside a queue run: the translation tab shown with the video in view.
    Need<void()> bring_scanned_video_into_view{"bring_scanned_video_into_view"};
    // The status line of the source SRT group: its text, none without the group; shown as it is or
    // as a template with values; the group's download ("download") or upload ("upload") button locked.
    Need<std::optional<QString>()> source_srt_status{"source_srt_status"};
    Need<void(const QString& text)> show_source_srt_status{"show_source_srt_status"};
    Need<void(const QString& source_template, const QVariantHash& values)> show_source_srt_status_formatted{"show_source_srt_status_formatted"};
    Need<void(const QString& kind)> lock_source_srt_button{"lock_source_srt_button"};
    // ----- The shell -----
    // Whether the window shows its busy display.
    Need<bool()> window_busy{"window_busy"};
    // ----- Routing -----
    // The routes of titles and descriptions, and the language rules of each phase, that the verdict reads.
    Need<QString()> title_provider{"title_provider"};
    Need<QString()> description_provider{"description_provider"};
    Need<selection::PhaseRules()> phase_language_rules{"phase_language_rules"};
    // Keeps the language choices checked once against the rows while the holder lives.
    Need<std::shared_ptr<void>()> hold_language_rows_steady{"hold_language_rows_steady"};
    // The translation action buttons follow the published verdict.
    Need<void()> run_buttons_follow_verdict{"run_buttons_follow_verdict"};
    // Whether the rows of excluded languages are shown in the table.
    Need<bool()> excluded_rows_shown{"excluded_rows_shown"};
    // How often the provider panel has been refreshed.
    Need<std::uint64_t()> provider_panel_refreshes{"provider_panel_refreshes"};
    // ----- Routing, for the language table -----
    // The rules stored; the choices and their codes (null: none), valid until the displayed rows change.
    Need<void(const Json& rules)> store_phase_language_rules{"store_phase_language_rules"};
    Need<const std::vector<Json>*()> language_choices{"language_choices"};
    Need<const QStringList*()> language_choice_codes{"language_choice_codes"};
    // ----- The window -----
    // The opened video's title as the channel session keeps it; a title read from Studio kept there.
    Need<QString()> opened_video_title{"opened_video_title"};
    Need<void(const QString& title)> keep_opened_video_title{"keep_opened_video_title"};
    // The guidance of the easy mode brought up to date.
    Need<void()> refresh_guidance{"refresh_guidance"};
};

class ScanController : public WindowController {
    Q_OBJECT
public:
    explicit ScanController(WindowServices& services);
    ~ScanController() override;

    // Filled by the window (scan_wiring.cpp).
    ScanNeeds needs;

    // The scan's own widgets: built by its panel (language_table_panel.cpp), each also found by its
    // attribute name, which is its name here.
    struct Widgets {
        i18n::QGroupBox* localization_activity_group = nullptr;
        i18n::QLabel* localization_video_place_label = nullptr;  // "Видео 2 из 3" while a queue runs
        i18n::QLabel* localization_activity_label = nullptr;
        i18n::QProgressBar* localization_activity_progress = nullptr;
        i18n::QLabel* languages_count_label = nullptr;
        i18n::QCheckBox* table_captions_all = nullptr;
        i18n::QCheckBox* table_metadata_all = nullptr;
        i18n::QLabel* language_table_summary = nullptr;
        i18n::QPushButton* language_table_presets = nullptr;
        i18n::QTableWidget* languages_table = nullptr;
        i18n::QLabel* status_legend_label = nullptr;
    };
    // What only the scan keeps: the opened video's description and source language, its scanned rows
    // with the targets and verdict read from them, the loading state, a source SRT transfer under
    // way and the language table's mode with its queue rows. Public for tests.
    struct State {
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
        // The opened video's publications Studio took and had not shown at the last scan, each
        // holding its language until its end (held_clicks.h).
        std::vector<HeldClick> _held_clicks;
    };
    State& own_state() { return state_; }
    const State& own_state() const { return state_; }
    // Lets go of the widgets (the window's widget tree is being destroyed).
    void forget_widgets() { widgets_ = Widgets{}; }

    // ----- The table pane (language_table_panel.cpp) -----
    // Builds the lower pane of the translation tab into `context.translation_table_panel`: the run
    // activity group, the language table with its toolbar and legend.
    void build_language_table_panel(BuildContext& context);

    // ----- The opened video's scan, asked by the window -----
    bool scan_loading() const { return state_.scan_loading; }
    void set_scan_loading(bool loading) { state_.scan_loading = loading; }
    bool translation_scan_safe() const { return state_._translation_scan_safe; }
    // The scan's part of what the frame's footer shows and of the guidance rule's facts.
    void add_facts(WorkFacts& work) const;
    void add_facts(GuidanceFacts& facts) const;
    // What the last scan of the opened video says, for a run's checks.
    OpenedVideoScan opened_video_scan() const;
    const QString& current_video_description() const { return state_.current_video_description; }
    const QString& current_source_language() const { return state_.current_source_language; }
    const Json& translation_rows() const { return state_.translation_rows; }
    // The scanned rows, for a run that marks its progress in them.
    Json& translation_rows_for_run() { return state_.translation_rows; }
    // The languages of the ticked sides that the run is asked to do and Studio already holds, by the
    // current scan, with those the run leaves out; `allowed` says whether a language's phase is chosen.
    HeldLanguages held_languages(bool metadata_on, bool captions_on,
                                 const std::function<bool(const QString& code, const QString& phase)>& allowed) const;
    // The row of `target` marked queued in this run when it carries a stale verdict of an earlier
    // run (language_status_cells.cpp).
    void mark_stale_row_queued(const AutomationPhasePlan& phase, const LanguageTarget& target);
    // Forgets the opened video's description, source language, rows, the three pending target lists
    // (new lists, not the old ones emptied) and the verdict that a run is safe.
    void forget_video_scan();
    // Ends a source SRT transfer under way: whether there was one.
    bool end_srt_operation();
    // An error cut the operation under way off: a source SRT transfer ends (its status line shown
    // again) and so does the loading of a scan.
    void end_interrupted_operation();
    void forget_srt_operation() { state_._srt_operation_pending.clear(); }
    // The table emptied for a video being opened (video mode) with its count line saying so.
    void show_language_table_loading();
    // Empties the table: whether there is one.
    bool empty_language_table();

    // ----- The language table (language_table.cpp): its modes, queue rows, ticks and select-all boxes -----
    Json& displayed_language_rows() const;
    Json load_queue_language_rows() const;
    void sync_language_table_mode(int selected_count);
    void render_queue_language_table(int selected_count);
    void refresh_language_selection_summary();
    void refresh_language_table_checks();
    void refresh_language_table_controls();
    void language_table_selection_changed(QTableWidgetItem* item);
    void language_table_select_all(const QString& phase, bool checked);
    // Runs `body` with the summary and the table's controls refreshed once afterwards, however often
    // `body` asks for them.
    void refreshing_language_table_once(const std::function<void()>& body);

    // ----- The run activity group above the table -----
    // Shown with a busy bar; hidden; the queue's place line ("Видео 2 из 3"; hidden for a count of 0).
    void show_run_activity();
    // Hidden only while the window is idle: a busy display keeps it.
    void hide_run_activity();
    void show_queue_place(int place, int count);
    // The group as the window's frame shows it with its busy display and its run activity: shown, shown
    // or hidden, its text (markup already in the interface language); with no run, its idle title
    // (and hidden when `hide`); during a run, its title, text and the bar at `steps_done` of `total_steps`.
    void show_activity_frame();
    void set_activity_frame_shown(bool shown);
    void show_activity_markup(const QString& markup);
    void show_idle_activity_frame(const QString& title, bool hide);
    void show_run_activity_frame(const QString& title, const QString& markup, int total_steps, int steps_done);

    // ----- Worker replies about the opened video (language_scan.cpp) -----
    virtual void _video_details_loaded(const Json& details);
    virtual void _video_page_ready(const QString& video_id);
    // The scan result of a video: its language rows fill the table in video mode.
    virtual void _translation_rows_loaded(const Json& rows, const QString& video_id);
    // The count line over the video's table, from the rows as they are now (a run updates them live).
    void _refresh_language_count_line();

    // ----- Row lookup and run statuses across rescans -----
    virtual int _find_translation_row_index(const Json& code, const Json& name) const;
    virtual QString _current_source_language_name() const;
    // The name the worker searches Studio's rows and dialogs for (source SRT and caption run payloads).
    virtual QString _studio_source_language_name() const;
    static QString _runtime_row_key(const Json& row);
    // Empty without an opened video; empty after "PERSISTED RUNTIME ANNOTATIONS LOAD FAILED". The
    // stored clicks still held are filed as not confirmed, and kept in the state for the guide.
    virtual Json _persisted_runtime_annotations();
    virtual Json _capture_runtime_annotations(const Json& rows) const;
    virtual Json _merge_runtime_annotations(const Json& fresh_rows, const Json& snapshot) const;

    // ----- Status cells (language_status_cells.cpp) -----
    virtual PhaseCell _scan_phase_cell(const Json& row, const QString& phase, const QString& default_text) const;
    static std::pair<QColor, QColor> _live_cell_colors(const QString& tone);
    // The redrawn item, null for an index outside the rows.
    virtual QTableWidgetItem* _render_live_phase_cell(int row_index, const QString& phase);
    virtual void _apply_live_automation_progress(const QString& phase, const QString& code, const QString& name,
                                                 const QString& status, const QString& message);
    virtual void _retranslate_language_status_cells();
    virtual void _excluded_languages_visibility_changed(bool shown);
    virtual void _apply_excluded_languages_visibility();

    // ----- Working source SRT (source_srt_panel.cpp) -----
    virtual void _refresh_srt_source_status();
    // The same at the end of a scan, skipped when nothing it shows can differ from its last run: the
    // same video and profile, the working copy and its metadata with the same size and time, the
    // same window flags, the status line as that run left it and no refresh of the provider panel
    // since.
    void refresh_srt_source_status_if_changed();
    virtual void import_srt_from_computer();
    virtual void download_source_srt_from_studio();
    virtual void upload_current_source_srt_to_studio();
    virtual void _browser_srt_downloaded(const Json& result);
    virtual void _browser_srt_uploaded(const Json& result);
    // Where a download of the video's source track is written before it is checked and adopted.
    QString _srt_download_path(const QString& video_id) const;

Q_SIGNALS:
    // The opened video's scan result arrived: its loading state is over.
    void video_loading_finished();
    // The scan of a queue run's video is shown (sent from the event loop after the scan).
    void batch_video_scanned(const QString& video_id);
    // The source SRT status line was shown again.
    void source_srt_status_shown();
    // The user's click on the table's presets button.
    void language_presets_requested();

private:
    friend class LanguageTable;

    void build_activity_group(QWidget* panel, QVBoxLayout* layout);
    void build_count_label(QWidget* panel, QVBoxLayout* layout);
    void build_table_toolbar(QWidget* panel, QVBoxLayout* layout);
    void build_languages_table(QWidget* panel, QVBoxLayout* layout);
    void build_status_legend(QWidget* panel, QVBoxLayout* layout);

    void fill_language_table(const std::vector<ScanRow>& rows, bool source_captions_pending);
    void show_scan_counts_and_summary(const ScanVerdict& verdict, const QString& video_id);
    void follow_up_scan(const QString& video_id);
    void remove_srt_download(const QString& video_id) const;
    // The lookup keys of the rows, kept between progress records; made again when the rows were
    // replaced or a row found no longer carries its key.
    mutable std::optional<RowLookupKeys> row_keys_;
    // Marks the transfer pending, shows its progress, locks its button and sends the command.
    // What the last fill showed in each row of the language table (language_scan.cpp).
    std::shared_ptr<LanguageTableMemo> table_memo_;

    void begin_srt_transfer(const QString& kind, const QString& progress_text, const QString& command,
                            const Json& payload);
    QString opened_video_id() const { return ask(needs.opened_video_id); }

    // What the source SRT line and the panel refresh it ends with were made from (source_srt_panel.cpp).
    struct SrtStatusInputs;
    std::shared_ptr<const SrtStatusInputs> srt_status_shown_;
    SrtStatusInputs srt_status_inputs() const;

    Widgets widgets_;
    State state_;
    std::unique_ptr<LanguageTable> language_table_;
};

}  // namespace vorlenta
