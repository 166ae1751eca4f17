// The long date without the weekday, as the record lists and the protocol write it, against literal texts.
#include "protocol/LongDate.h"

#include <gtest/gtest.h>

namespace {

using pelmatic::protocol::LongDate;

// Locale names that begin with ru give the Russian text whatever country, codeset or modifier
// follows. The C family, an empty name and an unknown one give zero-padded year-month-day, so 5
// January 2026 is 2026-01-05. A day outside the calendar gives an empty string under either kind
// of locale.
TEST(LongDate, RussianAndCLocalesGiveTheirOwnTexts)
{
    struct Case {
        int year, month, day;
        const char* locale;
        const char* text;
    };
    const Case cases[] = {
        {2026, 12, 18, "ru_RU.UTF-8", "18 декабря 2026 г."},
        {2026, 12, 18, "ru_RU", "18 декабря 2026 г."},
        {2026, 5, 1, "ru", "1 мая 2026 г."},
        {2024, 2, 29, "ru_RU.utf8", "29 февраля 2024 г."},
        {2006, 6, 16, "ru_UA.UTF-8@euro", "16 июня 2006 г."},
        {2026, 12, 18, "C", "2026-12-18"},
        {2026, 1, 5, "POSIX", "2026-01-05"},
        {2026, 1, 5, "C.UTF-8", "2026-01-05"},
        {2026, 1, 5, "", "2026-01-05"},
        {2026, 1, 5, "xx_NOWHERE", "2026-01-05"}, // a locale that is not installed
        {2023, 2, 29, "ru_RU", ""},                // no calendar date
        {2026, 13, 1, "C", ""},
        {2026, 4, 31, "C", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                     std::to_string(c.day));
        EXPECT_EQ(LongDate(c.year, c.month, c.day, c.locale), c.text);
    }
}

// RussianLongDate takes no locale argument. 29 February shows the calendar check: 2024 is a leap
// year and gives a text, 2023 is not and gives an empty string.
TEST(LongDate, TheProtocolsDateIsRussianWhateverTheLocale)
{
    using pelmatic::protocol::RussianLongDate;
    EXPECT_EQ(RussianLongDate(2027, 1, 4), "4 января 2027 г.");
    EXPECT_EQ(RussianLongDate(2024, 2, 29), "29 февраля 2024 г.");
    EXPECT_EQ(RussianLongDate(2023, 2, 29), "");
}

} // namespace
