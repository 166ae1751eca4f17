#include "archive/SystemTime.h"

#include <cstdio>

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
    const std::uint64_t y = year - 1601;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

} // namespace

std::optional<std::uint64_t> SystemTimeToFileTime(const SystemTime& time)
{
    if (time.wYear < 1601 || time.wYear > 30827 || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 ||
        time.wDay > daysInMonth(time.wYear, time.wMonth) || time.wHour > 23 || time.wMinute > 59 ||
        time.wSecond > 59 || time.wMilliseconds > 999)
        return std::nullopt;

    std::uint64_t days = daysBeforeYear(time.wYear);
    for (unsigned m = 1; m < time.wMonth; ++m)
        days += daysInMonth(time.wYear, m);
    days += time.wDay - 1u;

    const std::uint64_t seconds = ((days * 24 + time.wHour) * 60 + time.wMinute) * 60 + time.wSecond;
    return seconds * 10'000'000u + std::uint64_t{time.wMilliseconds} * 10'000u;
}

std::string FormatTimeFields(const SystemTime& time)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{time.wYear}, unsigned{time.wMonth},
                  unsigned{time.wDay}, unsigned{time.wHour}, unsigned{time.wMinute}, unsigned{time.wSecond});
    return text;
}

} // namespace pelmatic::archive
