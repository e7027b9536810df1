#pragma once
// The window's timer seam advanced by hand: steps wait until the test moves the time past their due
// moment, then run in due order (ties in the order they were scheduled). Zero-delay posts run on the
// event loop as Qt's would, unless `hold_posts` keeps them for `advance` too.

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include "gui/main_window/window_timers.h"

namespace vorlenta::testing {

class ManualTimers final : public WindowTimers {
public:
    struct Pending {
        int due_ms;
        int delay_ms;
        long order;
        QPointer<QObject> context;
        std::function<void()> step;
    };

    void single_shot(int ms, QObject* context, std::function<void()> step) override {
        if (ms == 0 && !hold_posts) {
            ++posts_;
            QTimer::singleShot(0, context, std::move(step));
            return;
        }
        pending_.push_back({now_ms_ + ms, ms, next_order_++, context, std::move(step)});
    }

    // Moves the time on by `ms`, running every step that falls due on the way (also those scheduled
    // by the steps themselves).
    void advance(int ms) {
        const int until = now_ms_ + ms;
        for (;;) {
            auto next = std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
                return a.due_ms != b.due_ms ? a.due_ms < b.due_ms : a.order < b.order;
            });
            if (next == pending_.end() || next->due_ms > until) break;
            Pending step = std::move(*next);
            pending_.erase(next);
            now_ms_ = std::max(now_ms_, step.due_ms);
            if (step.context) step.step();
        }
        now_ms_ = until;
    }

    // The delays of the steps still waiting, in the order they were scheduled.
    std::vector<int> pending_delays() const {
        std::vector<int> out;
        for (const Pending& p : pending_) out.push_back(p.delay_ms);
        return out;
    }
    std::size_t pending_count() const { return pending_.size(); }
    int now_ms() const { return now_ms_; }
    // How many zero-delay posts went to the event loop.
    int posts() const { return posts_; }

    bool hold_posts = false;

private:
    std::vector<Pending> pending_;
    int now_ms_ = 0;
    long next_order_ = 0;
    int posts_ = 0;
};

}  // namespace vorlenta::testing
