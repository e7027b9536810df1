/*
 * Turns raw target maps and merged phase results into ordered lists of phases, for the main run
 * and for the retry at its end. Both builders pass their targets through normalized_targets, which
 * trims, filters and deduplicates them, and add a phase through with_phase, which skips one
 * without targets. For the retry, unresolved_codes_for_final_retry first collects the codes still
 * open in a result, and targets_matching_codes turns them back into targets. Codes travel between
 * those two case-folded, so both sides of a comparison must be folded alike.
 */
#include "core/runs/automation_workflow.h"

#include <algorithm>

#include "core/base/text_utils.h"
#include "core/runs/automation_workflow_internal.h"
#include "core/studio/record_values.h"

namespace vorlenta {

namespace {

template <std::size_t N>
bool in_family(const std::array<const char*, N>& family, const QString& phase) {
    return std::any_of(family.begin(), family.end(), [&phase](const char* id) { return phase == QLatin1String(id); });
}

// Takes the plan by value and hands it back, so a caller has to assign the result. Without targets
// the plan comes back unchanged, which is how a plan with nothing to do ends up empty.
AutomationPlan with_phase(AutomationPlan plan, const char* phase, std::vector<LanguageTarget> targets) {
    if (!targets.empty()) {
        const QString id = QString::fromLatin1(phase);
        plan.emplace_back(id, phase_label(id), std::move(targets));
    }
    return plan;
}

// Runs on normalized targets, so the one kept is the first allowed language and not the first raw
// map: an excluded language followed by "de" and "fr" leaves "de".
std::vector<LanguageTarget> first_only(std::vector<LanguageTarget> targets, bool single) {
    if (single && targets.size() > 1) targets.resize(1);
    return targets;
}

}  // namespace

bool is_metadata_phase(const QString& phase) { return in_family(METADATA_PHASES, phase); }
bool is_caption_phase(const QString& phase) { return in_family(CAPTION_PHASES, phase); }

QString phase_label(const QString& phase) {
    static const std::pair<const char*, const char*> labels[] = {
        {PHASE_METADATA, "Заголовки и описания"},
        {PHASE_CAPTIONS, "Субтитры"},
        {PHASE_METADATA_CATCHUP, "Заголовки и описания — отложенный второй проход"},
        {PHASE_METADATA_FINAL, "Заголовки и описания — финальная повторная попытка"},
        {PHASE_CAPTIONS_FINAL, "Субтитры — финальная повторная попытка"},
    };
    for (const auto& [id, label] : labels) {
        if (phase == QLatin1String(id)) return QString::fromUtf8(label);
    }
    return phase.isEmpty() ? QString::fromUtf8(PHASE_FALLBACK_LABEL) : phase;
}

// Writes the same two keys that normalized_targets reads, so these maps can be fed back to the
// builders as targets.
Json LanguageTarget::to_json() const {
    Json target = Json::object();
    target["code"] = to_utf8(code);
    target["name"] = to_utf8(name);
    return target;
}

std::vector<Json> target_maps(const std::vector<LanguageTarget>& targets) {
    std::vector<Json> maps;
    maps.reserve(targets.size());
    for (const LanguageTarget& target : targets) maps.push_back(target.to_json());
    return maps;
}

namespace detail {

// Keeps the order of first appearance and the first spelling: codes "de", "DE" and "" without
// names give the single target {"de", "de"}.
std::vector<LanguageTarget> normalized_targets(const std::vector<Json>& items, const QString& phase) {
    std::vector<LanguageTarget> targets;
    QSet<QString> seen;
    const bool captions = is_caption_phase(phase);
    for (const Json& item : items) {
        const QString code = strip(field_text(item, "code"));
        if (code.isEmpty()) continue;
        const Json& raw_name = field(item, "name");
        // A null name takes the code here and a blank one on the next line, so the exclusion
        // checks below get two non-empty strings.
        QString name = raw_name.is_null() ? code : strip(value_text(raw_name));
        if (name.isEmpty()) name = code;
        if (is_language_excluded(code, name)) continue;
        if (captions && is_caption_translation_excluded(code, name)) continue;
        // The code is marked as seen only after the exclusion checks, so a dropped entry does not
        // block a later one with the same code.
        const QString key = casefold(code);
        if (seen.contains(key)) continue;
        seen.insert(key);
        targets.push_back({code, name});
    }
    return targets;
}

// Does not look at `done` or `already`, so it relies on a merged result, where a language sits
// only under its latest status.
QSet<QString> unresolved_codes_for_final_retry(const Json& result, bool metadata) {
    QSet<QString> codes;
    const auto add = [&codes](const Json& code) {
        const QString text = strip(value_text(code, FalseText::Empty));
        if (!text.isEmpty()) codes.insert(casefold(text));
    };
    for_each_bucket_entry(field(result, "unavailable"), [&](const Json& code, const Json&) { add(code); });
    for_each_bucket_entry(field(result, "failed"), [&](const Json& code, const Json& message) {
        // A stop is the user's decision and not a failure to repeat: with "de" stopped by the user
        // and "fr" failed on an error, only "fr" is collected.
        if (!is_user_stop_message(message)) add(code);
    });
    if (metadata) {
        for (const char* bucket : {"quality_blocked", "publication_retry_pending", "studio_deferred"}) {
            for_each_bucket_entry(field(result, bucket), [&](const Json& code, const Json&) { add(code); });
        }
    }
    return codes;
}

// Known targets come first, in their given order and with their names; codes without a target
// follow, sorted. Targets "de", "fr" and codes {"xx", "fr", "aa"} give "fr", "aa", "xx".
std::vector<LanguageTarget> targets_matching_codes(const std::vector<Json>& targets, const QSet<QString>& codes,
                                                   const QString& phase) {
    std::vector<LanguageTarget> matched;
    if (codes.isEmpty()) return matched;
    const std::vector<LanguageTarget> kept = normalized_targets(targets, phase);
    QSet<QString> taken;
    for (const LanguageTarget& target : kept) {
        const QString key = casefold(target.code);
        if (!codes.contains(key) || taken.contains(key)) continue;
        taken.insert(key);
        matched.push_back(target);
    }
    // Subtitles are never retried in a language whose captions are excluded: neither a target the
    // exclusions dropped nor a code that names such a language.
    QSet<QString> excluded;
    if (is_caption_phase(phase)) {
        for (const Json& item : targets) excluded.insert(casefold(strip(field_text(item, "code"))));
        // The set starts with the codes of all raw targets; taking out the survivors leaves those
        // the exclusions dropped.
        for (const LanguageTarget& target : kept) excluded.remove(casefold(target.code));
    }
    QStringList rest;
    for (const QString& code : codes) {
        if (taken.contains(code) || excluded.contains(code)) continue;
        if (is_caption_phase(phase) && is_caption_translation_excluded(code, code)) continue;
        rest.append(code);
    }
    // QSet iterates in no defined order; sorting makes the plan the same for the same input.
    std::sort(rest.begin(), rest.end(), code_point_less);
    for (const QString& code : rest) matched.push_back({code, code});
    return matched;
}

}  // namespace detail

// Single-language mode cuts each phase on its own, so a plan can still hold up to three targets,
// one per phase, and they may be different languages.
AutomationPlan build_automation_workflow(const WorkflowRequest& request) {
    AutomationPlan plan;
    const bool single = request.safe_single_language;
    if (request.metadata_enabled) {
        plan = with_phase(std::move(plan), PHASE_METADATA,
                          first_only(detail::normalized_targets(request.metadata_targets, PHASE_METADATA), single));
    }
    if (request.captions_enabled) {
        plan = with_phase(std::move(plan), PHASE_CAPTIONS,
                          first_only(detail::normalized_targets(request.caption_targets, PHASE_CAPTIONS), single));
    }
    if (request.metadata_enabled) {
        plan = with_phase(
            std::move(plan), PHASE_METADATA_CATCHUP,
            first_only(detail::normalized_targets(request.metadata_deferred_targets, PHASE_METADATA), single));
    }
    return plan;
}

AutomationPlan build_final_reconciliation_workflow(const FinalReconciliationRequest& request) {
    AutomationPlan plan;
    if (request.metadata_enabled) {
        plan = with_phase(std::move(plan), PHASE_METADATA_FINAL,
                          detail::targets_matching_codes(
                              request.metadata_targets,
                              detail::unresolved_codes_for_final_retry(request.metadata_result, true),
                              PHASE_METADATA_FINAL));
    }
    if (request.captions_enabled) {
        plan = with_phase(std::move(plan), PHASE_CAPTIONS_FINAL,
                          detail::targets_matching_codes(
                              request.caption_targets,
                              detail::unresolved_codes_for_final_retry(request.caption_result, false),
                              PHASE_CAPTIONS_FINAL));
    }
    return plan;
}

// Compares the whole text after trimming, so a longer message that merely contains a stop phrase
// is not a stop.
bool is_user_stop_message(const QString& message) {
    QString text = casefold(strip(message));
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        // The blank is in this set because blanks can stand between the marks, as in "остановлено
        // пользователем ! …", which the first strip does not reach.
        if (c != u' ' && c != u'.' && c != u'!' && c != u'\u2026') break;
        --end;
    }
    text.truncate(end);
    static const QString stops[] = {
        QStringLiteral("перевод остановлен пользователем"),  // i18n:skip (matched, never shown)
        QStringLiteral("процесс остановлен пользователем"),  // i18n:skip
        QStringLiteral("общий процесс остановлен пользователем"),  // i18n:skip
        QStringLiteral("остановлено пользователем"),  // i18n:skip
    };
    return std::find(std::begin(stops), std::end(stops), text) != std::end(stops);
}

bool is_user_stop_message(const Json& message) {
    return is_user_stop_message(value_text(message, FalseText::Empty));
}

}  // namespace vorlenta
