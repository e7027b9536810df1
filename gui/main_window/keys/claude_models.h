#pragma once
// The seven Claude model slots of the window: their stored models, the slots the current choices
// would call, the refill of their combos from the model catalog and what a change stores; and the
// check before a run that every Claude model it would call is still offered to the key, with the
// replacement dialog. GUI thread only.

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/providers/claude/anthropic_translation_models.h"
#include "core/runs/model_routes.h"

namespace vorlenta {

class WindowServices;

// Slot id -> model id, in the slot table's order.
using AnthropicModelMap = std::vector<std::pair<QString, QString>>;

// The window's keys as the model slots reach them, so that the slots sit below the keys controller
// that holds them.
class ClaudeModelKeys {
public:
    virtual ~ClaudeModelKeys() = default;
    virtual void populate_anthropic_model_combos() = 0;
    virtual void anthropic_model_changed() = 0;
    virtual bool smart_uses_claude() const = 0;
    virtual bool english_master_uses_claude() const = 0;
    virtual QString title_provider() const = 0;
    virtual QString description_provider() const = 0;
    virtual QString subtitle_provider() const = 0;
    virtual QString bridge_mode_choice() const = 0;
    virtual bool metadata_ticked() const = 0;
    virtual bool captions_ticked() const = 0;
    virtual QString current_source_language() const = 0;
    virtual bool several_videos_selected() const = 0;
    virtual void refresh_translation_provider_ui() = 0;
    virtual void schedule_workspace_profile_save() = 0;
    // The model a Claude route's combo shows, trimmed; none before the combo is built.
    virtual std::optional<QString> shown_model(ModelRoute route) const = 0;
    // Refills a Claude route's combo with the catalog's choices, keeping `selected`; fires no change
    // handler.
    virtual void offer_models(ModelRoute route, const std::vector<anthropic::AnthropicModelInfo>& choices,
                              const QString& selected) = 0;
};

class ClaudeModels {
public:
    ClaudeModels(WindowServices& services, std::unique_ptr<ClaudeModelKeys> keys) : services_(services), keys_(std::move(keys)) {}

    // All seven slots with their stored model: a missing or empty value gives the default, then
    // the text is trimmed (blanks give "").
    AnthropicModelMap settings_models() const;
    // The slots the current choices would call with their current model, in slot order.
    AnthropicModelMap models_in_use() const;
    // Refills every built combo from the catalog's choices, keeping the stored ids; stores nothing
    // and fires no change handler.
    void populate_combos();
    // Stores every slot's non-empty combo value, refreshes the provider controls and schedules the
    // profile save.
    void model_changed();
    static QString general_info();

    // True when the run may start: no Claude slot in use, the list cannot be checked, every model is
    // offered, or the user agreed to (or chose before) the replacements, which are then applied.
    // False while another check is running.
    bool confirm_models_available();
    // The key's model list, fetched on the pool within the window's wait; none without a key, on
    // failure, on an empty list and on timeout.
    std::optional<std::vector<anthropic::AnthropicModelInfo>> fetch_models_for_preflight();

    bool preflight_running() const { return preflight_running_; }

private:
    WindowServices& services_;
    std::unique_ptr<ClaudeModelKeys> keys_;
    bool preflight_running_ = false;
};

}  // namespace vorlenta
