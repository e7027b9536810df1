#pragma once
// What one scan of the opened video says, without widgets: each language row read once, the targets
// each phase still has to do, the rows that stand in the way of a run, the counts over all rows and
// the verdict whether a run is safe.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "core/base/json_text.h"
#include "core/runs/run_summary.h"

namespace vorlenta {

// One language row as the scan reads it; missing keys read as empty or unset (`row_present` as set).
struct ScanRow {
    QString name;              // trimmed
    QString code;              // normalised, else resolved from the name, else empty
    QString code_key;          // the code case-folded
    QString exclusion_reason;  // trimmed, the standard reason when empty
    QString unavailable_reason;
    QString conflict;  // trimmed
    QString captions_text;  // Studio's own cell texts, as given
    QString metadata_text;
    bool excluded = false;
    bool caption_excluded = false;
    bool unavailable = false;
    bool captions_exists = false;
    bool metadata_exists = false;
    bool is_original = false;
    bool metadata_status_unknown = false;
    bool hidden_while_source_pending = false;
    bool available_to_add = false;
    bool row_present = true;
    bool is_virtual = false;  // offered by the picker, no line in Studio's table yet

    // The name, else the code, else "?".
    QString label() const;
};
ScanRow read_scan_row(const Json& row);

struct ScanVerdict {
    std::vector<ScanRow> rows;  // every row as read, in order
    // Language targets ({code, name}) in Studio's order, one per case-folded code.
    Json missing_targets = Json::array();
    Json missing_metadata_targets = Json::array();
    Json deferred_metadata_targets = Json::array();
    // The codes of the languages whose subtitles / title and description Studio already holds, in
    // Studio's order, one per case-folded code (the source language not among them).
    QStringList held_caption_codes;
    QStringList held_metadata_codes;
    QStringList unresolved;
    QStringList unavailable;
    QStringList conflicts;
    int captions_ready = 0;
    int metadata_ready = 0;

    int row_count = 0;
    int excluded_row_count = 0;
    QStringList excluded_names;  // as the exclusion log line names them
    int caption_excluded_row_count = 0;
    int caption_excluded_missing_count = 0;
    int existing_count = 0;
    int addable_count = 0;
    int metadata_status_unknown_count = 0;
    int legacy_count = 0;
    int excluded_catalog_count = 0;
    bool catalog_complete = false;
    QString source_language;
    bool source_captions_pending = false;

    // The whole catalog was read, and no row is unresolved or in conflict.
    bool safe() const { return catalog_complete && unresolved.isEmpty() && conflicts.isEmpty(); }
    bool nothing_to_do() const {
        return missing_targets.empty() && missing_metadata_targets.empty() && deferred_metadata_targets.empty();
    }
    int metadata_localizable_total() const {
        return metadata_ready + static_cast<int>(missing_metadata_targets.size() + deferred_metadata_targets.size());
    }
    // Titles and descriptions still to localize, now or once Studio shows their rows.
    int metadata_to_localize() const {
        return static_cast<int>(missing_metadata_targets.size() + deferred_metadata_targets.size());
    }
    int recognized_count() const {
        return row_count - static_cast<int>(unresolved.size()) - static_cast<int>(unavailable.size());
    }
};

// `rows` that is not a list counts as no rows.
ScanVerdict judge_scan_rows(const Json& rows);

// The languages of one side (subtitles when `captions`) that `chosen` lets through but the scan
// leaves out of any run: an excluded row into `left_out.excluded` with its reason, a row Studio does
// not offer into `left_out.unavailable`, or into `held` when Studio already holds that side. The
// source language and rows without a code are not among them.
void add_languages_left_out(const ScanVerdict& verdict, bool captions, const std::function<bool(const QString&)>& chosen,
                            QStringList& held, LeftOutLanguages& left_out);

}  // namespace vorlenta
