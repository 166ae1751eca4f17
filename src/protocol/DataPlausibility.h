#ifndef PELMATIC_PROTOCOL_DATAPLAUSIBILITY_H
#define PELMATIC_PROTOCOL_DATAPLAUSIBILITY_H

#include "archive/SystemTime.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace pelmatic::protocol {

/// Bounds a section's values must keep before the protocol prints anything from them: values outside
/// them cannot be the measurement they claim to be (a voltage record given as harmonics, a column of
/// something else). The arithmetic of values inside the bounds is not changed by them.
/// Harmonics: I1 (amperes) finite and not negative; every ratio K(2)..K(40), a fraction of I1, finite
/// and from 0 to MaxHarmonicRatio.
inline constexpr double MaxHarmonicRatio = 10.0;
/// Voltage: at least ReferenceValueCount values, every one finite and from MinVoltage to MaxVoltage volts.
inline constexpr double MinVoltage = 10.0;
inline constexpr double MaxVoltage = 1000.0;

/// What is wrong with a series, in the user's words; Index is the first value at fault (0-based).
struct Implausibility {
    std::string Reason;
    std::size_t Index = 0;
    explicit operator bool() const { return !Reason.empty(); }
};

/// Checks the 40 harmonic values (I1, then K(2)..K(40)); values past the 40th are not looked at.
Implausibility CheckHarmonicValues(std::span<const double> values);

/// Checks a voltage series: its length and every value.
Implausibility CheckVoltageValues(std::span<const double> values);

/// Returns the message of a section's values refused: "Неверный формат данных.", then on the next
/// line where the values come from and why they were refused ("<where>: <reason>").
std::string DataFormatErrorText(std::string_view where, std::string_view reason);

/// Returns how messages name an archive record: "<path>, запись 2006-06-16 09:00:30".
std::string ArchiveRecordName(std::string_view path, const archive::SystemTime& time);

} // namespace pelmatic::protocol

#endif
