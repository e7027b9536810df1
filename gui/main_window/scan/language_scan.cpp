// The opened video's details and scan request, and the language table filled from a scan with its
// targets, verdict, texts and the batch hand-off.

#include <QBrush>
#include <QHash>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "core/base/state_files.h"
#include "core/base/text_utils.h"
#include "core/i18n/i18n.h"
#include "core/browser/browser_worker.h"
#include "core/runs/automation_state.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/language_selection.h"
#include "core/settings/settings.h"
#include "core/studio/record_values.h"
#include "gui/main_window/disk_full_notice.h"
#include "gui/main_window/guidance_facts.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/work_facts.h"
#include "gui/main_window/scan/language_status_cells.h"
#include "gui/main_window/scan/language_table.h"
#include "gui/main_window/scan/runtime_annotations.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/scan/scan_summary.h"
#include "gui/main_window/scan/scan_verdict.h"

namespace vorlenta {

namespace {

const QString kVideoData = QStringLiteral("video-data");
constexpr int kColumns = 7;

// The populating flag is lowered however the fill ends.
struct Populating {
    explicit Populating(bool& flag) : flag(flag) { flag = true; }
    ~Populating() { flag = false; }
    Populating(const Populating&) = delete;
    Populating& operator=(const Populating&) = delete;
    bool& flag;
};

// A cell of the scanned language table. It notes every write made to it, by whoever makes it (a live
// status, a tick, a language switch), so that a rescan can tell the cells that still hold exactly what
// its fill wrote last.
class ScanCell final : public QTableWidgetItem {
public:
    static constexpr int CellType = QTableWidgetItem::UserType + 31;
    ScanCell() : QTableWidgetItem(CellType) {}
    void setData(int role, const QVariant& value) override {
        written = true;
        QTableWidgetItem::setData(role, value);
    }
    bool written = true;  // since the fill that showed it last
};

}  // namespace

void ScanController::add_facts(WorkFacts& work) const { work.scan_loading = state_.scan_loading; }

OpenedVideoScan ScanController::opened_video_scan() const {
    OpenedVideoScan scan;
    scan.safe = state_._translation_scan_safe;
    scan.loading = state_.scan_loading;
    scan.has_rows = state_.translation_rows.is_array() && !state_.translation_rows.empty();
    scan.source_captions_pending = state_._source_captions_pending;
    scan.pending_metadata_targets = state_._pending_metadata_targets;
    scan.pending_metadata_deferred_targets = state_._pending_metadata_deferred_targets;
    scan.pending_caption_targets = state_._pending_caption_targets;
    return scan;
}

namespace {

// Whether a side of the row reads "not confirmed": Studio took its publication and has not shown it yet.
bool side_unconfirmed(const Json& row, const char* status_key, const char* message_key) {
    const QString status = field_text(row, status_key, FalseText::Empty);
    return status == QLatin1String(browser::UNCONFIRMED_STATUS) ||
           (status == QLatin1String("failed") && is_unconfirmed_publication_message(field(row, message_key)));
}

}  // namespace

void ScanController::add_facts(GuidanceFacts& facts) const {
    facts.inputs.scan_loading = state_.scan_loading;
    facts.inputs.translation_scan_safe = state_._translation_scan_safe;
    if (!state_.translation_rows.is_array()) return;
    for (const Json& row : state_.translation_rows) {
        if (!side_unconfirmed(row, "metadata_runtime_status", "metadata_runtime_message") &&
            !side_unconfirmed(row, "captions_runtime_status", "captions_runtime_message"))
            continue;
        facts.inputs.unconfirmed_languages << i18n::display_language_name(field_text(row, "name"), field_text(row, "code"));
        // A click the last scan found held: the next run may wait for its row until the hold ends.
        for (const HeldClick& held : state_._held_clicks) {
            if (held.row_key != runtime_row_key(row)) continue;
            const double left = static_cast<double>(services.clock().now_utc().msecsTo(held.until_utc)) / 1000.0;
            facts.inputs.unconfirmed_wait_seconds = std::max(facts.inputs.unconfirmed_wait_seconds, left);
        }
    }
}

// The rows the last fill showed, each with the row it was shown from, its number and its cells; and
// what every row's look depends on besides its own row.
struct LanguageTableMemo {
    struct Row {
        Json raw;
        int sequence = 0;
        std::array<QTableWidgetItem*, kColumns> cells{};
        std::array<Qt::ItemFlags, kColumns> flags{};
    };
    QString language;
    selection::PhaseRules rules;
    bool source_pending = false;
    std::vector<Row> rows;

    // Readies the memo for a fill of `row_count` rows under these rules and source state.
    void start_fill(const selection::PhaseRules& fill_rules, bool fill_source_pending, int row_count);
    // Notes that row `index` of the table shows `raw` as numbered `sequence`, as the fill just wrote it.
    void note(const QTableWidget& table, int index, const Json& raw, int sequence);
    // Whether row `index` of the table still shows `raw` as numbered `sequence`, written by the last fill
    // and changed by nobody since.
    bool shows(const QTableWidget& table, int index, const Json& raw, int sequence) const {
        if (index >= static_cast<int>(rows.size())) return false;
        const Row& shown = rows[static_cast<std::size_t>(index)];
        if (shown.sequence != sequence || !json_identical(shown.raw, raw)) return false;
        for (int column = 0; column < kColumns; ++column) {
            const QTableWidgetItem* item = table.item(index, column);
            if (!item || item != shown.cells[static_cast<std::size_t>(column)] || item->type() != ScanCell::CellType ||
                static_cast<const ScanCell*>(item)->written || item->flags() != shown.flags[static_cast<std::size_t>(column)]) {
                return false;
            }
        }
        return true;
    }
};

void ScanController::_video_details_loaded(const Json& details) {
    State& state = state_;
    if (!details.is_object()) return;
    if (field_text(details, "video_id") != ask(needs.opened_video_id)) return;
    const QString title = strip(field_text(details, "title"));
    const QString description = strip(field_text(details, "description"));
    if (!title.isEmpty()) ask(needs.keep_opened_video_title, title);
    state.current_video_description = description;
    services._show_busy(QStringLiteral("Данные видео получены — перехожу к шагу 2 из 2…"),
                        QStringLiteral("Сейчас загрузится таблица опубликованных языков и полный каталог Studio."), kVideoData);
    ask(needs.show_scanned_title, ask(needs.opened_video_title));
    services.log(QStringLiteral("Сведения прочитаны из DOM: title={title}, description={n} символов."),
                 {{QStringLiteral("title"), code_point_length(ask(needs.opened_video_title))},
                  {QStringLiteral("n"), code_point_length(state.current_video_description)}});
}

void ScanController::_video_page_ready(const QString& video_id) {
    if (video_id != ask(needs.opened_video_id)) return;
    services._show_busy(QStringLiteral("Загружаю данные выбранного видео — шаг 2 из 2…"),
                        QStringLiteral("Считываю опубликованные переводы и полный каталог языков. Просто подождите."), kVideoData);
    services.log(QStringLiteral("Страница сведений готова. Перехожу к таблице языков."));
    ask(needs.submit_to_browser, QStringLiteral("scan_translation_rows"), Json(to_utf8(video_id)));
}

int ScanController::_find_translation_row_index(const Json& code, const Json& name) const {
    const Json& rows = state_.translation_rows;
    const int count = rows.is_array() ? static_cast<int>(rows.size()) : 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!row_keys_ || row_keys_->codes.size() != count || attempt == 1) row_keys_ = row_lookup_keys(rows);
        const int index = find_row_index(*row_keys_, code, name);
        if (index < 0) {
            if (attempt == 0) continue;  // the rows may have changed since the keys were made
            return -1;
        }
        const Json& row = rows[static_cast<std::size_t>(index)];
        if (field_text(row, "code") == row_keys_->raw_codes[index]) return index;
    }
    return find_translation_row_index(rows, code, name);
}

QString ScanController::_current_source_language_name() const {
    return current_source_language_name(state_.translation_rows, state_.current_source_language);
}

QString ScanController::_studio_source_language_name() const {
    return studio_source_language_name(state_.translation_rows, state_.current_source_language);
}

QString ScanController::_runtime_row_key(const Json& row) { return runtime_row_key(row); }

Json ScanController::_persisted_runtime_annotations() {
    state_._held_clicks.clear();
    const QString video_id = ask(needs.opened_video_id);
    if (video_id.isEmpty() || !services.automation_state_store) return Json::object();
    try {
        const Json stored = services.automation_state_store->load_for_video(video_id);
        Json annotations = persisted_runtime_annotations(stored);
        state_._held_clicks = held_clicks_of(stored, services.clock().now_utc());
        add_held_clicks(annotations, state_._held_clicks);
        return annotations;
    } catch (...) {
        VLOG_EXCEPTION(ui_logger(), LogLevel::Error, exception_text(std::current_exception()),
                       "PERSISTED RUNTIME ANNOTATIONS LOAD FAILED");
        return Json::object();
    }
}

Json ScanController::_capture_runtime_annotations(const Json& rows) const { return capture_runtime_annotations(rows); }

Json ScanController::_merge_runtime_annotations(const Json& fresh_rows, const Json& snapshot) const {
    return merge_runtime_annotations(fresh_rows, snapshot);
}

namespace {

void show_count_line(const ScanController::Widgets& ui, const ScanVerdict& verdict, bool show_excluded) {
    const int visible_rows = verdict.row_count - (show_excluded ? 0 : verdict.excluded_row_count);
    if (ui.languages_count_label) ui.languages_count_label->setText(scan_count_line(verdict, visible_rows));
}

}  // namespace

// 8-11 of a finished scan: the count line, the table back at its top, the stored scan settings and
// the summary.
void ScanController::show_scan_counts_and_summary(const ScanVerdict& verdict, const QString& video_id) {
    Widgets& ui = widgets_;
    show_count_line(ui, verdict, ask(needs.excluded_rows_shown));
    if (ui.languages_table) {
        ui.languages_table->scrollToTop();
        ui.languages_table->viewport()->update();
    }
    // A save that fails (a full disk) costs only the remembered video: the scan is still shown.
    try {
        services.settings->update_many(Json{{"last_video_id", to_utf8(video_id)},
                                            {"last_translation_row_count", static_cast<int>(state_.translation_rows.size())}});
    } catch (const FileOpError& error) {
        VLOG_ERROR(ui_logger(), "SCAN SETTINGS SAVE FAILED | video_id=%s | error=%s", video_id, error.what());
        tell_disk_full_once(services, std::current_exception());
    }
    const QString smart = QStringLiteral("smart");
    const bool smart_route = ask(needs.title_provider) == smart || ask(needs.description_provider) == smart;
    const auto [summary_template, summary_values] = scan_summary(verdict, smart_route);
    ask(needs.show_scan_summary_line, summary_template, summary_values);
}

// 15-17 of a finished scan: the translation tab shown with the video in view, the guidance, and a
// running queue told that its video is ready.
void ScanController::follow_up_scan(const QString& video_id) {
    ask(needs.bring_scanned_video_into_view);
    ask(needs.refresh_guidance);
    if (ask(needs.queue_run_going)) {
        services.post([this, video_id] { emit batch_video_scanned(video_id); });
    }
}

void ScanController::_refresh_language_count_line() {
    if (state_._language_table_mode != QLatin1String("video")) return;
    show_count_line(widgets_, judge_scan_rows(state_.translation_rows), ask(needs.excluded_rows_shown));
}

void ScanController::_translation_rows_loaded(const Json& rows, const QString& video_id) {
    State& state = state_;
    // 1-2: only the opened video's result counts; it ends the loading state.
    if (video_id != ask(needs.opened_video_id)) return;
    services._hide_busy();
    state.scan_loading = false;
    emit video_loading_finished();
    // 3: the run's verdicts carried across the rescan.
    Json previous_runtime = _persisted_runtime_annotations();
    overlay_runtime_annotations(previous_runtime, _capture_runtime_annotations(state.translation_rows));
    static const Json kNoRows = Json::array();
    // Merged into the rows shown so far: a row that reads as before is kept, not copied again.
    merge_runtime_annotations_into(state.translation_rows, rows.is_array() ? rows : kNoRows, previous_runtime);
    row_keys_.reset();

    // From here on the rows stay as merged: the refreshes below check the language choices against them once.
    const std::shared_ptr<void> steady_rows = ask(needs.hold_language_rows_steady);

    // 4-7: the table.
    ScanVerdict verdict = judge_scan_rows(state.translation_rows);
    state._language_table_mode = QStringLiteral("video");
    {
        const Populating guard(state._language_table_populating);
        fill_language_table(verdict.rows, verdict.source_captions_pending);
    }
    // The table's controls are refreshed with the selection summary below, nothing read in between.

    show_scan_counts_and_summary(verdict, video_id);

    // 12: the published scan state and verdict; the log lines are made first, as the targets move.
    const std::vector<ScanLogLine> log_lines = scan_log_lines(verdict);
    state.current_source_language = verdict.source_language;
    state._source_captions_pending = verdict.source_captions_pending;
    state._pending_caption_targets = std::move(verdict.missing_targets);
    state._pending_metadata_targets = std::move(verdict.missing_metadata_targets);
    state._pending_metadata_deferred_targets = std::move(verdict.deferred_metadata_targets);
    // The start button's refresh asks for the summary again: it is made once.
    const auto publish_verdict = [&] { state._translation_scan_safe = verdict.safe(); };
    refreshing_language_table_once([&] {
        refresh_language_selection_summary();
        publish_verdict();
        ask(needs.run_buttons_follow_verdict);
    });

    // 13-14: log lines; the source SRT line depends on the source language just published.
    for (const ScanLogLine& line : log_lines) {
        if (line.values.isEmpty()) {
            services.log(line.text, line.level);
        } else {
            services.log(line.text, line.values, line.level);
        }
    }
    refresh_srt_source_status_if_changed();

    follow_up_scan(video_id);
}

namespace {

// What one cell of the table shows. Every role a cell of this table can carry (the scan's, the queue
// list's and the live statuses') is here, absent roles included, so a kept cell written from it looks
// exactly like a new one.
struct CellLook {
    static Qt::ItemFlags default_flags() {
        static const Qt::ItemFlags kDefaultFlags = QTableWidgetItem().flags();
        return kDefaultFlags;
    }
    QVariant text, source, tooltip, foreground, background, check, alignment;
    Qt::ItemFlags flags = default_flags();
};

// A rescan mostly shows the same languages again, so the cells already in the table are kept and
// only what differs is written.
void show_cell(QTableWidget& table, int row_index, int column, const CellLook& look) {
    QTableWidgetItem* item = table.item(row_index, column);
    // A cell another view of the table made (the queue list's) gives way to one of the scan's.
    const bool fresh = item == nullptr || item->type() != ScanCell::CellType;
    if (fresh) item = new ScanCell;
    // Only what differs is written; a new cell takes only the roles it shows.
    for (const auto& [role, value] : {std::pair<int, const QVariant*>{Qt::DisplayRole, &look.text},
                                      {STATUS_SOURCE_ROLE, &look.source},
                                      {Qt::ToolTipRole, &look.tooltip},
                                      {Qt::ForegroundRole, &look.foreground},
                                      {Qt::BackgroundRole, &look.background},
                                      {Qt::CheckStateRole, &look.check},
                                      {Qt::TextAlignmentRole, &look.alignment}}) {
        if (fresh ? value->isValid() : item->data(role) != *value) item->setData(role, *value);
    }
    if (item->flags() != look.flags) item->setFlags(look.flags);
    if (fresh) table.setItem(row_index, column, item);
}

// The rules in force in canonical form.
selection::PhaseRules canonical_rules(const selection::PhaseRules& effective) {
    return {selection::normalize_rule(effective.metadata), selection::normalize_rule(effective.subtitles)};
}

// The writer of one fill's rows: the table, the rules in force (read once for the whole fill) and the
// looks the rows share, each made once per fill.
class RowWriter {
public:
    RowWriter(QTableWidget& table, const selection::PhaseRules& rules) : table_(table), rules_(rules) {}

    // Writes every cell of row `index`: `row` numbered `sequence`, with these status cells.
    void show_row(int index, const ScanRow& row, int sequence, const PhaseCell& captions, const PhaseCell& metadata) {
        // Columns 3 and 4: changeable only with a code, not excluded, not the source (and for the
        // subtitles not caption-excluded); ticked only then and when the phase's rule lets it through.
        const bool selectable = !row.code.isEmpty() && !row.excluded && !row.is_original;
        const QString rule_key = selectable ? selection::normalized_code(row.code) : QString();
        const bool tick_allowed[2] = {
            selectable && !row.caption_excluded && selection::selected_canonical(rule_key, rules_.subtitles),
            selectable && selection::selected_canonical(rule_key, rules_.metadata)};
        const QString values[kColumns] = {row.excluded ? QStringLiteral("—") : QString::number(sequence),
                                          i18n::display_language_name(row.name, row.code),
                                          row.code.isEmpty() ? QStringLiteral("?") : row.code,
                                          QString(),
                                          QString(),
                                          captions.text,
                                          metadata.text};
        for (int column = 0; column < kColumns; ++column) {
            const bool status = column == CAPTIONS_STATUS_COLUMN || column == METADATA_STATUS_COLUMN;
            CellLook look;
            look.text = status ? translated(values[column]) : values[column];
            if (status) look.source = values[column];
            if (column == 3 || column == 4) {
                const bool changeable = selectable && !(column == 3 && row.caption_excluded);
                look.flags = changeable ? (Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable)
                                        : Qt::ItemFlags(Qt::ItemIsSelectable);
                look.alignment = centred_;
                look.check = tick_allowed[column - 3] ? Qt::Checked : Qt::Unchecked;
                look.tooltip = changeable ? live_tip_ : dead_tip_;
            }
            if (status) {
                const PhaseCell& cell = column == CAPTIONS_STATUS_COLUMN ? captions : metadata;
                const auto& [foreground, background] = brushes_of(cell.tone);
                look.foreground = foreground;
                look.background = background;
                look.tooltip = translated(cell.tooltip);
            } else if (row.excluded) {
                look.tooltip = translated(row.exclusion_reason);
                look.foreground = excluded_text_;
                look.background = excluded_background_;
            }
            show_cell(table_, index, column, look);
        }
    }

private:
    static QVariant brush_value(const QColor& color) {
        const QBrush brush(color);
        return brush.style() != Qt::NoBrush ? QVariant(brush) : QVariant();
    }

    // One pair of brushes per tone, shared by the cells of that tone, held as the values the setters store.
    const std::pair<QVariant, QVariant>& brushes_of(const QString& tone) {
        auto found = tone_brushes_.constFind(tone);
        if (found == tone_brushes_.constEnd()) {
            const auto [foreground, background] = ScanController::_live_cell_colors(tone);
            found = tone_brushes_.insert(tone, {brush_value(foreground), brush_value(background)});
        }
        return *found;
    }

    // The status texts repeat from row to row: each is translated once per fill.
    const QString& translated(const QString& text) {
        auto found = translations_.constFind(text);
        if (found == translations_.constEnd()) found = translations_.insert(text, i18n::tr(text));
        return *found;
    }

    QTableWidget& table_;
    const selection::PhaseRules& rules_;
    const QVariant live_tip_ = i18n::tr(QStringLiteral("Включить перевод для этого языка"));
    const QVariant dead_tip_ = i18n::tr(QStringLiteral("Перевод недоступен для этого столбца в YouTube Studio"));
    const QVariant excluded_text_ = QBrush(QColor(QStringLiteral("#777777")));
    const QVariant excluded_background_ = QBrush(QColor(QStringLiteral("#f2f2f2")));
    const QVariant centred_ = QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    QHash<QString, std::pair<QVariant, QVariant>> tone_brushes_;
    QHash<QString, QString> translations_;
};

// Turns the table's repaints back on however the fill ends.
struct UpdatesBack {
    QTableWidget* table;
    ~UpdatesBack() { table->setUpdatesEnabled(true); }
};

// Tells the views of the whole range of rows once, however the fill ends.
struct ChangedOnce {
    QAbstractItemModel* model;
    int rows;
    ~ChangedOnce() {
        if (rows > 0) emit model->dataChanged(model->index(0, 0), model->index(rows - 1, kColumns - 1));
    }
};

}  // namespace

// A row shown as before in the same language, under the same rules and source state is left alone:
// the memo of another language, other rules or another source state is emptied.
void LanguageTableMemo::start_fill(const selection::PhaseRules& fill_rules, bool fill_source_pending, int row_count) {
    const QString fill_language = i18n::language();
    if (language != fill_language || !(rules == fill_rules) || source_pending != fill_source_pending) {
        rows.clear();
        language = fill_language;
        rules = fill_rules;
        source_pending = fill_source_pending;
    }
    rows.resize(static_cast<std::size_t>(row_count));
}

void LanguageTableMemo::note(const QTableWidget& table, int index, const Json& raw, int sequence) {
    Row& shown = rows[static_cast<std::size_t>(index)];
    if (!json_identical(shown.raw, raw)) shown.raw = raw;
    shown.sequence = sequence;
    for (int column = 0; column < kColumns; ++column) {
        auto* cell = static_cast<ScanCell*>(table.item(index, column));
        cell->written = false;
        shown.cells[static_cast<std::size_t>(column)] = cell;
        shown.flags[static_cast<std::size_t>(column)] = cell->flags();
    }
}

void ScanController::fill_language_table(const std::vector<ScanRow>& read_rows, bool scan_source_pending) {
    QTableWidget* table = widgets_.languages_table;
    if (!table) return;
    const Json& rows = state_.translation_rows;
    const bool show_excluded = ask(needs.excluded_rows_shown);
    const selection::PhaseRules rules = canonical_rules(ask(needs.phase_language_rules));
    RowWriter writer(*table, rules);
    const QString captions_phase = QString::fromUtf8(PHASE_CAPTIONS);
    const QString metadata_phase = QString::fromUtf8(PHASE_METADATA);

    // One repaint after the fill rather than one per item.
    table->setUpdatesEnabled(false);
    const UpdatesBack updates_back{table};
    const int row_count = static_cast<int>(rows.size());
    table->setRowCount(row_count);
    if (!table_memo_) table_memo_ = std::make_shared<LanguageTableMemo>();
    LanguageTableMemo& memo = *table_memo_;
    memo.start_fill(rules, scan_source_pending, row_count);
    // The views hear of the whole range once instead of one change per item; the table's own
    // item-change signal that this sends is ignored while the table is populating.
    QAbstractItemModel* model = table->model();
    const ChangedOnce changed_once{model, row_count};
    const QSignalBlocker quiet_model(model);

    int visible_sequence = 0;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const Json& raw = rows[static_cast<std::size_t>(i)];
        const ScanRow& row = read_rows[static_cast<std::size_t>(i)];
        if (!row.excluded) ++visible_sequence;
        if (!memo.shows(*table, i, raw, visible_sequence)) {
            const auto [captions_default, metadata_default] = scan_row_default_texts(row, scan_source_pending);
            const PhaseCell captions = _scan_phase_cell(raw, captions_phase, captions_default);
            const PhaseCell metadata = _scan_phase_cell(raw, metadata_phase, metadata_default);
            writer.show_row(i, row, visible_sequence, captions, metadata);
            memo.note(*table, i, raw, visible_sequence);
        }
        table->setRowHidden(i, row.excluded && !show_excluded);
    }
}

HeldLanguages ScanController::held_languages(bool metadata_on, bool captions_on,
                                             const std::function<bool(const QString&, const QString&)>& allowed) const {
    const ScanVerdict verdict = judge_scan_rows(state_.translation_rows);
    const auto chosen = [&allowed](const QStringList& codes, const QString& phase) {
        QStringList kept;
        for (const QString& code : codes) {
            if (allowed(code, phase)) kept << code;
        }
        return kept;
    };
    const QString metadata = QStringLiteral("metadata");
    const QString subtitles = QStringLiteral("subtitles");
    HeldLanguages held;
    if (metadata_on) {
        held.metadata = chosen(verdict.held_metadata_codes, metadata);
        add_languages_left_out(verdict, false, [&](const QString& code) { return allowed(code, metadata); }, held.metadata,
                               held.metadata_left_out);
    }
    if (captions_on) {
        held.captions = chosen(verdict.held_caption_codes, subtitles);
        add_languages_left_out(verdict, true, [&](const QString& code) { return allowed(code, subtitles); }, held.captions,
                               held.captions_left_out);
    }
    return held;
}

}  // namespace vorlenta
