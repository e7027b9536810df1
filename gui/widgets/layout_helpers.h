#pragma once
// The steps nearly every stretch of the window's build repeats: a layout with its margins and
// spacing, a frame named for the style sheet, a wrapped note in the muted style.

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMargins>
#include <QStyle>
#include <QHeaderView>
#include <QProgressBar>
#include <QScrollArea>
#include <QTableWidget>

#include <algorithm>

#include "gui/i18n/i18n_widgets.h"

namespace vorlenta {

// A new layout of `Layout` on `owner` (none: to be added to another layout) with these margins and,
// when given, this spacing.
template <typename Layout>
Layout* laid_out(QWidget* owner, const QMargins& margins, int spacing = -1) {
    auto* layout = owner ? new Layout(owner) : new Layout();
    layout->setContentsMargins(margins);
    if (spacing >= 0) layout->setSpacing(spacing);
    return layout;
}

// Gives `widget` this style sheet unless it has it already: Qt parses the sheet and polishes the
// widget again on every call, also for the same text, and the refreshes set it on every pass.
inline void restyle(QWidget* widget, const QString& style) {
    if (widget->styleSheet() != style) widget->setStyleSheet(style);
}

// Polishes `widget` again, so that the style sheet's rules follow a changed property or object name.
inline void repolish(QWidget* widget) {
    if (!widget) return;
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    widget->update();
}

// Scrolls the nearest scroll area around `widget` so that `widget` is in sight with these margins;
// nothing when no scroll area holds it.
inline void bring_into_view(QWidget* widget, int x_margin, int y_margin) {
    if (!widget) return;
    for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(above)) {
            scroll->ensureWidgetVisible(widget, x_margin, y_margin);
            return;
        }
    }
}

// Lets `table`'s columns fit their contents and `stretch_column` take the rest of the width, with
// alternating rows and no grid.
inline void make_table_responsive(QTableWidget* table, int stretch_column = 1) {
    QHeaderView* header = table->horizontalHeader();
    header->setStretchLastSection(false);
    for (int column = 0; column < table->columnCount(); ++column) {
        header->setSectionResizeMode(column, column == stretch_column ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
    table->setAlternatingRowColors(true);
    table->setShowGrid(false);
}

// A new frame on `parent` whose object name selects its rules in the window's style sheet.
inline QFrame* named_frame(QWidget* parent, const char* object_name) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(object_name));
    return frame;
}

// The grid of one card of the translation page's extras: four columns, the third stretching.
inline QGridLayout* card_grid(QFrame* card) {
    auto* layout = laid_out<QGridLayout>(card, {12, 9, 12, 9});
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(5);
    layout->setColumnStretch(2, 1);
    return layout;
}

// Wraps `label` and gives it the muted style and the text format; returns it.
inline QLabel* muted_note(QLabel* label, Qt::TextFormat format = Qt::AutoText) {
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("Muted"));
    label->setTextFormat(format);
    return label;
}

// An indeterminate busy bar exactly 8 pixels high. The window's sheet gives every progress bar a
// minimum height of 17 pixels, which would override a fixed height set in code; here the content is
// 6 pixels inside the sheet's 1-pixel border.
inline void set_thin_busy_bar(QProgressBar* bar) {
    bar->setFixedHeight(8);
    bar->setStyleSheet(QStringLiteral("QProgressBar { min-height: 6px; max-height: 6px; }"));
}

// A computed text shown as it is; remembered as the label's source, so a language switch before the
// next recomputation does not bring back an older text. Nothing without a label.
inline void show_computed(QLabel* label, const QString& text) {
    if (!label) return;
    label->setText(text);
    i18n::_remember(label, i18n::KEY_TEXT, text);
}

// A progress bar of a run's steps: `done` of `total_steps`, or busy (no range) before the first step.
inline void apply_footer_progress(QProgressBar* bar, int total_steps, int done) {
    if (!bar) return;
    if (total_steps > 0 && done > 0) {
        bar->setRange(0, std::max(total_steps, 1));
        bar->setValue(std::min(done, total_steps));
    } else {
        bar->setRange(0, 0);
    }
}

}  // namespace vorlenta
