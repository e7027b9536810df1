#pragma once
// A random source that always gives the same value, for waits with jitter.

#include "core/base/clock.h"

namespace vorlenta::testing {

class FixedRandom final : public RandomSource {
public:
    explicit FixedRandom(double value = 0.5) : value(value) {}
    double uniform() override { return value; }
    double value;
};

}  // namespace vorlenta::testing
