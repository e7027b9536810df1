/*
 * Judges a translated title and description against their source and turns the findings into
 * per-field reasons or field names. Each text goes through assess_translation_quality; a failed
 * verdict then passes through overridden_reason, which can clear two specific reasons, and what
 * remains is collected with the title ahead of the description. A description that passes is also
 * compared with the source's line layout. A separate route asks the translation memory about
 * contamination. Apart from the cached logger nothing is kept between calls, so their order is
 * free.
 */
#include "core/quality/metadata_checks.h"

#include <QStringList>

#include <algorithm>

#include <unicode/uchar.h>

#include "core/base/logging.h"
#include "core/base/text_utils.h"
#include "core/languages/language_registry.h"
#include "core/languages/language_routing.h"
#include "core/memory/description_units.h"
#include "core/memory/translation_memory.h"
#include "core/quality/quality_assessment.h"

namespace vorlenta::quality {

namespace {

Logger& logger() {
    static Logger& logger = area_logger("browser");
    return logger;
}

// These two words must match, letter for letter, the reasons assess_translation_quality returns.
// If one is renamed there alone, its override silently stops applying.
const QString kUnexpectedWritingSystem = QStringLiteral("unexpected-writing-system");
const QString kExactSourceCopy = QStringLiteral("exact-source-copy");

// The field's reason after the override: empty when the assessment passed or the script holds.
QString overridden_reason(const TranslationQualityAssessment& assessment, const QString& text,
                          const MetadataCheckInput& input, const char* field) {
    if (assessment.ok) return {};
    if (assessment.reason == kExactSourceCopy && input.copied.count(QString::fromLatin1(field))) return {};
    // This test can pass where the assessment failed because it counts alphabetic characters,
    // while the assessment counts whatever lies in a script's range. With 9 Hebrew letters, 27
    // Latin letters and 4 underscores, the assessment sees 9 of 40 (0.225) and rejects, but this
    // test sees 9 of 36 (0.25) and accepts.
    if (assessment.reason == kUnexpectedWritingSystem &&
        _metadata_quality_known_script_override_ok(text, input.target_code)) {
        VLOG_INFO(logger(),
                  "UNIVERSAL QUALITY SCRIPT OVERRIDE | target=%s | language=%s | field=%s | reason=known-valid-script",
                  input.target_code, input.target_name, field);
        return {};
    }
    return assessment.reason;
}

}  // namespace

bool _metadata_quality_known_script_override_ok(const QString& text, const QString& target_code) {
    QString base = casefold(normalize_language_code(target_code));
    if (const qsizetype dash = base.indexOf(QLatin1Char('-')); dash >= 0) base.truncate(dash);
    char32_t low = 0;
    char32_t high = 0;
    if (base == u"he" || base == u"iw") {
        low = 0x0590;
        high = 0x05FF;
    } else if (base == u"be" || base == u"tg") {
        low = 0x0400;
        high = 0x052F;
    } else {
        return false;
    }
    int letters = 0;
    int expected = 0;
    for_each_code_point(text, [&](char32_t cp) {
        if (!u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC)) return;
        ++letters;
        if (cp >= low && cp <= high) ++expected;
    });
    if (letters < 8) return false;
    // Both limits must hold: 10 expected letters among 40 pass at 0.25, 10 among 41 fail, and 7
    // fail whatever their share.
    return expected >= 8 && static_cast<double>(expected) / std::max(1, letters) >= 0.25;
}

FieldSet same_language_copies(const QString& source_language, const QString& target_code,
                              const QString& title_provider, const QString& description_provider) {
    FieldSet fields;
    const QString base = copy_language_base(source_language);
    // An empty base matches nothing, so two languages nobody named are not taken for the same one.
    if (base.isEmpty() || copy_language_base(target_code) != base) return fields;
    if (title_provider == QLatin1String("copy")) fields.insert(FIELD_TITLE);
    if (description_provider == QLatin1String("copy")) fields.insert(FIELD_DESCRIPTION);
    return fields;
}

FieldReasons _metadata_quality_local_field_reasons(const MetadataCheckInput& input) {
    FieldReasons reasons;
    const auto title = assess_translation_quality(input.source_title, input.title, input.target_code,
                                                  input.target_name, input.source_language);
    if (QString reason = overridden_reason(title, input.title, input, "title"); !reason.isEmpty()) {
        reasons.emplace_back(FIELD_TITLE, reason);
    }
    // Without a source description the translated one is not judged, whereas the title above is
    // assessed even when its source is empty.
    if (!input.source_description.isEmpty()) {
        const auto description = assess_translation_quality(input.source_description, input.description,
                                                             input.target_code, input.target_name, input.source_language);
        // A description gets at most one reason: the layout is compared just for a text the
        // assessment itself passed.
        if (!description.ok) {
            if (QString reason = overridden_reason(description, input.description, input, "description");
                !reason.isEmpty()) {
                reasons.emplace_back(FIELD_DESCRIPTION, reason);
            }
        } else if (!description_structure_ok(input.source_description, input.description)) {
            reasons.emplace_back(FIELD_DESCRIPTION, REASON_STRUCTURE_MISMATCH);
        }
    }
    return reasons;
}

FieldSet _metadata_quality_cross_language_fields(const MetadataCheckInput& input, const MetadataMemoryKeys& keys) {
    FieldSet fields;
    if (!keys.memory) return fields;
    memory::MemoryContext ctx{input.source_language, input.target_code, keys.scope_id, memory::SURFACE_TITLE,
                              keys.dictionary_signature, keys.style_signature, {}};
    if (!input.title.isEmpty() &&
        keys.memory->candidate_has_cross_language_contamination(input.source_title, input.title, ctx)) {
        fields.insert(FIELD_TITLE);
    }
    if (input.source_description.isEmpty() || input.description.isEmpty()) return fields;
    const auto source_units = memory::split_description_units(input.source_description);
    const auto target_units = memory::split_description_units(input.description);
    // Units are paired by index below, which means nothing once the counts differ, so no line is
    // judged then.
    if (source_units.size() != target_units.size()) return fields;
    // The context is reused, so the title lookup has to come before this change of surface.
    ctx.surface = memory::SURFACE_DESCRIPTION_UNIT;
    for (size_t i = 0; i < source_units.size(); ++i) {
        if (!source_units[i].translatable || is_blank(source_units[i].text)) continue;
        if (keys.memory->candidate_has_cross_language_contamination(source_units[i].text, target_units[i].text, ctx)) {
            fields.insert(FIELD_DESCRIPTION);
            break;
        }
    }
    return fields;
}

QString _metadata_quality_local_reason(const MetadataCheckInput& input) {
    const FieldReasons reasons = _metadata_quality_local_field_reasons(input);
    if (const QString* reason = field_reason(reasons, FIELD_TITLE)) return FIELD_TITLE + u':' + *reason;
    if (const QString* reason = field_reason(reasons, FIELD_DESCRIPTION)) return FIELD_DESCRIPTION + u':' + *reason;
    return {};
}

QString joined_field_reasons(const FieldReasons& reasons) {
    QStringList parts;
    for (const auto& [field, reason] : reasons) parts.append(field + u':' + reason);
    return parts.join(u';');
}

// The set is sorted, so both fields together give "description,title".
QString joined_fields(const FieldSet& fields) {
    QStringList parts;
    for (const QString& field : fields) parts.append(field);
    return parts.join(u',');
}

// The pointer leads into the caller's vector and is valid just as long as that vector lives
// unchanged; a temporary would leave it dangling. A field without an entry gives null.
const QString* field_reason(const FieldReasons& reasons, const QString& field) {
    for (const auto& [name, reason] : reasons) {
        if (name == field) return &reason;
    }
    return nullptr;
}

}  // namespace vorlenta::quality
