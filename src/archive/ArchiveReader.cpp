#include "archive/ArchiveReader.h"

#include "archive/DeviceTime.h"
#include "archive/MappedFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pelmatic::archive {
namespace {

constexpr std::uint32_t ErasedWord = 0xFFFFFFFFu;
/// The smallest timestamp that can start run B of a ring log (August 2004).
constexpr std::uint32_t EarliestRunStart = 0x12000000u;

/// One area of the image: word range, the block type it accepts (area 1 accepts any) and its slot size.
struct Area {
    std::size_t begin;
    std::size_t end;
    unsigned type;
    std::size_t slotWords; // 0 for a ring log
};

constexpr unsigned AnyType = ~0u;

/// The walk over one image. Every word is read through `word`, which refuses a word past the end of
/// the image; the walk then ends with ArchiveDamaged, as a block or log that runs past the end of the
/// file is damage, never a reason to read beyond it.
class Walker {
public:
    Walker(const unsigned char* bytes, std::size_t words) : m_bytes(bytes), m_words(words) {}

    template <typename Deliver>
    Status walkRingLog(const Area& area, Deliver&& deliver) const;
    template <typename Deliver>
    Status walkSlots(const Area& area, Deliver&& deliver) const;

private:
    /// Reads word `index` into `value`; false when the index lies past the end of the image.
    bool word(std::size_t index, std::uint32_t& value) const
    {
        if (index >= m_words)
            return false;
        value = readBe32(m_bytes, 4 * index);
        return true;
    }

    /// Returns true when word `index` (inside the image) is erased. All four bytes 0xFF reads the same
    /// in any byte order, so no assembly is needed.
    bool erasedAt(std::size_t index) const
    {
        std::uint32_t value;
        std::memcpy(&value, m_bytes + 4 * index, 4);
        return value == ErasedWord;
    }

    /// Returns the first erased word in [from, to), or `to`; `to` lies inside the image.
    std::size_t firstErased(std::size_t from, std::size_t to) const
    {
        // Sixteen words per step with one branch; the comparisons are vector instructions.
        using Words = std::uint32_t __attribute__((vector_size(16)));
        std::size_t k = from;
        for (; k + 16 <= to; k += 16) {
            Words w[4];
            std::memcpy(w, m_bytes + 4 * k, sizeof w);
            const Words hits = (w[0] == ErasedWord) | (w[1] == ErasedWord) | (w[2] == ErasedWord) | (w[3] == ErasedWord);
            std::uint64_t any[2];
            std::memcpy(any, &hits, sizeof any);
            if ((any[0] | any[1]) != 0)
                break;
        }
        for (; k < to; ++k) {
            if (erasedAt(k))
                return k;
        }
        return to;
    }

    /// Returns the first word in [from, to) that is not erased, or `to`; `to` lies inside the image.
    std::size_t firstWritten(std::size_t from, std::size_t to) const
    {
        std::size_t k = from;
        for (; k + 16 <= to; k += 16) {
            std::uint64_t w[8];
            std::memcpy(w, m_bytes + 4 * k, sizeof w);
            if ((w[0] & w[1] & w[2] & w[3] & w[4] & w[5] & w[6] & w[7]) != ~std::uint64_t{0})
                break;
        }
        for (; k < to; ++k) {
            if (!erasedAt(k))
                return k;
        }
        return to;
    }

    /// Counts the non-erased words from `start`, stopping at an erased word or at `limit`.
    /// ArchiveDamaged when the count would need a word past the end of the image.
    Status runLength(std::size_t start, std::size_t limit, std::size_t& length) const
    {
        const std::size_t end = std::min(limit, m_words);
        const std::size_t stop = start < end ? firstErased(start, end) : start;
        if (stop >= end && end < limit)
            return ArchiveDamaged;
        length = stop - start;
        return StatusOk;
    }

    template <typename Deliver>
    Status scanRun(std::size_t start, std::size_t length, unsigned areaType, Deliver&& deliver) const;

    const unsigned char* m_bytes;
    std::size_t m_words;
};

/// Cuts a run of `length` words at word `start` into blocks and hands each whole block over.
/// Every word of the run lies inside the image (the run was measured first).
template <typename Deliver>
Status Walker::scanRun(std::size_t start, std::size_t length, unsigned areaType, Deliver&& deliver) const
{
    std::size_t i = 0;
    while (i < length) {
        const SystemTime time = DecodeDeviceTime(readBe32(m_bytes, 4 * (start + i)));
        if (i + 1 >= length)
            break;
        const std::uint32_t header = readBe32(m_bytes, 4 * (start + i + 1));
        const std::size_t blockWords = header >> 14;
        const unsigned type = header & 0x3FFFu;
        if (blockWords < 3)
            return ArchiveWrongBlockSize;
        if (i + 2 >= length)
            break;
        if (areaType != AnyType && type != areaType)
            return ArchiveWrongBlockType;
        if (i + blockWords - 1 >= length)
            break; // cut off by the end of the run: ignored
        // The run was measured before this scan, so the next block's first words have left the cache:
        // fetch them while this block is handled.
        if (i + blockWords < length)
            __builtin_prefetch(m_bytes + 4 * (start + i + blockWords));
        const Status status = deliver(time, type, blockWords - 3, m_bytes + 4 * (start + i + 2));
        if (status != StatusOk)
            return status;
        i += blockWords;
    }
    return StatusOk;
}

/// Reads a ring log as at most two runs: run A from the area's first word, run B after the erased gap.
template <typename Deliver>
Status Walker::walkRingLog(const Area& area, Deliver&& deliver) const
{
    // Neither run stops at the end of the area; only an erased word (or the end of the image) ends it.
    std::size_t lengthA = 0;
    if (const Status status = runLength(area.begin, SIZE_MAX, lengthA); status != StatusOk)
        return status;
    if (lengthA == 0)
        return StatusOk;
    if (const Status status = scanRun(area.begin, lengthA, area.type, deliver); status != StatusOk)
        return status;

    std::size_t index = area.begin + lengthA;
    if (index < area.end) {
        const std::size_t end = std::min(area.end, m_words);
        index = index < end ? firstWritten(index, end) : index;
        if (index >= end && end < area.end)
            return ArchiveDamaged; // the gap runs on past the end of a short file
    }
    std::uint32_t value = 0;
    // Words below the earliest possible timestamp are the remains of overwritten blocks.
    bool found = false;
    while (index < area.end) {
        if (!word(index, value))
            return ArchiveDamaged;
        if (value >= EarliestRunStart) {
            found = true;
            break;
        }
        ++index;
    }
    if (!found || index + 1 == area.end)
        return StatusOk;

    std::size_t lengthB = 0;
    if (const Status status = runLength(index, SIZE_MAX, lengthB); status != StatusOk)
        return status;
    return scanRun(index, lengthB, area.type, deliver);
}

/// Reads a slot area: a run may start only at the area's first word or at a slot boundary.
template <typename Deliver>
Status Walker::walkSlots(const Area& area, Deliver&& deliver) const
{
    std::size_t position = area.begin;
    for (;;) {
        std::size_t length = 0;
        if (const Status status = runLength(position, area.end, length); status != StatusOk)
            return status;
        if (length == 0 || position + length == area.end)
            return StatusOk;
        if (const Status status = scanRun(position, length, area.type, deliver); status != StatusOk)
            return status;

        const std::size_t offset = position + length - area.begin;
        position = area.begin + offset + area.slotWords - offset % area.slotWords;
        std::uint32_t value = 0;
        for (;;) {
            if (position >= area.end)
                return StatusOk;
            if (!word(position, value))
                return ArchiveDamaged;
            if (value != ErasedWord)
                break;
            position += area.slotWords;
        }
    }
}

/// Calls a handler; an exception thrown by it ends the walk as damage.
template <typename Call>
Status guardedCall(Call&& call)
{
    try {
        return static_cast<Status>(call());
    } catch (...) {
        return ArchiveDamaged;
    }
}

} // namespace

Status ArchiveReader::WalkImage(std::span<const unsigned char> image, int layoutVariant, const AreaHandlers& handlers)
{
    if (image.empty())
        return StatusOk;
    if (image.size() % 4 != 0)
        return ErrorInvalidData;

    const std::size_t end1 = layoutVariant == 5 || layoutVariant == 6 ? 0x170000 : 0x180000;
    const Walker walker(image.data(), image.size() / 4);

    if (handlers.area1) {
        const Area area{0, end1, AnyType, 0};
        const Status status = walker.walkRingLog(
            area, [&](const SystemTime& time, unsigned type, std::size_t words, const unsigned char* payload) {
                return guardedCall([&] { return handlers.area1(time, type, words, payload); });
            });
        if (status != StatusOk)
            return status;
    }

    const struct {
        const SlotHandler* handler;
        Area area;
    } typedAreas[] = {
        {&handlers.area2, {end1, 0x1A0000, 6, 930}},
        {&handlers.area3, {0x1A0000, 0x2A0000, 3, 23043}},
        {&handlers.area4, {0x2A0000, 0x370000, 4, 18003}},
        {&handlers.area5, {0x370000, 0x400000, 5, 0}},
    };
    for (const auto& typed : typedAreas) {
        const SlotHandler& handler = *typed.handler;
        const Area& area = typed.area;
        if (!handler)
            continue;
        const auto deliver = [&handler](const SystemTime& time, unsigned, std::size_t words,
                                        const unsigned char* payload) {
            return guardedCall([&] { return handler(time, words, payload); });
        };
        const Status status = area.slotWords == 0 ? walker.walkRingLog(area, deliver) : walker.walkSlots(area, deliver);
        if (status != StatusOk)
            return status;
    }
    return StatusOk;
}

Status ArchiveReader::ReadArchive(const std::string& path, int layoutVariant, RecordHandler area1, SlotHandler area3,
                                  SlotHandler area4, SlotHandler area5, SlotHandler area2)
{
    MappedFile file;
    if (const Status status = file.open(path); status != StatusOk)
        return status;
    const std::span<const unsigned char> image = file.bytes();
    if (image.empty())
        return StatusOk;
    if (image.size() % 4 != 0)
        return ErrorInvalidData;

    const AreaHandlers handlers{std::move(area1), std::move(area2), std::move(area3), std::move(area4),
                                std::move(area5)};
    Status status = StatusOk;
    bool tripped = false;
    {
        const BusErrorGuard guard(image);
        status = WalkImage(image, layoutVariant, handlers);
        tripped = guard.tripped();
    }
    // A file cut short while mapped reads as zeros past its new end: whatever the walk made of them,
    // the archive was damaged under it.
    if (tripped || file.shrank())
        return ArchiveDamaged;
    // Written in place while read: the records may mix the old content and the new.
    if (file.changed())
        return ArchiveChanged;
    return status;
}

} // namespace pelmatic::archive
