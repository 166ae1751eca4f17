/*
 * Converts doubles to 32-bit device words and back, and packs timestamps into one word. A float
 * word holds a two's-complement exponent byte, a sign bit and 23 fraction bits, with exponent byte
 * 0x80 set aside for zero. Encoding handles NaN and zero first, then takes one path per sign,
 * because negative mantissas count up from -2 instead of mirroring the positive ones. The payload
 * functions run that encoder over their inputs in order.
 */
#include "SampleArchive.h"

#include <cmath>

namespace pelmatic::sample {
namespace {

constexpr std::uint32_t ZeroWord = 0x80000000u;
constexpr std::uint32_t FractionMask = 0x7FFFFFu;
constexpr double FractionScale = 8388608.0; // 2^23

constexpr std::uint32_t pack(int exponent, bool negative, std::uint32_t fraction)
{
    // The casts keep the exponent's two's-complement byte without sign extension: -1 becomes 0xFF
    // and -127 becomes 0x81.
    return (std::uint32_t{static_cast<std::uint8_t>(static_cast<std::int8_t>(exponent))} << 24) |
           (negative ? 0x800000u : 0u) | (fraction & FractionMask);
}

std::uint32_t encodePositive(double value)
{
    if (std::isinf(value))
        return pack(127, false, FractionMask);
    int k = 0;
    // For 230, m is 0.8984375 and k is 8: exponent 7, fraction 0.796875 * 2^23 = 0x660000, word
    // 0x07660000.
    const double m = std::frexp(value, &k); // value = m * 2^k, m in [0.5, 1)
    int exponent = k - 1;                   // mantissa 2m in [1, 2)
    auto fraction = static_cast<std::uint32_t>(std::nearbyint((2.0 * m - 1.0) * FractionScale));
    // Rounding can carry to 2^23, a mantissa of 2, which is 1 at the next exponent. The range
    // checks come after this because the carry can push the exponent to 128.
    if (fraction > FractionMask) {
        fraction = 0;
        ++exponent;
    }
    if (exponent > 127)
        return pack(127, false, FractionMask);
    if (exponent < -127) // nearest of zero and the smallest positive number 2^-127
        return value >= std::ldexp(1.0, -128) ? pack(-127, false, 0) : ZeroWord;
    return pack(exponent, false, fraction);
}

std::uint32_t encodeNegative(double magnitude)
{
    if (std::isinf(magnitude))
        return pack(127, true, 0);
    int k = 0;
    const double m = std::frexp(magnitude, &k);
    int exponent = 0;
    std::uint32_t fraction = 0;
    // For -1, k is 1, so it is stored as -2 * 2^-1, the word 0xFF800000.
    if (m == 0.5) {
        exponent = k - 2; // -2^(k-1) is the mantissa -2 at exponent k-2
    } else {
        // The mantissa -2m lies in (-2, -1); its fraction is (2 - 2m) * 2^23, exact before rounding.
        exponent = k - 1;
        fraction = static_cast<std::uint32_t>(std::nearbyint((2.0 - 2.0 * m) * FractionScale));
        if (fraction > FractionMask) { // rounded to the mantissa -1: that is -2 one exponent lower
            fraction = 0;
            --exponent;
        }
    }
    if (exponent > 127)
        return pack(127, true, 0);
    // Even -2^-127 lands here: it would need exponent -128, which is taken by zero, so it gets the
    // neighbouring number with all fraction bits set.
    if (exponent < -127) {
        const double smallest = std::ldexp(1.0 + 1.0 / FractionScale, -127);
        return magnitude >= smallest / 2 ? pack(-127, true, FractionMask) : ZeroWord;
    }
    return pack(exponent, true, fraction);
}

} // namespace

std::uint32_t EncodeDeviceFloat(double value)
{
    if (std::isnan(value) || value == 0.0)
        return ZeroWord;
    return value > 0 ? encodePositive(value) : encodeNegative(-value);
}

double DeviceFloatValue(std::uint32_t word)
{
    const auto top = static_cast<std::uint8_t>(word >> 24);
    // The top byte alone decides, so the lower 24 bits of a zero word are ignored.
    if (top == 0x80)
        return 0.0;
    const int exponent = static_cast<std::int8_t>(top);
    const double base = (word & 0x800000u) != 0 ? -2.0 : 1.0;
    return std::ldexp(base + static_cast<double>(word & FractionMask) / FractionScale, exponent);
}

std::uint32_t EncodeDeviceTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                               unsigned second)
{
    // The year field spans 2000 to 2063 and wraps outside it. 2006-06-15 09:00:00 packs to
    // 0x199E9000.
    return ((static_cast<std::uint32_t>(year - 2000) & 0x3Fu) << 26) | ((month & 0xFu) << 22) |
           ((day & 0x1Fu) << 17) | ((hour & 0x1Fu) << 12) | ((minute & 0x3Fu) << 6) | (second & 0x3Fu);
}

std::vector<std::uint32_t> VoltagePayload(std::span<const double> values)
{
    std::vector<std::uint32_t> words;
    words.reserve(values.size());
    for (const double v : values)
        words.push_back(EncodeDeviceFloat(v));
    return words;
}

std::vector<std::uint32_t> HarmonicsPayload(std::span<const double> a, std::span<const double> b)
{
    std::vector<std::uint32_t> words;
    words.reserve(a.size() + b.size());
    for (const double v : a)
        words.push_back(EncodeDeviceFloat(v));
    for (const double v : b)
        words.push_back(EncodeDeviceFloat(v));
    return words;
}

} // namespace pelmatic::sample
