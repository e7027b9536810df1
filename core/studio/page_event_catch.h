#pragma once
// A one-shot catch of page events that a click is expected to cause (a download, a file chooser):
// each `listen` registers one listener that takes the next event; `last` runs the worker's event
// inbox and gives the last event caught; `release` removes the listeners (errors ignored), as does
// the destructor. A file-chooser listener turns the page's subscription on while it is registered.
//
// Worker thread only; with the context's inbox the listeners run on the worker thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/studio/studio_context.h"
#include "playwright/event_inbox.h"
#include "playwright/page.h"

namespace vorlenta::studio {

template <typename Event>
class PageEventCatch {
public:
    using Subscribe = playwright::ListenerId (playwright::Page::*)(std::function<void(const std::shared_ptr<Event>&)>);

    PageEventCatch(const StudioContext& context, PagePtr page, Subscribe subscribe)
        : context_(context), page_(std::move(page)), subscribe_(subscribe) {}
    ~PageEventCatch() { release(); }
    PageEventCatch(const PageEventCatch&) = delete;
    PageEventCatch& operator=(const PageEventCatch&) = delete;

    void listen() {
        auto fired = std::make_shared<std::atomic<bool>>(false);
        auto state = state_;
        auto take = [state, fired](const std::shared_ptr<Event>& event) {
            if (fired->exchange(true)) return;
            std::lock_guard lock(state->mutex);
            state->events.push_back(event);
        };
        if (context_.inbox)
            ids_.push_back(((*page_).*subscribe_)(context_.inbox->deliver<std::shared_ptr<Event>>(take)));
        else
            ids_.push_back(((*page_).*subscribe_)(take));
    }
    void release() {
        for (const playwright::ListenerId id : ids_) {
            try {
                page_->remove_listener(id);
            } catch (...) {
            }
        }
        ids_.clear();
    }
    std::shared_ptr<Event> last() const {
        context_.run_events();
        std::lock_guard lock(state_->mutex);
        return state_->events.empty() ? nullptr : state_->events.back();
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::shared_ptr<Event>> events;
    };
    const StudioContext& context_;
    PagePtr page_;
    Subscribe subscribe_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::vector<playwright::ListenerId> ids_;
};

}  // namespace vorlenta::studio
