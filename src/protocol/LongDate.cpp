#include "protocol/LongDate.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <locale>
#include <sstream>
#include <stdexcept>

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
        return std::to_string(day) + ' ' + RussianGenitive[month - 1] + ' ' + std::to_string(year) + " г.";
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
}

std::string EnvironmentTimeLocale()
{
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return "C";
}

std::string LongDateToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return LongDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, EnvironmentTimeLocale());
}

} // namespace pelmatic::protocol
