#pragma once
// Adding a target language's row to a video's Studio translations table: recognising which surface
// answered a picker choice (the title-and-description editor, the language's details dialog, or a
// new row), a snapshot of the page when none did, the stored catalogs' opinion on whether Studio
// offers a language, and the row-ensuring step itself with its second, fresh picker attempt.
//
// Worker thread only.

#include <QString>

#include <optional>
#include <utility>

#include "core/studio/studio_context.h"
#include "playwright/locator.h"

namespace vorlenta::studio {

inline constexpr double ROW_TRANSITION_WATCH_SECONDS = 20.0;
inline constexpr double ROW_FAST_WATCH_PERIOD_SECONDS = 0.12;
inline constexpr double ROW_LEGACY_WATCH_PERIOD_SECONDS = 0.15;

inline constexpr const char* ROW_STATUS_STOPPED = "Остановлено пользователем.";
inline constexpr const char* ROW_STATUS_PICKER_MISSING =
    "Кнопка «Добавить перевод» или окно выбора языков не найдены после повторной попытки.";
inline constexpr const char* ROW_STATUS_PICKER_UNFILLED =
    "Окно «Добавить перевод» открылось, но список языков в нём так и не заполнился.";
inline constexpr const char* ROW_STATUS_NOT_SHOWN =
    "После выбора языка Studio не открыла окно языка и не показала новую строку.";
inline constexpr const char* ROW_STATUS_ROW_CONFLICT =
    "Строка этого языка в таблице Studio относится к другому языку: ничего не публикуется.";
// The picker shows the language as added, but the table still lacked its row when the re-reads ended
// (after ROW_STATUS_RETRY_PREFIX).
inline constexpr const char* ROW_STATUS_TABLE_INCOMPLETE =
    "Окно «Добавить перевод» отмечает язык как уже добавленный, но таблица Studio не показала его строку и после "
    "повторного чтения: таблица прочитана не полностью, язык будет опубликован при повторной попытке.";
// The picker shows the language as added while Studio, still making the video's source captions,
// keeps its row from the table (after ROW_STATUS_RETRY_PREFIX).
inline constexpr const char* ROW_STATUS_SOURCE_CAPTIONS_PENDING =
    "YouTube Studio ещё создаёт исходные субтитры видео и пока не показывает строку этого языка: язык будет опубликован при "
    "повторной попытке.";
inline constexpr const char* ROW_STATUS_RETRY_PREFIX = "retry-publish:";
inline constexpr const char* ROW_STATUS_UNAVAILABLE_PREFIX = "confirmed-unavailable:";

// A surface word ("metadata-editor", "language-dialog", "row", "wait") and its element.
struct TargetSurface {
    QString surface;
    std::optional<playwright::Locator> element;
};

// The full probe through locators: the editor, the language dialog, the row, in this order.
TargetSurface probe_translation_target_surface(const StudioContext& context, const PagePtr& page,
                                               const QString& language_name, const QString& language_code);
// Replaces "translation_target_last"; never raises.
void capture_translation_target_snapshot(const StudioContext& context, const PagePtr& page, const QString& language_code,
                                         const QString& language_name, const QString& stage, const QString& message);
// (supported, origin "verified-live-cache" / "bundled-verified-seed" / empty); never raises.
std::pair<bool, QString> verified_catalog_support_for_target(const StudioContext& context, const QString& language_code,
                                                             const QString& language_name);

struct RowEnsureOptions {
    bool known_row_absent = false;
    bool fast_transition_probe = true;
};

// (row or none, status): "existing", ROW_STATUS_ROW_CONFLICT (the row that the code or the name leads
// to belongs to another language, by this lookup or by the caller's own just before; no language is
// picked), "recovered-existing-row" (also once a table re-read shows the row of a language that the
// picker shows as added), "added-immediately",
// "added-after-reload", "editor-open", "details-open" or one of the Russian messages above, the
// failures of picking prefixed by "retry-publish:" (ROW_STATUS_TABLE_INCOMPLETE and
// ROW_STATUS_SOURCE_CAPTIONS_PENDING among them) or
// "confirmed-unavailable:". Every outcome that adds a row raises the row count the run memo knows for
// the video; the reload after a pick makes it forget the count.
std::pair<std::optional<playwright::Locator>, QString> ensure_translation_row(const StudioContext& context,
                                                                             const PagePtr& page,
                                                                             const QString& language_code,
                                                                             const QString& language_name,
                                                                             RowEnsureOptions options = {});

}  // namespace vorlenta::studio
