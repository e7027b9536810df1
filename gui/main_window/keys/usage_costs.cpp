/*
 * Keeps the running token and cost figures of OpenAI and Claude requests in the settings and turns
 * them into the usage text. An event built by one of the two event makers reaches record, which
 * picks the provider, reads the counts, estimates the price and writes the new figures in one
 * update. Nothing resets the figures at midnight: each provider's day is stored beside them, and
 * figures of another day read as zero until the next event overwrites them. The usage text is
 * built from the stored values alone.
 */
#include "gui/main_window/keys/usage_costs.h"

#include <QVariantHash>

#include <cmath>

#include "core/base/text_utils.h"
#include "core/i18n/i18n.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/openai/openai_costs.h"
#include "core/settings/settings.h"
#include "gui/main_window/setting_values.h"

namespace vorlenta {

namespace {

// Written into Claude events and compared with the normalized provider in record, so it must stay
// equal to what normalize_provider_id returns for Claude.
const QString kClaude = QStringLiteral("anthropic");

// A stored amount or day count: a number, or a text holding one; anything else (and a negative or
// non-finite value) reads as 0.
double amount_of(const Json& value) {
    double number = 0.0;
    if (value.is_number() && !value.is_boolean()) {
        number = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        number = strip(from_utf8(value.get_ref<const std::string&>())).toDouble(&ok);
        if (!ok) number = 0.0;
    }
    return std::isfinite(number) && number > 0.0 ? number : 0.0;
}

// An event's count as a whole number: missing, null, empty and false give 0; a fraction is cut; a
// text must hold a whole number. Anything else is a fault of the sender.
qint64 count_of(const Json& payload, const char* key) {
    const auto found = payload.find(key);
    if (found == payload.end()) return 0;
    const Json& value = *found;
    if (!json_truth(value)) return 0;
    if (value.is_boolean()) return 1;
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_unsigned()) return static_cast<qint64>(value.get<quint64>());
    if (value.is_number_float()) {
        // 12.9 becomes 12. The bound lies just under the largest qint64, about 9.22e18, because
        // converting a double outside the range is undefined; such a value goes on to the throw
        // below.
        const double number = std::trunc(value.get<double>());
        if (std::isfinite(number) && std::fabs(number) < 9.0e18) return static_cast<qint64>(number);
    } else if (value.is_string()) {
        bool ok = false;
        const qint64 number = strip(from_utf8(value.get_ref<const std::string&>())).toLongLong(&ok);
        if (ok) return number;
    }
    // The failed branches meet here. Both record methods read their counts before they write, so a
    // throw leaves the stored figures untouched.
    throw UsageCountError("usage count " + std::string(key) + " is not a number: " + value.dump());
}

// An empty result means that no model was named. A value that is neither text nor false-like is
// kept as its JSON text, so 5 becomes "5".
QString model_of(const Json& payload) {
    const auto found = payload.find("model");
    if (found == payload.end() || !json_truth(*found)) return {};
    return found->is_string() ? from_utf8(found->get_ref<const std::string&>()) : from_utf8(found->dump());
}

// A null gives an empty text and another non-text value its JSON form, so a damaged day entry does
// not equal today's date and its figures read as a past day's.
QString stored_text(const AppSettings& settings, const char* key) {
    const Json value = settings.get(QString::fromLatin1(key), "");
    if (value.is_string()) return from_utf8(value.get_ref<const std::string&>());
    return value.is_null() ? QString() : from_utf8(value.dump());
}

}  // namespace

UsageCosts::UsageCosts(AppSettings& settings, const Clock& clock) : settings_(settings), clock_(clock) {}

// Carries no provider; record takes its absence as OpenAI.
UsageEvent UsageCosts::openai_event(const QString& model, const openai::OpenAIUsage& usage) {
    return UsageEvent{{"model", to_utf8(model)}, {"input_tokens", usage.input_tokens}, {"output_tokens", usage.output_tokens}};
}

// The two cache counts travel apart from the plain input, so that record_anthropic can rebuild the
// same usage for the price estimate.
UsageEvent UsageCosts::anthropic_event(const QString& model, const anthropic::AnthropicUsage& usage) {
    return UsageEvent{{"provider", to_utf8(kClaude)},
                      {"model", to_utf8(model)},
                      {"input_tokens", usage.input_tokens},
                      {"output_tokens", usage.output_tokens},
                      {"cache_creation_input_tokens", usage.cache_creation_input_tokens},
                      {"cache_read_input_tokens", usage.cache_read_input_tokens}};
}

// The local date, so the day's figures start anew at local midnight. The format is also the stored
// form, and days are compared as text: changing it would make today's stored figures read as zero.
QString UsageCosts::day() const { return clock_.now_local().date().toString(QStringLiteral("yyyy-MM-dd")); }

double UsageCosts::stored_amount(const char* key) const { return amount_of(settings_.get(QString::fromLatin1(key))); }

double UsageCosts::openai_today_cost() const {
    if (stored_text(settings_, "openai_usage_day") != day()) return 0.0;
    return stored_amount("openai_cost_today_usd");
}

// The values fill the struct by position: cost, input, output, unpriced requests. Their order here
// must match its fields.
AnthropicUsageToday UsageCosts::anthropic_usage_today() const {
    if (stored_text(settings_, "anthropic_usage_day") != day()) return {};
    return {stored_amount("anthropic_cost_today_usd"), stored_amount("anthropic_input_tokens_today"),
            stored_amount("anthropic_output_tokens_today"), stored_amount("anthropic_unpriced_requests_today")};
}

// False means that the payload was not an object and nothing was written. A count that cannot be
// read throws UsageCountError instead.
bool UsageCosts::record(const Json& payload) {
    if (!payload.is_object()) return false;
    const auto provider = payload.find("provider");
    const Json provider_value = provider == payload.end() ? Json(nullptr) : *provider;
    // A missing provider becomes null and is normalized with OpenAI as the fallback. Whatever does
    // not come out as Claude is booked as OpenAI.
    if (anthropic::normalize_provider_id(setting_text(provider_value), QStringLiteral("openai")) == kClaude) {
        record_anthropic(payload);
        return true;
    }
    const QString model = model_of(payload);
    const qint64 input = count_of(payload, "input_tokens");
    const qint64 output = count_of(payload, "output_tokens");
    const std::optional<double> cost = openai::estimate_openai_text_cost_usd(model, input, output);
    const QString today = day();
    // With 0.30 stored for today, a request of 0.02 gives 0.32; with 0.30 stored for yesterday it
    // gives 0.02.
    const double today_so_far = stored_text(settings_, "openai_usage_day") == today ? openai_today_cost() : 0.0;
    Json values = Json::object();
    values["openai_usage_day"] = to_utf8(today);
    values["openai_last_model"] = to_utf8(model);
    values["openai_last_input_tokens"] = input;
    values["openai_last_output_tokens"] = output;
    // Written even when the price is unknown, because the day above has already moved to today:
    // yesterday's amount would otherwise count as today's. The total stays out of the update in
    // that case.
    values["openai_cost_today_usd"] = today_so_far + cost.value_or(0.0);
    if (cost) {
        values["openai_last_cost_usd"] = *cost;
        values["openai_cost_total_usd"] = stored_amount("openai_cost_total_usd") + *cost;
    } else {
        // An unpriced request must not leave the previous request's cost standing as its own.
        values["openai_last_cost_usd"] = nullptr;
    }
    settings_.update_many(values);
    return true;
}

void UsageCosts::record_anthropic(const Json& payload) {
    const QString model = model_of(payload);
    anthropic::AnthropicUsage usage;
    usage.input_tokens = count_of(payload, "input_tokens");
    usage.output_tokens = count_of(payload, "output_tokens");
    usage.cache_creation_input_tokens = count_of(payload, "cache_creation_input_tokens");
    usage.cache_read_input_tokens = count_of(payload, "cache_read_input_tokens");
    const std::optional<double> cost = anthropic::estimate_anthropic_cost_usd(model, usage);
    // Must be read before the update. It comes back empty on the first request of a day, so the
    // sums below start from zero without a separate reset.
    const AnthropicUsageToday today = anthropic_usage_today();
    const qint64 input_total = usage.total_input_tokens();
    Json values = Json::object();
    values["anthropic_usage_day"] = to_utf8(day());
    values["anthropic_last_model"] = to_utf8(model);
    values["anthropic_last_input_tokens"] = input_total;
    values["anthropic_last_output_tokens"] = usage.output_tokens;
    // Stored counts are read as doubles, which are exact up to 2^53, and are cast back so that the
    // settings keep whole numbers.
    values["anthropic_input_tokens_today"] = static_cast<qint64>(today.input) + input_total;
    values["anthropic_output_tokens_today"] = static_cast<qint64>(today.output) + usage.output_tokens;
    if (cost) {
        values["anthropic_last_cost_usd"] = *cost;
        values["anthropic_cost_today_usd"] = today.cost + *cost;
        values["anthropic_cost_total_usd"] = stored_amount("anthropic_cost_total_usd") + *cost;
        // Written although this request does not change it: on a new day it replaces yesterday's
        // count with 0.
        values["anthropic_unpriced_requests_today"] = static_cast<qint64>(today.unpriced);
    } else {
        values["anthropic_last_cost_usd"] = nullptr;
        // The tokens of an unpriced request are still counted above, but its cost is not, so this
        // number tells the label that the estimate is incomplete. Two such requests today become
        // three.
        values["anthropic_unpriced_requests_today"] = static_cast<qint64>(today.unpriced) + 1;
        values["anthropic_cost_today_usd"] = today.cost;
    }
    settings_.update_many(values);
}

QString UsageCosts::label_text(bool claude_known, bool claude_in_use) const {
    // A stored null marks a last request without a price, which differs from a cost of 0: null is
    // passed to format_usd as no value, 0 as an amount.
    const Json last_cost = settings_.get(QStringLiteral("openai_last_cost_usd"), 0.0);
    const QString last_model = stored_text(settings_, "openai_last_model");
    QString suffix;
    // No recorded model means no last request to speak of, so its cost is left out.
    if (!last_model.isEmpty()) {
        const std::optional<double> last = last_cost.is_null() ? std::nullopt : std::optional<double>(amount_of(last_cost));
        suffix = QStringLiteral(" • последний запрос ") + openai::format_usd(last);
    }
    QStringList lines{QStringLiteral("OpenAI: этой программой сегодня ≈ ") + openai::format_usd(openai_today_cost()) + suffix +
                      QStringLiteral(". Точный остаток кредитов OpenAI обычному API key не выдаёт — его можно открыть в Billing.")};
    // The OpenAI line is there in either case. With Claude known but not in use and no tokens
    // today, neither Claude text is added and the result is a single line.
    if (claude_known) {
        const AnthropicUsageToday claude = anthropic_usage_today();
        if (claude.input != 0.0 || claude.output != 0.0) {
            // Each count takes its own plural form.
            QString line = i18n::trf(
                QStringLiteral("Claude API сегодня: {input} / {output}, оценка ≈ {cost} (цены Anthropic на {date})."),
                {{QStringLiteral("input"), i18n::phrase(QStringLiteral("{n} входных токенов"),
                                                        {{QStringLiteral("n"), static_cast<qlonglong>(claude.input)}})},
                 {QStringLiteral("output"), i18n::phrase(QStringLiteral("{n} выходных токенов"),
                                                         {{QStringLiteral("n"), static_cast<qlonglong>(claude.output)}})},
                 {QStringLiteral("cost"), openai::format_usd(claude.cost)},
                 {QStringLiteral("date"), QString::fromLatin1(anthropic::ANTHROPIC_PRICES_VERIFIED_ON)}});
            // Joined to the Claude line with a space rather than added to the list, so it stays on
            // the line whose estimate it qualifies.
            if (claude.unpriced != 0.0) {
                line += QLatin1Char(' ') +
                        i18n::trf(QStringLiteral("Для {n} запросов цена модели неизвестна — показаны только токены."),
                                  {{QStringLiteral("n"), static_cast<qlonglong>(claude.unpriced)}});
            }
            lines << line;
        } else if (claude_in_use) {
            lines << i18n::tr(QStringLiteral("Claude API: сегодня запросов ещё не было. Токены и оценка стоимости появятся "
                                             "здесь после первого перевода."));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace vorlenta
