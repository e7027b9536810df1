#pragma once
// One target language's generated localization: its entry in the `generated_localizations` map of
// the video's automation state, through which the preparation steps, the quality checks and the
// publisher hand translated titles and descriptions to each other, across threads, runs and crashes.
// A record counts only for the source hash it carries: the hash of the source texts and language,
// the two fields' providers and models, and the routing signature (which holds the dictionary and
// style-guide signatures). Anything else under a code counts as no record.
//
// Pure functions over the record and the state map; safe on any thread for maps of their own.

#include <QString>

#include "core/base/clock.h"
#include "core/base/json_text.h"

namespace vorlenta::metadata {

// ---- Keys and words of the record and the state ----------------------------------------------------

inline constexpr const char* GENERATED_LOCALIZATIONS_KEY = "generated_localizations";
inline constexpr const char* ENGLISH_MASTER_KEY = "english_master";
inline constexpr const char* LAST_PHASE_KEY = "last_phase";

inline constexpr const char* NAME_KEY = "name";
inline constexpr const char* STATUS_KEY = "status";
inline constexpr const char* SOURCE_HASH_KEY = "source_hash";
inline constexpr const char* GENERATED_AT_KEY = "generated_at";
inline constexpr const char* TITLE_KEY = "title";
inline constexpr const char* TITLE_SHORTENED_KEY = "title_was_shortened";
inline constexpr const char* DESCRIPTION_KEY = "description";
inline constexpr const char* DESCRIPTION_SHORTENED_KEY = "description_was_shortened";
inline constexpr const char* TITLE_PROVIDER_KEY = "title_provider";
inline constexpr const char* DESCRIPTION_PROVIDER_KEY = "description_provider";
inline constexpr const char* TITLE_MODEL_KEY = "title_model";
inline constexpr const char* DESCRIPTION_MODEL_KEY = "description_model";
inline constexpr const char* TM_TITLE_TIER_KEY = "tm_title_tier";
inline constexpr const char* TM_DESCRIPTION_TIER_KEY = "tm_description_tier";
inline constexpr const char* TM_ENTRY_IDS_KEY = "tm_entry_ids";
inline constexpr const char* DESCRIPTION_TM_UNITS_KEY = "description_tm_units";
inline constexpr const char* GEMINI_QUALITY_GATE_KEY = "gemini_quality_gate";

inline constexpr const char* STATUS_GENERATED_PARTIAL = "generated-partial";
inline constexpr const char* GEMINI_QUALITY_GATE_MARK = "v2";

// Description tiers of the line-by-line route.
inline constexpr const char* TIER_UNITS = "units";
inline constexpr const char* TIER_UNITS_PARTIAL = "units-partial";
inline constexpr const char* TIER_FRESH_UNITS = "fresh-units";

// The `last_phase` step names written by the preparation steps.
inline constexpr const char* PHASE_ENGLISH_MASTER = "english_master_generated";
inline constexpr const char* PHASE_PARALLEL_PREFETCH = "metadata_parallel_prefetch";
inline constexpr const char* PHASE_OPENAI_PREBATCH = "metadata_openai_prebatch";
inline constexpr const char* PHASE_OPENAI_PREBATCH_TITLE = "metadata_openai_prebatch_title";
inline constexpr const char* PHASE_OPENAI_PREBATCH_DESCRIPTION = "metadata_openai_prebatch_description";
inline constexpr const char* PHASE_OPENAI_PREBATCH_COMBINED = "metadata_openai_prebatch_combined";
inline constexpr const char* PHASE_OPENAI_PREBATCH_UNITS = "metadata_openai_prebatch_description_units";
inline constexpr const char* PHASE_GEMINI_PREBATCH = "metadata_gemini_prebatch";
inline constexpr const char* PHASE_GEMINI_PREBATCH_DONE = "metadata_gemini_prebatch_done";

// ---- Source hash --------------------------------------------------------------------------------------

inline const QString METADATA_SOURCE_HASH_TAG = QStringLiteral("metadata-translation-pipeline-v7");

// The route parts of a source hash.
struct SourceHashRoute {
    QString title_provider{};
    QString description_provider{};
    QString title_model{};
    QString description_model{};
    QString routing_signature{};
};

// SHA-256 (64 lower-case hex digits) of the tag and the eight parts joined by NUL characters: the
// title and description providers ("google" when empty, case-folded, not trimmed), the two models
// and the routing signature as given, then the source language, title and description exactly.
QString _metadata_source_hash(const QString& source_title, const QString& source_description,
                              const QString& source_language, const SourceHashRoute& route);

// The routing signature the preparation steps hash: routing, "|", dictionary signature, "|", style
// signature; without the routing part and its bar when the routing signature is empty.
QString effective_routing_signature(const QString& routing_signature, const QString& dictionary_signature,
                                    const QString& style_signature);

// ---- Records -------------------------------------------------------------------------------------------

// The state's map of generated localizations, created empty (in place of anything that is no map)
// when the state holds none.
Json& generated_localizations(Json& state);

// Whether `entry` is a record whose `source_hash`, read as text, equals `source_hash`.
bool is_current_localization(const Json& entry, const QString& source_hash);

// A fresh record: exactly `name`, `status` "generated-partial", `source_hash` and `generated_at`
// (local time to the second, no zone).
Json fresh_localization(const QString& name, const QString& source_hash, Clock& clock);

// A member of a record read as text (missing: empty), and trimmed.
QString record_text(const Json& record, const char* key);
bool record_text_blank(const Json& record, const char* key);

// Appends an entry id to the record's `tm_entry_ids` list (created empty when it is no list).
void append_entry_id(Json& record, qint64 entry_id);

}  // namespace vorlenta::metadata
