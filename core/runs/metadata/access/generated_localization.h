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

// ---- Quality marks of the record -----------------------------------------------------------------------

inline constexpr const char* YOUTUBE_VALIDATION_REPAIRS_KEY = "youtube_validation_repairs";
inline constexpr const char* PUBLISHED_AT_KEY = "published_at";
// The publication this program clicked for the record's texts while they were not published yet:
// {"row_before": {"title", "description"}, "clicked_at", "title", "description"}: what the row held
// before this program's first publication of them, so that a later command still tells them apart
// from the row's own, the click's time (UTC) and the texts sent (held_publication.h).
inline constexpr const char* PUBLICATION_SENT_KEY = "publication_sent";
// A click whose new row Studio filled with other texts than the ones sent: {title, description} sent.
inline constexpr const char* OTHER_TEXTS_SHOWN_KEY = "studio_shows_other_texts";
inline constexpr const char* QUALITY_GATE_KEY = "quality_gate";
inline constexpr const char* QUALITY_BLOCKED_REASON_KEY = "quality_blocked_reason";
inline constexpr const char* QUALITY_BLOCKED_KIND_KEY = "quality_blocked_kind";
inline constexpr const char* LAST_ERROR_KEY = "last_error";
inline constexpr const char* QUALITY_REMOTE_AUDITED_KEY = "quality_remote_audited";
inline constexpr const char* QUALITY_REMOTE_OK_KEY = "quality_remote_ok";
inline constexpr const char* QUALITY_REMOTE_DETECTED_KEY = "quality_remote_detected";
inline constexpr const char* QUALITY_REMOTE_CONFIDENCE_KEY = "quality_remote_confidence";
inline constexpr const char* QUALITY_SUSPECT_FIELDS_KEY = "quality_cross_language_suspect_fields";
inline constexpr const char* QUALITY_FORCE_REMOTE_AUDIT_KEY = "quality_force_remote_audit";
inline constexpr const char* QUALITY_REPAIR_REASON_KEY = "quality_repair_reason";
inline constexpr const char* QUALITY_REPAIR_FIELDS_KEY = "quality_repair_fields";
inline constexpr const char* QUALITY_SECOND_PASS_AT_KEY = "quality_second_pass_at";
inline constexpr const char* PUBLICATION_RETRY_PENDING_KEY = "publication_retry_pending";
inline constexpr const char* LAST_PUBLISH_ERROR_KEY = "last_publish_error";

inline constexpr const char* STATUS_GENERATED = "generated";
inline constexpr const char* STATUS_PUBLISHED = "published";
inline constexpr const char* STATUS_QUALITY_BLOCKED = "quality_blocked";
inline constexpr const char* STATUS_FAILED = "failed";
inline constexpr const char* STATUS_QUALITY_RECHECK = "quality_recheck";

inline constexpr const char* BLOCKED_KIND_QUALITY = "quality";
inline constexpr const char* BLOCKED_KIND_CROSS_LANGUAGE_DUPLICATE = "cross-language-duplicate";

// Provider labels of texts the quality steps wrote (a provider id goes before the suffixes).
inline constexpr const char* LABEL_OPENAI_FALLBACK = "openai-fallback";
inline constexpr const char* LABEL_QUALITY_REPAIR_BATCH_SUFFIX = "-quality-repair-batch";
inline constexpr const char* LABEL_QUALITY_REPAIR_SUFFIX = "-quality-repair";
inline constexpr const char* LABEL_GEMINI_SECOND_PASS = "gemini-quality-second-pass";
inline constexpr const char* LABEL_QUALITY_SECOND_PASS_SUFFIX = "-quality-second-pass";
inline constexpr const char* LABEL_QUALITY_RESCUE_SUFFIX = "-quality-rescue";
inline constexpr const char* LABEL_STRICT_SUFFIX = "-strict";
inline constexpr const char* LABEL_GOOGLE_QUALITY_RESCUE = "google-quality-rescue";
inline constexpr const char* MODEL_GOOGLE_WEB = "google-web";

// Version marks of `quality_gate`: which quality decision was taken last.
inline constexpr const char* MARK_BLOCKED_NO_AUDITOR = "v3-blocked-no-auditor";
inline constexpr const char* MARK_FIELD_REPAIRED = "v4-field-repaired";
inline constexpr const char* MARK_BLOCKED_AFTER_FIELD_REPAIR = "v4-blocked-after-field-repair";
inline constexpr const char* MARK_BLOCKED_AFTER_REMOTE_REPAIR_AUDIT = "v3-blocked-after-remote-repair-audit";
inline constexpr const char* MARK_TAJIK_CYRILLIC_RECHECK = "v0.8.22-tajik-cyrillic-recheck";
inline constexpr const char* MARK_BELARUSIAN_CYRILLIC_RECHECK = "v0.8.27-belarusian-cyrillic-recheck";
inline constexpr const char* MARK_HEBREW_IW_SCRIPT_RECHECK = "v0.8.27-hebrew-iw-script-recheck";
inline constexpr const char* MARK_BLOCKED_FOREGROUND = "v3-blocked-foreground";
inline constexpr const char* MARK_BLOCKED_FOREGROUND_REPAIR = "v3-blocked-foreground-repair";
inline constexpr const char* MARK_BLOCKED_FOREGROUND_REPAIR_LOCAL = "v3-blocked-foreground-repair-local";
inline constexpr const char* MARK_BLOCKED_FOREGROUND_REPAIR_REMOTE = "v3-blocked-foreground-repair-remote";
inline constexpr const char* MARK_REPAIRED_FOREGROUND = "v3-repaired-foreground";
inline constexpr const char* MARK_SECOND_PASS_DICTIONARY_BLOCKED = "v5-second-pass-dictionary-blocked";
inline constexpr const char* MARK_SECOND_PASS_ALTERNATIVES_EXHAUSTED = "v6-second-pass-alternatives-exhausted";
inline constexpr const char* MARK_CROSS_LANGUAGE_DUPLICATE_BLOCKED = "v7-cross-language-duplicate-blocked";
inline constexpr const char* MARK_SECOND_PASS_NO_AUDITOR = "v5-second-pass-no-auditor";
inline constexpr const char* MARK_SECOND_PASS_ACCEPTED = "v5-second-pass-accepted";
inline constexpr const char* MARK_CROSS_LANGUAGE_DUPLICATE_RECHECK = "v7-cross-language-duplicate-recheck";

// Prefixes of `quality_blocked_reason` and of reputation reasons.
inline constexpr const char* REASON_PREFIX_REMOTE = "remote-";
inline constexpr const char* REASON_PREFIX_REPAIR = "repair-";
inline constexpr const char* REASON_PREFIX_REPAIR_REMOTE = "repair-remote-";
inline constexpr const char* REASON_PREFIX_REPAIR_LOCAL = "repair:";
inline constexpr const char* REASON_PREFIX_REPAIR_FAILED = "repair-failed:";
inline constexpr const char* REASON_PREFIX_SECOND_PASS = "second-pass-";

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

// A member of a record read as text (missing: empty), as it is.
QString record_value_text(const Json& record, const char* key);
// The same, trimmed.
QString record_text(const Json& record, const char* key);
bool record_text_blank(const Json& record, const char* key);

// Whether Gemini wrote one of the record's texts: its title or description provider begins with
// "gemini" (a provider repaired by another reads otherwise).
bool localization_names_gemini(const Json& record);

// Appends an entry id to the record's `tm_entry_ids` list (created empty when it is no list).
void append_entry_id(Json& record, qint64 entry_id);

}  // namespace vorlenta::metadata
