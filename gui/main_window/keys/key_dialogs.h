#pragma once
// The window's openers of the provider key dialogs: at most one dialog per provider, held in the keys
// controller's state; a visible one is raised, a hidden one replaced. Each dialog reaches the window
// through the host here, and its closing refreshes the window. What the dialogs ask of the window's
// keys comes through KeyDialogKeys, so that the openers sit below the keys controller that holds them.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "core/providers/claude/anthropic_translation.h"

namespace vorlenta {

class KeyDialogHost;
class WindowServices;

namespace browser {
class BrowserWorkerInterface;
}
namespace openai {
class OpenAITranslationClient;
}
namespace gemini {
class GeminiTranslationClient;
}

// The open dialog of each provider, null while none is; kept by the keys controller.
struct KeyDialogSlots {
    QPointer<QWidget> _openai_key_setup_dialog;
    QPointer<QWidget> _gemini_key_setup_dialog;
    QPointer<QWidget> _anthropic_key_setup_dialog;
};

// The window's keys as the dialogs read them.
class KeyDialogKeys {
public:
    virtual ~KeyDialogKeys() = default;
    // True when the chosen routes need an OpenAI key and none is stored.
    virtual bool openai_key_missing() const = 0;
    virtual QString openai_requirement_reason() const = 0;
    virtual std::unique_ptr<openai::OpenAITranslationClient> new_openai_client(const QString& api_key) const = 0;
    virtual bool has_gemini_key() const = 0;
    virtual std::unique_ptr<gemini::GeminiTranslationClient> new_gemini_client(const QString& api_key) const = 0;
    // The Claude model of the description slot in the settings, empty when there is none.
    virtual QString anthropic_description_model() const = 0;
    virtual bool has_anthropic_key() const = 0;
    virtual void populate_anthropic_model_combos() = 0;
    // Books a Claude client's usage on the requesting thread, and nowhere once the window has gone.
    virtual anthropic::AnthropicUsageCallback anthropic_usage_callback() const = 0;
    // What the dialogs ask of the other areas, through the keys controller's needs.
    virtual void refresh_translation_provider_ui() = 0;
    virtual void refresh_translation_action_buttons() = 0;
    virtual void populate_workspace_profile_combo() = 0;
    // The run settings' set-up header back to its idle text, and the translation tab made current.
    virtual void restore_setup_header() = 0;
    virtual void show_translation_tab() = 0;
    // The browser worker, started first if it is not running; null when it did not start.
    virtual browser::BrowserWorkerInterface* started_browser_worker() = 0;
    // The OpenAI description model chosen in the routing (none before its combo is built), through the
    // keys controller's needs.
    virtual std::optional<QString> chosen_openai_description_model() const = 0;
    // The dictionary assistant, through the keys controller's needs: whether it waited for a key (the
    // wait ends with this call), and its opening once the key is there.
    virtual bool take_dictionary_assistant_key_wait() = 0;
    virtual void open_dictionary_assistant() = 0;
};

class KeyDialogs {
public:
    // The dialogs open on `parent` (the window).
    KeyDialogs(WindowServices& services, QWidget* parent, KeyDialogSlots& open_dialogs, std::unique_ptr<KeyDialogKeys> keys);
    ~KeyDialogs();
    KeyDialogs(const KeyDialogs&) = delete;
    KeyDialogs& operator=(const KeyDialogs&) = delete;

    void open_openai_key_setup(bool force, const QString& reason_text);
    void open_gemini_key_setup(bool force, const QString& reason_text);
    // Every caller forces this one: it opens whether or not a key is there.
    void open_anthropic_key_setup(const QString& reason_text);

private:
    // The profile combo, the set-up header, the provider controls, the start button and the guided
    // steps, in this order.
    void refresh_window();
    WindowServices& services_;
    QWidget* parent_;
    KeyDialogSlots& open_dialogs_;
    std::unique_ptr<KeyDialogKeys> keys_;
    std::unique_ptr<KeyDialogHost> host_;
};

}  // namespace vorlenta
