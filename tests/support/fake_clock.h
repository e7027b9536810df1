/*
 * Derives monotonic and calendar time from one atomic count of elapsed seconds, so both move
 * together. sleep() records the requested length, advances that count and returns at once, so code
 * that waits on this clock runs without real delay.
 */
#pragma once
// A clock that advances only when told to (or when code sleeps on it).

#include <atomic>
#include <mutex>
#include <vector>

#include "core/base/clock.h"

namespace vorlenta::testing {

class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::UTC))
        : start_(std::move(start)) {}
    double monotonic() const override { return elapsed_.load(); }
    QDateTime now_local() const override { return now_utc().toLocalTime(); }
    QDateTime now_utc() const override {
        return start_.addMSecs(static_cast<qint64>(elapsed_.load() * 1000.0));
    }
    void sleep(double seconds) override {
        {
            std::lock_guard lock(mutex_);
            sleeps_.push_back(seconds);
        }
        advance(seconds);
    }
    void advance(double seconds) {
        double current = elapsed_.load();
        // A failed exchange reloads `current`, so concurrent advances add up instead of
        // overwriting one another. A negative step adds 0, which keeps the time from running back.
        while (!elapsed_.compare_exchange_weak(current, current + (seconds > 0 ? seconds : 0))) {
        }
    }
    std::vector<double> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    QDateTime start_;
    std::atomic<double> elapsed_{0.0};
    mutable std::mutex mutex_;
    std::vector<double> sleeps_;
};

}  // namespace vorlenta::testing
