#pragma once
// The named values of one metadata automation run, shared by every phase of the run and by the
// operations it starts (the chunk stream, the free Google prefetch, the route fallbacks).
//
// The run creates one context, holds it by a shared pointer and writes it only on the browser
// worker thread. Operations made during the run take the context itself, never copies of its
// fields, so each reads the values the run holds when the operation runs and the run sees what an
// operation wrote. The preparation thread works only on the deep copies handed to it at
// submission and on `stream_tm`; each prefetch task holds the gate it was submitted with.
//
// `services` is everything the run uses of the browser worker: its signals, switches, stores and the
// Studio page steps. Tests give scripted steps on real stores in a temporary state root.
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/prefetch/prefetch_outcome.h"
#include "core/prefetch/prefetch_pool.h"
#include "core/prefetch/request_gate.h"
#include "core/runs/metadata/access/metadata_access.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/metadata/run/run_executor.h"
#include "core/runs/metadata/second_pass/second_pass.h"
#include "core/studio/studio_context.h"

namespace vorlenta {
class AutomationStateStore;
class Logger;
namespace memory {
class TranslationMemory;
}
namespace quality {
struct MetadataQualityStats;
}
}  // namespace vorlenta

namespace vorlenta::metadata {

// What the run needs of the browser worker. Every pointer refers to the worker's own object and
// must outlive the run.
struct MetadataRunServices {
    // Provider keys, clients and the run's provider switches; its context holds the worker's
    // signals (`log`), cancel and pause flags, stores, free Google translator and clock.
    MetadataAccess* access = nullptr;
    // The Studio page readers' context of the worker (progress signal, login steps, state root).
    studio::StudioContext studio{};
    AutomationStateStore* state_store = nullptr;
    memory::TranslationMemory* translation_memory = nullptr;  // the worker thread's own
    QString root_dir;                                         // the stream memory is opened here
    quality::MetadataQualityStats* quality_stats = nullptr;   // the worker's `_metadata_quality_stats`
    std::vector<Json>* perf_samples = nullptr;                // the worker's `_metadata_perf_samples`
    bool* gemini_quality_repair_disabled = nullptr;

    // The worker's `automation_finished` signal with the phase result.
    std::function<void(const Json&)> automation_finished;
    // The worker's run-start reset: cancel, pause and the run's provider switches cleared.
    std::function<void()> reset_run_switches;
    // The last-failure snapshot of a language; never throws.
    std::function<void(const PagePtr&, const QString& video_id, const QString& code, const QString& name,
                       const QString& message)>
        capture_failure;

    // Studio page steps; each empty one uses the real step on `studio`.
    std::function<void(const PagePtr&, const QString& url, int timeout_ms)> goto_page;  // domcontentloaded
    std::function<QString(const PagePtr&)> page_url;
    std::function<std::pair<bool, bool>(const PagePtr&, const QString& url, const Json& languages)> wait_source_captions;
    std::function<void(const PagePtr&)> wait_translation_rows;
    std::function<void(const PagePtr&, const QString& stage)> log_studio_locale;
    std::function<void(const PagePtr&)> close_metadata_editor;
    // The per-language publication (the worker's `_translate_one_metadata`).
    TranslateOneMetadata translate_one_metadata;
    // After the browser went away during a language: unless the user closed it, the browser
    // brought back as the worker's session brings it back, the translations page at `url` loaded
    // again, and whether the language's row shows the title and description this run sent. A
    // browser the user closed stays closed, and the answer is none: the row was not read. Empty: no
    // such check.
    std::function<std::optional<bool>(const QString& url, const QString& name, const QString& code, const QString& title,
                                      const QString& description)>
        published_after_browser_loss;
    // The second pass's Studio steps; empty members fall back to the steps above.
    SecondPassStudio second_pass{};

    QString studio_origin = QStringLiteral("https://studio.youtube.com");
    // Grace wait of a prefetch outcome, the gate's pause between starts and the pool's join time;
    // tests shorten them.
    double prefetch_grace_seconds = 0.3;
    double prefetch_gate_interval_seconds = 1.25;
    double preflight_wait_seconds = 2.0;
    double pool_join_timeout_seconds = 0.2;
    // How long the language step waits for a prefetch already asking past its grace wait: the
    // translator's own limit on a request.
    double late_prefetch_wait_seconds = GOOGLE_PREFETCH_REQUEST_TIMEOUT_SECONDS;
    // How long a way out of the run waits (real time) for a chunk in preparation to see the run's
    // stop and end.
    double preparation_join_timeout_seconds = 1.0;
};

// The run's free Google request gate as the prefetch tasks see it: each task takes the gate held
// when it starts, from its own thread, while the worker thread may drop it.
class PrefetchGateSlot {
public:
    std::shared_ptr<prefetch::AdaptiveRequestGate> get() const {
        std::lock_guard lock(mutex_);
        return gate_;
    }
    void set(std::shared_ptr<prefetch::AdaptiveRequestGate> gate) {
        std::lock_guard lock(mutex_);
        gate_ = std::move(gate);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<prefetch::AdaptiveRequestGate> gate_;
};

// The six route values of the language being published, with the run's providers and OpenAI models
// standing in for missing ones.
struct RouteValues {
    QString title_provider;
    QString description_provider;
    QString title_model;
    QString description_model;
    QString google_fallback_model;
    QString signature;
};

struct MetadataRunContext {
    MetadataRunContext(MetadataRunServices run_services, PagePtr run_page, Json run_payload)
        : services(std::move(run_services)), page(std::move(run_page)), payload(std::move(run_payload)) {}
    MetadataRunContext(const MetadataRunContext&) = delete;
    MetadataRunContext& operator=(const MetadataRunContext&) = delete;

    MetadataAccess& access() const { return *services.access; }
    // The provider access of the run's background work, made at its first use (after the run's
    // switches were reset): the background work holds it, with this run's switches and stop.
    const std::shared_ptr<MetadataAccess>& background() {
        if (!background_access) background_access = services.access->background_access(background_stop);
        return background_access;
    }
    const WorkerContext& worker() const { return services.access->context(); }
    Clock& clock() const { return services.access->context().time(); }

    // ---- the worker and the command ----
    MetadataRunServices services;
    PagePtr page;
    Json payload;

    // ---- inputs and settings ----
    QString video_id;
    QString source_title;
    QString source_description;
    QString source_language;
    QString legacy_provider;
    QString title_provider;
    QString description_provider;
    QString anthropic_title_model;
    QString anthropic_description_model;
    QString openai_title_model;
    QString openai_description_model;
    QString smart_premium_model;
    QString smart_reach_model;
    QString smart_google_fallback_model;
    QString gemini_model;
    QString english_bridge_mode;
    QString english_bridge_model;
    QString anthropic_bridge_model;
    QString smart_ai_provider;
    QString smart_paid_provider;
    bool smart_uses_claude = false;
    QString smart_paid_label;
    QStringList metadata_policy_providers;
    Json dictionary_rules = Json::array();
    QString dictionary_signature;
    Json style_guide = Json::object();
    QString style_signature;
    Json requested_languages = Json::array();
    Json excluded_requested = Json::array();
    Json languages = Json::array();  // the run's targets in order: records with code and name
    bool wait_for_source_captions = false;

    // ---- page, early exits and run state ----
    QString translations_url;
    bool ready = false;
    bool cancelled = false;
    Json pending = Json::object();
    Json state = Json::object();  // the video's automation state, changed in place and saved
    std::set<QString> duplicate_rechecks;
    QString original_source_language;
    Json summary = Json::object();  // the phase result

    // ---- source text and run start ----
    QString translation_source_language;
    bool bridge_used = false;
    int total = 0;

    // ---- route planning ----
    bool openai_available_for_run = false;
    bool gemini_available_for_run = false;
    bool anthropic_available_for_run = false;
    bool smart_paid_available_for_run = false;
    QString effective_base;
    Json routes_by_code = Json::object();  // case-folded code -> route
    int gemini_reputation_rerouted = 0;
    bool adaptive_openai_fallback_active = false;
    int adaptive_openai_rerouted_languages = 0;

    // ---- background work ----
    // The run's own stop for its chunk preparations and prefetch tasks, raised on every way out of
    // the run, and the access they hold (see background()).
    prefetch::StopEvent background_stop;
    std::shared_ptr<MetadataAccess> background_access;

    // ---- router report and Google prefetch ----
    Json provider_counts = Json::object();
    std::shared_ptr<PrefetchGateSlot> google_prefetch_gate = std::make_shared<PrefetchGateSlot>();
    std::shared_ptr<prefetch::BoundedPrefetchPool> google_prefetch_pool;
    std::set<QString> google_prefetch_keys;
    QStringList google_prefetch_order;
    Json pipeline_stats = Json::object();
    double cooldown_remaining = 0.0;
    QString preflight_key;
    std::optional<prefetch::PrefetchOutcome> preflight_outcome;

    // ---- background chunk stream ----
    double stream_started = 0.0;           // monotonic seconds at the stream set-up
    Json stream_stats = Json::object();
    std::vector<Json> stream_chunks;       // each an array of consecutive records of `languages`
    std::map<int, int> stream_chunk_starts;  // 0-based position in `languages` -> chunk index
    std::shared_ptr<memory::TranslationMemory> stream_tm;
    std::shared_ptr<PreparationExecutor> stream_executor;
    std::optional<PreparationHandle> stream_future;
    int stream_future_index = -1;
    // Whether the stream has been shut down (executor stopped, memory closed): the ways out call
    // the shutdown once.
    bool stream_shut_down = false;

    // ---- the language loop ----
    // A language ended because its page, the browser or the driver is gone: the run prepares and
    // publishes nothing more.
    bool browser_lost = false;
    // The language's publication was clicked and the browser went away before Studio confirmed it.
    bool publication_clicked = false;
    // A full disk refused the record of the language's publish click, which so never went out.
    bool click_withheld = false;
    // The user's text of a full disk that a save of the run's progress met; the run ends after the
    // language. Empty: none.
    QString disk_full;
    int current = 0;  // 1-based position of the language being handled
    Json item = Json::object();
    QString code;
    QString name;
    Json route = Json::object();
    RouteValues route_values;
    QString status;
    QString message;
    Json metadata_done = Json::array();
    Json metadata_failed = Json::object();

    // ---- summaries ----
    double overlap_seconds = 0.0;
    Json perf_avg = Json::object();
    Json tm_stats = Json::object();

    // ---- added by the chunk stream ----
    // The preparation a chunk submission runs in place of the real one (arguments: chunk index,
    // the chunk's languages, its route copies, its generated localization copies); a test seam,
    // empty in every run.
    std::function<Json(int idx, const Json& chunk_items, const Json& local_routes, const Json& generated_snapshot)>
        stream_prepare;
};

using MetadataRunContextPtr = std::shared_ptr<MetadataRunContext>;

}  // namespace vorlenta::metadata
