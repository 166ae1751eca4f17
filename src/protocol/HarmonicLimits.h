#ifndef PELMATIC_PROTOCOL_HARMONICLIMITS_H
#define PELMATIC_PROTOCOL_HARMONICLIMITS_H

namespace pelmatic::protocol {

/// The limit returned where the standard sets none for an order (or the order is outside 2..40).
inline constexpr double NoLimit = 1000000.0;
/// A limit at or above this value (or one that is not a number) counts as no limit.
inline constexpr double NoLimitThreshold = 999999.0;

/// Returns the class A limit of order `h` in amperes (NoLimit outside 2..40).
double HarmonicLimitA(int h);

/// Returns 1.5 times the class A limit of order `h`, for every order (so 1.5 * NoLimit outside 2..40).
double HarmonicLimitB(int h);

/// Returns the class C limit of order `h` in amperes for the fundamental current `i1` (A) and the
/// power factor `lambda` (a value above 1 is a percentage: 95 is taken as 0.95); NoLimit for even
/// orders from 4 and for orders outside 2..40.
double HarmonicLimitC(int h, double i1, double lambda);

/// Returns the class D limit of order `h`: the class A limit for odd orders, NoLimit for even ones.
double HarmonicLimitD(int h);

/// Returns the limit of order `h` for a device class (0..3 = A..D); `i1` and `lambda` enter class C only.
/// Throws std::invalid_argument for any other class.
double HarmonicLimit(int deviceClass, int h, double i1, double lambda);

/// Returns true when a limit is a real one: below NoLimitThreshold (false for a limit that is not a number).
constexpr bool LimitApplies(double limit)
{
    return limit < NoLimitThreshold;
}

} // namespace pelmatic::protocol

#endif
