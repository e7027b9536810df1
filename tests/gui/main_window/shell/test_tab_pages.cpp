// The tab pages behind the first, when the window places them only once it is shown (as the program's
// start does): the tab bar is whole from the start, and once shown the window holds every page as a
// window built in one go does, with the same texts in the interface language, the same wheel guard on
// its lists and the same tab switches.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QTest>

#include <map>

#include "gui/main_window/window_fixture.h"
#include "support/qt_printers.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// What a named widget of the window is: the tab it lies in (-1 outside the tabs), its text, and
// whether the wheel is kept from it while it has no focus.
struct NamedWidget {
    int tab = -1;
    QString text;
    Qt::FocusPolicy focus = Qt::NoFocus;
    bool wheel_guarded = false;
    bool operator==(const NamedWidget&) const = default;
};

std::map<QString, NamedWidget> named_widgets(MainWindow& window) {
    std::map<QString, NamedWidget> widgets;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const QString name = widget->property(ATTRIBUTE_PROPERTY).toString();
        if (name.isEmpty()) continue;
        NamedWidget& named = widgets[name];
        for (int i = 0; i < window.shell->widgets().tabs->count(); ++i) {
            if (window.shell->widgets().tabs->widget(i)->isAncestorOf(widget)) named.tab = i;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) named.text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) named.text = button->text();
        if (auto* combo = qobject_cast<QComboBox*>(widget)) named.text = combo->currentText();
        named.focus = widget->focusPolicy();
        named.wheel_guarded = widget->property("_vorlenta_wheel_guarded").toBool();
    }
    return widgets;
}

// How a widget is known alike in both windows: its attribute name, or its class and place among the
// widgets of that class below its nearest named ancestor.
QString widget_key(MainWindow& window, QWidget* widget) {
    const QString own = widget->property(ATTRIBUTE_PROPERTY).toString();
    if (!own.isEmpty()) return own;
    QWidget* anchor = widget->parentWidget();
    while (anchor && anchor != &window && anchor->property(ATTRIBUTE_PROPERTY).toString().isEmpty()) {
        anchor = anchor->parentWidget();
    }
    if (!anchor) anchor = &window;
    const char* class_name = widget->metaObject()->className();
    int index = 0;
    for (QWidget* other : anchor->findChildren<QWidget*>()) {
        if (other == widget) break;
        if (qstrcmp(other->metaObject()->className(), class_name) == 0) ++index;
    }
    return anchor->property(ATTRIBUTE_PROPERTY).toString() + QStringLiteral("/") + QString::fromLatin1(class_name) +
           QStringLiteral("#") + QString::number(index);
}

// The widgets the Tab key visits on the current tab, in the order of the window's focus chain.
QStringList tab_key_chain(MainWindow& window) {
    QStringList chain;
    for (QWidget* widget = window.nextInFocusChain(); widget && widget != &window; widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled()) {
            chain << widget_key(window, widget);
        }
    }
    return chain;
}

QStringList tab_texts(MainWindow& window) {
    QStringList texts;
    for (int i = 0; i < window.shell->widgets().tabs->count(); ++i) texts << window.shell->widgets().tabs->tabText(i);
    return texts;
}

struct TabPagesTest : ::testing::Test {
    WindowFixture eager_fixture;
    WindowFixture deferred_fixture;

    MainWindow& build_deferred() {
        MainWindowOptions options = deferred_fixture.scripted_options();
        options.defer_hidden_tab_pages = true;
        return deferred_fixture.build(std::move(options));
    }
};

TEST_F(TabPagesTest, ShownWindowHoldsEveryPageAsAWindowBuiltInOneGo) {
    MainWindow& eager = eager_fixture.build();
    MainWindow& deferred = build_deferred();
    // The language switched while the pages wait outside: they come in with its texts.
    for (MainWindow* window : {&eager, &deferred}) {
        window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(QStringLiteral("en")));
    }

    // Before it is shown: the whole tab bar, the first page in place, the others still outside.
    EXPECT_EQ(tab_texts(deferred), tab_texts(eager));
    EXPECT_EQ(tab_texts(deferred).first(), QStringLiteral("1  Videos"));
    EXPECT_TRUE(deferred.isAncestorOf(deferred.session->widgets().open_video_button));
    for (QWidget* later : std::initializer_list<QWidget*>{window_widget<i18n::QPushButton>(deferred, "start_button"), window_widget<i18n::QTableWidget>(deferred, "languages_table"),
                                                          deferred.shell->widgets().log_box}) {
        ASSERT_NE(later, nullptr);
        EXPECT_FALSE(deferred.isAncestorOf(later)) << later->property(ATTRIBUTE_PROPERTY).toString().toStdString();
    }
    // A tab chosen before the pages are placed is the one shown once they are.
    deferred.shell->widgets().tabs->setCurrentIndex(2);

    for (MainWindow* window : {&eager, &deferred}) {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    eager.shell->widgets().tabs->setCurrentIndex(2);
    settle();

    EXPECT_EQ(deferred.shell->widgets().tabs->currentIndex(), 2);
    EXPECT_TRUE(window_widget<CollapsibleSection>(deferred, "translator_section")->isVisible());
    const auto expected = named_widgets(eager);
    const auto placed = named_widgets(deferred);
    ASSERT_EQ(placed.size(), expected.size());
    for (const auto& [name, widget] : expected) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(placed.contains(name));
        const NamedWidget& got = placed.at(name);
        EXPECT_EQ(got.tab, widget.tab);
        EXPECT_EQ(got.text, widget.text);
        EXPECT_EQ(got.focus, widget.focus);
        EXPECT_EQ(got.wheel_guarded, widget.wheel_guarded);
    }
    EXPECT_EQ(window_widget<i18n::QPushButton>(deferred, "start_button")->text(), window_widget<i18n::QPushButton>(eager, "start_button")->text());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(deferred, "start_button")->text().isEmpty());

    // The panes are laid out alike: the main splitter and, on its tab, the translation splitter.
    for (MainWindow* window : {&eager, &deferred}) window->shell->widgets().tabs->setCurrentIndex(1);
    settle();
    EXPECT_EQ(deferred.shell->widgets().main_splitter->sizes(), eager.shell->widgets().main_splitter->sizes());
    EXPECT_EQ(window_widget<QSplitter>(deferred, "localization_splitter")->sizes(), window_widget<QSplitter>(eager, "localization_splitter")->sizes());
    EXPECT_EQ(window_widget<i18n::QTableWidget>(deferred, "languages_table")->size(), window_widget<i18n::QTableWidget>(eager, "languages_table")->size());

    // The Tab key goes through each tab's own controls in the same order, ahead of the footer.
    for (int tab = 0; tab < eager.shell->widgets().tabs->count(); ++tab) {
        for (MainWindow* window : {&eager, &deferred}) window->shell->widgets().tabs->setCurrentIndex(tab);
        settle();
        SCOPED_TRACE("tab " + std::to_string(tab));
        const QStringList expected_chain = tab_key_chain(eager);
        EXPECT_GT(expected_chain.size(), 3);
        EXPECT_EQ(tab_key_chain(deferred), expected_chain);
    }
}

// Showing the translation tab fits its panes again: sizes given while another tab was shown do not stay.
TEST_F(TabPagesTest, TheTranslationPanesAreFittedAgainWhenTheirTabIsShown) {
    MainWindow& window = eager_fixture.build();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    i18n::QTabWidget* tabs = window.shell->widgets().tabs;
    auto* splitter = window_widget<QSplitter>(window, "localization_splitter");
    ASSERT_NE(splitter, nullptr);
    tabs->setCurrentIndex(1);
    settle();
    const QList<int> fitted = splitter->sizes();
    ASSERT_EQ(fitted.size(), 2);

    tabs->setCurrentIndex(0);
    settle();
    splitter->setSizes({fitted[0] + 150, fitted[1] - 150});
    settle();
    ASSERT_NE(splitter->sizes(), fitted);

    tabs->setCurrentIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return splitter->sizes() == fitted; }, 10000));
}

// A window that goes before it was ever shown takes its unplaced pages with it; a window shown later
// than built places them then.
TEST_F(TabPagesTest, PagesGoWithAWindowNeverShownAndArePlacedWhenShownLate) {
    {
        MainWindow& window = build_deferred();
        QPointer<QWidget> log_box = window.shell->widgets().log_box;
        ASSERT_FALSE(log_box.isNull());
        deferred_fixture.window.reset();
        EXPECT_TRUE(log_box.isNull());
    }
    MainWindow& window = build_deferred();
    settle();
    EXPECT_FALSE(window.isAncestorOf(window.shell->widgets().log_box)) << "placed before the window was shown";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    EXPECT_TRUE(window.isAncestorOf(window.shell->widgets().log_box));
    window.shell->open_support_tab();
    settle();
    EXPECT_TRUE(window.shell->widgets().log_box->isVisible());
}

}  // namespace
