/*
 * Derives the text, tone and tooltip of the captions and metadata status cells of a language row,
 * and keeps those cells current in the languages table. The free functions work from the row data
 * alone, while the ScanController methods write to the table and to the shared translation_rows. A
 * row's index in translation_rows is also its table row, so both must stay in the same order.
 * Progress is written into the row data first and the cells are then drawn from it. Each cell
 * drawn here also keeps its untranslated text, from which it is translated again when the
 * interface language changes.
 */
#include "gui/main_window/scan/language_status_cells.h"

#include <QCheckBox>
#include <QSet>
#include <QTableWidget>

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/i18n/i18n.h"
#include "core/languages/language_exclusions.h"
#include "core/languages/language_registry.h"
#include "core/runs/not_reached.h"
#include "core/settings/settings.h"
#include "core/studio/record_values.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/scan/language_table.h"
#include "gui/main_window/scan/runtime_annotations.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/scan/scan_verdict.h"

namespace vorlenta {

namespace {

// The runtime statuses an earlier run leaves on a row that a new run takes up again.
const QSet<QString> STALE_RUNTIME_STATUSES{QStringLiteral("unavailable"), QStringLiteral("failed"), QStringLiteral("stopped"),
                                           QStringLiteral("quality_blocked"), QStringLiteral("retry_pending"),
                                           QString::fromLatin1(browser::UNCONFIRMED_STATUS),
                                           QString::fromLatin1(NOT_REACHED_STATUS)};

}  // namespace

namespace {

// Shared by the default texts and scan_phase_cell, so an excluded language reads the same
// whichever of them fills the cell.
const char* const kExcludedText = "Исключён: нестабильно в YouTube Studio";
const char* const kVirtualText = "Можно добавить и перевести";

// Stored text wins even when exists is false; the flag only chooses the placeholder for an empty
// text.
QString default_text_of(const QString& text, bool exists) {
    if (!text.isEmpty()) return text;
    return exists ? QStringLiteral("Готово") : QStringLiteral("—");
}

}  // namespace

std::pair<QString, QString> scan_default_texts(const Json& raw, bool source_captions_pending) {
    return scan_row_default_texts(read_scan_row(raw), source_captions_pending);
}

// Returns the captions text first and the metadata text second. The first three checks settle the
// whole row and return at once, so an original language that is also excluded shows as original.
// After them the two sides are decided separately: a virtual row without captions, whose source
// captions are pending, gets the waiting text for captions and the "can be added" text for
// metadata.
std::pair<QString, QString> scan_row_default_texts(const ScanRow& row, bool source_captions_pending) {
    QString captions = default_text_of(row.captions_text, row.captions_exists);
    QString metadata = default_text_of(row.metadata_text, row.metadata_exists);
    if (row.is_original) return {QStringLiteral("Исходный язык"), QStringLiteral("Исходный язык")};
    if (row.excluded) return {QString::fromUtf8(kExcludedText), QString::fromUtf8(kExcludedText)};
    if (row.unavailable) {
        const QString reason = row.unavailable_reason.isEmpty()
                                   ? QStringLiteral("язык отсутствует в текущем каталоге Studio")
                                   : row.unavailable_reason;
        // Only the missing side is overwritten. With captions present but without text, and no
        // metadata, the pair is "Готово" and "Недоступно: " plus the reason.
        if (!row.captions_exists) captions = QStringLiteral("Недоступно: ") + reason;
        if (!row.metadata_exists) metadata = QStringLiteral("Недоступно: ") + reason;
        return {captions, metadata};
    }
    // Exclusion is tested before waiting, and waiting before virtual, so the strongest obstacle is
    // the one shown. The first two apply only while no captions exist, which keeps the text of
    // existing captions.
    if (row.caption_excluded && !row.captions_exists) {
        captions = QString::fromUtf8(kExcludedText);
    } else if (source_captions_pending && !row.captions_exists) {
        captions = QStringLiteral("Ожидание: YouTube создаёт исходные субтитры");
    } else if (row.is_virtual) {
        captions = QString::fromUtf8(kVirtualText);
    }
    // An unknown status replaces even a stored metadata text, and it takes precedence over the
    // virtual text.
    if (row.metadata_status_unknown) {
        metadata = row.hidden_while_source_pending ? QStringLiteral("Отложено: программа вернётся к языку автоматически")
                                                   : QStringLiteral("Ожидание: статус временно скрыт YouTube");
    } else if (row.is_virtual) {
        metadata = QString::fromUtf8(kVirtualText);
    }
    return {captions, metadata};
}

// Any phase other than PHASE_METADATA is treated as captions. The checks run from strongest to
// weakest and the first match returns: exclusion, unavailability, the outcome of a run, then what
// the scan found. default_text is used only where the row itself does not dictate the wording.
PhaseCell scan_phase_cell(const Json& row, const QString& phase, const QString& default_text) {
    const bool metadata = phase == QLatin1String(PHASE_METADATA);
    const bool exists = field_truth(row, metadata ? "metadata_exists" : "captions_exists");
    // Trimming and case folding let a value such as " Done " match the lowercase names compared
    // below.
    const QString status = casefold(strip(field_text(row, metadata ? "metadata_runtime_status" : "captions_runtime_status")));
    if (field_truth(row, "translation_excluded")) {
        // The presence of the key decides, not its content: a key with an empty string gives an
        // empty tooltip, and the built-in reason appears only when the key is absent.
        const bool has_reason = row.is_object() && row.contains("translation_exclusion_reason");
        return {QString::fromUtf8(kExcludedText), QStringLiteral("disabled"),
                has_reason ? strip(field_text(row, "translation_exclusion_reason")) : QString::fromUtf8(EXCLUSION_REASON_RU)};
    }
    // Something that already exists is not hidden by unavailability; such a row goes on to the
    // later checks.
    if (field_truth(row, "automation_unavailable") && !exists) {
        return {default_text.isEmpty() ? QStringLiteral("Недоступно") : default_text, QStringLiteral("warning"),
                strip(field_text(row, "automation_unavailable_reason"))};
    }
    // These statuses are drawn by live_phase_cell, the same function that draws progress during a
    // run. Any other status, including an empty one, falls through to the scan data below.
    if (status == QLatin1String("done") || status == QLatin1String("already") || status == QLatin1String("failed") ||
        status == QLatin1String("unavailable") || status == QLatin1String(browser::UNCONFIRMED_STATUS) ||
        status == QLatin1String(NOT_REACHED_STATUS)) {
        return live_phase_cell(row, phase);
    }
    if (field_truth(row, "is_original")) return {QStringLiteral("Исходный язык"), QStringLiteral("neutral"), {}};
    // Affects captions only, so the metadata cell of the same row is still judged by its own
    // fields.
    if (!metadata && field_truth(row, "caption_translation_excluded") && !exists) {
        QString reason = strip(field_text(row, "caption_translation_exclusion_reason"));
        if (reason.isEmpty()) reason = QString::fromUtf8(CAPTION_EXCLUSION_REASON_RU);
        return {QString::fromUtf8(kExcludedText), QStringLiteral("warning"), reason};
    }
    if (!metadata && field_truth(row, "source_captions_pending") && !exists) {
        return {QStringLiteral("Ожидание: YouTube создаёт исходные субтитры"), QStringLiteral("warning"),
                QStringLiteral("YouTube Studio ещё генерирует исходные автоматические субтитры. При запуске общей "
                               "очереди программа сама дождётся их готовности перед этапом субтитров.")};
    }
    if (exists) {
        QString text = strip(default_text);
        if (text.isEmpty()) text = QStringLiteral("Опубликовано");
        // "Готово" becomes "Готово ✓", while a text that already ends with the mark is left alone,
        // so the mark is not doubled.
        if (!text.endsWith(QStringLiteral("✓"))) text += QStringLiteral(" ✓");
        return {text, QStringLiteral("success"), QStringLiteral("Подтверждено итоговым чтением YouTube Studio.")};
    }
    return {default_text.isEmpty() ? QStringLiteral("—") : default_text, QStringLiteral("neutral"), {}};
}

// ----- The window's side -----

PhaseCell ScanController::_scan_phase_cell(const Json& row, const QString& phase, const QString& default_text) const {
    return scan_phase_cell(row, phase, default_text);
}

std::pair<QColor, QColor> ScanController::_live_cell_colors(const QString& tone) { return live_cell_colors(tone); }

// Redraws one cell from the current row data and returns its item, or null when there is no table
// or the index lies outside translation_rows. The table owns the returned item, so callers must
// not delete it.
QTableWidgetItem* ScanController::_render_live_phase_cell(int row_index, const QString& phase) {
    const Json& rows = state_.translation_rows;
    QTableWidget* table = widgets_.languages_table;
    if (!table || !rows.is_array() || row_index < 0 || row_index >= static_cast<int>(rows.size())) return nullptr;
    const int column = phase == QLatin1String(PHASE_METADATA) ? METADATA_STATUS_COLUMN : CAPTIONS_STATUS_COLUMN;
    const PhaseCell cell = live_phase_cell(rows[static_cast<std::size_t>(row_index)], phase);
    QTableWidgetItem* item = table->item(row_index, column);
    if (!item) {
        item = new QTableWidgetItem;
        table->setItem(row_index, column, item);
    }
    // The source text is stored beside the translated one because
    // _retranslate_language_status_cells needs it; translating the displayed text again would
    // start from the wrong language.
    item->setData(STATUS_SOURCE_ROLE, cell.text);
    item->setText(i18n::tr(cell.text));
    item->setToolTip(cell.tooltip.isEmpty() ? QString() : i18n::tr(cell.tooltip));
    const auto [foreground, background] = _live_cell_colors(cell.tone);
    item->setForeground(foreground);
    item->setBackground(background);
    return item;
}

void ScanController::_apply_live_automation_progress(const QString& phase, const QString& code, const QString& name,
                                                     const QString& status, const QString& message) {
    State& state = state_;
    const int index = _find_translation_row_index(to_utf8(code), to_utf8(name));
    if (index < 0) {
        services.log(QStringLiteral("Не удалось локально обновить строку {name} ({code}): язык отсутствует в таблице."),
                     {{QStringLiteral("name"), name}, {QStringLiteral("code"), code}},
                     {{QStringLiteral("name"), i18n::display_language_name(name, code)}, {QStringLiteral("code"), code}},
                     LogLevel::Warning);
        return;
    }
    // Must come before the drawing calls, which read the row back from translation_rows instead of
    // taking the status as an argument.
    apply_live_progress_in_place(state.translation_rows[static_cast<std::size_t>(index)], LiveProgress{phase, status, message});
    const bool metadata = phase == QLatin1String(PHASE_METADATA);
    QTableWidgetItem* active = _render_live_phase_cell(index, phase);
    // The other phase's cell is drawn from the same row, so it is refreshed along with the active
    // one.
    _render_live_phase_cell(index, QString::fromUtf8(metadata ? PHASE_CAPTIONS : PHASE_METADATA));
    const QString folded = casefold(strip(status));
    if (folded == QLatin1String("done") || folded == QLatin1String("already")) {
        // Falls back to the raw value when normalization yields nothing. Otherwise all codes that
        // cannot be normalized would share an empty key, and finishing one would drop the others
        // from the pending list.
        const auto key_of = [](const QString& value) {
            const QString normalized = normalize_language_code(value);
            return casefold(normalized.isEmpty() ? value : normalized);
        };
        const QString code_key = key_of(code);
        // Only the finished phase's list is changed: a language done with captions stays pending
        // for metadata.
        Json& pending = metadata ? state._pending_metadata_targets : state._pending_caption_targets;
        Json kept = Json::array();
        if (pending.is_array()) {
            for (const Json& target : pending) {
                if (key_of(field_text(target, "code")) != code_key) kept.push_back(target);
            }
        }
        // Rebuilding the list removes every duplicate of the finished code, and a value that was
        // not an array becomes an empty array.
        pending = std::move(kept);
    }
    if (active && widgets_.languages_table) {
        widgets_.languages_table->scrollToItem(active, QAbstractItemView::PositionAtCenter);
    }
}

void ScanController::_retranslate_language_status_cells() {
    QTableWidget* table = widgets_.languages_table;
    if (!table) return;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column : {CAPTIONS_STATUS_COLUMN, METADATA_STATUS_COLUMN}) {
            QTableWidgetItem* item = table->item(row, column);
            if (!item) continue;
            const QVariant stored = item->data(STATUS_SOURCE_ROLE);
            QString source;
            if (stored.typeId() == QMetaType::QString) {
                source = stored.toString();
            } else {
                // A cell without a stored source adopts its present text as the source, so later
                // language changes all start from the same string.
                source = item->text();
                item->setData(STATUS_SOURCE_ROLE, source);
            }
            item->setText(i18n::tr(source));
        }
    }
}

// The setting is stored first, so both the scheduled profile save and the refresh of the rows run
// with the new value in place.
void ScanController::_excluded_languages_visibility_changed(bool shown) {
    services.settings->set(QStringLiteral("show_excluded_languages"), shown);
    ask(needs.schedule_profile_save);
    _apply_excluded_languages_visibility();
}

void ScanController::_apply_excluded_languages_visibility() {
    const State& state = state_;
    // In queue mode neither the row visibility nor the count label is touched.
    if (state._language_table_mode == QLatin1String("queue")) return;
    const bool shown = ask(needs.excluded_rows_shown);
    const Json& rows = state.translation_rows;
    const int total = rows.is_array() ? static_cast<int>(rows.size()) : 0;
    int visible = 0;
    QTableWidget* table = widgets_.languages_table;
    for (int i = 0; i < total; ++i) {
        const bool excluded = field_truth(rows[static_cast<std::size_t>(i)], "translation_excluded");
        if (table && i < table->rowCount()) table->setRowHidden(i, excluded && !shown);
        // Counted from the row data, not from the table, so the label is filled even without a
        // table. Ten rows with three excluded give 7 of 10 while excluded rows are hidden, and 10
        // of 10 when they are shown.
        if (shown || !excluded) ++visible;
    }
    if (!widgets_.languages_count_label) return;
    i18n::set_formatted_text(
        widgets_.languages_count_label,
        QStringLiteral(
            "Список языков: показано {shown} из {total}. Статусы обновляются прямо во время работы."),
        {{QStringLiteral("shown"), visible}, {QStringLiteral("total"), total}});
}

// Puts a row that an earlier run left unfinished back to queued for one phase, in the data and
// then in its cell. A language that is not in the table is ignored.
void ScanController::mark_stale_row_queued(const AutomationPhasePlan& phase, const LanguageTarget& target) {
    Json& rows = state_.translation_rows;
    const bool metadata = is_metadata_phase(phase.phase());
    const char* status_key = metadata ? "metadata_runtime_status" : "captions_runtime_status";
    const int index = _find_translation_row_index(Json(target.code.toStdString()), Json(target.name.toStdString()));
    if (index < 0 || !rows.is_array() || index >= static_cast<int>(rows.size())) return;
    Json& row = rows[static_cast<std::size_t>(index)];
    const QString status = row.is_object() && row.contains(status_key)
                               ? casefold(strip(browser::json_text_value(row.at(status_key))))
                               : QString();
    // A missing status field becomes an empty string, which is not in the set, so a row without a
    // result keeps its scan-based cell.
    if (!STALE_RUNTIME_STATUSES.contains(status)) return;
    row = apply_live_progress_to_row(row, LiveProgress{phase.phase(), QString::fromUtf8(RUN_STATUS_QUEUED),
                                                       QStringLiteral("Ожидает своей очереди в этом запуске.")});
    _render_live_phase_cell(index, QString::fromUtf8(metadata ? PHASE_METADATA : PHASE_CAPTIONS));
}

}  // namespace vorlenta
