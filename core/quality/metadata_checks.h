#pragma once
// The local checks of one language's translated title and description, without any network call:
// the reasons per field (empty output, a source copy, the wrong writing system, a description whose
// line layout no longer matches a long source), the known-script override that lets Hebrew,
// Belarusian and Tajik texts in their own script through, the translation memory's signal that a
// text repeats a trusted translation of another base language, and the one-line local reason the
// publisher checks last before Studio.
//
// Nothing here writes, counts or saves; the override logs its two events. Errors of the assessment,
// the description splitter or the memory reach the caller.

#include <QString>

#include <set>
#include <utility>
#include <vector>

namespace vorlenta::memory {
class TranslationMemory;
}

namespace vorlenta::quality {

inline const QString FIELD_TITLE = QStringLiteral("title");
inline const QString FIELD_DESCRIPTION = QStringLiteral("description");
inline const QString REASON_STRUCTURE_MISMATCH = QStringLiteral("structure-mismatch");

// Field name -> reason word, "title" before "description"; a field that passes has no entry.
using FieldReasons = std::vector<std::pair<QString, QString>>;
// Field names, sorted.
using FieldSet = std::set<QString>;

// What a check is given besides the texts.
struct MetadataCheckInput {
    QString source_title{};
    QString source_description{};
    QString source_language{};
    QString target_code{};
    QString target_name{};
    QString title{};
    QString description{};
    // Fields the route copies from the source into a variant of the source's own language: their
    // text is the source by design, so an exact copy there is no fault.
    FieldSet copied{};
};

// The fields of a target whose provider is "copy" while the target and the source are one language
// in one script (`copy_language_base`): the fields a same-language copy route fills.
FieldSet same_language_copies(const QString& source_language, const QString& target_code,
                              const QString& title_provider, const QString& description_provider);

// The memory the contamination check consults and the keys of its entries.
struct MetadataMemoryKeys {
    memory::TranslationMemory* memory = nullptr;
    QString scope_id{};
    QString dictionary_signature{};
    QString style_signature{};
};

// Whether a text is plainly written in the script its target's base language (he, iw: Hebrew; be,
// tg: Cyrillic) uses: at least 8 letters, 8 of them in the script's range, and at least a quarter.
bool _metadata_quality_known_script_override_ok(const QString& text, const QString& target_code);

FieldReasons _metadata_quality_local_field_reasons(const MetadataCheckInput& input);

// The fields whose text (the title, or a translatable line of the description) the memory trusts
// for the same source under a language of another base. A null memory consults none.
FieldSet _metadata_quality_cross_language_fields(const MetadataCheckInput& input, const MetadataMemoryKeys& keys);

// "title:<reason>", else "description:<reason>", else empty.
QString _metadata_quality_local_reason(const MetadataCheckInput& input);

// The reasons as "<field>:<reason>" entries joined by ";", in the order given.
QString joined_field_reasons(const FieldReasons& reasons);
// The field names joined by ",".
QString joined_fields(const FieldSet& fields);
const QString* field_reason(const FieldReasons& reasons, const QString& field);

}  // namespace vorlenta::quality
