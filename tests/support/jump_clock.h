#pragma once
// The real clock, whose monotonic reading a test can move ahead at once: the code under test waits
// and sleeps for real (a browser starts in its own time), while a deadline minutes away is reached by
// a jump.

#include <atomic>

#include "core/base/clock.h"

namespace vorlenta::testing {

class JumpClock final : public Clock {
public:
    double monotonic() const override { return system_clock().monotonic() + offset_.load(); }
    QDateTime now_local() const override { return QDateTime::currentDateTime(); }
    QDateTime now_utc() const override { return QDateTime::currentDateTimeUtc(); }
    void sleep(double seconds) override { system_clock().sleep(seconds); }
    void jump(double seconds) {
        double current = offset_.load();
        while (!offset_.compare_exchange_weak(current, current + seconds)) {
        }
    }

private:
    std::atomic<double> offset_{0.0};
};

}  // namespace vorlenta::testing
