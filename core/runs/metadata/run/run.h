#pragma once
// The metadata automation run: the whole auto_translate_metadata command for one video, from the
// payload to the one automation_finished with the phase result.
#include <QString>

#include <memory>

#include "core/base/json_text.h"
#include "core/prefetch/prefetch_pool.h"
#include "core/runs/metadata/run/run_context.h"

namespace vorlenta::browser {
class MetadataAutomation;
}

namespace vorlenta::metadata {

inline constexpr const char* MISSING_VIDEO_ID_MESSAGE = "Для публикации метаданных не передан videoId.";
inline constexpr const char* MISSING_TITLE_MESSAGE = "Не удалось прочитать оригинальное название видео.";
inline constexpr const char* MISSING_LANGUAGE_CODE_MESSAGE =
    "Для публикации метаданных передан язык без кода. Выберите языки заново.";
inline constexpr const char* MISSING_CLAUDE_KEY_MESSAGE =
    "Выбран Claude API, но ключ не сохранён. Откройте «Claude API: настроить / проверить» в расширенных "
    "настройках AI.";
inline constexpr const char* STUDIO_LOGIN_MESSAGE = "Сначала войдите в YouTube Studio в открытом служебном браузере.";
inline constexpr const char* DEFERRED_CAPTIONS_MESSAGE =
    "YouTube ещё создаёт исходные субтитры; язык остаётся в отложенной очереди Studio.";
inline constexpr const char* SMART_CLAUDE_KEY_MISSING_LINE =
    "Умная экономия настроена на Claude, но Claude API key не сохранён или отключён. Важные языки пойдут через "
    "Gemini/Google; OpenAI вместо Claude не подключаю.";
inline constexpr const char* ENGLISH_MASTER_STOPPED_ENTRY = "English Master";

inline constexpr int PAGE_DEFAULT_TIMEOUT_MS = 15000;
inline constexpr int PAGE_NAVIGATION_TIMEOUT_MS = 90000;
inline constexpr int TRANSLATIONS_GOTO_TIMEOUT_MS = 120000;
// How long the recheck after a browser loss waits for the browser's connection to read closed.
inline constexpr double BROWSER_LOSS_SETTLE_SECONDS = 5.0;

// Runs the command. Errors leave as the run's failure (std::runtime_error with the user's message,
// or what the page and the steps raise); no phase result is emitted then.
void auto_translate_missing_metadata(const MetadataRunServices& services, const PagePtr& page, const Json& payload);

// The worker's handler of auto_translate_metadata: the run on the worker's Studio context, stores,
// signals and publisher. `studio_origin` is where Studio's addresses start (tests give the fixture
// site's); the provider clients go to `endpoints`.
std::shared_ptr<browser::MetadataAutomation> make_metadata_automation(const QString& studio_origin = QStringLiteral("https://studio.youtube.com"),
                                                                      ProviderEndpoints endpoints = {});

// ---- the phases, in the order the run takes them (each on the worker thread) ----

// The video's translations page in Studio (with the English interface hint).
QString translations_url(const QString& studio_origin, const QString& video_id);
// Reads the payload into the context, refuses a run without video id or title, resets the run's
// switches, declares the audit's providers and refuses Claude without a key.
void read_run_inputs(MetadataRunContext& ctx);
// Opens the translations page, waits for the source captions when asked, loads and records the
// state. False: the run ended early (its phase result was emitted).
bool open_translations_page(MetadataRunContext& ctx);
// Clears the run's statistics, settles the source text and creates the phase result. False: the
// user stopped the English Master step (its phase result was emitted).
bool start_metadata_run(MetadataRunContext& ctx);

// Plans every language's route into `routes_by_code` (after the key availability and the smart
// Claude check).
void plan_metadata_routes(MetadataRunContext& ctx);
// The route of the video's own source language: both fields copied.
Json source_original_route();
QString routing_signature(const ComponentRoute& title, const ComponentRoute& description, const QString& google_fallback_model,
                          const QString& bridge_mode, const QString& bridge_model, bool bridge_used);

// The smart router's plan lines (smart runs only).
void report_router_plan(MetadataRunContext& ctx);
// The 22 prefetch counters in order, all 0.
Json new_pipeline_stats();
// The prefetch pool's job: the free Google fields of one language, with the gate held when it starts.
prefetch::PrefetchWorker make_google_prefetch_worker(MetadataRunContext& ctx);
// The persisted cooldown and browser mode honoured, else the gate, the pool, the jobs and the preflight.
void setup_google_prefetch(MetadataRunContext& ctx);

enum class LanguageStep { Publish, Skipped, Cancelled };
// The route values of a route record, with the run's defaults.
RouteValues route_values(const MetadataRunContext& ctx, const Json& route, const QString& google_fallback_model);
// Name, chunk boundary, control checks, route, prefetch take, source skip and the working record.
LanguageStep run_language_step(MetadataRunContext& ctx);
// The publication with the billing fallback and the one retry by failure kind: `status`, `message`.
// A language whose page, browser or driver went away gets no retry and sets `browser_lost`.
void publish_language(MetadataRunContext& ctx);
// The language the browser's loss cut off, its row read again once the browser is back: published
// is done (its generated localization marked published), anything else stays failed.
void confirm_language_after_browser_loss(MetadataRunContext& ctx);
// The generated localization of the language marked published at `now`, and a forced republication
// of it resolved: its row shows the texts the run sent.
void mark_sent_texts_published(Json& state, const QString& code, const QString& name, const QString& now);

// ---- the one read once the window has its browser back, or after a stop ----

// What a language's row showed of the texts a run sent: NotShownYet is a row that does not show them
// while the click is still within its hold (Studio may still show them).
enum class RowRead { Published, NotPublished, NotShownYet, Unread };
// The text with which the state files the language as not confirmed (the browser closed, or the
// run stopped, before Studio confirmed its publication); empty when it files it otherwise.
QString filed_unconfirmed_text(const Json& state, const QString& code);
// Whether the state files the language as not confirmed, for either reason.
bool filed_unconfirmed_after_close(const Json& state, const QString& code);
// Files the read of a language the state files as not confirmed: Published makes it done (its texts
// published at `now`), NotPublished cut off with the browser-gone cut-off text, as the run told a
// language the browser's loss cut off (after a stop: stopped, as a language the stop came before),
// NotShownYet and Unread leave it. Whether the state changed (a language filed
// otherwise is left as it is).
bool file_row_read(Json& state, const QString& code, const QString& name, RowRead read, const QString& now);

// The outcome filed in the phase result and the state, saved, reported; the editor closed when a
// language follows.
void record_language_outcome(MetadataRunContext& ctx);
// After the language whose page, browser or driver went away, or whose progress met a full disk:
// every language after it, which the run never began, filed as not reached with the not-reached
// text of the browser's loss or the full disk (never as an error; the video's own language as
// already there), reported and saved.
void file_languages_left_by_run_end(MetadataRunContext& ctx);

// ---- after the loop ----
void run_quality_second_pass(MetadataRunContext& ctx);
void summarize_stream_pipeline(MetadataRunContext& ctx);
void stop_google_prefetch(MetadataRunContext& ctx);
void summarize_prefetch_pipeline(MetadataRunContext& ctx);
// Performance, cancel mark, saved state, quality and memory summaries, the finish line and
// automation_finished.
void finish_metadata_run(MetadataRunContext& ctx);

// The phase result with every bucket empty, keys in order; `studio_deferred` only when given.
Json empty_metadata_summary(const QString& video_id, const Json* studio_deferred = nullptr);

}  // namespace vorlenta::metadata
