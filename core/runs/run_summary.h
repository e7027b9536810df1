#pragma once
// The summary of one localization run: its closing line and one line per kind of phase, the combined
// results of each side and whether the run is one with failures. Pure functions over the run's plan
// and its filed phase results.

#include <QString>
#include <QStringList>

#include <vector>

#include "core/base/json_text.h"
#include "core/i18n/i18n.h"
#include "core/runs/automation_workflow.h"

namespace vorlenta {

struct RunSummary {
    // Each line a Russian template with its values: a counted line takes the plural form of its count
    // and a list the separator of the language it is shown in.
    std::vector<i18n::Phrase> lines;
    std::vector<Json> phase_results;  // the filed results in plan order
    Json metadata_result = Json::object();  // combined over the metadata phases; empty without any
    Json caption_result = Json::object();
    bool has_failures = false;

    // The lines as one template joined by `separator`: shown through i18n::trf, logged in Russian.
    i18n::Phrase joined(const QString& separator) const;
    // The lines in Russian, as the session log and the queue's records keep them.
    QStringList source_lines() const;
    // In Russian with its line feeds.
    QString text() const;
    // In Russian on one line, each line feed a blank (queue video result).
    QString one_line() const;
    // In Russian on one line, each line feed " | ".
    QString log_line() const;
    // In the interface language, the lines joined by `separator` (message box, stage label, activity note).
    QString shown(const QString& separator) const;
};

// Languages that a phase result accounts for: metadata over its eight buckets, captions over five
// (lists by items, maps by keys; a missing or mistyped bucket counts 0).
int metadata_processed_count(const Json& result);
int caption_processed_count(const Json& result);

// Whether the phase result files a language as failed because the service browser, its page or
// the driver went away (the product's own text for it).
bool lost_its_browser(const Json& result);
// The user's text of the full disk that ended the phase (its "disk_full"); empty when none did.
QString full_disk_text(const Json& result);

// The filed results of the plan's phases, in plan order; phases without a result are skipped.
std::vector<Json> run_phase_results(const AutomationPlan& phases, const Json& results);

// The chosen languages that a run is not given because their side is settled before it starts, per
// side: those Studio already held (language codes), those Studio does not offer (codes, for the
// result's "unavailable") and those excluded from automation (code -> reason, for its "excluded").
struct LeftOutLanguages {
    QStringList unavailable;
    Json excluded = Json::object();

    bool empty() const { return unavailable.isEmpty() && excluded.empty(); }
    friend bool operator==(const LeftOutLanguages&, const LeftOutLanguages&) = default;
};
struct HeldLanguages {
    QStringList metadata;
    QStringList captions;
    LeftOutLanguages metadata_left_out{};
    LeftOutLanguages captions_left_out{};
};

// The result as filed, with the `held` languages of its side that it does not name added to its
// "already", "unavailable" and "excluded" when it is the first phase of its side in the plan: the
// phase's own line then counts what the run's summary counts. Any other result comes back as it is.
Json with_held_languages(const Json& result, const AutomationPlan& phases, const HeldLanguages& held);

// A combined result without the languages the run was never given: what a retry of the run's
// unresolved languages may take from it.
Json without_left_out(const Json& combined, const LeftOutLanguages& left_out);

// The filed results with what the one read after the browser's return or a stop found: a language
// of `outcome` ("languages": [{"code", "status"}]) that a metadata phase files as not confirmed
// (after the browser's close or a stop) moves to that phase's "done" on status "done" or to its
// "stopped" on "stopped", or is filed cut off with the browser-gone cut-off text on "cut_off"; any other
// status, and a language filed otherwise, stays. The codes whose filing changed, with the status
// each took.
std::vector<std::pair<QString, QString>> apply_rows_read(Json& results, const Json& outcome);

// `held` languages that no result of their side names count as already there, not offered or
// excluded; a side without a result of its own gets its line when it held or left out any. Left-out
// languages alone never make a run one with failures.
RunSummary build_run_summary(const AutomationPlan& phases, const Json& results, bool cancelled,
                             const HeldLanguages& held = {});

}  // namespace vorlenta
