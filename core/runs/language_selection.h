#pragma once
// Target-language rules: which languages the runs translate into, per side (titles and
// descriptions; subtitles). A rule translates every language ("all"), only the listed ones ("only")
// or every language but the listed ones ("exclude"). Here: reading stored rules back, testing
// languages and narrowing plans by them, building a new rule from the user's ticks, and the list of
// languages offered for ticking. Everything but the seed's choices is a plain function.

#include <QString>
#include <QStringList>

#include <array>
#include <mutex>
#include <vector>

#include "core/base/json_text.h"
#include "core/runs/automation_workflow.h"

namespace vorlenta::selection {

inline constexpr const char* MODE_ALL = "all";
inline constexpr const char* MODE_ONLY = "only";
inline constexpr const char* MODE_EXCLUDE = "exclude";
inline constexpr std::array<const char*, 3> VALID_MODES{MODE_ALL, MODE_ONLY, MODE_EXCLUDE};
inline constexpr std::array<const char*, 3> GROUPS{"premium", "reach", "long_tail"};
inline constexpr std::array<const char*, 2> PHASE_KEYS{"metadata", "subtitles"};
inline constexpr int MAX_RULE_CODES = 1000;

// Settings keys of the stored rules.
inline constexpr const char* SETTING_SELECTION = "target_language_selection";
inline constexpr const char* SETTING_SELECTION_BY_PHASE = "target_language_selection_by_phase";

// A rule in canonical form: codes normalised, distinct, in code-point order, none for "all".
struct SelectionRule {
    QString mode = QString::fromLatin1(MODE_ALL);
    QStringList codes;

    Json to_json() const;  // {"mode", "codes"}
    friend bool operator==(const SelectionRule&, const SelectionRule&) = default;
};
// The rule an absent setting means, and the one a malformed setting is read as (lets nothing through).
SelectionRule default_rule();
SelectionRule closed_rule();
inline const SelectionRule DEFAULT_SELECTION{};

struct PhaseRules {
    SelectionRule metadata;
    SelectionRule subtitles;

    Json to_json() const;  // {"metadata": rule, "subtitles": rule}
    const SelectionRule& for_key(const QString& key) const { return key == QLatin1String("subtitles") ? subtitles : metadata; }
    friend bool operator==(const PhaseRules&, const PhaseRules&) = default;
};

// A code as the rules compare it: trimmed, "_" made "-", case-folded ("pt_BR" -> "pt-br"); false, 0
// and null give the empty text.
QString normalized_code(const Json& value);
QString normalized_code(const QString& value);

// A stored rule read back: null gives the default rule; anything but {mode: one of the three modes,
// codes: list} gives the closed rule, and so does a list of more than 1000 distinct codes.
SelectionRule normalize_rule(const Json& value);
SelectionRule normalize_rule(const SelectionRule& rule);

// Whether a language passes a rule (an empty code never does).
bool selected(const Json& code, const Json& rule = nullptr);
bool selected(const QString& code, const SelectionRule& rule);
// The same for a code already normalised and a rule already in canonical form (as normalize_rule,
// build_rule, default_rule and closed_rule give it): for loops that test many codes against one rule.
bool selected_canonical(const QString& key, const SelectionRule& canonical);

// The stored per-phase rules read back: null gives the legacy single rule for both phases; a
// non-object gives the closed rule for both; a missing or malformed member closes its phase.
PhaseRules normalize_phase_rules(const Json& value, const Json& legacy = nullptr);

// Whether a language passes the rule of a phase id (or of the key "metadata"/"subtitles").
bool phase_selected(const Json& code, const QString& phase, const Json& rules, const Json& legacy = nullptr);

// The plan narrowed to the targets each phase's rule lets through; phases left without targets, and
// phases of neither family, are left out.
AutomationPlan filter_phase_plan(const AutomationPlan& phases, const Json& rules, const Json& legacy = nullptr);
AutomationPlan filter_phase_plan(const AutomationPlan& phases, const PhaseRules& rules);
// The same with one rule for every phase, whatever its id.
AutomationPlan filter_plan(const AutomationPlan& phases, const Json& rule);

// The rule after the user ticked `selected_codes` among the offered `visible_codes`: with
// `include_future` the languages to leave out, else the languages to translate; codes of the
// previous rule that are not offered keep their state when that rule has the same form.
SelectionRule build_rule(const QStringList& selected_codes, const QStringList& visible_codes, bool include_future,
                         const Json& previous = nullptr);

// Language choices {code, name, group} offered for ticking (codes normalised): one per distinct code of the rows, in
// their order, without the source language, the video's own row, and excluded or unavailable
// languages.
std::vector<Json> choices_from_rows(const std::vector<Json>& rows, const QString& source_code = {});

// The choices of a catalog seed file, read once on first use and kept; an unreadable or malformed
// file gives an empty list (kept as well).
class SeedChoices {
public:
    explicit SeedChoices(QString path) : path_(std::move(path)) {}
    const std::vector<Json>& choices();

private:
    QString path_;
    std::once_flag once_;
    std::vector<Json> choices_;
};

// The choices of the application's own seed (`seed_catalog_path()`), the same list on every call.
const std::vector<Json>& choices_from_seed();

}  // namespace vorlenta::selection
