#ifndef PELMATIC_PROTOCOL_FLICKERTEXTS_H
#define PELMATIC_PROTOCOL_FLICKERTEXTS_H

#include "protocol/Flickermeter.h"

#include <string>
#include <string_view>

// What the protocol, the preview and `evaluate` print about flicker. The in-force method measures Pst over
// the record (informative, never part of the verdict); Plt cannot be had from one record. The legacy
// method does not measure flicker.

namespace pelmatic::protocol {

/// Why Plt is not determined.
inline constexpr std::string_view TextReasonNoPlt =
    "для Plt нужны 12 значений Pst за 10\u00A0мин подряд (2\u00A0ч наблюдения), а запись одна и не длиннее "
    "10\u00A0мин";
/// A flicker value that the method cannot give.
inline constexpr std::string_view TextNotDeterminable = "не определяется";
/// The Pst row of the legacy method, which does not measure flicker.
inline constexpr std::string_view TextNotMeasured = "не оценивался";
/// The comparison cell when Pst is too close to 1.0 for the method to tell.
inline constexpr std::string_view TextNoComparison = "—";
/// Pst, as printed, at or below which the row reads "≤ 1,0", and above which "> 1,0".
inline constexpr double PstClearlyBelow = 0.92;
inline constexpr double PstClearlyAbove = 1.08;

/// How Pst compares with 1.0 as the protocol says it: below when the printed Pst is at most
/// PstClearlyBelow, above when it is above PstClearlyAbove, otherwise (or when Pst is withheld) not at
/// all: the method's deviation could decide it.
enum class PstComparison { None, Below, Above };
PstComparison ComparePst(const FlickerMeasurement& flicker);

/// The row label: "Pst за 180 с (справочно)", with the record's length.
std::string PstLabelText(double seconds);
/// The value cell: "0,89", or TextNotDeterminable when Pst is withheld.
std::string PstValueText(const FlickerMeasurement& flicker);
/// The comparison beside the value: "≤ 1,0 (справочно)", "> 1,0 (справочно)" or TextNoComparison.
std::string PstComparisonText(const FlickerMeasurement& flicker);
/// The method sentence: how Pst was measured, over how long, the method's deviation at the standard's
/// test points, why Pst is withheld when it is, and that Plt is not determined.
std::string FlickerMethodText(const FlickerMeasurement& flicker);
/// What the scope says about flicker: the in-force method's and the legacy method's statement.
std::string FlickerScopeText(bool measured);
/// What the verdict line says about flicker: "Pst справочно, Plt не определяется" or
/// "Pst и Plt не оценивались".
std::string FlickerResultScopeText(bool measured);

} // namespace pelmatic::protocol

#endif
