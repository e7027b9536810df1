/*
 * Builds the connection section and the busy group of the main page, and holds the small methods
 * that later show, hide and fill them. `build_connection_panel` makes the section first, because
 * its content frame is the parent of the widgets in the rows, then fills a three-column grid from
 * top to bottom and puts the busy group on the page itself, outside the section. The pointers go
 * into the session's `widgets_`, through which the connection slots update texts and buttons
 * afterwards.
 */
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>

#include "gui/main_window/build_context.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/window_services.h"
#include "gui/widgets/collapsible_section.h"
#include "gui/widgets/layout_helpers.h"
#include "gui/main_window/controller_button.h"

namespace vorlenta {

namespace {

// The collapsible connection section and its grid.
QGridLayout* build_connection_section(WindowServices& services, SessionController::Widgets& own) {
    own.connection_section = services.attribute(
        new CollapsibleSection(QStringLiteral("1. Подключите YouTube"), {.expanded = true, .compact_expanded = true}),
        "connection_section");
    QObject::connect(own.connection_section, &CollapsibleSection::toggled, services.window_widget(),
                     guard_slot([&services](bool expanded) { services._section_toggled(QStringLiteral("connection"), expanded); }));
    // Created without a parent; `setContentLayout` below hands it to the section, whose content
    // frame the row builders use.
    auto* connection_layout = laid_out<QGridLayout>(nullptr, {12, 10, 12, 10});
    connection_layout->setHorizontalSpacing(8);
    connection_layout->setVerticalSpacing(7);
    // Column 1 takes the spare width, so the profile combo grows with the window while the
    // captions in column 0 and the buttons in column 2 keep their natural size.
    connection_layout->setColumnStretch(1, 1);
    own.connection_section->setContentLayout(connection_layout);
    return connection_layout;
}

// Row 0: the profile chooser.
void build_profile_row(SessionController& session, WindowServices& services,
                       SessionController::Widgets& own, QGridLayout* connection_layout, QFrame* content) {
    own.workspace_profile_combo = services.attribute(new i18n::QComboBox(content), "workspace_profile_combo");
    own.workspace_profile_combo->setMinimumWidth(230);
    // Connected while the combo is still empty. `_populate_workspace_profile_combo` fills it
    // later, so index changes made there reach this slot too unless that method blocks the
    // signals.
    QObject::connect(own.workspace_profile_combo, &::QComboBox::currentIndexChanged, services.window_widget(),
                     guard_slot([&session](int index) { session._workspace_profile_combo_changed(index); }));
    own.profile_manage_button =
        services.attribute(new i18n::QPushButton(QStringLiteral("Управление профилями"), content), "profile_manage_button");
    QObject::connect(own.profile_manage_button, &::QPushButton::clicked, services.window_widget(),
                     guard_slot([&session] { session._toggle_profile_tools(); }));
    connection_layout->addWidget(new i18n::QLabel(QStringLiteral("Канал / профиль:"), content), 0, 0);
    connection_layout->addWidget(own.workspace_profile_combo, 0, 1);
    connection_layout->addWidget(own.profile_manage_button, 0, 2);
}

// Row 1: the status line (it names the user's profile and channel: plain text).
void build_profile_status_row(WindowServices& services, SessionController::Widgets& own, QGridLayout* connection_layout, QFrame* content) {
    own.profile_status_label = services.attribute(new i18n::QLabel(content), "profile_status_label");
    muted_note(own.profile_status_label, Qt::PlainText);
    // The last two numbers are one row and three columns, so a long status runs across the whole
    // grid instead of widening one column.
    connection_layout->addWidget(own.profile_status_label, 1, 0, 1, 3);
}

// Row 2: the profile tools, created new, save, rename, delete, sign out; the delete button last.
void build_profile_tools_row(SessionController& session, WindowServices& services,
                             SessionController::Widgets& own, QGridLayout* connection_layout, QFrame* content) {
    own.profile_tools_frame = services.attribute(new QFrame(content), "profile_tools_frame");
    own.profile_tools_frame->setObjectName(QStringLiteral("ProfileTools"));
    auto* profile_tools_layout = laid_out<QHBoxLayout>(own.profile_tools_frame, {8, 6, 8, 6}, 5);
    QFrame* tools = own.profile_tools_frame;
    own.profile_new_button = controller_button(services, session, tools, "profile_new_button", QStringLiteral("Новый профиль"),
                                         &SessionController::_create_workspace_profile);
    own.profile_new_button->setToolTip(QStringLiteral(
        "Создать отдельный профиль канала с собственным входом Google/YouTube и настройками перевода."));
    own.profile_save_button = controller_button(services, session, tools, "profile_save_button", QStringLiteral("Сохранить настройки"),
                                          &SessionController::_save_active_workspace_profile_clicked);
    own.profile_rename_button = controller_button(services, session, tools, "profile_rename_button", QStringLiteral("Переименовать"),
                                            &SessionController::_rename_workspace_profile);
    own.profile_delete_button = controller_button(services, session, tools, "profile_delete_button", QStringLiteral("Удалить"),
                                            &SessionController::_delete_workspace_profile);
    // Qt style sheets can select a widget by its object name, so a rule written for this name is
    // lost if the name changes. The same goes for the other object names set in this panel.
    own.profile_delete_button->setObjectName(QStringLiteral("DangerButton"));
    own.profile_reset_login_button = controller_button(services, session, tools, "profile_reset_login_button",
                                                 QStringLiteral("Выйти / сменить аккаунт"),
                                                 &SessionController::_reset_active_workspace_login);
    own.profile_reset_login_button->setToolTip(
        QStringLiteral("Удаляет только сохранённый вход Google выбранного профиля. Настройки перевода останутся."));
    // This order sets the place in the row. The order of creation above still matters on its own,
    // since Qt's default tab order follows it.
    for (QWidget* button : {static_cast<QWidget*>(own.profile_new_button), static_cast<QWidget*>(own.profile_save_button),
                            static_cast<QWidget*>(own.profile_rename_button),
                            static_cast<QWidget*>(own.profile_reset_login_button),
                            static_cast<QWidget*>(own.profile_delete_button)}) {
        profile_tools_layout->addWidget(button);
    }
    profile_tools_layout->addStretch(1);
    // Starts folded away; the «Управление профилями» button in row 0 calls the method that toggles
    // it.
    own.profile_tools_frame->hide();
    connection_layout->addWidget(own.profile_tools_frame, 2, 0, 1, 3);
}

// Row 3: the hint line, kept up to date but never shown.
void build_hint_row(WindowServices& services, SessionController::Widgets& own, QGridLayout* connection_layout, QFrame* content) {
    own.next_action_label = services.attribute(
        new i18n::QLabel(QStringLiteral("Начните здесь: нажмите «Подключить YouTube». Программа сама подготовит служебный "
                                        "браузер; останется только войти в Google."),
                         content),
        "next_action_label");
    own.next_action_label->setWordWrap(true);
    own.next_action_label->setObjectName(QStringLiteral("Hint"));
    // Hidden from the start. `_browser_start_failed` replaces the text with the cause and the
    // advice and shows the label, and the next connection check hides it again.
    own.next_action_label->hide();
    connection_layout->addWidget(own.next_action_label, 3, 0, 1, 3);
}

// Row 4: status and connection actions.
void build_browser_status_row(SessionController& session, WindowServices& services,
                              SessionController::Widgets& own, QGridLayout* connection_layout, QFrame* content) {
    own.browser_status = services.attribute(new i18n::QLabel(content), "browser_status");
    own.browser_status->setMinimumWidth(150);
    // Needed because `show_browser_status` writes a markup template into this label; as plain text
    // the tags would be seen.
    own.browser_status->setTextFormat(Qt::RichText);
    own.connect_button = services.attribute(new i18n::QPushButton(QStringLiteral("Подключить YouTube"), content), "connect_button");
    own.connect_button->setObjectName(QStringLiteral("PrimaryButton"));
    QObject::connect(own.connect_button, &::QPushButton::clicked, services.window_widget(),
                     guard_slot([&session] { session.open_browser_profile(); }));
    own.show_browser_button =
        services.attribute(new i18n::QPushButton(QStringLiteral("Показать браузер"), content), "show_browser_button");
    // Disabled until the worker reports `ready` or Studio is connected, as there is no browser
    // window to show before that.
    own.show_browser_button->setEnabled(false);
    QObject::connect(own.show_browser_button, &::QPushButton::clicked, services.window_widget(),
                     guard_slot([&session] { session.toggle_browser_profile(); }));
    connection_layout->addWidget(new i18n::QLabel(QStringLiteral("Статус:"), content), 4, 0);
    connection_layout->addWidget(own.browser_status, 4, 1);
    // A plain holder that lets both buttons share one grid cell; added to the grid directly they
    // would need a fourth column.
    auto* connection_actions_widget = new QWidget(content);
    auto* connection_actions = laid_out<QHBoxLayout>(nullptr, {0, 0, 0, 0});
    connection_actions->addWidget(own.connect_button);
    connection_actions->addWidget(own.show_browser_button);
    connection_actions_widget->setLayout(connection_actions);
    connection_layout->addWidget(connection_actions_widget, 4, 2);
}

// The busy group below the guide card, and its animation timer.
void build_busy_group(WindowServices& services, SessionController::Widgets& own, BuildContext& context) {
    own.busy_group = services.attribute(
        new i18n::QGroupBox(QStringLiteral("ПРОГРАММА РАБОТАЕТ — ПОЖАЛУЙСТА, ПОДОЖДИТЕ"), context.root->parentWidget()),
        "busy_group");
    auto* busy_layout = laid_out<QVBoxLayout>(own.busy_group, {12, 12, 12, 10}, 6);
    own.busy_label = services.attribute(new i18n::QLabel(own.busy_group), "busy_label");
    own.busy_label->setWordWrap(true);
    own.busy_label->setTextFormat(Qt::RichText);
    own.busy_progress = services.attribute(new i18n::QProgressBar(own.busy_group), "busy_progress");
    // An equal minimum and maximum of 0 makes Qt draw a moving bar without a percentage, since the
    // length of the work is not known.
    own.busy_progress->setRange(0, 0);
    own.busy_progress->setTextVisible(false);
    set_thin_busy_bar(own.busy_progress);
    busy_layout->addWidget(own.busy_label);
    busy_layout->addWidget(own.busy_progress);
    // The window owns the timer. It is only prepared here: `show_busy_frame` starts it and
    // `hide_busy_frame` stops it, and at 280 ms it ticks between three and four times a second.
    own._busy_timer = new QTimer(services.window_widget());
    own._busy_timer->setInterval(280);
    QObject::connect(own._busy_timer, &QTimer::timeout, services.window_widget(), guard_slot([&services] { services._advance_busy_animation(); }));
    own.busy_group->hide();
    context.root->addWidget(own.busy_group, 0);
}

}  // namespace

void SessionController::build_connection_panel(BuildContext& context) {
    SessionController& session = *this;
    SessionController::Widgets& own = widgets_;
    QGridLayout* connection_layout = build_connection_section(services, own);
    // Taken after the section exists, and passed to each row builder as the parent of its widgets.
    QFrame* content = own.connection_section->content;
    build_profile_row(session, services, own, connection_layout, content);
    build_profile_status_row(services, own, connection_layout, content);
    build_profile_tools_row(session, services, own, connection_layout, content);
    build_hint_row(services, own, connection_layout, content);
    build_browser_status_row(session, services, own, connection_layout, content);

    // Runs once every row exists, so the combo and the status label are there for whatever filling
    // the list sets off.
    session._populate_workspace_profile_combo();
    // Comes after the rows and the combo's items, because a height worked out earlier would not
    // account for them.
    own.connection_section->refreshExpandedHeightConstraint();
    context.connection_section = own.connection_section;

    build_busy_group(services, own, context);
}

// False both when the button is disabled and when it has not been built, so callers need no check
// of their own.
bool SessionController::load_videos_enabled() const {
    return widgets_.load_videos_button && widgets_.load_videos_button->isEnabled();
}

void SessionController::show_busy_frame() {
    if (widgets_.busy_group) {
        widgets_.busy_group->show();
        widgets_.busy_group->raise();
        widgets_.busy_group->update();
    }
    // Starting a running `QTimer` restarts its interval. Calls arriving more often than every 280
    // ms would then keep putting off the tick, and the animation would stand still.
    if (widgets_._busy_timer && !widgets_._busy_timer->isActive()) widgets_._busy_timer->start();
}

// May be called when nothing is shown: a stopped timer and a hidden group are left as they are.
void SessionController::hide_busy_frame() {
    if (widgets_._busy_timer && widgets_._busy_timer->isActive()) widgets_._busy_timer->stop();
    if (widgets_.busy_group) widgets_.busy_group->hide();
}

// Takes finished markup, unlike `show_browser_status` below, which passes a template and its
// values separately. The busy label must already be built or be acceptable to `show_computed` as
// null, since it is not checked here.
void SessionController::show_busy_markup(const QString& markup) { show_computed(widgets_.busy_label, markup); }

void SessionController::show_browser_status(const QString& markup_template, const QVariantHash& values) {
    if (widgets_.browser_status) i18n::set_formatted_text(widgets_.browser_status, markup_template, values);
}

// Makes the button available and sets its caption; opening the video still waits for the user's
// click. Without the button nothing happens.
void SessionController::offer_video_opening() {
    if (!widgets_.open_video_button) return;
    widgets_.open_video_button->setEnabled(true);
    widgets_.open_video_button->setText(QStringLiteral("Открыть сведения и загрузить данные"));
}

}  // namespace vorlenta
