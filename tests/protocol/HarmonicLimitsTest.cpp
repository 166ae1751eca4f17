/*
 * Pins down the harmonic current limits of device classes A to D and the rule that tells a real
 * limit from none. A table checks HarmonicLimit for chosen class and order pairs, and a bit-exact
 * check fixes the order of multiplication in class C. A sweep then ties HarmonicLimit to the four
 * per-class functions, so the table's figures hold for them too. Orders without a limit give the
 * large number NoLimit rather than an error, and LimitApplies has to recognise it.
 */
#include "protocol/EvaluationSettings.h"
#include "protocol/HarmonicLimits.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace pelmatic::protocol {
namespace {

// One call of HarmonicLimit and its result in amperes. Only the class C rows give i1 and lambda
// real values; the other classes' limits are fixed per order, so those rows pass 0.
struct LimitCase {
    int deviceClass;
    int h;
    double i1;
    double lambda;
    double expected;
};

TEST(HarmonicLimit, GivesTheLimitOfTheStandardForEachClass)
{
    // Class B is 1.5 times class A even where there is no limit, so its result there is 1.5 *
    // NoLimit. Comparing a limit with NoLimit for equality would miss it, which is why
    // LimitApplies works with a threshold.
    const LimitCase cases[] = {
        {DeviceClassA, 2, 0, 0, 1.08},
        {DeviceClassA, 3, 0, 0, 2.30},
        {DeviceClassA, 4, 0, 0, 0.43},
        {DeviceClassA, 5, 0, 0, 1.14},
        {DeviceClassA, 6, 0, 0, 0.30},
        {DeviceClassA, 7, 0, 0, 0.77},
        {DeviceClassA, 8, 0, 0, 0.23},
        {DeviceClassA, 9, 0, 0, 0.40},
        {DeviceClassA, 10, 0, 0, 1.84 / 10},
        {DeviceClassA, 11, 0, 0, 0.33},
        {DeviceClassA, 12, 0, 0, 1.84 / 12},
        {DeviceClassA, 13, 0, 0, 0.21},
        {DeviceClassA, 14, 0, 0, 1.84 / 14},
        {DeviceClassA, 15, 0, 0, 0.15},
        {DeviceClassA, 21, 0, 0, 2.25 / 21},
        {DeviceClassA, 39, 0, 0, 2.25 / 39},
        {DeviceClassA, 40, 0, 0, 1.84 / 40},
        {DeviceClassA, 1, 0, 0, NoLimit},
        {DeviceClassA, 41, 0, 0, NoLimit},
        {DeviceClassA, 0, 0, 0, NoLimit},
        {DeviceClassA, -3, 0, 0, NoLimit},
        {DeviceClassB, 2, 0, 0, 1.5 * 1.08},
        {DeviceClassB, 15, 0, 0, 1.5 * 0.15},
        {DeviceClassB, 40, 0, 0, 1.5 * (1.84 / 40)},
        {DeviceClassB, 1, 0, 0, 1.5 * NoLimit},
        {DeviceClassB, 41, 0, 0, 1.5 * NoLimit},
        {DeviceClassC, 2, 10.0, 0.9, 0.2},
        {DeviceClassC, 3, 10.0, 0.9, 2.7},
        {DeviceClassC, 5, 10.0, 0.9, 1.0},
        {DeviceClassC, 7, 10.0, 0.9, 0.7},
        {DeviceClassC, 9, 10.0, 0.9, 0.5},
        {DeviceClassC, 11, 10.0, 0.9, 0.3},
        {DeviceClassC, 39, 10.0, 0.9, 0.3},
        {DeviceClassC, 4, 10.0, 0.9, NoLimit},
        {DeviceClassC, 6, 10.0, 0.9, NoLimit},
        {DeviceClassC, 40, 10.0, 0.9, NoLimit},
        {DeviceClassC, 1, 10.0, 0.9, NoLimit},
        {DeviceClassC, 41, 10.0, 0.9, NoLimit},
        {DeviceClassC, 3, 10.0, 0.0, 0.0},
        // A power factor above 1 is a percentage, as the dialog's 0..100 allows: 95 is 0.95.
        {DeviceClassC, 3, 10.0, 95.0, 10.0 * 0.95 * 0.30},
        {DeviceClassC, 3, 10.0, 100.0, 10.0 * 1.0 * 0.30},
        {DeviceClassC, 3, 10.0, 1.0, 10.0 * 1.0 * 0.30},
        {DeviceClassC, 3, 10.0, 1.5, 10.0 * 0.015 * 0.30},
        {DeviceClassC, 2, 0.0, 0.9, 0.0},
        {DeviceClassC, 3, 0.0, 0.9, 0.0},
        {DeviceClassC, 15, 0.0, 0.9, 0.0},
        {DeviceClassD, 2, 0, 0, NoLimit},
        {DeviceClassD, 3, 0, 0, 2.30},
        {DeviceClassD, 13, 0, 0, 0.21},
        {DeviceClassD, 21, 0, 0, 2.25 / 21},
        {DeviceClassD, 40, 0, 0, NoLimit},
        {DeviceClassD, 1, 0, 0, NoLimit},
        {DeviceClassD, 41, 0, 0, NoLimit},
    };
    // The letter in the message is picked by using the class as an index, so the class constants
    // have to stay 0 to 3.
    for (const LimitCase& c : cases)
        EXPECT_DOUBLE_EQ(HarmonicLimit(c.deviceClass, c.h, c.i1, c.lambda), c.expected)
            << "class " << "ABCD"[c.deviceClass] << " order " << c.h;
}

// EXPECT_EQ compares bit for bit, because EXPECT_DOUBLE_EQ, used in the table, accepts a
// difference of 4 units in the last place and would let a regrouped product through.
TEST(HarmonicLimitC, TakesTheThirdOrderProductInTheOrderI1LambdaFactor)
{
    // (7.3 x 0.7) x 0.30; the other groupings round to 0x1.8872b020c49bap+0, one unit above.
    EXPECT_EQ(HarmonicLimitC(3, 7.3, 0.7), 0x1.8872b020c49b9p+0);
    EXPECT_EQ(HarmonicLimitC(3, 3.3, 0.99), 0x1.f5cfaacd9e83ep-1);
}

TEST(HarmonicLimit, EveryOrderOfEveryClassMatchesItsOwnFunction)
{
    // The range runs past both ends of the limited orders 2 to 40. Order 2 of class C depends on
    // I1 alone, 0.02 x 5.0 = 0.1, so swapped I1 and lambda arguments would show there.
    for (int h = -1; h <= 42; ++h) {
        EXPECT_EQ(HarmonicLimit(DeviceClassA, h, 5.0, 0.8), HarmonicLimitA(h)) << h;
        EXPECT_EQ(HarmonicLimit(DeviceClassB, h, 5.0, 0.8), HarmonicLimitB(h)) << h;
        EXPECT_EQ(HarmonicLimit(DeviceClassC, h, 5.0, 0.8), HarmonicLimitC(h, 5.0, 0.8)) << h;
        EXPECT_EQ(HarmonicLimit(DeviceClassD, h, 5.0, 0.8), HarmonicLimitD(h)) << h;
    }
}

TEST(HarmonicLimit, RejectsAClassOutsideAToD)
{
    // 4 and -1 are the nearest values outside the valid classes; the other arguments are ordinary,
    // so the class alone causes the exception.
    EXPECT_THROW(HarmonicLimit(4, 3, 1.0, 1.0), std::invalid_argument);
    EXPECT_THROW(HarmonicLimit(-1, 3, 1.0, 1.0), std::invalid_argument);
}

TEST(LimitApplies, CountsTheThresholdAndNotANumberAsNoLimit)
{
    // Zero is a real limit, the one class C gets from a power factor of 0. The threshold itself
    // already counts as no limit.
    EXPECT_TRUE(LimitApplies(0.0));
    EXPECT_TRUE(LimitApplies(998999.99));
    EXPECT_FALSE(LimitApplies(NoLimitThreshold));
    EXPECT_FALSE(LimitApplies(NoLimit));
    EXPECT_FALSE(LimitApplies(HarmonicLimitB(41)));
    EXPECT_FALSE(LimitApplies(std::numeric_limits<double>::quiet_NaN()));
}

} // namespace
} // namespace pelmatic::protocol
