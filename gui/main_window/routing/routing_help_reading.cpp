// The window side of the routing help: each text reads the combos as they stand at the click (an empty
// item falls back to the stored setting, then to the default) and hands the values to routing_help.

#include <QComboBox>

#include <tuple>

#include "core/base/text_utils.h"
#include "core/i18n/i18n.h"
#include "core/languages/language_routing.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/gemini/gemini_translation_wire.h"
#include "core/settings/settings.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/setting_values.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/routing/routing_help.h"
#include "gui/main_window/routing/routing_run_needs.h"

namespace vorlenta {

using routing_help::EasyModeValues;

namespace {

// Counts are looked up by tier key, and a tier absent from the summary counts as 0, so the text
// still has a number to show. The names come from a separate call, so counts and names are matched
// here by tier alone.
routing_help::SmartGroups smart_groups() {
    const QMap<QString, int> counts = smart_routing_summary();
    routing_help::SmartGroups groups;
    groups.premium_count = counts.value(QStringLiteral("premium"));
    groups.reach_count = counts.value(QStringLiteral("reach"));
    // The pair is ordered premium first, reach second. Both halves are QStrings, so swapping them
    // would still compile and would put each tier's languages beside the other tier's count.
    std::tie(groups.premium_names, groups.reach_names) = routing_help::smart_language_group_names();
    return groups;
}

}  // namespace

// Both names are converted from Latin-1, so combo attributes and setting keys passed here must be
// plain ASCII literals.
QString RoutingHelp::value(const char* combo_attribute, const char* setting_key, const QString& default_value) const {
    return services._current_combo_value(QString::fromLatin1(combo_attribute), QString::fromLatin1(setting_key), default_value);
}

// Used where the choice is already in hand rather than read from a combo of the window. A choice
// of nothing but spaces is empty after trimming and falls through to the setting. The local
// `value` hides the member function of the same name in this body.
QString RoutingHelp::chosen_or_setting(const QString& chosen, const QString& setting_key, const QString& default_value) const {
    const QString value = strip(chosen);
    if (!value.isEmpty()) return value;
    // The default is passed to the lookup as UTF-8 and again to the text conversion, and the
    // result is trimmed like a direct choice. With an empty choice and "economy" stored, the
    // answer is "economy".
    return strip(setting_text_or(services.settings->get(setting_key, to_utf8(default_value)), default_value));
}

// The fallback replaces a missing combo only. A combo that exists but has nothing selected gives
// its own, possibly empty, text.
QString RoutingHelp::visible_text(const char* combo_attribute, const QString& fallback) const {
    const QComboBox* combo = services.combo_attribute(QString::fromLatin1(combo_attribute));
    return combo ? combo->currentText() : fallback;
}

// Resolves the profile first, since it decides which further models or providers are read. Fields
// the profile does not need stay empty in the record. For example, with an empty choice, "economy"
// stored and no models chosen or saved, the record gets gpt-5.4-mini for titles and gpt-5.4-nano
// for descriptions.
QString RoutingHelp::_selected_easy_mode_info() const {
    EasyModeValues v;
    v.profile = chosen_or_setting(ask(run.translation_profile), "translation_profile", QStringLiteral("free"));
    // Needs v.profile to be set already. The profile id stands in only when there is no visible
    // text at all; a text that is present but empty is kept.
    v.selected = ask(run.translation_profile_text).value_or(v.profile);
    v.subtitle_route =
        chosen_or_setting(ask(run.subtitle_route), "subtitle_translation_provider", QStringLiteral("youtube_studio"));
    v.smart_premium_model = value("smart_premium_model_combo", "smart_premium_model", QStringLiteral("gpt-5.4-mini"));
    v.smart_reach_model = value("smart_reach_model_combo", "smart_reach_model", QStringLiteral("gpt-5.4-nano"));
    // The setting key of this slot is "smart_google_fallback_model" and does not follow the
    // combo's name. Deriving one from the other would read a different setting.
    v.smart_fallback_model = value("smart_fallback_model_combo", "smart_google_fallback_model", QStringLiteral("gpt-5.4-nano"));
    v.groups = smart_groups();

    const QString& profile = v.profile;
    // Both Claude profiles leave here with only the visible text. Their helpers read the Claude
    // slots themselves, so nothing else gathered in `v` reaches those texts.
    if (profile == QStringLiteral("claude")) return _claude_mode_info(v.selected);
    if (profile == QStringLiteral("smart_claude")) return _smart_claude_mode_info(v.selected);
    if (profile == QStringLiteral("gemini")) {
        v.gemini_model = value("gemini_model_combo", "gemini_model", gemini::GEMINI_DEFAULT_MODEL);
    } else if (profile == QStringLiteral("economy") || profile == QStringLiteral("quality")) {
        v.title_model = value("openai_title_model_combo", "openai_title_model", QStringLiteral("gpt-5.4-mini"));
        // The description default depends on the profile, gpt-5.4-nano for "economy" and
        // gpt-5.4-mini for "quality", while the title default is gpt-5.4-mini for both.
        v.description_model =
            value("openai_description_model_combo", "openai_description_model",
                  profile == QStringLiteral("economy") ? QStringLiteral("gpt-5.4-nano") : QStringLiteral("gpt-5.4-mini"));
    } else if (profile != QStringLiteral("free") && profile != QStringLiteral("smart")) {
        // Every remaining id lands here, "custom" among them. Such a profile implies no fixed
        // providers, so the text needs the two chosen ones.
        v.title_provider = value("title_provider_combo", "title_translation_provider", QStringLiteral("google"));
        v.description_provider = value("description_provider_combo", "description_translation_provider", QStringLiteral("google"));
    }
    return routing_help::easy_mode_info(v, i18n::language());
}

QString RoutingHelp::_claude_mode_info(const QString& selected_text) const {
    return routing_help::claude_mode_info(
        selected_text, value("anthropic_title_model_combo", "anthropic_title_model", anthropic::ANTHROPIC_DEFAULT_MODEL),
        value("anthropic_description_model_combo", "anthropic_description_model", anthropic::ANTHROPIC_DEFAULT_MODEL));
}

// Fills a fresh record with the visible text, the tiers and the three Claude slots. The profile,
// the subtitle route and the OpenAI slots stay empty in it, so the text function must not depend
// on them.
QString RoutingHelp::_smart_claude_mode_info(const QString& selected_text) const {
    EasyModeValues v;
    v.selected = selected_text;
    v.groups = smart_groups();
    v.claude_premium_model = value("anthropic_smart_premium_model_combo", "anthropic_smart_premium_model",
                                   anthropic::ANTHROPIC_SMART_PREMIUM_DEFAULT);
    v.claude_reach_model =
        value("anthropic_smart_reach_model_combo", "anthropic_smart_reach_model", anthropic::ANTHROPIC_SMART_REACH_DEFAULT);
    v.claude_fallback_model = value("anthropic_smart_fallback_model_combo", "anthropic_smart_fallback_model",
                                    anthropic::ANTHROPIC_SMART_FALLBACK_DEFAULT);
    return routing_help::smart_claude_mode_info(v);
}

QString RoutingHelp::_selected_subtitle_mode_info() const {
    routing_help::SubtitleModeValues v;
    v.route = chosen_or_setting(ask(run.subtitle_route), "subtitle_translation_provider", QStringLiteral("youtube_studio"));
    v.selected = ask(run.subtitle_route_text).value_or(v.route);
    // The route is normalized for this comparison only; the record keeps it as it was read. The
    // OpenAI test below compares the id exactly. For any other route both model fields stay empty.
    if (anthropic::normalize_provider_id(v.route, QStringLiteral("youtube_studio")) == anthropic::ANTHROPIC_PROVIDER_ID) {
        v.claude_model = value("anthropic_subtitle_model_combo", "anthropic_subtitle_model", anthropic::ANTHROPIC_DEFAULT_MODEL);
    } else if (v.route == QStringLiteral("openai")) {
        v.openai_model = value("openai_subtitle_model_combo", "openai_subtitle_model", QStringLiteral("gpt-5.4-nano"));
    }
    return routing_help::subtitle_mode_info(v, i18n::language());
}

// Any component other than "title" is handled as the description, so a misspelt name would show
// the description's help without an error.
QString RoutingHelp::_selected_metadata_provider_info(const QString& component) const {
    routing_help::MetadataProviderValues v;
    v.is_title = component == QStringLiteral("title");
    const char* combo = v.is_title ? "title_provider_combo" : "description_provider_combo";
    v.provider = value(combo, v.is_title ? "title_translation_provider" : "description_translation_provider",
                       QStringLiteral("google"));
    v.selected = visible_text(combo, v.provider);
    // Claude leaves before the other models are read, because its text needs just the one Claude
    // slot of this component.
    if (v.provider == anthropic::ANTHROPIC_PROVIDER_ID) return _selected_claude_metadata_info(v.is_title, v.selected);
    if (v.provider == QStringLiteral("gemini")) {
        v.gemini_model = value("gemini_model_combo", "gemini_model", gemini::GEMINI_DEFAULT_MODEL);
    } else if (v.provider == QStringLiteral("openai")) {
        // The description default here is gpt-5.4-nano whatever the profile, unlike the profile
        // help, which uses gpt-5.4-mini under "quality".
        v.openai_model = v.is_title ? value("openai_title_model_combo", "openai_title_model", QStringLiteral("gpt-5.4-mini"))
                                    : value("openai_description_model_combo", "openai_description_model",
                                            QStringLiteral("gpt-5.4-nano"));
    } else if (v.provider != QStringLiteral("google")) {
        // The OpenAI smart slots, whatever paid AI smart routing uses.
        v.smart_premium_model = value("smart_premium_model_combo", "smart_premium_model", QStringLiteral("gpt-5.4-mini"));
        v.smart_reach_model = value("smart_reach_model_combo", "smart_reach_model", QStringLiteral("gpt-5.4-nano"));
        v.smart_fallback_model =
            value("smart_fallback_model_combo", "smart_google_fallback_model", QStringLiteral("gpt-5.4-nano"));
        v.groups = smart_groups();
    }
    return routing_help::metadata_provider_info(v, i18n::language());
}

QString RoutingHelp::_selected_claude_metadata_info(bool is_title, const QString& selected_text) const {
    const QString model = is_title ? value("anthropic_title_model_combo", "anthropic_title_model", anthropic::ANTHROPIC_DEFAULT_MODEL)
                                   : value("anthropic_description_model_combo", "anthropic_description_model",
                                           anthropic::ANTHROPIC_DEFAULT_MODEL);
    return routing_help::claude_metadata_info(is_title, selected_text, model);
}

// The caller supplies the key and default of the slot, so one method serves every model row. An
// empty choice still yields the stored model or that default.
QString RoutingHelp::_selected_model_info(const QString& role, bool claude, const QString& chosen,
                                          const QString& setting_key, const QString& default_model) const {
    return routing_help::model_info(role, claude, chosen_or_setting(chosen, setting_key, default_model), i18n::language());
}

QString RoutingHelp::_selected_english_bridge_info() const {
    const QString mode = value("english_bridge_combo", "english_bridge_mode", QStringLiteral("auto"));
    // The mode id steers the text and the visible text names the choice to the user. Without a
    // combo the id serves as both.
    const QString selected = visible_text("english_bridge_combo", mode);
    const QString model = value("english_bridge_model_combo", "english_bridge_model", QStringLiteral("gpt-5.4-mini"));
    return routing_help::english_bridge_info(mode, selected, model, i18n::language());
}

QString RoutingHelp::_smart_ai_provider_info() const {
    const QString paid_ai = ask(smart_ai_provider);
    // The paid AI is asked first so that the Claude slots are read only when Claude is in use. For
    // another one the three models are passed as empty strings.
    if (paid_ai != anthropic::ANTHROPIC_PROVIDER_ID) return routing_help::smart_ai_provider_info(paid_ai, {}, {}, {});
    return routing_help::smart_ai_provider_info(
        paid_ai,
        value("anthropic_smart_premium_model_combo", "anthropic_smart_premium_model", anthropic::ANTHROPIC_SMART_PREMIUM_DEFAULT),
        value("anthropic_smart_reach_model_combo", "anthropic_smart_reach_model", anthropic::ANTHROPIC_SMART_REACH_DEFAULT),
        value("anthropic_smart_fallback_model_combo", "anthropic_smart_fallback_model",
              anthropic::ANTHROPIC_SMART_FALLBACK_DEFAULT));
}

// The profile of both explanations is the combo's current data alone; no stored setting is consulted.
QString RoutingHelp::selected_profile_id() const {
    // Only an empty choice becomes "free". If "economy" is stored but the combo has no choice yet,
    // the two explanations describe "free", while the profile help above describes "economy".
    const QString profile = ask(run.translation_profile);
    return profile.isEmpty() ? QStringLiteral("free") : profile;
}

QString RoutingHelp::_easy_profile_compact_explanation() const {
    return routing_help::profile_compact_explanation(selected_profile_id());
}

QString RoutingHelp::_easy_profile_explanation() const { return routing_help::profile_explanation(selected_profile_id()); }

}  // namespace vorlenta
