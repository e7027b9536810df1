/*
 * Turns the phase results of a run into its closing summary: the merged metadata and caption
 * results, the lines to show and a failure flag. Results are taken in plan order, merged by kind,
 * and then completed with the languages that were held back or left out before the run. Two
 * helpers work on the phase results themselves: one files held languages with a phase's result,
 * the other corrects unconfirmed languages after their rows were read. The lines are kept as
 * phrases with values, so the same summary can be put into Russian or into the interface language.
 */
#include "core/runs/run_summary.h"

#include <QSet>

#include <algorithm>

#include <initializer_list>

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/runs/automation_workflow_internal.h"
#include "core/runs/not_reached.h"
#include "core/runs/unconfirmed_publication.h"
#include "core/studio/record_values.h"

namespace vorlenta {

namespace {

// A bucket is either a list of codes or a map from code to message, and both count by their
// entries. A missing bucket or a value of another type counts as 0.
int bucket_size(const Json& result, const char* key) {
    if (!result.is_object()) return 0;
    const auto found = result.find(key);
    if (found == result.end()) return 0;
    if (found->is_array() || found->is_object()) return static_cast<int>(found->size());
    return 0;
}

// Adds up entries, not distinct languages: two codes in "done" and one in "failed" give 3, and a
// code named by two buckets counts twice.
int processed(const Json& result, std::initializer_list<const char*> buckets) {
    int count = 0;
    for (const char* bucket : buckets) count += bucket_size(result, bucket);
    return count;
}

QString phase_of(const Json& result) {
    return result.is_object() && result.contains("phase") ? browser::json_text_value(result.at("phase")) : QString();
}

bool any_bucket(const Json& result, std::initializer_list<const char*> buckets) {
    for (const char* bucket : buckets) {
        if (bucket_size(result, bucket) > 0) return true;
    }
    return false;
}

// The case-folded codes that any bucket of the result names.
QSet<QString> named_codes(const Json& combined) {
    static const char* const kBuckets[] = {"done",   "already", "unavailable", "quality_blocked", "publication_retry_pending",
                                           "studio_deferred", "failed", "stopped", "excluded"};
    QSet<QString> named;
    for (const char* bucket : kBuckets) {
        const auto found = combined.find(bucket);
        if (found == combined.end() || (!found->is_array() && !found->is_object())) continue;
        detail::for_each_bucket_entry(*found, [&named](const Json& code, const Json&) {
            named.insert(casefold(browser::json_text_value(code)));
        });
    }
    return named;
}

// An absent key is created as null by the index operator and then replaced by `empty`; a member of
// another type loses its content the same way. Use the reference at once, since adding another key
// to `combined` may move it.
Json& member_of_type(Json& combined, const char* key, Json empty) {
    Json& member = combined[key];
    if (member.type() != empty.type()) member = std::move(empty);
    return member;
}

// Adds each held code that none of the result's buckets names to its "already" (a list), and each
// left-out one to its "unavailable" (a list) or "excluded" (a map to the reason).
void add_held(Json& combined, const QStringList& held, const LeftOutLanguages& left_out) {
    // The set grows as codes are added, so the order of the steps is a ranking: the result's own
    // buckets win, then held, then unavailable, then excluded. With "de" under "failed", a held
    // "DE" folds to the same key and is not added to "already".
    QSet<QString> named = named_codes(combined);
    // Refuses empty codes and codes seen before, and records the accepted ones, so a repeat within
    // one list is filed once.
    const auto unnamed = [&named](const QString& code) {
        const QString key = casefold(code);
        if (key.isEmpty() || named.contains(key)) return false;
        named.insert(key);
        return true;
    };
    for (const QString& code : held) {
        if (unnamed(code)) member_of_type(combined, "already", Json::array()).push_back(to_utf8(code));
    }
    for (const QString& code : left_out.unavailable) {
        if (unnamed(code)) member_of_type(combined, "unavailable", Json::array()).push_back(to_utf8(code));
    }
    // Only an object has codes as its keys; iterating an array here would file its indexes as
    // languages.
    if (!left_out.excluded.is_object()) return;
    for (const auto& [code, reason] : left_out.excluded.items()) {
        if (unnamed(from_utf8(code))) member_of_type(combined, "excluded", Json::object())[code] = reason;
    }
}

i18n::Phrase phase_line(const Json& result) {
    const PhaseResultLine line = phase_result_line(result);
    return {line.source_template, line.values};
}

i18n::Phrase counted_line(const char* source_template, int count) {
    return {QString::fromUtf8(source_template), {{QStringLiteral("n"), count}}};
}

// Russian texts as one list, each shown in the interface language and joined by that language's
// own separator.
QVariant listed(const QStringList& items) {
    // `value(0)` gives an empty text for an empty list instead of reading out of range. The
    // phrases then nest to the left: three items a, b, c become ((a, b), c), so the separator is
    // translated at each joint.
    QVariant list = i18n::phrase(items.value(0), {});
    for (qsizetype i = 1; i < items.size(); ++i) {
        list = i18n::phrase(QStringLiteral("{items}, {item}"),
                            {{QStringLiteral("items"), list}, {QStringLiteral("item"), i18n::phrase(items[i], {})}});
    }
    return list;
}

// Left-out languages were filed by `add_held` and would count under "unavailable", so they are
// taken out of a copy first; the summary's result itself keeps them.
bool has_failures(const Json& result, const LeftOutLanguages& left_out, std::initializer_list<const char*> buckets) {
    return any_bucket(left_out.empty() ? result : without_left_out(result, left_out), buckets);
}

}  // namespace

// Two lines with a space between become the template "{line1} {line2}", with the line phrases as
// its values. The separator passes through `literal_template` so that braces in it are not read as
// placeholders.
i18n::Phrase RunSummary::joined(const QString& separator) const {
    i18n::Phrase whole;
    QStringList places;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QString key = QStringLiteral("line") + QString::number(i + 1);
        places << QLatin1Char('{') + key + QLatin1Char('}');
        whole.values.insert(key, QVariant::fromValue(lines[i]));
    }
    whole.source_template = places.join(i18n::literal_template(separator));
    return whole;
}

// Fixed to the source language whatever the interface uses; the plain text, the one-line form and
// the log line are built from it.
QStringList RunSummary::source_lines() const {
    QStringList texts;
    for (const i18n::Phrase& line : lines) texts << i18n::trf_for(line.source_template, line.values, QString::fromLatin1(i18n::SOURCE_LANGUAGE));
    return texts;
}

QString RunSummary::text() const { return source_lines().join(QLatin1Char('\n')); }

QString RunSummary::one_line() const { return source_lines().join(QLatin1Char(' ')); }

QString RunSummary::log_line() const { return source_lines().join(QStringLiteral(" | ")); }

// Unlike the forms above, this one follows the interface language, and the nested line phrases are
// translated with it.
QString RunSummary::shown(const QString& separator) const {
    const i18n::Phrase whole = joined(separator);
    return i18n::trf(whole.source_template, whole.values);
}

// Languages under "excluded" are not counted, although `named_codes` does look at that bucket.
int metadata_processed_count(const Json& result) {
    return processed(result, {"done", "already", "unavailable", "quality_blocked", "publication_retry_pending",
                              "studio_deferred", "failed", "stopped"});
}

int caption_processed_count(const Json& result) {
    return processed(result, {"done", "already", "unavailable", "failed", "stopped"});
}

// Compares whole messages with four fixed texts, so a message with anything added to one of them
// does not match. Entries whose message is not a string are passed over.
bool lost_its_browser(const Json& result) {
    bool lost = false;
    if (!result.is_object() || !result.contains("failed")) return false;
    detail::for_each_bucket_entry(result.at("failed"), [&lost](const Json&, const Json& message) {
        if (!message.is_string()) return;
        const QString text = browser::json_text_value(message);
        if (text == browser::BROWSER_GONE_STEP_TEXT || text == browser::BROWSER_GONE_UNCONFIRMED_TEXT ||
            text == BROWSER_GONE_NOT_REACHED_TEXT || text == BROWSER_GONE_CUT_OFF_TEXT)
            lost = true;
    });
    return lost;
}

// Empty when the result has no "disk_full" text, which callers read as "the disk was not full".
QString full_disk_text(const Json& result) {
    if (!result.is_object() || !result.contains("disk_full") || !result.at("disk_full").is_string()) return {};
    return browser::json_text_value(result.at("disk_full"));
}

// The plan's order decides, not that of `results`. A phase without an entry is skipped, so the
// returned list can be shorter than the plan and its positions do not match the plan's.
std::vector<Json> run_phase_results(const AutomationPlan& phases, const Json& results) {
    std::vector<Json> found;
    if (!results.is_object()) return found;
    for (const AutomationPhasePlan& phase : phases) {
        const auto entry = results.find(phase.phase().toStdString());
        if (entry != results.end()) found.push_back(*entry);
    }
    return found;
}

// Files the held languages with the first planned phase of their kind and returns other results
// unchanged. In a plan with two metadata phases the second one's result gets none, so the
// languages are not repeated from phase to phase.
Json with_held_languages(const Json& result, const AutomationPlan& phases, const HeldLanguages& held) {
    const QString phase = phase_of(result);
    const bool metadata = is_metadata_phase(phase);
    if (!metadata && !is_caption_phase(phase)) return result;
    const auto first = std::find_if(phases.begin(), phases.end(), [metadata](const AutomationPhasePlan& plan) {
        return metadata ? is_metadata_phase(plan.phase()) : is_caption_phase(plan.phase());
    });
    if (first == phases.end() || first->phase() != phase) return result;
    Json filed = result;
    // Makes "already" a list even when no language is held.
    member_of_type(filed, "already", Json::array());
    add_held(filed, metadata ? held.metadata : held.captions, metadata ? held.metadata_left_out : held.captions_left_out);
    return filed;
}

Json without_left_out(const Json& combined, const LeftOutLanguages& left_out) {
    Json kept = combined;
    if (!kept.is_object()) return kept;
    for (const QString& code : left_out.unavailable) detail::clear_code_from_combined(kept, to_utf8(code));
    if (left_out.excluded.is_object()) {
        for (const auto& [code, reason] : left_out.excluded.items()) detail::clear_code_from_combined(kept, code);
    }
    return kept;
}

// Moves languages whose publication was unconfirmed to what their rows showed. With "de" under
// "failed" and a row read as "done", "de" leaves "failed" and joins the "done" list; a "cut_off"
// row stays under "failed" with the cut-off text. The returned pairs name just the languages that
// were changed.
std::vector<std::pair<QString, QString>> apply_rows_read(Json& results, const Json& outcome) {
    std::vector<std::pair<QString, QString>> changed;
    const Json& languages = field(outcome, "languages");
    if (!results.is_object() || !languages.is_array()) return changed;
    for (const Json& language : languages) {
        const std::string code = to_utf8(field_text(language, "code"));
        const QString status = field_text(language, "status");
        const bool done = status == QLatin1String("done");
        const bool stopped = status == QLatin1String("stopped");
        const bool cut_off = status == QLatin1String(CUT_OFF_STATUS);
        // A status other than these three settles nothing, so the language keeps its entry.
        if (code.empty() || (!done && !stopped && !cut_off)) continue;
        for (auto item : results.items()) {
            Json& result = item.value();
            if (!is_metadata_phase(from_utf8(item.key())) || !result.is_object() || !result.contains("failed")) continue;
            Json& failed = result["failed"];
            // The code must match the map's key exactly, without case folding. Messages other than
            // an unconfirmed publication stay as they are, so a real error is not overwritten by a
            // row's status.
            const auto entry = failed.is_object() ? failed.find(code) : failed.end();
            if (!failed.is_object() || entry == failed.end() || !entry->is_string() ||
                !is_unconfirmed_publication_text(from_utf8(entry->get<std::string>())))
                continue;
            // The erase comes first because `failed` points into `result`, and adding a "done" or
            // "stopped" key there may move its members.
            if (done || stopped) {
                failed.erase(code);
                member_of_type(result, done ? "done" : "stopped", Json::array()).push_back(code);
            } else {
                *entry = to_utf8(BROWSER_GONE_CUT_OFF_TEXT);
            }
            changed.emplace_back(from_utf8(code), status);
            // One change per language: the first metadata phase with a matching entry takes it,
            // and later phases are not searched.
            break;
        }
    }
    return changed;
}

// Works in plan order: the headline, then the metadata lines, the caption lines and, for a run
// that ended early, the phases without a result. A cancelled run is reported as such even if a
// phase also lost the browser or met a full disk.
RunSummary build_run_summary(const AutomationPlan& phases, const Json& results, bool cancelled,
                             const HeldLanguages& held) {
    RunSummary summary;
    summary.phase_results = run_phase_results(phases, results);
    std::vector<Json> metadata_results;
    std::vector<Json> caption_results;
    QStringList result_phases;
    for (const Json& result : summary.phase_results) {
        const QString phase = phase_of(result);
        result_phases << phase;
        if (is_metadata_phase(phase)) metadata_results.push_back(result);
        if (is_caption_phase(phase)) caption_results.push_back(result);
    }
    // The pointer refers into the given list, which is complete by now and does not change while
    // the pointer is in use.
    const auto first_with = [](const std::vector<Json>& list, const char* phase) -> const Json* {
        for (const Json& result : list) {
            if (phase_of(result) == QLatin1String(phase)) return &result;
        }
        return nullptr;
    };

    // A phase that lost the service browser, or met a full disk, ended the run before its plan did.
    const bool browser_lost = !cancelled && std::any_of(summary.phase_results.begin(), summary.phase_results.end(),
                                                        [](const Json& result) { return lost_its_browser(result); });
    QString disk_full;
    for (const Json& result : summary.phase_results) {
        // The first phase in plan order that reports a full disk supplies the headline; later
        // texts are ignored.
        if (!cancelled && disk_full.isEmpty()) disk_full = full_disk_text(result);
    }
    std::vector<i18n::Phrase>& lines = summary.lines;
    lines.push_back({cancelled             ? QStringLiteral("Общий процесс остановлен пользователем.")
                     : !disk_full.isEmpty() ? i18n::literal_template(disk_full)  // its folder's braces are its own
                     : browser_lost        ? QStringLiteral("Общий процесс прерван: служебный браузер закрыт или неожиданно остановился.")
                                           : QStringLiteral("Общий процесс локализации завершён."),
                     {}});
    // Held or left-out languages are enough for this part: a run that started no metadata phase
    // still tells what was already done.
    if (!metadata_results.empty() || !held.metadata.isEmpty() || !held.metadata_left_out.empty()) {
        summary.metadata_result = combine_metadata_phase_results(metadata_results);
        // Comes after the merge, so a language that a phase dealt with keeps that outcome, and one
        // already filed as held is not added again.
        add_held(summary.metadata_result, held.metadata, held.metadata_left_out);
        lines.push_back(phase_line(summary.metadata_result));
        if (first_with(metadata_results, PHASE_METADATA_CATCHUP)) {
            // Sums the catch-up results alone; the figure counts bucket entries, failed and
            // stopped ones included, not just finished languages.
            int count = 0;
            for (const Json& result : metadata_results) {
                if (phase_of(result) == QLatin1String(PHASE_METADATA_CATCHUP)) count += metadata_processed_count(result);
            }
            lines.push_back(counted_line(
                "Отложенный второй проход метаданных: обработано {n} языков после появления строк YouTube Studio.", count));
        }
        if (const Json* retry = first_with(metadata_results, PHASE_METADATA_FINAL)) {
            lines.push_back(counted_line("Финальная повторная попытка метаданных: обработано {n} незакрытых языков.",
                                         metadata_processed_count(*retry)));
        }
    }
    if (!caption_results.empty() || !held.captions.isEmpty() || !held.captions_left_out.empty()) {
        summary.caption_result = combine_caption_phase_results(caption_results);
        add_held(summary.caption_result, held.captions, held.captions_left_out);
        lines.push_back(phase_line(summary.caption_result));
        if (const Json* retry = first_with(caption_results, PHASE_CAPTIONS_FINAL)) {
            lines.push_back(counted_line("Финальная повторная попытка субтитров: обработано {n} незакрытых языков.",
                                         caption_processed_count(*retry)));
        }
    }
    // A run that reached its end does not list phases without a result. In the other cases a
    // planned phase counts as not started when no result carries its name in "phase".
    if (cancelled || browser_lost || !disk_full.isEmpty()) {
        QStringList missing;
        for (const AutomationPhasePlan& phase : phases) {
            if (!result_phases.contains(phase.phase())) missing << phase.label();
        }
        if (!missing.isEmpty()) {
            lines.push_back({QStringLiteral("Не запущены этапы: {phases}."), {{QStringLiteral("phases"), listed(missing)}}});
        }
    }

    // "stopped" is in neither list, so languages the user stopped do not make a run a failed one.
    // The blocked, retry-pending and deferred buckets are examined for metadata alone.
    summary.has_failures =
        has_failures(summary.metadata_result, held.metadata_left_out,
                     {"failed", "unavailable", "quality_blocked", "publication_retry_pending", "studio_deferred"}) ||
        has_failures(summary.caption_result, held.captions_left_out, {"failed", "unavailable"});
    return summary;
}

}  // namespace vorlenta
