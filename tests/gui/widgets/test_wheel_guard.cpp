// The mouse wheel over the window's lists and number fields: inside a scrolled panel an unfocused one
// lets the panel scroll and keeps its value; once the user has focused it, the wheel changes it.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "gui/main_window/window_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// One wheel tick down over the middle of `widget`, delivered as the application delivers it (focus
// by wheel, then the widget, then its parents while nobody accepts it).
void wheel_down(QWidget* widget) {
    const QPointF centre(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // As from the mouse (sendEvent would mark it synthesized, which is never passed on).
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event);
}

struct WheelGuardTest : ::testing::Test {
    WindowFixture fixture;
    MainWindow* window = nullptr;

    void SetUp() override {
        window = &fixture.build();
        window->resize(1100, 620);  // small enough for the page to scroll
        window->show();
        settle();
    }
};

// The profile list of the connection panel: a tick over it while scrolling the page scrolls the page
// and neither switches the profile nor calls its handler.
TEST_F(WheelGuardTest, AnUnfocusedProfileListLetsThePageScroll) {
    QComboBox* combo = find_attribute<i18n::QComboBox>(*window, "workspace_profile_combo");
    ASSERT_NE(combo, nullptr);
    {
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItem(QStringLiteral("Канал A"), QStringLiteral("a"));
        combo->addItem(QStringLiteral("Канал B"), QStringLiteral("b"));
        combo->setCurrentIndex(0);
    }
    fixture.session->calls.clear();
    QScrollBar* bar = window->shell->widgets().main_scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page does not scroll at this size";
    bar->setValue(0);
    // The list in view where the page starts.
    window->shell->widgets().main_scroll->ensureWidgetVisible(combo);
    const int scrolled_from = bar->value();
    ASSERT_LT(scrolled_from, bar->maximum());

    wheel_down(combo);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(combo->hasFocus());
    EXPECT_FALSE(fixture.session->calls.contains(QStringLiteral("_workspace_profile_combo_changed")));
    EXPECT_GT(bar->value(), scrolled_from);

    // Chosen on purpose: focused, the list takes the wheel.
    window->activateWindow();
    combo->setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_TRUE(combo->hasFocus());
    wheel_down(combo);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(fixture.session->calls.contains(QStringLiteral("_workspace_profile_combo_changed")));
}

// Every list and number field of the window that lies in a scrolled panel keeps its value under an
// unfocused wheel tick.
TEST_F(WheelGuardTest, NoListOrNumberFieldInAScrolledPanelTakesAnUnfocusedWheel) {
    window->setFocus();
    int checked = 0;
    QStringList changed;
    const auto scrolled = [this](const QWidget* widget) {
        for (const QWidget* parent = widget->parentWidget(); parent && parent != window; parent = parent->parentWidget())
            if (qobject_cast<const QAbstractScrollArea*>(parent)) return true;
        return false;
    };
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (!scrolled(combo) || combo->count() < 2) continue;
        const QString name = combo->property(ATTRIBUTE_PROPERTY).toString();
        const QSignalBlocker quiet(combo);
        combo->setEnabled(true);
        combo->setCurrentIndex(0);
        wheel_down(combo);
        if (combo->currentIndex() != 0 || combo->hasFocus()) changed << name;
        ++checked;
    }
    for (QAbstractSpinBox* spin : window->findChildren<QAbstractSpinBox*>()) {
        if (!scrolled(spin)) continue;
        const QString name = spin->property(ATTRIBUTE_PROPERTY).toString();
        const QSignalBlocker quiet(spin);
        spin->setEnabled(true);
        spin->stepBy(1);  // away from the lower end, so a tick down would show
        const QString before = spin->text();
        wheel_down(spin);
        if (spin->text() != before || spin->hasFocus()) changed << name;
        ++checked;
    }
    EXPECT_GE(checked, 5);
    EXPECT_TRUE(changed.isEmpty()) << changed.join(u' ').toStdString();
}

}  // namespace
