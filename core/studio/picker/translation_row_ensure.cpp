#include "core/studio/picker/translation_row_ensure.h"

#include "core/browser/browser_worker.h"
#include "core/browser/page_scripts.h"
#include "core/languages/language_registry.h"
#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/picker/picker_target.h"
#include "core/studio/record_values.h"
#include "core/studio/studio_controls.h"
#include "core/studio/page_readers/target_surface_probe.h"
#include "core/studio/picker/translation_picker.h"
#include "core/studio/page_readers/translation_rows_scan.h"
#include "core/studio/page_readers/translation_settle.h"
#include "playwright/playwright.h"

namespace vorlenta::studio {

namespace {

using RowResult = std::pair<std::optional<playwright::Locator>, QString>;

QString text_or(const Json& record, const char* key, const char* fallback) {
    const QString text = field_text(record, key);
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

// The row finder's last lookup of the language (or the caller's own, just before) met a row that
// names another language.
bool row_conflict_recorded(const StudioContext& context, const QString& code) {
    return context.run_memo->row_conflicts.contains(normalize_language_code(code));
}

RowResult row_conflict() { return RowResult{std::nullopt, QString::fromUtf8(ROW_STATUS_ROW_CONFLICT)}; }

Json stale_locator_result() {
    return Json{{"ok", false},
                {"reason", "picker-locator-stale"},
                {"error", to_utf8(browser::failure_type_name(std::current_exception()))}};
}

// The language being ensured, and what the picker said last time it did not find it.
struct RowEnsure {
    const StudioContext& context;
    const PagePtr& page;
    const QString& name;
    const QString& code;
    RowEnsureOptions options;
    Logger& log;
    Json last_negative = Json::object();
};

// One picker attempt (1 or 2 of 2) on an open dialog; `keep_open` once the choice opened a surface
// that the dialog's closing would dismiss.
struct PickerCycle {
    RowEnsure& ensure;
    int cycle;
    const playwright::Locator& dialog;
    bool keep_open = false;
};

Json click_target_or_stale(PickerCycle& attempt) {
    RowEnsure& e = attempt.ensure;
    try {
        return click_translation_picker_target(e.context, attempt.dialog, e.code, e.name);
    } catch (...) {
        return stale_locator_result();
    }
}

// A dialog without a scroller that is not simply the stale empty shell gets one more look once it is ready.
void rescan_picker_not_ready(PickerCycle& attempt, Json& result) {
    RowEnsure& e = attempt.ensure;
    const int cycle = attempt.cycle;
    const Json state = translation_picker_fast_state(e.context, e.page);
    const bool stale_empty = field_truth(state, "probe_ok") && field_truth(state, "shell_open") &&
                             integer_value(field(state, "structural_options")) == 0;
    VLOG_WARNING(e.log,
                 "METADATA PICKER NOT READY | language=%s | code=%s | cycle=%s/2 | reason=not_found_no_scroller | "
                 "stale_empty=%s | state=%s",
                 e.name, e.code, cycle, stale_empty, safe_payload(state));
    if (stale_empty) return;
    const Json ready = wait_translation_picker_recovery_ready(e.context, attempt.dialog, e.code, e.name, 1.25);
    VLOG_INFO(e.log, "METADATA PICKER RECOVERY RESCAN | language=%s | code=%s | cycle=%s/2 | state=%s", e.name, e.code, cycle,
              safe_payload(ready));
    if (automation_cancelled(e.context) || !field_truth(ready, "ready")) return;
    result = click_target_or_stale(attempt);
    VLOG_INFO(e.log, "TRANSLATION PICKER TARGET RESCAN | language=%s | code=%s | cycle=%s/2 | result=%s", e.name, e.code, cycle,
              safe_payload(result));
}

// The picker's answer to choosing the target language, after the recovery wait on the second attempt.
Json choose_target_in_picker(PickerCycle& attempt) {
    RowEnsure& e = attempt.ensure;
    const int cycle = attempt.cycle;
    if (cycle == 2) {
        const Json ready = wait_translation_picker_recovery_ready(e.context, attempt.dialog, e.code, e.name, 3.0);
        VLOG_INFO(e.log, "METADATA PICKER RECOVERY READY | language=%s | code=%s | cycle=%s/2 | state=%s", e.name, e.code, cycle,
                  safe_payload(ready));
    }
    Json result;
    try {
        result = click_translation_picker_target(e.context, attempt.dialog, e.code, e.name);
    } catch (...) {
        result = stale_locator_result();
        VLOG_WARNING(e.log, "TRANSLATION PICKER TARGET LOCATOR STALE | language=%s | code=%s | cycle=%s/2 | error=%s", e.name,
                     e.code, cycle, field_text(result, "error"));
    }
    VLOG_INFO(e.log, "TRANSLATION PICKER TARGET | language=%s | code=%s | cycle=%s/2 | result=%s", e.name, e.code, cycle,
              safe_payload(result));
    if (!field_truth(result, "ok") && field_text(result, "reason") == QLatin1String("not_found_no_scroller"))
        rescan_picker_not_ready(attempt, result);
    return result;
}

// After the second attempt missed: a retry later when a verified catalog says Studio offers the
// language, else the language confirmed unavailable.
RowResult verdict_after_second_miss(RowEnsure& e, const Json& result) {
    const auto [supported, origin] = verified_catalog_support_for_target(e.context, e.code, e.name);
    const QString reason = text_or(result, "reason", "unknown");
    VLOG_INFO(e.log,
              "METADATA PICKER SECONDARY SUPPORT CHECK | language=%s | code=%s | supported=%s | origin=%s | "
              "picker_reason=%s",
              e.name, e.code, supported, origin.isEmpty() ? QStringLiteral("none") : origin, reason);
    if (supported) {
        VLOG_WARNING(e.log, "METADATA PUBLICATION RETRY PENDING | language=%s | code=%s | support=%s | reason=%s", e.name, e.code,
                     origin, reason);
        return RowResult{std::nullopt, QString::fromLatin1(ROW_STATUS_RETRY_PREFIX) +
                                           QStringLiteral("Studio временно не инициализировала список языков (") +
                                           text_or(result, "reason", "not-found") +
                                           QStringLiteral("); перевод уже подготовлен и будет повторно опубликован без "
                                                          "нового AI-перевода.")};
    }
    VLOG_WARNING(e.log,
                 "METADATA UNAVAILABLE CONFIRMED | language=%s | code=%s | attempts=2 | "
                 "secondary=verified-catalog-miss | reason=%s",
                 e.name, e.code, reason);
    return RowResult{std::nullopt, QString::fromLatin1(ROW_STATUS_UNAVAILABLE_PREFIX) +
                                       QStringLiteral("Язык не найден после двух независимых попыток в свежем picker и "
                                                      "не подтверждён проверенным каталогом Studio.")};
}

// Studio says on the page that it is still making the video's source captions: until then it keeps
// rows from the table that the picker shows as added. Never raises.
bool source_captions_pending_on_page(const PagePtr& page) {
    try {
        const Json sample = translation_surface_sample(as_record(run_page_script(page, PAGE_SCRIPT_STUDIO_TRANSLATION_SURFACE)), 0);
        return field_truth(sample, "source_captions_pending");
    } catch (...) {
        return false;
    }
}

// The picker shows the language as added, yet the table read lacks its row: Studio may still be
// drawing its rows seconds apart. The table is read again, as the language scan does, the time
// starting over with every row that comes, until the row shows; a table still without it is told
// as incomplete, and the language left to a retry.
RowResult reread_table_for_taken_language(RowEnsure& e) {
    // Re-reads would not bring the row: Studio draws it once its source captions are made.
    if (source_captions_pending_on_page(e.page)) {
        VLOG_WARNING(e.log, "TRANSLATION TABLE HELD BY SOURCE CAPTIONS | language=%s | code=%s", e.name, e.code);
        return RowResult{std::nullopt, QString::fromLatin1(ROW_STATUS_RETRY_PREFIX) + QString::fromUtf8(ROW_STATUS_SOURCE_CAPTIONS_PENDING)};
    }
    TableRereadWindow window(e.context.time(), read_translation_row_count(e.context, e.page));
    while (window.open()) {
        if (automation_cancelled(e.context)) return RowResult{std::nullopt, QString::fromUtf8(ROW_STATUS_STOPPED)};
        e.context.pause(TABLE_CONFLICT_REREAD_PAUSE_SECONDS);
        if (!window.took_more(read_translation_row_count(e.context, e.page))) continue;
        if (std::optional<playwright::Locator> row = find_language_row(e.context, e.page, e.name, e.code)) {
            VLOG_INFO(e.log, "TRANSLATION TABLE REREAD FOR TAKEN LANGUAGE | language=%s | code=%s | rows=%s | samples=%s", e.name,
                      e.code, window.rows(), safe_payload(window.samples()));
            return RowResult{row, QStringLiteral("recovered-existing-row")};
        }
        if (row_conflict_recorded(e.context, e.code)) return row_conflict();
    }
    VLOG_WARNING(e.log, "TRANSLATION TABLE INCOMPLETE | language=%s | code=%s | rows=%s | samples=%s", e.name, e.code, window.rows(),
                 safe_payload(window.samples()));
    return RowResult{std::nullopt, QString::fromLatin1(ROW_STATUS_RETRY_PREFIX) + QString::fromUtf8(ROW_STATUS_TABLE_INCOMPLETE)};
}

// The picker did not find the language: the row may have appeared all the same; else the first
// attempt leaves it to the second (no outcome), and the second settles it.
std::optional<RowResult> after_negative_choice(PickerCycle& attempt, const Json& result) {
    RowEnsure& e = attempt.ensure;
    e.last_negative = result;
    if (std::optional<playwright::Locator> row = find_language_row(e.context, e.page, e.name, e.code)) {
        VLOG_INFO(e.log, "METADATA PICKER RECOVERED | language=%s | code=%s | path=row-appeared-after-negative", e.name, e.code);
        return RowResult{row, QStringLiteral("recovered-existing-row")};
    }
    if (row_conflict_recorded(e.context, e.code)) return row_conflict();
    if (field_text(result, "reason") == QLatin1String("structural_target_disabled")) return reread_table_for_taken_language(e);
    if (attempt.cycle == 1) {
        VLOG_WARNING(e.log,
                     "METADATA PICKER RECOVERY ATTEMPT | language=%s | code=%s | cycle=2/2 | "
                     "path=fresh-picker+structural-code | first_reason=%s",
                     e.name, e.code, text_or(result, "reason", "unknown"));
        return std::nullopt;
    }
    return verdict_after_second_miss(e, result);
}

// The full probe through locators: the editor or the language dialog (both kept open), or the new row.
std::optional<RowResult> full_surface_probe(PickerCycle& attempt, const char* probe_name) {
    RowEnsure& e = attempt.ensure;
    const TargetSurface found = probe_translation_target_surface(e.context, e.page, e.name, e.code);
    if (found.surface == QLatin1String("metadata-editor")) {
        attempt.keep_open = true;
        VLOG_INFO(e.log, "TRANSLATION TARGET READY | language=%s | code=%s | surface=metadata-editor | probe=%s", e.name, e.code,
                  QString::fromLatin1(probe_name));
        return RowResult{std::nullopt, QStringLiteral("editor-open")};
    }
    if (found.surface == QLatin1String("language-dialog")) {
        attempt.keep_open = true;
        VLOG_INFO(e.log, "TRANSLATION TARGET READY | language=%s | code=%s | surface=language-dialog | probe=%s", e.name, e.code,
                  QString::fromLatin1(probe_name));
        return RowResult{std::nullopt, QStringLiteral("details-open")};
    }
    if (found.surface == QLatin1String("row") && found.element) {
        VLOG_INFO(e.log, "TRANSLATION ROW ADDED | language=%s | code=%s | path=%s", e.name, e.code, QString::fromLatin1(probe_name));
        return RowResult{found.element, QStringLiteral("added-immediately")};
    }
    return std::nullopt;
}

// The watch's clock: when the next full probe is due, and whether the optional confirm was tried.
struct TransitionWatch {
    double next_full = 0.0;
    bool confirm_attempted = false;
};

void click_optional_confirm(PickerCycle& attempt, TransitionWatch& watch) {
    RowEnsure& e = attempt.ensure;
    watch.confirm_attempted = true;
    if (click_translation_picker_confirm(e.context, attempt.dialog))
        VLOG_INFO(e.log, "TRANSLATION PICKER OPTIONAL CONFIRM CLICKED | language=%s | code=%s", e.name, e.code);
}

// One look of the locator-only watch, then its pause.
std::optional<RowResult> legacy_watch_step(PickerCycle& attempt, TransitionWatch& watch) {
    RowEnsure& e = attempt.ensure;
    if (std::optional<RowResult> outcome = full_surface_probe(attempt, "caption-legacy-fast")) return outcome;
    if (!watch.confirm_attempted && visible_translation_picker_dialog(e.page)) click_optional_confirm(attempt, watch);
    e.context.pause(ROW_LEGACY_WATCH_PERIOD_SECONDS);
    return std::nullopt;
}

// One look of the fast watch (the page script's probe, the full probe when it failed or is due),
// then its pause.
std::optional<RowResult> fast_watch_step(PickerCycle& attempt, TransitionWatch& watch) {
    RowEnsure& e = attempt.ensure;
    const Json fast = probe_translation_target_surface_fast(e.context, e.page, e.name, e.code);
    const QString surface = text_or(fast, "surface", "none");
    if (surface == QLatin1String("metadata-editor")) {
        attempt.keep_open = true;
        VLOG_INFO(e.log, "TRANSLATION TARGET READY | language=%s | code=%s | surface=metadata-editor | probe=fast", e.name, e.code);
        return RowResult{std::nullopt, QStringLiteral("editor-open")};
    }
    if (surface == QLatin1String("language-dialog")) {
        attempt.keep_open = true;
        VLOG_INFO(e.log, "TRANSLATION TARGET READY | language=%s | code=%s | surface=language-dialog | probe=fast", e.name, e.code);
        return RowResult{std::nullopt, QStringLiteral("details-open")};
    }
    if (surface == QLatin1String("row")) {
        if (std::optional<playwright::Locator> row = find_language_row(e.context, e.page, e.name, e.code)) {
            VLOG_INFO(e.log, "TRANSLATION ROW ADDED | language=%s | code=%s | path=fast-probe", e.name, e.code);
            return RowResult{row, QStringLiteral("added-immediately")};
        }
    }
    const double now = e.context.time().monotonic();
    if (!field_truth(fast, "probe_ok") || now >= watch.next_full) {
        watch.next_full = now + 1.0;
        if (std::optional<RowResult> outcome = full_surface_probe(attempt, "legacy-fallback")) return outcome;
    }
    if (!watch.confirm_attempted && field_truth(translation_picker_fast_state(e.context, e.page), "ready"))
        click_optional_confirm(attempt, watch);
    e.context.pause(ROW_FAST_WATCH_PERIOD_SECONDS);
    return std::nullopt;
}

// No surface answered within the watch: a snapshot, then the page reloaded and the row looked for once more.
RowResult reload_and_find_row(RowEnsure& e) {
    capture_translation_target_snapshot(
        e.context, e.page, e.code, e.name, QStringLiteral("picker_transition_timeout"),
        QStringLiteral("После выбора языка не подтверждены ни окно языка, ни редактор, ни новая строка."));  // i18n:skip (support snapshot)
    try {
        // The pick may have added a row that the count known so far leaves out: the reloaded table
        // holds for the whole hold time, and its read sets the count again.
        forget_translation_row_count(e.context, e.page);
        playwright::NavigateOptions reload;
        reload.wait_until = playwright::LoadState::DomContentLoaded;
        reload.timeout_ms = 90000;
        e.page->reload(reload);
        wait_translation_rows(e.context, e.page, 60000);
        if (std::optional<playwright::Locator> row = find_language_row(e.context, e.page, e.name, e.code))
            return RowResult{row, QStringLiteral("added-after-reload")};
        if (row_conflict_recorded(e.context, e.code)) return row_conflict();
    } catch (...) {
        VLOG_EXCEPTION(e.log, LogLevel::Debug, current_trace(), "TRANSLATION ROW VERIFY RELOAD FAILED");
    }
    return RowResult{std::nullopt, QString::fromUtf8(ROW_STATUS_NOT_SHOWN)};
}

// The picker took the choice: which surface answers it, within the watch's time.
RowResult watch_row_transition(PickerCycle& attempt, const Json& result) {
    RowEnsure& e = attempt.ensure;
    if (attempt.cycle == 2 || !e.last_negative.empty())
        VLOG_INFO(e.log, "METADATA PICKER RECOVERED | language=%s | code=%s | cycle=%s/2 | path=%s", e.name, e.code, attempt.cycle,
                  text_or(result, "path", "dom/name/scroll"));
    Clock& clock = e.context.time();
    const double start = clock.monotonic();
    const double deadline = start + ROW_TRANSITION_WATCH_SECONDS;
    TransitionWatch watch{start + 1.2};
    while (clock.monotonic() < deadline) {
        if (automation_cancelled(e.context)) return RowResult{std::nullopt, QString::fromUtf8(ROW_STATUS_STOPPED)};
        std::optional<RowResult> outcome =
            e.options.fast_transition_probe ? fast_watch_step(attempt, watch) : legacy_watch_step(attempt, watch);
        if (outcome) return *outcome;
    }
    return reload_and_find_row(e);
}

std::optional<RowResult> run_picker_cycle(PickerCycle& attempt) {
    const Json result = choose_target_in_picker(attempt);
    if (!field_truth(result, "ok")) return after_negative_choice(attempt, result);
    return watch_row_transition(attempt, result);
}

// The outcomes after which the table holds one row more than before the pick. After a reload the
// table's own read counted the row already.
bool adds_a_row(const RowResult& outcome) {
    static const QStringList adding{QStringLiteral("added-immediately"), QStringLiteral("editor-open"),
                                    QStringLiteral("details-open"), QStringLiteral("recovered-existing-row")};
    return adding.contains(outcome.second);
}

// The cycle's picker closed unless the choice opened a surface; after the first, closed for sure.
void close_picker_after_cycle(PickerCycle& attempt) {
    if (attempt.keep_open) return;
    RowEnsure& e = attempt.ensure;
    close_translation_picker(e.context, e.page, attempt.dialog);
    if (attempt.cycle == 1) ensure_translation_picker_closed(e.context, e.page);
}

}  // namespace

std::pair<std::optional<playwright::Locator>, QString> ensure_translation_row(const StudioContext& context,
                                                                             const PagePtr& page,
                                                                             const QString& language_code,
                                                                             const QString& language_name,
                                                                             RowEnsureOptions options) {
    RowEnsure ensure{context, page, language_name, language_code, options, context.log_to()};
    if (!options.known_row_absent) {
        if (std::optional<playwright::Locator> row = find_language_row(context, page, language_name, language_code))
            return {row, QStringLiteral("existing")};
    }
    // A caller that knows the row absent looked for it just before: its lookup's conflict stands.
    if (row_conflict_recorded(context, language_code)) return row_conflict();
    for (int cycle = 1; cycle <= 2; ++cycle) {
        if (automation_cancelled(context)) return {std::nullopt, QString::fromUtf8(ROW_STATUS_STOPPED)};
        bool list_unfilled = false;
        const std::optional<playwright::Locator> dialog = open_translation_picker(context, page, &list_unfilled);
        if (!dialog && list_unfilled) return {std::nullopt, QString::fromUtf8(ROW_STATUS_PICKER_UNFILLED)};
        if (!dialog) {
            VLOG_WARNING(ensure.log, "METADATA PICKER RECOVERY ATTEMPT | language=%s | code=%s | cycle=%s/2 | result=picker-not-open",
                         language_name, language_code, cycle);
            if (cycle == 1) {
                context.pause(0.45);
                continue;
            }
            return {std::nullopt, QString::fromUtf8(ROW_STATUS_PICKER_MISSING)};
        }
        PickerCycle attempt{ensure, cycle, *dialog};
        std::optional<RowResult> outcome;
        try {
            outcome = run_picker_cycle(attempt);
        } catch (...) {
            close_picker_after_cycle(attempt);
            throw;
        }
        close_picker_after_cycle(attempt);
        if (outcome && adds_a_row(*outcome)) note_translation_row_added(context, page);
        if (outcome) return *outcome;
    }
    return {std::nullopt, QString::fromUtf8(ROW_STATUS_PICKER_MISSING)};
}

}  // namespace vorlenta::studio
