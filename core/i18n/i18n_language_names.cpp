// Language names in the interface language: from the table's `studio_languages`, else the
// registry's English name in English, else text lookup of the name as given.

#include "core/base/text_utils.h"
#include "core/i18n/i18n.h"
#include "core/i18n/i18n_internal.h"
#include "core/languages/language_registry.h"

namespace vorlenta::i18n {

QString display_language_name(const QString& name, const QString& code) {
    const QString raw = strip(name);
    if (language() == QLatin1String(SOURCE_LANGUAGE) || raw.isEmpty()) return raw;
    try {
        std::optional<Language> resolved = language_by_code(code);
        if (!resolved) resolved = language_by_name(raw);
        if (resolved) {
            const LocaleTablePtr table = _load_locale(language());
            const auto entry = table->studio_languages.constFind(resolved->code);
            if (entry != table->studio_languages.constEnd() && !is_blank(*entry)) return *entry;
            if (is_english()) return resolved->english_name;
        }
    } catch (const std::exception&) {
        // A failure to resolve the language leaves the name to text lookup.
    }
    return tr(raw);
}

}  // namespace vorlenta::i18n
