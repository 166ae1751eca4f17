// Ranked values against a full sort, on the shapes an instantaneous flicker sensation takes: spread over
// many octaves, nearly constant, all equal, zeros, and values far below the greatest.

#include "protocol/OrderStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace pelmatic::protocol {
namespace {

TEST(OrderStatistics, RankedValuesAreThoseOfTheSortedValues)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto make = [&](auto value) {
        std::vector<double> v(20000);
        for (double& x : v)
            x = value();
        return v;
    };
    struct Case {
        const char* name;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"uniform", make([&] { return unit(random); })},
        {"forty octaves", make([&] { return std::exp2(-40.0 * unit(random)); })},
        {"within 3 %", make([&] { return 1.0 + 0.03 * unit(random); })},
        {"all equal", make([] { return 0.25; })},
        {"zeros and ones", make([&] { return unit(random) < 0.7 ? 0.0 : 1.0; })},
        {"far below the greatest", make([&] { return unit(random) < 0.001 ? 1e300 : 1e-300 * unit(random); })},
        {"negative zeros", make([&] { return unit(random) < 0.5 ? -0.0 : unit(random); })},
        // A filter's output of a signal that is never negative may still dip a few ulps below zero.
        {"tiny negatives", make([&] { return unit(random) < 0.3 ? -1e-18 * unit(random) : unit(random); })},
        {"all negative", make([&] { return -unit(random); })},
    };
    for (const Case& c : cases) {
        std::vector<double> sorted = c.values;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::size_t> ranks{0, 1, 2, 999, 1000, 10000, 10000, 10001, 15999, 19998, 19999};
        std::vector<double> values = c.values;
        const std::vector<double> ranked = RankedValues(values, ranks);
        for (std::size_t i = 0; i < ranks.size(); ++i)
            EXPECT_EQ(ranked[i], sorted[ranks[i]]) << c.name << ", rank " << ranks[i];
    }
}

} // namespace
} // namespace pelmatic::protocol
