#pragma once
// What OpenAI requests cost: the price table of the offered models, the estimate of one request in
// US dollars, the money text the interface shows, and the billing page's address. Pure functions.

#include <QString>

#include <array>
#include <optional>

namespace vorlenta::openai {

struct OpenAITextPrice {
    const char* model;
    double input_per_million;   // US dollars per million input tokens
    double output_per_million;  // US dollars per million output tokens
};

inline constexpr std::array<OpenAITextPrice, 5> OPENAI_TEXT_PRICES_PER_MILLION{{
    {"gpt-5.4-nano", 0.2, 1.25},
    {"gpt-5.4-mini", 0.75, 4.5},
    {"gpt-5.6-luna", 0.2, 1.2},
    {"gpt-5.6-terra", 2.0, 12.0},
    {"gpt-5.6-sol", 4.0, 20.0},
}};

inline const QString OPENAI_PLATFORM_HOST = QStringLiteral("platform.openai.com");
// The billing overview page on the platform host.
QString openai_billing_url(const QString& platform_host = OPENAI_PLATFORM_HOST);
inline const QString OPENAI_BILLING_URL = QStringLiteral("https://platform.openai.com/settings/organization/billing/overview");

// The price-table key of a model id: the trimmed id itself when it is a key, else the longest key
// that the id starts with followed by "-" (a dated or suffixed id), else the trimmed id.
QString _base_model(const QString& model);

// The cost of one request; none when the model has no price. Negative counts count as 0.
std::optional<double> estimate_openai_text_cost_usd(const QString& model, qint64 input_tokens, qint64 output_tokens);

// "$" with 6 decimals below 0.0001, 5 below 0.01, else 4; "—" for none. Negative amounts show as 0.
QString format_usd(std::optional<double> value);

}  // namespace vorlenta::openai
