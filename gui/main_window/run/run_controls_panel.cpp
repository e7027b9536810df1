// The extras section (dictionary, channel style, source SRT, usage and balances), the phase choice,
// the target-language choice, the run buttons, the progress bar and the stage line.
// RunController's build functions, declared in run_controller.h.

#include "gui/main_window/build_context.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QUrl>

#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/settings/settings.h"
#include "gui/main_window/window_services.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/widgets/collapsible_section.h"
#include "gui/widgets/layout_helpers.h"
#include "gui/main_window/controller_button.h"
#include "gui/main_window/setting_values.h"

namespace vorlenta {

namespace {

// A button named after its attribute that, clicked, asks the run's `need` of another area.
i18n::QPushButton* need_button(WindowServices& services, RunController& run, QWidget* parent, const char* attribute, const QString& text,
                               Need<void()> RunNeeds::*need) {
    // The pointer to member is resolved on each click, not while building, so a callback put into
    // run.needs after the panel is built is still found. The run is the connection's context
    // object: Qt drops the connection when the run is destroyed, and the captured reference is not
    // used after that.
    auto* button = services.attribute(new i18n::QPushButton(text, parent), attribute);
    QObject::connect(button, &::QPushButton::clicked, &run, guard_slot([&run, need] { ask(run.needs.*need); }));
    return button;
}

// The collapsible extras section under the run settings; returns the layout its cards go into.
QVBoxLayout* build_extras_section(WindowServices& services, RunController& run, RunController::Widgets& ui, BuildContext& context, QFrame* setup_content) {
    AppSettings& settings = *services.settings;
    // The section opens as the saved setting says and stays closed when nothing was saved. The
    // pointer goes into ui because build_run_controls_panel takes the section's content from there
    // as the parent of the cards.
    ui.translation_extras_section = services.attribute(
        new CollapsibleSection(QStringLiteral("Дополнительно: словарь, стиль, SRT и расходы"),
                               {.expanded = json_truth(settings.get(QStringLiteral("translation_extras_expanded"), false)),
                                .compact_expanded = false,
                                .parent = setup_content}),
        "translation_extras_section");
    // Connected after construction, so applying the saved state is not reported as a toggle by the
    // user.
    QObject::connect(ui.translation_extras_section, &CollapsibleSection::toggled, &run,
                     guard_slot([&run](bool expanded) { run._translation_extras_toggled(expanded); }));
    // Created without a parent widget, because setContentLayout below installs it in the section.
    auto* translation_extras_layout = laid_out<QVBoxLayout>(nullptr, {4, 4, 4, 4}, 5);
    // Keeps the content from being made smaller than its cards need, so they are not squashed when
    // the window is low.
    translation_extras_layout->setSizeConstraint(QLayout::SetMinimumSize);
    ui.translation_extras_section->setContentLayout(translation_extras_layout);
    context.translation_setup_layout->addWidget(ui.translation_extras_section);
    return translation_extras_layout;
}

// Builds a status line above a row of three buttons. The buttons do no SRT work themselves: each
// click is passed to the matching callback in RunNeeds. The label and the buttons are kept in ui
// so that other methods of the controller can reach them later.
void build_source_srt_group(WindowServices& services, RunController& run, RunController::Widgets& ui, QFrame* extras, QVBoxLayout* translation_extras_layout) {
    ui.srt_source_group = services.attribute(new i18n::QGroupBox(QStringLiteral("Исходный SRT"), extras), "srt_source_group");
    auto* srt_source_layout = laid_out<QVBoxLayout>(ui.srt_source_group, {10, 12, 10, 9}, 6);
    ui.srt_source_status_label = services.attribute(
        new i18n::QLabel(QStringLiteral("SRT не назначен. Для OpenAI можно выбрать файл с компьютера или скачать исходную "
                                        "дорожку из Studio."),
                         ui.srt_source_group),
        "srt_source_status_label");
    // With the plain text format, angle brackets in the status appear as typed instead of being
    // read as markup.
    muted_note(ui.srt_source_status_label, Qt::PlainText);
    srt_source_layout->addWidget(ui.srt_source_status_label);
    auto* srt_buttons = new QHBoxLayout();
    ui.import_srt_button = need_button(services, run, ui.srt_source_group, "import_srt_button",
                                       QStringLiteral("Выбрать SRT с компьютера"), &RunNeeds::import_source_srt);
    ui.download_srt_button = need_button(services, run, ui.srt_source_group, "download_srt_button",
                                         QStringLiteral("Скачать SRT из Studio"), &RunNeeds::download_source_srt);
    ui.upload_source_srt_button = need_button(services, run, ui.srt_source_group, "upload_source_srt_button",
                                              QStringLiteral("Загрузить SRT в Studio"), &RunNeeds::upload_source_srt);
    srt_buttons->addWidget(ui.import_srt_button);
    srt_buttons->addWidget(ui.download_srt_button);
    srt_buttons->addWidget(ui.upload_source_srt_button);
    // The stretch takes the spare width, so the buttons stay together at the left at their own
    // size.
    srt_buttons->addStretch(1);
    srt_source_layout->addLayout(srt_buttons);
    translation_extras_layout->addWidget(ui.srt_source_group);
}

// The usage line with the OpenAI and Claude balance buttons.
void build_usage_card(WindowServices& services, RunController& run, RunController::Widgets& ui, QFrame* extras, QVBoxLayout* translation_extras_layout) {
    QFrame* openai_cost_card = WindowServices::_easy_card(extras);
    auto* openai_cost_layout = laid_out<QHBoxLayout>(openai_cost_card, {10, 6, 10, 6}, 8);
    // Created empty; its text comes from the fill_usage_line request at the end of this function.
    ui.openai_usage_label = services.attribute(new i18n::QLabel(openai_cost_card), "openai_usage_label");
    muted_note(ui.openai_usage_label);
    // A stretch of 1 gives the label the spare width and pushes the billing buttons to the right
    // edge.
    openai_cost_layout->addWidget(ui.openai_usage_label, 1);
    ui.openai_billing_button = need_button(services, run, openai_cost_card, "openai_billing_button",
                                           QStringLiteral("Баланс OpenAI / Billing"), &RunNeeds::open_openai_billing);
    ui.openai_billing_button->setToolTip(QStringLiteral("OpenAI не предоставляет точный остаток prepaid-кредитов обычному "
                                                        "project API key. Эта кнопка открывает официальный Billing, а "
                                                        "программа локально считает стоимость своих запросов."));
    openai_cost_layout->addWidget(ui.openai_billing_button);
    // Built by hand instead of through need_button, since its click opens a web page directly and
    // has no callback in RunNeeds. The window widget, not the run, is the context of its
    // connection.
    ui.anthropic_billing_button = services.attribute(new i18n::QPushButton(QStringLiteral("Баланс Claude API"), openai_cost_card),
                                                   "anthropic_billing_button");
    ui.anthropic_billing_button->setToolTip(QStringLiteral(
        "Открывает страницу баланса API в Anthropic Console. Подписка Claude Pro/Max не пополняет API-баланс."));
    QObject::connect(ui.anthropic_billing_button, &::QPushButton::clicked, services.window_widget(),
                     guard_slot([] { QDesktopServices::openUrl(QUrl(anthropic::ANTHROPIC_BILLING_URL)); }));
    // An explicitly hidden widget stays hidden when its parent is shown, and takes no room in the
    // layout. Whatever shows it later finds it already in its place after the OpenAI button.
    ui.anthropic_billing_button->hide();
    openai_cost_layout->addWidget(ui.anthropic_billing_button);
    translation_extras_layout->addWidget(openai_cost_card);
    // Must come after ui.openai_usage_label is set, because this request is what gives the label
    // its first text.
    ask(run.needs.fill_usage_line);
}

// The phases to translate (their signals are connected once the run buttons exist).
void build_phase_card(WindowServices& services, RunController::Widgets& ui, BuildContext& context, QFrame* setup_content) {
    AppSettings& settings = *services.settings;
    QFrame* options_card = WindowServices::_easy_card(setup_content);
    auto* options_layout = laid_out<QHBoxLayout>(options_card, {12, 8, 12, 8});
    options_layout->addWidget(new i18n::QLabel(QStringLiteral("Перевести:"), options_card));
    ui.metadata_check = services.attribute(new i18n::QCheckBox(QStringLiteral("Заголовки и описания"), options_card), "metadata_check");
    // Ticked when nothing was saved, as is the captions box, so a first start with untouched boxes
    // covers both phases. The state is set while no signal is connected; otherwise restoring it
    // would be reported as a change of the option.
    ui.metadata_check->setChecked(json_truth(settings.get(QStringLiteral("translate_metadata"), true)));
    ui.metadata_check->setToolTip(
        QStringLiteral("Переводятся только отсутствующие локализации. Существующий текст не перезаписывается."));
    ui.captions_check = services.attribute(new i18n::QCheckBox(QStringLiteral("Субтитры"), options_card), "captions_check");
    // The key has to match the one sent by the toggled handler in build_run_buttons, or a change
    // would be stored under one name and restored from another.
    ui.captions_check->setChecked(json_truth(settings.get(QStringLiteral("translate_captions"), true)));
    ui.captions_check->setToolTip(QStringLiteral("Создаются только отсутствующие субтитры."));
    options_layout->addWidget(ui.metadata_check);
    options_layout->addWidget(ui.captions_check);
    options_layout->addStretch(1);
    context.translation_setup_layout->addWidget(options_card);
}

// Builds the line that sums up the chosen languages and the button that opens the choice. The text
// given to the label is only a starting value; the request at the end asks for the line that fits
// the current choice, so it must follow the label's creation.
void build_target_language_card(WindowServices& services, RunController& run, RunController::Widgets& ui, BuildContext& context, QFrame* setup_content) {
    QFrame* language_choice_card = WindowServices::_easy_card(setup_content);
    auto* language_choice_layout = laid_out<QHBoxLayout>(language_choice_card, {12, 8, 12, 8}, 10);
    ui.language_selection_summary = services.attribute(
        new i18n::QLabel(QStringLiteral("Языки перевода: все доступные"), language_choice_card), "language_selection_summary");
    // Wrapping lets a long summary grow downwards instead of forcing the card wider.
    ui.language_selection_summary->setWordWrap(true);
    language_choice_layout->addWidget(ui.language_selection_summary, 1);
    ui.language_selection_button = need_button(services, run, language_choice_card, "language_selection_button",
                                               QStringLiteral("Выбрать языки…"), &RunNeeds::open_language_choice);
    ui.language_selection_button->setToolTip(
        QStringLiteral("Отметьте нужные языки, исключите ненужные или выберите готовую группу."));
    language_choice_layout->addWidget(ui.language_selection_button);
    context.translation_setup_layout->addWidget(language_choice_card);
    ask(run.needs.show_language_choice_line);
}

// Start, pause and stop, and the phase checks' signals.
void build_run_buttons(WindowServices& services, RunController& run, RunController::Widgets& ui, BuildContext& context, QFrame* setup_content) {
    auto* automation_buttons = new QHBoxLayout();
    ui.start_button = services.attribute(new i18n::QPushButton(QStringLiteral("ПЕРЕВЕСТИ ВЫБРАННОЕ"), setup_content), "start_button");
    ui.start_button->setObjectName(QStringLiteral("PrimaryButton"));
    ui.start_button->setMinimumHeight(40);
    // All three buttons start disabled, and nothing in this function enables them: start waits for
    // code that knows a run is possible, pause and stop for a run to act on.
    ui.start_button->setEnabled(false);
    // The click goes to start_chosen_videos, not straight to start_selected_automation, so a
    // selection of several videos reaches the batch and an unopened one is opened first.
    QObject::connect(ui.start_button, &::QPushButton::clicked, &run,
                     guard_slot([&run] { run.start_chosen_videos(); }));
    // Pause and stop are methods of the controller itself, so they use controller_button with a
    // pointer to the method, where need_button would take a callback of another area.
    ui.pause_button = controller_button(services, run, setup_content, "pause_button", QStringLiteral("Пауза"), &RunController::toggle_automation_pause);
    ui.pause_button->setObjectName(QStringLiteral("PauseButton"));
    ui.pause_button->setEnabled(false);
    ui.stop_button = controller_button(services, run, setup_content, "stop_button", QStringLiteral("Остановить"), &RunController::stop_automation);
    ui.stop_button->setObjectName(QStringLiteral("DangerButton"));
    ui.stop_button->setEnabled(false);
    // Reads the check boxes made by build_phase_card, which must therefore have run before; a null
    // pointer here would leave the toggle unconnected. Each change passes on the setting's key
    // with the new state.
    QObject::connect(ui.metadata_check, &::QCheckBox::toggled, &run, guard_slot([&run](bool checked) {
                         ask(run.needs.translation_option_changed, QStringLiteral("translate_metadata"), checked);
                     }));
    QObject::connect(ui.captions_check, &::QCheckBox::toggled, &run, guard_slot([&run](bool checked) {
                         ask(run.needs.translation_option_changed, QStringLiteral("translate_captions"), checked);
                     }));
    // Only the start button stretches; pause and stop keep their natural width beside it.
    automation_buttons->addWidget(ui.start_button, 1);
    automation_buttons->addWidget(ui.pause_button);
    automation_buttons->addWidget(ui.stop_button);
    context.translation_setup_layout->addLayout(automation_buttons);
}

void build_progress_rows(WindowServices& services, RunController::Widgets& ui, BuildContext& context, QFrame* setup_content) {
    ui.progress_bar = services.attribute(new i18n::QProgressBar(setup_content), "progress_bar");
    // A range of 0 to 1 at value 0 draws an empty bar, where 0 to 0 would draw Qt's moving busy
    // bar. When a run starts, show_run_started replaces the range, the value and the text.
    ui.progress_bar->setRange(0, 1);
    ui.progress_bar->setValue(0);
    ui.progress_bar->setFormat(QStringLiteral("Готово к запуску"));
    context.translation_setup_layout->addWidget(ui.progress_bar);
    ui.current_stage_label = services.attribute(new i18n::QLabel(QStringLiteral("Текущий этап: —"), setup_content),
                                              "current_stage_label");
    ui.current_stage_label->setObjectName(QStringLiteral("Muted"));
    ui.current_stage_label->setWordWrap(true);
    // Stage texts are shown literally, even if they contain characters that look like markup.
    ui.current_stage_label->setTextFormat(Qt::PlainText);
    context.translation_setup_layout->addWidget(ui.current_stage_label);
}

}  // namespace

// Puts the parts together from top to bottom: each builder appends to
// context.translation_setup_layout, so the order of the calls is the order on screen. The setup
// section and that layout must exist beforehand, as both are used here without a null check.
void RunController::build_run_controls_panel(BuildContext& context) {
    Widgets& ui = widgets_;
    RunController& run = *this;
    QFrame* setup_content = ui.translation_setup_section->content;
    QVBoxLayout* translation_extras_layout = build_extras_section(services, run, ui, context, setup_content);
    // Available only after build_extras_section has stored the new section in ui.
    QFrame* extras = ui.translation_extras_section->content;
    // The hook is optional. When set, its cards are added first and so stand above the SRT group
    // and the usage card; when empty, the section starts with the SRT group.
    if (context.build_extras_cards) context.build_extras_cards(extras, translation_extras_layout);
    build_source_srt_group(services, run, ui, extras, translation_extras_layout);
    build_usage_card(services, run, ui, extras, translation_extras_layout);

    build_phase_card(services, ui, context, setup_content);
    build_target_language_card(services, run, ui, context, setup_content);
    // Has to follow build_phase_card, whose check boxes it connects.
    build_run_buttons(services, run, ui, context, setup_content);
    build_progress_rows(services, ui, context, setup_content);

    // The panel has no parent yet and is handed over through the context. Until some code places
    // it in a parent widget or layout, Qt's parent ownership does not cover it and will not delete
    // it.
    context.translation_table_panel = new QWidget();
    context.translation_table_layout = laid_out<QVBoxLayout>(context.translation_table_panel, {0, 0, 0, 0}, 5);
}

}  // namespace vorlenta
