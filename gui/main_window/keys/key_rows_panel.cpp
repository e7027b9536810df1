/*
 * Builds the provider key rows of the settings grid: OpenAI with an inline key field, Gemini and
 * Claude with a button that opens their key dialog. Each builder creates its widgets on the
 * content frame, stores the pointers in the controller's widget struct and places them in fixed
 * grid rows. Clicks go back to the KeysController, which does the saving, testing and dialog
 * opening. The status labels are created without text here.
 */
#include "gui/main_window/keys/key_rows_panel.h"

#include <QFrame>
#include <QGridLayout>

#include <functional>
#include <utility>

#include "core/settings/secret_protection.h"
#include "gui/main_window/keys/keys_controller.h"
#include "gui/main_window/window_services.h"
#include "gui/widgets/layout_helpers.h"

namespace vorlenta {

namespace {

// A push button named after its attribute whose click runs `slot`.
i18n::QPushButton* key_button(WindowServices& services, QWidget* parent, const char* attribute, const QString& text,
                              std::function<void()> slot) {
    // The attribute call hands back the widget it is given, so creation and naming fit in one
    // expression.
    auto* button = services.attribute(new i18n::QPushButton(text, parent), attribute);
    // The inner lambda takes no argument, which drops the checked flag that clicked() carries. The
    // window widget is the connection's context, so the slot is disconnected once the window is
    // destroyed.
    QObject::connect(button, &::QPushButton::clicked, services.window_widget(), guard_slot([slot = std::move(slot)] { slot(); }));
    return button;
}

// Fills two grid rows, since this provider has both a save and a test button; the status shares
// the second row with the test button.
void build_openai_key_rows(WindowServices& services, KeysController& keys, KeysWidgets& ui, QGridLayout* grid, QFrame* content) {
    ui.openai_key_input = services.attribute(new i18n::QLineEdit(content), "openai_key_input");
    // Typed or pasted characters are masked on screen; text() still returns the real key.
    ui.openai_key_input->setEchoMode(::QLineEdit::Password);
    // The placeholder starts with the two letters of an OpenAI secret key, shown as they are.
    ui.openai_key_input->setPlaceholderText(QStringLiteral("sk-...  ключ хранится локально в зашифрованном виде"));
    // The controller is captured by reference, here and in the other click handlers, so it must
    // live as long as these buttons can be clicked.
    ui.openai_save_key_button = key_button(services, content, "openai_save_key_button", QStringLiteral("Сохранить ключ"),
                                           [&keys] { keys._save_openai_api_key(); });
    ui.openai_test_button = key_button(services, content, "openai_test_button", QStringLiteral("Проверить OpenAI"),
                                       [&keys] { keys._test_openai_api(); });
    ui.openai_key_label = services.attribute(
        services._field_label_with_info(QStringLiteral("OpenAI API key:"), QStringLiteral("OpenAI API key"),
                                      [] {
                                          // The text is built when the callable runs, not when the
                                          // row is built. The {protection} placeholder is filled
                                          // with the name of the secret protection in use, so the
                                          // sentence stays one translatable template.
                                          return i18n::trf(QStringLiteral("Ваш личный ключ OpenAI. Он нужен только для режимов, где "
                                                                          "используется OpenAI. Программа хранит его локально через "
                                                                          "{protection} и не добавляет в logs.zip."),
                                                           {{QStringLiteral("protection"), secret_protection_display_name()}});
                                      },
                                      content),
        "openai_key_label");
    // Columns are 0 for the label, 1 and 2 for the field and 3 for the button. The arguments 10,
    // 1, 1, 2 mean row 10, column 1, one row high and two columns wide.
    grid->addWidget(ui.openai_key_label, 10, 0);
    grid->addWidget(ui.openai_key_input, 10, 1, 1, 2);
    grid->addWidget(ui.openai_save_key_button, 10, 3);
    grid->addWidget(ui.openai_test_button, 11, 3);
    ui.openai_key_status = services.attribute(new i18n::QLabel(content), "openai_key_status");
    // Plain text keeps Qt from reading markup into a status, so a character such as < appears as
    // it is.
    muted_note(ui.openai_key_status, Qt::PlainText);
    // Starts at column 0 and spans three columns, as this row has no label; it ends just before
    // the test button in column 3.
    grid->addWidget(ui.openai_key_status, 11, 0, 1, 3);
}

// Has no key field in the panel: the key is entered in the dialog, and this row shows only the
// status and the button.
void build_gemini_key_row(WindowServices& services, KeysController& keys, KeysWidgets& ui, QGridLayout* grid, QFrame* content) {
    ui.gemini_setup_button = services.attribute(new i18n::QPushButton(QStringLiteral("Подключить Gemini бесплатно"), content),
                                              "gemini_setup_button");
    // Passing true forces the dialog open even when a key is stored, so the user can replace it;
    // with false, a stored key would only cause a refresh. The empty string means no particular
    // reason is given.
    QObject::connect(ui.gemini_setup_button, &::QPushButton::clicked, services.window_widget(),
                     guard_slot([&keys] { keys._open_gemini_key_setup(true, QString()); }));
    ui.gemini_key_status = services.attribute(new i18n::QLabel(content), "gemini_key_status");
    muted_note(ui.gemini_key_status, Qt::PlainText);
    ui.gemini_key_label = services.attribute(
        services._field_label_with_info(QStringLiteral("Gemini API:"), QStringLiteral("Google AI Studio / Gemini API"),
                                      [] {
                                          return i18n::trf(QStringLiteral("Программа откроет Google AI Studio в том же служебном "
                                                                          "Google-профиле. Вы создаёте и копируете ключ сами; пароль "
                                                                          "Google программа не видит. Ключ хранится локально через "
                                                                          "{protection} и не попадает в logs.zip."),
                                                           {{QStringLiteral("protection"), secret_protection_display_name()}});
                                      },
                                      content),
        "gemini_key_label");
    grid->addWidget(ui.gemini_key_label, 12, 0);
    // The status takes the two middle columns that the key field fills in the OpenAI row, which
    // keeps the buttons aligned in column 3.
    grid->addWidget(ui.gemini_key_status, 12, 1, 1, 2);
    grid->addWidget(ui.gemini_setup_button, 12, 3);
}

// Same layout as the Gemini row, one grid row lower.
void build_anthropic_key_row(WindowServices& services, KeysController& keys, KeysWidgets& ui, QGridLayout* grid, QFrame* content) {
    ui.anthropic_setup_button = services.attribute(
        new i18n::QPushButton(QStringLiteral("Claude API: настроить / проверить"), content), "anthropic_setup_button");
    QObject::connect(ui.anthropic_setup_button, &::QPushButton::clicked, services.window_widget(),
                     guard_slot([&keys] { keys._open_anthropic_key_setup(true, QString()); }));
    ui.anthropic_key_status = services.attribute(new i18n::QLabel(content), "anthropic_key_status");
    muted_note(ui.anthropic_key_status, Qt::PlainText);
    // The info text comes from the controller at the time it is asked for, unlike the other two
    // rows, which carry their own template.
    ui.anthropic_key_label = services.attribute(
        services._field_label_with_info(QStringLiteral("Claude API:"), QStringLiteral("Claude API (Anthropic)"),
                                      [&keys] { return keys._anthropic_general_info(); }, content),
        "anthropic_key_label");
    grid->addWidget(ui.anthropic_key_label, 13, 0);
    grid->addWidget(ui.anthropic_key_status, 13, 1, 1, 2);
    grid->addWidget(ui.anthropic_setup_button, 13, 3);
}

}  // namespace

// Uses grid rows 10 to 13, so whoever fills the rest of this grid must leave them free. The row
// numbers are fixed in the builders: adding a row to one of them means renumbering those after it.
// The widget pointers in widgets_ are set only once this has run.
void KeysController::_build_key_rows(QGridLayout* grid, QFrame* content) {
    build_openai_key_rows(services, *this, widgets_, grid, content);
    build_gemini_key_row(services, *this, widgets_, grid, content);
    build_anthropic_key_row(services, *this, widgets_, grid, content);
}

}  // namespace vorlenta
