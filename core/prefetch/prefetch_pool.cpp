#include "core/prefetch/prefetch_pool.h"

#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "core/base/text_utils.h"
#include "core/diagnostics/diagnostics.h"
#include "core/diagnostics/thread_guard.h"
#include "core/translation/translation_engine.h"

namespace vorlenta::prefetch {

namespace {

constexpr double kWaitStepSeconds = 0.05;

std::chrono::duration<double> seconds(double value) { return std::chrono::duration<double>(value); }

// The unqualified type name of an exception, for errors that carry no message of their own.
QString error_kind(const std::type_info& type) {
    std::string name = type.name();
#if defined(__GNUG__)
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) name = demangled;
    std::free(demangled);
#endif
    const auto colon = name.rfind("::");
    if (colon != std::string::npos) name = name.substr(colon + 2);
    return name.empty() ? QStringLiteral("error") : QString::fromStdString(name);
}

// The outcome's error text: the error's message, or its kind when the message is empty, so that a
// failed job never reads as ok.
QString error_text(const std::exception& error) {
    QString message;
    if (const auto* stop = dynamic_cast<const PrefetchStop*>(&error)) {
        message = stop->message();
    } else if (const auto* translation = dynamic_cast<const TranslationError*>(&error)) {
        message = translation->message();
    } else {
        message = QString::fromUtf8(error.what());
    }
    return message.isEmpty() ? error_kind(typeid(error)) : message;
}

}  // namespace

// ---- StopEvent --------------------------------------------------------------------------------------

struct StopEvent::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool set = false;
};

StopEvent::StopEvent() : state_(std::make_shared<State>()) {}

bool StopEvent::is_set() const {
    std::lock_guard guard(state_->mutex);
    return state_->set;
}

void StopEvent::set() {
    {
        std::lock_guard guard(state_->mutex);
        state_->set = true;
    }
    state_->changed.notify_all();
}

bool StopEvent::wait(double timeout) const {
    std::unique_lock guard(state_->mutex);
    state_->changed.wait_for(guard, seconds(std::max(0.0, timeout)), [&] { return state_->set; });
    return state_->set;
}

// ---- the pool's shared state ---------------------------------------------------------------------------

struct BoundedPrefetchPool::State {
    using Item = std::optional<std::pair<QString, Json>>;  // empty: the stop marker

    PrefetchWorker worker;
    std::function<bool()> cancelled;
    Clock* clock = nullptr;
    StopEvent stop;
    std::atomic<bool> stop_requested{false};

    std::mutex queue_mutex;
    std::condition_variable queue_changed;
    std::deque<Item> queue;

    mutable std::mutex lock;  // guards accepted, outcomes and submitted
    mutable std::condition_variable finished;
    QSet<QString> accepted;
    QHash<QString, PrefetchOutcome> outcomes;
    int submitted = 0;

    struct Thread {
        QString name;
        std::thread::id id;
        bool running = true;
    };
    mutable std::mutex threads_mutex;
    std::condition_variable threads_changed;
    std::vector<Thread> threads;

    Item take() {
        std::unique_lock guard(queue_mutex);
        queue_changed.wait(guard, [&] { return !queue.empty(); });
        Item item = std::move(queue.front());
        queue.pop_front();
        return item;
    }

    void put(Item item) {
        {
            std::lock_guard guard(queue_mutex);
            queue.push_back(std::move(item));
        }
        queue_changed.notify_one();
    }

    std::optional<PrefetchOutcome> outcome_of(const QString& key) const {
        std::lock_guard guard(lock);
        const auto it = outcomes.constFind(key);
        if (it == outcomes.constEnd()) return std::nullopt;
        return *it;
    }

    void loop() {
        while (!stop.is_set()) {
            Item item = take();
            if (!item || stop.is_set()) break;
            auto& [key, payload] = *item;
            const double started = clock->monotonic();
            Json value;
            QString error;
            bool disabled = false;
            try {
                if (cancelled()) throw PrefetchCancelled(TRANSLATION_STOPPED_MESSAGE);
                value = worker(key, payload, stop);
            } catch (const PrefetchDisabled& failure) {
                value = nullptr;
                error = error_text(failure);
                disabled = true;
            } catch (const std::exception& failure) {
                value = nullptr;
                error = error_text(failure);
            } catch (...) {
                value = nullptr;
                error = QStringLiteral("unknown error");
            }
            PrefetchOutcome outcome{key, std::move(value), error, started, clock->monotonic()};
            {
                std::lock_guard guard(lock);
                outcomes.insert(key, std::move(outcome));
            }
            finished.notify_all();
            if (disabled) break;
        }
    }

    // A pool thread's body. It holds the state until it ends, whoever else has let it go.
    static void run(std::shared_ptr<State> state, std::size_t index, QString name) {
        // The log reads the thread's name from its QThread object.
        if (QThread* self = QThread::currentThread()) self->setObjectName(name);
        run_thread_body(name, [&] { state->loop(); });
        {
            std::lock_guard guard(state->threads_mutex);
            state->threads[index].running = false;
        }
        state->threads_changed.notify_all();
    }
};

// ---- BoundedPrefetchPool -------------------------------------------------------------------------------

BoundedPrefetchPool::BoundedPrefetchPool(PrefetchWorker worker, PrefetchPoolOptions options, Clock& clock)
    : state_(std::make_shared<State>()) {
    state_->worker = std::move(worker);
    state_->cancelled = options.cancelled ? std::move(options.cancelled) : [] { return false; };
    state_->clock = &clock;
    const int count = std::max(1, options.max_workers);
    {
        std::lock_guard guard(state_->threads_mutex);
        for (int n = 1; n <= count; ++n) {
            state_->threads.push_back({options.name_prefix + QLatin1Char('-') + QString::number(n), {}, true});
        }
        for (std::size_t index = 0; index < state_->threads.size(); ++index) {
            std::thread thread(&State::run, state_, index, state_->threads[index].name);
            state_->threads[index].id = thread.get_id();
            thread.detach();
        }
    }
}

BoundedPrefetchPool::~BoundedPrefetchPool() { stop(0.0); }

int BoundedPrefetchPool::submitted() const {
    std::lock_guard guard(state_->lock);
    return state_->submitted;
}

bool BoundedPrefetchPool::submit(const QString& key, Json payload) {
    const QString trimmed = strip(key);
    if (trimmed.isEmpty() || state_->stop.is_set()) return false;
    {
        std::lock_guard guard(state_->lock);
        if (state_->accepted.contains(trimmed)) return false;
        state_->accepted.insert(trimmed);
        ++state_->submitted;
    }
    state_->put(std::make_pair(trimmed, std::move(payload)));
    return true;
}

std::optional<PrefetchOutcome> BoundedPrefetchPool::poll(const QString& key) const { return state_->outcome_of(key); }

std::optional<PrefetchOutcome> BoundedPrefetchPool::wait(const QString& key, std::optional<double> timeout) const {
    State& state = *state_;
    {
        std::lock_guard guard(state.lock);
        const auto it = state.outcomes.constFind(key);
        if (it != state.outcomes.constEnd()) return *it;
        if (!state.accepted.contains(key)) return std::nullopt;
    }
    std::optional<double> deadline;
    if (timeout) deadline = state.clock->monotonic() + std::max(0.0, *timeout);
    while (!state.stop.is_set() && !state.cancelled()) {
        {
            std::unique_lock guard(state.lock);
            const bool done = state.finished.wait_for(guard, seconds(kWaitStepSeconds),
                                                      [&] { return state.outcomes.contains(key); });
            if (done) return state.outcomes.value(key);
        }
        if (deadline && state.clock->monotonic() >= *deadline) return std::nullopt;
    }
    return state.outcome_of(key);
}

bool BoundedPrefetchPool::withdraw(const QString& key) {
    std::lock_guard guard(state_->queue_mutex);
    std::deque<State::Item>& queue = state_->queue;
    const auto found = std::find_if(queue.begin(), queue.end(), [&](const State::Item& item) { return item && item->first == key; });
    if (found == queue.end()) return false;
    queue.erase(found);
    return true;
}

void BoundedPrefetchPool::stop(double join_timeout) {
    State& state = *state_;
    if (state.stop_requested.exchange(true)) return;
    state.stop.set();
    std::size_t count = 0;
    {
        std::lock_guard guard(state.threads_mutex);
        count = state.threads.size();
    }
    for (std::size_t n = 0; n < count; ++n) state.put(std::nullopt);

    // Thread ends are waited for in real time: a job stuck in a call must never hold `stop` longer.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              seconds(std::max(0.0, join_timeout)));
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock guard(state.threads_mutex);
    for (std::size_t index = 0; index < state.threads.size(); ++index) {
        if (state.threads[index].id == self) continue;
        state.threads_changed.wait_until(guard, deadline, [&] { return !state.threads[index].running; });
    }
}

QStringList BoundedPrefetchPool::thread_names() const {
    std::lock_guard guard(state_->threads_mutex);
    QStringList names;
    for (const State::Thread& thread : state_->threads) names.append(thread.name);
    return names;
}

}  // namespace vorlenta::prefetch
