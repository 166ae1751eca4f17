/*
 * Maps a harmonic order and a device class to a current limit in amperes, with NoLimit standing
 * for orders that have none. HarmonicLimit picks the class function and throws for an unknown
 * class. Classes B and D derive their limits from class A, while class C scales with the
 * fundamental current.
 */
#include "protocol/HarmonicLimits.h"
#include "protocol/EvaluationSettings.h"

#include <stdexcept>
#include <string>

namespace pelmatic::protocol {

namespace {

// Orders 2 to 13; the entries of 8, 10 and 12 are those of the even-order formula 1.84 / h.
constexpr double ClassALowOrders[12] = {
    1.08, 2.30, 0.43, 1.14, 0.30, 0.77, 1.84 / 8, 0.40, 1.84 / 10, 0.33, 1.84 / 12, 0.21,
};

bool IsOdd(int h)
{
    return h % 2 != 0;
}

} // namespace

double HarmonicLimitA(int h)
{
    if (h < 2 || h > 40)
        return NoLimit;
    if (h <= 13)
        return ClassALowOrders[h - 2];
    // Orders 14 to 40 get here: order 15 gives 2.25 / 15 = 0.15 A and order 20 gives 1.84 / 20 =
    // 0.092 A.
    return IsOdd(h) ? 2.25 / h : 1.84 / h;
}

double HarmonicLimitB(int h)
{
    // For an order without a limit this gives 1,500,000, which LimitApplies still reads as no
    // limit.
    return 1.5 * HarmonicLimitA(h);
}

double HarmonicLimitC(int h, double i1, double lambda)
{
    if (h < 2 || h > 40)
        return NoLimit;
    switch (h) {
    case 2:
        return 0.02 * i1;
    case 3:
        // The product is taken in this order; a different grouping rounds differently.
        return i1 * PowerFactorFraction(lambda) * 0.30;
    case 5:
        return 0.10 * i1;
    case 7:
        return 0.07 * i1;
    case 9:
        return 0.05 * i1;
    default:
        return IsOdd(h) ? 0.03 * i1 : NoLimit;
    }
}

double HarmonicLimitD(int h)
{
    return IsOdd(h) ? HarmonicLimitA(h) : NoLimit;
}

double HarmonicLimit(int deviceClass, int h, double i1, double lambda)
{
    switch (deviceClass) {
    case DeviceClassA:
        return HarmonicLimitA(h);
    case DeviceClassB:
        return HarmonicLimitB(h);
    case DeviceClassC:
        return HarmonicLimitC(h, i1, lambda);
    case DeviceClassD:
        return HarmonicLimitD(h);
    default:
        throw std::invalid_argument("unknown device class " + std::to_string(deviceClass));
    }
}

} // namespace pelmatic::protocol
