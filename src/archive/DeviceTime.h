#ifndef PELMATIC_ARCHIVE_DEVICETIME_H
#define PELMATIC_ARCHIVE_DEVICETIME_H

#include "archive/SystemTime.h"

#include <cstddef>
#include <cstdint>

namespace pelmatic::archive {

/// Returns the decoded time of a block's packed timestamp word (already assembled big-endian):
/// day of week 0, milliseconds 0, months 0 and 13..15 as 1, day 0 as 1, other fields as stored.
SystemTime DecodeDeviceTime(std::uint32_t word);

/// Returns the big-endian 32-bit word at byte offset `offset` of `bytes`.
inline std::uint32_t readBe32(const unsigned char* bytes, std::size_t offset = 0)
{
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

} // namespace pelmatic::archive

#endif
