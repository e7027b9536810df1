#pragma once
// The provider stage of a caption run: before any language is published, every target language
// gets a translated SRT file of the video's source track, cheapest way first: an earlier file whose
// sidecar carries the same cache signature, then the cues the translation memory holds, and only the
// cues still missing sent to OpenAI or Claude, languages that miss the same cues in one call. A
// billing error, or a Claude error that ends the run, fails every later group without a request; a
// user stop ends the stage.
//
// Worker thread only; the provider client does its requests on threads of its own.

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/providers/openai/openai_translation.h"
#include "core/subtitles/srt_document.h"

namespace vorlenta::memory {
class TranslationMemory;
}

namespace vorlenta::captions {

inline constexpr const char* CAPTION_VIDEO_ID_MESSAGE = "Для автоперевода субтитров не передан videoId.";

struct SrtStageInput {
    QString video_id;
    QString translation_provider;  // "openai" or "anthropic"
    QString source_language;       // may be empty: Studio's reading, else "auto"
    QString source_srt_path;
    QString source_srt_destination;
    QString translated_srt_dir;
    QString srt_model;
    Json dictionary_rules = Json::array();
    QString dictionary_signature;
    std::vector<Json> languages;  // {code, name}, in run order
    Json surface = Json::object();  // the latest translation surface sample
    QString root_dir;             // the state root
};

struct SrtStageServices {
    std::function<void(const QString&)> user_log;
    // The provider's key, empty when none is stored or the provider is off for the run.
    std::function<QString()> provider_key;
    std::function<std::unique_ptr<openai::OpenAITranslationClient>(const QString& key)> new_client;
    memory::TranslationMemory* memory = nullptr;
    QString tm_scope_id;
    // Saves Studio's source track at the path and returns the saved file; then the translations page
    // again, whose new surface sample it returns through `surface`.
    std::function<QString(const QString& destination, const QString& source_language)> download_source;
    std::function<Json()> reload_translations;
    std::function<bool()> cancelled;
    std::function<void(std::exception_ptr)> disable_openai_for_billing;
    std::function<void(std::exception_ptr)> disable_anthropic_for_run;
    // Paces the tries of a source file read that failed; the system clock when unset.
    Clock* clock = nullptr;
};

struct SrtStageResult {
    bool stopped = false;
    QString source_language;  // as finally resolved
    SrtDocument source_document;
    // Case-folded code -> the language's ready file, and -> why it could not be prepared.
    openai::OrderedMap<QString, QString> srt_files;
    openai::OrderedMap<QString, QString> prep_failures;
};

// The folder of a video's translated files: the given one, else data/subtitle_sources/translated/
// <video id> under the state root.
QString translated_srt_folder(const QString& root_dir, const QString& video_id, const QString& translated_srt_dir = {});

// Runs the stage. Errors: std::runtime_error for a missing key or an id outside Studio's form (before
// anything is written), SrtUnreadableError instead of a download over a source file that is there
// but cannot be read, the download's, the parser's, a damaged dictionary term's, a file write's,
// and provider errors outside the translation families.
SrtStageResult run_srt_stage(const SrtStageInput& input, const SrtStageServices& services);

}  // namespace vorlenta::captions
