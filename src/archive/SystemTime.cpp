/*
 * Checks, converts and prints calendar times. SystemTimeToFileTime first applies
 * IsValidCalendarTime, then counts whole days since 1601 and scales them to ticks.
 * FormatTimeFields skips that check and prints the raw fields, so an invalid time still gets a
 * text. The functions keep no state between calls.
 */
#include "archive/SystemTime.h"

namespace pelmatic::archive {
namespace {

constexpr bool isLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr unsigned daysInMonth(unsigned year, unsigned month)
{
    constexpr unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

/// Days from 1601-01-01 to the first day of `year`.
constexpr std::uint64_t daysBeforeYear(unsigned year)
{
    // Counting from 1601 puts each leap year at the end of its group of four, so plain division
    // counts them: for 2001, y is 400 and the sum is 146000 + 100 - 4 + 1 = 146097 days.
    const std::uint64_t y = year - 1601;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

} // namespace

bool IsValidCalendarTime(const SystemTime& time)
{
    // The month test must come before the day test: daysInMonth indexes its table with month - 1,
    // and && stops before that for month 0 or 13.
    return time.wYear >= 1601 && time.wYear <= 30827 && time.wMonth >= 1 && time.wMonth <= 12 && time.wDay >= 1 &&
           time.wDay <= daysInMonth(time.wYear, time.wMonth) && time.wHour <= 23 && time.wMinute <= 59 &&
           time.wSecond <= 59 && time.wMilliseconds <= 999;
}

std::optional<std::uint64_t> SystemTimeToFileTime(const SystemTime& time)
{
    if (!IsValidCalendarTime(time))
        return std::nullopt;

    constexpr unsigned daysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // The day is 1-based, hence the - 1: 1601-03-01 gives 0 + 59 + 1 - 1 = 59.
    std::uint64_t days = daysBeforeYear(time.wYear) + daysBeforeMonth[time.wMonth - 1] + time.wDay - 1u;
    // The table is for a common year, so dates from March on gain the leap day.
    if (time.wMonth > 2 && isLeapYear(time.wYear))
        ++days;

    const std::uint64_t seconds = ((days * 24 + time.wHour) * 60 + time.wMinute) * 60 + time.wSecond;
    return seconds * 10'000'000u + std::uint64_t{time.wMilliseconds} * 10'000u;
}

std::string_view FormatTimeFields(const SystemTime& time, char (&buffer)[TimeFieldsCapacity])
{
    // As printf's "%04u-%02u-%02u %02u:%02u:%02u" would write it: zero-padded, never cut. Long lists
    // format a time per line, so the usual widths are written digit pair by digit pair.
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                    "8081828384858687888990919293949596979899";
    char* p = buffer;
    const auto put = [&p](unsigned value, int width, char after) {
        if (width == 2 && value < 100) {
            *p++ = pairs[2 * value];
            *p++ = pairs[2 * value + 1];
        } else if (width == 4 && value < 10000) {
            *p++ = pairs[2 * (value / 100)];
            *p++ = pairs[2 * (value / 100) + 1];
            *p++ = pairs[2 * (value % 100)];
            *p++ = pairs[2 * (value % 100) + 1];
        } else {
            // A 16-bit field has at most five digits, and they come out lowest first, so they are
            // copied in reverse.
            char digits[5];
            int count = 0;
            do {
                digits[count++] = static_cast<char>('0' + value % 10);
                value /= 10;
            } while (value != 0);
            for (int k = count; k < width; ++k)
                *p++ = '0';
            while (count > 0)
                *p++ = digits[--count];
        }
        if (after != 0)
            *p++ = after;
    };
    put(time.wYear, 4, '-');
    put(time.wMonth, 2, '-');
    put(time.wDay, 2, ' ');
    put(time.wHour, 2, ':');
    put(time.wMinute, 2, ':');
    put(time.wSecond, 2, 0);
    // The text has no terminating zero; its length comes from p, and the view lives only as long
    // as the caller's buffer.
    return {buffer, static_cast<std::size_t>(p - buffer)};
}

std::string FormatTimeFields(const SystemTime& time)
{
    char buffer[TimeFieldsCapacity];
    return std::string(FormatTimeFields(time, buffer));
}

} // namespace pelmatic::archive
