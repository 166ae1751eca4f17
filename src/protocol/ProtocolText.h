#ifndef PELMATIC_PROTOCOL_PROTOCOLTEXT_H
#define PELMATIC_PROTOCOL_PROTOCOLTEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmatic::protocol {

/// Verdict of a row that conforms to its limit.
inline constexpr std::string_view TextComplies = "соотв.";
/// Verdict of a row that exceeds its limit.
inline constexpr std::string_view TextFails = "НЕ соотв.";
/// Section verdict when every row conforms.
inline constexpr std::string_view TextPassed = "ПРОЙДЕН";
/// Section verdict when a row does not conform.
inline constexpr std::string_view TextNotPassed = "НЕ ПРОЙДЕН";
/// Limit cell of an order without a limit.
inline constexpr std::string_view TextNoLimit = "не задано";
/// Ratio cell of an order without a limit.
inline constexpr std::string_view TextNoRatio = "-";
/// Message shown when a data source holds too few readable values.
inline constexpr std::string_view TextDataFormatError = "Неверный формат данных.";

/// Text of a quantity that is not a number (0/0, for example a zero reference).
inline constexpr std::string_view TextNotANumber = "не число";
/// Text of a quantity that is infinitely large (a division by a zero limit or reference).
inline constexpr std::string_view TextInfinity = "∞";
/// Text of a quantity that is infinitely large and negative.
inline constexpr std::string_view TextNegativeInfinity = "-∞";

/// Returns `value` with `decimals` digits (0..20, else std::invalid_argument) after a point, rounded as
/// printf's "%.<decimals>f" rounds, whatever the process locale. Non-finite values give TextNotANumber,
/// TextInfinity or TextNegativeInfinity.
std::string FormatFixed(double value, int decimals);

/// Returns a current or a limit in amperes as the protocol prints it ("%.3f").
std::string FormatCurrent(double amperes);

/// Returns a percentage or a voltage quantity as the protocol prints it ("%.2f").
std::string FormatPercent(double percent);

/// Returns an unsigned count as the protocol prints it ("%u").
std::string FormatUnsigned(std::uint32_t value);

/// Returns the verdict text of one row.
std::string_view VerdictText(bool conforms);

/// Returns the verdict text of a whole section.
std::string_view ResultText(bool passed);

} // namespace pelmatic::protocol

#endif
