/*
 * Turns raw payload words into doubles, four bytes to a word. Both record decoders check the word
 * count before touching the output, so a wrong size leaves its earlier contents in place.
 */
#include "archive/Payload.h"

#include <cmath>
#include <cstdint>

namespace pelmatic::archive {

double DecodeDeviceFloat(const unsigned char* bytes)
{
    // Exponent byte -128 marks zero, whatever the other three bytes hold.
    if (bytes[0] == 0x80)
        return 0.0;
    const int exponent = static_cast<std::int8_t>(bytes[0]);
    const bool negative = (bytes[1] & 0x80) != 0;
    const std::uint32_t fraction =
        (std::uint32_t{bytes[1] & 0x7Fu} << 16) | (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    // The sign bit picks the base the fraction is added to. Bytes 01 40 00 00 give (1 + 0.5) * 2 =
    // 3.0, and 01 C0 00 00 give (-2 + 0.5) * 2 = -3.0.
    const double mantissa = (negative ? -2.0 : 1.0) + std::ldexp(static_cast<double>(fraction), -23);
    return std::ldexp(mantissa, exponent);
}

Status DecodeVoltageRecord(const unsigned char* payload, std::size_t words, VoltageValues& out)
{
    if (words != VoltagePayloadWords)
        return ArchiveWrongBlockSize;
    VoltageValues().swap(out);
    out.reserve(VoltagePayloadWords);
    for (std::size_t k = 0; k < VoltagePayloadWords; ++k)
        out.push_back(DecodeDeviceFloat(payload + 4 * k));
    return StatusOk;
}

Status DecodeHarmonicsRecord(const unsigned char* payload, std::size_t words, HarmonicValues& out)
{
    if (words != HarmonicsPayloadWords)
        return ArchiveWrongBlockSize;
    constexpr std::size_t orders = HarmonicsPayloadWords / 2;
    HarmonicValues().swap(out);
    out.reserve(orders);

    // Word n-1 holds a(n), word 39+n holds b(n); the amplitude is sqrt(a^2 + b^2).
    const auto amplitude = [payload](std::size_t order) {
        const double a = DecodeDeviceFloat(payload + 4 * (order - 1));
        // Order 1 pairs words 0 and 40, order 40 words 39 and 79.
        const double b = DecodeDeviceFloat(payload + 4 * (orders - 1 + order));
        return std::sqrt(a * a + b * b);
    };
    const double fundamental = amplitude(1);
    out.push_back(fundamental / std::sqrt(2.0));
    // A zero fundamental is not guarded: the ratios come out infinite or not-a-number.
    const double reciprocal = 1.0 / fundamental;
    for (std::size_t n = 2; n <= orders; ++n)
        out.push_back(amplitude(n) * reciprocal);
    return StatusOk;
}

} // namespace pelmatic::archive
