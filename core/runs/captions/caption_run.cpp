#include "core/runs/captions/caption_run.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "core/base/disk_full.h"
#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/languages/language_exclusions.h"
#include "core/memory/memory_keys.h"
#include "core/memory/translation_memory.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/runs/automation_state.h"
#include "core/runs/automation_workflow.h"
#include "core/runs/captions/caption_publish_clicks.h"
#include "core/runs/captions/held_upload.h"
#include "core/runs/captions/srt_stage.h"
#include "core/runs/metadata/access/dictionary_protection.h"
#include "core/runs/metadata/run/run.h"
#include "core/runs/not_reached.h"
#include "core/studio/browser_urls.h"
#include "core/studio/captions/caption_auto_translate.h"
#include "core/studio/captions/caption_controls.h"
#include "core/studio/captions/caption_upload.h"
#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/page_readers/source_caption_wait.h"
#include "core/studio/page_readers/source_srt_download.h"
#include "core/studio/studio_controls.h"
#include "core/studio/page_readers/studio_page_services.h"
#include "core/studio/page_readers/translation_settle.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "playwright/playwright.h"

namespace vorlenta::captions {

namespace {

Logger& run_log() { return browser::browser_log(); }

QString text_value(const Json& payload, const char* key, const QString& fallback = {}) {
    if (!payload.is_object() || !payload.contains(key)) return fallback;
    const QString text = browser::json_text_value(payload.at(key)).trimmed();
    return text.isEmpty() ? fallback : text;
}

Json list_value(const Json& payload, const char* key) {
    if (!payload.is_object() || !payload.contains(key) || !payload.at(key).is_array()) return Json::array();
    return payload.at(key);
}

void reload_translations(const studio::StudioContext& context, const studio::PagePtr& page, const QString& url) {
    playwright::NavigateOptions options;
    options.wait_until = playwright::LoadState::Commit;
    options.timeout_ms = 35000;
    page->goto_url(url, options);
    studio::wait_translation_rows(context, page, 25000);
}

Json string_list(const QStringList& texts) {
    Json list = Json::array();
    for (const QString& text : texts) list.push_back(to_utf8(text));
    return list;
}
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

std::exception_ptr save_running_state(CaptionRun& run, const QString& code);
void file_languages_left_by_run_end(CaptionRun& run, int lost_at, const QString& left_text);

// ---- set-up ----

// What a target without a code is filed under: its name, or its place in the list (1-based) when it
// has none or shares its name with a target filed before it.
QString codeless_label(const QStringList& filed, const QString& name, int place) {
    const QString at = QStringLiteral("#%1").arg(place);
    if (name.isEmpty()) return at;
    return filed.contains(name) ? name + u' ' + at : name;
}

// The payload's values, the excluded languages dropped (and logged) and the codes already done.
void read_caption_inputs(CaptionRun& run) {
    const Json& payload = run.payload;
    run.video_id = text_value(payload, "video_id");
    run.provider = anthropic::normalize_provider_id(text_value(payload, "translation_provider", QStringLiteral("youtube_studio")),
                                                    QStringLiteral("youtube_studio"));
    run.source_language = text_value(payload, "source_language");
    run.source_language_name = text_value(payload, "source_language_name");
    run.source_srt_path = text_value(payload, "source_srt_path");
    const QString openai_model = text_value(payload, "openai_subtitle_model", QStringLiteral("gpt-5.4-nano"));
    const QString anthropic_model = text_value(payload, "anthropic_subtitle_model", anthropic::ANTHROPIC_DEFAULT_MODEL);
    run.api_srt = run.provider == QLatin1String("openai") || run.provider == QLatin1String("anthropic");
    run.studio_mode = !run.api_srt;
    run.srt_model = run.provider == QLatin1String("anthropic") ? anthropic_model : openai_model;
    run.dictionary_rules = metadata::_dictionary_rules(payload);
    run.dictionary_signature = metadata::_dictionary_signature(run.dictionary_rules);

    Json excluded = Json::array();
    int place = 0;
    for (const Json& entry : list_value(payload, "languages")) {
        ++place;
        const QString code = text_value(entry, "code");
        const QString name = text_value(entry, "name");
        if (is_caption_translation_excluded(code, name)) {
            excluded.push_back(entry);
            run.excluded[to_utf8(code.isEmpty() ? name : code)] =
                is_language_excluded(code, name) ? EXCLUSION_REASON_RU : CAPTION_EXCLUSION_REASON_RU;
        } else if (code.isEmpty()) {
            // It would be published but filed, saved and reported as "": refused alone, the others run.
            run.codeless << codeless_label(run.codeless, name, place);
        } else {
            run.languages.push_back(entry);
        }
    }
    if (!excluded.empty())
        VLOG_INFO(run_log(), "CAPTION AUTOMATION EXCLUSIONS | skipped=%s | languages=%s", excluded.size(), studio::safe_payload(excluded));
    for (const Json& entry : list_value(payload, "already_done"))
        run.already_done.insert(casefold(browser::json_text_value(entry).trimmed()));
}

// Refuses a run without a Studio video id, with an unknown translator or Claude without a key; a
// fresh run (not a watchdog resume) clears the run's switches.
void check_caption_run(CaptionRun& run) {
    const CaptionRunServices& services = run.services;
    // The id becomes a Studio address and a folder name: only Studio's own form.
    if (run.video_id.isEmpty() || !studio::is_studio_video_id(run.video_id)) throw std::runtime_error(CAPTION_VIDEO_ID_MESSAGE);
    if (run.provider != QLatin1String("youtube_studio") && !run.api_srt)
        throw std::runtime_error((QStringLiteral("Неподдерживаемый переводчик субтитров: ") + run.provider).toStdString());
    const bool resume =
        run.payload.is_object() && run.payload.contains("_watchdog_resume") && json_truth(run.payload.at("_watchdog_resume"));
    if (!resume && services.reset_run_switches) services.reset_run_switches();
    if (run.provider == QLatin1String("anthropic") && !run.languages.empty() && (!services.anthropic_key || services.anthropic_key().isEmpty()))
        throw std::runtime_error("Для перевода субтитров через Claude API не сохранён ключ. Откройте «Claude API: настроить / проверить» "
                                 "в расширенных настройках AI.");
    if (services.memory) services.memory->reset_run_stats();
}

// Opens the video's translations page in the background and reads its first surface; a Google
// login page stops the run with the login instructions in front.
void open_translations_page(CaptionRun& run) {
    const studio::StudioContext& context = run.context;
    run.page->set_default_timeout(15000);
    run.page->set_default_navigation_timeout(90000);
    run.translations_url =
        with_studio_english_hint(run.services.studio_origin + QStringLiteral("/video/") + run.video_id + QStringLiteral("/translations"));
    context.background();
    studio::navigate_studio(run.page, run.translations_url, 120000);
    if (browser::BrowserWorker::_is_google_login_url(studio::page_url(run.page))) {
        context.foreground(run.page);
        context.login_instructions();
        throw std::runtime_error("Сначала войдите в YouTube Studio в открытом служебном браузере.");
    }
    run.surface = studio::wait_translation_rows(context, run.page);
    run.page_loaded_at = run.clock.monotonic();
}

// The empty phase result and the video's saved progress: its done codes join `already_done`.
void load_caption_progress(CaptionRun& run) {
    run.summary = Json{{"video_id", to_utf8(run.video_id)}, {"phase", "subtitles"},       {"done", Json::array()},
                       {"already", Json::array()},          {"unavailable", Json::array()}, {"stopped", Json::array()},
                       {"failed", Json::object()},          {"cancelled", false}};
    // Every language the run was given is in its result: those automation leaves out with the reason,
    // a target without a code among the failures under its name (never in the saved progress).
    if (!run.excluded.empty()) run.summary["excluded"] = run.excluded;
    for (const QString& label : run.codeless) {
        VLOG_WARNING(run_log(), "CAPTION TARGET WITHOUT CODE REFUSED | video_id=%s | name=%s", run.video_id, label);
        run.summary["failed"][to_utf8(label)] = CAPTION_MISSING_CODE_MESSAGE;
    }
    run.state = run.services.state_store->load_for_video(run.video_id);
    Json& state = run.state;
    if (state.contains("caption_done") && state["caption_done"].is_array())
        for (const Json& entry : state["caption_done"]) {
            const QString code = browser::json_text_value(entry);
            if (code.isEmpty() || run.done_index(casefold(code)) != run.done_state.end()) continue;
            run.done_state.emplace_back(casefold(code), code);
            run.already_done.insert(casefold(code));
        }
    run.failed_state = state.contains("caption_failed") && state["caption_failed"].is_object() ? state["caption_failed"] : Json::object();
    run.publish_clicks = publish_clicks_of(state);
    state["last_phase"] = "captions_running";
    run.total = static_cast<int>(run.languages.size());
    // A click dated ahead of the clock holds its language from now on, and is saved so.
    if (const QStringList dated = date_clicks_ahead_now(run.publish_clicks, run.clock.now_utc()); !dated.isEmpty()) {
        VLOG_WARNING(run_log(), "CAPTION RECORDED PUBLISH DATED AHEAD; DATED NOW | video_id=%s | codes=%s", run.video_id, dated.join(u','));
        save_running_state(run, dated.join(u','));
    }
    VLOG_INFO(run_log(), "CAPTION AUTOMATION START | video_id=%s | total=%s", run.video_id, run.total);
}

void upload_source_track(CaptionRun& run);

// A local source SRT is uploaded to Studio first when Studio has no source track yet. False: a save
// of the upload's progress failed (a full disk, or any other failure), so every language is filed
// with it for the caller to finish the run with its summary; a click whose record was not saved was
// never sent.
bool ensure_source_track(CaptionRun& run) {
    run.local_source = !run.source_srt_path.isEmpty() && QFileInfo(run.source_srt_path).isFile();
    if (!run.local_source) return true;
    try {
        upload_source_track(run);
        return true;
    } catch (...) {
        if (!run.disk_full.isEmpty()) {
            VLOG_EXCEPTION(run_log(), LogLevel::Error, studio::current_trace(), "CAPTION RUN ENDS; DISK FULL AT SOURCE TRACK | video_id=%s",
                           run.video_id);
            file_languages_left_by_run_end(run, 0, run.disk_full);
            return false;
        }
        if (!run.source_track_unsaved) throw;
        VLOG_EXCEPTION(run_log(), LogLevel::Error, studio::current_trace(),
                       "CAPTION RUN ENDS; SOURCE TRACK PROGRESS NOT SAVED | video_id=%s", run.video_id);
        file_languages_left_by_run_end(run, 0, QString::fromUtf8(CAPTION_SOURCE_TRACK_SAVE_FAILED_MESSAGE));
        return false;
    }
}

// The source track's upload, its click kept with the languages' (upload_srt_keeping_click): a later
// command reads the source row first, and a track a held upload made is told as landed.
void upload_source_track(CaptionRun& run) {
    const studio::StudioContext& context = run.context;
    const std::optional<playwright::Locator> source_row =
        context.services().find_source_language_row(context, run.page, run.source_language, run.source_language_name);
    const QString source_state = source_row ? studio::captions_cell_state(context, *source_row).first : QStringLiteral("unknown");
    const QString source_name = run.source_language_name.isEmpty() ? run.source_language : run.source_language_name;
    const UploadClickKeeping keeping{run.publish_clicks, [&run] {
                                         if (const std::exception_ptr failure = save_running_state(run, run.source_language)) {
                                             run.source_track_unsaved = true;
                                             std::rethrow_exception(failure);
                                         }
                                     }};
    if (source_state == QLatin1String("exists")) {
        if (forget_landed_upload(keeping, run.source_language, source_name)) {
            VLOG_INFO(run_log(), "CAPTION SOURCE TRACK UPLOAD LANDED | video_id=%s | code=%s", run.video_id, run.source_language);
            context.emit_log(QString::fromUtf8(HELD_UPLOAD_LANDED_MESSAGE));
        }
        return;
    }
    if (run.source_language.isEmpty() && run.source_language_name.isEmpty()) return;
    context.emit_log(QStringLiteral("Исходный SRT найден локально, а в Studio исходной дорожки нет — загружаю её перед переводами."));
    const auto [status, message] = upload_srt_keeping_click(context, run.page, run.translations_url, run.source_language, source_name,
                                                            run.source_srt_path, keeping);
    if (status != QLatin1String("done") && status != QLatin1String("already"))
        throw std::runtime_error((QStringLiteral("Не удалось подготовить исходную SRT-дорожку в Studio: ") + message).toStdString());
    if (message == QLatin1String(HELD_UPLOAD_LANDED_MESSAGE)) context.emit_log(message);
    studio::navigate_studio(run.page, run.translations_url, 120000);
    run.surface = studio::wait_translation_rows(context, run.page);
    run.page_loaded_at = run.clock.monotonic();
}

// Studio's own translator needs the source captions YouTube is still making. False: the run ended
// here (cancelled, or every language deferred), its phase result emitted.
bool wait_for_source_captions(CaptionRun& run) {
    if (run.provider != QLatin1String("youtube_studio") || !run.surface.value("source_captions_pending", false) || run.local_source)
        return true;
    const auto [ready, cancelled] = studio::wait_for_source_captions_before_automation(run.context, run.page, run.translations_url, run.languages);
    if (cancelled) {
        run.summary["cancelled"] = true;
        VLOG_INFO(run_log(), "CAPTION AUTOMATION CANCELLED WHILE WAITING FOR SOURCE CAPTIONS");
        run.finish(run.summary);
        return false;
    }
    if (ready) return true;
    int current = 0;
    for (const Json& language : run.languages) {
        ++current;
        const QString code = text_value(language, "code");
        const QString name = text_value(language, "name", code);
        run.summary["unavailable"].push_back(to_utf8(code));
        run.context.emit_automation_progress(QStringLiteral("subtitles"), current, run.total, code, name, QStringLiteral("unavailable"),
                                             QStringLiteral("YouTube ещё не завершил исходные автоматические субтитры; язык пропущен без ошибки."));
    }
    VLOG_INFO(run_log(), "CAPTION AUTOMATION DEFERRED | %s", studio::safe_payload(run.summary));
    run.finish(run.summary);
    return false;
}

// ---- provider stage ----

// OpenAI or Claude prepare every language's SRT file before the loop. False: the user stopped the
// stage (every language is filed as stopped and the phase result emitted), or a full disk refused
// the stage's files (every language is filed with it, for the caller to finish the run).
bool prepare_provider_files(CaptionRun& run) {
    if (!run.api_srt || run.languages.empty()) return true;
    const CaptionRunServices& services = run.services;
    const studio::StudioContext& context = run.context;
    SrtStageInput input;
    input.video_id = run.video_id;
    input.translation_provider = run.provider;
    input.source_language = run.source_language;
    input.source_srt_path = run.source_srt_path;
    input.source_srt_destination = text_value(run.payload, "source_srt_destination");
    input.translated_srt_dir = text_value(run.payload, "translated_srt_dir");
    input.srt_model = run.srt_model;
    input.dictionary_rules = run.dictionary_rules;
    input.dictionary_signature = run.dictionary_signature;
    input.languages = run.languages;
    input.surface = run.surface.contains("final") ? run.surface["final"] : run.surface;
    input.root_dir = context.root_dir;
    SrtStageServices stage;
    stage.user_log = [&](const QString& line) { context.emit_log(line); };
    stage.provider_key = run.provider == QLatin1String("anthropic") ? services.anthropic_key : services.openai_key;
    stage.new_client = [&](const QString& key) { return services.new_client(run.provider, key); };
    stage.memory = services.memory;
    stage.tm_scope_id = services.tm_scope_id;
    // The source's download leaves the translations page; the stage's reload is a page the loop can read.
    stage.download_source = [&](const QString& destination, const QString& language) {
        run.page_loaded_at.reset();
        return studio::download_source_srt_file(context, run.page, run.video_id, destination, language);
    };
    stage.reload_translations = [&] {
        run.page_loaded_at.reset();
        studio::navigate_studio(run.page, run.translations_url, 120000);
        const Json sample = studio::wait_translation_rows(context, run.page);
        run.page_loaded_at = run.clock.monotonic();
        return sample.contains("final") ? sample["final"] : sample;
    };
    stage.cancelled = [&] { return studio::automation_cancelled(context); };
    stage.disable_openai_for_billing = services.disable_openai_for_billing;
    stage.disable_anthropic_for_run = services.disable_anthropic_for_run;
    try {
        run.prepared = run_srt_stage(input, stage);
    } catch (...) {
        const std::optional<QString> full = disk_full_text_of(std::current_exception());
        if (!full) throw;
        // No file of the stage can be kept: every language is filed with the full disk, and the
        // run ends with its summary.
        VLOG_EXCEPTION(run_log(), LogLevel::Error, studio::current_trace(), "CAPTION RUN ENDS; DISK FULL IN PROVIDER STAGE | video_id=%s",
                       run.video_id);
        run.disk_full = *full;
        file_languages_left_by_run_end(run, 0, run.disk_full);
        return false;
    }
    run.source_language = run.prepared.source_language;
    if (!run.prepared.stopped) return true;
    run.summary["cancelled"] = true;
    for (const Json& language : run.languages)
        if (!browser::json_text_value(language.value("code", Json())).trimmed().isEmpty()) run.summary["stopped"].push_back(language["code"]);
    run.finish(run.summary);
    return false;
}

// ---- one language ----

// One try at the language: the prepared file uploaded, or Studio's own translation (a local retry
// stays on the page it is on, with a shorter table wait).
Outcome attempt_language(CaptionRun& run, const QString& code, const QString& name, int current, bool local_retry) {
    if (run.api_srt) {
        const QString* file = run.prepared.srt_files.find(casefold(code));
        if (!file)
            throw std::runtime_error(
                (QStringLiteral("Не подготовлен переведённый SRT для ") + name + QStringLiteral(" (") + code + QStringLiteral(").")).toStdString());
        const auto [status, message] =
            studio::upload_srt_to_language(run.context, run.page, run.translations_url, code, name, *file, current, run.total, &run.memo);
        return {status, message};
    }
    studio::AutoTranslateOptions options;
    options.memo = &run.memo;
    if (local_retry) {
        options.allow_page_navigation = false;
        options.table_timeout_ms = 8000;
    }
    const auto [status, message] =
        studio::translate_one_caption(run.context, run.page, run.translations_url, code, name, current, run.total, options);
    return {status, message};
}

void clean_up_language(const CaptionRun& run, const QString& name) {
    run.context.services().close_caption_editor(run.context, run.page);
    studio::close_language_details_dialog(run.context, run.page, name);
}

// The first attempt, unless the provider stage already failed the language.
void first_attempt(CaptionRun& run, LanguageTurn& turn) {
    if (!turn.prep_failure.isEmpty()) {
        turn.outcome = {QStringLiteral("failed"), turn.prep_failure};
        return;
    }
    try {
        turn.outcome = attempt_language(run, turn.code, turn.name, turn.current, false);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Error, studio::current_trace(), "CAPTION LANGUAGE ERROR | video_id=%s | code=%s | name=%s",
                       run.video_id, turn.code, turn.name);
        turn.browser_lost = browser::is_browser_gone_failure(std::current_exception());
        const QString text = studio::current_step_error_text();
        if (!turn.browser_lost) clean_up_language(run, turn.name);
        turn.outcome = {QStringLiteral("failed"), text};
    }
}

// Whether the language failed because its page, the browser or the driver is gone (a failure of
// that kind, a page that reads closed, or the step's text for it): it then carries that text, gets
// no retry, and the run tries nothing more.
bool language_lost_its_browser(const CaptionRun& run, LanguageTurn& turn) {
    if (turn.outcome.status != QLatin1String("failed")) return false;
    if (!turn.browser_lost) {
        turn.browser_lost = browser::page_reads_closed(run.page) || turn.outcome.message == browser::BROWSER_GONE_STEP_TEXT;
    }
    if (!turn.browser_lost) return false;
    turn.outcome.message = browser::BROWSER_GONE_STEP_TEXT;
    VLOG_ERROR(run_log(), "CAPTION RUN ENDS; BROWSER GONE | video_id=%s | code=%s | name=%s | position=%s/%s", run.video_id, turn.code,
               turn.name, turn.current, run.total);
    return true;
}

// Whether a click of the language could not be kept, so never sent; no retry follows, and a full
// disk then ends the run. An earlier click of the language, saved, may be on its way: the language is
// not confirmed yet, as any click Studio holds, and its record stays for the next run. Else nothing
// of it went out: a full disk files it as the languages after it, not reached (never an error),
// whatever the instant the disk filled; another failure of the save files it with that failure.
bool click_left_unsaved(CaptionRun& run, LanguageTurn& turn) {
    if (!run.memo.record_unsaved) return false;
    turn.outcome.status = QStringLiteral("failed");
    const bool earlier_on_its_way = run.memo.publish_clicked_at || run.memo.click_unsure;
    if (earlier_on_its_way)
        turn.outcome.message = QString::fromUtf8(run.api_srt ? studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE : studio::CAPTION_UNCONFIRMED_MESSAGE);
    else if (!run.disk_full.isEmpty())
        turn.outcome = {QString::fromLatin1(NOT_REACHED_STATUS), not_reached_text_for(run.disk_full)};
    VLOG_ERROR(run_log(), "CAPTION PUBLISH CLICK NOT SENT; RECORD NOT SAVED | video_id=%s | code=%s | earlier_click_on_its_way=%s", run.video_id,
               turn.code, earlier_on_its_way);
    return true;
}

// Studio's own translation gets one more try on the page as it is, unless a publish of this run
// is still to be read on a fresh page.
void retry_on_same_page(CaptionRun& run, LanguageTurn& turn) {
    if (turn.outcome.status != QLatin1String("failed") || studio::automation_cancelled(run.context) || !run.context.wait_automation_control() ||
        !run.studio_mode)
        return;
    VLOG_WARNING(run_log(), "CAPTION RETRY LOCAL | video_id=%s | code=%s | reason=%s", run.video_id, turn.code, turn.outcome.message);
    try {
        clean_up_language(run, turn.name);
        Outcome retried = attempt_language(run, turn.code, turn.name, turn.current, true);
        // This run's publish may sit behind the table in front: whether the language is published
        // again is for a fresh page to tell, the page recovery's. The first failure stands.
        if (retried.status == QLatin1String(studio::CAPTION_REREAD_STATUS)) {
            VLOG_INFO(run_log(), "CAPTION RETRY LOCAL DEFERRED TO PAGE RECOVERY | video_id=%s | code=%s | reason=own-publish-unread",
                      run.video_id, turn.code);
            return;
        }
        turn.outcome = retried;
        if (turn.outcome.status != QLatin1String("failed"))
            VLOG_INFO(run_log(), "CAPTION RETRY LOCAL RECOVERED | video_id=%s | code=%s | status=%s", run.video_id, turn.code, turn.outcome.status);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "CAPTION RETRY LOCAL ERROR | video_id=%s | code=%s | error=%s",
                       run.video_id, turn.code, studio::current_error_text());
        turn.browser_lost = browser::is_browser_gone_failure(std::current_exception());
        turn.outcome = {QStringLiteral("failed"), studio::current_step_error_text()};
    }
}

// A language that still failed (not in the provider stage) gets one try on a reloaded page.
void retry_on_reloaded_page(CaptionRun& run, LanguageTurn& turn) {
    if (turn.outcome.status != QLatin1String("failed") || !turn.prep_failure.isEmpty() || studio::automation_cancelled(run.context) ||
        !run.context.wait_automation_control())
        return;
    const QString source_message = turn.outcome.message;
    VLOG_WARNING(run_log(), "CAPTION RETRY BOUNDED PAGE RECOVERY | video_id=%s | code=%s | reason=%s", run.video_id, turn.code, source_message);
    try {
        clean_up_language(run, turn.name);
        reload_translations(run.context, run.page, run.translations_url);
        run.memo.reread_pending = false;
        run.memo.page_loaded_at = run.clock.monotonic();
        turn.outcome = attempt_language(run, turn.code, turn.name, turn.current, false);
        if (turn.outcome.status != QLatin1String("failed"))
            VLOG_INFO(run_log(), "CAPTION RETRY PAGE RECOVERED | video_id=%s | code=%s | status=%s", run.video_id, turn.code, turn.outcome.status);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Error, studio::current_trace(), "CAPTION RETRY BOUNDED PAGE ERROR | video_id=%s | code=%s | name=%s",
                       run.video_id, turn.code, turn.name);
        turn.browser_lost = browser::is_browser_gone_failure(std::current_exception());
        const QString text = studio::current_step_error_text();
        if (!turn.browser_lost) clean_up_language(run, turn.name);
        turn.outcome = {QStringLiteral("failed"), source_message.isEmpty() ? text : source_message + QStringLiteral(" | bounded-page-recovery: ") + text};
    }
}

// A failed language whose last publish click of this run may still land (no page loaded late
// enough showed the row without a track, and the row in front shows none) is filed as not
// confirmed yet: the next run reads it again.
void file_unconfirmed_own_publish(CaptionRun& run, LanguageTurn& turn) {
    if (turn.outcome.status != QLatin1String("failed") || turn.browser_lost || !run.memo.publish_clicked_at ||
        is_user_stop_message(turn.outcome.message))
        return;
    if (studio::language_row_shows_track(run.context, run.page, turn.name, turn.code)) return;
    VLOG_WARNING(run_log(), "CAPTION PUBLISH NOT CONFIRMED YET | video_id=%s | code=%s | reason=%s", run.video_id, turn.code,
                 turn.outcome.message);
    turn.outcome.message = QString::fromUtf8(run.api_srt ? studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE : studio::CAPTION_UNCONFIRMED_MESSAGE);
}

// A language whose row the row finder found to name another language fails at once: a fresh page
// holds the same row, and a retry would only cost page loads.
bool refused_for_row_conflict(const CaptionRun& run, const LanguageTurn& turn) {
    if (turn.outcome.status != QLatin1String("failed") ||
        turn.outcome.message != studio::caption_row_failure_text(QString::fromUtf8(studio::ROW_STATUS_ROW_CONFLICT)))
        return false;
    VLOG_WARNING(run_log(), "CAPTION ROW CONFLICT WITHOUT RETRY | video_id=%s | code=%s", run.video_id, turn.code);
    return true;
}

// The language's time (logged in Studio mode) and a user stop read as stopped.
void time_language(CaptionRun& run, LanguageTurn& turn) {
    turn.elapsed = std::max(0.0, run.clock.monotonic() - turn.started);
    if (run.studio_mode) {
        run.perf_samples.push_back(turn.elapsed);
        VLOG_INFO(run_log(), "CAPTION ACTION PERF | language=%s | code=%s | current=%s/%s | status=%s | elapsed=%.2fs", turn.name, turn.code,
                  turn.current, run.total, turn.outcome.status, turn.elapsed);
    }
    if (turn.outcome.status == QLatin1String("failed") && is_user_stop_message(turn.outcome.message)) turn.outcome.status = QStringLiteral("stopped");
}

// An uploaded track, checked against the source cue by cue, is learned into the translation memory.
void learn_published_track(CaptionRun& run, const LanguageTurn& turn) {
    try {
        const QString* published = run.prepared.srt_files.find(turn.key);
        if (!published) throw std::runtime_error("Published API SRT file is missing from cache map.");
        const SrtDocument doc = parse_srt_file(*published);
        const SrtDocument& source = run.prepared.source_document;
        if (doc.cues.size() != source.cues.size()) throw std::runtime_error("Published SRT cue count differs from source.");
        QStringList texts;
        for (const SrtCue& cue : source.cues) texts << cue.text;
        QHash<int, QString> target_by_id;
        for (const SrtCue& cue : doc.cues) target_by_id.insert(cue.index, cue.text);
        int learned = 0;
        for (qsizetype position = 0; position < source.cues.size(); ++position) {
            const QString translation = target_by_id.value(source.cues[position].index);
            if (translation.trimmed().isEmpty()) continue;
            run.services.memory->remember(texts[position], translation,
                                          {run.source_language, turn.code, run.services.tm_scope_id, memory::SURFACE_SUBTITLE,
                                           run.dictionary_signature, QString(), memory::subtitle_context_signature(texts, position)},
                                          {run.provider, run.srt_model, run.video_id});
            ++learned;
        }
        VLOG_INFO(run_log(), "TM SRT LEARN VERIFIED | video_id=%s | target=%s | cues=%s | guard=context-radius-2+studio-published", run.video_id,
                  turn.code, learned);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "TM SRT LEARN FAILED | video_id=%s | target=%s", run.video_id,
                       turn.code);
    }
}

void remember_done(CaptionRun& run, const LanguageTurn& turn) {
    const auto found = run.done_index(turn.key);
    if (found == run.done_state.end())
        run.done_state.emplace_back(turn.key, turn.code);
    else
        found->second = turn.code;
    run.failed_state.erase(to_utf8(turn.code));
    run.failed_state.erase(to_utf8(turn.key));
}

// The outcome filed in the phase result and the saved progress.
void file_outcome(CaptionRun& run, const LanguageTurn& turn) {
    const QString& status = turn.outcome.status;
    const std::string code = to_utf8(turn.code);
    if (status == QLatin1String("done")) {
        run.summary["done"].push_back(code);
        remember_done(run, turn);
        if (run.api_srt && run.services.memory) learn_published_track(run, turn);
    } else if (status == QLatin1String("already") && run.memo.draft_found) {
        // A draft found in Studio is kept as it is, but it is not a finished language: the next
        // run reads it again. "drafts" is there only when a run found one.
        run.summary["already"].push_back(code);
        run.summary["drafts"].push_back(code);
    } else if (status == QLatin1String("already")) {
        run.summary["already"].push_back(code);
        remember_done(run, turn);
    } else if (status == QLatin1String("unavailable")) {
        run.summary["unavailable"].push_back(code);
    } else if (status == QLatin1String("stopped")) {
        run.summary["stopped"].push_back(code);
        run.failed_state.erase(code);
        run.failed_state.erase(to_utf8(turn.key));
    } else {
        run.summary["failed"][code] = to_utf8(turn.outcome.message);
        run.failed_state[code] = to_utf8(turn.outcome.message);
        // A click refused for its unsaved record says nothing of Studio's page.
        if (turn.prep_failure.isEmpty() && !turn.browser_lost && !run.memo.record_unsaved && run.services.capture_failure)
            run.services.capture_failure(run.page, run.video_id, turn.code, turn.name, turn.outcome.message);
    }
}

// The done codes, failures and recorded publish clicks into the state, saved under `last_phase`; a
// failed save is logged, and its failure returned (none when saved).
std::exception_ptr save_caption_state(CaptionRun& run, const char* last_phase, const std::function<void()>& on_save_error) {
    QStringList done_codes;
    for (const auto& entry : run.done_state) done_codes << entry.second;
    run.state["caption_done"] = string_list(done_codes);
    run.state["caption_failed"] = run.failed_state;
    store_publish_clicks(run.state, run.publish_clicks);
    run.state["last_phase"] = last_phase;
    try {
        run.services.state_store->save(run.state);
        return nullptr;
    } catch (...) {
        if (const std::optional<QString> full = disk_full_text_of(std::current_exception()); full && run.disk_full.isEmpty()) {
            run.disk_full = *full;
            VLOG_ERROR(run_log(), "CAPTION RUN ENDS; DISK FULL | video_id=%s | last_phase=%s", run.video_id, last_phase);
        }
        on_save_error();
        return std::current_exception();
    }
}

// Before the next language: the details dialog closed and Studio's page reloaded after 60 finished
// languages or a slow one, else reused as it is.
void recycle_or_reuse_page(CaptionRun& run, const LanguageTurn& turn) {
    const int current = turn.current;
    if (current >= run.total || studio::automation_cancelled(run.context)) return;
    studio::close_language_details_dialog(run.context, run.page, turn.name);
    const bool finished = turn.outcome.status == QLatin1String("done") || turn.outcome.status == QLatin1String("already");
    const bool periodic = run.studio_mode && finished && current >= CAPTION_RECYCLE_INTERVAL && run.last_recycle_at < CAPTION_RECYCLE_INTERVAL &&
                          current - run.last_recycle_at >= CAPTION_RECYCLE_COOLDOWN;
    const bool adaptive = run.studio_mode && turn.outcome.status == QLatin1String("done") && turn.elapsed >= CAPTION_SLOW_RECYCLE_SECONDS &&
                          current - run.last_recycle_at >= CAPTION_RECYCLE_COOLDOWN;
    if (!periodic && !adaptive) {
        VLOG_INFO(run_log(), "TRANSLATIONS PAGE REUSED | completed=%s | total=%s | next_without_reload=true", current, run.total);
        return;
    }
    const QString reason = periodic ? QStringLiteral("periodic-60") : QStringLiteral("slow-language");
    const double recycle_started = run.clock.monotonic();
    VLOG_WARNING(run_log(), "CAPTION SESSION RECYCLE | reason=%s | completed=%s | total=%s | last_elapsed=%.2fs", reason, current, run.total,
                 turn.elapsed);
    try {
        reload_translations(run.context, run.page, run.translations_url);
        run.page_loaded_at = run.clock.monotonic();
        run.last_recycle_at = current;
        ++run.recycles;
        VLOG_INFO(run_log(), "CAPTION SESSION RECYCLE DONE | reason=%s | completed=%s | elapsed=%.2fs", reason, current,
                  run.clock.monotonic() - recycle_started);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "CAPTION SESSION RECYCLE FAILED | reason=%s | completed=%s", reason,
                       current);
    }
}

// After the language whose page, browser or driver went away, or whose save met a full disk (the
// run-end text `run_end_text`): the languages after it, which the run never began, as not reached
// with that end's not-reached text, never as errors (those done before as already), reported. A
// run-end text without a not-reached form (a save that failed otherwise) files them failed with it.
// The run then ends with the browser's loss, which the worker handles, or with its summary.
void file_languages_left_by_run_end(CaptionRun& run, int lost_at, const QString& run_end_text) {
    const QString not_reached = not_reached_text_for(run_end_text);
    const QString left_text = not_reached.isEmpty() ? run_end_text : not_reached;
    const QString left_status = not_reached.isEmpty() ? QStringLiteral("failed") : QString::fromLatin1(NOT_REACHED_STATUS);
    for (int position = lost_at + 1; position <= run.total; ++position) {
        const Json& language = run.languages.at(static_cast<std::size_t>(position - 1));
        const QString code = text_value(language, "code");
        const QString name = text_value(language, "name", code);
        if (run.already_done.count(casefold(code))) {
            run.summary["already"].push_back(to_utf8(code));
            run.context.emit_automation_progress(QStringLiteral("subtitles"), position, run.total, code, name, QStringLiteral("already"),
                                                 QStringLiteral("Уже отмечено готовым в сохранённом прогрессе."));
            continue;
        }
        run.summary["failed"][to_utf8(code)] = to_utf8(left_text);
        run.failed_state[to_utf8(code)] = to_utf8(left_text);
        run.context.emit_automation_progress(QStringLiteral("subtitles"), position, run.total, code, name, left_status, left_text);
    }
    VLOG_WARNING(run_log(), "CAPTION LANGUAGES LEFT AFTER %s | video_id=%s | lost_at=%s | left=%s",
                 !run.disk_full.isEmpty()     ? "FULL DISK"
                 : run.source_track_unsaved ? "SAVE FAILURE"
                                            : "BROWSER LOSS",
                 run.video_id, lost_at, run.total - lost_at);
}

// ---- publish clicks remembered beyond the command ----

const char* click_kind_name(CaptionClickKind kind) { return kind == CaptionClickKind::Upload ? "upload" : "auto_translation"; }

// The translations page loaded by the run since the last language was worked on it (with
// `within_seconds`, no longer ago than that), else loaded now. False when it could not be loaded.
bool fresh_translations_page(CaptionRun& run, const LanguageTurn& turn, std::optional<double> within_seconds = std::nullopt) {
    if (run.page_loaded_at && (!within_seconds || run.clock.monotonic() - *run.page_loaded_at <= *within_seconds)) return true;
    try {
        reload_translations(run.context, run.page, run.translations_url);
        run.page_loaded_at = run.clock.monotonic();
        return true;
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "CAPTION RECORDED PUBLISH RELOAD FAILED | video_id=%s | code=%s",
                       run.video_id, turn.code);
        return false;
    }
}

// A click an earlier command recorded for the language is read before anything is published, on a
// fresh page. Within CAPTION_PUBLISH_HOLD_SECONDS of it (or without a page to read) the click is
// this run's own, dated from the click: its row is read once and filed (read_held_publish_click),
// and nothing is published again. Past that time a track shown is the click's; without one Studio
// lost the publication, the record goes, and the language is published once more.
void take_recorded_publish_click(CaptionRun& run, LanguageTurn& turn) {
    const std::optional<RecordedPublishClick> click = find_publish_click(run.publish_clicks, turn.code);
    if (!click) return;
    const double since = seconds_since_click(*click, run.clock.now_utc());
    studio::CaptionAttemptMemo& memo = run.memo;
    memo.publish_started = true;  // a track in the row is the click's
    memo.publish_clicked = true;
    // Past the hold time a row without a track publishes the language again: it is read on a page
    // loaded just now (the run's page may have waited through the provider stage).
    const bool fresh =
        fresh_translations_page(run, turn, since < CAPTION_PUBLISH_HOLD_SECONDS ? std::nullopt : std::optional(studio::CAPTION_CONFIRM_RELOAD_SECONDS));
    if (since < CAPTION_PUBLISH_HOLD_SECONDS || !fresh) {
        memo.publish_clicked_at = run.clock.monotonic() - since;
        memo.page_loaded_at = run.page_loaded_at;
        turn.recorded_click = click;
        turn.held_page_fresh = fresh;
        VLOG_INFO(run_log(), "CAPTION RECORDED PUBLISH HELD | video_id=%s | code=%s | kind=%s | since_click=%.0fs | hold=%.0fs", run.video_id,
                  turn.code, click_kind_name(click->kind), since, CAPTION_PUBLISH_HOLD_SECONDS);
        return;
    }
    if (studio::language_row_shows_track(run.context, run.page, turn.name, turn.code)) {
        VLOG_INFO(run_log(), "CAPTION RECORDED PUBLISH SHOWN | video_id=%s | code=%s | kind=%s | since_click=%.0fs", run.video_id, turn.code,
                  click_kind_name(click->kind), since);
        return;
    }
    forget_publish_click(run.publish_clicks, turn.code);
    memo.publish_started = false;
    memo.publish_clicked = false;
    VLOG_WARNING(run_log(), "CAPTION RECORDED PUBLISH LOST; PUBLISHING AGAIN | video_id=%s | code=%s | kind=%s | since_click=%.0fs | hold=%.0fs",
                 run.video_id, turn.code, click_kind_name(click->kind), since, CAPTION_PUBLISH_HOLD_SECONDS);
}

// A language a click of an earlier command still holds is read once, on the page loaded for it, and
// filed: a track that reads published is that click's; else it is not confirmed yet. Nothing is
// clicked, retried or loaded again for it.
void read_held_publish_click(CaptionRun& run, LanguageTurn& turn) {
    const bool upload = turn.recorded_click->kind == CaptionClickKind::Upload;
    bool published = false;
    if (turn.held_page_fresh) {
        try {
            const std::optional<playwright::Locator> row = studio::find_language_row(run.context, run.page, turn.name, turn.code);
            published = row && studio::caption_row_is_published(run.context, *row);
        } catch (...) {
            VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "CAPTION RECORDED PUBLISH READ FAILED | video_id=%s | code=%s",
                           run.video_id, turn.code);
        }
    }
    VLOG_INFO(run_log(), "CAPTION RECORDED PUBLISH READ | video_id=%s | code=%s | kind=%s | fresh_page=%s | published=%s", run.video_id,
              turn.code, click_kind_name(turn.recorded_click->kind), turn.held_page_fresh, published);
    if (published) {
        turn.outcome = {QStringLiteral("done"), upload ? QStringLiteral("SRT загружен; YouTube Studio подтвердил публикацию позже обычного.")
                                                       : QStringLiteral("YouTube Studio подтвердил публикацию субтитров при повторной проверке.")};
        return;
    }
    turn.outcome = {QStringLiteral("failed"),
                    QString::fromUtf8(upload ? studio::CAPTION_UPLOAD_UNCONFIRMED_MESSAGE : studio::CAPTION_UNCONFIRMED_MESSAGE)};
    if (!turn.held_page_fresh) language_lost_its_browser(run, turn);
}

// The state saved while the run goes through its languages; a failed save is logged, and its
// failure returned.
std::exception_ptr save_running_state(CaptionRun& run, const QString& code) {
    return save_caption_state(run, "captions_running", [&] {
        VLOG_EXCEPTION(run_log(), LogLevel::Error, studio::current_trace(), "CAPTION AUTOMATION STATE SAVE FAILED | video_id=%s | code=%s",
                       run.video_id, code);
    });
}

// Every publish click of the language, the first and each later one, is recorded and saved before it
// is sent, and again with its time once sent: a command that ends before the language's outcome (a
// stall recovery, a closed or killed program) leaves it to the next one, which reads a click that may
// have gone out as held, dated from the last click. A record that cannot be saved stops the click
// (an earlier click's record stays as saved): its failure goes to the step that was to click.
void remember_publish_clicks(CaptionRun& run, const LanguageTurn& turn) {
    run.memo.clicking = [&run, code = turn.code] {
        record_click_before_sending(run.publish_clicks, code,
                                    {run.api_srt ? CaptionClickKind::Upload : CaptionClickKind::AutoTranslation, run.clock.now_utc()},
                                    [&run, &code] {
                                        if (const std::exception_ptr failure = save_running_state(run, code)) std::rethrow_exception(failure);
                                    });
    };
    run.memo.clicked = [&run, code = turn.code] {
        if (!run.memo.publish_clicked_at) return;
        record_publish_click(run.publish_clicks, code,
                             click_made_at(run.api_srt ? CaptionClickKind::Upload : CaptionClickKind::AutoTranslation, run.clock,
                                           *run.memo.publish_clicked_at));
        // A failed save leaves the record saved before the click; a later click saves its own first.
        save_running_state(run, code);
    };
}

// The language's outcome settles its record: a track filed done or present, or no click left on its
// way (none was sent, or Studio visibly refused it), clears it; a click still on its way, or one whose
// sending failed part way, stays recorded.
void settle_publish_click(CaptionRun& run, const LanguageTurn& turn) {
    const QString& status = turn.outcome.status;
    const bool none_on_its_way = !run.memo.publish_clicked_at && !run.memo.click_unsure;
    if (status == QLatin1String("done") || status == QLatin1String("already") || none_on_its_way) {
        if (forget_publish_click(run.publish_clicks, turn.code))
            VLOG_INFO(run_log(), "CAPTION PUBLISH CLICK CLEARED | video_id=%s | code=%s | status=%s", run.video_id, turn.code, status);
    }
}

// A failed language whose last publish click failed part way, with no click known to be on its way:
// the click may have reached Studio and only its kept record tells. Like a later command, the run
// reads the language's row once on a fresh page and files it (done, or not confirmed), and never
// clicks it again: no local retry, no page recovery.
bool unsure_click_held(CaptionRun& run, LanguageTurn& turn) {
    if (!run.memo.click_unsure || run.memo.publish_clicked_at) return false;  // a click known on its way is the attempts' to read
    if (turn.outcome.status != QLatin1String("failed") || turn.browser_lost || is_user_stop_message(turn.outcome.message) ||
        !find_publish_click(run.publish_clicks, turn.code))
        return false;
    VLOG_WARNING(run_log(), "CAPTION PUBLISH CLICK UNSURE; READ AS HELD | video_id=%s | code=%s | reason=%s", run.video_id, turn.code,
                 turn.outcome.message);
    try {
        clean_up_language(run, turn.name);
    } catch (...) {
        VLOG_EXCEPTION(run_log(), LogLevel::Warning, studio::current_trace(), "CAPTION UNSURE CLICK CLEAN-UP FAILED | video_id=%s | code=%s",
                       run.video_id, turn.code);
    }
    run.page_loaded_at.reset();
    take_recorded_publish_click(run, turn);
    // Past the hold time the kept record is read as a later command reads it: shown, or lost and
    // published again by the retries.
    if (!turn.recorded_click) return false;
    read_held_publish_click(run, turn);
    return true;
}

// ---- the loop ----

// Every language in order: skipped when already done, the run stopped when the user cancels,
// else attempted with its retries, filed, saved, reported; a language that finds its page, the
// browser or the driver gone ends the run with that loss once the languages left are filed.
void translate_languages(CaptionRun& run) {
    const studio::StudioContext& context = run.context;
    int current = 0;
    for (const Json& language : run.languages) {
        LanguageTurn turn;
        turn.current = ++current;
        turn.code = text_value(language, "code");
        turn.name = text_value(language, "name", turn.code);
        turn.key = casefold(turn.code);
        if (run.already_done.count(turn.key)) {
            forget_publish_click(run.publish_clicks, turn.code);
            run.summary["already"].push_back(to_utf8(turn.code));
            context.emit_automation_progress(QStringLiteral("subtitles"), current, run.total, turn.code, turn.name, QStringLiteral("already"),
                                             QStringLiteral("Уже отмечено готовым в сохранённом прогрессе."));
            continue;
        }
        if (!context.wait_automation_control()) {
            run.summary["cancelled"] = true;
            break;
        }
        context.emit_automation_progress(QStringLiteral("subtitles"), current, run.total, turn.code, turn.name, QStringLiteral("working"),
                                         QStringLiteral("Начинаю обработку языка…"));
        turn.started = run.clock.monotonic();
        run.memo = {};
        take_recorded_publish_click(run, turn);
        remember_publish_clicks(run, turn);
        run.page_loaded_at.reset();
        const QString* failure = run.api_srt ? run.prepared.prep_failures.find(turn.key) : nullptr;
        turn.prep_failure = failure ? *failure : QString();
        if (turn.recorded_click) {
            read_held_publish_click(run, turn);
        } else {
            first_attempt(run, turn);
            if (!language_lost_its_browser(run, turn) && !refused_for_row_conflict(run, turn) && !click_left_unsaved(run, turn) &&
                !unsure_click_held(run, turn)) {
                retry_on_same_page(run, turn);
                if (!click_left_unsaved(run, turn) && !unsure_click_held(run, turn)) retry_on_reloaded_page(run, turn);
                if (!language_lost_its_browser(run, turn) && !click_left_unsaved(run, turn) && !unsure_click_held(run, turn))
                    file_unconfirmed_own_publish(run, turn);
            }
        }
        time_language(run, turn);
        file_outcome(run, turn);
        settle_publish_click(run, turn);
        save_running_state(run, turn.code);
        context.emit_automation_progress(QStringLiteral("subtitles"), current, run.total, turn.code, turn.name, turn.outcome.status,
                                         turn.outcome.message);
        if (!turn.browser_lost && !run.disk_full.isEmpty()) {
            // Nothing more of the run can be kept: the languages left are filed with the full disk.
            file_languages_left_by_run_end(run, current, run.disk_full);
            break;
        }
        if (turn.browser_lost) {
            file_languages_left_by_run_end(run, current, browser::BROWSER_GONE_STEP_TEXT);
            save_running_state(run, turn.code);
            // The worker's own handling of a closed browser follows: the stall watchdog's resume of
            // this run when it was the watchdog that ended the browser, else the closed browser's notice.
            throw playwright::TargetClosedError(QString::fromUtf8(playwright::TARGET_CLOSED_MESSAGE));
        }
        recycle_or_reuse_page(run, turn);
    }
}

// ---- the end ----

void report_caption_perf(const CaptionRun& run) {
    if (run.perf_samples.empty()) return;
    double sum = 0.0;
    for (const double sample : run.perf_samples) sum += sample;
    const auto [median, p90] = caption_perf_median_p90(run.perf_samples);
    VLOG_INFO(run_log(), "CAPTION PERF SUMMARY | samples=%s | avg=%.2fs | median=%.2fs | p90=%.2fs | max=%.2fs | session_recycles=%s",
              run.perf_samples.size(), sum / static_cast<double>(run.perf_samples.size()), median, p90,
              *std::max_element(run.perf_samples.begin(), run.perf_samples.end()), run.recycles);
}

// The translation memory's run counters: logged, told to the user and put in the phase result.
void report_caption_memory(CaptionRun& run) {
    const CaptionRunServices& services = run.services;
    const Json tm_stats = services.memory ? services.memory->run_stats() : memory::TranslationMemory::blank_run_stats();
    const auto count = [&](const char* name) { return tm_stats.is_object() && tm_stats.contains(name) && tm_stats[name].is_number() ? tm_stats[name].get<qint64>() : 0; };
    const double rate = tm_stats.is_object() && tm_stats.contains("hit_rate") && tm_stats["hit_rate"].is_number() ? tm_stats["hit_rate"].get<double>() : 0.0;
    VLOG_INFO(run_log(),
              "TM SRT SUMMARY | lookups=%s | hits=%s | exact=%s | normalized=%s | template=%s | misses=%s | saved_chars=%s | "
              "estimated_saved_tokens=%s | hit_rate=%.2f%% | blocked_conflict=%s | blocked_low_confirmation=%s | blocked_context=%s | "
              "blocked_unsafe_template=%s",
              count("lookups"), count("hits"), count("exact"), count("normalized"), count("template"), count("miss"), count("saved_chars"),
              count("estimated_saved_tokens"), rate * 100.0, count("blocked_conflict"), count("blocked_low_confirmation"),
              count("blocked_context"), count("blocked_unsafe_template"));
    run.context.emit_log(QStringLiteral("Контроль памяти SRT: безопасно использовано %1; заблокировано из-за контекста %2, конфликтов %3. "
                                        "Экономия ≈ %4 исходных токенов.")
                             .arg(count("hits"))
                             .arg(count("blocked_context"))
                             .arg(count("blocked_conflict"))
                             .arg(count("estimated_saved_tokens")));
    run.summary["translation_memory"] = tm_stats;
}

// The final state saved, the summaries logged and the phase result emitted.
void finish_caption_run(CaptionRun& run) {
    save_caption_state(run, run.summary["cancelled"].get<bool>() ? "captions_cancelled" : "captions_finished", [&] {
        VLOG_EXCEPTION(run_log(), LogLevel::Error, studio::current_trace(), "CAPTION AUTOMATION FINAL STATE SAVE FAILED | video_id=%s",
                       run.video_id);
    });
    report_caption_perf(run);
    report_caption_memory(run);
    // The window tells the run's end by the full disk in the summary's first line.
    if (!run.disk_full.isEmpty()) run.summary["disk_full"] = to_utf8(run.disk_full);
    VLOG_INFO(run_log(), "CAPTION AUTOMATION FINISH | %s", studio::safe_payload(run.summary));
    run.finish(run.summary);
}

}  // namespace

std::pair<double, double> caption_perf_median_p90(std::vector<double> samples) {
    if (samples.empty()) return {0.0, 0.0};
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    // Never below the median: with two samples the index from 0.9 (n - 1) would fall on the smaller.
    const std::size_t p90 = std::max(n / 2, std::min(n - 1, static_cast<std::size_t>(std::floor(0.9 * static_cast<double>(n - 1)))));
    return {samples[n / 2], samples[p90]};
}

void auto_translate_missing_captions(const CaptionRunServices& services, const studio::PagePtr& page, const Json& payload) {
    CaptionRun run(services, page, payload);
    read_caption_inputs(run);
    check_caption_run(run);
    if (run.languages.empty()) {
        // No target Studio could be asked for: nothing is opened, the refused ones are filed.
        VLOG_INFO(run_log(), "CAPTION AUTOMATION WITHOUT TARGETS | video_id=%s | refused=%s", run.video_id,
                  static_cast<int>(run.codeless.size()));
        load_caption_progress(run);
        finish_caption_run(run);
        return;
    }
    open_translations_page(run);
    load_caption_progress(run);
    if (!ensure_source_track(run)) {
        finish_caption_run(run);
        return;
    }
    if (!wait_for_source_captions(run)) return;
    if (!prepare_provider_files(run)) {
        if (!run.disk_full.isEmpty()) finish_caption_run(run);
        return;
    }
    translate_languages(run);
    finish_caption_run(run);
}

}  // namespace vorlenta::captions
