#pragma once
// Turning what the Claude API reports as a failure into the Claude error kinds: an HTTP error
// answer (status, JSON error body, headers) or an `error` event inside a response stream. Error
// details are masked with redact_sensitive_text and cut to 300 characters before they reach any
// message. Pure functions: they never throw on any body, header or event content.

#include <QString>

#include <array>
#include <exception>
#include <optional>
#include <string_view>

#include "core/base/json_text.h"
#include "core/net/http_client.h"
#include "core/providers/claude/anthropic_translation_errors.h"

namespace vorlenta::anthropic {

// Phrases of a case-folded HTTP 400 detail that make it a billing failure.
inline constexpr std::array<std::string_view, 4> CREDIT_MARKERS = {"credit balance", "billing", "purchase credits",
                                                                   "payment"};
// Phrases of a case-folded invalid-request detail that mean structured output was refused.
inline constexpr std::array<std::string_view, 5> STRUCTURED_OUTPUT_REJECTION_MARKERS = {
    "output_config", "json_schema", "structured output", "output format", "schema"};
// Most characters of a service's detail that a message carries.
inline constexpr qsizetype ERROR_DETAIL_MAX_CHARS = 300;

// The delay named by "retry-after" (then "Retry-After"): a decimal number of seconds, a negative one
// giving 0; none without headers, for an empty value or one that is no number (an HTTP date).
std::optional<double> _parse_retry_after(const HttpHeaders* headers);

// The error kind of a failed answer, built, not thrown: the first matching rule of authentication
// (401), billing (402, or 400 naming credits or payment), permission (403), model unavailable (404),
// too large (413), rate limit (429), overloaded (529), transient (408, 409, 425, 5xx), invalid
// request (400), then any other status; the error body's type counts like its status.
std::exception_ptr _error_from_http(int status, const QString& body_text, const HttpHeaders* headers = nullptr);

// The error kind of a stream's `error` event (its `error` member): the error type's status from the
// type table, then as an HTTP error with that status and no retry delay.
std::exception_ptr _error_from_stream_event(const Json& error);

// Whether an invalid-request detail (case-folded) names structured output or the schema.
bool _looks_like_structured_output_rejection(const QString& detail);

}  // namespace vorlenta::anthropic
