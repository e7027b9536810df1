#include "gui/widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace vorlenta {

namespace {

constexpr const char* kGuardedProperty = "_vorlenta_wheel_guarded";

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && !widget->hasFocus()) {
                // Ignored and not handled here: the application passes it on to the parents, up to
                // the scroll area.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

bool inside_scroll_area(const QWidget* widget, const QWidget* root) {
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea*>(parent)) return true;
        if (parent == root) break;
    }
    return false;
}

}  // namespace

void guard_wheel_in_scrolled_panels(QWidget* root) {
    if (!root) return;
    // One filter for every guarded widget of the process; it holds no state and lives as long.
    static auto* const guard = new WheelGuard();
    QList<QWidget*> widgets;
    for (QComboBox* combo : root->findChildren<QComboBox*>()) widgets.append(combo);
    for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>()) widgets.append(spin);
    for (QWidget* widget : widgets) {
        if (widget->property(kGuardedProperty).toBool() || !inside_scroll_area(widget, root)) continue;
        widget->setProperty(kGuardedProperty, true);
        if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(guard);
    }
}

}  // namespace vorlenta
