#include "gui/dialogs/key_dialog_common.h"

#include <QVBoxLayout>

#include "gui/i18n/i18n_widgets.h"

namespace vorlenta::key_dialogs {

QVBoxLayout* build_frame(i18n::QDialog& dialog, const QString& window_title, const QString& title, int width, int height) {
    dialog.setWindowTitle(window_title);
    dialog.setModal(true);
    dialog.resize(width, height);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);
    auto* title_label = new i18n::QLabel(title, &dialog);
    title_label->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800; color: #172033;"));
    layout->addWidget(title_label);
    return layout;
}

i18n::QLabel* wrapped_label(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new i18n::QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

i18n::QPushButton* primary_button(const QString& text, QWidget* parent, int minimum_height) {
    auto* button = new i18n::QPushButton(text, parent);
    button->setObjectName(QStringLiteral("PrimaryButton"));
    button->setProperty("nextAction", true);
    button->setMinimumHeight(minimum_height);
    return button;
}

void set_status(i18n::QLabel* status, const QString& text, const QString& style) {
    if (!status) return;
    status->setText(text);
    status->setStyleSheet(style);
}

void set_enabled(const QList<QPointer<QWidget>>& widgets, bool enabled) {
    for (const QPointer<QWidget>& widget : widgets) {
        if (widget) widget->setEnabled(enabled);
    }
}

}  // namespace vorlenta::key_dialogs
