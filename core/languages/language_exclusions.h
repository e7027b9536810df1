#pragma once
// Studio languages the system never automates, and those whose subtitles it never automates, with
// lookups by code and Studio display name and the marking of a video's language rows.
//
// The tables and indexes are built once, on first use; every function is pure and thread-safe.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/base/json_text.h"
#include "core/languages/language_registry.h"

namespace vorlenta {

// One language of a video, as a map of text keys to values (see mark_excluded_translation_rows).
using LanguageRow = Json;

struct ExcludedStudioLanguage {
    QString code;          // BCP 47 form, such as "zh-Hant"
    QString russian_name;  // as Studio shows it in its Russian interface
    QStringList aliases;   // English names and other Russian forms
    QStringList code_aliases;

    friend bool operator==(const ExcludedStudioLanguage&, const ExcludedStudioLanguage&) = default;
};

namespace detail {
const std::vector<ExcludedStudioLanguage>& excluded_language_table();
const std::vector<ExcludedStudioLanguage>& caption_excluded_language_table();
}  // namespace detail

// Languages excluded from all automation: Studio's support for them is unstable or incorrect.
inline constexpr StaticTable<ExcludedStudioLanguage, &detail::excluded_language_table>
    EXCLUDED_STUDIO_LANGUAGES{};
// Languages whose subtitles are excluded: Studio's own subtitle auto-translation is unreliable.
inline constexpr StaticTable<ExcludedStudioLanguage, &detail::caption_excluded_language_table>
    CAPTION_EXCLUDED_STUDIO_LANGUAGES{};

// The sizes of the two tables (checked against them at compile time); the main window shows them.
inline constexpr int EXCLUDED_LANGUAGE_COUNT = 33;
inline constexpr int CAPTION_EXCLUDED_LANGUAGE_COUNT = 31;

// Russian source texts of the two reasons (UTF-8); the UI localization translates them where shown.
inline constexpr const char* EXCLUSION_REASON_RU =
    "Исключён из автоматизации: нестабильная или некорректная поддержка этого языка в YouTube Studio.";
inline constexpr const char* CAPTION_EXCLUSION_REASON_RU =
    "Субтитры исключены из автоматизации: внутренний автоперевод YouTube Studio для этого языка работает "
    "нестабильно или недоступен.";

// The excluded language that the code or, failing that, the name denotes. A code in the table wins
// over any name; a name matches exactly or as a known name followed by a space and any text.
std::optional<ExcludedStudioLanguage> excluded_language(const QString& code = {}, const QString& name = {});
bool is_language_excluded(const QString& code = {}, const QString& name = {});

// The same lookups over the languages whose subtitles are excluded.
std::optional<ExcludedStudioLanguage> caption_excluded_language(const QString& code = {},
                                                                const QString& name = {});
// True for every language excluded from automation and for those whose subtitles are excluded.
bool is_caption_translation_excluded(const QString& code = {}, const QString& name = {});

// Copies of the rows, in order, with the exclusion keys set: translation_excluded,
// caption_translation_excluded and, on excluded rows, their codes, names and reasons. A fully
// excluded row also loses its picker state (available_to_add, catalog_conflict,
// automation_unavailable and its reason), which is kept in translation_exclusion_original_*.
// The video's own language (is_original) is never excluded. The input rows are not changed.
std::vector<LanguageRow> mark_excluded_translation_rows(const std::vector<LanguageRow>& rows);
// The same for a JSON array of rows; anything else gives an empty array.
Json mark_excluded_translation_rows(const Json& rows);

namespace detail {
struct ExclusionIndexSizes {
    std::size_t codes = 0;
    std::size_t names = 0;
    std::size_t caption_codes = 0;
    std::size_t caption_names = 0;
};
ExclusionIndexSizes exclusion_index_sizes();
}  // namespace detail

}  // namespace vorlenta
