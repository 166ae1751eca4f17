// Record times: the packed timestamp, the calendar conversion and the order of the record lists.

#include "archive/Catalogue.h"
#include "archive/DeviceTime.h"
#include "archive/SystemTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using namespace pelmatic::archive;

// Checks how record times are unpacked, validated and ordered, from the packed 32-bit word up to
// sorted record lists. DecodeDeviceTime turns a word into a SystemTime that may still hold an
// impossible date or clock time. SystemTimeToFileTime then gives ticks or refuses the time, and
// TimeKey and IsEarlier define an order in which refused times come last. Expected values are
// built here from plain numbers, while the larger lists come from seeded random words that mix
// valid, repeated and invalid times. The tests share no state.
SystemTime st(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0, unsigned ms = 0,
              unsigned dow = 0)
{
    SystemTime t;
    // The casts only narrow the type. No field is checked, so a caller can build an impossible
    // time such as 2006-02-31 25:63:60 on purpose.
    t.wYear = static_cast<std::uint16_t>(y);
    t.wMonth = static_cast<std::uint16_t>(mo);
    // Stored as given and not derived from the date; it stays 0 unless a test passes a value.
    t.wDayOfWeek = static_cast<std::uint16_t>(dow);
    t.wDay = static_cast<std::uint16_t>(d);
    t.wHour = static_cast<std::uint16_t>(h);
    t.wMinute = static_cast<std::uint16_t>(mi);
    t.wSecond = static_cast<std::uint16_t>(s);
    t.wMilliseconds = static_cast<std::uint16_t>(ms);
    return t;
}

// Pairs a packed word with the fields it must decode to, including clock fields that are out of
// range.
struct DeviceTimeCase {
    std::uint32_t word;
    SystemTime expected;
};

TEST(DeviceTimeTest, DecodesFieldsAndMendsOnlyMonthAndDay)
{
    // The fields start at bit 26 (years since 2000), 22 (month), 17 (day), 12 (hour), 6 (minute)
    // and 0 (second). 0x199EDB5E therefore splits into 6, 6, 15, 13, 45 and 30. With all bits set,
    // month 15 is mended to 1 while hour 31 and minute 63 stay as they are.
    const DeviceTimeCase cases[] = {
        {0x199EDB5Eu, st(2006, 6, 15, 13, 45, 30)},
        {0x12000000u, st(2004, 8, 1)},                                  // raw day 0 becomes 1
        {(6u << 26) | (0u << 22) | (3u << 17), st(2006, 1, 3)},         // month 0 becomes 1
        {(6u << 26) | (13u << 22) | (3u << 17), st(2006, 1, 3)},        // month 13 becomes 1
        {(6u << 26) | (15u << 22) | (3u << 17), st(2006, 1, 3)},        // month 15 becomes 1
        {(6u << 26) | (12u << 22) | (31u << 17), st(2006, 12, 31)},
        {(6u << 26) | (2u << 22) | (31u << 17) | (25u << 12) | (63u << 6) | 60u, st(2006, 2, 31, 25, 63, 60)},
        {0xFFFFFFFFu, st(2063, 1, 31, 31, 63, 63)},
        {0u, st(2000, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(DecodeDeviceTime(c.word), c.expected);
    }
}

TEST(SystemTimeTest, ConvertsValidTimesToTicksSince1601)
{
    EXPECT_EQ(SystemTimeToFileTime(st(1601, 1, 1)), 0u);
    // 1601 to 1970 is 134774 days of 864000000000 ticks of 100 ns each, which gives this value.
    EXPECT_EQ(SystemTimeToFileTime(st(1970, 1, 1)), 116444736000000000u);
    EXPECT_EQ(SystemTimeToFileTime(st(2006, 6, 15, 13, 45, 30)), 127948527300000000u);
    EXPECT_EQ(SystemTimeToFileTime(st(2006, 6, 15, 13, 45, 30, 0, 6)), 127948527300000000u); // day of week ignored
    // One millisecond is 10000 ticks, so 999 of them add 9990000.
    EXPECT_EQ(SystemTimeToFileTime(st(2006, 6, 15, 13, 45, 30, 999)), 127948527300000000u + 9990000u);
    EXPECT_EQ(SystemTimeToFileTime(st(2000, 2, 29)), 125962560000000000u);
    EXPECT_EQ(SystemTimeToFileTime(st(9999, 12, 31, 23, 59, 59)), 2650467743990000000u);
    // The last millisecond that is accepted; the next test refuses the first day of 30828.
    EXPECT_TRUE(SystemTimeToFileTime(st(30827, 12, 31, 23, 59, 59, 999)).has_value());
}

TEST(SystemTimeTest, RefusesTimesThatAreNotValidCalendarTimes)
{
    // Each entry breaks one limit. 1600 lies before the first tick, 1900 is no leap year because
    // it divides by 100 but not by 400, and second 60 is refused as well.
    const SystemTime invalid[] = {
        st(1600, 12, 31), st(30828, 1, 1),     st(2006, 0, 1),          st(2006, 13, 1),
        st(2006, 1, 0),   st(2006, 2, 29),     st(1900, 2, 29),         st(2006, 4, 31),
        st(2006, 2, 31),  st(2006, 6, 15, 24), st(2006, 6, 15, 25),     st(2006, 6, 15, 1, 60),
        st(2006, 6, 15, 1, 1, 60),             st(2006, 6, 15, 1, 1, 1, 1000),
    };
    for (const SystemTime& time : invalid) {
        SCOPED_TRACE(testing::Message() << time.wYear << '-' << time.wMonth << '-' << time.wDay << ' ' << time.wHour
                                        << ':' << time.wMinute << ':' << time.wSecond << '.' << time.wMilliseconds);
        EXPECT_FALSE(SystemTimeToFileTime(time).has_value());
    }
    // Shows that 29 February is refused above because of the year and not in general.
    EXPECT_TRUE(SystemTimeToFileTime(st(2004, 2, 29)).has_value());
}

RecordRef ref(const SystemTime& time, std::string path = "a.IM2")
{
    return RecordRef{time, std::move(path)};
}

TEST(RecordOrderTest, ComparesTimesOnlyAndPutsInvalidTimesLast)
{
    const RecordRef early = ref(st(2006, 6, 15, 13, 0, 0), "z.IM2");
    const RecordRef late = ref(st(2006, 6, 15, 13, 0, 1), "a.IM2");
    // Five bits hold the hour, so a packed word can carry 25 and such times do reach the ordering.
    const RecordRef hour25 = ref(st(2006, 6, 15, 25, 0, 0));
    const RecordRef feb31 = ref(st(2006, 2, 31, 1, 0, 0));
    EXPECT_TRUE(IsEarlier(early, late));
    EXPECT_FALSE(IsEarlier(late, early));
    EXPECT_FALSE(IsEarlier(early, ref(early.Time, "other"))); // equal times, paths differ
    EXPECT_TRUE(IsEarlier(late, hour25));
    EXPECT_FALSE(IsEarlier(hour25, late));
    EXPECT_TRUE(IsEarlier(feb31, hour25)); // by raw fields: month 2 before month 6
    EXPECT_FALSE(IsEarlier(hour25, feb31));
    EXPECT_FALSE(IsEarlier(hour25, hour25));
}

TEST(RecordOrderTest, KeysOrderValidTimesAsTheirFileTimesAndInvalidOnesAfterThem)
{
    // Random valid times over the whole range, with neighbours one field step apart.
    std::mt19937 random(5);
    // Both ends of the valid range, a change of year that is one millisecond wide, and a leap day.
    std::vector<SystemTime> times{st(1601, 1, 1), st(30827, 12, 31, 23, 59, 59, 999), st(2006, 12, 31, 23, 59, 59, 999),
                                  st(2007, 1, 1), st(2004, 2, 29, 0, 0, 0, 1)};
    for (int k = 0; k < 200; ++k) {
        // The year runs from 1601 to 30827, and a day of at most 28 exists in every month, so each
        // result is valid.
        const SystemTime t = st(1601 + random() % 29227, 1 + random() % 12, 1 + random() % 28, random() % 24,
                                random() % 60, random() % 60, random() % 1000, random() % 7);
        times.push_back(t);
        SystemTime next = t;
        // Millisecond 999 wraps to 0 without a carry, so that neighbour is 999 ms earlier instead
        // of 1 ms later. Either way it remains a valid time.
        next.wMilliseconds = static_cast<std::uint16_t>((t.wMilliseconds + 1) % 1000);
        times.push_back(next);
    }
    for (const SystemTime& a : times) {
        ASSERT_TRUE(SystemTimeToFileTime(a).has_value());
        EXPECT_LT(TimeKey(a), InvalidTimeKey);
        for (const SystemTime& b : times) {
            // The keys need not equal the tick counts; only their order and their equality have to
            // agree for each pair.
            EXPECT_EQ(TimeKey(a) < TimeKey(b), *SystemTimeToFileTime(a) < *SystemTimeToFileTime(b));
            EXPECT_EQ(TimeKey(a) == TimeKey(b), *SystemTimeToFileTime(a) == *SystemTimeToFileTime(b));
        }
    }
    // All invalid times share one key, so a key alone cannot rank them among themselves; IsEarlier
    // has to look at the fields for that.
    for (const SystemTime& invalid : {st(2006, 2, 29), st(2006, 6, 15, 24), st(1600, 12, 31), st(0, 0, 0)})
        EXPECT_EQ(TimeKey(invalid), InvalidTimeKey);
}

/// A mix of valid times, duplicates and every kind of invalid time a timestamp can carry.
std::vector<RecordRef> mixedRecords(std::size_t count, unsigned seed)
{
    // A fixed seed gives the same words on every run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::vector<RecordRef> records;
    for (std::size_t k = 0; k < count; ++k) {
        // The mask and the fixed bits leave only bit 26 of the year random, giving 2006 or 2007.
        // The narrow range makes close times likely, while the other fields take any value their
        // bits allow.
        const std::uint32_t word = (static_cast<std::uint32_t>(random()) & 0x0FFFFFFFu) | (6u << 26);
        records.push_back(ref(DecodeDeviceTime(word), "f" + std::to_string(k % 3)));
        // Entries 0, 7, 14 and so on are added twice with the same time and path, so a count of 15
        // gives 18 records.
        if (k % 7 == 0)
            records.push_back(records.back());
    }
    return records;
}

TEST(RecordOrderTest, IsAStrictWeakOrderingOverInvalidTimes)
{
    const std::vector<RecordRef> records = mixedRecords(60, 7);
    // Equivalent means that neither comes first, which is how the standard sort algorithms see
    // equal elements.
    const auto equivalent = [](const RecordRef& a, const RecordRef& b) { return !IsEarlier(a, b) && !IsEarlier(b, a); };
    for (const auto& a : records) {
        EXPECT_FALSE(IsEarlier(a, a));
        for (const auto& b : records) {
            if (IsEarlier(a, b)) {
                EXPECT_FALSE(IsEarlier(b, a));
            }
            for (const auto& c : records) {
                if (IsEarlier(a, b) && IsEarlier(b, c)) {
                    EXPECT_TRUE(IsEarlier(a, c));
                }
                // This is the rule that breaks if an invalid time counts as equal to everything:
                // 13:00 and 14:00 would both match 25:00 but not each other, and sorting with such
                // a comparison is undefined behaviour.
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }
}

TEST(RecordOrderTest, SortKeepsEveryEntryAndOrdersThemStably)
{
    // Covers the empty list and short ones. The large one matters for stability, since an unstable
    // sort may keep the order of a short list by chance.
    for (const std::size_t count : {0u, 1u, 15u, 5000u}) {
        SCOPED_TRACE(count);
        std::vector<RecordRef> records = mixedRecords(count, static_cast<unsigned>(count));
        std::vector<RecordRef> before = records;
        SortRecords(records);
        ASSERT_EQ(records.size(), before.size());
        EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), IsEarlier));
        // Stable: equal times keep their order (the paths tell the entries apart).
        std::vector<RecordRef> stable = before;
        std::stable_sort(stable.begin(), stable.end(), IsEarlier);
        // A stable sort has exactly one possible result for a given input, so the lists can be
        // compared entry by entry.
        EXPECT_EQ(records, stable);
        // Every entry kept: compare as multisets of (time fields, path).
        const auto key = [](const RecordRef& r) {
            const SystemTime& t = r.Time;
            return std::make_tuple(t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                   t.wMilliseconds, r.Path);
        };
        // IsEarlier ignores paths and would leave entries with equal times in an order that
        // depends on the input, so the multiset comparison needs this full key.
        const auto byKey = [&](const RecordRef& a, const RecordRef& b) { return key(a) < key(b); };
        // Reorders the saved input itself, which is why the stability check had to take its copy
        // earlier.
        std::sort(before.begin(), before.end(), byKey);
        std::vector<RecordRef> after = records;
        std::sort(after.begin(), after.end(), byKey);
        EXPECT_EQ(before, after);
        // Valid times first.
        const auto firstInvalid = std::find_if(records.begin(), records.end(), [](const RecordRef& r) {
            return !SystemTimeToFileTime(r.Time).has_value();
        });
        // Without invalid entries the range is empty and the check holds.
        EXPECT_TRUE(std::all_of(firstInvalid, records.end(),
                                [](const RecordRef& r) { return !SystemTimeToFileTime(r.Time).has_value(); }));
    }
}

} // namespace
