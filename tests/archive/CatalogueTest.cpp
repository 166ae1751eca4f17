// The record catalogue as Get data fills it, file by file.

#include "archive/Catalogue.h"
#include "archive/DeviceTime.h"
#include "sample/SampleArchive.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace pelmatic::archive;
using pelmatic::sample::EncodeDeviceTime;
using pelmatic::sample::HeaderWord;
using pelmatic::sample::ImageBuilder;
using pelmatic::sample::ImageWords;

// Builds a device time on one fixed date with zero seconds, so times made here differ by hour and
// minute alone: at(11) is 10:11 and at(59, 9) is 09:59, which sorts before at(1). Dates outside
// the calendar have to be encoded by hand in the tests.
std::uint32_t at(unsigned minute, unsigned hour = 10)
{
    return EncodeDeviceTime(2006, 6, 15, hour, minute, 0);
}

// Payload of the given length in words with one constant value in every word. Only its length
// varies between the records that use it.
std::vector<std::uint32_t> P(std::size_t words)
{
    return std::vector<std::uint32_t>(words, 0x07660000u);
}

// The three helpers below flatten a list in row order, so that a failed comparison covers order
// and length at once. This one reads times alone, for tests where the file is not in question.
std::vector<SystemTime> timesOf(const RecordList& records)
{
    std::vector<SystemTime> times;
    for (std::size_t row = 0; row < records.size(); ++row)
        times.push_back(records.Time(row));
    return times;
}

// Paths tell apart records that share a time, which timesOf cannot do; the tests of tie order
// depend on it.
std::vector<std::string> pathsOf(const RecordList& records)
{
    std::vector<std::string> paths;
    for (std::size_t row = 0; row < records.size(); ++row)
        paths.push_back(records.Path(row));
    return paths;
}

// Takes whole entries through operator[], time and path together, for comparing two lists or one
// list before and after a step.
std::vector<RecordRef> refsOf(const RecordList& records)
{
    std::vector<RecordRef> refs;
    for (std::size_t row = 0; row < records.size(); ++row)
        refs.push_back(records[row]);
    return refs;
}

// Each test gets a new folder and an empty catalogue. The catalogue is declared last and so is
// destroyed before the folder its paths point into.
class CatalogueTest : public ::testing::Test {
protected:
    pelmatic::testing::TempDir dir;
    RecordCatalogue catalogue;
};

// Type 110 goes to the voltage list and type 111 to the harmonics list, while 100 and 112 appear
// in neither. The records at minutes 10 and 11 lie behind the erased stretch yet must be listed
// first, so walk order alone would not pass.
TEST_F(CatalogueTest, ListsBothKindsSortedWithTheirPathAndSkipsOtherTypes)
{
    // Wrapped log: run A holds the later records, run B the earlier ones.
    const std::string path = dir.write("a.IM2", ImageBuilder(ImageWords)
                                                    .block(at(30), 110, P(9000))
                                                    .block(at(31), 100, P(4))
                                                    .block(at(32), 111, P(80))
                                                    .erased(10)
                                                    .word(3)
                                                    .block(at(10), 111, P(80))
                                                    .block(at(11), 110, P(12)) // wrong size: still listed
                                                    .block(at(12), 112, P(80))
                                                    .finish());
    EXPECT_EQ(catalogue.ReadFile(path), StatusOk);
    EXPECT_EQ(timesOf(catalogue.Voltage()),
              (std::vector{DecodeDeviceTime(at(11)), DecodeDeviceTime(at(30))}));
    EXPECT_EQ(timesOf(catalogue.Harmonics()),
              (std::vector{DecodeDeviceTime(at(10)), DecodeDeviceTime(at(32))}));
    EXPECT_EQ(pathsOf(catalogue.Voltage()), (std::vector{path, path}));
}

// Reading does not look for duplicates: a second pass over the same path adds its records again.
// The file holds minute 2 before minute 1, so the expected 1, 1, 2, 2 also shows that the second
// read was merged by time and not put at the end.
TEST_F(CatalogueTest, ReadingTheSameFileTwiceDoublesEveryEntry)
{
    const std::string path =
        dir.write("a.IM2", ImageBuilder(ImageWords).block(at(2), 110).block(at(1), 110).block(at(3), 111).finish());
    ASSERT_EQ(catalogue.ReadFile(path), StatusOk);
    ASSERT_EQ(catalogue.ReadFile(path), StatusOk);
    EXPECT_EQ(timesOf(catalogue.Voltage()),
              (std::vector{DecodeDeviceTime(at(1)), DecodeDeviceTime(at(1)), DecodeDeviceTime(at(2)),
                           DecodeDeviceTime(at(2))}));
    EXPECT_EQ(catalogue.Harmonics().size(), 2u);
}

// File b covers minutes 4 and 2, around a's minute 3, and is itself out of order. Minutes 1, 2, 3,
// 4 then come from a, b, a, b; joining the lists without a merge would give a, a, b, b.
TEST_F(CatalogueTest, EntriesOfTwoFilesInterleaveByTime)
{
    const std::string a = dir.write("a.IM2", ImageBuilder(ImageWords).block(at(1), 110).block(at(3), 110).finish());
    const std::string b = dir.write("b.IM2", ImageBuilder(ImageWords).block(at(4), 110).block(at(2), 110).finish());
    ASSERT_EQ(catalogue.ReadFile(a), StatusOk);
    ASSERT_EQ(catalogue.ReadFile(b), StatusOk);
    EXPECT_EQ(pathsOf(catalogue.Voltage()), (std::vector{a, b, a, b}));
}

// Types 109 and 112 lie just outside the two listed types. Finding nothing to list still returns
// StatusOk, so a caller cannot tell from the status whether a file added entries.
TEST_F(CatalogueTest, FileWithoutRecordsOfEitherKindChangesNothing)
{
    const std::string a = dir.write("a.IM2", ImageBuilder(ImageWords).block(at(1), 110).finish());
    const std::string other = dir.write("o.IM2", ImageBuilder(ImageWords).block(at(1), 109).block(at(2), 112).finish());
    ASSERT_EQ(catalogue.ReadFile(a), StatusOk);
    const std::vector<RecordRef> before = refsOf(catalogue.Voltage());
    EXPECT_EQ(catalogue.ReadFile(other), StatusOk);
    EXPECT_EQ(refsOf(catalogue.Voltage()), before);
    EXPECT_TRUE(catalogue.Harmonics().empty());
}

// The third block has a size of 1 in its header, which ends the walk with ArchiveWrongBlockSize.
// Minutes 5 and 4 were found before it and stay, sorted as 4, 5; minute 1 lies behind it and is
// never reached.
TEST_F(CatalogueTest, FailedReadKeepsWhatWasFoundAndStillSorts)
{
    const std::string path = dir.write("bad.IM2", ImageBuilder(ImageWords)
                                                      .block(at(5), 110)
                                                      .block(at(4), 110)
                                                      .rawBlock(at(6), HeaderWord(1, 110))
                                                      .block(at(1), 110)
                                                      .finish());
    EXPECT_EQ(catalogue.ReadFile(path), ArchiveWrongBlockSize);
    EXPECT_EQ(timesOf(catalogue.Voltage()), (std::vector{DecodeDeviceTime(at(4)), DecodeDeviceTime(at(5))}));

    // A file that does not exist gives a different status and leaves the two entries from the
    // failed read in place.
    EXPECT_EQ(catalogue.ReadFile(dir.path("missing.IM2")), ErrorFileNotFound);
    EXPECT_EQ(catalogue.Voltage().size(), 2u);
}

// Times that are no calendar time are kept, not dropped. They go behind the valid ones even though
// 31 February is numerically earlier than 15 June, and among themselves they follow their fields:
// February 31 precedes hour 25 of June 15, although the file holds them the other way round.
TEST_F(CatalogueTest, InvalidTimesAreListedAfterValidOnes)
{
    const std::uint32_t hour25 = EncodeDeviceTime(2006, 6, 15, 25, 0, 0);
    const std::uint32_t feb31 = EncodeDeviceTime(2006, 2, 31, 1, 0, 0);
    const std::string path = dir.write(
        "a.IM2",
        ImageBuilder(ImageWords).block(hour25, 111).block(at(9), 111).block(feb31, 111).block(at(8), 111).finish());
    ASSERT_EQ(catalogue.ReadFile(path), StatusOk);
    EXPECT_EQ(timesOf(catalogue.Harmonics()),
              (std::vector{DecodeDeviceTime(at(8)), DecodeDeviceTime(at(9)), DecodeDeviceTime(feb31),
                           DecodeDeviceTime(hour25)}));
}

// Ties are broken by reading order, for valid and invalid times alike. Three orders of the same
// files are tried so that a tie broken by path, for example, would fail at least one of them.
TEST_F(CatalogueTest, EqualTimesKeepTheOrderTheFilesWereRead)
{
    const std::uint32_t hour25 = EncodeDeviceTime(2006, 6, 15, 25, 0, 0);
    const std::string a = dir.write("a.IM2", ImageBuilder(ImageWords).block(at(2), 110).block(hour25, 110).finish());
    const std::string b = dir.write("b.IM2", ImageBuilder(ImageWords).block(hour25, 110).block(at(2), 110).finish());
    const std::string c = dir.write("c.IM2", ImageBuilder(ImageWords).block(at(2), 110).block(at(1), 110).finish());
    for (const auto& order : {std::vector{a, b, c}, std::vector{c, a, b}, std::vector{b, c, a}}) {
        // A new catalogue for each order; the fixture's own would carry entries over from the
        // previous round.
        RecordCatalogue read;
        for (const std::string& path : order)
            ASSERT_EQ(read.ReadFile(path), StatusOk);
        const std::vector<std::string> paths = pathsOf(read.Voltage());
        // c's earlier record first, then at(2) of every file in reading order, then hour 25 of a and b.
        std::vector<std::string> expected{c};
        // For the order b, c, a the full expectation is c, then b, c, a at minute 2, then b, a at
        // hour 25: six entries.
        for (const std::string& path : order)
            expected.push_back(path);
        for (const std::string& path : order) {
            if (path != c)
                expected.push_back(path);
        }
        EXPECT_EQ(paths, expected);
    }
}

// Compares two ways of filling a catalogue with a plain std::stable_sort over the same records.
// ReadFile keeps the lists sorted after each file, while AppendFile leaves the order to a later
// Sort; both must end in the same list.
TEST_F(CatalogueTest, FilesMergedOneByOneOrSortedOnceGiveTheStableOrderOfAllRecords)
{
    // Times from a small pool, so that files share many; some are not calendar times.
    std::mt19937 random(13);
    // Eight times for 129 records make ties certain, within files and between them. The fixed seed
    // of the generator repeats the same choice on each run.
    const std::uint32_t pool[] = {at(1), at(2), at(3), at(59, 9), at(0, 23), EncodeDeviceTime(2006, 6, 15, 25, 0, 0),
                                  EncodeDeviceTime(2006, 2, 31, 1, 0, 0), EncodeDeviceTime(2005, 1, 1, 0, 0, 0)};
    std::vector<std::string> paths;
    std::vector<RecordRef> walked; // every record in reading order, then walk order
    for (int f = 0; f < 12; ++f) {
        ImageBuilder image(ImageWords);
        // The path is needed before the image is written, because each record is noted in walked
        // as it is added. The comparison relies on dir.path and dir.write giving the same string
        // for one name.
        const std::string path = dir.path("f" + std::to_string(f) + ".IM2");
        // File sizes vary without a pattern in reading order: 1, 8, 15, 22, then 6 records and so
        // on, from 1 to 22. Short files merge into long lists and the other way round.
        for (int k = 0; k < 1 + f * 7 % 23; ++k) {
            const std::uint32_t time = pool[random() % std::size(pool)];
            image.block(time, 110);
            walked.push_back({DecodeDeviceTime(time), path});
        }
        paths.push_back(dir.write("f" + std::to_string(f) + ".IM2", image.finish()));
    }
    std::vector<RecordRef> expected = walked;
    std::stable_sort(expected.begin(), expected.end(), IsEarlier);

    RecordCatalogue oneByOne;
    RecordCatalogue once;
    for (const std::string& path : paths) {
        ASSERT_EQ(oneByOne.ReadFile(path), StatusOk);
        ASSERT_EQ(once.AppendFile(path), StatusOk);
    }
    // Needed before the comparison, since AppendFile only adds at the end.
    once.Sort();
    EXPECT_EQ(refsOf(oneByOne.Voltage()), expected);
    EXPECT_EQ(refsOf(once.Voltage()), expected);

    // Sorting again changes nothing; a file read afterwards merges into the sorted lists.
    once.Sort();
    EXPECT_EQ(refsOf(once.Voltage()), expected);
    // Mixes both ways on a list that is already sorted: one record is merged in by ReadFile, then
    // 22 are appended and wait for Sort.
    ASSERT_EQ(once.ReadFile(paths[0]), StatusOk);
    ASSERT_EQ(once.AppendFile(paths[3]), StatusOk);
    once.Sort();
    // The records read again are added behind the sorted expectation, so the stable sort puts them
    // after earlier entries of equal time. The file order here must match the two reads above.
    for (const std::string& path : {paths[0], paths[3]}) {
        for (const RecordRef& r : walked) {
            if (r.Path == path)
                expected.push_back(r);
        }
    }
    std::stable_sort(expected.begin(), expected.end(), IsEarlier);
    EXPECT_EQ(refsOf(once.Voltage()), expected);
}

// Paths must follow their records when rows move, also when one path occurs in separate runs of
// the list.
TEST_F(CatalogueTest, EveryEntryKeepsItsOwnFileThroughAppendsAndSorting)
{
    // Files appended unsorted, one of them coming back after another, then a file read: the whole
    // list is sorted again and every entry still names the archive it came with.
    const std::string c = dir.write("c.IM2", ImageBuilder(ImageWords).block(at(2), 110).block(at(6), 110).finish());
    const std::string a = dir.write("a.IM2", ImageBuilder(ImageWords).block(at(5), 110).finish());
    ASSERT_EQ(catalogue.AppendFile(a), StatusOk);
    const std::string b = dir.write("b.IM2", ImageBuilder(ImageWords).block(at(1), 110).finish());
    ASSERT_EQ(catalogue.AppendFile(b), StatusOk);
    // The file is replaced under the same path. The entry for minute 5 stays in the list although
    // the archive no longer holds that record: entries are not checked against the disk again.
    dir.write("a.IM2", ImageBuilder(ImageWords).block(at(4), 110).block(at(3), 110).finish());
    ASSERT_EQ(catalogue.AppendFile(a), StatusOk);
    // A reference, not a copy, so the checks after the next ReadFile see the new rows through it.
    const RecordList& list = catalogue.Voltage();
    // Rows are still in append order here, minutes 5, 1, 4, 3; AppendFile has not sorted them.
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{a, b, a, a}));
    EXPECT_EQ(list.at(1), (RecordRef{DecodeDeviceTime(at(1)), b}));
    EXPECT_THROW(list.at(4), std::out_of_range);

    // ReadFile must cope with unsorted rows already present: merging c into them as if they were
    // in order would leave 5 ahead of 1.
    ASSERT_EQ(catalogue.ReadFile(c), StatusOk);
    EXPECT_EQ(timesOf(list), (std::vector{DecodeDeviceTime(at(1)), DecodeDeviceTime(at(2)), DecodeDeviceTime(at(3)),
                                          DecodeDeviceTime(at(4)), DecodeDeviceTime(at(5)), DecodeDeviceTime(at(6))}));
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{b, c, a, a, a, c}));
    EXPECT_EQ(list.front(), list[0]);
    EXPECT_EQ(list.back(), (RecordRef{DecodeDeviceTime(at(6)), c}));
}

TEST_F(CatalogueTest, ClearEmptiesBothListsAndAFollowingReadListsOnlyThatFile)
{
    const std::string a = dir.write("a.IM2", ImageBuilder(ImageWords).block(at(1), 110).block(at(2), 111).finish());
    const std::string b = dir.write("b.IM2", ImageBuilder(ImageWords).block(at(3), 111).finish());
    ASSERT_EQ(catalogue.ReadFile(a), StatusOk);
    catalogue.Clear();
    EXPECT_TRUE(catalogue.Voltage().empty());
    EXPECT_TRUE(catalogue.Harmonics().empty());
    // Clear gives the storage back as well, unlike TrivialArray::clear, which keeps its capacity.
    EXPECT_EQ(catalogue.Voltage().capacity(), 0u);
    ASSERT_EQ(catalogue.ReadFile(b), StatusOk);
    EXPECT_TRUE(catalogue.Voltage().empty());
    ASSERT_EQ(catalogue.Harmonics().size(), 1u);
    EXPECT_EQ(catalogue.Harmonics()[0].Path, b);
}

// Values are index times 7, so an element lost or moved while the array grows shows up at its own
// index.
TEST(TrivialArrayTest, GrowsCopiesAndMovesWithEveryElementInPlace)
{
    TrivialArray<std::uint64_t> array;
    for (std::uint64_t i = 0; i < 100000; ++i) // many doublings, past the size the C library maps
        array.push_back(i * 7);
    ASSERT_EQ(array.size(), 100000u);
    EXPECT_GE(array.capacity(), array.size());
    for (std::uint64_t i = 0; i < array.size(); ++i)
        ASSERT_EQ(array[i], i * 7) << i;

    // A copy owns its elements: writing 1 at index 5 and adding an element must leave the source
    // with 5 * 7 = 35 and its old size.
    TrivialArray<std::uint64_t> copy = array;
    copy[5] = 1;
    copy.push_back(2);
    EXPECT_EQ(array[5], 35u);
    EXPECT_EQ(array.size(), 100000u);
    const TrivialArray<std::uint64_t>& same = copy;
    copy = same; // assigning an array to itself keeps it
    EXPECT_EQ(copy.size(), 100001u);
    EXPECT_EQ(copy[5], 1u);

    TrivialArray<std::uint64_t> moved = std::move(copy);
    EXPECT_EQ(moved.size(), 100001u);
    EXPECT_TRUE(copy.empty()); // a moved-from array is left empty
    EXPECT_EQ(copy.capacity(), 0u);

    // Room that cannot be had is refused, and what was there stays.
    EXPECT_THROW(array.reserve(SIZE_MAX), std::length_error);
    EXPECT_EQ(array.size(), 100000u);
    EXPECT_EQ(array[99999], 99999u * 7);
    array.clear();
    EXPECT_TRUE(array.empty());
    // Emptying the array keeps its room for the next fill.
    EXPECT_GE(array.capacity(), 100000u);
}

// A list taken by value is a snapshot. The second read puts b's rows between a's in the catalogue,
// and the copy must keep both its two rows and their paths.
TEST_F(CatalogueTest, ACopiedListKeepsItsEntriesWhenTheCatalogueReadsOn)
{
    const std::string a = dir.write("a.IM2", ImageBuilder(ImageWords).block(at(2), 110).block(at(4), 110).finish());
    const std::string b = dir.write("b.IM2", ImageBuilder(ImageWords).block(at(1), 110).block(at(3), 110).finish());
    ASSERT_EQ(catalogue.ReadFile(a), StatusOk);
    const RecordList copy = catalogue.Voltage();
    ASSERT_EQ(catalogue.ReadFile(b), StatusOk);
    EXPECT_EQ(pathsOf(catalogue.Voltage()), (std::vector<std::string>{b, a, b, a}));
    EXPECT_EQ(timesOf(copy), (std::vector{DecodeDeviceTime(at(2)), DecodeDeviceTime(at(4))}));
    EXPECT_EQ(pathsOf(copy), (std::vector<std::string>{a, a}));
}

} // namespace

// MergeIn must give what reading the same files in the same order into one catalogue gives, ties
// included. The voltage order is minute 2 from b, minute 3 from a, b, c, a, then hour 25 from a,
// c, a.
TEST_F(CatalogueTest, CataloguesReadApartAndMergedInGiveTheListsOfOneReadingAfterTheOther)
{
    const std::uint32_t hour25 = EncodeDeviceTime(2006, 6, 15, 25, 0, 0);
    const std::string a = dir.write("a.IM2", ImageBuilder(ImageWords).block(at(3), 110).block(at(1), 111).block(hour25, 110).finish());
    const std::string b = dir.write("b.IM2", ImageBuilder(ImageWords).block(at(2), 110).block(at(3), 110).block(at(1), 111).finish());
    const std::string c = dir.write("c.IM2", ImageBuilder(ImageWords).block(hour25, 110).block(at(3), 110).finish());
    RecordCatalogue together;
    for (const std::string& path : {a, b, c, a})
        ASSERT_EQ(together.AppendFile(path), StatusOk);
    // The four files were only appended, so this puts the reference lists in order.
    together.Sort();

    // Batches as a background reader hands them over: one file, two files appended unsorted, none.
    RecordCatalogue merged;
    RecordCatalogue first, second, none;
    ASSERT_EQ(first.ReadFile(a), StatusOk);
    ASSERT_EQ(second.AppendFile(b), StatusOk);
    ASSERT_EQ(second.AppendFile(c), StatusOk);
    merged.MergeIn(first);
    // This batch is unsorted and holds two archives, so MergeIn cannot count on its argument being
    // in order.
    merged.MergeIn(second);
    merged.MergeIn(none);
    RecordCatalogue last;
    ASSERT_EQ(last.ReadFile(a), StatusOk);
    merged.MergeIn(last);
    EXPECT_EQ(refsOf(merged.Voltage()), refsOf(together.Voltage()));
    EXPECT_EQ(refsOf(merged.Harmonics()), refsOf(together.Harmonics()));
    // Merging moves the entries out: the batches are empty afterwards and cannot be merged a
    // second time.
    EXPECT_TRUE(first.Voltage().empty() && second.Harmonics().empty());

    // Removing an archive leaves the others in order, and a later read still merges in order.
    EXPECT_EQ(merged.RemoveArchive(a), 6u);
    EXPECT_EQ(merged.RemoveArchive(a), 0u);
    EXPECT_EQ(pathsOf(merged.Voltage()), (std::vector<std::string>{b, b, c, c}));
    EXPECT_EQ(pathsOf(merged.Harmonics()), (std::vector<std::string>{b}));
    ASSERT_EQ(merged.ReadFile(a), StatusOk);
    EXPECT_EQ(timesOf(merged.Voltage()), (std::vector{DecodeDeviceTime(at(2)), DecodeDeviceTime(at(3)),
                                                            DecodeDeviceTime(at(3)), DecodeDeviceTime(at(3)),
                                                            DecodeDeviceTime(hour25), DecodeDeviceTime(hour25)}));
    // Read again, a now ranks last among equal times, behind b and c at minute 3 and behind c at
    // hour 25. Its earlier place went with its removed entries.
    EXPECT_EQ(pathsOf(merged.Voltage()), (std::vector<std::string>{b, b, c, a, c, a}));
}
