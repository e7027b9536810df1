#pragma once
// The second opinion on a language audit verdict too unsure to stand alone: the same auditor asked
// once more about that one language, and the one verdict the caller acts on. A confident verdict
// passes through without a request.

#include <QString>

#include <exception>
#include <optional>

#include "core/providers/openai/openai_translation.h"
#include "core/quality/quality_counters.h"

namespace vorlenta::quality {

// Whether an error is of the OpenAI or the Claude client family (the quality clients' errors).
bool is_quality_client_error(const std::exception& error);

// Whether a verdict's confidence is below the floor (70).
bool low_confidence(const openai::LanguageAuditVerdict& verdict);

// The verdict to act on: none for none, the first when it is confident or the second request fails
// with an OpenAI or Claude client error (or holds no verdict for the code), a confident second, the
// surer of two agreeing unsure ones (the second on a tie), else the accepting one of two disagreeing
// unsure ones. Counts `remote_second_opinions` per request (before it) and
// `remote_uncertain_accepted` per disagreement settled by acceptance. Other errors reach the caller.
std::optional<openai::LanguageAuditVerdict> _resolve_low_confidence_language_audit(
    openai::OpenAITranslationClient& audit_client, const openai::LanguageAuditSample& sample,
    const std::optional<openai::LanguageAuditVerdict>& verdict, MetadataQualityStats& stats, const QString& stage,
    const QString& model);

}  // namespace vorlenta::quality
