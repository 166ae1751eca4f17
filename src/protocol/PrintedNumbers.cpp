/*
 * Turns numbers into the text a Russian reader sees. A double is first rounded to plain C
 * notation, then PrintedNumber alone changes the point and the sign. The current functions choose
 * their decimals by magnitude, and PrintedCurrentValue repeats that choice to get the shown figure
 * back as a double for ratios. No state is kept between calls.
 */
#include "protocol/PrintedNumbers.h"

#include "protocol/ProtocolText.h"

#include <charconv>
#include <cmath>

namespace pelmatic::protocol {

namespace {

constexpr int MaxSignificantDecimals = 12;

bool OnlyZeros(std::string_view digits)
{
    return digits.find_first_not_of("0.") == std::string_view::npos;
}

} // namespace

std::string PrintedNumber(std::string_view plain)
{
    std::string_view body = plain;
    const bool negative = body.starts_with('-');
    if (negative)
        body.remove_prefix(1);
    // At least one digit is required, so an empty text or a lone point comes back unchanged.
    const bool numeric = !body.empty() && body.find_first_not_of("0123456789.") == std::string_view::npos &&
                         body.find_first_of("0123456789") != std::string_view::npos;
    if (!numeric && body != TextInfinity)
        return std::string(plain);
    std::string text;
    // Rounding can leave "-0.00", which prints as "0,00"; infinity is not numeric here and keeps
    // its sign.
    if (negative && !(numeric && OnlyZeros(body)))
        text = MinusSign;
    for (char c : body)
        text += c == '.' ? ',' : c;
    return text;
}

std::string PrintFixed(double value, int decimals)
{
    return PrintedNumber(FormatFixed(value, decimals));
}

int SignificantDecimals(double value, int minDecimals, int significant)
{
    // The logarithm of zero is minus infinity, which cannot be converted to int.
    if (!std::isfinite(value) || value == 0.0)
        return minDecimals;
    // For 0.0525 with three significant digits the exponent is -2, giving 3 - 1 + 2 = 4 decimals;
    // for 1.852 it is 0, and the 2 decimals are raised to a minimum of 3.
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    int decimals = significant - 1 - exponent;
    if (decimals > MaxSignificantDecimals)
        decimals = MaxSignificantDecimals;
    return decimals > minDecimals ? decimals : minDecimals;
}

std::string PrintSignificant(double value, int minDecimals, int significant)
{
    return PrintFixed(value, SignificantDecimals(value, minDecimals, significant));
}

std::string PrintCurrent(double amperes)
{
    return PrintSignificant(amperes, 3, 3);
}

std::string PrintCurrentLegacy(double amperes)
{
    return PrintFixed(amperes, 3);
}

double PrintedCurrentValue(double amperes)
{
    if (!std::isfinite(amperes))
        return amperes;
    // Parses the plain form, because from_chars accepts neither the decimal comma nor U+2212.
    const std::string plain = FormatFixed(amperes, SignificantDecimals(amperes, 3, 3));
    double value = 0.0;
    std::from_chars(plain.data(), plain.data() + plain.size(), value);
    return value;
}

double PrintedRatio(double current, double limit)
{
    // A current of 1.8524 against a limit of 2.3 gives 1.852 / 2.3, or 80.52 %, where the
    // unrounded values would give 80.54 %.
    const double printedLimit = PrintedCurrentValue(limit);
    if (!std::isfinite(current) || !std::isfinite(limit) || printedLimit == 0.0)
        return current / limit * 100.0;
    return PrintedCurrentValue(current) / printedLimit * 100.0;
}

std::string PrintPercent(double percent)
{
    return PrintFixed(percent, 2);
}

std::string PrintShortest(double value)
{
    // to_chars would write "inf", which PrintedNumber passes through untouched.
    if (!std::isfinite(value))
        return PrintFixed(value, 0);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return PrintedNumber(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::string WithUnit(std::string_view number, std::string_view unit)
{
    std::string text(number);
    text += NumberUnitSpace;
    text += unit;
    return text;
}

std::string NoBreakDesignation(std::string_view designation)
{
    // The hyphen-minus and the hyphen U+2010 (both may be typed into a designation) do not hold a line.
    constexpr std::string_view Hyphen = "\u2010";
    std::string text;
    for (std::size_t i = 0; i < designation.size(); ++i) {
        if (designation[i] == '-') {
            text += NoBreakHyphen;
        } else if (designation.substr(i, Hyphen.size()) == Hyphen) {
            text += NoBreakHyphen;
            // U+2010 takes three bytes in UTF-8: two are skipped here and the loop's own step
            // takes the third.
            i += Hyphen.size() - 1;
        } else {
            text += designation[i];
        }
    }
    return text;
}

} // namespace pelmatic::protocol
