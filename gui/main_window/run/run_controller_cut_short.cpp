// What a run of one video that a stop or the service browser's end cut short left not done, kept
// for the guide until the next start.

#include <map>
#include <string>

#include "core/runs/automation_workflow.h"
#include "core/runs/not_reached.h"
#include "gui/main_window/run/run_controller.h"

namespace vorlenta {

namespace {

// Whether a bucket of a side's result names the language (a list by its items, a map by its keys).
bool bucket_names(const Json& result, const char* bucket, const std::string& code) {
    if (!result.is_object() || !result.contains(bucket)) return false;
    const Json& entries = result.at(bucket);
    if (entries.is_object()) return entries.contains(code);
    if (!entries.is_array()) return false;
    for (const Json& entry : entries) {
        if (entry.is_string() && entry.get<std::string>() == code) return true;
    }
    return false;
}

// Whether the side's result has the language off its list: done, there before, not offered by
// Studio, or left out of the run.
bool settled(const Json& result, const std::string& code) {
    for (const char* bucket : {"done", "already", "unavailable", "excluded"}) {
        if (bucket_names(result, bucket, code)) return true;
    }
    return false;
}

// Whether the side's result files the language's publication as taken by Studio and not confirmed
// yet: Studio holds it, and the next run reads its row before anything of it is published again.
bool held_by_studio(const Json& result, const std::string& code) {
    if (!result.is_object() || !result.contains("failed")) return false;
    const Json& failed = result.at("failed");
    return failed.is_object() && failed.contains(code) && is_unconfirmed_publication_message(failed.at(code));
}

// Whether the side's result files the language as one the run never began.
bool not_reached_on(const Json& result, const std::string& code) {
    if (!result.is_object() || !result.contains("failed")) return false;
    const Json& failed = result.at("failed");
    return failed.is_object() && failed.contains(code) && is_not_reached_message(failed.at(code));
}

// Whether the side's result files the language as begun and not settled: failed for another
// reason, stopped, or waiting (for a republication, Studio, a better translation).
bool begun_on(const Json& result, const std::string& code) {
    if (not_reached_on(result, code)) return false;
    for (const char* bucket : {"failed", "stopped", "publication_retry_pending", "studio_deferred", "quality_blocked"}) {
        if (bucket_names(result, bucket, code)) return true;
    }
    return false;
}

// What the run left of its plan: the languages a side of the summary has not settled nor left with
// Studio to confirm, each once, in the plan's order; and how many of them the run never began: filed so on a side, and begun on none
// (a side the run did not come to files nothing of them).
struct LanguagesLeft {
    std::vector<LanguageTarget> languages;
    int not_reached = 0;
    bool held = false;  // a language is left with Studio to confirm: the read of its row may leave it to do
};

LanguagesLeft languages_left(const AutomationPlan& phases, const RunSummary& summary) {
    struct Filed {
        bool not_reached = false;
        bool begun = false;
    };
    LanguagesLeft left;
    std::map<QString, Filed> filed;  // by code
    for (const AutomationPhasePlan& phase : phases) {
        const Json* side = is_metadata_phase(phase.phase())  ? &summary.metadata_result
                           : is_caption_phase(phase.phase()) ? &summary.caption_result
                                                             : nullptr;
        if (!side) continue;
        for (const LanguageTarget& target : phase.targets()) {
            const std::string code = target.code.toStdString();
            if (settled(*side, code)) continue;
            if (held_by_studio(*side, code)) {
                left.held = true;
                continue;
            }
            const auto [place, first] = filed.try_emplace(target.code);
            if (first) left.languages.push_back(target);
            place->second.not_reached = place->second.not_reached || not_reached_on(*side, code);
            place->second.begun = place->second.begun || begun_on(*side, code);
        }
    }
    for (const auto& [code, language] : filed) left.not_reached += language.not_reached && !language.begun ? 1 : 0;
    return left;
}

// Why the run ended before its plan: a stop, the service browser's end, or neither.
CutShortCause cut_short_cause(const RunSummary& summary, bool cancelled) {
    if (cancelled) return CutShortCause::Stopped;
    for (const Json& result : summary.phase_results) {
        if (lost_its_browser(result)) return CutShortCause::BrowserGone;
    }
    return CutShortCause::None;
}

}  // namespace

void RunController::_keep_cut_short_run(const AutomationPlan& phases, const RunSummary& summary, bool cancelled) {
    state_._cut_short_run.reset();
    const CutShortCause cause = cut_short_cause(summary, cancelled);
    if (cause == CutShortCause::None) return;
    LanguagesLeft left = languages_left(phases, summary);
    State::CutShortRun kept{ask(needs.opened_video).id, cause, std::move(left.languages), left.not_reached};
    // Kept with no language left too while Studio holds one: the read of its row may leave it to do.
    if (kept.video_id.isEmpty() || (kept.languages.empty() && !left.held)) return;
    state_._cut_short_run = std::move(kept);
}

void RunController::_cut_short_run_read(const QString& video_id, const AutomationPlan& phases, const RunSummary& summary) {
    std::optional<State::CutShortRun>& cut = state_._cut_short_run;
    if (!cut || cut->video_id != video_id) return;
    LanguagesLeft left = languages_left(phases, summary);
    cut->languages = std::move(left.languages);
    cut->not_reached = left.not_reached;
    if (cut->languages.empty() && !left.held) cut.reset();
}

}  // namespace vorlenta
