#include "gui/main_window/scan/language_table_panel.h"

#include <QHBoxLayout>
#include <QHeaderView>

#include "gui/main_window/main_window.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/widgets/layout_helpers.h"
#include "gui/main_window/panel_widgets.h"

namespace vorlenta {

namespace {

// The run's activity group above the table, hidden at first.
void build_activity_group(MainWindow& window, QWidget* panel, QVBoxLayout* layout) {
    MainWindowWidgets& ui = window.ui;
    ui.localization_activity_group = window.attribute(
        new i18n::QGroupBox(QStringLiteral("ПЕРЕВОД ИДЁТ — ПРОГРАММА РАБОТАЕТ"), panel), "localization_activity_group");
    ui.localization_activity_group->setObjectName(QStringLiteral("WorkflowActivity"));
    auto* activity_layout = new QVBoxLayout(ui.localization_activity_group);
    ui.localization_video_place_label =
        window.attribute(new i18n::QLabel(ui.localization_activity_group), "localization_video_place_label");
    ui.localization_video_place_label->setStyleSheet(QStringLiteral("font-weight: 750;"));
    ui.localization_video_place_label->hide();
    activity_layout->addWidget(ui.localization_video_place_label);
    ui.localization_activity_label =
        window.attribute(new i18n::QLabel(ui.localization_activity_group), "localization_activity_label");
    ui.localization_activity_label->setWordWrap(true);
    ui.localization_activity_label->setTextFormat(Qt::RichText);
    ui.localization_activity_progress =
        window.attribute(new i18n::QProgressBar(ui.localization_activity_group), "localization_activity_progress");
    ui.localization_activity_progress->setRange(0, 0);
    ui.localization_activity_progress->setTextVisible(false);
    set_thin_busy_bar(ui.localization_activity_progress);
    activity_layout->addWidget(ui.localization_activity_label);
    activity_layout->addWidget(ui.localization_activity_progress);
    ui.localization_activity_group->hide();
    layout->addWidget(ui.localization_activity_group, 0);
}

void build_count_label(MainWindow& window, QWidget* panel, QVBoxLayout* layout) {
    MainWindowWidgets& ui = window.ui;
    ui.languages_count_label = window.attribute(
        new i18n::QLabel(QStringLiteral("Список языков: данные ещё не загружены"), panel), "languages_count_label");
    ui.languages_count_label->setStyleSheet(QStringLiteral("font-weight: 750; color: #315f9e;"));
    layout->addWidget(ui.languages_count_label);
}

// The tick-all boxes of both columns, the selection summary and the presets button.
void build_table_toolbar(MainWindow& window, QWidget* panel, QVBoxLayout* layout) {
    MainWindowWidgets& ui = window.ui;
    auto* toolbar = laid_out<QHBoxLayout>(nullptr, {2, 0, 2, 0}, 12);
    ui.table_captions_all = window.attribute(new i18n::QCheckBox(QStringLiteral("Все субтитры"), panel), "table_captions_all");
    ui.table_captions_all->setTristate(true);
    QObject::connect(ui.table_captions_all, &::QCheckBox::clicked, &window, guard_slot([&window](bool checked) {
                         emit window.scan->language_select_all_clicked(QStringLiteral("subtitles"), checked);
                     }));
    ui.table_metadata_all =
        window.attribute(new i18n::QCheckBox(QStringLiteral("Все названия / описания"), panel), "table_metadata_all");
    ui.table_metadata_all->setTristate(true);
    QObject::connect(ui.table_metadata_all, &::QCheckBox::clicked, &window, guard_slot([&window](bool checked) {
                         emit window.scan->language_select_all_clicked(QStringLiteral("metadata"), checked);
                     }));
    toolbar->addWidget(ui.table_captions_all);
    toolbar->addWidget(ui.table_metadata_all);
    ui.language_table_summary =
        window.attribute(new i18n::QLabel(QStringLiteral("Выбор: все языки"), panel), "language_table_summary");
    ui.language_table_summary->setObjectName(QStringLiteral("Muted"));
    toolbar->addWidget(ui.language_table_summary, 1);
    ui.language_table_presets = window.attribute(new i18n::QPushButton(QStringLiteral("Наборы и поиск…"), panel),
                                                 "language_table_presets");
    QObject::connect(ui.language_table_presets, &::QPushButton::clicked, &window,
                     guard_slot([&window] { emit window.scan->language_presets_requested(); }));
    ui.language_table_presets->setToolTip(
        QStringLiteral("Быстрый выбор языковых групп и поиск; применяется к обоим столбцам"));
    toolbar->addWidget(ui.language_table_presets);
    layout->addLayout(toolbar);
}

void build_languages_table(MainWindow& window, QWidget* panel, QVBoxLayout* layout) {
    MainWindowWidgets& ui = window.ui;
    ui.languages_table = window.attribute(new i18n::QTableWidget(0, 7, panel), "languages_table");
    ui.languages_table->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Язык Studio"), QStringLiteral("Код"),
                                                   QStringLiteral("✓ Субт."), QStringLiteral("✓ Назв."),
                                                   QStringLiteral("Субтитры"), QStringLiteral("Название / описание")});
    ui.languages_table->verticalHeader()->hide();
    ui.languages_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui.languages_table->setMinimumHeight(180);
    // Long status texts end in an ellipsis instead of a second line cut by the row.
    ui.languages_table->setWordWrap(false);
    MainWindow::_set_responsive_table(ui.languages_table, 1);
    QHeaderView* header = ui.languages_table->horizontalHeader();
    for (const int column : {3, 4}) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, 76);
    }
    header->setSectionResizeMode(5, QHeaderView::Interactive);
    header->resizeSection(5, 225);
    header->setSectionResizeMode(6, QHeaderView::Interactive);
    header->resizeSection(6, 245);
    window.state._language_table_populating = false;
    QObject::connect(ui.languages_table, &::QTableWidget::itemChanged, &window,
                     guard_slot([&window](QTableWidgetItem* item) { emit window.scan->language_table_item_changed(item); }));
    layout->addWidget(ui.languages_table, 1);
}

void build_status_legend(MainWindow& window, QWidget* panel, QVBoxLayout* layout) {
    MainWindowWidgets& ui = window.ui;
    ui.status_legend_label = window.attribute(
        new i18n::QLabel(QStringLiteral("✓ зелёный — опубликовано   •   ✗ красный — ошибка   •   жёлтый — недоступно / "
                                        "исключено   •   белый — ещё не обработано"),
                         panel),
        "status_legend_label");
    ui.status_legend_label->setObjectName(QStringLiteral("Muted"));
    ui.status_legend_label->setWordWrap(true);
    layout->addWidget(ui.status_legend_label);
}

}  // namespace

void build_language_table_panel(MainWindow& window, BuildContext& context) {
    QWidget* panel = context.translation_table_panel;
    QVBoxLayout* layout = context.translation_table_layout;
    build_activity_group(window, panel, layout);
    build_count_label(window, panel, layout);
    build_table_toolbar(window, panel, layout);
    build_languages_table(window, panel, layout);
    build_status_legend(window, panel, layout);
    if (window.scan->needs.place_translation_panes) window.scan->needs.place_translation_panes(context, panel);
}

}  // namespace vorlenta
