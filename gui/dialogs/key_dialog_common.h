#pragma once
// What the three provider key dialogs share: the window services they reach through a small
// interface, their frame (title label, margins, spacing), the status line's styles, and turning a
// set of inputs off and on while a check runs.

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

#include "core/base/logging.h"

class QVBoxLayout;
class QWidget;

namespace vorlenta {

class FunctionWorker;

namespace i18n {
class QDialog;
class QLabel;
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
// The main button: object name PrimaryButton, marked as the next action.
i18n::QPushButton* primary_button(const QString& text, QWidget* parent, int minimum_height);
void set_status(i18n::QLabel* status, const QString& text, const QString& style);
// Enables or disables the widgets in the given order; destroyed ones are skipped.
void set_enabled(const QList<QPointer<QWidget>>& widgets, bool enabled);

}  // namespace key_dialogs
}  // namespace vorlenta
