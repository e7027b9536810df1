#pragma once
// The seven Claude model slots: each slot's route slot of the routing, its id, its settings key and
// default model; and the words the replacement dialog gives a slot and a replacement's direction.

#include <QHash>
#include <QString>

#include <array>

#include "core/runs/model_routes.h"

namespace vorlenta {

// One Claude model slot: the route slot the routing knows its combo by, its id (the log and the
// replacement dialog name it so), its settings key and default.
struct AnthropicModelSlot {
    ModelRoute route;
    const char* slot;
    const char* setting_key;
    QString default_model;
};

// In slot order (defined in claude_models.cpp).
extern const std::array<AnthropicModelSlot, 7> ANTHROPIC_MODEL_SLOTS;
extern const QHash<QString, QString> ANTHROPIC_SLOT_LABELS;
extern const QHash<QString, QString> ANTHROPIC_DIRECTION_LABELS;
// The slot of a Claude route; throws std::invalid_argument for a route of another provider.
const AnthropicModelSlot& anthropic_model_slot(ModelRoute route);

}  // namespace vorlenta
