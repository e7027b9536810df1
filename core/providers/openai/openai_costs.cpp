/*
 * Turns a model id and token counts into a dollar estimate and its display text. The id is first
 * reduced to a key of the price table, then the matching row supplies both rates; an id without a
 * row yields no estimate, which the formatter shows as a dash.
 */
#include "core/providers/openai/openai_costs.h"

#include <algorithm>
#include <vector>

#include "core/base/text_utils.h"

namespace vorlenta::openai {

QString openai_billing_url(const QString& platform_host) {
    return QStringLiteral("https://") + platform_host + QStringLiteral("/settings/organization/billing/overview");
}

namespace {

// Matches exactly, letter case included. The pointer leads into the constant table, so it stays
// valid.
const OpenAITextPrice* price_of(const QString& key) {
    for (const OpenAITextPrice& price : OPENAI_TEXT_PRICES_PER_MILLION) {
        if (key == QLatin1String(price.model)) return &price;
    }
    return nullptr;
}

}  // namespace

QString _base_model(const QString& model) {
    const QString value = strip(model);
    if (price_of(value)) return value;
    std::vector<QString> keys;
    for (const OpenAITextPrice& price : OPENAI_TEXT_PRICES_PER_MILLION) keys.push_back(QString::fromLatin1(price.model));
    // Longest first, so a key that extends another wins over it.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString& a, const QString& b) { return code_point_length(a) > code_point_length(b); });
    for (const QString& key : keys) {
        // The hyphen keeps "gpt-5.4-minimal" from matching "gpt-5.4-mini".
        if (value.startsWith(key + QLatin1Char('-'))) return key;
    }
    return value;
}

std::optional<double> estimate_openai_text_cost_usd(const QString& model, qint64 input_tokens, qint64 output_tokens) {
    const OpenAITextPrice* price = price_of(_base_model(model));
    if (!price) return std::nullopt;
    const double input = static_cast<double>(std::max<qint64>(0, input_tokens));
    const double output = static_cast<double>(std::max<qint64>(0, output_tokens));
    // For gpt-5.4-mini, 1000 input and 500 output tokens give (750 + 2250) / 1000000 = 0.003,
    // shown as "$0.00300".
    return (input * price->input_per_million + output * price->output_per_million) / 1000000.0;
}

QString format_usd(std::optional<double> value) {
    if (!value) return QStringLiteral("—");
    const double amount = std::max(0.0, *value);
    const int decimals = amount < 0.0001 ? 6 : amount < 0.01 ? 5 : 4;
    return QStringLiteral("$") + QString::asprintf("%.*f", decimals, amount);
}

}  // namespace vorlenta::openai
