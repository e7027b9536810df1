// The caption run's timing summary: the median and the 90th percentile of the languages' times,
// never a 90th percentile below the median, whatever the number of samples.

#include <gtest/gtest.h>

#include <vector>

#include "core/runs/captions/caption_run.h"

namespace vorlenta::testing {
namespace {

TEST(CaptionPerfSummary, TheNinetiethPercentileIsNeverBelowTheMedian) {
    struct Case {
        std::vector<double> samples;
        double median;
        double p90;
    };
    const Case cases[] = {
        {{}, 0.0, 0.0},
        {{4.0}, 4.0, 4.0},
        {{9.0, 3.0}, 9.0, 9.0},
        {{3.0, 1.0, 2.0}, 2.0, 2.0},
        {{5.0, 1.0, 4.0, 2.0, 3.0, 10.0, 9.0, 8.0, 7.0, 6.0}, 6.0, 9.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.samples));
        const auto [median, p90] = captions::caption_perf_median_p90(c.samples);
        EXPECT_DOUBLE_EQ(median, c.median);
        EXPECT_DOUBLE_EQ(p90, c.p90);
        EXPECT_LE(median, p90);
    }
}

}  // namespace
}  // namespace vorlenta::testing
