#ifndef PELMATIC_PROTOCOL_LONGDATE_H
#define PELMATIC_PROTOCOL_LONGDATE_H

#include <string>

namespace pelmatic::protocol {

/// Returns the long date a reader of `localeName`'s language expects, without the weekday: under a
/// Russian locale ("ru", "ru_RU", "ru_RU.UTF-8") the day, the month in the genitive and the year with
/// "г." ("18 декабря 2026 г."); under C, POSIX or no locale the ISO 8601 date ("2026-12-18"); under
/// another locale the day, the locale's month name and the year ("18 December 2026"), or the ISO date
/// when that locale is not installed. A day that is no calendar date gives an empty text.
/// The record lists write their dates with it; a protocol's date is always Russian (RussianLongDate).
std::string LongDate(int year, int month, int day, const std::string& localeName);

/// Returns the date in the Russian long form ("4 января 2027 г."), whatever the machine's locale: the
/// protocol is a Russian document. A day that is no calendar date gives an empty text.
std::string RussianLongDate(int year, int month, int day);

/// Returns today's date in the Russian long form, the default date of issue of a protocol.
std::string ProtocolDateToday();

} // namespace pelmatic::protocol

#endif
