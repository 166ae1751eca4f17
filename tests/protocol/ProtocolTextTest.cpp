#include "protocol/ProtocolText.h"

#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolTemplates.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <random>
#include <stdexcept>
#include <string>

namespace pelmatic::protocol {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct FixedCase {
    double value;
    int decimals;
    const char* expected;
};

TEST(FormatFixed, RoundsAsPrintfOnTheBinaryValue)
{
    const FixedCase cases[] = {
        {0.125, 2, "0.12"},        // exact tie: to even
        {0.375, 2, "0.38"},        // exact tie: to even, upwards
        {2.675, 2, "2.67"},        // the double lies below the decimal tie
        {1.0005, 3, "1.000"},      // likewise
        {100.0, 2, "100.00"},      // a ratio at its limit
        {-3.5, 2, "-3.50"},        // a negative steady-state change
        {-0.001, 2, "-0.00"},      // printf keeps the sign of a value that rounds to zero
        {1e20, 3, "100000000000000000000.000"},
        {0.0, 0, "0"},
    };
    for (const FixedCase& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value;
}

TEST(FormatFixed, AgreesWithPrintfOnManyValues)
{
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> magnitude(-8.0, 8.0);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    for (int i = 0; i < 20000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, magnitude(random));
        for (int decimals : {2, 3}) {
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
            ASSERT_EQ(FormatFixed(value, decimals), expected) << value;
        }
    }
}

TEST(FormatFixed, GivesWordsForValuesThatAreNotFinite)
{
    EXPECT_EQ(FormatFixed(NaN, 3), "не число");
    EXPECT_EQ(FormatFixed(-NaN, 2), "не число");
    EXPECT_EQ(FormatFixed(Inf, 2), "∞");
    EXPECT_EQ(FormatFixed(-Inf, 3), "-∞");
}

TEST(FormatFixed, HandlesTheLargestDouble)
{
    const std::string text = FormatFixed(std::numeric_limits<double>::max(), 3);
    EXPECT_EQ(text.size(), 309u + 4u);
    EXPECT_EQ(text.substr(0, 5), "17976");
    EXPECT_EQ(FormatFixed(-std::numeric_limits<double>::max(), 3).front(), '-');
    EXPECT_THROW(FormatFixed(1.0, 21), std::invalid_argument);
}

// No placeholder can be found in a printed text, nor made with the text beside it; other braces stay.
TEST(ProtocolTexts, PrintedTextsHoldNoPlaceholder)
{
    const std::string j = "\u2060";
    const std::pair<std::string, std::string> cases[] = {
        {"{{:OMRA_No}}", j + "{" + j + "{:OMRA_No}}"},
        {"ООО {{{Ромашка}", "ООО {" + j + "{" + j + "{Ромашка}"},
        {"a {b} }} c", "a {b} }} c"},
        {"конец {", "конец {" + j},
        {"", ""},
    };
    for (const auto& [text, inert] : cases) {
        EXPECT_EQ(InertText(text), inert) << text;
        EXPECT_EQ(InertText(text).find("{{"), std::string::npos);
    }
}

TEST(ProtocolTexts, FormatsCountsAndVerdicts)
{
    EXPECT_EQ(FormatUnsigned(0), "0");
    EXPECT_EQ(FormatUnsigned(4294967295u), "4294967295");
    EXPECT_EQ(VerdictText(true), "соотв.");
    EXPECT_EQ(VerdictText(false), "НЕ соотв.");
    EXPECT_EQ(ResultText(true), "ПРОЙДЕН");
    EXPECT_EQ(ResultText(false), "НЕ ПРОЙДЕН");
}

// Restores the C locale whatever the test does.
class RussianLocale : public ::testing::Test {
protected:
    void TearDown() override
    {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
};

TEST_F(RussianLocale, DataKeepsThePointAndPrintedTextsTheCommaWhateverTheLocale)
{
#ifdef _WIN32
    // The C runtime's name of the Russian locale; the C++ library of this build knows only "C".
    ASSERT_NE(std::setlocale(LC_ALL, "Russian_Russia.1251"), nullptr) << "no Russian locale in the C runtime";
#else
    // scripts/install-deps generates this locale; a comma separator is what it brings.
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "the ru_RU.UTF-8 locale is not installed";
    std::locale::global(std::locale("ru_RU.UTF-8"));
#endif
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50") << "the locale does not use a comma; the test would prove nothing";

    EXPECT_EQ(FormatFixed(1234567.891, 2), "1234567.89");
    EXPECT_EQ(PrintCurrent(0.0525), "0,0525");
    EXPECT_EQ(PrintPercent(-3.456), "\u22123,46");
    EXPECT_EQ(PrintShortest(3.3), "3,3");
    EXPECT_EQ(FormatUnsigned(1234567), "1234567");
}

} // namespace
} // namespace pelmatic::protocol
