#pragma once
// Fast time that a test can also move on at once, to make one step slow or let minutes pass between
// two commands; its wall-clock time moves with it, and `on_sleep` may act after every sleep (on the
// thread that sleeps).

#include <QDateTime>

#include <atomic>
#include <cmath>
#include <functional>

#include "tests/support/studio_reader_rig.h"

namespace vorlenta::testing {

class SteppedClock final : public Clock {
public:
    explicit SteppedClock(double factor) : inner_(factor), start_(inner_.monotonic()), start_utc_(QDateTime::currentDateTimeUtc()) {}
    double monotonic() const override { return inner_.monotonic() + offset_.load(); }
    QDateTime now_local() const override { return now_utc().toLocalTime(); }
    QDateTime now_utc() const override { return start_utc_.addMSecs(std::llround((monotonic() - start_) * 1000.0)); }
    void sleep(double seconds) override {
        inner_.sleep(seconds);
        if (on_sleep) on_sleep();
    }
    void advance(double seconds) {
        double current = offset_.load();
        while (!offset_.compare_exchange_weak(current, current + seconds)) {
        }
    }
    std::function<void()> on_sleep;

private:
    FastClock inner_;
    double start_;
    QDateTime start_utc_;
    std::atomic<double> offset_{0.0};
};

}  // namespace vorlenta::testing
