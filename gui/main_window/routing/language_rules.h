#pragma once
// Which target languages a run may touch per phase: the rules in force (the ones frozen for a running
// queue win over the settings), the test of one language, the languages offered for choosing, storing
// new rules, and the choose-languages dialog that sets one rule for both phases; then what they decide:
// the start button's text and state, and the phase plan of a run. A collaborator of the routing
// controller; every call reads the rules and the ticks afresh, and the choices are rebuilt whenever
// the rows they come from differ from the last ones.

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/language_selection.h"

namespace vorlenta {

struct RoutingRunNeeds;
class WindowServices;

// What the rules ask of the routing controller and, through its needs, of the channel area, so that the
// rules sit below it.
class LanguageRulesCalls {
public:
    virtual ~LanguageRulesCalls() = default;
    virtual selection::PhaseRules effective_phase_language_rules() const = 0;
    virtual const std::vector<Json>& language_selection_choices() const = 0;
    virtual void persist_phase_language_rules(const Json& rules) = 0;
    // What the language summary shows changed (the scan's table refreshes it).
    virtual void language_summary_changed() = 0;
    virtual void refresh_translation_action_buttons() = 0;
    // The user chose the languages in the dialog (the scan's table ticks them).
    virtual void language_selection_chosen() = 0;
    // Of the channel area.
    virtual void schedule_workspace_profile_save() = 0;
    virtual void refresh_video_batch_buttons() = 0;
    // How many videos are selected for the queue; none before the video table is built.
    virtual std::size_t selected_video_count() const = 0;
    // The service browser is signed in; the title of the opened video.
    virtual bool browser_authorized() const = 0;
    virtual QString current_video_title() const = 0;
    // The single-language test mode is ticked.
    virtual bool single_language_test_ticked() const = 0;
    // The keys the chosen routes need and the stores lack, through the routing's needs.
    virtual QSet<QString> missing_required_provider_keys() const = 0;
    // ----- Asked of scan -----
    virtual bool scan_loading() const = 0;
    virtual bool translation_scan_safe() const = 0;
    virtual QString current_source_language() const = 0;
    virtual QString language_table_mode() const = 0;
    // The scan's lists; null where it holds none.
    virtual const Json* queue_language_rows() const = 0;
    virtual const Json* translation_rows() const = 0;
    virtual const Json* pending_caption_targets() const = 0;
    virtual const Json* pending_metadata_targets() const = 0;
    virtual const Json* pending_metadata_deferred_targets() const = 0;
};

class LanguageRules {
public:
    LanguageRules(WindowServices& services, const RoutingRunNeeds& run_needs, std::unique_ptr<LanguageRulesCalls> calls)
        : services(services), run_needs(run_needs), calls(std::move(calls)) {}

    selection::SelectionRule _effective_language_selection_rule() const;
    // A fresh map on every call.
    selection::PhaseRules _effective_phase_language_rules() const;
    bool _phase_language_allowed(const Json& code, const QString& phase) const;
    // Kept until the rows they come from change (the seed's for the whole session).
    const std::vector<Json>& _language_selection_choices() const;
    // The choices' codes in their order, made once per set of choices.
    const QStringList& _language_selection_codes() const;

    // While one is held, the rows the choices come from are taken to stay as they are, so the choices
    // are checked against them once instead of on every call: a scan applying its result refreshes
    // several controls that each ask. Whoever holds one changes no language row meanwhile.
    class SteadyRows {
    public:
        explicit SteadyRows(const LanguageRules& rules) : rules_(rules) { ++rules_.steady_; }
        ~SteadyRows() {
            if (--rules_.steady_ == 0) rules_.checked_rows_ = nullptr;
        }
        SteadyRows(const SteadyRows&) = delete;
        SteadyRows& operator=(const SteadyRows&) = delete;

    private:
        const LanguageRules& rules_;
    };
    // Stores the map as given, then refreshes what depends on it.
    void _persist_phase_language_rules(const Json& rules);
    void _open_language_selection_dialog();

    void _refresh_translation_action_buttons();
    AutomationPlan _selected_workflow_plan() const;

private:
    // What the choices read of one row; two row lists with equal facts give equal choices.
    struct RowFacts {
        bool object = false;
        Json code, name, is_original, translation_excluded, automation_unavailable;
        static RowFacts of(const Json& row);
        bool same_as(const Json& row) const;
    };
    // The last choices and what they were built from.
    struct ChoicesMemo {
        bool built = false;
        bool queue = false;
        QString source;
        std::vector<RowFacts> rows;
        std::vector<Json> choices;
        bool same_rows(const Json& rows) const;
    };
    // The codes of one set of choices: which set, by its address and the times the memo was rebuilt.
    struct CodesMemo {
        const std::vector<Json>* choices = nullptr;
        std::size_t size = 0;
        unsigned rebuilt = 0;
        QStringList codes;
    };

    WindowServices& services;
    const RoutingRunNeeds& run_needs;
    std::unique_ptr<LanguageRulesCalls> calls;
    mutable ChoicesMemo choices_memo_;
    mutable unsigned choices_rebuilt_ = 0;
    mutable CodesMemo codes_memo_;
    mutable int steady_ = 0;
    mutable const Json* checked_rows_ = nullptr;  // the rows the choices were checked against while steady
};

}  // namespace vorlenta
