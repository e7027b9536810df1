// The live status of a language row: its stored (scanned) state per side, the run's status words
// written into it, and the cell that the window's language table shows.

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/not_reached.h"
#include "core/studio/captions/caption_publish.h"
#include "core/studio/record_values.h"
#include "core/studio/catalog/translation_catalog.h"

namespace vorlenta {

namespace {

// The row keys of one side. `exists` and `text` hold the stored state, `status` and `message` what
// the run last reported; the sides share no key, so progress on captions leaves the metadata
// status as it was.
struct SideKeys {
    const char* exists;
    const char* text;
    const char* status;
    const char* message;
};

constexpr SideKeys kMetadataSide{"metadata_exists", "metadata_text", "metadata_runtime_status",
                                 "metadata_runtime_message"};
constexpr SideKeys kCaptionsSide{"captions_exists", "captions_text", "captions_runtime_status",
                                 "captions_runtime_message"};

// Any phase outside the metadata family, an unknown or empty id included, falls to the captions
// side. The reference is to a constant, so callers may keep it.
const SideKeys& side_of(const QString& phase) { return is_metadata_phase(phase) ? kMetadataSide : kCaptionsSide; }

// Trimmed and case-folded, so the status words it is compared with must be lower case.
QString run_status(const LanguageRow& row, const SideKeys& side) { return casefold(strip(field_text(row, side.status))); }

bool done_or_already(const QString& status) {
    return status == QLatin1String("done") || status == QLatin1String("already");
}

// A draft that was in Studio before the run is kept as it is ("already"): it is not a published track.
bool kept_draft(const QString& status, const QString& phase, const QString& message) {
    // The message is compared whole, so callers pass it already stripped.
    return status == QLatin1String("already") && is_caption_phase(phase) && message == QString::fromUtf8(studio::CAPTION_DRAFT_MESSAGE);
}

// A missing `row_present` counts as true.
bool row_present(const LanguageRow& row) {
    const Json& value = field(row, "row_present");
    return value.is_null() || value_truth(value);
}

// The cell texts are literals made at compile time; the shared constants are converted when used.
PhaseCell cell(const QString& text, const char* tone, const QString& tooltip = {}) {
    return {text, QString::fromLatin1(tone), tooltip};
}
PhaseCell cell(const char* text, const char* tone, const QString& tooltip = {}) {
    return cell(QString::fromUtf8(text), tone, tooltip);
}

}  // namespace

// A positive finding settles the matter before any doubt is looked at; the flags below only
// question a status that says "missing". A catalog conflict matters only while the row is not
// present.
bool phase_status_authoritative(const LanguageRow& row, const QString& phase) {
    if (field_truth(row, side_of(phase).exists)) return true;
    if (is_caption_phase(phase) && field_truth(row, "source_captions_pending")) return false;
    if (is_metadata_phase(phase) && field_truth(row, "metadata_status_unknown")) return false;
    if (!row_present(row) && !is_blank(field_text(row, "catalog_conflict"))) return false;
    return true;
}

bool phase_effective_exists(const LanguageRow& row, const QString& phase) {
    const SideKeys& side = side_of(phase);
    if (field_truth(row, side.exists)) return true;
    // The run's word counts only where the scan cannot tell. With status "done" and nothing
    // stored, a row flagged metadata_status_unknown gives true for a metadata phase; a present row
    // without that flag gives false.
    return done_or_already(run_status(row, side)) && !phase_status_authoritative(row, phase);
}

LanguageRow apply_live_progress_to_row(const LanguageRow& row, const LiveProgress& progress) {
    LanguageRow updated = row;
    apply_live_progress_in_place(updated, progress);
    return updated;
}

void apply_live_progress_in_place(LanguageRow& row, const LiveProgress& progress) {
    // Assigning by key needs a map; any other content of the row is discarded here.
    if (!row.is_object()) row = Json::object();
    const SideKeys& side = side_of(progress.phase);
    const QString status = casefold(strip(progress.status));
    // Both values are overwritten by each event, so a blank message wipes the previous one.
    row[side.status] = to_utf8(status);
    row[side.message] = to_utf8(strip(progress.message));
    // Only success changes the stored state: a failure leaves an earlier `exists` as it was. The
    // row of the original language gets the status and message but keeps its stored state.
    if (done_or_already(status) && !field_truth(row, "is_original")) {
        row[side.exists] = true;
        row[side.text] = kept_draft(status, progress.phase, strip(progress.message)) ? "Черновик в Studio" : "Опубликовано";
        // These two keys belong to the whole row, so success on one side also makes the row
        // present for the other and ends the offer to add it.
        row["row_present"] = true;
        row["available_to_add"] = false;
    }
}

// The first match decides, so the order matters. An empty or unknown run status passes all the
// tests on it and falls through to the stored state further down.
PhaseCell live_phase_cell(const LanguageRow& row, const QString& phase) {
    const SideKeys& side = side_of(phase);
    const QString status = run_status(row, side);
    const QString message = strip(field_text(row, side.message));

    if (status == QLatin1String("working")) return cell(QStringLiteral("В работе…"), TONE_WORKING, message);
    if (status == QLatin1String(RUN_STATUS_QUEUED)) return cell(QStringLiteral("В очереди"), TONE_NEUTRAL, message);
    // Must come before the next test, which also accepts "already" and would show the draft as
    // published.
    if (kept_draft(status, phase, message)) return cell(QStringLiteral("Черновик в Studio"), TONE_WARNING, message);
    if (done_or_already(status)) return cell(QStringLiteral("Опубликовано ✓"), TONE_SUCCESS, message);
    // A stop can arrive as its own status or as "failed" with a telling message. The tests below
    // for unconfirmed, cut-off and not-begun work follow the same pattern, so all of them have to
    // precede the plain "failed" test.
    if (status == QLatin1String("stopped") || (status == QLatin1String("failed") && is_user_stop_message(message))) {
        return cell(QStringLiteral("Остановлено"), TONE_WARNING, message);
    }
    if (status == QLatin1String("quality_blocked")) return cell(QStringLiteral("Не удалось качественно"), TONE_WARNING, message);
    if (status == QLatin1String("retry_pending")) return cell(QStringLiteral("Ждёт публикации"), TONE_WARNING, message);
    if (status == QLatin1String(browser::UNCONFIRMED_STATUS) ||
        (status == QLatin1String("failed") && is_unconfirmed_publication_message(message))) {
        return cell(QStringLiteral("Не подтверждено"), TONE_WARNING, message);
    }
    if (status == QLatin1String(CUT_OFF_STATUS) || (status == QLatin1String("failed") && is_cut_off_message(message))) {
        return cell(QStringLiteral("Прерван"), TONE_WARNING, message);
    }
    if (status == QLatin1String(NOT_REACHED_STATUS) ||
        (status == QLatin1String("failed") && is_not_reached_message(message))) {
        return cell(QStringLiteral("Не начат"), TONE_WARNING, message);
    }
    if (status == QLatin1String("failed")) return cell(QStringLiteral("Ошибка ✗"), TONE_ERROR, message);
    if (status == QLatin1String("unavailable")) return cell(QStringLiteral("Недоступно"), TONE_WARNING, message);

    if (field_truth(row, "is_original")) return cell(SOURCE_LANGUAGE_CELL_TEXT, TONE_NEUTRAL);
    if (field_truth(row, side.exists)) {
        const QString text = strip(field_text(row, side.text));
        // The stored text is shown as it is, such as the one apply_live_progress_in_place wrote;
        // the fixed word stands in when it is blank.
        return {text.isEmpty() ? QStringLiteral("Опубликовано") : text, QString::fromLatin1(TONE_SUCCESS), {}};
    }
    // Asked before the exclusion, so an excluded language also shows as waiting while the source
    // captions are pending.
    if (is_caption_phase(phase) && field_truth(row, "source_captions_pending")) {
        return cell(SOURCE_PENDING_CAPTIONS_TEXT, TONE_WARNING,
                    QStringLiteral("YouTube Studio ещё генерирует исходные автоматические субтитры; очередь "
                                   "субтитров подождёт их готовности автоматически."));
    }
    if (is_caption_phase(phase) && field_truth(row, "caption_translation_excluded")) {
        const QString reason = strip(field_text(row, "caption_translation_exclusion_reason"));
        // The row's own reason goes into the tooltip; the general one is used when that is blank.
        return cell(QStringLiteral("Исключён: нестабильно в YouTube Studio"), TONE_WARNING,
                    reason.isEmpty() ? QString::fromUtf8(CAPTION_EXCLUSION_REASON_RU) : reason);
    }
    // Both conditions are needed: a row that is present, or does not say whether it is, gets the
    // dash below.
    if (field_truth(row, "available_to_add") && !row_present(row)) {
        return cell(QStringLiteral("Можно добавить и перевести"), TONE_NEUTRAL);
    }
    return cell(QStringLiteral("—"), TONE_NEUTRAL);
}

}  // namespace vorlenta
