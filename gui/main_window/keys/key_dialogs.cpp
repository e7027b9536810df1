/*
 * Opens the OpenAI, Gemini and Claude key dialogs on the window. Each opener first raises a dialog
 * that is still visible; otherwise it fills a setup struct with options and callbacks, creates the
 * dialog, records it in the shared slot, connects its finished signal and opens it without
 * blocking. The dialogs act on the window through WindowKeyDialogHost, while the setup callbacks
 * go straight to KeyDialogKeys. When a dialog finishes, its handler empties the slot and refreshes
 * the window, so a key stored meanwhile shows in the controls.
 */
#include "gui/main_window/keys/key_dialogs.h"

#include <QDesktopServices>
#include <QTimer>

#include "core/providers/claude/anthropic_translation.h"
#include "core/providers/gemini/gemini_translation.h"
#include "core/providers/openai/openai_translation.h"
#include "core/settings/secret_store.h"
#include "gui/dialogs/claude_key_dialog.h"
#include "gui/dialogs/gemini_key_dialog.h"
#include "gui/dialogs/key_dialog_common.h"
#include "gui/dialogs/openai_key_dialog.h"
#include "gui/main_window/keys/provider_keys.h"
#include "gui/main_window/window_services.h"

namespace vorlenta {

namespace {

// Holds references only, so the services and the keys object must outlive it; KeyDialogs ensures
// the latter by owning both.
class WindowKeyDialogHost final : public KeyDialogHost {
public:
    WindowKeyDialogHost(WindowServices& services, KeyDialogKeys& keys) : w_(services), keys_(keys) {}
    void start_job(FunctionWorker* job) override { w_._start_worker(job); }
    void log(const QString& message) override { w_.log(message); }
    void log_formatted(const QString& source_template, const QVariantHash& values) override {
        w_.log(source_template, values);
    }
    // The same three calls end refresh_window(), which also updates the profile combo and the
    // set-up header.
    void refresh_after_key_change() override {
        keys_.refresh_translation_provider_ui();
        keys_.refresh_translation_action_buttons();
        w_._refresh_easy_guidance();
    }
    void log_exception(LogLevel level, const QString& event, std::exception_ptr error) override {
        VLOG_EXCEPTION(ui_logger(), level, exception_text(error), "%s", event);
    }
    void refresh_provider_ui() override { keys_.refresh_translation_provider_ui(); }
    void refresh_start_button() override { keys_.refresh_translation_action_buttons(); }
    void open_page(const QUrl& url) override { QDesktopServices::openUrl(url); }

private:
    WindowServices& w_;
    KeyDialogKeys& keys_;
};

// Focus to the key field once the dialog is up.
void focus_later(QWidget* dialog, QWidget* field) {
    // The field can be destroyed before the timer fires; the QPointer then reads null and the
    // focus call is skipped.
    QPointer<QWidget> target(field);
    // A zero timeout runs only once control is back in the event loop. The openers can therefore
    // call this before open(), and the focus still arrives after the dialog is shown. With the
    // dialog as context, the call is dropped if the dialog goes first.
    QTimer::singleShot(0, dialog, [target] {
        if (target) target->setFocus();
    });
}

// The dialog held in `slot` when it is visible: raised and activated.
bool raise_visible(const QPointer<QWidget>& slot) {
    // A null slot covers both a dialog never opened and one already deleted. A hidden dialog also
    // gives false, so the caller goes on to build a new one and overwrites the slot.
    if (!slot || !slot->isVisible()) return false;
    slot->raise();
    slot->activateWindow();
    return true;
}

}  // namespace

// The host needs *keys_, not the parameter, which has been moved from by then. This relies on
// keys_ being declared before host_ in the class, since members are initialised in declaration
// order.
KeyDialogs::KeyDialogs(WindowServices& services, QWidget* parent, KeyDialogSlots& open_dialogs, std::unique_ptr<KeyDialogKeys> keys)
    : services_(services),
      parent_(parent),
      open_dialogs_(open_dialogs),
      keys_(std::move(keys)),
      host_(std::make_unique<WindowKeyDialogHost>(services, *keys_)) {}
// Defined here because the header only forward-declares KeyDialogHost, and destroying the
// unique_ptr to it needs the complete type.
KeyDialogs::~KeyDialogs() = default;

void KeyDialogs::refresh_window() {
    keys_->populate_workspace_profile_combo();
    keys_->restore_setup_header();
    keys_->refresh_translation_provider_ui();
    keys_->refresh_translation_action_buttons();
    services_._refresh_easy_guidance();
}

void KeyDialogs::open_openai_key_setup(bool force, const QString& reason_text) {
    // Without force the dialog opens only if a chosen route needs OpenAI and no key is stored.
    // With no key but no route using OpenAI, for example, the window is just refreshed.
    if (!force && !keys_->openai_key_missing()) {
        refresh_window();
        return;
    }
    // A reference into the shared state, so the assignment below is seen by everyone who holds the
    // slots.
    QPointer<QWidget>& slot = open_dialogs_._openai_key_setup_dialog;
    if (raise_visible(slot)) return;

    OpenAIKeyDialogSetup setup;
    // The caller's reason wins; an empty one is replaced by the reason derived from the current
    // choices.
    setup.reason = reason_text.isEmpty() ? keys_->openai_requirement_reason() : reason_text;
    // Before the routing combo is built there is no model, and the setup keeps its own default.
    if (const std::optional<QString> model = keys_->chosen_openai_description_model()) setup.test_model = *model;
    setup.keys_page_url = services_.options.provider_keys.openai_api_keys_url;
    setup.accept_delay_ms = services_.options.provider_keys.openai_accept_ms;
    const KeyDialogKeys* keys = keys_.get();
    setup.new_client = [keys](const QString& key) { return keys->new_openai_client(key); };
    auto* dialog = new OpenAIKeyDialog(parent_, *host_, *services_.openai_secret_store, std::move(setup));
    slot = dialog;
    QPointer<OpenAIKeyDialog> self(dialog);
    // Runs on acceptance and on cancelling alike. With parent_ as context, the connection ends
    // when the window is destroyed.
    QObject::connect(dialog, &::QDialog::finished, parent_, guard_slot([this, self](int result) {
                         WindowServices& w = services_;
                         // Only this dialog's own closing clears the attribute.
                         if (open_dialogs_._openai_key_setup_dialog == self.data()) open_dialogs_._openai_key_setup_dialog = nullptr;
                         keys_->show_translation_tab();
                         refresh_window();
                         // Taking the wait also clears it, whatever the result. After a cancelled
                         // dialog, a later key set-up does not open the assistant unless it has
                         // started waiting again.
                         if (!keys_->take_dictionary_assistant_key_wait()) return;
                         const bool has_key = ProviderKeys::store_has_key(w.openai_secret_store.get());
                         // Acceptance alone is not enough: the store is asked again, so the
                         // assistant starts only when a key is really there.
                         if (result == ::QDialog::Accepted && has_key) {
                             KeyDialogKeys* keys = keys_.get();
                             w.after(w.options.provider_keys.assistant_restart_ms, [keys] { keys->open_dictionary_assistant(); });
                         }
                     }));
    focus_later(dialog, dialog->key_input);
    dialog->open();
}

void KeyDialogs::open_gemini_key_setup(bool force, const QString& reason_text) {
    // Unlike the OpenAI check, this looks only at whether a key is stored, not at whether a route
    // needs Gemini.
    if (!force && keys_->has_gemini_key()) {
        refresh_window();
        return;
    }
    QPointer<QWidget>& slot = open_dialogs_._gemini_key_setup_dialog;
    if (raise_visible(slot)) return;

    GeminiKeyDialogSetup setup;
    setup.reason = reason_text;
    setup.api_keys_url = services_.options.provider_keys.gemini_api_keys_url;
    setup.accept_delay_ms = services_.options.provider_keys.gemini_accept_ms;
    KeyDialogKeys* dialog_keys = keys_.get();
    setup.open_in_service_browser = [dialog_keys] {
        browser::BrowserWorkerInterface* worker = dialog_keys->started_browser_worker();
        // Throwing reports the failed start to the code that called the callback, instead of using
        // a null worker.
        if (!worker) throw std::runtime_error("the browser worker did not start");
        // Visibility is requested before the task is submitted, because the user has to work in
        // the page it opens.
        worker->set_browser_window_visible_immediately(true);
        worker->submit(QStringLiteral("open_gemini_api_keys"));
    };
    const KeyDialogKeys* keys = keys_.get();
    setup.new_client = [keys](const QString& key) { return keys->new_gemini_client(key); };
    auto* dialog = new GeminiKeyDialog(parent_, *host_, *services_.gemini_secret_store, *services_.settings, std::move(setup));
    slot = dialog;
    QPointer<GeminiKeyDialog> self(dialog);
    QObject::connect(dialog, &::QDialog::finished, parent_, guard_slot([this, self](int) {
                         // If a newer dialog has taken the slot since, it stays recorded and only
                         // the refresh below runs.
                         if (open_dialogs_._gemini_key_setup_dialog == self.data()) {
                             open_dialogs_._gemini_key_setup_dialog = nullptr;
                         }
                         refresh_window();
                     }));
    focus_later(dialog, dialog->key_input);
    dialog->open();
}

void KeyDialogs::open_anthropic_key_setup(const QString& reason_text) {
    QPointer<QWidget>& slot = open_dialogs_._anthropic_key_setup_dialog;
    if (raise_visible(slot)) return;

    const ProviderKeyOptions& config = services_.options.provider_keys;
    ClaudeKeyDialogSetup setup;
    setup.reason = reason_text;
    setup.console_url = config.anthropic_console_url;
    setup.billing_url = config.anthropic_billing_url;
    setup.keys_url = config.anthropic_keys_url;
    setup.subscription_url = config.anthropic_subscription_url;
    setup.close_delay_ms = config.anthropic_close_ms;
    setup.clipboard_poll_ms = config.clipboard_poll_ms;
    KeyDialogKeys* keys = keys_.get();
    // These callbacks ask the keys object at each call, so the dialog sees changes made while it
    // is open.
    setup.description_model = [keys] { return keys->anthropic_description_model(); };
    setup.has_key = [keys] { return keys->has_anthropic_key(); };
    setup.refresh_window_models = [keys] { keys->populate_anthropic_model_combos(); };
    // Capturing config copies the options, although the local name is a reference. Clients made by
    // this dialog therefore use the options as they were when it opened.
    setup.new_client = [keys, config](const QString& key) {
        anthropic::AnthropicClientOptions options;
        options.usage_callback = keys->anthropic_usage_callback();
        options.api_root = config.anthropic_api_root;
        options.http_client = config.http_client;
        options.transport = config.anthropic_transport;
        return std::make_unique<anthropic::AnthropicTranslationClient>(key, std::move(options));
    };
    auto* dialog = new ClaudeKeyDialog(parent_, *host_, *services_.anthropic_secret_store, *services_.settings,
                                       *services_.anthropic_model_catalog, std::move(setup));
    slot = dialog;
    QPointer<ClaudeKeyDialog> self(dialog);
    QObject::connect(dialog, &::QDialog::finished, parent_, guard_slot([this, self](int) {
                         if (open_dialogs_._anthropic_key_setup_dialog == self.data()) {
                             open_dialogs_._anthropic_key_setup_dialog = nullptr;
                         }
                         // The narrower refresh: the profile combo and the set-up header are left
                         // as they are.
                         host_->refresh_after_key_change();
                     }));
    dialog->open();
}

}  // namespace vorlenta
