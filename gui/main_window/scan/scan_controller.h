#pragma once
// Video language scan, live status and SRT transfer: the opened video's details and scan request,
// the language table filled from a scan with its targets and verdict, the status cells and their
// live updates, the run statuses kept across rescans, the excluded-language rows and the working
// source SRT. The widget-free rules are in scan_verdict, scan_summary, runtime_annotations and
// language_status_cells; this class applies them to the window. Files: language_scan.cpp (details,
// scan, table), language_status_cells.cpp (cells, progress, excluded rows), source_srt_panel.cpp.

#include <QColor>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/runs/automation_workflow.h"
#include "gui/main_window/scan/runtime_annotations.h"
#include "gui/main_window/scan/scan_verdict.h"
#include "gui/main_window/window_controller.h"

class QPushButton;
class QTableWidgetItem;

namespace vorlenta {

struct LanguageTableMemo;

class ScanController : public WindowController {
public:
    using WindowController::WindowController;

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
    // Empty without an opened video; empty after "PERSISTED RUNTIME ANNOTATIONS LOAD FAILED".
    virtual Json _persisted_runtime_annotations() const;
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

private:
    void fill_language_table(const std::vector<ScanRow>& rows, bool source_captions_pending);
    void remove_srt_download(const QString& video_id) const;
    // Marks the transfer pending, shows its progress, disables its button and sends the command.
    // The lookup keys of the rows, kept between progress records; made again when the rows were
    // replaced or a row found no longer carries its key.
    mutable std::optional<RowLookupKeys> row_keys_;
    // What the last fill showed in each row of the language table (language_scan.cpp).
    std::shared_ptr<LanguageTableMemo> table_memo_;

    void begin_srt_transfer(const QString& kind, const QString& progress_text, QPushButton* button,
                            const QString& command, const Json& payload);

    // What the source SRT line and the panel refresh it ends with were made from (source_srt_panel.cpp).
    struct SrtStatusInputs;
    std::shared_ptr<const SrtStatusInputs> srt_status_shown_;
    SrtStatusInputs srt_status_inputs() const;
};

}  // namespace vorlenta
