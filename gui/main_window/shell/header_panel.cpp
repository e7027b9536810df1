/*
 * Builds the frame's widgets top to bottom and leaves them in two places: the layouts in
 * BuildContext, which later build steps append to, and the widget pointers in ui, which outlive
 * the build. build_header drives it. build_scrolled_page has to run first because it sets
 * context.root, and each card then appends itself there, so the order of the calls is the order on
 * screen. The splitter and the tabs are only created and connected here; place_workspace_section
 * puts them on the page later, which is why build_header must run before it.
 */
#include "gui/main_window/shell/header_panel.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>

#include "core/base/text_utils.h"
#include "core/base/version.h"
#include "core/i18n/i18n.h"
#include "core/settings/runtime_paths.h"
#include "gui/main_window/build_context.h"
#include "gui/main_window/shell/build_channel.h"
#include "gui/main_window/shell/window_shell.h"
#include "gui/widgets/layout_helpers.h"

namespace vorlenta {

// The case is folded but nothing is trimmed: "Staging" and "STAGING" both get the suffix, while "
// staging" or an empty channel gives the plain badge.
QString version_badge_text(const QString& build_channel) {
    QString text = QStringLiteral("Только браузер") + QStringLiteral("  •  v") + QString::fromUtf8(APP_VERSION);
    if (casefold(build_channel) == QStringLiteral("staging")) text += QStringLiteral("  •  STAGING");
    return text;
}

// Only joins the path and does not look at the disk; build_hero_logo checks that the file is
// there.
QString product_logo_path(const QString& runtime_root) {
    return QDir(runtime_resource_dir(runtime_root)).filePath(QStringLiteral("assets/vorlenta_localizer.png"));
}

// Position is the step number minus one, and build_step_bar loops over exactly four entries, so a
// change in their number has to be made in both places. The texts are UTF-8 and must be read with
// fromUtf8.
const char* const kStepTexts[] = {"1  Подключить YouTube", "2  Выбрать видео", "3  Настроить перевод", "4  Запустить"};

// The window's title and size, its theme, and the scrolled page the areas go on; returns the page.
QWidget* WindowShell::build_scrolled_page(BuildContext& context) {
    _apply_easy_theme();

    // The outer widget holds two things one above the other: the scroll area now and the footer
    // later. Both context fields are used again by build_footer.
    context.window_shell = new QWidget(parent_widget());
    context.window_shell_layout = laid_out<QVBoxLayout>(context.window_shell, {0, 0, 0, 0}, 0);
    ui.main_scroll = services.attribute(new QScrollArea(context.window_shell), "main_scroll");
    // The page follows the viewport's width instead of staying at its own size hint. With the
    // horizontal bar switched off below, content wider than the window has no bar to reach it, so
    // long texts on the page need word wrap.
    ui.main_scroll->setWidgetResizable(true);
    ui.main_scroll->setFrameShape(QFrame::NoFrame);
    ui.main_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.main_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* central = new QWidget(ui.main_scroll);
    central->setObjectName(QStringLiteral("EasyPage"));
    // Vertically the size hint is also the minimum: in a low window the page is not squeezed below
    // it and the vertical bar appears instead, while in a tall window the page grows.
    central->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    ui.main_scroll->setWidget(central);
    ui._scroll_page = services.attribute(central, "_scroll_page");
    // Stretch 1 gives the scroll area all spare height; the footer joins this layout with 0 and
    // keeps its own.
    context.window_shell_layout->addWidget(ui.main_scroll, 1);
    context.root = laid_out<QVBoxLayout>(central, {18, 14, 18, 16}, 10);
    return central;
}

// The product logo, when its file is there.
static void build_hero_logo(QFrame* hero, QHBoxLayout* hero_layout, const QString& root_dir) {
    auto* hero_icon = new i18n::QLabel(hero);
    hero_icon->setObjectName(QStringLiteral("HeroLogo"));
    const QString logo_path = product_logo_path(root_dir);
    // Two checks, since a file can exist and still not decode: the label enters the layout only
    // with a usable pixmap. Otherwise it must be hidden explicitly, or as a child of the card it
    // would show up at the card's corner.
    if (QFileInfo(logo_path).isFile()) {
        const QPixmap logo(logo_path);
        if (!logo.isNull()) {
            // The picture is fitted inside 58 by 58 without distortion, so a 200 by 100 logo
            // becomes 58 by 29. The label is fixed at the full square, which keeps the texts
            // beside it in the same place whatever the picture's shape.
            hero_icon->setPixmap(logo.scaled(58, 58, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            hero_icon->setFixedSize(58, 58);
            hero_layout->addWidget(hero_icon, 0, Qt::AlignVCenter);
        }
    }
    // Without a logo the label stays out of the layout, and out of sight.
    if (hero_layout->indexOf(hero_icon) < 0) hero_icon->hide();
}

static void build_hero_texts(QFrame* hero, QHBoxLayout* hero_layout) {
    auto* hero_text = new QVBoxLayout();
    hero_text->setSpacing(3);
    auto* title = new i18n::QLabel(QString::fromUtf8(APP_NAME), hero);
    title->setObjectName(QStringLiteral("HeroTitle"));
    auto* subtitle = new i18n::QLabel(
        QStringLiteral("Переводите несколько видео и языков через YouTube Studio — программа сама ведёт по шагам."), hero);
    subtitle->setObjectName(QStringLiteral("HeroSubtitle"));
    subtitle->setWordWrap(true);
    hero_text->addWidget(title);
    hero_text->addWidget(subtitle);
    // The only stretching item in the card's row: the texts take the spare width and push the
    // language box and the badge to the right edge.
    hero_layout->addLayout(hero_text, 1);
}

// The interface language choice.
void WindowShell::build_ui_language_box(QFrame* hero, QHBoxLayout* hero_layout) {
    auto* language_box = new QWidget(hero);
    auto* language_layout = laid_out<QHBoxLayout>(language_box, {0, 0, 0, 0}, 6);
    ui.ui_language_label = services.attribute(new i18n::QLabel(QStringLiteral("Язык интерфейса:"), language_box), "ui_language_label");
    ui.ui_language_label->setObjectName(QStringLiteral("Muted"));
    ui.ui_language_combo = services.attribute(new i18n::QComboBox(language_box), "ui_language_combo");
    ui.ui_language_combo->setMinimumWidth(148);
    ui.ui_language_combo->setIconSize(QSize(22, 14));
    // Each language by its own name, whatever the interface language: a user finds their language
    // without reading the current one.
    for (const i18n::UiLanguageChoice& choice : i18n::available_languages()) {
        // A language without a flag is still offered, just without an icon. The code travels as
        // item data in both branches, because the selection below is looked up by it.
        if (const std::optional<QString> flag = i18n::language_flag_path(choice.code)) {
            ui.ui_language_combo->add_verbatim_item(QIcon(*flag), choice.label, choice.code);
        } else {
            ui.ui_language_combo->add_verbatim_item(choice.label, choice.code);
        }
    }
    // findData gives -1 when the stored code is not among the choices, and the first entry is then
    // selected. With the stored code on the third entry it gives 2, which is used as it is.
    const int current = ui.ui_language_combo->findData(state.ui_language);
    ui.ui_language_combo->setCurrentIndex(current >= 0 ? current : 0);
    // Connected only after the list is filled and the selection made. A combo box reports an index
    // change when its first item arrives and again when the index is set, so an earlier connection
    // would treat the build itself as the user's choice.
    QObject::connect(ui.ui_language_combo, &::QComboBox::currentIndexChanged, this,
                     guard_slot([this](int index) { _ui_language_changed(index); }));
    language_layout->addWidget(ui.ui_language_label);
    language_layout->addWidget(ui.ui_language_combo);
    hero_layout->addWidget(language_box, 0, Qt::AlignTop);
}

// The header card: logo, product name and subtitle, language choice and version badge.
void WindowShell::build_hero_card(BuildContext& context, QWidget* central) {
    auto* hero = named_frame(central, "HeroCard");
    auto* hero_layout = laid_out<QHBoxLayout>(hero, {18, 14, 18, 14}, 12);
    build_hero_logo(hero, hero_layout, services.root_dir);
    build_hero_texts(hero, hero_layout);
    build_ui_language_box(hero, hero_layout);
    auto* version_badge = new i18n::QLabel(version_badge_text(QString::fromUtf8(BUILD_CHANNEL)), hero);
    version_badge->setObjectName(QStringLiteral("VersionBadge"));
    hero_layout->addWidget(version_badge, 0, Qt::AlignTop);
    context.root->addWidget(hero, 0);
}

// The bar of the four steps, the first one active.
void WindowShell::build_step_bar(BuildContext& context, QWidget* central) {
    auto* step_bar = named_frame(central, "StepBar");
    auto* step_layout = laid_out<QHBoxLayout>(step_bar, {14, 8, 14, 8}, 12);
    // Starts the list afresh so that position n is step n + 1 of this bar; labels left from before
    // would shift that mapping.
    ui.easy_step_labels.clear();
    for (int index = 0; index < 4; ++index) {
        auto* step = new i18n::QLabel(QString::fromUtf8(kStepTexts[index]), step_bar);
        // The object name carries the active or idle state, so moving the mark means renaming
        // labels, not swapping widgets.
        step->setObjectName(index == 0 ? QStringLiteral("StepActive") : QStringLiteral("StepIdle"));
        step->setWordWrap(false);
        ui.easy_step_labels.append(step);
        step_layout->addWidget(step);
        // Four steps have three gaps, so the last step gets no arrow. Arrows are not put in
        // easy_step_labels, which holds steps only.
        if (index < 3) {
            auto* arrow = new i18n::QLabel(QStringLiteral("›"), step_bar);
            arrow->setObjectName(QStringLiteral("Muted"));
            step_layout->addWidget(arrow);
        }
    }
    step_layout->addStretch(1);
    context.root->addWidget(step_bar, 0);
}

// The starting texts belong to step 1, matching the step that build_step_bar marks active. Both
// labels are kept in ui so their texts can be replaced as the guide moves on.
void WindowShell::build_guide_card(BuildContext& context, QWidget* central) {
    auto* guide_card = named_frame(central, "GuideCard");
    auto* guide_layout = laid_out<QVBoxLayout>(guide_card, {14, 10, 14, 10}, 2);
    ui.guide_title_label = services.attribute(new i18n::QLabel(QStringLiteral("Шаг 1 — подключите YouTube"), guide_card),
                                            "guide_title_label");
    ui.guide_title_label->setObjectName(QStringLiteral("GuideTitle"));
    ui.guide_detail_label = services.attribute(
        new i18n::QLabel(QStringLiteral("Зелёным всегда подсвечено следующее действие пользователя."), guide_card),
        "guide_detail_label");
    ui.guide_detail_label->setObjectName(QStringLiteral("GuideDetail"));
    ui.guide_detail_label->setWordWrap(true);
    guide_layout->addWidget(ui.guide_title_label);
    guide_layout->addWidget(ui.guide_detail_label);
    context.root->addWidget(guide_card, 0);
}

// Needs a fresh context: the layouts that the following build steps rely on are filled in here.
void WindowShell::build_header(BuildContext& context) {
    QWidget* central = build_scrolled_page(context);
    build_hero_card(context, central);
    build_step_bar(context, central);
    build_guide_card(context, central);

    ui.main_splitter = services.attribute(new QSplitter(Qt::Vertical, central), "main_splitter");
    // Dragging the handle stops at a pane's minimum size, so a section cannot be dragged away to
    // nothing.
    ui.main_splitter->setChildrenCollapsible(false);
    ui.main_splitter->setHandleWidth(5);
    QObject::connect(ui.main_splitter, &QSplitter::splitterMoved, this,
                     guard_slot([this](int, int) { _schedule_layout_state_save(); }));

    // The workspace's tabs, built before any area adds its page; the workspace section places them.
    ui.tabs = services.attribute(new i18n::QTabWidget(), "tabs");
    ui.tabs->setDocumentMode(true);
    // Connected while there are no pages yet. The first page added moves the current index from -1
    // to 0, so this already fires during the build, and whatever it reaches must cope with a
    // window that is only partly built.
    QObject::connect(ui.tabs, &::QTabWidget::currentChanged, this, &WindowShell::workspace_tab_changed);
}

}  // namespace vorlenta
