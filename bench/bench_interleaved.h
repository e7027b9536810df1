#pragma once
// Timing of a measured piece of work beside its reference: alternating blocks, the median of each,
// and one printed line with the ratio and its limit.

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace vorlenta::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `a` and `b` in alternating blocks of `per_block` calls; returns the median microseconds per call.
// `settle`, when given, runs untimed before each block, so that what one side leaves pending (a posted
// relayout of a view, say, that the event loop would run between two calls) is not paid by the other.
inline std::pair<double, double> interleaved(int blocks, int per_block, const std::function<void()>& a,
                                             const std::function<void()>& b, const std::function<void()>& settle = {}) {
    std::vector<double> a_times;
    std::vector<double> b_times;
    QElapsedTimer timer;
    for (int block = 0; block < blocks; ++block) {
        for (auto [run, times] : {std::pair{&a, &a_times}, std::pair{&b, &b_times}}) {
            if (settle) settle();
            timer.start();
            for (int i = 0; i < per_block; ++i) (*run)();
            times->push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0 / per_block);
        }
    }
    return {median(a_times), median(b_times)};
}

inline void report(const char* what, double measured, const char* reference_name, double reference, double limit) {
    const double ratio = measured / reference;
    std::printf("%-44s %10.1f us   %-34s %10.1f us   ratio %.2f (limit %.1f) %s\n", what, measured, reference_name, reference,
                ratio, limit, ratio <= limit ? "ok" : "OVER");
}

}  // namespace vorlenta::bench
