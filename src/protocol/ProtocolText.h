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
/// Section verdict of the in-force method when the record cannot be evaluated (no steady state; class C
/// with P of at most 25 W).
inline constexpr std::string_view TextNotEvaluated = "НЕ ОЦЕНЕНО";
/// Section verdict of the in-force method when no limit applies to the equipment (class D, P ≤ 75 W).
inline constexpr std::string_view TextNotApplicable = "НЕ ПРИМЕНЯЕТСЯ";
/// A quantity (and its verdict) that the in-force method cannot determine from the record.
inline constexpr std::string_view TextUndetermined = "не определено";
/// Verdict of an order the in-force method disregards (its current is below the threshold).
inline constexpr std::string_view TextDisregarded = "не учит.";
/// Verdict of an order without a limit, in the in-force method.
inline constexpr std::string_view TextNotLimited = "не нормир.";
/// Why class C with a declared P of at most 25 W is not evaluated.
inline constexpr std::string_view TextReasonLowPowerClassC = "нормы для P ≤ 25 Вт не применены";
/// Why class C is not evaluated without a power factor (a caller that skipped the settings check).
inline constexpr std::string_view TextReasonNoPowerFactor =
    "не задан коэффициент мощности λ, от которого зависит норма 3-й гармоники класса C";
/// Why class D with a declared P of at most 75 W has no limits.
inline constexpr std::string_view TextReasonLowPowerClassD = "нормы класса D для P ≤ 75 Вт не установлены";
/// Why the voltage changes could not be evaluated.
inline constexpr std::string_view TextReasonNoSteadyState = "в записи нет установившегося режима (не менее 1 с)";
/// Limit cell of an order without a limit.
inline constexpr std::string_view TextNoLimit = "не задано";
/// Ratio cell of an order without a limit.
inline constexpr std::string_view TextNoRatio = "—";
/// The warning before a protocol without a number is written.
inline constexpr std::string_view TextNoProtocolNumber = "номер протокола не задан";
/// Message shown when a data source holds too few readable values.
inline constexpr std::string_view TextDataFormatError = "Неверный формат данных.";
/// Rows of a worksheet. A data column that reaches the last one may go on past what the sheet holds,
/// so its values are not taken as a whole record.
inline constexpr std::uint32_t SheetRowCount = 1048576;
/// Why a data column that fills its sheet to the last row is refused.
inline constexpr std::string_view TextTooManyValues =
    "слишком много значений: числа в столбце A доходят до последней строки листа (1048576), конца записи не "
    "видно";
/// A section's table ended before the section's values did (a template the check would refuse).
inline constexpr std::string_view TextTableEnded =
    "Таблица шаблона раздела кончилась раньше, чем значения: протокол не создан. Проверьте шаблоны "
    "(pelmatic-cli templates check).";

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

/// Returns an unsigned count as the protocol prints it ("%u").
std::string FormatUnsigned(std::uint32_t value);

/// Returns the verdict text of one row.
std::string_view VerdictText(bool conforms);

/// Returns the verdict text of a whole section.
std::string_view ResultText(bool passed);

} // namespace pelmatic::protocol

#endif
