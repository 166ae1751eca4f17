#include "protocol/LongDate.h"

#include <cstdio>
#include <ctime>
#include <iterator>
#include <locale>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace pelmatic::protocol {

namespace {

const char* const RussianGenitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                       "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

bool IsLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool IsCalendarDate(int year, int month, int day)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    return day <= days[month - 1] + (month == 2 && IsLeap(year) ? 1 : 0);
}

std::string Iso(int year, int month, int day)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// The locale of `name` as the C++ library knows it, trying the name as given, then with UTF-8.
bool MakeLocale(const std::string& name, std::locale& locale)
{
    for (const std::string& candidate : {name, name + ".UTF-8"}) {
        try {
            locale = std::locale(candidate);
            return true;
        } catch (const std::runtime_error&) {
        }
        if (name.find('.') != std::string::npos)
            break;
    }
    return false;
}

#ifdef _WIN32
// Windows' own month names for `name` ("de_DE" is "de-DE" there), the genitive where the language
// has one, as the user's regional settings write a long date: day, month, year.
std::string WindowsLongDate(int year, int month, int day, const std::string& name)
{
    std::wstring locale;
    for (char c : name.substr(0, name.find('.')))
        locale += c == '_' ? L'-' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    SYSTEMTIME date{};
    date.wYear = static_cast<WORD>(year);
    date.wMonth = static_cast<WORD>(month);
    date.wDay = static_cast<WORD>(day);
    wchar_t wide[128];
    const int units = ::GetDateFormatEx(locale.c_str(), 0, &date, L"d MMMM yyyy", wide,
                                        static_cast<int>(std::size(wide)), nullptr);
    if (units <= 1)
        return Iso(year, month, day);
    char utf8[512];
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, units - 1, utf8, sizeof utf8, nullptr, nullptr);
    return bytes > 0 ? std::string(utf8, static_cast<std::size_t>(bytes)) : Iso(year, month, day);
}
#endif

} // namespace

std::string LongDate(int year, int month, int day, const std::string& localeName)
{
    if (!IsCalendarDate(year, month, day))
        return {};
    const std::string name = localeName.substr(0, localeName.find('@'));
    if (name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.") || name == "*")
        return Iso(year, month, day);
    // Russian is the program's own language: its month names do not depend on installed locale data.
    if (name == "ru" || name.starts_with("ru_") || name.starts_with("ru."))
        return RussianLongDate(year, month, day);
#ifdef _WIN32
    // The C++ library of this build knows no named locale; Windows does.
    return WindowsLongDate(year, month, day, name);
#else
    std::locale locale;
    if (!MakeLocale(name, locale))
        return Iso(year, month, day);
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    std::ostringstream text;
    text.imbue(locale);
    const auto& put = std::use_facet<std::time_put<char>>(locale);
    static const char pattern[] = "%B %Y";
    text << day << ' ';
    put.put(std::ostreambuf_iterator<char>(text), text, ' ', &tm, pattern, pattern + sizeof pattern - 1);
    return text.str();
#endif
}

std::string RussianLongDate(int year, int month, int day)
{
    if (!IsCalendarDate(year, month, day))
        return {};
    return std::to_string(day) + ' ' + RussianGenitive[month - 1] + ' ' + std::to_string(year) + " г.";
}

std::string ProtocolDateToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return RussianLongDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

} // namespace pelmatic::protocol
