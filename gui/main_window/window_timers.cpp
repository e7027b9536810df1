#include "gui/main_window/window_timers.h"

#include <QTimer>

namespace vorlenta {

namespace {

class QtWindowTimers final : public WindowTimers {
public:
    void single_shot(int ms, QObject* context, std::function<void()> step) override {
        QTimer::singleShot(ms, context, std::move(step));
    }
};

}  // namespace

std::shared_ptr<WindowTimers> qt_window_timers() {
    static const auto timers = std::make_shared<QtWindowTimers>();
    return timers;
}

}  // namespace vorlenta
