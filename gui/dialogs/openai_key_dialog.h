#pragma once
// The guided way to connect OpenAI: the user pastes a key, one real test request runs on the pool,
// and only a key that passed is stored. The dialog reaches the window through KeyDialogHost; the
// window's opener holds it, handles its closing and starts a waiting dictionary assistant again.

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "gui/dialogs/key_dialog_common.h"
#include "gui/i18n/i18n_widgets.h"

namespace vorlenta {

class OpenAISecretStore;
namespace openai {
class OpenAITranslationClient;
}

struct OpenAIKeyDialogSetup {
    QString reason;            // the second line
    QString test_model;        // the model of the test request
    QString keys_page_url;     // OpenAI's API keys page
    int accept_delay_ms = 550;  // from the stored key to the dialog's accept
    // Makes the client of the test request; called on a pool thread.
    std::function<std::unique_ptr<openai::OpenAITranslationClient>(const QString& key)> new_client;
};

class OpenAIKeyDialog : public i18n::QDialog {
    Q_OBJECT
public:
    OpenAIKeyDialog(QWidget* parent, KeyDialogHost& host, OpenAISecretStore& store, OpenAIKeyDialogSetup setup);

    // The form tests, then the test request on the pool with the inputs off.
    void begin_check();

    i18n::QLabel* reason_label = nullptr;
    i18n::QPushButton* open_keys_page_button = nullptr;
    i18n::QLineEdit* key_input = nullptr;
    i18n::QCheckBox* show_key = nullptr;
    i18n::QLabel* status = nullptr;
    i18n::QPushButton* cancel_button = nullptr;
    i18n::QPushButton* save_button = nullptr;

private:
    void checked(const QString& key);
    void failed(const QString& message);
    void set_inputs_enabled(bool enabled);
    void restore_inputs();

    KeyDialogHost& host_;
    OpenAISecretStore& store_;
    OpenAIKeyDialogSetup setup_;
};

}  // namespace vorlenta
