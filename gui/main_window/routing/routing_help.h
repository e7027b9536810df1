#pragma once
// The help texts of the routing choices ("i" buttons beside the profile, route, provider and model
// rows) and the one-line explanation of each translation profile. The texts are functions of a plain
// record of the values read from the window and of the interface language, so they are built and
// tested without widgets; `RoutingHelp` reads those values from the window at each click.
//
// The texts that the code holds in English too use the English one only for the interface language
// "en"; for every other language they are composed from Russian pieces that the information box
// translates piece by piece. Texts held only in Russian (the Claude texts, the smart paid AI) are
// translated here, in every language.

#include <QString>

#include <functional>
#include <utility>

namespace vorlenta {

class WindowServices;
struct RoutingRunNeeds;

namespace routing_help {

// The two upper tiers of smart routing: their sizes and the languages they name.
struct SmartGroups {
    int premium_count = 0;
    int reach_count = 0;
    QString premium_names;
    QString reach_names;
};

// What the help of the translation profile reads.
struct EasyModeValues {
    QString profile;
    QString selected;  // the visible text of the profile combo, else the profile id
    QString subtitle_route;
    QString smart_premium_model;
    QString smart_reach_model;
    QString smart_fallback_model;
    SmartGroups groups;
    QString gemini_model;
    QString title_model;        // OpenAI, profiles "economy" and "quality"
    QString description_model;  // OpenAI, profiles "economy" and "quality"
    QString title_provider;
    QString description_provider;
    // Claude slots, profiles "claude" and "smart_claude".
    QString claude_title_model;
    QString claude_description_model;
    QString claude_premium_model;
    QString claude_reach_model;
    QString claude_fallback_model;
};

QString easy_mode_info(const EasyModeValues& values, const QString& language);
QString claude_mode_info(const QString& selected, const QString& title_model, const QString& description_model);
QString smart_claude_mode_info(const EasyModeValues& values);

// The name of a title or description provider id in the manual route text.
QString provider_name(const QString& provider, const QString& language);
// "OpenAI SRT", "Claude SRT" or "YouTube Studio".
QString subtitle_label(const QString& route);

struct SubtitleModeValues {
    QString route;
    QString selected;
    QString claude_model;  // read for a Claude route
    QString openai_model;  // read for the route "openai"
};
QString subtitle_mode_info(const SubtitleModeValues& values, const QString& language);

struct MetadataProviderValues {
    bool is_title = true;
    QString provider;
    QString selected;
    QString gemini_model;
    QString openai_model;
    QString claude_model;
    QString smart_premium_model;
    QString smart_reach_model;
    QString smart_fallback_model;
    SmartGroups groups;
};
QString metadata_provider_info(const MetadataProviderValues& values, const QString& language);
QString claude_metadata_info(bool is_title, const QString& selected, const QString& model);

// `claude`: the Claude variant, for a model of a Claude slot.
QString model_info(const QString& role, bool claude, const QString& model, const QString& language);
QString english_bridge_info(const QString& mode, const QString& selected, const QString& model, const QString& language);
// `paid_ai` is the smart paid AI; the three models are the Claude slots, read only for Claude.
QString smart_ai_provider_info(const QString& paid_ai, const QString& premium, const QString& reach,
                               const QString& fallback);

// The one-line summary of a profile (translated) and its longer explanation (the Russian source text);
// an id outside the eight gets those of "free".
QString profile_compact_explanation(const QString& profile);
QString profile_explanation(const QString& profile);

// The two smart-routing language groups by name, in English for the English interface and in Russian
// otherwise: (important markets, large audience).
std::pair<QString, QString> smart_language_group_names();

}  // namespace routing_help

// Reads the values of the help texts from the window's combos, settings and key stores at each call.
class RoutingHelp {
public:
    // `run` answers the run settings' profile and subtitle route; `smart_ai_provider` the paid AI the
    // smart routing uses.
    RoutingHelp(WindowServices& services, const RoutingRunNeeds& run, std::function<QString()> smart_ai_provider)
        : services(services), run(run), smart_ai_provider(std::move(smart_ai_provider)) {}

    QString _selected_easy_mode_info() const;
    QString _claude_mode_info(const QString& selected_text) const;
    QString _smart_claude_mode_info(const QString& selected_text) const;
    QString _selected_subtitle_mode_info() const;
    QString _selected_metadata_provider_info(const QString& component) const;
    QString _selected_claude_metadata_info(bool is_title, const QString& selected_text) const;
    // `chosen` is the slot's chosen model, else the stored setting, else the default is shown.
    QString _selected_model_info(const QString& role, bool claude, const QString& chosen, const QString& setting_key,
                                 const QString& default_model) const;
    QString _selected_english_bridge_info() const;
    QString _smart_ai_provider_info() const;
    QString _easy_profile_compact_explanation() const;
    QString _easy_profile_explanation() const;

private:
    QString value(const char* combo_attribute, const char* setting_key, const QString& default_value) const;
    // `chosen` trimmed, else the stored setting, else the default.
    QString chosen_or_setting(const QString& chosen, const QString& setting_key, const QString& default_value) const;
    // The visible text of that combo, or `fallback` when the window has none.
    QString visible_text(const char* combo_attribute, const QString& fallback) const;
    QString selected_profile_id() const;

    WindowServices& services;
    const RoutingRunNeeds& run;
    std::function<QString()> smart_ai_provider;
};

}  // namespace vorlenta
