// Naming a record on the command line.

#include "cli/RecordArg.h"

#include <gtest/gtest.h>

namespace {

using namespace pelmatic::cli;
using pelmatic::archive::SystemTime;

// Checks the text form of a record: a time is parsed into fields and formatted back, and an
// archive path is split from the time that follows it. Both parsers return an empty string on
// success and some text on refusal. The helper here builds expected times and leaves day of week
// and milliseconds at their defaults, which the comparisons rely on.
SystemTime st(unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s)
{
    SystemTime t;
    t.wYear = static_cast<std::uint16_t>(y);
    t.wMonth = static_cast<std::uint16_t>(mo);
    t.wDay = static_cast<std::uint16_t>(d);
    t.wHour = static_cast<std::uint16_t>(h);
    t.wMinute = static_cast<std::uint16_t>(mi);
    t.wSecond = static_cast<std::uint16_t>(s);
    return t;
}

TEST(RecordTimeTest, ReadsRawFields)
{
    const std::pair<const char*, SystemTime> cases[] = {
        {"2006-06-15 13:45:30", st(2006, 6, 15, 13, 45, 30)},
        {"2006-02-31 25:63:60", st(2006, 2, 31, 25, 63, 60)}, // what a timestamp can carry
        {"2063-01-01 00:00:00", st(2063, 1, 1, 0, 0, 0)},
    };
    for (const auto& [text, expected] : cases) {
        SystemTime time;
        // Stale values set beforehand show that parsing resets these two fields; in a fresh object
        // a parser that left them alone would pass unnoticed.
        time.wDayOfWeek = 5;
        time.wMilliseconds = 7;
        EXPECT_EQ(ParseRecordTime(text, time), "") << text;
        EXPECT_EQ(time, expected) << text; // day of week and milliseconds 0
        EXPECT_EQ(FormatRecordTime(time), text);
    }
}

TEST(RecordTimeTest, FormatsAnyFieldsAsPrintfWould)
{
    // Fields wider than their column are written whole, short ones zero-padded.
    const std::pair<SystemTime, const char*> cases[] = {
        {st(0, 0, 0, 0, 0, 0), "0000-00-00 00:00:00"},
        {st(7, 9, 1, 5, 3, 8), "0007-09-01 05:03:08"},
        {st(9999, 99, 10, 0, 99, 59), "9999-99-10 00:99:59"},
        {st(65535, 100, 65535, 31, 63, 1000), "65535-100-65535 31:63:1000"},
        {st(12345, 10, 99, 10, 10, 10), "12345-10-99 10:10:10"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(FormatRecordTime(time), text);
        // The capacity has to hold the widest case above, "65535-100-65535 31:63:1000", which is
        // 26 characters.
        char buffer[RecordTimeCapacity];
        EXPECT_EQ(FormatRecordTime(time, buffer), text);
    }
}

TEST(RecordTimeTest, RefusesOtherForms)
{
    // The form is fixed to the character: a letter O in the year, a trailing space and "+0", which
    // a lenient number conversion would accept, are all refused.
    for (const char* text : {"", "2006-06-15", "2006-06-15T13:45:30", "2006-6-15 13:45:30", "2006-06-15 13:45:3",
                             "2006-06-15 13:45:30 ", "20O6-06-15 13:45:30", "2006/06/15 13:45:30",
                             "2006-06-15 13:45:+0"}) {
        SystemTime time;
        EXPECT_NE(ParseRecordTime(text, time), "") << text;
    }
}

TEST(ArchiveAtTimeTest, SplitsAtTheLastAt)
{
    ArchiveAtTime parsed;
    EXPECT_EQ(ParseArchiveAtTime("/data/user@host/a.IM2@2006-06-15 13:45:30", parsed), "");
    EXPECT_EQ(parsed.Archive, "/data/user@host/a.IM2");
    EXPECT_EQ(parsed.Time, st(2006, 6, 15, 13, 45, 30));
    // Each lacks a part: no '@', no archive, no time, and a date without a clock time.
    for (const char* text : {"a.IM2", "@2006-06-15 13:45:30", "a.IM2@", "a.IM2@2006-06-15"})
        EXPECT_NE(ParseArchiveAtTime(text, parsed), "") << text;
}

} // namespace
