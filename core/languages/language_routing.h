#pragma once
// Value tiers of target languages and the default ("smart") provider route of their titles and
// descriptions, plus the English-bridge decision. Pure functions over fixed sets; thread-safe.

#include <QLatin1String>
#include <QMap>
#include <QString>

#include <array>

namespace vorlenta {

inline constexpr const char* TIER_PREMIUM = "premium";
inline constexpr const char* TIER_REACH = "reach";
inline constexpr const char* TIER_LONG_TAIL = "long_tail";

inline constexpr const char* PROVIDER_OPENAI = "openai";
inline constexpr const char* PROVIDER_GOOGLE = "google";

inline constexpr const char* DEFAULT_SMART_PREMIUM_MODEL = "gpt-5.4-mini";
inline constexpr const char* DEFAULT_SMART_REACH_MODEL = "gpt-5.4-nano";

// Base codes whose languages get the stronger OpenAI model.
inline constexpr std::array<QLatin1String, 12> PREMIUM_LANGUAGE_BASES{
    QLatin1String("da"), QLatin1String("de"), QLatin1String("en"), QLatin1String("fi"),
    QLatin1String("fr"), QLatin1String("it"), QLatin1String("ja"), QLatin1String("ko"),
    QLatin1String("nb"), QLatin1String("nl"), QLatin1String("no"), QLatin1String("sv"),
};

// Base codes of languages with a large audience, translated by the cheaper OpenAI model.
inline constexpr std::array<QLatin1String, 25> MASS_REACH_LANGUAGE_BASES{
    QLatin1String("ar"), QLatin1String("bn"),  QLatin1String("cs"), QLatin1String("el"), QLatin1String("es"),
    QLatin1String("fa"), QLatin1String("fil"), QLatin1String("gu"), QLatin1String("he"), QLatin1String("hi"),
    QLatin1String("id"), QLatin1String("mr"),  QLatin1String("ms"), QLatin1String("pa"), QLatin1String("pl"),
    QLatin1String("pt"), QLatin1String("ro"),  QLatin1String("ru"), QLatin1String("ta"), QLatin1String("te"),
    QLatin1String("th"), QLatin1String("tr"),  QLatin1String("uk"), QLatin1String("ur"), QLatin1String("vi"),
};

struct LanguageRoute {
    QString tier;      // "premium", "reach" or "long_tail"
    QString provider;  // "openai" or "google"
    QString model;     // the OpenAI model of an "openai" route; empty for "google"

    friend bool operator==(const LanguageRoute&, const LanguageRoute&) = default;
};

// The models of the smart route, by name: smart_language_route(code, {}, {.premium_model = m}).
struct SmartRouteModels {
    QString premium_model = QString::fromLatin1(DEFAULT_SMART_PREMIUM_MODEL);
    QString reach_model = QString::fromLatin1(DEFAULT_SMART_REACH_MODEL);
};

// The lower-case primary subtag of a code, with the legacy codes iw, in and jw mapped to he, id and
// jv. The code is not validated: "pt-BR" -> "pt", " IW " -> "he", "-x" -> "".
QString base_language_code(const QString& code);

// Whether a source language code names no language: empty, "auto" or "und" (in any case, with any region).
bool is_undetermined_language(const QString& code);

// Two codes of one base language that a text may be copied between: the base code, and for Chinese
// the base with its script, so that a copy never crosses scripts: "zh-hant" for a Hant script or a
// TW, HK or MO region ("zh-Hant", "zh-TW", "zh-Hant-HK"), "zh-hans" for every other Chinese code
// ("zh", "zh-CN", "zh-Hans", "zh-Hans-HK"). "pt-BR" -> "pt", "" -> "".
QString copy_language_base(const QString& code);

// "premium", "reach" or "long_tail" by the base code; the name has no influence.
QString language_value_tier(const QString& code, const QString& name = {});

// Premium and reach languages go to OpenAI with their model, the long tail to free Google.
LanguageRoute smart_language_route(const QString& code, const QString& name = {},
                                   const SmartRouteModels& models = {});

// Whether a run first makes an English master text: never for an English or undetermined source;
// mode "direct" never, "english" always, anything else ("auto") when OpenAI is available.
bool should_use_english_bridge(const QString& mode, const QString& source_language, bool openai_available);

// The sizes of the two upper tiers: {"premium": 12, "reach": 25}.
QMap<QString, int> smart_routing_summary();

}  // namespace vorlenta
