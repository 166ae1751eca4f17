/*
 * Unpacks a 32-bit timestamp with shifts and masks, from the year in the top 6 bits down to the
 * seconds in the low 6.
 */
#include "archive/DeviceTime.h"

namespace pelmatic::archive {

SystemTime DecodeDeviceTime(std::uint32_t word)
{
    SystemTime time;
    // Six bits remain, so years run from 2000 to 2063.
    time.wYear = static_cast<std::uint16_t>(2000 + (word >> 26));
    const unsigned month = (word >> 22) & 0xF;
    time.wMonth = static_cast<std::uint16_t>(month == 0 || month > 12 ? 1 : month);
    const unsigned day = (word >> 17) & 0x1F;
    time.wDay = static_cast<std::uint16_t>(day == 0 ? 1 : day);
    time.wHour = static_cast<std::uint16_t>((word >> 12) & 0x1F);
    time.wMinute = static_cast<std::uint16_t>((word >> 6) & 0x3F);
    time.wSecond = static_cast<std::uint16_t>(word & 0x3F);
    return time;
}

} // namespace pelmatic::archive
