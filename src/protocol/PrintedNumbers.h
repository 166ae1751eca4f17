#ifndef PELMATIC_PROTOCOL_PRINTEDNUMBERS_H
#define PELMATIC_PROTOCOL_PRINTEDNUMBERS_H

#include <string>
#include <string_view>

// Numbers as the protocol prints them for a Russian reader: the decimal comma, the minus sign U+2212
// and a no-break space before the unit. Data (the record lists, `values`, exported workbooks, JSON
// numbers) keeps the plain C notation; only printed texts go through these functions.

namespace pelmatic::protocol {

/// The minus sign (U+2212) that stands before a negative printed number.
inline constexpr std::string_view MinusSign = "\u2212";
/// The no-break space (U+00A0) between a printed number and its unit.
inline constexpr std::string_view NumberUnitSpace = "\u00A0";
/// The no-break hyphen (U+2011) inside a standard's designation ("61000‑3‑3").
inline constexpr std::string_view NoBreakHyphen = "\u2011";

/// Returns a number written in C notation ("-3.50", "0.0525", "-∞") in the protocol's typography:
/// the point becomes a comma, a leading '-' the minus sign; a negative number that shows only zeros
/// ("-0.00") loses its sign. Any other text is returned as it is.
std::string PrintedNumber(std::string_view plain);

/// Returns `value` with `decimals` digits (0..20) after the comma, rounded as FormatFixed rounds.
std::string PrintFixed(double value, int decimals);

/// Returns `value` with at least `significant` significant digits and at least `minDecimals` decimals
/// (at most 12): 0.0525 → "0,0525", 0.00412 → "0,00412", 1.852 → "1,852" with three of each.
std::string PrintSignificant(double value, int minDecimals, int significant);

/// The number of decimals PrintSignificant writes for `value`.
int SignificantDecimals(double value, int minDecimals, int significant);

/// Returns a current or a limit in amperes: at least three significant digits and three decimals.
std::string PrintCurrent(double amperes);

/// Returns a current or a limit with three decimals, as the legacy method rounds them.
std::string PrintCurrentLegacy(double amperes);

/// Returns the number PrintCurrent shows for `amperes`, as a double.
double PrintedCurrentValue(double amperes);

/// Returns 100 × current / limit of the figures PrintCurrent shows, so that a reader who divides the
/// printed current by the printed limit finds the printed ratio; the ratio of the values themselves when
/// the printed limit is zero or either is not finite.
double PrintedRatio(double current, double limit);

/// Returns a percentage or a voltage with two decimals ("−3,50").
std::string PrintPercent(double percent);

/// Returns a setting or a limit with the fewest digits that give it back ("3,3", "230", "0,95").
std::string PrintShortest(double value);

/// Returns `number`, a no-break space and `unit`: "20 мс".
std::string WithUnit(std::string_view number, std::string_view unit);

/// Returns `designation` with each hyphen-minus (and hyphen U+2010) replaced by the no-break hyphen, so that a line never
/// ends inside a standard's number ("ГОСТ IEC 61000-3-3-2015").
std::string NoBreakDesignation(std::string_view designation);

} // namespace pelmatic::protocol

#endif
