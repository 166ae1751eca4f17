/*
 * Checks how harmonic currents are judged against their limits, from one current up to a whole
 * section with its printed texts. JudgeCurrent compares a current with a given limit, JudgeOrder
 * first derives both from a ratio, the fundamental and the class, and JudgeHarmonicsLegacy does so
 * for a record of 40 values. The last test covers the power factor class C needs: CheckPowerFactor
 * refuses the settings, and EvaluateHarmonicsSection withholds the verdict even when that check
 * was skipped. Throughout, an order without a limit complies, and a current fails only when it is
 * above its limit.
 */
#include "protocol/EvaluationSettings.h"
#include "protocol/HarmonicLimits.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/ProtocolText.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace pelmatic::protocol {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// One judgement: the numbers going in, the two flags and the printed texts. The flags are separate
// because a row whose limit does not apply still complies.
struct CurrentCase {
    const char* name;
    double current;
    double limit;
    bool applies;
    bool complies;
    const char* currentText;
    const char* limitText;
    const char* ratioText;
};

TEST(JudgeCurrent, TableOfJudgements)
{
    // The verdict comes from the unrounded numbers, not from the texts: 0.2301 A against 0.23 A
    // prints as 0,230 on both sides yet fails, with a ratio of 100,04. A current that is not a
    // number complies, since NaN is not greater than any limit. With a zero limit the ratio
    // follows floating-point division: 0 / 0 is not a number, and 0.001 / 0 is infinite.
    const CurrentCase cases[] = {
        {"below", 0.115, 0.23, true, true, "0,115", "0,230", "50,00"},
        {"exactly at the limit", 0.23, 0.23, true, true, "0,230", "0,230", "100,00"},
        {"above", 0.2301, 0.23, true, false, "0,230", "0,230", "100,04"},
        {"no limit, however large", 5e6, NoLimit, false, true, "5000000,000", "не задано", "—"},
        {"class B outside 2..40", 2e6, 1.5 * NoLimit, false, true, "2000000,000", "не задано", "—"},
        {"at the threshold", 1.0, NoLimitThreshold, false, true, "1,000", "не задано", "—"},
        {"just below the threshold", 1e6, 999998.5, true, false, "1000000,000", "999998,500", "100,00"},
        {"current not a number", NaN, 1.08, true, true, "не число", "1,080", "не число"},
        {"limit not a number", 1.0, NaN, false, true, "1,000", "не задано", "—"},
        {"infinite current", Inf, 1.08, true, false, "∞", "1,080", "∞"},
        {"zero over a zero limit", 0.0, 0.0, true, true, "0,000", "0,000", "не число"},
        {"current over a zero limit", 0.001, 0.0, true, false, "0,001", "0,000", "∞"},
        {"negative current", -0.5, 0.0, true, true, "\u22120,500", "0,000", "\u2212∞"},
    };
    for (const CurrentCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is passed in, so the order 7 selects nothing here and only has to come back in
        // the result.
        const OrderJudgement j = JudgeCurrent(7, c.current, c.limit);
        EXPECT_EQ(j.Order, 7);
        EXPECT_EQ(j.LimitApplies, c.applies);
        EXPECT_EQ(j.Complies, c.complies);
        EXPECT_EQ(j.CurrentText, c.currentText);
        EXPECT_EQ(j.LimitText, c.limitText);
        EXPECT_EQ(j.RatioText, c.ratioText);
        EXPECT_EQ(j.VerdictText, c.complies ? "соотв." : "НЕ соотв.");
    }
}

TEST(JudgeOrder, MultipliesTheRatioByTheFundamentalAndUsesTheClassLimit)
{
    // Current 0.25 x 10.0 = 2.5 A, limit 10.0 x 0.9 x 0.30 = 2.7 A, ratio 2.5 / 2.7 = 92,59 %.
    const OrderJudgement j = JudgeOrder(3, 0.25, 10.0, DeviceClassC, 0.9);
    EXPECT_DOUBLE_EQ(j.Current, 2.5);
    EXPECT_DOUBLE_EQ(j.Limit, 2.7);
    EXPECT_TRUE(j.Complies);
    EXPECT_EQ(j.RatioText, "92,59");

    // Power factor 0: a 3rd harmonic of exactly 0 complies, anything above fails.
    EXPECT_TRUE(JudgeOrder(3, 0.0, 10.0, DeviceClassC, 0.0).Complies);
    EXPECT_FALSE(JudgeOrder(3, 1e-9, 10.0, DeviceClassC, 0.0).Complies);
}

// A record of 40 values: index 0 holds the fundamental in amperes, and index h - 1 holds the ratio
// of order h to it, here the same k for orders 2 to 40.
std::vector<double> Record(double i1, double k)
{
    std::vector<double> values(40, k);
    values[0] = i1;
    return values;
}

TEST(EvaluateHarmonics, AllOrdersBelowTheirClassALimitsPass)
{
    // Each order carries 1.0 x 0.001 = 1 mA, well under the smallest class A limit, 1.84 / 40 =
    // 0.046 A at order 40.
    const HarmonicsSectionResult e = JudgeHarmonicsLegacy(Record(1.0, 0.001), DeviceClassA, 0.0);
    ASSERT_TRUE(e.Readable);
    EXPECT_EQ(e.FundamentalText, "1,000");
    ASSERT_EQ(e.Orders.size(), 39u);
    for (std::size_t i = 0; i < e.Orders.size(); ++i) {
        // Rows start at order 2, so order h sits in row h - 2, while in the record it sits at
        // index h - 1.
        EXPECT_EQ(e.Orders[i].Order, static_cast<int>(i) + 2);
        EXPECT_EQ(e.Orders[i].VerdictText, "соотв.");
        EXPECT_TRUE(e.Orders[i].LimitApplies);
    }
    EXPECT_TRUE(e.Passed);
    EXPECT_EQ(e.ResultText, "ПРОЙДЕН");
}

TEST(EvaluateHarmonics, EvenOrdersOfClassesCAndDHaveNoLimit)
{
    for (int deviceClass : {DeviceClassC, DeviceClassD}) {
        const HarmonicsSectionResult e = JudgeHarmonicsLegacy(Record(2.0, 0.5), deviceClass, 0.9);
        ASSERT_EQ(e.Orders.size(), 39u);
        for (const OrderJudgement& j : e.Orders) {
            // Order 2 is the one even order with a limit in class C, 2 % of the fundamental, so it
            // is left out of the check.
            const bool evenWithoutLimit = j.Order % 2 == 0 && !(deviceClass == DeviceClassC && j.Order == 2);
            if (!evenWithoutLimit)
                continue;
            EXPECT_EQ(j.LimitText, "не задано") << j.Order;
            EXPECT_EQ(j.RatioText, "—") << j.Order;
            EXPECT_EQ(j.VerdictText, "соотв.") << j.Order;
        }
    }
    const HarmonicsSectionResult c = JudgeHarmonicsLegacy(Record(2.0, 0.01), DeviceClassC, 0.9);
    // Row 0 is order 2: 0.02 x 2.0 A = 0.04 A.
    EXPECT_DOUBLE_EQ(c.Orders[0].Limit, 0.04);
    EXPECT_EQ(c.Orders[0].LimitText, "0,040");
}

TEST(EvaluateHarmonics, OneOrderAboveItsLimitFailsTheSectionButEveryRowIsJudged)
{
    // The remaining orders carry 10.0 x 0.001 = 0.01 A, below every class A limit, so order 21
    // alone can fail the section.
    std::vector<double> values = Record(10.0, 0.001);
    values[20] = 0.2; // order 21: 2.0 A against 2.25 / 21
    const HarmonicsSectionResult e = JudgeHarmonicsLegacy(values, DeviceClassA, 0.0);
    ASSERT_EQ(e.Orders.size(), 39u);
    for (const OrderJudgement& j : e.Orders)
        EXPECT_EQ(j.Complies, j.Order != 21) << j.Order;
    EXPECT_EQ(e.Orders[19].VerdictText, "НЕ соотв.");
    EXPECT_FALSE(e.Passed);
    EXPECT_EQ(e.ResultText, "НЕ ПРОЙДЕН");
}

TEST(EvaluateHarmonics, AZeroFundamentalGivesCurrentsThatAreNotNumbersAndStillComplies)
{
    // The meter's ratios to a zero fundamental are infinite; inf x 0 is not a number.
    const HarmonicsSectionResult e = JudgeHarmonicsLegacy(Record(0.0, Inf), DeviceClassA, 0.0);
    ASSERT_EQ(e.Orders.size(), 39u);
    EXPECT_EQ(e.Orders[0].CurrentText, "не число");
    EXPECT_EQ(e.Orders[0].RatioText, "не число");
    // NaN currents are not above their limits, so no row fails and the section passes.
    EXPECT_TRUE(e.Passed);
}

TEST(EvaluateHarmonics, TooFewValuesFailAtTheFirstMissingIndex)
{
    // A record cut off after `count` values. The first value is the fundamental, so 24 values give
    // 23 judged rows, orders 2 to 24, and reading fails at index 24.
    struct Case {
        std::size_t count;
        std::size_t judged;
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{24, 23}, Case{39, 38}}) {
        const std::vector<double> values(c.count, 0.001);
        const HarmonicsSectionResult e = JudgeHarmonicsLegacy(values, DeviceClassA, 0.0);
        EXPECT_FALSE(e.Readable) << c.count;
        EXPECT_EQ(e.FailedIndex, c.count);
        // Rows judged before the gap are kept, but the section has neither a pass nor a result
        // text.
        EXPECT_EQ(e.Orders.size(), c.judged);
        EXPECT_FALSE(e.Passed);
        EXPECT_EQ(e.ResultText, "");
    }
    std::vector<double> extra = Record(1.0, 0.001);
    // A 41st value would belong to order 41, which is outside the judged range: the record stays
    // readable and still gives 39 rows.
    extra.push_back(1000.0);
    const HarmonicsSectionResult e = JudgeHarmonicsLegacy(extra, DeviceClassA, 0.0);
    EXPECT_TRUE(e.Readable);
    EXPECT_EQ(e.Orders.size(), 39u);
    EXPECT_TRUE(e.Passed);
}

TEST(EvaluateHarmonics, ClassCWithoutItsPowerFactorIsRefusedAndNeverJudgedFromIt)
{
    // Settings and whether CheckPowerFactor must refuse them. An empty `power` means that the
    // active power was not given.
    struct Case {
        const char* name;
        NormsMethod norms;
        int deviceClass;
        double powerFactor;
        std::optional<double> power;
        bool refused;
    };
    // For class C the power factor must lie above 0 and at most 100, since values above 1 are
    // percentages; NaN is refused as well. The legacy norms ignore P, so 10 W does not excuse a
    // missing factor there. The norms in force do not evaluate class C up to 25 W, so at exactly
    // 25 W none is asked for, while at 25.000001 W it is.
    const Case cases[] = {
        {"legacy C, the default 0", NormsMethod::Legacy, DeviceClassC, 0.0, std::nullopt, true},
        {"legacy C, negative", NormsMethod::Legacy, DeviceClassC, -0.9, std::nullopt, true},
        {"legacy C, above 100", NormsMethod::Legacy, DeviceClassC, 100.5, std::nullopt, true},
        {"legacy C, not a number", NormsMethod::Legacy, DeviceClassC, NaN, std::nullopt, true},
        {"legacy C, P ignored", NormsMethod::Legacy, DeviceClassC, 0.0, 10.0, true},
        {"legacy C, smallest step above 0", NormsMethod::Legacy, DeviceClassC, 5e-324, std::nullopt, false},
        {"legacy C, 100 %", NormsMethod::Legacy, DeviceClassC, 100.0, std::nullopt, false},
        {"current C, no P", NormsMethod::InForce, DeviceClassC, 0.0, std::nullopt, true},
        {"current C, just above 25 W", NormsMethod::InForce, DeviceClassC, 0.0, 25.000001, true},
        {"current C, 25 W is not evaluated anyway", NormsMethod::InForce, DeviceClassC, 0.0, 25.0, false},
        {"current C, 0.95", NormsMethod::InForce, DeviceClassC, 0.95, 60.0, false},
        {"legacy A needs none", NormsMethod::Legacy, DeviceClassA, 0.0, std::nullopt, false},
        {"legacy D needs none", NormsMethod::Legacy, DeviceClassD, -1.0, std::nullopt, false},
        {"current D needs none", NormsMethod::InForce, DeviceClassD, 0.0, 150.0, false},
    };
    // I3 = 0.5 A: the limit 0 that a power factor of 0 gives would fail it.
    std::vector<double> values = Record(2.0, 0.001);
    // Index 2 is order 3: 2.0 A x 0.25 = 0.5 A.
    values[2] = 0.25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EvaluationSettings s;
        s.Norms = c.norms;
        s.DeviceClass = c.deviceClass;
        s.PowerFactor = c.powerFactor;
        s.ActivePower = c.power;
        const SettingsRefusal refusal = CheckPowerFactor(s);
        EXPECT_EQ(static_cast<bool>(refusal), c.refused);
        // Accepted settings end here; what follows describes only a section whose power factor is
        // missing or out of range.
        if (!c.refused)
            continue;
        EXPECT_EQ(refusal.Field, SettingsField::PowerFactor);
        EXPECT_NE(refusal.Message.find("коэффициент мощности λ"), std::string::npos) << refusal.Message;
        // A caller that skipped the check gets no verdict computed from the missing λ.
        const HarmonicsSectionResult e = EvaluateHarmonicsSection(values, s);
        EXPECT_FALSE(e.Evaluated);
        EXPECT_FALSE(e.Passed);
        EXPECT_EQ(e.ResultText, "НЕ ОЦЕНЕНО");
        EXPECT_EQ(e.Reason, TextReasonNoPowerFactor);
        for (const OrderJudgement& j : e.Orders) {
            // Holds for all rows, with or without a limit: a failure must not be reported from a
            // limit that could not be computed.
            EXPECT_NE(j.VerdictText, "НЕ соотв.") << j.Order;
            if (!j.LimitApplies)
                continue; // no limit, whatever λ: the method's own text for such an order
            EXPECT_EQ(j.LimitText, "не задано") << j.Order;
            EXPECT_EQ(j.RatioText, "—") << j.Order;
            // Nor may such a row claim compliance, which a reader could take for a judged result.
            EXPECT_NE(j.VerdictText, "соотв.") << j.Order;
        }
    }
}

} // namespace
} // namespace pelmatic::protocol
