#pragma once
// A titled panel with a full-width, checkable header that folds its content away. The section fixes
// its own height in each state, so the splitters and layouts holding it can be sized exactly: a
// collapsed section is exactly its collapsed height; an expanded compact section exactly its natural
// height; an expanded section that is not compact is free.

#include <QFrame>
#include <QLayout>
#include <QString>
#include <QWidget>

#include "gui/i18n/i18n_widgets.h"

namespace vorlenta {

class CollapsibleSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int _WIDGET_MAX_HEIGHT = 16777215;

    struct Options {
        bool expanded = true;
        bool compact_expanded = false;
        QWidget* parent = nullptr;
    };

    // `title` is a Russian source text, shown in the interface language.
    explicit CollapsibleSection(const QString& title, Options options);
    explicit CollapsibleSection(const QString& title) : CollapsibleSection(title, Options{}) {}

    void setContentLayout(QLayout* layout);
    bool isExpanded() const;
    // Sets the header's check state; everything else follows from its toggled signal.
    void setExpanded(bool expanded);
    int collapsedHeight() const;
    int naturalExpandedHeight() const;
    // Re-applies the expanded limits of an expanded compact section; does nothing otherwise.
    void refreshExpandedHeightConstraint();

    i18n::QToolButton* header_button = nullptr;
    QFrame* content = nullptr;

Q_SIGNALS:
    // After every change between expanded (true) and collapsed (false); never at construction.
    void toggled(bool expanded);

private:
    void _apply_height_constraint(bool expanded);
    void _set_expanded(bool expanded);

    bool _compact_expanded = false;
};

}  // namespace vorlenta
