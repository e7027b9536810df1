// The caption run's set-up and its provider stage: the payload read and checked, the translations
// page opened, the saved progress loaded, the source track made sure of, Studio's source captions
// waited for, and the SRT files of OpenAI or Claude prepared.

#include "core/runs/captions/caption_run_steps.h"

#include <QFileInfo>

#include <stdexcept>

#include "core/base/disk_full.h"
#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/languages/language_exclusions.h"
#include "core/memory/translation_memory.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/runs/automation_state.h"
#include "core/runs/captions/held_upload.h"
#include "core/runs/metadata/access/dictionary_protection.h"
#include "core/studio/browser_urls.h"
#include "core/studio/captions/caption_controls.h"
#include "core/studio/page_readers/source_caption_wait.h"
#include "core/studio/page_readers/source_srt_download.h"
#include "core/studio/page_readers/studio_page_services.h"
#include "core/studio/page_readers/translation_settle.h"
#include "core/studio/studio_controls.h"
#include "playwright/playwright.h"

namespace vorlenta::captions::caption_run_detail {

namespace {

// What a target without a code is filed under: its name, or its place in the list (1-based) when it
// has none or shares its name with a target filed before it.
QString codeless_label(const QStringList& filed, const QString& name, int place) {
    const QString at = QStringLiteral("#%1").arg(place);
    if (name.isEmpty()) return at;
    return filed.contains(name) ? name + u' ' + at : name;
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

}  // namespace

// ---- set-up ----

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

}  // namespace vorlenta::captions::caption_run_detail
