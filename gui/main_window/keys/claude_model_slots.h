#pragma once
// The seven Claude model slots: each slot's id, its settings key and default model; and the words the replacement dialog gives a slot and a replacement's direction.

#include <QHash>
#include <QString>

#include <array>

namespace vorlenta {

// One Claude model slot: its id (the routing knows its combo by it), its settings key and default.
struct AnthropicModelSlot {
    const char* slot;
    const char* setting_key;
    QString default_model;
};

// In slot order (defined in claude_models.cpp).
extern const std::array<AnthropicModelSlot, 7> ANTHROPIC_MODEL_SLOTS;
extern const QHash<QString, QString> ANTHROPIC_SLOT_LABELS;
extern const QHash<QString, QString> ANTHROPIC_DIRECTION_LABELS;

}  // namespace vorlenta
