// The flickermeter on per-period rms values synthesised from modulated 50 Hz voltages: the standard's
// test points (rectangular changes for Pst, sinusoidal fluctuations for Pinst,max), the alias band and
// the records it refuses.

#include "protocol/Flickermeter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>
#include <random>

namespace pelmatic::protocol {
namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Period = 0.02;
constexpr std::size_t RecordValues = 9000;

// Gauss-Legendre nodes and weights on [-1, 1], 8 points.
constexpr std::array<double, 4> Nodes{0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr std::array<double, 4> Weights{0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

// The integral of g over [a, b] (g smooth there), in four pieces.
double Integral(const std::function<double(double)>& g, double a, double b)
{
    double sum = 0.0;
    const double step = (b - a) / 4.0;
    for (int piece = 0; piece < 4; ++piece) {
        const double mid = a + (piece + 0.5) * step;
        const double half = step / 2.0;
        for (std::size_t i = 0; i < Nodes.size(); ++i)
            sum += Weights[i] * half * (g(mid - half * Nodes[i]) + g(mid + half * Nodes[i]));
    }
    return sum;
}

// The rms of each whole period (zero crossing to zero crossing) of sqrt(2) 230 V x envelope(t) x
// sin(2 pi 50 t); the envelope is smooth between the sorted times in `breaks`.
std::vector<double> PeriodRms(const std::function<double(double)>& envelope, const std::vector<double>& breaks = {})
{
    const auto squared = [&](double t) {
        const double u = std::sqrt(2.0) * 230.0 * envelope(t) * std::sin(2.0 * Pi * 50.0 * t);
        return u * u;
    };
    std::vector<double> rms(RecordValues);
    std::size_t next = 0;
    for (std::size_t k = 0; k < RecordValues; ++k) {
        const double begin = static_cast<double>(k) * Period;
        const double end = static_cast<double>(k + 1) * Period;
        double sum = 0.0;
        double from = begin;
        while (next < breaks.size() && breaks[next] < end) {
            if (breaks[next] > from) {
                sum += Integral(squared, from, breaks[next]);
                from = breaks[next];
            }
            ++next;
        }
        sum += Integral(squared, from, end);
        rms[k] = std::sqrt(sum / Period);
    }
    return rms;
}

// Rectangular changes of dv % (peak to peak) at `cpm` changes a minute, centred in the record: a change
// every 60 / cpm s, the first half an interval in, the high level first.
std::vector<double> Rectangular(double cpm, double dv)
{
    const double interval = 60.0 / cpm;
    std::vector<double> breaks;
    for (double t = interval / 2.0; t < RecordValues * Period; t += interval)
        breaks.push_back(t);
    const auto envelope = [&](double t) {
        const auto changes = static_cast<long>(std::floor(t / interval + 0.5));
        return 1.0 + (changes % 2 == 0 ? 1.0 : -1.0) * dv / 200.0;
    };
    return PeriodRms(envelope, breaks);
}

std::vector<double> Sinusoidal(double hz, double dv)
{
    return PeriodRms([&](double t) { return 1.0 + dv / 200.0 * std::sin(2.0 * Pi * hz * t); });
}

// Pst, or Pinst,max, as measured by this method, against the figures of an independent implementation
// of the same method (its low and high end), within 0.02.
struct TestPoint {
    double Rate; // changes a minute, or Hz
    double Dv;   // % giving Pst = 1 (Pinst,max = 1) on a full flickermeter
    double Low;
    double High;
};

TEST(Flickermeter, RectangularChangesGivePstOfTheIndependentImplementation)
{
    // Pst = 1 on a full flickermeter (IEC 61000-4-15 ed.2, 230 V / 50 Hz). At 1 and 2 changes a minute
    // every change falls on a period boundary, where undoing the window's response overshoots.
    const std::array<TestPoint, 6> points{{{1, 2.715, 1.06, 1.07},
                                           {2, 2.191, 1.06, 1.07},
                                           {7, 1.450, 1.015, 1.015},
                                           {39, 0.894, 1.013, 1.013},
                                           {110, 0.722, 1.015, 1.015},
                                           {1620, 0.407, 1.048, 1.048}}};
    for (const TestPoint& p : points) {
        const FlickerMeasurement m = MeasureFlicker(Rectangular(p.Rate, p.Dv));
        ASSERT_TRUE(m.Determined) << p.Rate << " cpm: " << m.Reason;
        EXPECT_GE(m.Pst, p.Low - 0.02) << p.Rate << " cpm";
        EXPECT_LE(m.Pst, p.High + 0.02) << p.Rate << " cpm";
        EXPECT_EQ(m.Seconds, 180.0);
    }
}

TEST(Flickermeter, SinusoidalFluctuationsGivePinstMaxOfTheIndependentImplementation)
{
    // Pinst,max = 1 on a full flickermeter; the maximum is over the whole record, the fluctuation
    // switched on at its start. At 0.5 Hz that switch-on dominates and depends on the details of the
    // start: the independent figure is +3.7 %, a full flickermeter on the same waveform started on the
    // steady supply reads +0.9 %, the figure used here (in steady state both read +0.04 %).
    const std::array<TestPoint, 8> points{{{0.5, 2.325, 1.009, 1.009},
                                           {1, 1.397, 1.003, 1.003},
                                           {2, 0.879, 1.002, 1.002},
                                           {5, 0.396, 1.008, 1.008},
                                           {8.8, 0.250, 1.016, 1.016},
                                           {10, 0.261, 1.022, 1.022},
                                           {15, 0.438, 1.046, 1.046},
                                           {20, 0.704, 1.087, 1.087}}};
    for (const TestPoint& p : points) {
        const FlickerMeasurement m = MeasureFlicker(Sinusoidal(p.Rate, p.Dv));
        EXPECT_GE(m.PinstMax, p.Low - 0.02) << p.Rate << " Hz";
        EXPECT_LE(m.PinstMax, p.High + 0.02) << p.Rate << " Hz";
    }
}

// Sums two records' deviations from 230 V.
std::vector<double> Plus(std::vector<double> a, const std::vector<double>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] += b[i] - 230.0;
    return a;
}

TEST(Flickermeter, PstIsWithheldWhenMuchOfTheFluctuationLiesAbove20Hz)
{
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0.0, 0.3);
    std::vector<double> noisy(RecordValues);
    for (double& v : noisy)
        v = 230.0 + noise(random);
    struct Case {
        const char* Name;
        std::vector<double> Values;
        bool Withheld;
    };
    const std::vector<Case> cases{
        {"23 Hz, 0.9 %", Sinusoidal(23, 0.9), true},
        {"20 Hz, 0.704 %", Sinusoidal(20, 0.704), true},
        {"23 Hz, 0.3 % (the band alone Pinst 0.12)", Sinusoidal(23, 0.3), true},
        {"23 Hz, 0.09 % (the band alone Pinst 0.01: too little to matter)", Sinusoidal(23, 0.09), false},
        {"8.8 Hz, 0.25 % with 23 Hz, 0.3 % (a tenth of the power)", Plus(Sinusoidal(8.8, 0.25), Sinusoidal(23, 0.3)), false},
        {"8.8 Hz, 0.25 %", Sinusoidal(8.8, 0.25), false},
        {"18 Hz, 0.7 %", Sinusoidal(18, 0.7), false},
        {"19.5 Hz, 0.7 %", Sinusoidal(19.5, 0.7), false},
        {"noise 0.3 V (8 % of the power above 20 Hz)", noisy, false},
    };
    for (const Case& c : cases) {
        const FlickerMeasurement m = MeasureFlicker(c.Values);
        EXPECT_EQ(m.Determined, !c.Withheld) << c.Name << ": share " << m.AliasBandShare << ", Pinst "
                                             << m.AliasBandPinst;
        EXPECT_TRUE(m.Measured) << c.Name;
        if (c.Withheld) {
            EXPECT_EQ(m.Pst, 0.0) << c.Name;
            EXPECT_NE(m.Reason.find("выше 20\u00A0Гц"), std::string::npos) << c.Name;
            EXPECT_GT(m.PinstMax, 0.0) << c.Name;
        } else {
            EXPECT_GT(m.Pst, 0.05) << c.Name;
            EXPECT_EQ(m.Reason, "") << c.Name;
        }
    }
}

// A record of `count` values at 230 V stepping down by `percent` after the first `at` values.
std::vector<double> Step(std::size_t count, std::size_t at, double percent)
{
    std::vector<double> v(count, 230.0);
    for (std::size_t k = at; k < count; ++k)
        v[k] = 230.0 * (1.0 - percent / 100.0);
    return v;
}

// The change of r = (V / mean)^2 across a step of `percent` after a third of the record.
double SquaredStep(double percent)
{
    const double low = 1.0 - percent / 100.0;
    const double mean = (1.0 + 2.0 * low) / 3.0;
    return (1.0 - low * low) / (mean * mean);
}

TEST(Flickermeter, PstGrowsInProportionToTheChangesAndIsZeroWithoutThem)
{
    const FlickerMeasurement flat = MeasureFlicker(std::vector<double>(RecordValues, 230.0));
    ASSERT_TRUE(flat.Determined);
    EXPECT_EQ(flat.Pst, 0.0);
    EXPECT_EQ(flat.PinstMax, 0.0);
    const FlickerMeasurement one = MeasureFlicker(Step(RecordValues, 3000, 3.0));
    const FlickerMeasurement two = MeasureFlicker(Step(RecordValues, 3000, 6.0));
    ASSERT_TRUE(one.Determined && two.Determined);
    EXPECT_NEAR(two.Pst / one.Pst, SquaredStep(6.0) / SquaredStep(3.0), 1e-3);
    // One step in a record otherwise quiet: the longer the record, the lower Pst, so 180 s bounds
    // the 10-minute value from above.
    const FlickerMeasurement tenMinutes = MeasureFlicker(Step(FlickerMaxValues, 3000, 3.0));
    ASSERT_TRUE(tenMinutes.Determined);
    EXPECT_LT(tenMinutes.Pst, 0.6 * one.Pst);
}

TEST(Flickermeter, ARecordOfAnyLengthGivesThePstOfItsStretch)
{
    // 8999 values take a transform padded to a fast length; a steady fluctuation reads the same.
    const std::vector<double> full = Rectangular(39, 0.894);
    const FlickerMeasurement whole = MeasureFlicker(full);
    const FlickerMeasurement shorter = MeasureFlicker(std::span(full).first(8999));
    const FlickerMeasurement half = MeasureFlicker(std::span(full).first(4500));
    ASSERT_TRUE(shorter.Determined && half.Determined);
    EXPECT_NEAR(shorter.Pst, whole.Pst, 0.005 * whole.Pst);
    EXPECT_NEAR(half.Pst, whole.Pst, 0.01 * whole.Pst);
    EXPECT_DOUBLE_EQ(shorter.Seconds, 179.98);
}

TEST(Flickermeter, RecordsItCannotMeasureAreRefusedWithTheReason)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> withNan(RecordValues, 230.0);
    withNan[4000] = nan;
    std::vector<double> withInf(RecordValues, 230.0);
    withInf[0] = inf;
    struct Case {
        std::vector<double> Values;
        const char* Reason;
    };
    const std::vector<Case> cases{
        {std::vector<double>(FlickerMinValues - 1, 230.0), "запись короче 10\u00A0с"},
        {std::vector<double>(FlickerMaxValues + 1, 230.0), "запись длиннее 10\u00A0мин"},
        {withNan, "в записи есть значения, не являющиеся конечными числами"},
        {withInf, "в записи есть значения, не являющиеся конечными числами"},
        {std::vector<double>(RecordValues, 0.0), "среднее напряжение записи не больше нуля"},
    };
    for (const Case& c : cases) {
        const FlickerMeasurement m = MeasureFlicker(c.Values);
        EXPECT_FALSE(m.Determined) << c.Reason;
        EXPECT_FALSE(m.Measured) << c.Reason;
        EXPECT_EQ(m.Reason, c.Reason);
        EXPECT_EQ(m.Pst, 0.0) << c.Reason;
    }
    EXPECT_TRUE(MeasureFlicker(std::vector<double>(FlickerMinValues, 230.0)).Determined);
    EXPECT_TRUE(MeasureFlicker(std::vector<double>(FlickerMaxValues, 230.0)).Determined);
}

} // namespace
} // namespace pelmatic::protocol
