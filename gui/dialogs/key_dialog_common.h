#pragma once
// What the three provider key dialogs share: the window services they reach through a small
// interface, their frame (title label, margins, spacing), the status line's styles, and turning a
// set of inputs off and on while a check runs.

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <exception>
#include <functional>

#include "core/base/logging.h"
#include "core/i18n/i18n.h"

class QDialog;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace vorlenta {

class FunctionWorker;

namespace i18n {
class QCheckBox;
class QDialog;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
}  // namespace i18n

// The window as a key dialog sees it.
class KeyDialogHost {
public:
    virtual ~KeyDialogHost() = default;
    // Keeps and starts a pool job (the window's job table).
    virtual void start_job(FunctionWorker* job) = 0;
    // One line of the window's log (a Russian source text).
    virtual void log(const QString& message) = 0;
    // A line with values (a Russian template, i18n::trf); by default its Russian reading goes to log().
    virtual void log_formatted(const QString& source_template, const QVariantHash& values) {
        log(i18n::trf_for(source_template, values, QString::fromLatin1(i18n::SOURCE_LANGUAGE)));
    }
    // A log event with the failure's traceback (the window module's logger).
    virtual void log_exception(LogLevel level, const QString& event, std::exception_ptr error) = 0;
    // The provider controls, the start button and the guided steps, after a key changed.
    virtual void refresh_after_key_change() = 0;
    // Only the provider controls; only the start button.
    virtual void refresh_provider_ui() = 0;
    virtual void refresh_start_button() = 0;
    // Opens a vendor page in the user's default browser.
    virtual void open_page(const QUrl& url) = 0;
};

namespace key_dialogs {

inline const QString STYLE_NEUTRAL = QStringLiteral("color: #526274;");
inline const QString STYLE_EMPHASIS = QStringLiteral("color: #334155; font-weight: 650;");
inline const QString STYLE_WORKING = QStringLiteral("color: #1d4ed8; font-weight: 700;");
inline const QString STYLE_ERROR = QStringLiteral("color: #b42318; font-weight: 700;");
inline const QString STYLE_SUCCESS = QStringLiteral("color: #15803d; font-weight: 800;");

// Title, modality, size and the vertical layout with its title label; returns the layout.
QVBoxLayout* build_frame(i18n::QDialog& dialog, const QString& window_title, const QString& title, int width, int height);
// A word-wrapped label in one of the styles above.
i18n::QLabel* wrapped_label(const QString& text, const QString& style, QWidget* parent);
// The values of a text that names what protects the stored keys here: {protection}.
QVariantHash protection_values();
// The main button: object name PrimaryButton, marked as the next action.
i18n::QPushButton* primary_button(const QString& text, QWidget* parent, int minimum_height);
void set_status(i18n::QLabel* status, const QString& text, const QString& style);
// The same with a Russian template and its values (i18n::set_formatted_text).
void set_status(i18n::QLabel* status, const QString& source_template, const QVariantHash& values,
                const QString& style);
// Enables or disables the widgets in the given order; destroyed ones are skipped.
void set_enabled(const QList<QPointer<QWidget>>& widgets, bool enabled);

// The key rows of a form: the password field (with the paste button beside it when `paste_text` is
// given) and below it "Показать ключ", which shows the typed key while ticked.
struct KeyFields {
    i18n::QLineEdit* input = nullptr;
    i18n::QPushButton* paste = nullptr;
    i18n::QCheckBox* show = nullptr;
};
KeyFields add_key_fields(i18n::QFormLayout& form, QWidget* dialog, const QString& caption, const QString& placeholder,
                         const QString& paste_text = {});

// Puts the clipboard's trimmed text into the key field ("Ключ вставлен…"); an empty clipboard shows
// `empty_text` and leaves the field alone.
void paste_key(i18n::QLineEdit* key_input, i18n::QLabel* status, const QString& empty_text);

// Stores a key that passed its check. On failure the status shows `failure_template` with the error
// as its {error}, `restore` makes the dialog usable again and false is returned; a failure other than the key store's refusal
// (the file system refused the key file) is passed on afterwards, to be reported.
bool store_checked_key(i18n::QLabel* status, const QString& failure_template, const std::function<void()>& store,
                       const std::function<void()>& restore);
// After a failed check: the status shows `failure_template` with the message (`fallback` when it is
// empty) as its {error}, the
// dialog is usable again and the key field's whole text is selected for a new paste.
void show_check_failure(i18n::QLabel* status, const QString& failure_template, const QString& message,
                        const QString& fallback, const std::function<void()>& restore, QLineEdit* key_input);
// Accepts the dialog `ms` later, only while it is still visible: a dialog the user closed meanwhile
// has finished already and is not finished again.
void accept_later(QDialog* dialog, int ms);

}  // namespace key_dialogs
}  // namespace vorlenta
