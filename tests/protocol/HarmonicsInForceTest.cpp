// Harmonic limits in force: the per-watt class D limits, the low-power rules and the disregard rule,
// on the worked cases.
#include "protocol/EvaluationSettings.h"
#include "protocol/HarmonicLimits.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/HarmonicsInForce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace pelmatic::protocol {
namespace {

const HarmonicsInForceDetails& InForce(const HarmonicsSectionResult& e)
{
    return std::get<HarmonicsInForceDetails>(e.Details);
}

TEST(HarmonicLimitsInForce, ClassDLimitsPerWattCappedByClassA)
{
    struct Case {
        const char* id;
        double power;
        int h;
        double expected; // amperes, to 4 decimals
    };
    const Case cases[] = {
        {"H1", 150.0, 3, 0.510},     {"H1", 150.0, 5, 0.285},     {"H1", 150.0, 13, 0.0444},
        {"H2", 325.35, 3, 1.1062},   {"H2", 325.35, 5, 0.6182},   {"H2", 325.35, 7, 0.3254},
        {"H2", 325.35, 9, 0.1627},   {"H2", 325.35, 11, 0.1139},  {"H2", 325.35, 13, 0.0964},
        {"H2", 325.35, 15, 0.0835},  {"H2", 325.35, 17, 0.0737},  {"H2", 325.35, 19, 0.0659},
        {"H2", 325.35, 21, 0.0596},  {"H2", 325.35, 23, 0.0545},  {"H3", 500.0, 3, 1.70},
        {"H4", 600.0, 3, 2.04},      {"H4", 600.0, 5, 1.14},      {"H4", 600.0, 7, 0.60},
        {"H4", 600.0, 9, 0.30},      {"H4", 600.0, 11, 0.21},     {"H4", 600.0, 13, 0.1777},
        {"H4", 600.0, 15, 0.15},     {"H4", 600.0, 39, 0.0577},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HarmonicLimitDPerWatt(c.h, c.power), c.expected, 0.00005) << c.id << " h=" << c.h;
    // The cap governs exactly: at 600 W order 15 is the class A value itself.
    EXPECT_EQ(HarmonicLimitDPerWatt(15, 600.0), HarmonicLimitA(15));
    for (int h : {1, 2, 4, 40, 41})
        EXPECT_EQ(HarmonicLimitDPerWatt(h, 300.0), NoLimit) << h;
}

// I1 and 39 ratios, all orders at `k` except those given.
std::vector<double> Record(double i1, double k, std::initializer_list<std::pair<int, double>> orders = {})
{
    std::vector<double> v(40, k);
    v[0] = i1;
    for (const auto& [h, ratio] : orders)
        v[static_cast<std::size_t>(h - 1)] = ratio;
    return v;
}

EvaluationSettings Current(int deviceClass, std::optional<double> power, double powerFactor = 0.0)
{
    EvaluationSettings s;
    s.Norms = NormsMethod::InForce;
    s.DeviceClass = deviceClass;
    s.ActivePower = power;
    s.PowerFactor = powerFactor;
    return s;
}

// The number a printed text shows ("0,0525", "−3,50"), for a reader's arithmetic.
double ReadPrinted(std::string text)
{
    for (std::size_t at = text.find("\u2212"); at != std::string::npos; at = text.find("\u2212"))
        text.replace(at, 3, "-");
    for (char& c : text)
        if (c == ',')
            c = '.';
    return std::stod(text);
}

TEST(HarmonicLimitsInForce, PrintedFiguresKeepTheLimitsAndGiveThePrintedRatio)
{
    // Currents from tens of amperes down to a few milliamperes, so that every order has a ratio to check.
    std::vector<double> record(40);
    record[0] = 1.852;
    for (int h = 2; h <= 40; ++h)
        record[static_cast<std::size_t>(h - 1)] = 0.9 / (h * std::sqrt(static_cast<double>(h))) + 0.0007 * h;
    const struct {
        const char* name;
        EvaluationSettings settings;
    } classes[] = {
        {"A", Current(DeviceClassA, std::nullopt)},
        {"B", Current(DeviceClassB, std::nullopt)},
        {"C, 200 W, λ 0.95", Current(DeviceClassC, 200.0, 0.95)},
        {"D, 150 W", Current(DeviceClassD, 150.0)},
        {"D, 325.35 W", Current(DeviceClassD, 325.35)},
        {"D, 600 W", Current(DeviceClassD, 600.0)},
    };
    for (const auto& c : classes) {
        const HarmonicsSectionResult e = EvaluateHarmonicsSection(record, c.settings);
        ASSERT_TRUE(e.Evaluated) << c.name;
        int checked = 0;
        for (const OrderJudgement& j : e.Orders) {
            if (!j.LimitApplies)
                continue;
            SCOPED_TRACE(std::string(c.name) + ", order " + std::to_string(j.Order) + ": " + j.CurrentText + " / " +
                         j.LimitText + " = " + j.RatioText);
            // At least three significant digits: the printed limit is the limit to 0.5 %.
            EXPECT_NEAR(ReadPrinted(j.LimitText), j.Limit, 0.005 * j.Limit);
            EXPECT_NEAR(ReadPrinted(j.CurrentText), j.Current, 0.005 * j.Current);
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%.2f", ReadPrinted(j.CurrentText) / ReadPrinted(j.LimitText) * 100.0);
            EXPECT_EQ(ReadPrinted(ratio), ReadPrinted(j.RatioText));
            ++checked;
        }
        EXPECT_GE(checked, 19) << c.name;
    }
    // 0.35 mA/W × 150 W and 3.85/15 mA/W × 150 W as the standard's table gives them.
    const HarmonicsSectionResult d = EvaluateHarmonicsSection(record, Current(DeviceClassD, 150.0));
    EXPECT_EQ(d.Orders[11 - 2].LimitText, "0,0525");
    EXPECT_EQ(d.Orders[15 - 2].LimitText, "0,0385");
    EXPECT_EQ(d.Orders[39 - 2].LimitText, "0,0148");
}

TEST(HarmonicLimitsInForce, SectionVerdictsOfTheWorkedCases)
{
    // H11: a 150 W computer with I3 = 1.0 A passes the legacy absolute limit 2.30 A and fails 0.510 A.
    const std::vector<double> pc = Record(1.0, 0.001, {{3, 1.0}});
    EXPECT_TRUE(JudgeHarmonicsLegacy(pc, DeviceClassD, 0.0).Passed);
    HarmonicsSectionResult e = EvaluateHarmonicsSection(pc, Current(DeviceClassD, 150.0));
    EXPECT_TRUE(e.Evaluated);
    EXPECT_FALSE(e.Passed);
    EXPECT_EQ(e.ResultText, "НЕ ПРОЙДЕН");
    EXPECT_EQ(e.Orders[1].Status, OrderStatus::Applies);
    EXPECT_EQ(e.Orders[1].LimitText, "0,510");
    EXPECT_EQ(e.Orders[1].VerdictText, "НЕ соотв.");
    // Even orders have no limit in class D: "не нормир." (or "не учит." when small).
    EXPECT_EQ(e.Orders[0].Status, OrderStatus::Disregarded);
    EXPECT_EQ(e.Orders[0].VerdictText, "не учит.");

    // H5: class D at 60 W: no order has a limit, the section is not applicable (and does not pass).
    e = EvaluateHarmonicsSection(Record(1.0, 0.2), Current(DeviceClassD, 60.0));
    EXPECT_FALSE(e.Evaluated);
    EXPECT_FALSE(e.Passed);
    EXPECT_EQ(e.ResultText, "НЕ ПРИМЕНЯЕТСЯ");
    for (const OrderJudgement& j : e.Orders) {
        EXPECT_EQ(j.Status, OrderStatus::NoLimit) << j.Order;
        EXPECT_EQ(j.VerdictText, "не нормир.");
    }

    // H6, H7: class C limits; a power factor typed as a percentage is the same as its fraction.
    EXPECT_NEAR(HarmonicLimitC(3, 0.4, 0.98), 0.1176, 1e-12);
    EXPECT_EQ(HarmonicLimitC(3, 0.4, 98.0), HarmonicLimitC(3, 0.4, 0.98));
    e = EvaluateHarmonicsSection(Record(10.0, 0.01), Current(DeviceClassC, std::nullopt, 90.0));
    EXPECT_EQ(e.Orders[1].Limit, HarmonicLimitC(3, 10.0, 0.9));
    EXPECT_NEAR(e.Orders[1].Limit, 2.7, 1e-12);
    EXPECT_EQ(e.Orders[2].Status, OrderStatus::NoLimit);
    EXPECT_EQ(e.Orders[2].VerdictText, "не нормир.");

    // H8: I11 = 4 mA against a 3 mA limit is disregarded below 5 mA, not a failure.
    e = EvaluateHarmonicsSection(Record(0.1, 0.0, {{11, 0.04}}), Current(DeviceClassC, std::nullopt, 0.9));
    const OrderJudgement& h11 = e.Orders[9];
    EXPECT_EQ(h11.Order, 11);
    EXPECT_GT(h11.Current, h11.Limit);
    EXPECT_EQ(h11.Status, OrderStatus::Disregarded);
    EXPECT_TRUE(h11.Complies);
    EXPECT_TRUE(e.Passed);
    EXPECT_EQ(InForce(e).DisregardBelow, 0.005);

    // Class C at 25 W is not evaluated; at 25.1 W it is.
    e = EvaluateHarmonicsSection(Record(0.1, 0.0), Current(DeviceClassC, 25.0, 0.9));
    EXPECT_FALSE(e.Evaluated);
    EXPECT_EQ(e.ResultText, "НЕ ОЦЕНЕНО");
    EXPECT_EQ(e.Reason, "нормы для P ≤ 25 Вт не применены");
    EXPECT_TRUE(EvaluateHarmonicsSection(Record(0.1, 0.0), Current(DeviceClassC, 25.1, 0.9)).Evaluated);
    // Its orders are judged against the class C table, but limits not applied give no verdict and are
    // not printed: an order above or below its limit reads "не задано", "—", "НЕ ОЦЕНЕНО", never
    // "соотв."; disregarded and unlimited orders keep their verdicts. The numbers stay as judged.
    e = EvaluateHarmonicsSection(Record(1.0, 0.0, {{3, 0.5}, {5, 0.01}, {4, 0.1}}), Current(DeviceClassC, 10.0, 0.9));
    ASSERT_EQ(e.Orders.size(), 39u);
    struct Row {
        int h;
        const char* limit;
        const char* ratio;
        const char* verdict;
    };
    for (const Row& row : {Row{3, "не задано", "—", "НЕ ОЦЕНЕНО"}, Row{5, "не задано", "—", "НЕ ОЦЕНЕНО"},
                           Row{4, "не задано", "—", "не нормир."}, Row{7, "не задано", "—", "не учит."}}) {
        const OrderJudgement& j = e.Orders[static_cast<std::size_t>(row.h - 2)];
        EXPECT_EQ(j.LimitText, row.limit) << row.h;
        EXPECT_EQ(j.RatioText, row.ratio) << row.h;
        EXPECT_EQ(j.VerdictText, row.verdict) << row.h;
    }
    EXPECT_EQ(e.Orders[3 - 2].Limit, HarmonicLimitC(3, 1.0, 0.9));
    EXPECT_EQ(e.Orders[3 - 2].Status, OrderStatus::Applies);
    EXPECT_FALSE(e.Orders[3 - 2].Complies);
    EXPECT_EQ(e.Orders[7 - 2].Status, OrderStatus::Disregarded);
    // Evaluated, the same record prints its limits.
    e = EvaluateHarmonicsSection(Record(1.0, 0.0, {{3, 0.5}, {5, 0.01}, {4, 0.1}}), Current(DeviceClassC, 30.0, 0.9));
    EXPECT_EQ(e.Orders[3 - 2].LimitText, "0,270");
    EXPECT_EQ(e.Orders[3 - 2].VerdictText, "НЕ соотв.");
}

TEST(HarmonicLimitsInForce, DisregardThresholdFollowsTheInputCurrent)
{
    // I = I1 x sqrt(1 + 39 x 0.01): 0.6 % of it is above 5 mA for I1 = 10 A.
    const std::vector<double> v = Record(10.0, 0.1);
    const HarmonicsSectionResult e = EvaluateHarmonicsSection(v, Current(DeviceClassA, std::nullopt));
    double s = 0.0;
    for (int h = 2; h <= 40; ++h)
        s += 0.1 * 0.1;
    EXPECT_EQ(InForce(e).InputCurrent, 10.0 * std::sqrt(1.0 + s));
    EXPECT_EQ(InForce(e).DisregardBelow, 0.006 * InForce(e).InputCurrent);
    // An order just below the threshold is disregarded, one at it is judged.
    const double t = InForce(e).DisregardBelow;
    const std::vector<double> edge = Record(10.0, 0.1, {{2, std::nextafter(t, 0.0) / 10.0}, {3, t / 10.0}});
    const HarmonicsSectionResult f = EvaluateHarmonicsSection(edge, Current(DeviceClassA, std::nullopt));
    EXPECT_EQ(f.Orders[0].Current < InForce(f).DisregardBelow, f.Orders[0].Status == OrderStatus::Disregarded);
    EXPECT_EQ(f.Orders[1].Current < InForce(f).DisregardBelow, f.Orders[1].Status == OrderStatus::Disregarded);
}

} // namespace
} // namespace pelmatic::protocol
