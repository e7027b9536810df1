#pragma once
// The nearest offered Claude model for one that is no longer offered, with the price direction of
// the change. Pure computation over the price tables; safe on any thread.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "core/providers/claude/anthropic_translation_models.h"

namespace vorlenta::anthropic {

// Family ranks from the cheapest to the most expensive; ids of other families are never proposed.
struct FamilyRank {
    const char* family;
    int rank;
};
inline constexpr FamilyRank FAMILY_RANKS[] = {{"haiku", 1}, {"sonnet", 2}, {"opus", 3}, {"fable", 4}};

struct AnthropicModelReplacement {
    QString missing;      // as the caller passed it
    QString replacement;  // as listed among the available models, trimmed
    QString direction;    // "same", "cheaper", "pricier" or "unknown"
    friend bool operator==(const AnthropicModelReplacement&, const AnthropicModelReplacement&) = default;
};

// The family ("opus", ...) and version (numbers compared in order; parts longer than 3 digits
// dropped) of a model id's price key; both empty for an id without a family.
std::pair<QString, std::vector<int>> anthropic_model_family(const QString& model);

// Input plus output price per million tokens (the short tier for "claude-haiku-5-5"); none for an
// unpriced model.
std::optional<double> _relative_price(const QString& model);

// The replacement of `missing` among `available`: the family nearest in rank (the cheaper one on a
// tie, the same one when offered), in it the highest version, an undated id before a dated one, the
// later candidate on a full tie. None when no offered model belongs to a known family.
std::optional<AnthropicModelReplacement> suggest_anthropic_replacement(const QString& missing,
                                                                       const QStringList& available);
std::optional<AnthropicModelReplacement> suggest_anthropic_replacement(
    const QString& missing, const std::vector<AnthropicModelInfo>& available);

}  // namespace vorlenta::anthropic
