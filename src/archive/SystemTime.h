#ifndef PELMATIC_ARCHIVE_SYSTEMTIME_H
#define PELMATIC_ARCHIVE_SYSTEMTIME_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmatic::archive {

/// A calendar time as eight unsigned 16-bit fields, in the order of the Windows SYSTEMTIME.
struct SystemTime {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;

    /// Compares all eight fields, as the 16 raw bytes would compare.
    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

/// Returns true when `time` is a valid calendar time under the Windows rules: years 1601..30827, real
/// calendar days, hour <= 23, minute and second <= 59, ms <= 999; the day of week is ignored.
bool IsValidCalendarTime(const SystemTime& time);

/// Converts to 100 ns ticks since 1601-01-01 under the Windows validity rules
/// (years 1601..30827, real calendar days, hour <= 23, minute and second <= 59, ms <= 999;
/// the day of week is ignored). Returns nothing for a time that is not valid.
std::optional<std::uint64_t> SystemTimeToFileTime(const SystemTime& time);

/// Returns "YYYY-MM-DD hh:mm:ss" from the raw fields (an hour of 25 stays 25), how messages and the
/// command line name a record.
std::string FormatTimeFields(const SystemTime& time);

/// Room for the longest FormatTimeFields text (every field of five digits).
inline constexpr std::size_t TimeFieldsCapacity = 40;

/// Writes the FormatTimeFields text into `buffer` and returns it, without allocating (for long lists).
std::string_view FormatTimeFields(const SystemTime& time, char (&buffer)[TimeFieldsCapacity]);

} // namespace pelmatic::archive

#endif
