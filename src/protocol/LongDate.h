#ifndef PELMATIC_PROTOCOL_LONGDATE_H
#define PELMATIC_PROTOCOL_LONGDATE_H

#include <string>

namespace pelmatic::protocol {

/// Returns the long date a reader of `localeName`'s language expects, without the weekday: under a
/// Russian locale ("ru", "ru_RU", "ru_RU.UTF-8") the day, the month in the genitive and the year with
/// "г." ("18 декабря 2026 г."); under C, POSIX or no locale the ISO 8601 date ("2026-12-18"); under
/// another locale the day, the locale's month name and the year ("18 December 2026"), or the ISO date
/// when that locale is not installed. A day that is no calendar date gives an empty text.
/// The protocol header, the record lists and the settings dialog all write their dates with it.
std::string LongDate(int year, int month, int day, const std::string& localeName);

/// Returns the name of the environment's time locale: LC_ALL, else LC_TIME, else LANG; "C" when none
/// is set (on Windows then the user's regional settings, "ru-RU" given as "ru_RU").
std::string EnvironmentTimeLocale();

/// Returns today's long date under the environment's time locale.
std::string LongDateToday();

} // namespace pelmatic::protocol

#endif
