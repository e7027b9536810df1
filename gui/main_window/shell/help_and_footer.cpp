// The help tab with the support buttons and the log view, the workspace section holding the tabs,
// the sticky footer, and the build's final calls.

#include <QHBoxLayout>

#include "gui/main_window/build_context.h"
#include "gui/main_window/shell/window_shell.h"
#include "gui/main_window/shell/shell_needs.h"
#include "gui/widgets/collapsible_section.h"
#include "gui/widgets/layout_helpers.h"

namespace vorlenta {

// Makes a button whose click runs a method of the shell. The lambda drops the checked flag that
// clicked carries, so the methods can take no arguments. The parent owns the button, but the
// caller still has to put it into a layout.
i18n::QPushButton* WindowShell::shell_button(QWidget* parent, const QString& text, void (WindowShell::*slot)()) {
    auto* button = new i18n::QPushButton(text, parent);
    QObject::connect(button, &::QPushButton::clicked, this, guard_slot([this, slot] { (this->*slot)(); }));
    return button;
}

// The help tab: the support report, the data folder and the log.
void WindowShell::build_help_tab() {
    // Created without a parent; add_tab_page takes it at the end, once the page is filled. That
    // call needs ui.tabs, so build_header must have run.
    auto* diagnostics_tab = new QWidget();
    auto* diagnostics_layout = laid_out<QVBoxLayout>(diagnostics_tab, {12, 12, 12, 12});
    ui.log_section = services.attribute(
        new CollapsibleSection(QStringLiteral("Помощь и диагностика"), {.expanded = true, .compact_expanded = false}),
        "log_section");
    QObject::connect(ui.log_section, &CollapsibleSection::toggled, this,
                     guard_slot([this](bool expanded) { _section_toggled(QStringLiteral("log"), expanded); }));
    // Handed to the section while still empty and filled afterwards. The widgets below take the
    // section's content frame as their parent.
    auto* log_layout = new QVBoxLayout();
    ui.log_section->setContentLayout(log_layout);
    QFrame* content = ui.log_section->content;
    auto* support_hint = new i18n::QLabel(
        QStringLiteral("Если что-то работает неправильно, нажмите «Создать отчёт для поддержки». Программа сама соберёт "
                       "безопасный ZIP с техническими логами и покажет готовый файл. Пароли, cookies, профиль входа YouTube и "
                       "API-ключи в архив не добавляются."),
        content);
    muted_note(support_hint);
    log_layout->addWidget(support_hint);
    auto* log_controls = new QHBoxLayout();
    log_controls->addWidget(
        shell_button(content, QStringLiteral("Создать отчёт для поддержки"), &WindowShell::collect_manual_report));
    log_controls->addWidget(shell_button(content, QStringLiteral("Показать готовый ZIP"), &WindowShell::show_support_report));
    log_controls->addWidget(
        shell_button(content, QStringLiteral("Открыть папку данных"), &WindowShell::open_user_data_folder));
    // The stretch sits between the buttons and the session label, so the buttons stay at the left
    // and the identifier goes to the right edge.
    log_controls->addStretch(1);
    // The run identifier is shown as it is; only the word before it is translated.
    ui.session_label = services.attribute(new i18n::QLabel(content), "session_label");
    i18n::set_formatted_text(ui.session_label, QStringLiteral("Сессия: {session}"),
                             {{QStringLiteral("session"), services.diagnostics.session_id}});
    ui.session_label->setObjectName(QStringLiteral("Muted"));
    // Plain text is set explicitly because a label otherwise guesses the format, and an identifier
    // with markup-like characters would be rendered instead of shown.
    ui.session_label->setTextFormat(Qt::PlainText);
    // Lets the user select the identifier and copy it.
    ui.session_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    log_controls->addWidget(ui.session_label);
    log_layout->addLayout(log_controls);
    ui.log_box = services.attribute(new i18n::QTextEdit(content), "log_box");
    ui.log_box->setReadOnly(true);
    ui.log_box->setMinimumHeight(240);
    // The log takes the spare height of the section, and the minimum of 240 keeps it readable when
    // there is none.
    log_layout->addWidget(ui.log_box, 1);
    diagnostics_layout->addWidget(ui.log_section, 1);
    // The index is stored at this moment only. A page inserted in front of this one or removed
    // later would make it point at another tab.
    ui.support_tab_index = add_tab_page(diagnostics_tab, QStringLiteral("Помощь"));
}

// The workspace section holds the tabs and is the main splitter's second pane.
void WindowShell::place_workspace_section(BuildContext& context) {
    // Depends on build_header for the splitter and the tabs, and on the first pane being in the
    // splitter already, because the stretch factors below go by position.
    ui.workspace_section = services.attribute(
        new CollapsibleSection(QStringLiteral("2. Выберите видео и запустите перевод"), {.expanded = true, .compact_expanded = false}),
        "workspace_section");
    QObject::connect(ui.workspace_section, &CollapsibleSection::toggled, this,
                     guard_slot([this](bool expanded) { _section_toggled(QStringLiteral("workspace"), expanded); }));
    // Into the splitter first, then the tabs into the section: the window's style sheet reaches the
    // tab pages in one pass, where moving the filled section would restyle every widget a second time.
    place_splitter_section(QStringLiteral("workspace"), ui.workspace_section);
    auto* workspace_layout = laid_out<QVBoxLayout>(nullptr, {4, 4, 4, 4});
    workspace_layout->addWidget(ui.tabs, 1);
    ui.workspace_section->setContentLayout(workspace_layout);
    // QSplitter ignores a stretch factor for a position that has no widget yet, so both calls come
    // after the section is placed. With 0 and 1, a window made 100 pixels taller gives all 100 to
    // the workspace, and the upper pane keeps its height.
    ui.main_splitter->setStretchFactor(0, 0);
    ui.main_splitter->setStretchFactor(1, 1);
    // Root lays its items out in the order they are added, so the splitter lands under the header
    // cards. It is the item with stretch 1, while the cards were added with 0.
    context.root->addWidget(ui.main_splitter, 1);
    // Below the sections: the height a folded section gives up once the sections take no more.
    context.root->addStretch(0);
}

// The sticky footer, outside the scrolled page: the next step, the activity and the run buttons.
void WindowShell::build_footer(BuildContext& context) {
    // Its parent is the outer shell and not the scrolled page, so it stays in view however far the
    // page is scrolled.
    ui.easy_footer = services.attribute(new QFrame(context.window_shell), "easy_footer");
    ui.easy_footer->setObjectName(QStringLiteral("StickyFooter"));
    // A dynamic property that style sheets can select on. Qt does not restyle a widget by itself
    // when such a property changes, so code that flips it later has to have the style applied
    // again for the look to follow.
    ui.easy_footer->setProperty("running", false);
    auto* easy_footer_layout = laid_out<QHBoxLayout>(ui.easy_footer, {18, 8, 18, 8}, 10);
    auto* footer_status_widget = new QWidget(ui.easy_footer);
    auto* footer_status_layout = laid_out<QVBoxLayout>(footer_status_widget, {0, 0, 0, 0}, 3);
    ui.easy_footer_title_label = services.attribute(
        new i18n::QLabel(QStringLiteral("Программа подскажет следующий шаг здесь"), footer_status_widget), "easy_footer_title_label");
    ui.easy_footer_title_label->setObjectName(QStringLiteral("FooterTitle"));
    ui.easy_footer_activity_label = services.attribute(new i18n::QLabel(footer_status_widget), "easy_footer_activity_label");
    ui.easy_footer_activity_label->setObjectName(QStringLiteral("FooterActivity"));
    ui.easy_footer_activity_label->setWordWrap(true);
    // Activity text is made at run time and may hold any characters, so it is shown literally and
    // never read as markup.
    ui.easy_footer_activity_label->setTextFormat(Qt::PlainText);
    ui.easy_footer_activity_label->hide();
    ui.easy_footer_progress = services.attribute(new i18n::QProgressBar(footer_status_widget), "easy_footer_progress");
    ui.easy_footer_progress->setObjectName(QStringLiteral("FooterProgress"));
    ui.easy_footer_progress->setTextVisible(false);
    // Equal limits of 0 turn the bar into a busy indicator: it shows that work goes on without
    // claiming a percentage. Code that wants real progress must set another range first.
    ui.easy_footer_progress->setRange(0, 0);
    ui.easy_footer_progress->hide();
    footer_status_layout->addWidget(ui.easy_footer_title_label);
    footer_status_layout->addWidget(ui.easy_footer_activity_label);
    footer_status_layout->addWidget(ui.easy_footer_progress);
    // The status column takes the spare width, so the buttons gather at the right. Hidden widgets
    // use no room in a layout: at the start only the title and the support button are seen, and
    // the others appear without a rebuild.
    easy_footer_layout->addWidget(footer_status_widget, 1);

    ui.support_report_button = services.attribute(shell_button(ui.easy_footer, QStringLiteral("Поддержка"),
                                                              &WindowShell::open_support_tab),
                                                "support_report_button");
    ui.support_report_button->setToolTip(QStringLiteral("Создать или найти технический отчёт для поддержки"));
    easy_footer_layout->addWidget(ui.support_report_button);
    // Not made with shell_button, because the click goes to a request in needs and not to a method
    // of the shell.
    ui.easy_footer_pause_button = services.attribute(new i18n::QPushButton(QStringLiteral("Пауза"), ui.easy_footer),
                                                   "easy_footer_pause_button");
    ui.easy_footer_pause_button->setObjectName(QStringLiteral("PauseButton"));
    // The lambda captures only the shell and reads needs.toggle_run_pause at the click, so the
    // request may be filled in after the footer is built.
    QObject::connect(ui.easy_footer_pause_button, &::QPushButton::clicked, this,
                     guard_slot([this] { ask(needs.toggle_run_pause); }));
    ui.easy_footer_pause_button->hide();
    easy_footer_layout->addWidget(ui.easy_footer_pause_button);
    ui.easy_footer_stop_button = services.attribute(
        shell_button(ui.easy_footer, QStringLiteral("Остановить"), &WindowShell::_easy_footer_stop_clicked),
        "easy_footer_stop_button");
    ui.easy_footer_stop_button->setObjectName(QStringLiteral("DangerButton"));
    // Hidden like the pause button, since nothing is running when the window is built; whoever
    // starts a run has to show both.
    ui.easy_footer_stop_button->hide();
    easy_footer_layout->addWidget(ui.easy_footer_stop_button);
    ui.easy_footer_action_button = services.attribute(
        shell_button(ui.easy_footer, QStringLiteral("Продолжить"), &WindowShell::_easy_footer_action_clicked),
        "easy_footer_action_button");
    ui.easy_footer_action_button->setMinimumHeight(42);
    // Marks the button as the highlighted next action from the start, though it stays hidden until
    // there is an action to offer.
    ui.easy_footer_action_button->setProperty("nextAction", true);
    ui.easy_footer_action_button->hide();
    easy_footer_layout->addWidget(ui.easy_footer_action_button);
    // Added after the scroll area, hence below it, and with stretch 0, so it keeps its own height
    // when the window grows.
    context.window_shell_layout->addWidget(ui.easy_footer, 0);
}

// The order matters: the help page has to be in the tabs before they move into the workspace
// section, so that it shares the single styling pass described there. The footer needs only the
// outer shell and its layout from build_scrolled_page.
void WindowShell::build_help_and_footer(BuildContext& context) {
    build_help_tab();
    place_workspace_section(context);
    build_footer(context);
}

// Called once all areas are built. The areas finish first and the splitter's minimum height is
// updated last, so that it reflects what they changed; in the opposite order it could be left with
// outdated heights.
void WindowShell::finish_build() {
    ask(needs.finish_area_build);
    _update_main_splitter_minimum_height();
}

}  // namespace vorlenta
