#pragma once
// Small helpers of the window's and the dialogs' code: a widget that may be missing, a combo's choice by
// its data, a count as text, a failure's message.

#include <QComboBox>
#include <QSignalBlocker>
#include <QString>
#include <QWidget>

#include <exception>

namespace vorlenta::widgets {

// Enables or disables `widget`; nothing when there is none.
inline void set_enabled(QWidget* widget, bool enabled) {
    if (widget) widget->setEnabled(enabled);
}

// Selects the first item whose data equals `value`; no such item leaves the selection as it is, and
// no combo does nothing. Blocks nothing: a changed selection runs the combo's slot as a user's
// choice would.
inline void set_combo_data(QComboBox* combo, const QString& value) {
    if (!combo) return;
    const int index = combo->findData(value);
    if (index >= 0) combo->setCurrentIndex(index);
}

// The same with the combo's signals blocked: the choice is shown, not made.
inline void set_combo_data_blocked(QComboBox* combo, const QString& value) {
    if (!combo) return;
    const QSignalBlocker blocker(combo);
    set_combo_data(combo, value);
}

// A count in decimal digits, as the status lines write it.
inline QString number(long long value) { return QString::number(value); }

// A failure's message as the warnings show it; "unknown error" for one that is no std::exception.
inline QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }
inline QString error_text(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return error_text(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace vorlenta::widgets
