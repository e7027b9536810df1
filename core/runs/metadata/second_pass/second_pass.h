#pragma once
// The second pass of a metadata run: once, after the run's per-language loop, the languages that
// stay quality-blocked are regenerated in batches of four (Gemini with the quality model, its lighter
// model when that fails transiently, then the run's quality client for what Gemini did not return),
// restored, fitted and checked locally, rescued by a targeted quality-client translation or by free
// Google where they fail, rejected when their whole text equals another language's, audited in one
// request per batch with second opinions and alternatives, accepted into their generated
// localizations, and published again through the run's per-language publisher with one
// publication-only retry. Eighteen counters record what the pass did.
//
// Worker thread only. Studio is reached through SecondPassStudio, so the pass runs against the
// worker's publisher and editor and against scripted stand-ins in tests. The files share this one's
// name as their prefix, one per stage.

#include <QString>

#include <functional>

#include "core/base/json_text.h"
#include "core/runs/metadata/access/metadata_access.h"
#include "core/runs/metadata/publisher/publisher.h"

namespace vorlenta::studio {
struct StudioContext;
}

namespace vorlenta::metadata {

inline constexpr int SECOND_PASS_BATCH_SIZE = 4;
inline constexpr const char* SECOND_PASS_KEY = "quality_second_pass";
inline constexpr const char* PHASE_SECOND_PASS_PREPARE = "metadata_quality_second_pass_prepare";
inline constexpr const char* PHASE_SECOND_PASS_PUBLISH = "metadata_quality_second_pass_publish";
inline constexpr const char* PHASE_SECOND_PASS_FINISHED = "metadata_quality_second_pass_finished";
inline constexpr int SECOND_PASS_RELOAD_TIMEOUT_MS = 45000;
inline constexpr double SECOND_PASS_RELOAD_SETTLE_SECONDS = 1.0;

// The eighteen counters of one pass.
struct SecondPassStats {
    qint64 attempted = 0;
    qint64 regenerated = 0;
    qint64 recovered = 0;
    qint64 still_blocked = 0;
    qint64 publication_pending = 0;
    qint64 publication_retry_recovered = 0;
    qint64 provider_failures = 0;
    qint64 gemini_transient_batches = 0;
    qint64 gemini_batches = 0;
    qint64 gemini_lite_batches = 0;
    qint64 openai_fallback_batches = 0;
    qint64 openai_targeted = 0;
    qint64 openai_targeted_pass = 0;
    qint64 remote_audited = 0;
    qint64 google_attempted = 0;
    qint64 google_local_pass = 0;
    qint64 google_remote_pass = 0;
    qint64 duplicate_rejected = 0;

    // The record, counters in this order.
    Json to_json() const;
    friend bool operator==(const SecondPassStats&, const SecondPassStats&) = default;
};

// The run's per-language publisher, called as the run calls it: the Studio page, the translations
// page's address, the language with its route, and the per-video state.
using TranslateOneMetadata = std::function<PublishResult(const PagePtr& page, const QString& translations_url,
                                                         const PublishRequest& request, Json& state)>;

// The worker's automation progress emitter: phase, current, total, code, name, status, message.
using ProgressEmitter =
    std::function<void(const QString& phase, int current, int total, const QString& code, const QString& name,
                       const QString& status, const QString& message)>;

// What the pass calls of Studio and the worker.
struct SecondPassStudio {
    TranslateOneMetadata translate_one_metadata;
    // Closes the open translation editor or language dialog without saving.
    std::function<void(const PagePtr& page)> close_metadata_editor;
    // Loads the translations page again (DOM content loaded, 45 s); throws on a time-out.
    std::function<void(const PagePtr& page, const QString& url)> reload_translations;
    ProgressEmitter emit_progress;
    // The context whose publications' waits for their rows are told as Studio's wait of the language
    // published (none: not told).
    const studio::StudioContext* studio_wait = nullptr;
};

// The worker's own steps: the editor's close, the page's navigation (within `reload_timeout_ms`)
// and the context's progress emitter, around the given publisher.
SecondPassStudio studio_second_pass_steps(const studio::StudioContext& context, TranslateOneMetadata publisher,
                                          int reload_timeout_ms = SECOND_PASS_RELOAD_TIMEOUT_MS);

// The providers and OpenAI models the run publishes with where a language's route names none; the
// accepted texts keep the source hash made with them, so the publisher reuses them.
struct RunRouteDefaults {
    QString title_provider{};
    QString description_provider{};
    QString title_model{};
    QString description_model{};
};

struct SecondPassOptions {
    Json dictionary_rules = nullptr;
    Json style_guide = nullptr;
    RunRouteDefaults route_defaults{};
    // The worker's Gemini quality-repair circuit (open: true), reset by each run; none: the pass's own.
    bool* gemini_quality_repair_disabled = nullptr;
};

// `languages`: the run's target records (`code`, `name`); `summary`: the run summary, whose
// `quality_blocked` map names the languages taken up; `routes_by_code`: case-folded code -> the
// language's route. Changes the state and the summary in place and returns the counters' record
// (also stored in the summary under `quality_second_pass`). Errors outside the providers' handled
// kinds, and of the state's save, reach the caller.
Json _run_metadata_quality_second_pass(MetadataAccess& access, SecondPassStudio& studio, const PagePtr& page,
                                       const QString& translations_url, const QString& video_id,
                                       const QString& source_title, const QString& source_description,
                                       const QString& source_language, const Json& languages, Json& state,
                                       Json& summary, const Json& routes_by_code,
                                       const SecondPassOptions& options = {});

}  // namespace vorlenta::metadata
