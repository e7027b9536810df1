#pragma once
// The language table's two modes and its ticks: the queue rows from the Studio catalog (the verified
// cache before the shipped seed), the queue render, the mode switch that follows the video selection,
// the summary line, the ticks written from the per-phase rules, the select-all boxes with the count
// line, and the user's ticks and clicks turned into new rules. A collaborator of the scan controller;
// the rules are the store, the ticks only their view. What it asks of the routing (the rules, the
// choices, and the refreshes a test may script there) goes through the scan's needs.

#include <QColor>
#include <QString>

#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/runs/language_selection.h"

class QTableWidgetItem;

namespace vorlenta {

class ScanController;

// A catalog needs this many usable languages to serve the queue.
inline constexpr int MIN_QUEUE_LANGUAGES = 50;
// The item data role under which status cells keep their Russian source text.
inline constexpr int STATUS_SOURCE_ROLE = 0x0100 + 31;  // Qt::UserRole + 31

// Foreground and background of a status tone; an unknown tone is "neutral".
std::pair<QColor, QColor> live_cell_colors(const QString& tone);

class LanguageTable {
public:
    explicit LanguageTable(ScanController& scan) : scan(scan) {}

    // The stored list the table shows (the queue rows in queue mode, else the scanned rows).
    Json& _displayed_language_rows() const;
    Json _load_queue_language_rows() const;
    void _sync_language_table_mode(int selected_count);
    void _render_queue_language_table(int selected_count);
    void _refresh_language_selection_summary();

    void _refresh_language_table_checks();
    void _refresh_language_table_controls();
    void _language_table_selection_changed(QTableWidgetItem* item);
    void _language_table_select_all(const QString& phase, bool checked);

    // Runs `body` with the refreshes of the summary line and of the select-all boxes with their count
    // line held back, and makes each that `body` asked for once afterwards (a click or a scan reaches
    // them through the store, the start button and the ticks, each asking again).
    template <typename Body>
    void refreshing_once(Body&& body);

private:
    bool locked() const;
    // The scan's needs of routing, each answering empty when unset.
    selection::PhaseRules effective_phase_language_rules() const;
    void persist_phase_language_rules(const Json& rules) const;
    const std::vector<Json>& language_selection_choices() const;
    const QStringList& language_selection_codes() const;

    ScanController& scan;
    bool held_ = false;
    bool summary_due_ = false;
    bool controls_due_ = false;
    std::uint64_t controls_made_ = 0;
};

template <typename Body>
void LanguageTable::refreshing_once(Body&& body) {
    if (held_) {
        body();
        return;
    }
    held_ = true;
    summary_due_ = controls_due_ = false;
    struct Release {
        LanguageTable& table;
        ~Release() { table.held_ = false; }
    } release{*this};
    body();
    held_ = false;
    const bool summary = std::exchange(summary_due_, false);
    const bool controls = std::exchange(controls_due_, false);
    const std::uint64_t made = controls_made_;
    // The summary refreshes the controls itself when it can.
    if (summary) _refresh_language_selection_summary();
    if (controls && controls_made_ == made) _refresh_language_table_controls();
}

}  // namespace vorlenta
