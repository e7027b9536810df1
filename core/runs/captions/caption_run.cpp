#include "core/runs/captions/caption_run.h"

#include <algorithm>
#include <cmath>

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/memory/translation_memory.h"
#include "core/runs/captions/caption_run_steps.h"
#include "core/studio/page_readers/translation_settle.h"
#include "playwright/playwright.h"

namespace vorlenta::captions {

namespace caption_run_detail {

Logger& run_log() { return browser::browser_log(); }

QString text_value(const Json& payload, const char* key, const QString& fallback) {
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

}  // namespace caption_run_detail

namespace {

using namespace caption_run_detail;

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
