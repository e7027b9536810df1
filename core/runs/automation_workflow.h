#pragma once
// The phases of a localization run and what is known of them: the phase ids and labels, the run's
// plan and the plan of its final retry, the live status a language row shows while a run goes on,
// the merging and wording of phase results, and the recognition of a user's stop. Pure functions
// over plain records; no state, no lock.

#include <QSet>
#include <QString>
#include <QVariant>

#include <array>
#include <vector>

#include "core/base/json_text.h"
#include "core/languages/language_exclusions.h"

namespace vorlenta {

// ----- Phases -----

inline constexpr const char* PHASE_METADATA = "metadata";
inline constexpr const char* PHASE_CAPTIONS = "subtitles";
inline constexpr const char* PHASE_METADATA_CATCHUP = "metadata_catchup";
inline constexpr const char* PHASE_METADATA_FINAL = "metadata_final_retry";
inline constexpr const char* PHASE_CAPTIONS_FINAL = "subtitles_final_retry";

// The label of a phase outside the table when its id is empty.
inline constexpr const char* PHASE_FALLBACK_LABEL = "Локализация";

// The two families of phases; every decision on the kind of work of a phase asks these.
inline constexpr std::array<const char*, 3> METADATA_PHASES{PHASE_METADATA, PHASE_METADATA_CATCHUP,
                                                            PHASE_METADATA_FINAL};
inline constexpr std::array<const char*, 2> CAPTION_PHASES{PHASE_CAPTIONS, PHASE_CAPTIONS_FINAL};
bool is_metadata_phase(const QString& phase);
bool is_caption_phase(const QString& phase);

// The Russian label of a phase id; an unknown id gives itself, an empty one "Локализация".
QString phase_label(const QString& phase);

// ----- Plans -----

// One target language of a phase: code and name trimmed, never empty (the name falls back to the
// code).
struct LanguageTarget {
    QString code;
    QString name;

    Json to_json() const;
    friend bool operator==(const LanguageTarget&, const LanguageTarget&) = default;
};

// One phase of a run: its id, label and targets, in working order. Immutable.
class AutomationPhasePlan {
public:
    AutomationPhasePlan(QString phase, QString label, std::vector<LanguageTarget> targets)
        : phase_(std::move(phase)), label_(std::move(label)), targets_(std::move(targets)) {}

    const QString& phase() const { return phase_; }
    const QString& label() const { return label_; }
    const std::vector<LanguageTarget>& targets() const { return targets_; }
    int total() const { return static_cast<int>(targets_.size()); }

    friend bool operator==(const AutomationPhasePlan&, const AutomationPhasePlan&) = default;

private:
    QString phase_;
    QString label_;
    std::vector<LanguageTarget> targets_;
};
using AutomationPlan = std::vector<AutomationPhasePlan>;

// Target maps ({code, name}) of a list of targets, for the builders below and for run payloads.
std::vector<Json> target_maps(const std::vector<LanguageTarget>& targets);

struct WorkflowRequest {
    bool metadata_enabled = false;
    bool captions_enabled = false;
    std::vector<Json> metadata_targets;  // maps with `code` and optionally `name`
    std::vector<Json> caption_targets;
    bool safe_single_language = false;
    std::vector<Json> metadata_deferred_targets;
};
// The run's plan: "metadata", then "subtitles", then "metadata_catchup", each only with targets;
// excluded languages and repeated codes are dropped, and single-language mode keeps each phase's
// first target.
AutomationPlan build_automation_workflow(const WorkflowRequest& request);

struct FinalReconciliationRequest {
    bool metadata_enabled = false;
    bool captions_enabled = false;
    Json metadata_result = Json::object();  // merged result of the metadata phases
    Json caption_result = Json::object();   // merged result of the caption phases
    std::vector<Json> metadata_targets;     // targets of all metadata phases of the run, in plan order
    std::vector<Json> caption_targets;
};
// One more try at the end of a run of what it left unresolved: "metadata_final_retry" and
// "subtitles_final_retry", each only with targets. An empty plan means nothing is left to retry.
AutomationPlan build_final_reconciliation_workflow(const FinalReconciliationRequest& request);

namespace detail {
std::vector<LanguageTarget> normalized_targets(const std::vector<Json>& items, const QString& phase);
// Case-folded codes of unavailable and really failed languages, and under the metadata rule also of
// the quality-blocked, publication-pending and Studio-deferred ones.
QSet<QString> unresolved_codes_for_final_retry(const Json& result, bool metadata);
std::vector<LanguageTarget> targets_matching_codes(const std::vector<Json>& targets, const QSet<QString>& codes,
                                                   const QString& phase);
}  // namespace detail

// ----- User stop -----

// The message says that the user stopped the work ("Перевод остановлен пользователем." and its
// kin), whatever its case and trailing blanks, dots, exclamation marks and ellipses.
bool is_user_stop_message(const QString& message);
bool is_user_stop_message(const Json& message);

// ----- Live status of a language row -----

// Status words of a run, and the tones of the cells.
inline constexpr const char* RUN_STATUS_QUEUED = "queued";
inline constexpr const char* TONE_WORKING = "working";
inline constexpr const char* TONE_NEUTRAL = "neutral";
inline constexpr const char* TONE_SUCCESS = "success";
inline constexpr const char* TONE_WARNING = "warning";
inline constexpr const char* TONE_ERROR = "error";

// Whether the row's stored (scanned) status of the phase's side can be trusted.
bool phase_status_authoritative(const LanguageRow& row, const QString& phase);
// Whether the phase counts as done for the row: Studio shows it, or the run did it while the scan
// cannot tell.
bool phase_effective_exists(const LanguageRow& row, const QString& phase);

struct LiveProgress {
    QString phase;
    QString status;
    QString message;
};
// A copy of the row with one progress event written into the phase's side.
LanguageRow apply_live_progress_to_row(const LanguageRow& row, const LiveProgress& progress);
// The same written into the row itself (a row that is not a map becomes one).
void apply_live_progress_in_place(LanguageRow& row, const LiveProgress& progress);

struct PhaseCell {
    QString text;
    QString tone;
    QString tooltip;

    friend bool operator==(const PhaseCell&, const PhaseCell&) = default;
};
// What the row's cell of the phase shows: the run's status first, else the stored state.
PhaseCell live_phase_cell(const LanguageRow& row, const QString& phase);

// ----- Phase results -----

// The one-line summary of a phase result: a Russian template with its values (the optional parts and
// the phase's name are i18n phrases of their own), and that line in Russian.
struct PhaseResultLine {
    QString source_template;
    QVariantHash values;
};
PhaseResultLine phase_result_line(const Json& result);

// A publication Studio has not confirmed yet: the caption run's notes for an auto-translation or an
// upload whose track no page showed in time, and the notes of a publication whose browser closed, or
// whose run the user stopped, before the confirmation. Not an error: the language is read again later.
bool is_unconfirmed_publication_message(const QString& message);
bool is_unconfirmed_publication_message(const Json& message);

// The languages of a phase result by the kind of their outcome, as its summary line counts them. A
// `failed` entry is a user stop, a publication not confirmed yet, or an error; one of a language
// that also waits for its next publication counts only as waiting.
struct PhaseOutcomeCounts {
    int done = 0;
    int already = 0;
    int unavailable = 0;
    int excluded = 0;
    int quality_blocked = 0;
    int retry_pending = 0;
    int studio_deferred = 0;
    int unconfirmed = 0;
    // Of those, the languages whose run the user stopped between the click and the row.
    int unconfirmed_at_stop = 0;
    int cut_off = 0;  // begun when the service browser went away (no error of the language)
    int errors = 0;
    int stopped = 0;
};
PhaseOutcomeCounts phase_outcome_counts(const Json& result);
QString phase_result_text(const Json& result);

// The results of one side's phases, in plan order, merged into one result with exactly the keys
// phase, done, already, unavailable, quality_blocked, publication_retry_pending, studio_deferred,
// failed, stopped, cancelled, and "excluded" (code -> reason) when a result names an excluded
// language; the latest status of each language wins.
Json combine_metadata_phase_results(const std::vector<Json>& results);
Json combine_caption_phase_results(const std::vector<Json>& results);

namespace detail {
void merge_result_with_latest_status(Json& combined, const Json& result);
void clear_code_from_combined(Json& combined, const Json& code);
}  // namespace detail

}  // namespace vorlenta
