/*
 * Turns numbers and pass/fail flags into protocol text. The formatters write into stack buffers
 * with std::to_chars, which ignores the locale, and the verdict functions return views of static
 * constants.
 */
#include "protocol/ProtocolText.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace pelmatic::protocol {

std::string FormatFixed(double value, int decimals)
{
    if (decimals < 0 || decimals > 20)
        throw std::invalid_argument("FormatFixed: decimals must be 0..20");
    // Caught before to_chars, which would spell these values as nan or inf.
    if (std::isnan(value))
        return std::string(TextNotANumber);
    if (std::isinf(value))
        return std::string(value > 0 ? TextInfinity : TextNegativeInfinity);
    // The largest finite double has 309 integer digits; sign, point and decimals fit as well.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // to_chars writes no terminator, so the returned end pointer sets the length.
    return std::string(buffer, result.ptr);
}

std::string FormatUnsigned(std::uint32_t value)
{
    // The largest value, 4294967295, has ten digits and fits.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string_view VerdictText(bool conforms)
{
    return conforms ? TextComplies : TextFails;
}

std::string_view ResultText(bool passed)
{
    return passed ? TextPassed : TextNotPassed;
}

} // namespace pelmatic::protocol
