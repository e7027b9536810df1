// The opening of the metadata run: the payload read into the context with its defaults, the
// excluded languages dropped, the preconditions, the run-start reset and the audit's providers.
#include <stdexcept>

#include "core/base/disk_full.h"
#include "core/base/logging.h"
#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/languages/language_exclusions.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/runs/automation_state.h"
#include "core/runs/metadata/access/dictionary_protection.h"
#include "core/runs/metadata/access/metadata_access_internal.h"
#include "core/runs/metadata/run/route_fallbacks.h"
#include "core/runs/metadata/run/run.h"
#include "core/runs/metadata/run/run_internal.h"
#include "core/style/style_guide.h"

namespace vorlenta::metadata {

namespace run_detail {

// Fills the shared run context from the payload and holds the small text, save and stats helpers
// that the run's later steps call. The order in read_run_inputs matters: the title and description
// providers are read first because the smart lane is decided from them, and the languages come
// last. Checks of the video, title and language codes follow, so a payload that fails them throws
// before the run switches are reset or providers are handed on. Saving and disk-full handling meet
// in `disk_full`, which the language steps test before they retry or go on using the page.
QString payload_text(const Json& payload, const char* key, const QString& fallback) {
    if (!payload.is_object() || !payload.contains(key)) return fallback;
    const Json& value = payload.at(key);
    // A key that is present but null gives empty text, not the fallback; only a missing key gets
    // the fallback.
    return value.is_null() ? QString() : browser::json_text_value(value);
}

QString payload_text_or(const Json& payload, const char* key, const QString& fallback) {
    if (!payload.is_object() || !payload.contains(key) || !json_truth(payload.at(key))) return fallback;
    const QString text = browser::json_text_value(payload.at(key)).trimmed();
    // The second test catches text that is blank only after trimming: "   " gives the fallback,
    // while " gpt-5.4-nano " gives "gpt-5.4-nano".
    return text.isEmpty() ? fallback : text;
}

QString record_text(const Json& record, const char* key) {
    if (!record.is_object() || !record.contains(key) || record.at(key).is_null()) return {};
    return browser::json_text_value(record.at(key));
}

void save_state(MetadataRunContext& ctx) { ctx.services.state_store->save(ctx.state); }

void save_progress(MetadataRunContext& ctx) {
    try {
        save_state(ctx);
    } catch (const DiskFullError&) {
        // Once this is noted, publish_language skips its retry and record_language_outcome leaves
        // the editor alone, both by testing `disk_full`.
        note_disk_full(ctx, std::current_exception());
    }
}

// Can be handed any failure: one that is not a full disk returns false and changes nothing, which
// is how note_failure uses it for every error it gets.
bool note_disk_full(MetadataRunContext& ctx, std::exception_ptr failure) {
    const std::optional<QString> text = disk_full_text_of(failure);
    if (!text) return false;
    // The first text wins and is logged once. A later full disk still returns true, and
    // note_failure then shows the language the text kept here.
    if (ctx.disk_full.isEmpty()) {
        ctx.disk_full = *text;
        VLOG_ERROR(detail::logger(), "METADATA RUN ENDS; DISK FULL | video_id=%s | code=%s | position=%s/%s", ctx.video_id, ctx.code,
                   ctx.current, ctx.total);
    }
    return true;
}

void log_user(const MetadataRunContext& ctx, const QString& line) {
    if (ctx.worker().log) ctx.worker().log(line);
}

void note_excluded_languages(MetadataRunContext& ctx) {
    // The summary must already be an object when this is called; otherwise nothing is filed.
    if (ctx.excluded_requested.empty() || !ctx.summary.is_object()) return;
    Json excluded = Json::object();
    for (const Json& entry : ctx.excluded_requested) {
        const QString code = record_text(entry, "code").trimmed();
        // Exclusion is judged by code or name, so an entry may have no code: " de " is filed under
        // "de", a blank code with the name "German" under "German". Entries with the same key
        // share one line of the result.
        excluded[to_utf8(code.isEmpty() ? record_text(entry, "name").trimmed() : code)] = EXCLUSION_REASON_RU;
    }
    ctx.summary["excluded"] = std::move(excluded);
}

void add_seconds(Json& stats, const char* key, double amount) {
    const auto it = stats.find(key);
    // With 1.5 stored, adding 0.25 gives 1.75; a stored text "1.5" is not a number, so the figure
    // restarts at 0.25.
    stats[key] = (it != stats.end() && it->is_number() ? it->get<double>() : 0.0) + amount;
}

}  // namespace run_detail

namespace {

using run_detail::payload_text;
using run_detail::payload_text_or;

// A provider choice of the payload: its text (empty for an empty or false value) normalised.
QString provider_choice(const Json& payload, const char* key, const QString& when_absent, const QString& fallback) {
    QString value = when_absent;
    // A present key beats `when_absent` even when its value is false or empty: the normaliser then
    // gets empty text together with `fallback`.
    if (payload.is_object() && payload.contains(key))
        value = json_truth(payload.at(key)) ? browser::json_text_value(payload.at(key)) : QString();
    return anthropic::normalize_provider_id(value, fallback);
}

// The video, its texts, and the providers and models of its fields, with their defaults.
void read_texts_and_models(MetadataRunContext& ctx) {
    const Json& payload = ctx.payload;
    ctx.video_id = payload_text(payload, "video_id").trimmed();
    // Title and description keep their spaces as sent, unlike the id and the source language; the
    // title is trimmed only for the emptiness check in read_run_inputs.
    ctx.source_title = payload_text(payload, "title");
    ctx.source_description = payload_text(payload, "description");
    ctx.source_language = payload_text(payload, "source_language").trimmed();
    ctx.legacy_provider = QStringLiteral("google");
    if (payload.is_object() && payload.contains("translation_provider") && json_truth(payload.at("translation_provider")))
        ctx.legacy_provider = casefold(browser::json_text_value(payload.at("translation_provider")).trimmed());
    // The legacy provider can still be empty after trimming a blank value, so the fallback for
    // both fields is settled separately and is never empty.
    const QString provider_fallback = ctx.legacy_provider.isEmpty() ? QStringLiteral("google") : ctx.legacy_provider;
    ctx.title_provider = provider_choice(payload, "title_translation_provider", ctx.legacy_provider, provider_fallback);
    ctx.description_provider =
        provider_choice(payload, "description_translation_provider", ctx.legacy_provider, provider_fallback);
    ctx.anthropic_title_model = payload_text_or(payload, "anthropic_title_model", anthropic::ANTHROPIC_DEFAULT_MODEL);
    ctx.anthropic_description_model =
        payload_text_or(payload, "anthropic_description_model", anthropic::ANTHROPIC_DEFAULT_MODEL);
    ctx.openai_title_model = payload_text_or(payload, "openai_title_model", QStringLiteral("gpt-5.4-mini"));
    ctx.openai_description_model = payload_text_or(payload, "openai_description_model", QStringLiteral("gpt-5.4-nano"));
    // These three are the OpenAI lane's models; read_smart_lane overwrites them when the smart
    // lane runs on Claude.
    ctx.smart_premium_model = payload_text_or(payload, "smart_premium_model", QStringLiteral("gpt-5.4-mini"));
    ctx.smart_reach_model = payload_text_or(payload, "smart_reach_model", QStringLiteral("gpt-5.4-nano"));
    ctx.smart_google_fallback_model =
        payload_text_or(payload, "smart_google_fallback_model", QStringLiteral("gpt-5.4-nano"));
    ctx.gemini_model = payload_text_or(payload, "gemini_model", gemini::GEMINI_DEFAULT_MODEL);
    ctx.english_bridge_mode = casefold(payload_text_or(payload, "english_bridge_mode", QStringLiteral("auto")));
    ctx.english_bridge_model = payload_text_or(payload, "english_bridge_model", QStringLiteral("gpt-5.4-mini"));
    ctx.anthropic_bridge_model = payload_text_or(payload, "anthropic_bridge_model", anthropic::ANTHROPIC_BRIDGE_DEFAULT);
}

// The smart router's paid lane: OpenAI, or Claude with its own models.
void read_smart_lane(MetadataRunContext& ctx) {
    const Json& payload = ctx.payload;
    const QString openai = QStringLiteral("openai");
    ctx.smart_ai_provider = provider_choice(payload, "smart_ai_provider", openai, openai);
    // The paid lane has just two outcomes: any choice other than Anthropic becomes OpenAI, while
    // `smart_ai_provider` keeps the normalised choice.
    ctx.smart_paid_provider = ctx.smart_ai_provider == anthropic::ANTHROPIC_PROVIDER_ID ? anthropic::ANTHROPIC_PROVIDER_ID : openai;
    const QString smart = QString::fromLatin1(PROVIDER_SMART);
    // Choosing Claude is not enough; a field must also use the smart router. With Anthropic chosen
    // but Google for both title and description this stays false, and the OpenAI models and label
    // remain.
    ctx.smart_uses_claude = ctx.smart_paid_provider == anthropic::ANTHROPIC_PROVIDER_ID &&
                            (ctx.title_provider == smart || ctx.description_provider == smart);
    if (ctx.smart_uses_claude) {
        // The fallbacks here are Claude's own defaults, not the values read earlier, so an OpenAI
        // model name is not carried into the Claude lane.
        ctx.smart_premium_model =
            payload_text_or(payload, "anthropic_smart_premium_model", anthropic::ANTHROPIC_SMART_PREMIUM_DEFAULT);
        ctx.smart_reach_model = payload_text_or(payload, "anthropic_smart_reach_model", anthropic::ANTHROPIC_SMART_REACH_DEFAULT);
        ctx.smart_google_fallback_model =
            payload_text_or(payload, "anthropic_smart_fallback_model", anthropic::ANTHROPIC_SMART_FALLBACK_DEFAULT);
    }
    ctx.smart_paid_label = ctx.smart_uses_claude ? QStringLiteral("Claude") : QStringLiteral("OpenAI");
    ctx.metadata_policy_providers = metadata_policy_providers(ctx.title_provider, ctx.description_provider, ctx.smart_uses_claude);
}

void read_dictionary_and_style(MetadataRunContext& ctx) {
    const Json& payload = ctx.payload;
    ctx.dictionary_rules = _dictionary_rules(payload);
    // The signature is taken from the parsed rules, and the style signature from the normalised
    // guide, so payload differences that parsing drops do not change them.
    ctx.dictionary_signature = _dictionary_signature(ctx.dictionary_rules);
    const Json style_value = payload.is_object() && payload.contains("style_guide") ? payload.at("style_guide") : Json(nullptr);
    ctx.style_guide = normalize_style_guide(style_value);
    ctx.style_signature = style_guide_signature(ctx.style_guide);
}

// The requested languages, those automation excludes dropped.
void read_languages(MetadataRunContext& ctx) {
    const Json& payload = ctx.payload;
    // A missing or non-array value leaves an empty list, which the later checks accept.
    ctx.requested_languages = Json::array();
    if (payload.is_object() && payload.contains("languages") && payload.at("languages").is_array())
        ctx.requested_languages = payload.at("languages");
    ctx.wait_for_source_captions =
        payload.is_object() && payload.contains("wait_for_source_captions") && json_truth(payload.at("wait_for_source_captions"));
    ctx.excluded_requested = Json::array();
    for (const Json& entry : ctx.requested_languages)
        if (excluded_language(run_detail::record_text(entry, "code"), run_detail::record_text(entry, "name")))
            ctx.excluded_requested.push_back(entry);
    ctx.languages = Json::array();
    for (const Json& entry : ctx.requested_languages) {
        bool excluded = false;
        // Whole records are compared, so an entry equal to an excluded one is dropped too. Order
        // is kept: from A, B, C with B excluded, `languages` is A, C.
        // file_languages_left_by_run_end later picks entries from this list by position.
        for (const Json& skipped : ctx.excluded_requested) excluded = excluded || skipped == entry;
        if (!excluded) ctx.languages.push_back(entry);
    }
    if (!ctx.excluded_requested.empty())
        VLOG_INFO(detail::logger(), "METADATA AUTOMATION EXCLUSIONS | skipped=%s | languages=%s",
                  static_cast<qint64>(ctx.excluded_requested.size()),
                  browser::BrowserWorker::_safe_payload(ctx.excluded_requested));
}

}  // namespace

void read_run_inputs(MetadataRunContext& ctx) {
    read_texts_and_models(ctx);
    read_smart_lane(ctx);
    read_dictionary_and_style(ctx);
    read_languages(ctx);

    if (ctx.video_id.isEmpty()) throw std::runtime_error(MISSING_VIDEO_ID_MESSAGE);
    if (ctx.source_title.trimmed().isEmpty()) throw std::runtime_error(MISSING_TITLE_MESSAGE);
    // Only the languages left to run need a code; an excluded entry without one does not stop the
    // run.
    for (const Json& entry : ctx.languages)
        if (strip(run_detail::record_text(entry, "code")).isEmpty()) throw std::runtime_error(MISSING_LANGUAGE_CODE_MESSAGE);

    if (ctx.services.reset_run_switches) ctx.services.reset_run_switches();
    ctx.access()._set_quality_run_providers({ctx.title_provider, ctx.description_provider}, ctx.anthropic_description_model);
    // The lane's providers and premium model come from read_smart_lane, so this call depends on it
    // having run.
    if (ctx.smart_uses_claude) ctx.access()._set_quality_run_providers(ctx.metadata_policy_providers, ctx.smart_premium_model);
    // The key is looked up only when a field itself names Anthropic; a smart field that runs on
    // Claude does not trigger this check.
    if ((ctx.title_provider == anthropic::ANTHROPIC_PROVIDER_ID || ctx.description_provider == anthropic::ANTHROPIC_PROVIDER_ID) &&
        ctx.access()._anthropic_key_if_available().isEmpty())
        throw std::runtime_error(MISSING_CLAUDE_KEY_MESSAGE);
}

}  // namespace vorlenta::metadata
