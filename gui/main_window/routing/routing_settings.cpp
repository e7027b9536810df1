/*
 * Turns the routing combos into stored settings and keeps the translation profile in step with
 * them. Choosing a profile looks up its preset, shows it in the combos with their signals mostly
 * blocked, and saves it. Editing a single provider or model goes the other way: the choice is
 * saved, and the profile is relabelled when it no longer describes what is chosen. The change
 * slots write settings first, relabel next, and only then refresh the display and schedule the
 * workspace save. Reads of combos fall back to fixed defaults rather than to the stored settings,
 * so slots check that their combo exists before they write. Answers that depend on keys or other
 * controllers come through `calls`, and those of the run settings through `run_needs`.
 */
#include "gui/main_window/routing/routing_settings.h"

#include <QSet>
#include <QSignalBlocker>

#include <stdexcept>

#include "core/base/state_files.h"
#include "core/base/text_utils.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/claude/anthropic_translation_models.h"
#include "core/providers/openai/openai_translation.h"
#include "core/settings/settings.h"
#include "gui/dialogs/widget_helpers.h"
#include "gui/main_window/disk_full_notice.h"
#include "gui/main_window/model_info_spec.h"
#include "gui/main_window/routing/routing_widgets.h"
#include "gui/main_window/routing/routing_run_needs.h"
#include "gui/main_window/window_services.h"

namespace vorlenta {

namespace routing {

// Finds the table row that ties a setting key to its combo and fallback. An unknown key throws
// instead of giving a default, so a misspelt key shows up at its first use.
const RoutingSetting& routing_setting(const char* setting_key) {
    for (const RoutingSetting& row : ROUTING_SETTINGS) {
        // Compares the characters, since equal literals from different places need not share an
        // address.
        if (qstrcmp(row.setting_key, setting_key) == 0) return row;
    }
    throw std::out_of_range(std::string("not a routing setting: ") + setting_key);
}

// Returns a pointer into a static table, valid for the whole program and not to be freed. Null
// means "custom", which has no preset; any other unknown id, the empty one included, gets the
// "free" row, so callers need to handle null for "custom" alone.
const TranslationPreset* translation_preset(const QString& profile) {
    // Built on first use: the Claude id is a constant of another translation unit.
    static const std::array<TranslationPreset, 7> presets = [] {
        const QString claude = anthropic::ANTHROPIC_PROVIDER_ID;
        const QString google = QString::fromLatin1(GOOGLE);
        const QString gemini = QString::fromLatin1(GEMINI);
        const QString openai = QString::fromLatin1(OPENAI);
        const QString smart = QString::fromLatin1(SMART);
        const QString studio = QString::fromLatin1(YOUTUBE_STUDIO);
        const QString economy = QStringLiteral("economy");
        const QString automatic = QStringLiteral("auto");
        // Columns are profile, title, description, subtitles, stage model set, bridge mode,
        // whether the smart models are reset, and the smart paid AI. Every row has YouTube Studio
        // for subtitles, so applying any preset also resets that route. "smart" and "smart_claude"
        // differ only in the last two columns.
        return std::array<TranslationPreset, 7>{{
            {QStringLiteral("free"), google, google, studio, economy, QStringLiteral("direct"), false, {}},
            {QStringLiteral("gemini"), gemini, gemini, studio, economy, automatic, false, {}},
            {QStringLiteral("smart"), smart, smart, studio, economy, automatic, true, openai},
            {QStringLiteral("smart_claude"), smart, smart, studio, economy, automatic, false, claude},
            {QStringLiteral("economy"), openai, openai, studio, economy, automatic, false, {}},
            {QStringLiteral("quality"), openai, openai, studio, QStringLiteral("quality"), automatic, false, {}},
            {QStringLiteral("claude"), claude, claude, studio, economy, automatic, false, {}},
        }};
    }();
    // Must come before the search: "custom" has no row, so it would otherwise end at the "free"
    // preset and overwrite the user's own choices.
    if (profile == QStringLiteral("custom")) return nullptr;
    for (const TranslationPreset& preset : presets) {
        if (preset.profile == profile) return &preset;
    }
    // Relies on "free" staying the first row.
    return &presets.front();
}

// Folds the two providers into the single value of the "translation_provider" setting: "openai"
// twice gives "openai", while "google" with "gemini" gives "mixed".
QString legacy_translation_provider(const QString& title, const QString& description) {
    return title == description ? title : QStringLiteral("mixed");
}

}  // namespace routing

namespace {

// Reads the item's data, not its visible label. A missing combo and one with no selection both
// give an empty string, which callers take as "nothing chosen".
QString combo_text(const QComboBox* combo) {
    return combo && combo->currentIndex() >= 0 ? combo->currentData().toString() : QString();
}

// The smart OpenAI models the "smart" preset sets, with their combos and keys, in the order set.
struct SmartModelReset {
    const char* combo_attribute;
    const char* setting_key;
    const char* model;
};
// Used twice by the preset, once to set the combos and once to save the keys, so both steps stay
// in line. The third row's key differs from its combo's name and must be kept as it is.
constexpr std::array<SmartModelReset, 3> SMART_MODEL_RESETS{{
    {"smart_premium_model_combo", "smart_premium_model", "gpt-5.4-mini"},
    {"smart_reach_model_combo", "smart_reach_model", "gpt-5.4-nano"},
    {"smart_fallback_model_combo", "smart_google_fallback_model", "gpt-5.4-nano"},
}};

}  // namespace

// The stored setting is not consulted: with no combo or no selection the answer is the table's
// fallback. Writing that answer back without checking for the combo could replace a saved choice
// by the fallback.
QString RoutingSettings::value_of(const char* setting_key) const {
    const routing::RoutingSetting& row = routing::routing_setting(setting_key);
    const QString value = combo_text(services.combo_attribute(QString::fromLatin1(row.combo_attribute)));
    return value.isEmpty() ? QString::fromLatin1(row.fallback) : value;
}

// The fallback decides what an empty choice means. Applying a profile uses "free", while the slots
// for single edits use "custom", which never triggers a relabel.
QString RoutingSettings::profile_value(const QString& fallback) const {
    const QString value = ask(run_needs.translation_profile);
    return value.isEmpty() ? fallback : value;
}

QString RoutingSettings::bridge_mode() const { return value_of("english_bridge_mode"); }

void RoutingSettings::write(const char* setting_key, const QString& value) {
    services.settings->set(QString::fromLatin1(setting_key), to_utf8(value));
}

// For changes made by code. With signals blocked the combo's change handler does not run; a
// handler such as the provider slot would otherwise relabel the profile as "custom" halfway
// through a preset.
void RoutingSettings::set_blocked(const char* combo_attribute, const QString& value) {
    widgets::set_combo_data_blocked(services.combo_attribute(QString::fromLatin1(combo_attribute)), value);
}

// Changes the name of the profile only; providers and models stay as chosen. The combo is shown
// without its handler, because running it for "smart" or "smart_claude" would apply the whole
// preset over the user's edits.
void RoutingSettings::relabel_profile(const QString& profile) {
    ask(run_needs.show_translation_profile, profile);
    write("translation_profile", profile);
}

// Shared end of the slots that can change a route. Call it after the writes and any relabel, so
// that the refreshes and the scheduled save meet the final state. The slots for OpenAI and Gemini
// models skip it and run only the provider refresh and the save.
void RoutingSettings::refresh_after_choice() {
    calls->refresh_translation_provider_ui();
    calls->route_chosen();
    calls->refresh_translation_action_buttons();
    calls->schedule_workspace_profile_save();
}

// ----- Accessors and predicates -----

QString RoutingSettings::_title_translation_provider() const { return value_of("title_translation_provider"); }
QString RoutingSettings::_description_translation_provider() const { return value_of("description_translation_provider"); }
// The subtitle route is chosen in the run settings.
QString RoutingSettings::_subtitle_translation_provider() const {
    const QString value = ask(run_needs.subtitle_route);
    return value.isEmpty() ? QString::fromLatin1(routing::YOUTUBE_STUDIO) : value;
}

bool RoutingSettings::_uses_openai_for_metadata() const {
    const QSet<QString> providers{calls->title_translation_provider(), calls->description_translation_provider()};
    // A provider chosen outright counts even without a key; the smart and bridge cases below count
    // only when a key is there.
    if (providers.contains(QString::fromLatin1(routing::OPENAI))) return true;
    // Smart routing calls OpenAI whenever a key is there, whichever paid AI it names.
    if (providers.contains(QString::fromLatin1(routing::SMART)) && calls->has_openai_key()) return true;
    // The bridge can need OpenAI even when both providers are Google: mode "english" with an
    // OpenAI key gives true.
    return bridge_mode() == QStringLiteral("english") && calls->has_openai_key();
}

bool RoutingSettings::_uses_gemini_for_metadata() const {
    const QSet<QString> providers{calls->title_translation_provider(), calls->description_translation_provider()};
    if (providers.contains(QString::fromLatin1(routing::GEMINI))) return true;
    if (providers.contains(QString::fromLatin1(routing::SMART))) {
        // Under smart routing, Gemini counts with its own key, and also when neither key is there.
        // Only an OpenAI key without a Gemini key gives false.
        return calls->has_gemini_key() || !calls->has_openai_key();
    }
    // The bridge uses Gemini only when OpenAI has no key. With both keys, "english" mode makes the
    // OpenAI predicate true and leaves this one false, whereas smart routing makes both true.
    return bridge_mode() == QStringLiteral("english") && calls->has_gemini_key() && !calls->has_openai_key();
}

bool RoutingSettings::_uses_openai_for_subtitles() const {
    return calls->subtitle_translation_provider() == QString::fromLatin1(routing::OPENAI);
}

// True for the two routes that translate subtitles through a paid API; YouTube Studio gives false.
bool RoutingSettings::_uses_api_for_subtitles() const {
    const QString provider = calls->subtitle_translation_provider();
    return provider == QString::fromLatin1(routing::OPENAI) || provider == anthropic::ANTHROPIC_PROVIDER_ID;
}

// Picks the route, setting key and default model that the help of a smart slot should use. The
// three must belong together, or the help would show one slot's model under another slot's name.
ModelInfoSpec RoutingSettings::_smart_model_info_spec(const QString& role) const {
    // The bridge is settled first because its AI is asked for separately: it can differ from the
    // paid AI of the smart tiers.
    if (role == QStringLiteral("bridge")) {
        if (calls->english_master_uses_claude()) {
            return {ModelRoute::anthropic_bridge, QStringLiteral("anthropic_bridge_model"),
                    anthropic::ANTHROPIC_BRIDGE_DEFAULT};
        }
        return {ModelRoute::english_bridge, QStringLiteral("english_bridge_model"), QStringLiteral("gpt-5.4-mini")};
    }
    if (calls->smart_ai_provider() == anthropic::ANTHROPIC_PROVIDER_ID) {
        if (role == QStringLiteral("premium")) {
            return {ModelRoute::anthropic_smart_premium, QStringLiteral("anthropic_smart_premium_model"),
                    anthropic::ANTHROPIC_SMART_PREMIUM_DEFAULT};
        }
        if (role == QStringLiteral("reach")) {
            return {ModelRoute::anthropic_smart_reach, QStringLiteral("anthropic_smart_reach_model"),
                    anthropic::ANTHROPIC_SMART_REACH_DEFAULT};
        }
        // Reached by every role other than "bridge", "premium" and "reach", so an unknown role is
        // treated as the fallback slot. The OpenAI branch below ends the same way.
        return {ModelRoute::anthropic_smart_fallback, QStringLiteral("anthropic_smart_fallback_model"),
                anthropic::ANTHROPIC_SMART_FALLBACK_DEFAULT};
    }
    if (role == QStringLiteral("premium")) {
        return {ModelRoute::smart_premium, QStringLiteral("smart_premium_model"), QStringLiteral("gpt-5.4-mini")};
    }
    if (role == QStringLiteral("reach")) {
        return {ModelRoute::smart_reach, QStringLiteral("smart_reach_model"), QStringLiteral("gpt-5.4-nano")};
    }
    return {ModelRoute::smart_fallback, QStringLiteral("smart_google_fallback_model"),
            QStringLiteral("gpt-5.4-nano")};
}

// ----- Profiles and change slots -----

void RoutingSettings::_apply_openai_profile_to_models() {
    // With no profile chosen, the "free" preset is applied.
    const QString profile = profile_value(QStringLiteral("free"));
    const routing::TranslationPreset* preset = routing::translation_preset(profile);
    // "custom" has no preset, so the combos and settings stay as they are.
    if (!preset) return;
    set_blocked("title_provider_combo", preset->title);
    set_blocked("description_provider_combo", preset->description);
    ask(run_needs.show_subtitle_route, preset->subtitles);

    QStringList stage_models;
    // The order of the roles fixes the indexes used below: 0 is title, 1 description, 2 subtitles.
    for (const char* role : {"title", "description", "subtitles"}) {
        QString model = openai::openai_profile_model(preset->stage_set, QString::fromLatin1(role));
        // A set without a model for this role borrows the one from "economy", so the combo and the
        // setting are not given an empty model when "economy" has one.
        if (model.isEmpty()) model = openai::openai_profile_model(QStringLiteral("economy"), QString::fromLatin1(role));
        stage_models << model;
    }
    set_blocked("openai_title_model_combo", stage_models[0]);
    set_blocked("openai_description_model_combo", stage_models[1]);
    set_blocked("openai_subtitle_model_combo", stage_models[2]);
    set_blocked("english_bridge_combo", preset->bridge_mode);

    // One save of the settings file for the whole preset, its keys in the order listed. A save that
    // fails (a full disk) leaves the preset in force for this session.
    try {
        // The values come from the preset, not from the combos read back, so the saved routing is
        // complete even where a combo is absent.
        services.settings->update_many(Json{
            {"english_bridge_mode", to_utf8(preset->bridge_mode)},
            {"title_translation_provider", to_utf8(preset->title)},
            {"description_translation_provider", to_utf8(preset->description)},
            {"subtitle_translation_provider", to_utf8(preset->subtitles)},
            {"openai_title_model", to_utf8(stage_models[0])},
            {"openai_description_model", to_utf8(stage_models[1])},
            {"openai_subtitle_model", to_utf8(stage_models[2])},
            {"translation_provider", to_utf8(routing::legacy_translation_provider(preset->title, preset->description))},
        });
    } catch (const FileOpError& error) {
        VLOG_ERROR(ui_logger(), "ROUTING PRESET SAVE FAILED | profile=%s | error=%s", profile, error.what());
        // The current exception exists only inside the handler, so this call has to stay within
        // the catch block. Exceptions of other types are not caught here and reach the caller.
        tell_disk_full_once(services, std::current_exception());
    }

    if (preset->resets_smart_models) {
        // Set live: each combo whose selection changes runs its own slot.
        for (const auto& reset : SMART_MODEL_RESETS) {
            widgets::set_combo_data(services.combo_attribute(QString::fromLatin1(reset.combo_attribute)),
                                               QString::fromLatin1(reset.model));
        }
        // Saved separately from the combos because a combo already on its model signals no change,
        // so its slot would not store the value. This way all three keys are written in either
        // case.
        Json models = Json::object();
        for (const auto& reset : SMART_MODEL_RESETS) models[reset.setting_key] = reset.model;
        services.settings->update_many(models);
    }
    // Only "smart" and "smart_claude" name a paid AI; the other presets leave the saved one
    // untouched. The combo is set blocked, so the paid AI slot does not run and relabel the
    // profile in the middle of the preset.
    if (!preset->smart_provider.isEmpty() && widgets.smart_ai_provider_combo) {
        set_blocked("smart_ai_provider_combo", preset->smart_provider);
        write("smart_ai_provider", preset->smart_provider);
    }
}

// The profile is stored before its preset is applied, and the refresh follows both, so the display
// is drawn from the finished state. The Claude setup offer comes last, once the choice is saved
// and shown.
void RoutingSettings::_openai_profile_changed() {
    const QString profile = profile_value(QStringLiteral("free"));
    write("translation_profile", profile);
    write("openai_profile", profile);
    if (profile != QStringLiteral("custom")) calls->apply_openai_profile_to_models();
    refresh_after_choice();
    if (profile == QStringLiteral("smart_claude") || profile == QStringLiteral("claude")) {
        calls->offer_anthropic_setup_if_missing();
    }
}

void RoutingSettings::_component_provider_changed() {
    // Before the combos are built the providers would read as fallbacks, and the writes below
    // would store those over the user's settings.
    if (!widgets.title_provider_combo) return;
    const QString title = calls->title_translation_provider();
    const QString description = calls->description_translation_provider();
    const QString subtitles = calls->subtitle_translation_provider();
    write("title_translation_provider", title);
    write("description_translation_provider", description);
    write("subtitle_translation_provider", subtitles);
    write("translation_provider", routing::legacy_translation_provider(title, description));
    const QString current = profile_value(QStringLiteral("custom"));
    const QString& claude = anthropic::ANTHROPIC_PROVIDER_ID;
    // The "claude" profile survives a change of the subtitle route alone: with title and
    // description still on Claude, it keeps its name even if subtitles go to OpenAI. Other
    // profiles turn into "custom" on any run of this slot, since the providers are not compared
    // with the preset.
    const bool claude_everywhere = title == claude && description == claude;
    if (current != QStringLiteral("custom") && !(current == QStringLiteral("claude") && claude_everywhere)) {
        relabel_profile(QStringLiteral("custom"));
    }
    refresh_after_choice();
    // One component on Claude is enough for the offer, subtitles included.
    if (title == claude || description == claude || subtitles == claude) calls->offer_anthropic_setup_if_missing();
}

void RoutingSettings::_openai_model_changed() {
    if (!widgets.openai_title_model_combo) return;
    const QString title = value_of("openai_title_model");
    const QString description = value_of("openai_description_model");
    const QString subtitles = value_of("openai_subtitle_model");
    write("openai_title_model", title);
    write("openai_description_model", description);
    write("openai_subtitle_model", subtitles);
    // Only "economy" and "quality" are defined by their OpenAI models, so only they can stop
    // matching. An empty choice reads as "custom" and is left alone.
    const QString current = profile_value(QStringLiteral("custom"));
    if (current == QStringLiteral("economy") || current == QStringLiteral("quality")) {
        const QStringList expected{openai::openai_profile_model(current, QStringLiteral("title")),
                                   openai::openai_profile_model(current, QStringLiteral("description")),
                                   openai::openai_profile_model(current, QStringLiteral("subtitles"))};
        // What the combos hold, without the fallbacks.
        const QStringList actual{combo_text(widgets.openai_title_model_combo),
                                 combo_text(widgets.openai_description_model_combo),
                                 combo_text(widgets.openai_subtitle_model_combo)};
        // Picking another title model under "economy" makes the lists differ and the profile
        // becomes "custom". An empty expected title model means there is nothing to compare with,
        // so the label stays. A combo without a selection gives an empty entry, which also counts
        // as a difference.
        if (!expected.front().isEmpty() && actual != expected) relabel_profile(QStringLiteral("custom"));
    }
    calls->refresh_translation_provider_ui();
    calls->schedule_workspace_profile_save();
}

void RoutingSettings::_gemini_model_changed() {
    // Keeps the fallback from being stored as the user's model while the combo does not exist.
    if (!widgets.gemini_model_combo) return;
    write("gemini_model", value_of("gemini_model"));
    calls->refresh_translation_provider_ui();
    calls->schedule_workspace_profile_save();
}

void RoutingSettings::_smart_routing_settings_changed() {
    if (!widgets.smart_premium_model_combo) return;
    // The slot is not told which combo changed, so it stores all five values each time; the
    // unchanged ones are written again as they stand.
    for (const char* key :
         {"smart_premium_model", "smart_reach_model", "smart_google_fallback_model", "english_bridge_mode", "english_bridge_model"}) {
        write(key, value_of(key));
    }
    // Checked on its own, because the guard above covers only the premium combo. Without a Gemini
    // combo its stored model is left alone.
    if (widgets.gemini_model_combo) write("gemini_model", value_of("gemini_model"));
    refresh_after_choice();
}

void RoutingSettings::_smart_ai_provider_changed() {
    const QString provider = calls->smart_ai_provider();
    write("smart_ai_provider", provider);
    // Before the profile combo is built this is empty, so neither relabel below applies and only
    // the paid AI is stored.
    const QString current = ask(run_needs.translation_profile_built) ? profile_value(QString()) : QString();
    const QString& claude = anthropic::ANTHROPIC_PROVIDER_ID;
    // Keeps the pair of smart profiles in step with the paid AI: "smart" with Claude chosen
    // becomes "smart_claude", and the reverse for OpenAI. Only the label moves, so the smart
    // models the user picked are kept, whereas choosing "smart" in the profile combo resets them.
    if (current == QStringLiteral("smart") && provider == claude) {
        relabel_profile(QStringLiteral("smart_claude"));
    } else if (current == QStringLiteral("smart_claude") && provider == QString::fromLatin1(routing::OPENAI)) {
        relabel_profile(QStringLiteral("smart"));
    }
    refresh_after_choice();
    // Choosing Claude is not enough for the offer: smart routing must also report that it uses it.
    // This is asked after the relabel and refresh, so the answer reflects the new state.
    if (provider == claude && calls->smart_uses_claude()) calls->offer_anthropic_setup_if_missing();
}

}  // namespace vorlenta
