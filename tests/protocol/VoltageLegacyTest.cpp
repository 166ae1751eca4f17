#include "protocol/VoltageLegacy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace pelmatic::protocol {
namespace {

// Builds a series from (value, count) runs.
std::vector<double> Series(std::initializer_list<std::pair<double, int>> runs)
{
    std::vector<double> values;
    for (const auto& [value, count] : runs)
        values.insert(values.end(), static_cast<std::size_t>(count), value);
    return values;
}

// Builds `count` values rising by `step` from `first`.
std::vector<double> Drift(double first, double step, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(first + step * i);
    return values;
}

struct VoltageCase {
    const char* name;
    std::vector<double> values;
    std::uint32_t stationarity;
    double dmax;
    double steadyStateChange;
    std::uint32_t overLimitTime;
    const char* dmaxText;
    const char* steadyText;
    bool dmaxConforms;
    bool steadyConforms;
    bool overLimitConforms;
    std::vector<std::pair<double, int>> curve; // runs of equal cells
};

std::vector<double> Expand(const std::vector<std::pair<double, int>>& runs)
{
    std::vector<double> cells;
    for (const auto& [value, count] : runs)
        cells.insert(cells.end(), static_cast<std::size_t>(count), value);
    return cells;
}

void ExpectCurve(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t j = 0; j < actual.size(); ++j)
        EXPECT_NEAR(actual[j], expected[j], 1e-9) << "index " << j;
}

TEST(EvaluateVoltageValues, TableOfRecords)
{
    const VoltageCase cases[] = {
        {"a slow drift without change samples", Drift(230.0, 0.3, 20), 10, 150.0 / 231.35, 150.0 / 231.35, 0,
         "0,65", "0,65", true, true, true, {{150.0 / 231.35, 20}}},
        {"a 5 % step up, held", Series({{100.0, 20}, {105.0, 30}}), 10, 5.0, 5.0, 20, "5,00", "5,00", false, false,
         true, {{0.0, 20}, {5.0, 30}}},
        {"a 3.5 % step down, held", Series({{100.0, 20}, {96.5, 30}}), 10, 3.5, -3.5, 20, "3,50", "\u22123,50", true, true,
         true, {{0.0, 20}, {-3.5, 30}}},
        {"5 % up, then back", Series({{100.0, 20}, {105.0, 10}, {100.0, 20}}), 10, 5.0, 0.0, 20, "5,00", "0,00",
         false, true, true, {{0.0, 20}, {5.0, 10}, {0.0, 20}}},
        {"exactly ten values", Series({{100.0, 5}, {101.0, 5}}), 10, 50.0 / 100.5, 50.0 / 100.5, 0, "0,50", "0,50",
         true, true, true, {{-50.0 / 100.5, 5}, {50.0 / 100.5, 5}}},
        {"the record ends with a change sample", Series({{100.0, 15}, {110.0, 1}}), 10, 10.0, 10.0, 20, "10,00",
         "10,00", false, false, true, {{0.0, 15}, {10.0, 1}}},
        // Eleven change samples above 3 % that never come back: the open run counts.
        {"an over-limit run open at the end", Series({{100.0, 10}, {105.0, 1}, {110.0, 1}, {105.0, 1}, {110.0, 1},
                                                      {105.0, 1}, {110.0, 1}, {105.0, 1}, {110.0, 1}, {105.0, 1},
                                                      {110.0, 1}, {105.0, 1}}),
         10, 10.0, 5.0, 220, "10,00", "5,00", false, false, false,
         {{0.0, 10}, {5.0, 1}, {10.0, 1}, {5.0, 1}, {10.0, 1}, {5.0, 1}, {10.0, 1}, {5.0, 1}, {10.0, 1}, {5.0, 1},
          {10.0, 1}, {5.0, 1}}},
        // Runs of 2, 3 and 1 over-limit samples: the longest one counts.
        {"the longest of several runs",
         Series({{100.0, 10}, {104.0, 1}, {108.0, 1}, {100.0, 5}, {104.0, 1}, {108.0, 1}, {104.0, 1}, {101.0, 3},
                 {96.0, 1}, {100.0, 2}}),
         10, 8.0, 0.0, 60, "8,00", "0,00", false, true, true,
         {{0.0, 10}, {4.0, 1}, {8.0, 1}, {0.0, 5}, {4.0, 1}, {8.0, 1}, {4.0, 1}, {1.0, 3}, {-4.0, 1}, {0.0, 2}}},
        // A step of exactly the threshold is steady; a larger one is a change sample.
        {"a step equal to the threshold", Series({{1000.0, 10}, {1002.0, 5}}), 10, 0.2 * 5 / 15, 0.2 * 5 / 15, 0, "0,07",
         "0,07", true, true, true, {{0.2 * 5 / 15, 15}}},
        {"a step above the threshold", Series({{1000.0, 10}, {1002.5, 5}}), 10, 0.25, 0.25, 0, "0,25", "0,25", true,
         true, true, {{0.0, 10}, {0.25, 5}}},
        {"stationarity 25 widens the threshold", Series({{1000.0, 10}, {1004.5, 5}}), 25, 0.15, 0.15, 0, "0,15",
         "0,15", true, true, true, {{0.15, 15}}},
        {"stationarity 1 narrows it", Series({{1000.0, 10}, {1000.3, 5}}), 1, 0.03, 0.03, 0, "0,03", "0,03", true,
         true, true, {{0.0, 10}, {0.03, 5}}},
        // Zeros make the relative step -1, then 0/0, then infinite: each such value is a change sample.
        {"zero values", Series({{100.0, 10}, {0.0, 2}, {100.0, 1}}), 10, 100.0, 0.0, 40, "100,00", "0,00", false,
         true, true, {{0.0, 10}, {-100.0, 2}, {0.0, 1}}},
    };
    for (const VoltageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const VoltageEvaluation e = EvaluateVoltageValues(c.values, c.stationarity);
        ASSERT_TRUE(e.Readable);
        const VoltageResults& r = e.Results;
        EXPECT_EQ(r.ValueCount, c.values.size());
        EXPECT_NEAR(r.Dmax, c.dmax, 1e-4);
        EXPECT_NEAR(r.SteadyStateChange, c.steadyStateChange, 1e-4);
        EXPECT_EQ(r.OverLimitTime, c.overLimitTime);
        EXPECT_EQ(r.DmaxText, c.dmaxText);
        EXPECT_EQ(r.SteadyStateChangeText, c.steadyText);
        EXPECT_EQ(r.OverLimitTimeText, std::to_string(c.overLimitTime));
        EXPECT_EQ(r.DmaxConforms, c.dmaxConforms);
        EXPECT_EQ(r.SteadyStateChangeConforms, c.steadyConforms);
        EXPECT_EQ(r.OverLimitTimeConforms, c.overLimitConforms);
        EXPECT_EQ(r.DmaxVerdictText, c.dmaxConforms ? "соотв." : "НЕ соотв.");
        EXPECT_EQ(r.SteadyStateChangeVerdictText, c.steadyConforms ? "соотв." : "НЕ соотв.");
        EXPECT_EQ(r.OverLimitTimeVerdictText, c.overLimitConforms ? "соотв." : "НЕ соотв.");
        const bool passed = c.dmaxConforms && c.steadyConforms && c.overLimitConforms;
        EXPECT_EQ(r.Passed, passed);
        EXPECT_EQ(r.ResultText, passed ? "ПРОЙДЕН" : "НЕ ПРОЙДЕН");
        ExpectCurve(e.DeviationCurve, Expand(c.curve));
    }
}

// A noisy record with a held step, a spike, a dip and a rise that stays, computed independently.
TEST(EvaluateVoltageValues, MatchesAWorkedRecordBitForBit)
{
    const std::vector<double> values = {
        229.93,  229.86,  230.06,  229.829, 230.014, 229.946, 229.823, 230.003, 229.815, 229.973,
        229.828, 229.836, 229.97,  230.131, 229.85,  229.889, 230.051, 230.179, 239.331, 239.259,
        239.491, 239.119, 239.443, 239.216, 239.158, 239.147, 239.223, 239.426, 239.172, 239.333,
        245.756, 229.049, 229.119, 228.925, 228.924, 228.982, 229.172, 229.071, 229.026, 229.134,
        229.081, 229.02,  229.218, 229.18,  221.898, 236.43,  238.91,  239.05,  238.992, 238.815,
        239.092, 238.747, 238.867, 239.003, 238.761, 238.896, 238.716, 238.967, 239.006, 238.929,
    };
    const std::vector<double> curve = Expand({
        {0x1.068bbe18422cbp-7, 18},
        {0x1.05cf114173284p+2, 1},
        {0x1.044ab63287ee0p+2, 11},
        {0x1.b8a648ea36952p+2, 1},
        {-0x1.8645501422c4fp-2, 1},
        {-0x1.7d39fa75464d0p-2, 12},
        {-0x1.bee1bff1f4808p+1, 1},
        {0x1.6a1e4942ea426p+1, 1},
        {0x1.f42e37aa80860p+1, 1},
        {0x1.f4396a4545370p+1, 13},
    });
    const VoltageEvaluation e = EvaluateVoltageValues(values, 10);
    ASSERT_TRUE(e.Readable);
    EXPECT_EQ(e.Results.ReferenceVoltage, 0x1.cbd9c0ebedfa5p+7);
    EXPECT_EQ(e.Results.ValueCount, 60u);
    EXPECT_EQ(e.Results.Dmax, 0x1.b8a648ea36952p+2);
    EXPECT_EQ(e.Results.SteadyStateChange, 0x1.f4396a4545370p+1);
    EXPECT_EQ(e.Results.OverLimitTime, 40u);
    EXPECT_EQ(e.DeviationCurve, curve);
    EXPECT_EQ(e.Results.DmaxText, "6,89");
    EXPECT_EQ(e.Results.SteadyStateChangeText, "3,91");
    EXPECT_EQ(e.Results.OverLimitTimeText, "40");
    EXPECT_EQ(e.Results.ResultText, "НЕ ПРОЙДЕН");
}

TEST(EvaluateVoltageValues, FewerThanTenValuesAreADataFormatFailure)
{
    for (std::size_t count : {0u, 1u, 9u}) {
        const std::vector<double> values(count, 230.0);
        const VoltageEvaluation e = EvaluateVoltageValues(values, 10);
        EXPECT_FALSE(e.Readable) << count;
        EXPECT_EQ(e.FailedIndex, count);
        EXPECT_FALSE(e.Results.Passed);
        EXPECT_TRUE(e.DeviationCurve.empty());
    }
}

TEST(ChangeThreshold, IsTheStationarityTimesTwoTenThousandths)
{
    EXPECT_EQ(ChangeThreshold(10), 0.002);
    EXPECT_DOUBLE_EQ(ChangeThreshold(1), 0.0002);
    EXPECT_DOUBLE_EQ(ChangeThreshold(25), 0.005);
}

// The write order as a log: S a pass of the walk, L<row> a cell with a cancel check, D<row> one without.
std::string StepLog(const VoltageEvaluation& e)
{
    std::string log;
    std::size_t row = 0;
    for (const CurveStep step : e.Steps) {
        if (step == CurveStep::Pass)
            log += "S ";
        else
            log += (step == CurveStep::CheckedCell ? "L" : "D") + std::to_string(++row) + " ";
    }
    return log;
}

TEST(EvaluateVoltage, ReadsAndOrdersTheCellsAsTheSectionWritesThem)
{
    // Values 0..9 steady, 10 and 11 at +5 %, 12 back: change samples at 10 and 12.
    const std::vector<double> values = Series({{100.0, 10}, {105.0, 2}, {100.0, 1}});
    std::string reads;
    const VoltageReader read = [&](std::size_t i) -> std::optional<double> {
        reads += std::to_string(i) + " ";
        if (i < values.size())
            return values[i];
        return std::nullopt;
    };
    const VoltageEvaluation e = EvaluateVoltage(read, 10);
    ASSERT_TRUE(e.Readable);
    EXPECT_EQ(reads, "0 1 2 3 4 5 6 7 8 9 1 2 3 4 5 6 7 8 9 10 11 12 13 ");
    // A pass per read from value 1 on; a change sample closes the segment before it (its cells
    // checked), then gets its own deviation.
    EXPECT_EQ(StepLog(e), "S S S S S S S S S S "
                          "L1 L2 L3 L4 L5 L6 L7 L8 L9 L10 D11 "
                          "S S L12 D13 S ");
    EXPECT_EQ(e.Results.ValueCount, 13u);
    ASSERT_EQ(e.DeviationCurve.size(), 13u);
    EXPECT_DOUBLE_EQ(e.DeviationCurve[10], 5.0);
}

TEST(EvaluateVoltage, StopsReadingAtTheFirstMissingReferenceValue)
{
    std::string reads;
    const VoltageReader read = [&](std::size_t i) -> std::optional<double> {
        reads += std::to_string(i) + " ";
        if (i < 4)
            return 230.0;
        return std::nullopt;
    };
    const VoltageEvaluation e = EvaluateVoltage(read, 10);
    EXPECT_FALSE(e.Readable);
    EXPECT_EQ(e.FailedIndex, 4u);
    EXPECT_EQ(reads, "0 1 2 3 4 ");
    EXPECT_TRUE(e.Steps.empty());
}

TEST(EvaluateVoltage, WritesOneCellPerValueAndOnePassPerValue)
{
    std::vector<double> values(9000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 230.0 + ((i / 700) % 3) * 4.0 + (i % 2) * 0.1;
    const VoltageEvaluation e = EvaluateVoltageValues(values, 10);
    ASSERT_TRUE(e.Readable);
    std::size_t passes = 0, cells = 0, checkedCells = 0;
    for (const CurveStep step : e.Steps) {
        passes += step == CurveStep::Pass ? 1 : 0;
        cells += step != CurveStep::Pass ? 1 : 0;
        checkedCells += step == CurveStep::CheckedCell ? 1 : 0;
    }
    EXPECT_EQ(passes, 9000u);
    EXPECT_EQ(cells, 9000u);
    EXPECT_LT(checkedCells, 9000u);
    EXPECT_EQ(e.DeviationCurve.size(), 9000u);
}

} // namespace
} // namespace pelmatic::protocol
