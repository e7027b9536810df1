#pragma once
// The steps of the caption run (caption_run.h) and the named values they share: the run's set-up and
// provider stage (caption_run_setup.cpp), one language from its first attempt to its filed outcome
// (caption_run_language.cpp), the publish clicks remembered beyond the command (caption_run_clicks.cpp),
// and the loop with the run's end (caption_run.cpp). Private to those files.
//
// Worker thread only.

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json_text.h"
#include "core/base/logging.h"
#include "core/runs/captions/caption_publish_clicks.h"
#include "core/runs/captions/caption_run.h"
#include "core/runs/captions/srt_stage.h"
#include "core/studio/captions/caption_publish.h"
#include "core/studio/studio_context.h"

namespace vorlenta::captions::caption_run_detail {

Logger& run_log();
QString text_value(const Json& payload, const char* key, const QString& fallback = {});
Json list_value(const Json& payload, const char* key);
void reload_translations(const studio::StudioContext& context, const studio::PagePtr& page, const QString& url);

struct Outcome {
    QString status;
    QString message;
};

// The named values of one caption run, written by its steps in the order the run takes them.
struct CaptionRun {
    CaptionRun(const CaptionRunServices& run_services, const studio::PagePtr& run_page, const Json& run_payload)
        : services(run_services), page(run_page), payload(run_payload), context(run_services.studio), clock(context.time()) {}

    const CaptionRunServices& services;
    const studio::PagePtr& page;
    const Json& payload;
    const studio::StudioContext& context;
    Clock& clock;

    // ---- the payload ----
    QString video_id;
    QString provider;
    QString source_language;  // the provider stage settles it
    QString source_language_name;
    QString source_srt_path;
    bool api_srt = false;  // OpenAI or Claude prepare SRT files that are uploaded
    bool studio_mode = false;
    QString srt_model;
    Json dictionary_rules;
    QString dictionary_signature;
    std::vector<Json> languages;
    Json excluded = Json::object();  // code -> why automation leaves the language out
    QStringList codeless;            // targets given without a code, refused one by one (codeless_label)
    std::set<QString> already_done;  // case-folded codes
    int total = 0;

    // ---- the page and the saved progress ----
    QString translations_url;
    Json surface;
    bool local_source = false;
    Json summary;
    Json state;
    std::vector<std::pair<QString, QString>> done_state;  // case-folded code -> code, in order
    Json failed_state;
    Json publish_clicks = Json::object();  // the clicks Studio took whose tracks no page showed yet
    // When the run itself last loaded the translations page; none once a language was worked on it.
    std::optional<double> page_loaded_at;

    // ---- the provider stage and the loop ----
    SrtStageResult prepared;
    int last_recycle_at = 0;
    int recycles = 0;
    std::vector<double> perf_samples;
    studio::CaptionAttemptMemo memo;  // the current language's
    QString disk_full;  // the user's text of the full disk a save met (the first): the run ends after its language
    bool source_track_unsaved = false;  // a save of the source track's upload failed: the run ends there

    std::vector<std::pair<QString, QString>>::iterator done_index(const QString& key) {
        return std::find_if(done_state.begin(), done_state.end(), [&](const auto& entry) { return entry.first == key; });
    }
    void finish(const Json& result) const {
        if (services.automation_finished) services.automation_finished(result);
    }
};

// One language of the loop, from its first attempt to its filed outcome.
struct LanguageTurn {
    QString code;
    QString name;
    QString key;  // case-folded code
    int current = 0;
    double started = 0.0;
    QString prep_failure;  // why the provider stage could not prepare the language's file
    Outcome outcome;
    double elapsed = 0.0;
    bool browser_lost = false;  // the page, the browser or the driver went away during the language
    // A click an earlier command recorded that still holds the language, and whether its row is read
    // on a page loaded for it.
    std::optional<RecordedPublishClick> recorded_click;
    bool held_page_fresh = false;
};

// ---- set-up and the provider stage (caption_run_setup.cpp) ----

// The payload's values, the excluded languages dropped (and logged) and the codes already done.
void read_caption_inputs(CaptionRun& run);
// Refuses a run without a Studio video id, with an unknown translator or Claude without a key.
void check_caption_run(CaptionRun& run);
void open_translations_page(CaptionRun& run);
// The empty phase result and the video's saved progress.
void load_caption_progress(CaptionRun& run);
// False: a save of the source track's upload failed; every language is filed for the run's end.
bool ensure_source_track(CaptionRun& run);
// False: the run ended here, its phase result emitted.
bool wait_for_source_captions(CaptionRun& run);
// False: the user stopped the stage (its phase result emitted), or a full disk refused its files.
bool prepare_provider_files(CaptionRun& run);

// ---- one language (caption_run_language.cpp) ----

void clean_up_language(const CaptionRun& run, const QString& name);
void first_attempt(CaptionRun& run, LanguageTurn& turn);
bool language_lost_its_browser(const CaptionRun& run, LanguageTurn& turn);
bool click_left_unsaved(CaptionRun& run, LanguageTurn& turn);
void retry_on_same_page(CaptionRun& run, LanguageTurn& turn);
void retry_on_reloaded_page(CaptionRun& run, LanguageTurn& turn);
void file_unconfirmed_own_publish(CaptionRun& run, LanguageTurn& turn);
bool refused_for_row_conflict(const CaptionRun& run, const LanguageTurn& turn);
void time_language(CaptionRun& run, LanguageTurn& turn);
void file_outcome(CaptionRun& run, const LanguageTurn& turn);
// The state saved under `last_phase`; a failed save is logged, and its failure returned.
std::exception_ptr save_caption_state(CaptionRun& run, const char* last_phase, const std::function<void()>& on_save_error);
void recycle_or_reuse_page(CaptionRun& run, const LanguageTurn& turn);
void file_languages_left_by_run_end(CaptionRun& run, int lost_at, const QString& run_end_text);

// ---- publish clicks remembered beyond the command (caption_run_clicks.cpp) ----

void take_recorded_publish_click(CaptionRun& run, LanguageTurn& turn);
void read_held_publish_click(CaptionRun& run, LanguageTurn& turn);
std::exception_ptr save_running_state(CaptionRun& run, const QString& code);
void remember_publish_clicks(CaptionRun& run, const LanguageTurn& turn);
void settle_publish_click(CaptionRun& run, const LanguageTurn& turn);
bool unsure_click_held(CaptionRun& run, LanguageTurn& turn);

}  // namespace vorlenta::captions::caption_run_detail
