#pragma once
// What the files of the metadata run share: payload readers and small helpers of the phases.
#include <QString>

#include "core/base/json_text.h"
#include "core/runs/metadata/run/run_context.h"

namespace vorlenta::metadata::run_detail {

// The text of a payload key; `fallback` when the key is missing.
QString payload_text(const Json& payload, const char* key, const QString& fallback = {});
// The trimmed text of a payload key; `fallback` when the key is missing or its value is empty or false.
QString payload_text_or(const Json& payload, const char* key, const QString& fallback);

// The text of a record's key (empty when missing or when the record is no record).
QString record_text(const Json& record, const char* key);

// Saves the run's state through the worker's store.
void save_state(MetadataRunContext& ctx);
// save_state for the run's progress once languages are under way: a full disk no longer ends the run
// at once but is noted (its text for the user in `disk_full`), and the run ends after the language,
// with its summary built from what it holds. Any other failure still leaves the run.
void save_progress(MetadataRunContext& ctx);
// Notes a full disk in `disk_full` (the first one told); whether the failure is one.
bool note_disk_full(MetadataRunContext& ctx, std::exception_ptr failure);

// A line for the user's run log (none when the worker has no log).
void log_user(const MetadataRunContext& ctx, const QString& line);

// Adds `amount` seconds to the figure `key` of a stats record (a missing or non-number figure is 0).
void add_seconds(Json& stats, const char* key, double amount);

// The requested languages that automation excludes, into the phase result under "excluded" with the
// reason (none when no language was excluded): every language the run was given is in its result.
void note_excluded_languages(MetadataRunContext& ctx);

}  // namespace vorlenta::metadata::run_detail
