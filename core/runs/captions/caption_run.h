#pragma once
// The caption run (command auto_translate_captions): one video's missing subtitle tracks, language
// by language, through Studio's own auto-translation or by uploading SRT files that the provider
// stage prepared with OpenAI or Claude. The set-up reads and checks the payload, drops excluded
// languages, opens the translations page, loads the saved progress and makes sure the source track
// exists; the loop publishes each language with a bounded number of further attempts, saves the
// progress after every language, learns uploaded tracks into the translation memory and reloads
// Studio's page now and then; the phase result is emitted once. A publish click Studio took stays
// recorded in the video's automation state until a page shows its track (caption_publish_clicks.h):
// every later run, retry or stall recovery reads the language's row before it publishes anything.
//
// Worker thread only.

#include <QString>

#include <exception>
#include <functional>
#include <memory>

#include "core/base/json_text.h"
#include "core/providers/openai/openai_translation.h"
#include "core/studio/studio_context.h"

namespace vorlenta {
class AutomationStateStore;
}
namespace vorlenta::memory {
class TranslationMemory;
}

namespace vorlenta::captions {

inline constexpr int CAPTION_RECYCLE_INTERVAL = 60;
inline constexpr double CAPTION_SLOW_RECYCLE_SECONDS = 35.0;
inline constexpr int CAPTION_RECYCLE_COOLDOWN = 20;
inline constexpr const char* CAPTION_MISSING_CODE_MESSAGE =
    "Для субтитров передан язык без кода: он пропущен, остальные языки обрабатываются. Выберите языки заново.";
// Each language's text when the progress of the source track's upload could not be saved (for a
// reason other than a full disk): the run ends there with its summary.
inline constexpr const char* CAPTION_SOURCE_TRACK_SAVE_FAILED_MESSAGE =
    "Не удалось сохранить прогресс загрузки исходной дорожки субтитров, поэтому запуск субтитров остановлен; следующий "
    "запуск сначала проверит исходную дорожку в Studio.";

struct CaptionRunServices {
    studio::StudioContext studio;  // clock, logs, progress, the pause and cancel flags, the state root
    AutomationStateStore* state_store = nullptr;
    memory::TranslationMemory* memory = nullptr;
    QString tm_scope_id;
    std::function<void(const Json&)> automation_finished;
    // A fresh run (not a watchdog resume): cancel, pause and both provider switches cleared.
    std::function<void()> reset_run_switches;
    std::function<QString()> openai_key;
    std::function<QString()> anthropic_key;
    std::function<std::unique_ptr<openai::OpenAITranslationClient>(const QString& provider, const QString& key)> new_client;
    std::function<void(std::exception_ptr)> disable_openai_for_billing;
    std::function<void(std::exception_ptr)> disable_anthropic_for_run;
    // The last-failure snapshot of a language.
    std::function<void(const studio::PagePtr&, const QString& video_id, const QString& code, const QString& name,
                       const QString& message)>
        capture_failure;
    QString studio_origin = QStringLiteral("https://studio.youtube.com");
};

// Errors: std::runtime_error with the run's messages, and what the page and the steps raise outside
// their guards; no phase result is emitted then.
void auto_translate_missing_captions(const CaptionRunServices& services, const studio::PagePtr& page, const Json& payload);

// The median (sorted[n / 2]) and 90th percentile (index min(n - 1, floor(0.9 (n - 1))), never below
// the median's) of samples.
std::pair<double, double> caption_perf_median_p90(std::vector<double> samples);

}  // namespace vorlenta::captions
