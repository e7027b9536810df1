#pragma once
// Provider keys, model guard and usage costs: which keys the routing needs, the key dialogs, the Claude
// model slots and their combos, and usage accounting. Built now: the smart paid AI, whether Claude is
// in use, the model spec of a stage, and the Claude model combos with their slot.

#include <QSet>
#include <QString>

#include "core/runs/metadata/usage_event.h"
#include "gui/main_window/window_controller.h"

namespace vorlenta {

struct ModelInfoSpec;

class KeysController : public WindowController {
public:
    using WindowController::WindowController;

    virtual QString _smart_ai_provider() const;
    virtual bool _uses_anthropic() const;
    virtual ModelInfoSpec _model_info_spec(const QString& component) const;
    virtual void _populate_anthropic_model_combos();
    virtual void _anthropic_model_changed(int index);

    // ----- Not built yet -----
    virtual bool _easy_openai_key_missing() const;
    virtual QSet<QString> _missing_required_provider_keys() const;
    virtual void _guide_to_openai_key();
    virtual void _open_required_provider_setup();
    virtual void _open_gemini_key_setup(bool force, const QString& reason_text = {});
    virtual void _open_anthropic_key_setup(bool force, const QString& reason_text = {});
    virtual void _open_openai_billing();
    virtual void _refresh_openai_usage_display();
    virtual void _record_openai_usage(const UsageEvent& event);
    virtual QString _anthropic_general_info() const;
};

}  // namespace vorlenta
