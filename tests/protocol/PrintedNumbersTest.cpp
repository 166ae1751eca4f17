#include "protocol/PrintedNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace pelmatic::protocol {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(PrintedNumber, WritesTheCommaAndTheMinusSignOnlyInNumbers)
{
    const struct {
        const char* plain;
        const char* printed;
    } cases[] = {
        {"6.94", "6,94"},
        {"-3.50", "\u22123,50"},
        {"-0.00", "0,00"},  // a zero keeps no sign
        {"-0", "0"},
        {"230", "230"},
        {"-12", "\u221212"},
        {"-∞", "\u2212∞"},
        {"∞", "∞"},
        {"не число", "не число"},
        {"-", "-"},         // the ratio cell of an order without a limit
        {"не задано", "не задано"},
        {"", ""},
        {"1.2.3-4", "1.2.3-4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintedNumber(c.plain), c.printed) << c.plain;
}

TEST(PrintSignificant, KeepsThreeSignificantDigitsAndTheUsualDecimals)
{
    const struct {
        double value;
        const char* printed;
    } currents[] = {
        {0.0525, "0,0525"},    // class D, 150 W, order 11: 0.35 mA/W × 150 W
        {0.0385, "0,0385"},    // class D, 150 W, order 15
        {0.014807, "0,0148"},  // class D, 150 W, order 39
        {0.00412, "0,00412"},
        {0.125, "0,125"},
        {1.852, "1,852"},      // never fewer decimals than three
        {2.3, "2,300"},
        {12.5, "12,500"},
        {0.0, "0,000"},
        {-0.0031, "\u22120,00310"},
        {0.0009996, "0,001000"},  // rounding up keeps at least three significant digits
        {1e-20, "0,000000000000"},
        {Inf, "∞"},
        {-Inf, "\u2212∞"},
        {NaN, "не число"},
    };
    for (const auto& c : currents)
        EXPECT_EQ(PrintCurrent(c.value), c.printed) << c.value;
    EXPECT_EQ(PrintSignificant(0.0527, 0, 2), "0,053");
    EXPECT_EQ(PrintSignificant(123.456, 1, 3), "123,5");
}

TEST(PrintedNumbers, FixedShortestAndUnits)
{
    EXPECT_EQ(PrintPercent(-3.5), "\u22123,50");
    EXPECT_EQ(PrintPercent(239.0476), "239,05");
    EXPECT_EQ(PrintFixed(227.8249, 2), "227,82");
    EXPECT_EQ(PrintFixed(0.125, 2), "0,12");  // the rounding of FormatFixed
    EXPECT_EQ(PrintShortest(3.3), "3,3");
    EXPECT_EQ(PrintShortest(230.0), "230");
    EXPECT_EQ(PrintShortest(0.2), "0,2");
    EXPECT_EQ(PrintShortest(-4.0), "\u22124");
    EXPECT_EQ(PrintShortest(1e-5), "0,00001");
    EXPECT_EQ(WithUnit(PrintShortest(3.3), "%"), "3,3\u00A0%");
    EXPECT_EQ(NoBreakDesignation("ГОСТ IEC 61000-3-3-2015"), "ГОСТ IEC 61000\u20113\u20113\u20112015");
}

} // namespace
} // namespace pelmatic::protocol
