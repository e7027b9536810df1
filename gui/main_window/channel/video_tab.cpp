/*
 * Builds the page with the video list and connects its widgets to the session controller, which
 * does the actual work. build_video_tab creates the page and its vertical layout, then calls one
 * builder per strip, and as each appends to that layout, the order of the calls is the order on
 * screen. The builders store their widgets in the controller's own `widgets_`, so its methods can
 * use a widget as soon as it is assigned. Starting values are set before the matching signal is
 * connected wherever setting them would otherwise call a slot. Selection changes, header clicks,
 * filtering and paging all go straight to controller methods.
 */
#include "gui/main_window/channel/video_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QProxyStyle>
#include <QStyleOptionHeader>

#include "core/settings/settings.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/build_context.h"
#include "gui/main_window/window_services.h"
#include "gui/widgets/layout_helpers.h"
#include "gui/main_window/controller_button.h"
#include "gui/main_window/setting_values.h"

namespace vorlenta {

namespace {

// The sort arrow of a header points the way the order runs: down for a descending order (the newest
// video first), up for an ascending one, whatever the style. Qt hands the styles the order as
// "SortUp"/"SortDown" and the styles disagree on which way to draw them.
class SortArrowStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Only the sort arrow of a header view is redrawn; everything else, including calls with a
    // null widget, passes through to the base style unchanged.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* header = qobject_cast<const QHeaderView*>(widget);
        if (element == PE_IndicatorHeaderArrow && header != nullptr &&
            qstyleoption_cast<const QStyleOptionHeader*>(option) != nullptr) {
            // The copy is a plain QStyleOption: it keeps the rectangle, palette and state but
            // drops the header's own fields. The base style is then asked for a general up or down
            // arrow, where it has no sort order left to interpret. For a date column sorted newest
            // first, that is the down arrow.
            QStyleOption arrow(*option);
            QProxyStyle::drawPrimitive(header->sortIndicatorOrder() == Qt::DescendingOrder ? PE_IndicatorArrowDown
                                                                                           : PE_IndicatorArrowUp,
                                       &arrow, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

void build_channel_header(WindowServices& services, SessionController::Widgets& own, BuildContext& context, QWidget* page) {
    QFrame* video_header = WindowServices::_easy_card(page);
    auto* video_header_layout = laid_out<QVBoxLayout>(video_header, {12, 10, 12, 10});
    own.channel_label = services.attribute(new i18n::QLabel(QStringLiteral("Канал: не определён"), video_header), "channel_label");
    own.channel_label->setObjectName(QStringLiteral("SectionTitle"));
    // Lets the user copy the channel's name from the label.
    own.channel_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A channel name is free text. With Qt's automatic format, markup in it could be rendered; as
    // plain text, `<b>` appears as typed.
    own.channel_label->setTextFormat(Qt::PlainText);
    auto* video_hint = new i18n::QLabel(QStringLiteral("Выберите видео прямо в списке ниже. Один клик — одно видео; Ctrl + "
                                                       "клик — несколько отдельных; Shift + клик — диапазон."),
                                        video_header);
    video_hint->setObjectName(QStringLiteral("Muted"));
    video_header_layout->addWidget(own.channel_label);
    video_header_layout->addWidget(video_hint);
    context.video_layout->addWidget(video_header);
}

// The reload button, the filter, the open button and the hidden index spin box.
void build_list_controls(SessionController& session, WindowServices& services,
                         SessionController::Widgets& own, BuildContext& context, QWidget* page) {
    auto* video_controls = new QHBoxLayout();
    own.load_videos_button = controller_button(services, session, page, "load_videos_button", QStringLiteral("Обновить список видео"),
                                           &SessionController::load_videos_browser);
    own.load_videos_button->setObjectName(QStringLiteral("PrimaryButton"));
    // There is nothing to load from until the browser session allows it, so the button starts
    // disabled.
    own.load_videos_button->setEnabled(false);
    video_controls->addWidget(own.load_videos_button);
    own.video_filter_input = services.attribute(new i18n::QLineEdit(page), "video_filter_input");
    own.video_filter_input->setPlaceholderText(QStringLiteral("Найти видео по названию или ID…"));
    // The window is the connection's context, so the connection ends when the window is destroyed.
    // The lambda holds the controller by reference, which therefore has to live as long as the
    // window does; the same goes for the other connections on this page.
    QObject::connect(own.video_filter_input, &::QLineEdit::textChanged, services.window_widget(),
                     guard_slot([&session](const QString& text) { session._filter_video_rows(text); }));
    // The stretch of 1 gives the filter all the width the buttons leave over.
    video_controls->addWidget(own.video_filter_input, 1);
    own.open_video_button = controller_button(services, session, page, "open_video_button", QStringLiteral("Открыть выбранное видео"),
                                          &SessionController::open_selected_video);
    own.open_video_button->setEnabled(false);
    // Hidden but kept: _open_video_item and _video_selection_changed still set its text and
    // enabled state. On this page a video is opened by a double click in the table.
    own.open_video_button->hide();
    video_controls->addWidget(own.open_video_button);
    // Never on screen: a child of the window in no layout, kept hidden.
    own.index_spin = services.attribute(new i18n::QSpinBox(services.window_widget()), "index_spin");
    // A new spin box holds 0, so this range moves it to 1 and emits valueChanged. Connecting
    // afterwards keeps that first change from reaching select_by_index.
    own.index_spin->setRange(1, 1);
    // The opposite direction, from table to box, is sync_spin_to_selection, which blocks this
    // signal to avoid a loop.
    QObject::connect(own.index_spin, &::QSpinBox::valueChanged, services.window_widget(),
                     guard_slot([&session](int value) { session.select_by_index(value); }));
    own.index_spin->hide();
    context.video_layout->addLayout(video_controls);
}

// The toggle of the extra catalog tools and their frame, hidden at first.
void build_catalog_tools(SessionController& session, WindowServices& services,
                         SessionController::Widgets& own, BuildContext& context, QWidget* page) {
    // The toggle stands outside the frame it opens, otherwise hiding the frame would hide the only
    // way to bring it back.
    own.video_catalog_tools_button =
        controller_button(services, session, page, "video_catalog_tools_button", QStringLiteral("Дополнительно: больше видео и страницы"),
                       &SessionController::_toggle_video_catalog_tools);
    context.video_layout->addWidget(own.video_catalog_tools_button);

    // Extra catalog tools.
    own.video_catalog_tools_frame = services.attribute(new QFrame(page), "video_catalog_tools_frame");
    own.video_catalog_tools_frame->setObjectName(QStringLiteral("SoftCard"));
    auto* catalog_tools_layout = laid_out<QHBoxLayout>(own.video_catalog_tools_frame, {10, 8, 10, 8}, 8);
    own.loaded_video_count_label = services.attribute(
        new i18n::QLabel(QStringLiteral("Сейчас загружено: 0"), own.video_catalog_tools_frame), "loaded_video_count_label");
    own.loaded_video_count_label->setObjectName(QStringLiteral("Muted"));
    catalog_tools_layout->addWidget(own.loaded_video_count_label);
    // Pushes the two loading buttons to the right edge, away from the count.
    catalog_tools_layout->addStretch(1);
    own.load_more_videos_button = controller_button(services, session, own.video_catalog_tools_frame, "load_more_videos_button",
                                                QStringLiteral("Дозагрузить ещё"), &SessionController::load_more_videos_browser);
    own.load_more_videos_button->setToolTip(
        QStringLiteral("Добавить к списку ещё видео из канала, сохранив уже выбранную очередь."));
    catalog_tools_layout->addWidget(own.load_more_videos_button);
    own.load_all_videos_button = controller_button(services, session, own.video_catalog_tools_frame, "load_all_videos_button",
                                               QStringLiteral("Загрузить весь канал"), &SessionController::load_all_videos_browser);
    own.load_all_videos_button->setToolTip(QStringLiteral(
        "Просмотреть весь список видео канала через YouTube Studio. На больших каналах это может занять время."));
    catalog_tools_layout->addWidget(own.load_all_videos_button);
    // A hidden widget takes no space in a box layout, so the table gets that height until the
    // tools are opened.
    own.video_catalog_tools_frame->hide();
    context.video_layout->addWidget(own.video_catalog_tools_frame);
}

void build_selection_bar(SessionController& session, WindowServices& services,
                         SessionController::Widgets& own, BuildContext& context, QWidget* page) {
    // The hint's first text lasts only until _refresh_selection_hint runs; from then on it follows
    // the selection, the resume offer and the last finished queue. Both buttons work on the loaded
    // videos as a whole and not on the current page, which is what their tooltips explain.
    auto* selection_bar = named_frame(page, "SoftCard");
    auto* selection_bar_layout = laid_out<QHBoxLayout>(selection_bar, {8, 7, 8, 7}, 7);
    own.video_selection_help_label = services.attribute(
        new i18n::QLabel(QStringLiteral("👇 Выберите видео в таблице ниже. Для нескольких видео используйте Ctrl или Shift."),
                         selection_bar),
        "video_selection_help_label");
    own.video_selection_help_label->setObjectName(QStringLiteral("SelectionGuide"));
    // Gives the style sheet a defined value from the start; _refresh_selection_hint switches it
    // later and applies the style again.
    own.video_selection_help_label->setProperty("active", false);
    own.video_selection_help_label->setWordWrap(true);
    selection_bar_layout->addWidget(own.video_selection_help_label, 1);
    own.select_all_videos_button = controller_button(services, session, selection_bar, "select_all_videos_button",
                                                 QStringLiteral("Выбрать все на всех страницах"),
                                                 &SessionController::_select_all_videos_for_batch);
    own.select_all_videos_button->setToolTip(QStringLiteral("Выбирает все уже загруженные видео на всех страницах. Чтобы "
                                                           "выбрать весь канал, сначала нажмите «Загрузить весь канал»."));
    selection_bar_layout->addWidget(own.select_all_videos_button);
    own.clear_video_selection_button = controller_button(services, session, selection_bar, "clear_video_selection_button",
                                                     QStringLiteral("Снять выбор со всех"),
                                                     &SessionController::_clear_video_batch_selection);
    own.clear_video_selection_button->setToolTip(QStringLiteral("Снимает выбор со всех загруженных страниц одним нажатием."));
    selection_bar_layout->addWidget(own.clear_video_selection_button);
    context.video_layout->addWidget(selection_bar);
}

// The video table with its sorting header and its signals.
void build_video_table(SessionController& session, WindowServices& services,
                       SessionController::Widgets& own, BuildContext& context, QWidget* page) {
    // Column 1 holds the title and is the one named to make_table_responsive below. The table
    // starts without rows; they have to follow the order of `state_.videos`, because the
    // controller uses row numbers as positions in that list.
    own.video_table = services.attribute(new i18n::QTableWidget(0, 5, page), "video_table");
    own.video_table->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Название видео"), QStringLiteral("Дата"),
                                               QStringLiteral("Video ID"), QStringLiteral("Источник")});
    // _video_selection_changed looks only at the top and bottom row of each range and ignores
    // columns, which is right only while whole rows are selected.
    own.video_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Gives the Ctrl and Shift behaviour described in the tooltip. The queue order relies on it:
    // each added click arrives as a separate change.
    own.video_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    own.video_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    own.video_table->setToolTip(QStringLiteral(
        "Один клик — выбрать одно видео. Ctrl + клик — добавить отдельные видео. Shift + клик — выбрать диапазон."));
    own.video_table->verticalHeader()->hide();
    own.video_table->setWordWrap(false);
    make_table_responsive(own.video_table, 1);
    QHeaderView* header = own.video_table->horizontalHeader();
    // The view's own sorting is not switched on; a click on a header goes to
    // _video_header_clicked. If the table sorted its rows by itself, they would no longer match
    // the positions in `state_.videos`.
    header->setSectionsClickable(true);
    // Made without a base style, so it forwards to Qt's default one.
    auto* arrow_style = new SortArrowStyle();
    // setStyle does not take ownership. With the header as parent, the style is deleted together
    // with it and not before.
    arrow_style->setParent(header);
    header->setStyle(arrow_style);
    // Qt's own header view: its tooltip is translated here and remembered for a language switch.
    const QString header_tip = QStringLiteral("Нажмите «Название видео» для сортировки А→Я/Я→А или «Дата» для новых/старых. "
                                              "Сортировка не меняет уже сохранённый порядок очереди.");
    header->setToolTip(i18n::tr(header_tip));
    i18n::_remember(header, i18n::KEY_TOOLTIP, header_tip);
    QObject::connect(header, &QHeaderView::sectionClicked, services.window_widget(),
                     guard_slot([&session](int column) { session._video_header_clicked(column); }));
    // The table is already stored in `widgets_` at this point, since `own` refers to that very
    // struct, so the controller can reach the header.
    session._update_video_sort_indicator();
    // The connection is to the selection model the table has now; giving the table another one
    // later would cut off the queue order. Both arguments are passed on because the handler works
    // from the differences and not from the full selection.
    QObject::connect(own.video_table->selectionModel(), &QItemSelectionModel::selectionChanged, services.window_widget(),
                     guard_slot([&session](const QItemSelection& selected, const QItemSelection& deselected) {
                         session._video_selection_model_changed(selected, deselected);
                     }));
    // The clicked index is not needed: the first click of the pair has already made its row
    // current, and open_selected_video reads the current row. It also does the checks for running
    // work.
    QObject::connect(own.video_table, &::QTableWidget::doubleClicked, services.window_widget(),
                     guard_slot([&session](const QModelIndex&) { session.open_selected_video(); }));
    // The only stretch in the page's vertical layout, so the table grows with the window and the
    // bars keep their height.
    context.video_layout->addWidget(own.video_table, 1);
}

void build_paging_bar(SessionController& session, WindowServices& services,
                      SessionController::Widgets& own, BuildContext& context, QWidget* page) {
    auto* page_bar = named_frame(page, "SoftCard");
    auto* page_layout = laid_out<QHBoxLayout>(page_bar, {8, 6, 8, 6}, 7);
    own.video_page_label = services.attribute(new i18n::QLabel(QStringLiteral("Страница 1/1 · загружено 0"), page_bar),
                                           "video_page_label");
    own.video_page_label->setObjectName(QStringLiteral("Muted"));
    page_layout->addWidget(own.video_page_label, 1);
    page_layout->addWidget(new i18n::QLabel(QStringLiteral("На странице:"), page_bar));
    own.video_page_size_combo = services.attribute(new i18n::QComboBox(page_bar), "video_page_size_combo");
    // The number is stored as item data next to its text, so the size can be found by value and
    // does not have to be parsed from the label.
    for (const int size : VIDEO_PAGE_SIZES) own.video_page_size_combo->addItem(QString::number(size), size);
    // 30 is used when nothing is stored, and initial_video_page_size falls back to the same number
    // for a value it cannot use.
    const int page_size = initial_video_page_size(services.settings->get(QStringLiteral("video_page_size"), 30));
    const int page_index = own.video_page_size_combo->findData(page_size);
    // findData gives -1 if the size is not in the list, and index -1 would leave the box blank, so
    // the first size is taken instead.
    own.video_page_size_combo->setCurrentIndex(page_index >= 0 ? page_index : 0);
    // Connected after filling and choosing. Adding the first item already changes the current
    // index, and an earlier connection would report the starting size as a choice by the user.
    QObject::connect(own.video_page_size_combo, &::QComboBox::currentIndexChanged, services.window_widget(),
                     guard_slot([&session](int index) { session._video_page_size_changed(index); }));
    page_layout->addWidget(own.video_page_size_combo);
    own.video_prev_page_button = controller_button(services, session, page_bar, "video_prev_page_button", QStringLiteral("← Назад"),
                                               &SessionController::_video_page_previous);
    page_layout->addWidget(own.video_prev_page_button);
    own.video_next_page_button = controller_button(services, session, page_bar, "video_next_page_button", QStringLiteral("Вперёд →"),
                                               &SessionController::_video_page_next);
    page_layout->addWidget(own.video_next_page_button);
    context.video_layout->addWidget(page_bar);
}

}  // namespace

// Accepts a stored size only if the box offers it, so a value edited by hand or left from another
// list of sizes cannot set a page length the user is unable to see. A value of 7 that is not in
// the list gives 30, as does one that is not a number.
int initial_video_page_size(const Json& stored) {
    const int size = setting_int_or(stored, 30);
    for (const int offered : VIDEO_PAGE_SIZES) {
        if (offered == size) return size;
    }
    return 30;
}

void SessionController::build_video_tab(BuildContext& context) {
    SessionController& session = *this;
    SessionController::Widgets& own = widgets_;
    // Created without a parent and handed on through the context, whose reader has to place it in
    // the window.
    context.video_tab = new QWidget();
    QWidget* page = context.video_tab;
    // Has to exist before the builders run, as each of them adds its part to
    // `context.video_layout`.
    context.video_layout = laid_out<QVBoxLayout>(page, {12, 12, 12, 12}, 8);

    build_channel_header(services, own, context, page);
    build_list_controls(session, services, own, context, page);
    build_catalog_tools(session, services, own, context, page);
    build_selection_bar(session, services, own, context, page);
    build_video_table(session, services, own, context, page);
    build_paging_bar(session, services, own, context, page);
}

}  // namespace vorlenta
