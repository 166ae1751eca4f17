// The walk over an image: framing, the five areas, every status, nothing read outside the image.

#include "archive/ArchiveReader.h"
#include "archive/DeviceTime.h"
#include "sample/SampleArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

using namespace pelmatic::archive;
using pelmatic::sample::EncodeDeviceTime;
using pelmatic::sample::HeaderWord;
using pelmatic::sample::ImageBuilder;
using pelmatic::sample::ImageWords;

// Builds archive images in memory, walks them with ArchiveReader::WalkImage and compares the
// returned status and the delivered blocks with a table. Each WalkCase makes its image, recorder
// turns handler calls into Seen entries, and the test matches these in order with the Delivered
// list. The same table runs again on a GuardedCopy, where an access past the image stops the test
// program. Separate tests cover handlers that return a non-zero value or throw. Positions are
// counted in 32-bit words from the start of the image.
constexpr std::size_t E1 = 0x180000;
// Bit flags that select which handlers are set. They differ from the area numbers in Delivered and
// Seen: area 3 has flag 4, and AllAreas is the sum of the five flags.
constexpr unsigned Area1 = 1, Area2 = 2, Area3 = 4, Area4 = 8, Area5 = 16, AllAreas = 31;

// Only the minute varies, so blocks within one image can be told apart by their time.
std::uint32_t t(unsigned minute)
{
    return EncodeDeviceTime(2006, 6, 15, 13, minute, 30);
}

// Makes a payload of equal filler words. The filler is below 0x12000000, the smallest word at
// which the search for a second run stops, so it cannot pass for a timestamp there.
std::vector<std::uint32_t> P(std::size_t words)
{
    return std::vector<std::uint32_t>(words, 0x07660000u);
}

/// One block as a handler saw it: area, type (area 1 only), payload words, payload word offset, time word.
struct Delivered {
    int area;
    unsigned type;
    std::size_t words;
    std::size_t payloadWord;
    std::uint32_t timeWord;
};

// Like Delivered, but with the time already decoded, because a handler receives a SystemTime and
// not the packed word.
struct Seen {
    int area;
    unsigned type;
    std::size_t words;
    std::size_t payloadWord;
    SystemTime time;
};

// Returns handlers that append to `seen` and let the walk go on by returning 0. They keep a
// reference to `seen`, and `base` must be the start of the very buffer that is walked, since
// payload positions are computed from it.
AreaHandlers recorder(std::vector<Seen>& seen, const unsigned char* base, unsigned areas)
{
    // Areas 2 to 5 have handlers without a type argument, so the area number and a fixed type are
    // bound here. That type is only a label; the table test compares types for area 1 alone.
    const auto slot = [&seen, base](int area, unsigned type) {
        return [&seen, base, area, type](const SystemTime& time, std::size_t words, const unsigned char* payload) {
            seen.push_back({area, type, words, static_cast<std::size_t>(payload - base) / 4, time});
            return 0;
        };
    };
    AreaHandlers handlers;
    // A handler whose flag is missing stays empty, and the walk then passes over that area.
    if (areas & Area1)
        handlers.area1 = [&seen, base](const SystemTime& time, unsigned type, std::size_t words,
                                       const unsigned char* payload) {
            seen.push_back({1, type, words, static_cast<std::size_t>(payload - base) / 4, time});
            return 0;
        };
    if (areas & Area2)
        handlers.area2 = slot(2, 6);
    if (areas & Area3)
        handlers.area3 = slot(3, 3);
    if (areas & Area4)
        handlers.area4 = slot(4, 4);
    if (areas & Area5)
        handlers.area5 = slot(5, 5);
    return handlers;
}

// One row of the table. The image is a function, so its buffer is built when a test runs and not
// kept in the table for all cases at once. The variant comes last so that rows using layout 2 can
// leave it out.
struct WalkCase {
    const char* name;
    std::function<std::vector<unsigned char>()> image;
    unsigned areas;
    Status expected;
    std::vector<Delivered> delivered;
    int variant = 2;
};

/// Fills area 1 from word 0 with blocks of the largest length, up to `end`, and returns the builder.
ImageBuilder logUpTo(std::size_t end)
{
    ImageBuilder image(ImageWords);
    constexpr std::size_t biggest = (1u << 18) - 1;
    // Stops while a further block would still cross `end`. Three words of each block are not
    // payload: timestamp, header and one closing word.
    while (image.cursor() + biggest <= end)
        image.block(t(1), 200, P(biggest - 3));
    return image;
}

// Built once on first use and returned by reference. The names become test names, so they must be
// unique and contain only letters, digits or underscores.
const std::vector<WalkCase>& walkCases()
{
    static const std::vector<WalkCase> cases = {
        {"EmptyImage", [] { return std::vector<unsigned char>{}; }, AllAreas, StatusOk, {}},
        {"SizeNotMultipleOfFour", [] { return ImageBuilder().word(t(1)).word(HeaderWord(3, 1)).finish(6); },
         AllAreas, ErrorInvalidData, {}},
        {"AllErased", [] { return ImageBuilder(ImageWords).finish(); }, AllAreas, StatusOk, {}},
        {"ErasedWordZeroHidesLaterData",
         [] { return ImageBuilder(ImageWords).seek(10).block(t(1), 110, P(5)).finish(); }, Area1, StatusOk, {}},
        {"RunAInFileOrder",
         [] { return ImageBuilder(ImageWords).block(t(1), 110, P(4)).block(t(2), 111, P(2)).finish(); }, Area1,
         StatusOk, {{1, 110, 4, 2, t(1)}, {1, 111, 2, 9, t(2)}}},
        {"EmptyPayload", [] { return ImageBuilder(ImageWords).block(t(1), 7).block(t(2), 8, P(1)).finish(); }, Area1,
         StatusOk, {{1, 7, 0, 2, t(1)}, {1, 8, 1, 5, t(2)}}},
        {"BlockReachingPastItsRunIsIgnored",
         [] {
             // The first block fills words 0 to 6 and the second starts at 7. Its header claims 20
             // words, but the run ends after word 11, so the block is dropped without an error.
             return ImageBuilder(ImageWords).block(t(1), 110, P(4)).rawBlock(t(2), HeaderWord(20, 110), P(3)).finish();
         },
         Area1, StatusOk, {{1, 110, 4, 2, t(1)}}},
        {"BlockEndingOnTheRunsLastWord",
         [] { return ImageBuilder(ImageWords).block(t(1), 110, P(4)).rawBlock(t(2), HeaderWord(5, 9), P(3)).finish(); },
         Area1, StatusOk, {{1, 110, 4, 2, t(1)}, {1, 9, 2, 9, t(2)}}},
        {"LengthZero",
         [] { return ImageBuilder(ImageWords).block(t(1), 110, P(1)).rawBlock(t(2), HeaderWord(0, 110), P(5)).finish(); },
         Area1, ArchiveWrongBlockSize, {{1, 110, 1, 2, t(1)}}},
        {"LengthOne",
         [] { return ImageBuilder(ImageWords).block(t(1), 110, P(1)).rawBlock(t(2), HeaderWord(1, 110), P(5)).finish(); },
         Area1, ArchiveWrongBlockSize, {{1, 110, 1, 2, t(1)}}},
        {"LengthTwo",
         [] { return ImageBuilder(ImageWords).block(t(1), 110, P(1)).rawBlock(t(2), HeaderWord(2, 110), P(5)).finish(); },
         Area1, ArchiveWrongBlockSize, {{1, 110, 1, 2, t(1)}}},
        {"ShortLengthCheckedBeforeTheRunEnds",
         [] { return ImageBuilder(ImageWords).rawBlock(t(1), HeaderWord(2, 5)).finish(); }, Area1,
         ArchiveWrongBlockSize, {}},
        {"LoneTimestampAtRunEnd",
         [] { return ImageBuilder(ImageWords).block(t(1), 110, P(1)).word(t(2)).finish(); }, Area1, StatusOk,
         {{1, 110, 1, 2, t(1)}}},
        {"TimestampAndHeaderAtRunEnd",
         [] { return ImageBuilder(ImageWords).block(t(1), 110, P(1)).rawBlock(t(2), HeaderWord(5, 111)).finish(); },
         Area1, StatusOk, {{1, 110, 1, 2, t(1)}}},
        {"RunBStartsAtFirstWordOfAugust2004OrLater",
         [] {
             // The gap covers words 5 to 104. The next three words are all below 0x12000000 and
             // are skipped, so the second run starts at word 108 and its payload at 110.
             return ImageBuilder(ImageWords)
                 .block(t(1), 110, P(2))
                 .erased(100)
                 .word(0x11FFFFFFu)
                 .word(0)
                 .word(5)
                 .block(t(3), 111, P(3))
                 .finish();
         },
         Area1, StatusOk, {{1, 110, 2, 2, t(1)}, {1, 111, 3, 110, t(3)}}},
        {"RunBStartingWithExactlyTheEarliestTimestamp",
         [] {
             // The limit itself counts as a start: 0x12000000 is found at word 9, right after the
             // smaller word at 8.
             return ImageBuilder(ImageWords)
                 .block(t(1), 110, P(2))
                 .erased(3)
                 .word(1)
                 .block(0x12000000u, 111, P(1))
                 .finish();
         },
         Area1, StatusOk, {{1, 110, 2, 2, t(1)}, {1, 111, 1, 11, 0x12000000u}}},
        {"ErasedWordFoundBySearchGivesEmptyRunB",
         [] {
             // The search also stops at an erased word, here word 57. The second run is then
             // empty, and the block that follows at 58 is not delivered.
             return ImageBuilder(ImageWords)
                 .block(t(1), 110, P(2))
                 .erased(50)
                 .word(1)
                 .word(2)
                 .erased(1)
                 .block(t(3), 111, P(1))
                 .finish();
         },
         Area1, StatusOk, {{1, 110, 2, 2, t(1)}}},
        {"CandidateInLastWordOfAreaIsNoRunB",
         [] { return ImageBuilder(ImageWords).block(t(1), 110, P(2)).wordsAt(E1 - 1, std::vector{t(3)}).finish(); },
         Area1, StatusOk, {{1, 110, 2, 2, t(1)}}},
        {"RunBJustBeforeTheEndOfTheArea",
         [] { return ImageBuilder(ImageWords).block(t(1), 110, P(2)).seek(E1 - 6).block(t(3), 111, P(2)).finish(); },
         Area1, StatusOk, {{1, 110, 2, 2, t(1)}, {1, 111, 2, E1 - 4, t(3)}}},
        {"RunBGoesOnPastTheEndOfTheArea",
         [] { return ImageBuilder(ImageWords).block(t(1), 110, P(2)).seek(E1 - 4).block(t(3), 111, P(5)).finish(); },
         Area1, StatusOk, {{1, 110, 2, 2, t(1)}, {1, 111, 5, E1 - 2, t(3)}}},
        {"RunAGoesOnPastTheEndOfTheArea",
         [] {
             // Six of the largest blocks end at 6 * 262143 = 1572858, six words before E1.
             ImageBuilder image = logUpTo(E1);
             const std::size_t start = image.cursor();
             // The payload has 14 words, so the whole block has 17 and ends 11 words beyond E1. A
             // run that starts inside the area is followed across its end.
             image.block(t(4), 111, P(start + 20 - E1));
             return image.finish();
         },
         Area1, StatusOk,
         [] {
             std::vector<Delivered> d;
             for (std::size_t k = 0; k < 6; ++k)
                 d.push_back({1, 200, (1u << 18) - 4, k * ((1u << 18) - 1) + 2, t(1)});
             // The same arithmetic written out: 1572858 + 20 - E1 is 14 payload words, starting
             // two words into the seventh block.
             d.push_back({1, 111, 6 * ((1u << 18) - 1) + 20 - E1, 6 * ((1u << 18) - 1) + 2, t(4)});
             return d;
         }()},
        {"GapReachingEndOfShortFileIsDamage",
         [] { return ImageBuilder().block(t(1), 110, P(2)).finish(1 << 20); }, Area1, ArchiveDamaged,
         {{1, 110, 2, 2, t(1)}}},
        {"SearchPassingEndOfShortFileIsDamage",
         [] { return ImageBuilder().block(t(1), 110, P(2)).erased(3).word(1).word(2).finish(); }, Area1,
         ArchiveDamaged, {{1, 110, 2, 2, t(1)}}},
        {"RunReachingEndOfFileIsDamage", [] { return ImageBuilder().block(t(1), 110, P(3)).finish(); }, Area1,
         ArchiveDamaged, {}},
        {"RunBReachingEndOfFileIsDamage",
         [] { return ImageBuilder().block(t(1), 110, P(2)).erased(2).block(t(2), 111, P(1)).finish(); }, Area1,
         ArchiveDamaged, {{1, 110, 2, 2, t(1)}}},
        {"SlotBlocksAtSlotStarts",
         [] {
             // Area 2 is divided into slots of 930 words. Slots 1 and 2 are empty, which does not
             // end the walk, and slot 3 holds two blocks back to back.
             return ImageBuilder(ImageWords)
                 .seek(E1)
                 .block(t(1), 6, P(10))
                 .seek(E1 + 3 * 930)
                 .block(t(2), 6, P(2))
                 .block(t(3), 6, P(1))
                 .finish();
         },
         Area2, StatusOk, {{2, 6, 10, E1 + 2, t(1)}, {2, 6, 2, E1 + 2792, t(2)}, {2, 6, 1, E1 + 2797, t(3)}}},
        {"SlotAreaSkipsToNextSlotBoundary",
         [] {
             // The block at offset 10 lies behind an erased word in the first slot. The walk moves
             // on to offset 930 and does not see it; its type 7 would otherwise give
             // ArchiveWrongBlockType.
             return ImageBuilder(ImageWords)
                 .seek(E1)
                 .block(t(1), 6, P(1))
                 .seek(E1 + 10)
                 .block(t(2), 7, P(1))
                 .seek(E1 + 930)
                 .block(t(3), 6, P(1))
                 .finish();
         },
         Area2, StatusOk, {{2, 6, 1, E1 + 2, t(1)}, {2, 6, 1, E1 + 932, t(3)}}},
        {"SlotRunEndingOnSlotBoundaryGoesToTheSlotAfter",
         [] {
             // 927 payload words make a block of exactly 930, so the run ends on the boundary at
             // offset 930. The walk goes on at 1860, and the valid block at 931 is passed over.
             return ImageBuilder(ImageWords)
                 .seek(E1)
                 .block(t(1), 6, P(927))
                 .seek(E1 + 931)
                 .block(t(2), 6, P(1))
                 .seek(E1 + 2 * 930)
                 .block(t(3), 6, P(1))
                 .finish();
         },
         Area2, StatusOk, {{2, 6, 927, E1 + 2, t(1)}, {2, 6, 1, E1 + 1862, t(3)}}},
        {"WrongTypeInSlotArea", [] { return ImageBuilder(ImageWords).seek(E1).block(t(1), 7, P(1)).finish(); }, Area2,
         ArchiveWrongBlockType, {}},
        {"WrongTypeCheckedBeforeTheBlockIsCutOff",
         [] { return ImageBuilder(ImageWords).seek(E1).rawBlock(t(1), HeaderWord(50, 7), P(1)).finish(); }, Area2,
         ArchiveWrongBlockType, {}},
        {"SlotRunReachingTheAreaEndIsNotScanned",
         [] {
             // 0x20000 / 930 is 140, so the last slot starts at offset 130200 and only 872 words
             // of it lie inside the area.
             const std::size_t lastSlot = E1 + 930 * (0x20000 / 930);
             // The last block fills those 872 words up to the area's end. Its type 7 would be an
             // error if it were read, so StatusOk shows that the run was left alone.
             return ImageBuilder(ImageWords)
                 .seek(E1)
                 .block(t(1), 6, P(2))
                 .seek(lastSlot)
                 .block(t(2), 7, P(0x1A0000 - lastSlot - 3))
                 .finish();
         },
         Area2, StatusOk, {{2, 6, 2, E1 + 2, t(1)}}},
        {"AreasThreeAndFourWithTheirTypes",
         [] {
             // The slots have 23043 words in area 3 and 18003 in area 4. The last block sits in
             // the third slot of area 4, at offset 36006, with its payload at 36008.
             return ImageBuilder(ImageWords)
                 .seek(0x1A0000)
                 .block(t(1), 3, P(4))
                 .seek(0x1A0000 + 23043)
                 .block(t(2), 3, P(1))
                 .seek(0x2A0000)
                 .block(t(3), 4, P(2))
                 .seek(0x2A0000 + 18003 * 2)
                 .block(t(4), 4, P(1))
                 .finish();
         },
         Area3 | Area4, StatusOk,
         {{3, 3, 4, 0x1A0002, t(1)},
          {3, 3, 1, 0x1A0000 + 23045, t(2)},
          {4, 4, 2, 0x2A0002, t(3)},
          {4, 4, 1, 0x2A0000 + 36008, t(4)}}},
        {"TypeOfAreaThreeInAreaFour",
         [] { return ImageBuilder(ImageWords).seek(0x2A0000).block(t(1), 3, P(4)).finish(); }, Area3 | Area4,
         ArchiveWrongBlockType, {}},
        {"AreaFiveIsARingLog",
         [] {
             // Area 5 is searched like area 1: a first run, a gap, then a second run at the first
             // word that is large enough. The word 0x10 at offset 15 is skipped, which puts the
             // second payload at 18.
             return ImageBuilder(ImageWords)
                 .block(t(1), 110, P(1))
                 .seek(0x370000)
                 .block(t(2), 5, P(2))
                 .erased(10)
                 .word(0x10)
                 .block(t(3), 5, P(1))
                 .finish();
         },
         AllAreas, StatusOk, {{1, 110, 1, 2, t(1)}, {5, 5, 2, 0x370002, t(2)}, {5, 5, 1, 0x370000 + 18, t(3)}}},
        {"AreaFiveWithErasedFirstWordHoldsNothing",
         [] { return ImageBuilder(ImageWords).seek(ImageWords - 6).block(t(2), 5, P(2)).finish(); }, Area5,
         StatusOk, {}},
        {"AreaFiveRunAReachingEndOfFileIsDamage",
         [] {
             // Fills area 5 without a gap up to the last word of the image, so the first run has
             // no erased word after it. Nothing is delivered, because the end of a run must be
             // found before its blocks are handed out.
             ImageBuilder image(ImageWords);
             image.seek(0x370000);
             while (image.cursor() + 0x3FFFF <= ImageWords)
                 image.block(t(2), 5, P(0x3FFFF - 3));
             // The final block takes whatever is left; 3 is subtracted for the words that are not
             // payload.
             image.block(t(3), 5, P(ImageWords - image.cursor() - 3));
             return image.finish();
         },
         Area5, ArchiveDamaged, {}},
        {"AreasWithoutHandlersAreNotWalked",
         [] {
             // The type 7 block in area 2 would end the walk with ArchiveWrongBlockType if that
             // area had a handler.
             return ImageBuilder(ImageWords).block(t(1), 110, P(1)).seek(E1).block(t(2), 7, P(1)).finish();
         },
         Area1, StatusOk, {{1, 110, 1, 2, t(1)}}},
        {"SlotAreaPastEndOfShortFileIsDamage", [] { return ImageBuilder(1 << 18).finish(); }, Area2, ArchiveDamaged,
         {}},
        {"LayoutVariantFiveStartsAreaTwoEarlier",
         [] { return ImageBuilder(ImageWords).seek(0x170000).block(t(1), 6, P(1)).finish(); }, Area2, StatusOk,
         {{2, 6, 1, 0x170002, t(1)}}, 5},
        {"LayoutVariantTwoKeepsThatBlockInAreaOne",
         [] { return ImageBuilder(ImageWords).seek(0x170000).block(t(1), 6, P(1)).finish(); }, Area2, StatusOk, {}, 2},
        {"LayoutVariantSixEndsTheLogEarlier",
         [] {
             // In layout 6 the log ends before this block, so the search for a second run does not
             // reach it.
             return ImageBuilder(ImageWords).block(t(1), 110, P(1)).seek(0x170000 + 10).block(t(2), 111, P(2)).finish();
         },
         Area1, StatusOk, {{1, 110, 1, 2, t(1)}}, 6},
    };
    return cases;
}

// GoogleTest finds this function through the parameter's namespace and prints the case name in
// messages instead of the raw bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* out)
{
    *out << c.name;
}

class WalkTableTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTableTest, DeliversBlocksAndStatus)
{
    const WalkCase& c = GetParam();
    // Kept in a local variable because the walk and the recorder must use the same buffer.
    const std::vector<unsigned char> image = c.image();
    std::vector<Seen> seen;
    const Status status = ArchiveReader::WalkImage(image, c.variant, recorder(seen, image.data(), c.areas));
    EXPECT_EQ(status, c.expected) << describe(status);
    // An assertion that ends the test, since the loop below indexes both lists with the same k.
    ASSERT_EQ(seen.size(), c.delivered.size());
    for (std::size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE("block " + std::to_string(k));
        EXPECT_EQ(seen[k].area, c.delivered[k].area);
        if (seen[k].area == 1) {
            EXPECT_EQ(seen[k].type, c.delivered[k].type);
        }
        EXPECT_EQ(seen[k].words, c.delivered[k].words);
        EXPECT_EQ(seen[k].payloadWord, c.delivered[k].payloadWord);
        // The table stores packed words, so the expected time goes through the same decoder as the
        // one from the walk.
        EXPECT_EQ(seen[k].time, DecodeDeviceTime(c.delivered[k].timeWord));
    }
}

/// A copy of an image that ends right where an inaccessible page begins: a read past its end faults.
class GuardedCopy {
public:
    // Reserves enough whole pages for the image plus one guard page. With pages of 4096 bytes, an
    // image of 6 bytes gets one data page and one guard page, 8192 bytes in all. An empty image
    // gets the guard page alone.
    explicit GuardedCopy(const std::vector<unsigned char>& image)
    {
#ifdef _WIN32
        SYSTEM_INFO system{};
        ::GetSystemInfo(&system);
        const std::size_t page = system.dwPageSize;
        const std::size_t dataPages = (image.size() + page - 1) / page;
        m_length = (dataPages + 1) * page;
        void* base = ::VirtualAlloc(nullptr, m_length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (base == nullptr)
            throw std::runtime_error("VirtualAlloc");
        m_base = static_cast<unsigned char*>(base);
        DWORD previous = 0;
        ::VirtualProtect(m_base + dataPages * page, page, PAGE_NOACCESS, &previous);
#else
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t dataPages = (image.size() + page - 1) / page;
        m_length = (dataPages + 1) * page;
        void* base = ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED and not with a null pointer.
        if (base == MAP_FAILED)
            throw std::runtime_error("mmap");
        m_base = static_cast<unsigned char*>(base);
        ::mprotect(m_base + dataPages * page, page, PROT_NONE);
#endif
        // Places the image against the end of the data pages, so that its last byte touches the
        // guard page. In the 6-byte example it starts at offset 4090. Placed at the start of the
        // page, it would leave 4090 readable bytes behind it and hide an overrun.
        m_data = m_base + dataPages * page - image.size();
        std::copy(image.begin(), image.end(), m_data);
        m_size = image.size();
    }
#ifdef _WIN32
    // MEM_RELEASE requires a size of 0 and frees the whole reservation, guard page included.
    ~GuardedCopy() { ::VirtualFree(m_base, 0, MEM_RELEASE); }
#else
    // Takes the full mapped length with the guard page, not the size of the image.
    ~GuardedCopy() { ::munmap(m_base, m_length); }
#endif
    // The view is valid only as long as this object lives.
    std::span<const unsigned char> bytes() const { return {m_data, m_size}; }

private:
    unsigned char* m_base = nullptr;
    unsigned char* m_data = nullptr;
    std::size_t m_length = 0;
    std::size_t m_size = 0;
};

// A read past the end crashes the test program instead of failing an expectation. Only the status
// and the number of blocks are compared here, as the test above already checks the contents.
TEST_P(WalkTableTest, NeverReadsPastTheEndOfTheImage)
{
    const WalkCase& c = GetParam();
    const GuardedCopy image(c.image());
    std::vector<Seen> seen;
    EXPECT_EQ(ArchiveReader::WalkImage(image.bytes(), c.variant, recorder(seen, image.bytes().data(), c.areas)),
              c.expected);
    EXPECT_EQ(seen.size(), c.delivered.size());
}

INSTANTIATE_TEST_SUITE_P(Images, WalkTableTest, ::testing::ValuesIn(walkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WalkHandlerTest, NonZeroResultEndsTheWalkWithThatValue)
{
    const auto image = ImageBuilder(ImageWords).block(t(1), 110).block(t(2), 111).block(t(3), 110).finish();
    int calls = 0;
    AreaHandlers handlers;
    // The second of three blocks returns 77, so the third must not be delivered and the count
    // stays at 2.
    handlers.area1 = [&](const SystemTime&, unsigned, std::size_t, const unsigned char*) { return ++calls == 2 ? 77 : 0; };
    EXPECT_EQ(ArchiveReader::WalkImage(image, 2, handlers), 77u);
    EXPECT_EQ(calls, 2);

    // The handlers hold a reference to this counter, so it has to start at 0 again for the second
    // walk.
    calls = 0;
    handlers.area1 = [&](const SystemTime&, unsigned, std::size_t, const unsigned char*) { return ++calls == 2 ? -1 : 0; };
    // The handler's int becomes an unsigned status, so -1 comes back as 0xFFFFFFFF.
    EXPECT_EQ(ArchiveReader::WalkImage(image, 2, handlers), 0xFFFFFFFFu);
}

TEST(WalkHandlerTest, SlotHandlerResultEndsTheWalkBeforeLaterAreas)
{
    const auto image = ImageBuilder(ImageWords).seek(E1).block(t(1), 6).seek(0x370000).block(t(2), 5).finish();
    int area5Calls = 0;
    AreaHandlers handlers;
    handlers.area2 = [](const SystemTime&, std::size_t, const unsigned char*) { return 9; };
    // The comma expression counts the call and still returns 0, so this handler would not end the
    // walk itself.
    handlers.area5 = [&](const SystemTime&, std::size_t, const unsigned char*) { return ++area5Calls, 0; };
    EXPECT_EQ(ArchiveReader::WalkImage(image, 2, handlers), 9u);
    EXPECT_EQ(area5Calls, 0);
}

TEST(WalkHandlerTest, ExceptionFromHandlerIsDamage)
{
    const auto image = ImageBuilder(ImageWords).block(t(1), 110).block(t(2), 111).finish();
    int calls = 0;
    AreaHandlers handlers;
    // The first block is accepted and the second throws. The exception must not leave WalkImage,
    // and no further call may follow it.
    handlers.area1 = [&](const SystemTime&, unsigned, std::size_t, const unsigned char*) -> int {
        if (++calls == 2)
            throw std::bad_alloc();
        return 0;
    };
    EXPECT_EQ(ArchiveReader::WalkImage(image, 2, handlers), ArchiveDamaged);
    EXPECT_EQ(calls, 2);

    // Leaves area 4 as the only area with a handler, which repeats the check for a slot area and
    // another exception type.
    handlers.area1 = {};
    // The return type must be spelled out: a body that only throws would be deduced as void, which
    // does not fit a handler returning int.
    handlers.area4 = [](const SystemTime&, std::size_t, const unsigned char*) -> int { throw std::runtime_error("x"); };
    const auto slots = ImageBuilder(ImageWords).seek(0x2A0000).block(t(1), 4).finish();
    EXPECT_EQ(ArchiveReader::WalkImage(slots, 2, handlers), ArchiveDamaged);
}

} // namespace
