/*
 * Decides which audit verdict counts when the first one is unsure. A missing or confident verdict
 * leaves at once; otherwise the same client is asked about the one sample again, and the two
 * answers are weighed by confidence and agreement. The caller's stats are changed along the way,
 * and a client error falls back to the first verdict.
 */
#include "core/quality/second_opinion.h"

#include "core/base/logging.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/openai/openai_translation_errors.h"
#include "core/quality/language_audit.h"

namespace vorlenta::quality {

namespace {

Logger& logger() {
    static Logger& logger = area_logger("browser");
    return logger;
}

}  // namespace

bool is_quality_client_error(const std::exception& error) {
    // The pointer form of dynamic_cast gives null on a mismatch instead of throwing.
    return dynamic_cast<const openai::OpenAITranslationError*>(&error) ||
           dynamic_cast<const anthropic::AnthropicTranslationError*>(&error);
}

bool low_confidence(const openai::LanguageAuditVerdict& verdict) {
    return remote_language_audit_needs_second_opinion(Json(verdict.confidence));
}

std::optional<openai::LanguageAuditVerdict> _resolve_low_confidence_language_audit(
    openai::OpenAITranslationClient& audit_client, const openai::LanguageAuditSample& sample,
    const std::optional<openai::LanguageAuditVerdict>& verdict, MetadataQualityStats& stats, const QString& stage,
    const QString& model) {
    if (!verdict) return std::nullopt;
    const openai::LanguageAuditVerdict& first = *verdict;
    if (!low_confidence(first)) return first;
    ++stats.remote_second_opinions;
    const QString& code = sample.code;
    std::optional<openai::LanguageAuditVerdict> second;
    try {
        const openai::TargetVerdicts answer = audit_client.audit_target_languages({sample}, model);
        // Copied out because the answer that holds it ends with the try block.
        if (const auto* found = answer.find(code)) second = *found;
    } catch (const TranslationError& error) {
        // The catch is wider than the two client families; a bare throw passes any other error on
        // with its own type.
        if (!is_quality_client_error(error)) throw;
        VLOG_WARNING(logger(),
                     "UNIVERSAL QUALITY SECOND OPINION FAILED | target=%s | stage=%s | first_ok=%s | "
                     "first_confidence=%s | error=%s",
                     code, stage, first.ok, first.confidence, error.message());
        return first;
    }
    if (!second) return first;
    VLOG_INFO(logger(),
              "UNIVERSAL QUALITY SECOND OPINION | target=%s | stage=%s | first_ok=%s | first_detected=%s | "
              "first_confidence=%s | second_ok=%s | second_detected=%s | second_confidence=%s",
              code, stage, first.ok, first.detected_language, first.confidence, second->ok,
              second->detected_language, second->confidence);
    if (!low_confidence(*second)) return second;
    // Two rejections at 60 and 50 return the first, at 50 and 50 the second.
    if (second->ok == first.ok) return second->confidence >= first.confidence ? *second : first;
    // The two disagree here, so exactly one is ok and it wins whatever the confidences: a
    // rejection at 65 followed by an acceptance at 30 returns the second.
    const openai::LanguageAuditVerdict& accepted = second->ok ? *second : first;
    if (accepted.ok) {
        ++stats.remote_uncertain_accepted;
        VLOG_INFO(logger(),
                  "UNIVERSAL QUALITY UNCERTAIN ACCEPT | target=%s | stage=%s | reason=two-low-confidence-opinions-disagree",
                  code, stage);
    }
    return accepted;
}

}  // namespace vorlenta::quality
