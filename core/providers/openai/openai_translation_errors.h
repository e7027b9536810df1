#pragma once
// Error kinds of the OpenAI client and the mapping of a failed Responses API answer to one of them.
//
// A caller tells from the kind alone what to do: wait and repeat (OpenAITransientError), stop using
// OpenAI for the run because the balance is used up (OpenAIBillingError), or report the failure
// (OpenAIHTTPError). None of the three derives from another. The mapping functions keep no state and
// may run on any thread.

#include <QString>

#include <array>
#include <exception>
#include <optional>
#include <string_view>

#include "core/net/http_client.h"
#include "core/translation/translation_engine.h"

namespace vorlenta::openai {

// Base of every error of the client; also its error for malformed or missing results and for a
// missing key.
class OpenAITranslationError : public TranslationError {
public:
    using TranslationError::TranslationError;
};

// The model stopped before its structured output was complete; batching operations split on it.
class OpenAIIncompleteResponseError : public OpenAITranslationError {
public:
    using OpenAITranslationError::OpenAITranslationError;
};

// The user stopped the work; always "Перевод остановлен пользователем.".
class OpenAICancelledError : public OpenAITranslationError {
public:
    using OpenAITranslationError::OpenAITranslationError;
};

// The same request may succeed later: HTTP 408, 409, 425, 429 (not billing), 5xx, or no answer at
// all (no status then). `retry_after_seconds` is set only for a 429 whose headers name a delay, and
// is never negative.
class OpenAITransientError : public OpenAITranslationError {
public:
    explicit OpenAITransientError(const QString& message, std::optional<int> status_code = std::nullopt,
                                  std::optional<double> retry_after_seconds = std::nullopt,
                                  std::exception_ptr cause = nullptr);
    std::optional<int> status_code;
    std::optional<double> retry_after_seconds;
};

// HTTP 429 naming an exhausted balance or spending limit; repeating will not help.
class OpenAIBillingError : public OpenAITranslationError {
public:
    explicit OpenAIBillingError(const QString& message, int status_code = 429, const QString& error_code = {},
                                const QString& error_type = {}, std::exception_ptr cause = nullptr);
    int status_code;
    QString error_code;  // trimmed, letter case as sent
    QString error_type;
};

// Every other refused request, the rejected key (401) among them.
class OpenAIHTTPError : public OpenAITranslationError {
public:
    OpenAIHTTPError(const QString& message, int status_code, std::exception_ptr cause = nullptr);
    int status_code;
};

// Error codes that mean an exhausted balance or limit.
inline constexpr std::array<std::string_view, 6> OPENAI_BILLING_ERROR_CODES = {
    "insufficient_quota",
    "billing_hard_limit_reached",
    "credit_balance_exhausted",
    "organization_usage_limit_exceeded",
    "organization_spend_limit_exceeded",
    "project_spend_limit_exceeded",
};

// Phrases of an error message (case-folded) that mean the same.
inline constexpr std::array<std::string_view, 6> OPENAI_BILLING_MARKERS = {
    "credit balance", "current quota", "billing details", "spend limit", "usage limit", "prepaid credits",
};

struct OpenAIErrorBody {
    QString detail;      // the error message as sent (not trimmed), else the reason phrase
    QString error_code;  // trimmed
    QString error_type;  // trimmed
};

// The retry delay an answer's headers name: "retry-after-ms", then "Retry-After" (numbers only),
// then "x-ratelimit-reset-requests" and "x-ratelimit-reset-tokens" ("20ms", "1.5s", "2m"); the
// first header that yields a number wins. A delay of 0 is a delay; none at all gives no value.
std::optional<double> _parse_retry_after_seconds(const HttpHeaders* headers);

// The "error" object of a JSON error body. Never fails: a body that is not JSON, not UTF-8 or has no
// error object leaves code and type empty and the reason phrase as the detail.
OpenAIErrorBody _decode_openai_http_error(const HttpResponse& failure);

bool _is_openai_billing_error(const QString& detail, const QString& error_code, const QString& error_type);

// Raises the kind the failed answer's status maps to, with the answer's HTTP error as its cause.
// Details that reach a message are masked with redact_sensitive_text first.
[[noreturn]] void _raise_openai_http_error(const HttpResponse& failure);

// The text of an error for messages and log lines: a translation error's message, else what().
QString error_text(const std::exception& error);

}  // namespace vorlenta::openai
