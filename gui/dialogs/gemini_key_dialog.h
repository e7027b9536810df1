#pragma once
// Connecting the Gemini API: AI Studio's key page opens in the service browser (the Google profile
// already signed in to YouTube Studio), the user pastes the key, one small structured request to the
// chosen model runs on the pool, and only then are the key and the model stored.

#include <QString>

#include <functional>
#include <memory>

#include "gui/dialogs/key_dialog_common.h"
#include "gui/i18n/i18n_widgets.h"

namespace vorlenta {

class AppSettings;
class GeminiSecretStore;
namespace gemini {
class GeminiTranslationClient;
}

struct GeminiKeyDialogSetup {
    QString reason;              // empty: the dialog's own
    QString api_keys_url;        // AI Studio's API keys page, for the default browser
    int accept_delay_ms = 650;   // from the stored key to the dialog's accept
    // Shows the service browser and queues the opening of AI Studio's key page; throws on failure.
    std::function<void()> open_in_service_browser;
    // Makes the client of the test request; called on a pool thread.
    std::function<std::unique_ptr<gemini::GeminiTranslationClient>(const QString& key)> new_client;
};

class GeminiKeyDialog : public i18n::QDialog {
    Q_OBJECT
public:
    GeminiKeyDialog(QWidget* parent, KeyDialogHost& host, GeminiSecretStore& store, AppSettings& settings,
                    GeminiKeyDialogSetup setup);

    void open_ai_studio();
    void paste_from_clipboard();
    void begin_check();

    i18n::QLabel* reason_label = nullptr;
    i18n::QPushButton* open_button = nullptr;
    i18n::QLineEdit* key_input = nullptr;
    i18n::QPushButton* paste_button = nullptr;
    i18n::QCheckBox* show_key = nullptr;
    i18n::QComboBox* model_combo = nullptr;
    i18n::QLabel* status = nullptr;
    i18n::QPushButton* cancel_button = nullptr;
    i18n::QPushButton* save_button = nullptr;

private:
    void checked(const QString& key, const QString& model);
    void failed(const QString& message);
    void set_inputs_enabled(bool enabled);
    void restore_inputs();
    QString setting_model() const;

    KeyDialogHost& host_;
    GeminiSecretStore& store_;
    AppSettings& settings_;
    GeminiKeyDialogSetup setup_;
};

}  // namespace vorlenta
