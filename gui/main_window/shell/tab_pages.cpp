// The window's tab pages. A deferred page waits outside the window, unstyled and out of its layout,
// until the window has been shown; its tab holds an empty stand-in meanwhile, so the tab bar, the
// indices and every tab switch are the same as with the page in place.

#include <QVBoxLayout>

#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/shell/window_shell.h"
#include "gui/main_window/shell/shell_needs.h"
#include "gui/widgets/layout_helpers.h"
#include "gui/widgets/wheel_guard.h"

namespace vorlenta {

namespace {

bool takes_focus(const QWidget* widget) { return widget->focusPolicy() != Qt::NoFocus; }

// The next widget after this one in the window's focus chain that takes focus.
QWidget* next_taking_focus(QWidget* widget) {
    for (QWidget* next = widget->nextInFocusChain(); next != widget; next = next->nextInFocusChain()) {
        if (takes_focus(next)) return next;
    }
    return nullptr;
}

// A page placed late joins the window's focus chain at its end, behind the footer. Its widgets are
// moved, in their own order, to follow the focusable widgets ahead of its stand-in: where they stand
// when the page is placed with its tab.
void take_focus_chain_place(QWidget* stand_in, QWidget* page) {
    QWidget* previous = stand_in;
    while (!takes_focus(previous)) {
        previous = previous->previousInFocusChain();
        if (previous == stand_in) return;
    }
    QList<QWidget*> chunk;
    for (QWidget* widget = page; widget == page || page->isAncestorOf(widget); widget = widget->nextInFocusChain()) {
        if (takes_focus(widget)) chunk << widget;
    }
    for (QWidget* widget : chunk) {
        // A compound widget brings the children it hands focus to along.
        if (next_taking_focus(previous) != widget) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

}  // namespace

int WindowShell::add_tab_page(QWidget* page, const QString& label) {
    i18n::QTabWidget* tabs = ui.tabs;
    if (!services.options.defer_hidden_tab_pages || tabs->count() == 0) return tabs->addTab(page, label);
    auto* stand_in = new QWidget();
    laid_out<QVBoxLayout>(stand_in, {0, 0, 0, 0}, 0);
    deferred_tab_pages_.push_back({stand_in, page});
    return tabs->addTab(stand_in, label);
}

void WindowShell::attach_deferred_tab_pages() {
    std::vector<DeferredTabPage> pages;
    pages.swap(deferred_tab_pages_);
    for (DeferredTabPage& deferred : pages) {
        if (!deferred.stand_in) {
            delete deferred.page;
            continue;
        }
        deferred.stand_in->layout()->addWidget(deferred.page);
        take_focus_chain_place(deferred.stand_in, deferred.page);
        // Built before it had a place: its texts in the language of now.
        i18n::retranslate_tree(deferred.page);
    }
    // The page's lists and number fields now lie in the window's scrolled panels (those guarded
    // already are passed over).
    guard_wheel_in_scrolled_panels(parent_widget());
}

void WindowShell::window_shown() {
    if (!deferred_tab_pages_.empty()) services.post([this] { attach_deferred_tab_pages(); });
}

void WindowShell::show_tab_page(int index) {
    if (ui.tabs) ui.tabs->setCurrentIndex(index);
}

bool WindowShell::on_translation_tab() const { return ui.tabs && ui.tabs->currentIndex() == 1; }

}  // namespace vorlenta
