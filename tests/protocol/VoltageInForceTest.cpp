// The in-force voltage-change method: steady states, changes, dc, dmax and Tmax on the worked cases.
#include "protocol/EvaluationSettings.h"
#include "protocol/VoltageSectionResult.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace pelmatic::protocol {
namespace {

const VoltageInForceDetails& InForce(const VoltageSectionResult& r)
{
    return std::get<VoltageInForceDetails>(r.Details);
}

constexpr double Un = 230.0;

// Appends `count` values of `volts`.
void Hold(std::vector<double>& v, std::size_t count, double volts)
{
    v.insert(v.end(), count, volts);
}

// Un shifted by -d percent (positive d is a drop).
double Drop(double d)
{
    return Un * (1.0 - d / 100.0);
}

EvaluationSettings Current(int dmaxLimit = 4)
{
    EvaluationSettings s;
    s.Norms = NormsMethod::InForce;
    s.DmaxLimit = dmaxLimit;
    return s;
}

struct WorkedCase {
    const char* id;
    std::vector<double> values;
    int dmaxLimit;
    double dc;
    double dmax;
    std::uint32_t tmax;
    bool passed;
};

std::vector<WorkedCase> WorkedCases()
{
    std::vector<WorkedCase> cases;
    auto series = [](std::initializer_list<std::pair<std::size_t, double>> parts, std::size_t total = 9000) {
        std::vector<double> v;
        for (const auto& [count, volts] : parts)
            Hold(v, count, volts);
        Hold(v, total - v.size(), v.back());
        return v;
    };
    cases.push_back({"D0 flat", series({{9000, 230.0}}), 4, 0.0, 0.0, 0, true});
    cases.push_back({"D1 dip then -2 %", series({{500, 230.0}, {20, 220.8}, {1, 225.4}}), 4, 2.0, 4.0, 400, true});
    cases.push_back({"D2 dip 0.6 s then back", series({{500, 230.0}, {30, 220.8}, {1, 230.0}}), 4, 0.0, 4.0, 600,
                     false});
    cases.push_back({"D3 step -3.2 %", series({{500, 230.0}, {1, 222.64}}), 4, 3.2, 3.2, 0, true});
    cases.push_back({"D4 short dip, 4 %", series({{500, 230.0}, {5, 219.65}, {1, 230.0}}), 4, 0.0, 4.5, 100, false});
    cases.push_back({"D4 short dip, 6 %", series({{500, 230.0}, {5, 219.65}, {1, 230.0}}), 6, 0.0, 4.5, 100, true});
    {
        std::vector<double> v;
        Hold(v, 500, 230.0);
        for (int k = 0; k <= 100; ++k)
            v.push_back(Drop(5.0 - 0.04 * k));
        Hold(v, 9000 - v.size(), Drop(1.0));
        // The last ramp values fall within the band of the final level and join its steady state, so dc
        // is a little above 1 %.
        cases.push_back({"D5 ramp 5 % to 1 %", v, 4, 1.0, 5.0, 860, false});
    }
    // The legacy method passes D6: it compares the signed steady-state change -3.5 with 3.0.
    cases.push_back({"D6 step -3.5 %", series({{500, 230.0}, {1, 221.95}}), 4, 3.5, 3.5, 0, false});
    // dmax from the preceding steady state: 3.0 %, not the 5.0 % between the extremes.
    cases.push_back({"D7 -3 % then +2 %", series({{500, 230.0}, {10, Drop(3.0)}, {10, Drop(-2.0)}, {1, 230.0}}), 4,
                     0.0, 3.0, 0, true});
    {
        std::vector<double> v;
        Hold(v, 8500, 230.0);
        for (int k = 8500; k < 9000; ++k)
            v.push_back(Drop(0.01 * (k - 8499)));
        cases.push_back({"D8 ramp open at the end", v, 4, 0.0, 5.0, 3400, false});
    }
    return cases;
}

TEST(VoltageChanges, WorkedCasesGiveTheirQuantitiesAndVerdicts)
{
    for (const WorkedCase& c : WorkedCases()) {
        SCOPED_TRACE(c.id);
        const VoltageSectionResult r = EvaluateVoltageSection(c.values, Current(c.dmaxLimit));
        ASSERT_TRUE(r.Readable);
        ASSERT_TRUE(r.Evaluated);
        EXPECT_TRUE(std::holds_alternative<VoltageInForceDetails>(r.Details));
        EXPECT_NEAR(InForce(r).Dc, c.dc, 1e-4);
        EXPECT_NEAR(InForce(r).Dmax, c.dmax, 1e-3);
        EXPECT_EQ(InForce(r).Tmax, c.tmax);
        EXPECT_EQ(r.Passed, c.passed);
        EXPECT_EQ(r.ResultText, c.passed ? "ПРОЙДЕН" : "НЕ ПРОЙДЕН");
        EXPECT_EQ(InForce(r).Skipped, 0u);
        // The legacy method passes D6 (a signed -3.5 is not above 3.0); the current one fails it.
        if (std::string(c.id).starts_with("D6"))
            EXPECT_TRUE(InForce(r).Legacy.Passed);
        EXPECT_EQ(r.MaxChange.LimitText, c.dmaxLimit == 4 ? "4,00" : "6,00");
        EXPECT_EQ(r.SteadyChange.LimitText, "3,30");
        EXPECT_EQ(r.Duration.LimitText, "500");
        ASSERT_EQ(r.Curve.size(), c.values.size());
        EXPECT_EQ(r.Curve.back(), (c.values.back() - Un) / Un * 100.0);
    }
}

TEST(VoltageChanges, StepsPlateausAndOpenChangesAreSplitAsTheRulesSay)
{
    // A 15 s plateau at -3.8 % in the middle: a steady state of its own, dc 3.8 % from the preceding one.
    std::vector<double> v;
    Hold(v, 3000, 230.0);
    Hold(v, 750, Drop(3.8));
    Hold(v, 5250, 230.0);
    VoltageSectionResult r = EvaluateVoltageSection(v, Current());
    ASSERT_EQ(InForce(r).SteadyStates.size(), 3u);
    EXPECT_EQ(InForce(r).SteadyStates[1].First, 3000u);
    EXPECT_EQ(InForce(r).SteadyStates[1].Last, 3749u);
    ASSERT_EQ(InForce(r).Changes.size(), 2u);
    // Adjacent steady states: the change between them is empty (first = last + 1) and has a dc.
    EXPECT_EQ(InForce(r).Changes[0].First, 3000u);
    EXPECT_EQ(InForce(r).Changes[0].Last, 2999u);
    ASSERT_TRUE(InForce(r).Changes[0].Dc.has_value());
    EXPECT_EQ(InForce(r).Changes[0].Dc, (230.0 - InForce(r).SteadyStates[1].Level) / Un * 100.0);
    EXPECT_NEAR(InForce(r).Dc, 3.8, 1e-9);
    EXPECT_FALSE(r.SteadyChange.Conforms);
    EXPECT_FALSE(r.Passed);

    // Values before the first steady state are skipped; an open change at the end has no dc.
    v.assign({240.0, 220.0, 241.0});
    Hold(v, 60, 230.0);
    Hold(v, 3, 210.0);
    r = EvaluateVoltageSection(v, Current());
    EXPECT_EQ(InForce(r).Skipped, 3u);
    ASSERT_EQ(InForce(r).Changes.size(), 1u);
    EXPECT_FALSE(InForce(r).Changes[0].Dc.has_value());
    EXPECT_EQ(InForce(r).Changes[0].First, 63u);
    EXPECT_EQ(InForce(r).Changes[0].Last, 65u);
    EXPECT_EQ(InForce(r).Changes[0].Tmax, 60u);
    EXPECT_EQ(InForce(r).Dc, 0.0);
    // With no change closed by a steady state dc is not known: its 0 does not fail, but it reads as
    // undetermined, never as a conforming 0.00.
    EXPECT_TRUE(r.SteadyChange.Conforms);
    EXPECT_FALSE(r.SteadyChange.Determined);
    EXPECT_EQ(r.SteadyChange.ValueText, "не определено");
    EXPECT_EQ(r.SteadyChange.VerdictText, "не определено");
    // A record without any change has a determined dc of 0.
    r = EvaluateVoltageSection(std::vector<double>(100, 230.0), Current());
    EXPECT_TRUE(r.SteadyChange.Determined);
    EXPECT_EQ(r.SteadyChange.ValueText, "0,00");
    EXPECT_EQ(r.SteadyChange.VerdictText, "соотв.");

    // A ramp of -0.04 % per value is a change, not a steady state: 0.092 V steps leave at most five
    // values in a 0.46 V band.
    v.assign(500, 230.0);
    for (int k = 0; k < 200; ++k)
        v.push_back(Drop(5.0 - 0.04 * k));
    r = EvaluateVoltageSection(v, Current());
    ASSERT_EQ(InForce(r).SteadyStates.size(), 1u);
    ASSERT_EQ(InForce(r).Changes.size(), 1u);
    EXPECT_EQ(InForce(r).Changes[0].First, 500u);
}

TEST(VoltageChanges, NoSteadyStateAndValuesThatAreNotNumbers)
{
    // Alternating values never stay within the band: not evaluated, every quantity undetermined.
    std::vector<double> v;
    for (int i = 0; i < 200; ++i)
        v.push_back(i % 2 ? 230.0 : 225.0);
    VoltageSectionResult r = EvaluateVoltageSection(v, Current());
    EXPECT_FALSE(r.Evaluated);
    EXPECT_FALSE(r.Passed);
    EXPECT_EQ(InForce(r).Skipped, 200u);
    EXPECT_EQ(r.ResultText, "НЕ ОЦЕНЕНО");
    for (const VoltageQuantity* q : {&r.MaxChange, &r.SteadyChange, &r.Duration}) {
        EXPECT_FALSE(q->Determined);
        EXPECT_EQ(q->ValueText, "не определено");
        EXPECT_EQ(q->VerdictText, "не определено");
    }
    EXPECT_FALSE(r.Reason.empty());

    // A value that is not a number ends the run before it and is a run of its own; it never becomes
    // dmax nor counts toward Tmax. 49 + 1 + 50: only the second run is steady.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    v.assign(49, 230.0);
    v.push_back(nan);
    Hold(v, 50, 230.0);
    v.push_back(nan);
    v.push_back(0.0);
    r = EvaluateVoltageSection(v, Current());
    ASSERT_EQ(InForce(r).SteadyStates.size(), 1u);
    EXPECT_EQ(InForce(r).SteadyStates[0].First, 50u);
    EXPECT_EQ(InForce(r).Skipped, 50u);
    ASSERT_EQ(InForce(r).Changes.size(), 1u);
    EXPECT_EQ(InForce(r).Changes[0].Dmax, 100.0);
    EXPECT_EQ(InForce(r).Changes[0].Tmax, 20u);

    // Fewer than ten values stay the data-format failure of the legacy method.
    EXPECT_FALSE(EvaluateVoltageSection(std::vector<double>(9, 230.0), Current()).Readable);
}

TEST(VoltageChanges, TheLegacyMethodGivesWhatItGaveBefore)
{
    std::vector<double> v(500, 230.0);
    Hold(v, 500, 221.95);
    EvaluationSettings legacy;
    legacy.Norms = NormsMethod::Legacy;
    const VoltageSectionResult l = EvaluateVoltageSection(v, legacy);
    const VoltageEvaluation direct = EvaluateVoltageValues(v, legacy.Stationarity);
    const VoltageLegacyDetails& d = std::get<VoltageLegacyDetails>(l.Details);
    EXPECT_EQ(d.Results.Dmax, direct.Results.Dmax);
    EXPECT_EQ(d.Results.SteadyStateChange, direct.Results.SteadyStateChange);
    EXPECT_EQ(l.Curve, direct.DeviationCurve);
    EXPECT_EQ(l.MaxChange.ValueText, direct.Results.DmaxText);
    EXPECT_EQ(l.SteadyChange.VerdictText, direct.Results.SteadyStateChangeVerdictText);
    EXPECT_EQ(l.ResultText, direct.Results.ResultText);
}

} // namespace
} // namespace pelmatic::protocol
