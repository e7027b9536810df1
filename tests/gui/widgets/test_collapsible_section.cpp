// The collapsible section: its fixed heights in each state, the order of its toggled signal against its
// height limits, and compact sections that follow their content only when asked.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "gui/widgets/collapsible_section.h"
#include "gui/ui_test_support.h"

using namespace vorlenta;

namespace {

// A copy of the two values, so limits taken inside a signal handler stay as they were when the
// section changes afterwards.
struct Limits {
    int minimum;
    int maximum;
};
Limits limits(const QWidget& widget) { return {widget.minimumHeight(), widget.maximumHeight()}; }

// Leaves the height limits alone; callers refresh them when they need to. The layout is returned
// so a test can add more labels later.
QVBoxLayout* fill(CollapsibleSection& section, int labels) {
    auto* layout = new QVBoxLayout();
    section.setContentLayout(layout);
    for (int i = 0; i < labels; ++i) layout->addWidget(new QLabel(QStringLiteral("строка %1").arg(i)));
    return layout;
}

TEST(CollapsibleSection, HeightsOfEachState) {
    vorlenta::testing::ensure_gui_application();
    struct Case {
        bool expanded;
        bool compact;
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        CollapsibleSection section(QStringLiteral("Раздел"), {.expanded = c.expanded, .compact_expanded = c.compact});
        fill(section, 4);
        section.refreshExpandedHeightConstraint();
        // The header's hint plus 3, but at least 30: a hint of 24 gives 27 and so 30, while a hint
        // of 32 gives 35.
        const int collapsed = std::max(30, section.header_button->sizeHint().height() + 3);
        EXPECT_EQ(section.collapsedHeight(), collapsed);
        EXPECT_GE(section.naturalExpandedHeight(), collapsed + 36);
        EXPECT_EQ(section.isExpanded(), c.expanded);
        // The section is never shown, so isVisible() would be false in every case; isVisibleTo()
        // tells whether the content would appear along with the section.
        EXPECT_EQ(section.content->isVisibleTo(&section), c.expanded);
        EXPECT_EQ(section.header_button->arrowType(), c.expanded ? Qt::DownArrow : Qt::RightArrow);
        // The policy follows compact alone, so a collapsed compact section is expected to have
        // Maximum as well.
        EXPECT_EQ(section.sizePolicy().verticalPolicy(), c.compact ? QSizePolicy::Maximum : QSizePolicy::Preferred);
        const Limits l = limits(section);
        if (!c.expanded) {
            EXPECT_EQ(l.minimum, collapsed);
            EXPECT_EQ(l.maximum, collapsed);
        } else if (c.compact) {
            // Equal limits pin a compact section to its content's height, while the other expanded
            // kind below is free to stretch.
            EXPECT_EQ(l.minimum, section.naturalExpandedHeight());
            EXPECT_EQ(l.maximum, section.naturalExpandedHeight());
        } else {
            EXPECT_EQ(l.minimum, 0);
            EXPECT_EQ(l.maximum, CollapsibleSection::_WIDGET_MAX_HEIGHT);
        }
    }
    // Without content the natural height is still 36 above the collapsed one.
    CollapsibleSection empty(QStringLiteral("Пусто"));
    // The larger of two sums. With a header hint of 24, a content hint of 10 and a frame of 1, the
    // collapsed height is 30, so the first is 66 and the second 24 + 3 + 10 + 2 + 8 = 47; 66 wins.
    // The inner max keeps a negative size hint from lowering the second sum.
    EXPECT_EQ(empty.naturalExpandedHeight(), std::max(empty.collapsedHeight() + 36,
                                                      empty.header_button->sizeHint().height() + 3 +
                                                          std::max(0, empty.content->sizeHint().height()) +
                                                          2 * empty.content->frameWidth() + 8));
}

TEST(CollapsibleSection, ToggledSeesExpandedLimitsButNotYetTheCollapsedOnes) {
    vorlenta::testing::ensure_gui_application();
    CollapsibleSection section(QStringLiteral("Раздел"), {.expanded = true, .compact_expanded = true});
    fill(section, 3);
    section.refreshExpandedHeightConstraint();
    const int natural = section.naturalExpandedHeight();
    std::vector<std::pair<bool, Limits>> seen;
    // The handler runs directly within the emission, so it captures the limits in force at that
    // moment and not those set after it.
    QObject::connect(&section, &CollapsibleSection::toggled, [&](bool expanded) { seen.emplace_back(expanded, limits(section)); });
    QSignalSpy spy(&section, &CollapsibleSection::toggled);

    section.setExpanded(true);  // no change: nothing emitted, nothing touched
    EXPECT_EQ(spy.count(), 0);
    section.setExpanded(false);
    // An assertion that stops the test, because the lines below index into the list.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].first);
    EXPECT_EQ(seen[0].second.minimum, natural);  // still under the expanded limits inside the signal
    // Once setExpanded returns, the collapsed limits are in place. Collapsing emits first and then
    // shrinks; expanding sets the limits first and then emits.
    EXPECT_EQ(limits(section).minimum, section.collapsedHeight());
    EXPECT_EQ(limits(section).maximum, section.collapsedHeight());

    section.header_button->click();  // the user's click expands it again
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].first);
    EXPECT_EQ(seen[1].second.minimum, natural);  // already at its expanded limits inside the signal
    EXPECT_TRUE(section.content->isVisibleTo(&section));
    // One emission for the collapse and one for the click; the call that changed nothing added
    // none.
    EXPECT_EQ(spy.count(), 2);
}

TEST(CollapsibleSection, CompactHeightFollowsItsContentOnlyWhenRefreshed) {
    vorlenta::testing::ensure_gui_application();
    CollapsibleSection section(QStringLiteral("Раздел"), {.expanded = true, .compact_expanded = true});
    QVBoxLayout* layout = fill(section, 2);
    section.refreshExpandedHeightConstraint();
    // Taken with two labels; the loop below brings the layout to seven without a refresh, and the
    // limit must not move.
    const int before = section.minimumHeight();
    for (int i = 0; i < 5; ++i) layout->addWidget(new QLabel(QStringLiteral("ещё")));
    EXPECT_EQ(section.minimumHeight(), before);
    section.refreshExpandedHeightConstraint();
    EXPECT_GT(section.minimumHeight(), before);
    EXPECT_EQ(section.minimumHeight(), section.maximumHeight());

    // A collapsed section, or one that is not compact, is left alone by a refresh.
    section.setExpanded(false);
    // The section is still compact, so this checks that a refresh does not give a collapsed one
    // its expanded height.
    const int collapsed = section.minimumHeight();
    section.refreshExpandedHeightConstraint();
    EXPECT_EQ(section.minimumHeight(), collapsed);
    // Built with the default options, it must keep the full range from 0 to the widget maximum
    // even after a refresh.
    CollapsibleSection free_section(QStringLiteral("Свободный"));
    fill(free_section, 3);
    free_section.refreshExpandedHeightConstraint();
    EXPECT_EQ(free_section.minimumHeight(), 0);
    EXPECT_EQ(free_section.maximumHeight(), CollapsibleSection::_WIDGET_MAX_HEIGHT);
}

}  // namespace
