/*
 * Walks all descendants of one window, passes over those not on screen, and measures the rest by
 * kind; each misfit becomes one line of text, so an empty list means nothing was found. The same
 * walk gathers the on-screen rectangles of texts in window coordinates, and a second pass compares
 * them pair by pair. Sizes and visible regions are read as they stand, so the window has to be
 * shown and laid out first. The window is held by a bare pointer and must outlive the checker.
 */
#pragma once
// Checks of a shown window's layout, as a user would notice them: a visible text that does not fit
// its widget (a single line wider than its contents rectangle, a wrapped text taller than its height
// for that width, a tab or button narrower than its text), two texts on top of each other, and a
// scrolled page wider than its viewport (the page has no horizontal bar, so it would be cut).

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <vector>

namespace vorlenta::testing {

class LayoutChecker {
public:
    // `may_cut` holds values of the `vorlentaAttribute` property. A label named there skips the
    // fit check but still counts in the overlap check.
    explicit LayoutChecker(QWidget* window, QSet<QString> may_cut = {}) : window_(window), may_cut_(std::move(may_cut)) {}

    // Every problem found, one line each.
    QStringList problems() const {
        QStringList found;
        std::vector<std::pair<QWidget*, QRect>> texts;
        for (QWidget* widget : window_->findChildren<QWidget*>()) {
            // Widgets on a hidden page or scrolled out of sight have no meaningful place on
            // screen, so they are neither measured nor compared.
            if (!shown(widget)) continue;
            const QString name = describe(widget);
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
                // Recorded before the `may_cut_` test below, so that a label allowed to be cut is
                // still compared with its neighbours.
                texts.emplace_back(widget, visible_rect(widget));
                if (may_cut_.contains(attribute(widget))) continue;
                check_label(label, name, found);
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                if (button->text().isEmpty()) continue;
                texts.emplace_back(widget, visible_rect(widget));
                // A tool button (the round "i") is sized by the sheet: its text must fit the contents.
                const bool tool = qobject_cast<QToolButton*>(button) != nullptr;
                // A text 8 pixels wide asks for a tool button at least 12 wide; other buttons
                // answer with their own size hint.
                const QSize hint = tool ? QSize(button->fontMetrics().horizontalAdvance(button->text()) + 4,
                                                button->fontMetrics().height())
                                        : button->sizeHint();
                // The height may fall one pixel short, the width may not: for a hint of 80x24,
                // 80x23 passes while 79x24 and 80x22 are reported.
                if (button->width() < hint.width() || button->height() < hint.height() - 1) {
                    found << QStringLiteral("%1: button %2x%3 below its text's %4x%5")
                                 .arg(name)
                                 .arg(button->width())
                                 .arg(button->height())
                                 .arg(hint.width())
                                 .arg(hint.height());
                }
            } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
                check_tabs(bar, name, found);
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                if (!group->title().isEmpty()) {
                    // A title 100 pixels wide needs a group box of at least 134.
                    const int needed = group->fontMetrics().horizontalAdvance(group->title()) + 34;
                    if (group->width() < needed) {
                        found << QStringLiteral("%1: group title needs %2, has %3").arg(name).arg(needed).arg(group->width());
                    }
                }
            } else if (qobject_cast<QComboBox*>(widget) || qobject_cast<QLineEdit*>(widget)) {
                // Combos and line edits take part in the overlap pass alone; how their own text
                // fits is not measured.
                texts.emplace_back(widget, visible_rect(widget));
            }
            // Stands apart from the chain above, as a scroll area matches none of its kinds. One
            // pixel is let pass: with a viewport of 500, a page of 501 is fine and 502 is
            // reported.
            if (auto* area = qobject_cast<QScrollArea*>(widget)) {
                if (area->widget() && area->widget()->width() > area->viewport()->width() + 1) {
                    found << QStringLiteral("%1: page %2 wider than its viewport %3")
                                 .arg(name)
                                 .arg(area->widget()->width())
                                 .arg(area->viewport()->width());
                }
            }
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                QWidget* a = texts[i].first;
                QWidget* b = texts[j].first;
                // A child lies inside its parent, as the line edit of an editable combo does, so
                // such a pair would otherwise be reported as overlapping.
                if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
                const QRect overlap = texts[i].second.intersected(texts[j].second);
                // Touching edges are let pass: a 3x3 overlap is reported, a 40x2 one is not.
                // Rectangles that do not meet give an empty intersection and stop here too.
                if (overlap.width() > 2 && overlap.height() > 2) {
                    found << QStringLiteral("%1 overlaps %2 by %3x%4").arg(describe(a), describe(b)).arg(overlap.width()).arg(overlap.height());
                }
            }
        }
        return found;
    }

    // A widget without the property gives an empty string, for which `describe` puts the object
    // name.
    static QString attribute(const QWidget* widget) { return widget->property("vorlentaAttribute").toString(); }

private:
    bool shown(QWidget* widget) const {
        if (!widget->isVisibleTo(window_) || !widget->isVisible()) return false;
        // `isVisible` stays true for a widget clipped away by its parents; the empty region
        // catches that case.
        return !widget->visibleRegion().isEmpty();
    }

    // The part of the widget on screen, in window coordinates.
    QRect visible_rect(QWidget* widget) const {
        const QRect local = widget->visibleRegion().boundingRect();
        return QRect(widget->mapTo(window_, local.topLeft()), local.size());
    }

    // Gives for example QLabel[status]"Ready"; the quotes stay empty for kinds other than labels
    // and buttons.
    static QString describe(const QWidget* widget) {
        QString text;
        if (auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
        const QString name = attribute(widget);
        return QStringLiteral("%1[%2]\"%3\"")
            .arg(QString::fromLatin1(widget->metaObject()->className()), name.isEmpty() ? widget->objectName() : name,
                 text.left(40));
    }

    static void check_label(QLabel* label, const QString& name, QStringList& found) {
        const QRect contents = label->contentsRect();
        if (label->wordWrap()) {
            // Asks for the height at the present width; 41 needed in a height of 40 passes, 42
            // does not.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 1) {
                found << QStringLiteral("%1: wrapped text needs height %2 at width %3, has %4")
                             .arg(name)
                             .arg(needed)
                             .arg(label->width())
                             .arg(label->height());
            }
            return;
        }
        const QSize hint = label->sizeHint();
        // The hint takes in the label's margins, so it is compared with the whole widget;
        // `contents` is only printed.
        if (hint.width() > label->width() + 1 || hint.height() > label->height() + 1) {
            found << QStringLiteral("%1: line %2x%3 does not fit %4x%5 (contents %6x%7)")
                         .arg(name)
                         .arg(hint.width())
                         .arg(hint.height())
                         .arg(label->width())
                         .arg(label->height())
                         .arg(contents.width())
                         .arg(contents.height());
        }
    }

    // `tabSizeHint` is protected in QTabBar; the using declaration makes it callable from
    // `check_tabs`.
    struct TabBarAccess : QTabBar {
        using QTabBar::tabSizeHint;
    };

    static void check_tabs(QTabBar* bar, const QString& name, QStringList& found) {
        for (int i = 0; i < bar->count(); ++i) {
            const QSize hint = static_cast<TabBarAccess*>(bar)->tabSizeHint(i);
            const QRect rect = bar->tabRect(i);
            // A tab wide enough for its text is still reported when it runs past the right end of
            // the bar.
            if (rect.width() < hint.width() || rect.right() > bar->width()) {
                found << QStringLiteral("%1: tab \"%2\" %3 wide, needs %4").arg(name, bar->tabText(i)).arg(rect.width()).arg(hint.width());
            }
        }
    }

    QWidget* window_;
    QSet<QString> may_cut_;
};

}  // namespace vorlenta::testing
