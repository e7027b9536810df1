#pragma once
// Timing two pieces of work against each other in alternating blocks, and printing the ratio beside
// its limit.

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
inline std::pair<double, double> interleaved(int blocks, int per_block, const std::function<void()>& a,
                                             const std::function<void()>& b) {
    std::vector<double> a_times;
    std::vector<double> b_times;
    QElapsedTimer timer;
    for (int block = 0; block < blocks; ++block) {
        for (auto [run, times] : {std::pair{&a, &a_times}, std::pair{&b, &b_times}}) {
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
