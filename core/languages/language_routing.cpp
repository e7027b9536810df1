/*
 * Every decision here starts from base_language_code, which reduces a code to its primary subtag,
 * and compares the result with the fixed sets or with literals. smart_language_route takes its
 * tier from language_value_tier and turns it into a provider and model, so moving a code between
 * the sets also moves its route. copy_language_base returns to the full code for Chinese, because
 * the base has lost the script. No state is kept, so calls may come in any order.
 */
#include "core/languages/language_routing.h"

#include <QStringList>

#include <algorithm>

#include "core/base/text_utils.h"

namespace vorlenta {

namespace {

// The comparison is exact, so `base` must already be folded by base_language_code: "DE" would not
// be found.
template <std::size_t N>
bool contains(const std::array<QLatin1String, N>& set, const QString& base) {
    return std::find(set.begin(), set.end(), base) != set.end();
}

}  // namespace

QString base_language_code(const QString& code) {
    QString text = strip(code);
    text.replace(QLatin1Char('_'), QLatin1Char('-'));
    text = casefold(text);
    if (text.isEmpty()) return {};
    // Underscores are hyphens by now, so "pt_BR" has become "pt-br" and gives "pt".
    const QString base = text.section(QLatin1Char('-'), 0, 0);
    if (base == QLatin1String("iw")) return QStringLiteral("he");
    if (base == QLatin1String("in")) return QStringLiteral("id");
    if (base == QLatin1String("jw")) return QStringLiteral("jv");
    return base;
}

QString copy_language_base(const QString& code) {
    const QString base = base_language_code(code);
    if (base != QLatin1String("zh")) return base;
    QString text = casefold(strip(code));
    text.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList subtags = text.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    bool traditional = false;
    // A script subtag outranks the region: "zh-Hans-HK" skips the region test and stays
    // simplified, while "zh-HK" has no script and becomes traditional through "hk".
    if (subtags.contains(QLatin1String("hant"))) {
        traditional = true;
    } else if (!subtags.contains(QLatin1String("hans"))) {
        for (const char* region : {"tw", "hk", "mo"}) traditional = traditional || subtags.contains(QLatin1String(region));
    }
    return traditional ? QStringLiteral("zh-hant") : QStringLiteral("zh-hans");
}

QString language_value_tier(const QString& code, const QString& /*name*/) {
    const QString base = base_language_code(code);
    if (contains(PREMIUM_LANGUAGE_BASES, base)) return QString::fromLatin1(TIER_PREMIUM);
    if (contains(MASS_REACH_LANGUAGE_BASES, base)) return QString::fromLatin1(TIER_REACH);
    // Unknown and empty codes also end here, so they take the Google route.
    return QString::fromLatin1(TIER_LONG_TAIL);
}

LanguageRoute smart_language_route(const QString& code, const QString& name, const SmartRouteModels& models) {
    const QString tier = language_value_tier(code, name);
    if (tier == QLatin1String(TIER_PREMIUM))
        return {tier, QString::fromLatin1(PROVIDER_OPENAI), models.premium_model};
    if (tier == QLatin1String(TIER_REACH))
        return {tier, QString::fromLatin1(PROVIDER_OPENAI), models.reach_model};
    return {tier, QString::fromLatin1(PROVIDER_GOOGLE), QString()};
}

bool is_undetermined_language(const QString& code) {
    const QString base = base_language_code(code);
    return base.isEmpty() || base == QLatin1String("auto") || base == QLatin1String("und");
}

bool should_use_english_bridge(const QString& mode, const QString& source_language, bool openai_available) {
    // Tested before the mode, so even "english" makes no bridge for "en-GB" or "auto".
    if (is_undetermined_language(source_language) || base_language_code(source_language) == QLatin1String("en")) {
        return false;
    }
    const QString folded_mode = casefold(strip(mode));
    if (folded_mode == QLatin1String("direct")) return false;
    if (folded_mode == QLatin1String("english")) return true;
    return openai_available;
}

QMap<QString, int> smart_routing_summary() {
    return {{QString::fromLatin1(TIER_PREMIUM), static_cast<int>(PREMIUM_LANGUAGE_BASES.size())},
            {QString::fromLatin1(TIER_REACH), static_cast<int>(MASS_REACH_LANGUAGE_BASES.size())}};
}

}  // namespace vorlenta
