#pragma once
// Provider keys, model guard and usage costs: which keys the routing needs, the key dialogs, the Claude
// model slots and their combos, and usage accounting. Built now: key presence, the smart paid AI,
// whether Claude is in use, the model spec of a stage, and the Claude model combos with their slot.

#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

#include "core/runs/metadata/usage_event.h"
#include "gui/main_window/window_controller.h"

namespace vorlenta {

namespace openai {
class OpenAITranslationClient;
}
struct ModelInfoSpec;

class KeysController : public WindowController {
public:
    using WindowController::WindowController;
    ~KeysController() override;

    // Whether the provider's key store gives a key; a store that cannot be read gives none.
    virtual bool _has_openai_key() const;
    virtual bool _has_gemini_key() const;
    virtual bool _has_anthropic_key() const;
    virtual QString _smart_ai_provider() const;
    // Smart routing serves titles or descriptions with Claude as its paid AI.
    virtual bool _smart_uses_claude() const;
    // The English Master text is made by Claude: the metadata routes, smart routing counted as its paid
    // AI, include Claude and neither OpenAI nor OpenAI-backed smart routing.
    virtual bool _english_master_uses_claude() const;
    virtual bool _uses_anthropic() const;
    // The provider ids whose key the ticked phases need and that is not stored.
    virtual QSet<QString> _missing_required_provider_keys() const;
    // Why the routing needs a key, one clause per need joined by "; " and ended by ".".
    virtual QString _required_provider_reason() const;
    virtual ModelInfoSpec _model_info_spec(const QString& component) const;
    // Claude model slot -> model id, for the slots the current choices would call.
    virtual QMap<QString, QString> _anthropic_models_in_use() const;
    // A new OpenAI client for the key whose log and usage reach the window through its signals; safe
    // on a pool thread.
    virtual std::unique_ptr<openai::OpenAITranslationClient> _new_openai_client(const QString& api_key) const;
    virtual void _populate_anthropic_model_combos();
    virtual void _anthropic_model_changed(int index);

    // ----- Not built yet -----
    virtual bool _easy_openai_key_missing() const;
    virtual void _guide_to_openai_key();
    virtual void _open_required_provider_setup();
    virtual void _open_gemini_key_setup(bool force, const QString& reason_text = {});
    virtual void _open_anthropic_key_setup(bool force, const QString& reason_text = {});
    virtual void _open_openai_billing();
    virtual void _refresh_openai_usage_display();
    virtual void _record_openai_usage(const UsageEvent& event);
    virtual QString _anthropic_general_info() const;

private:
    // The window as the callbacks of clients on pool threads reach it; cleared when the window goes, so
    // that a request still running then reports to nobody.
    struct WindowLink {
        explicit WindowLink(MainWindow* target) : window(target) {}
        std::recursive_mutex mutex;
        MainWindow* window;
    };
    std::shared_ptr<WindowLink> window_link_ = std::make_shared<WindowLink>(&window);

    struct RequiredKey {
        QString provider;
        QString reason;
    };
    std::vector<RequiredKey> required_keys() const;
};

}  // namespace vorlenta
