// Payload decoding: the meter's float, the two record kinds, and the encoder the sample tools use.

#include "archive/Payload.h"
#include "sample/SampleArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace pelmatic::archive;
namespace sample = pelmatic::sample;

// Turns words into the big-endian bytes of the archive and checks what the payload decoders make
// of them. The float tests go word by word, first from known words to values, then through the
// sample encoder and back, which must give the same word. The record tests build whole payloads of
// 9000 or 80 words and compare the decoded values exactly. That works because inputs pass through
// the encoder's rounding first, so nothing is lost on the way.
std::vector<unsigned char> bytesOf(std::span<const std::uint32_t> words)
{
    std::vector<unsigned char> out;
    // The highest byte goes first: 0x07660000 becomes 07 66 00 00.
    for (const std::uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<unsigned char>(w >> shift));
    return out;
}

double decodeWord(std::uint32_t word)
{
    const std::uint32_t words[] = {word};
    // The temporary vector lives until the end of the full expression, so the pointer is valid
    // during the call.
    return DecodeDeviceFloat(bytesOf(words).data());
}

struct FloatCase {
    std::uint32_t word;
    double value;
};

TEST(DeviceFloatTest, DecodesTheLayoutsExamples)
{
    // The top byte is a signed exponent, bit 23 the sign and the low 23 bits a fraction f. The
    // value is (1 + f) * 2^e, or (-2 + f) * 2^e with the sign set. 0x07660000 has e = 7 and f =
    // 0.796875, so 1.796875 * 128 = 230; 0xFF800000 has e = -1 and f = 0, so -2 / 2 = -1. Exponent
    // byte 0x80 means zero whatever the other bits are.
    const FloatCase cases[] = {
        {0x00000000u, 1.0},   {0x80123456u, 0.0},   {0x80FFFFFFu, 0.0},    {0x01000000u, 2.0},
        {0xFF800000u, -1.0},  {0x00C00000u, -1.5},  {0x07660000u, 230.0},  {0xFE400000u, 0.375},
        {0x03400000u, 12.0},  {0x00800000u, -2.0},  {0x7F7FFFFFu, std::ldexp(2.0 - std::ldexp(1.0, -23), 127)},
        {0x7F800000u, -std::ldexp(1.0, 128)},       {0x81000000u, std::ldexp(1.0, -127)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        EXPECT_EQ(decodeWord(c.word), c.value);
    }
}

TEST(DeviceFloatEncoderTest, IsTheExactInverseOfTheDecoder)
{
    // A fixed seed gives the same words on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int k = 0; k < 2'000'000; ++k) {
        std::uint32_t word = random();
        // All words with this exponent decode to 0, and the encoder can return only one of them,
        // 0x80000000.
        if ((word >> 24) == 0x80)
            word = 0x80000000u;
        ASSERT_EQ(sample::EncodeDeviceFloat(decodeWord(word)), word) << std::hex << word;
    }
    // Every exponent and both signs with the extreme fractions.
    for (std::uint32_t e = 0; e < 256; ++e) {
        if (e == 0x80)
            continue;
        for (const std::uint32_t low : {0x000000u, 0x000001u, 0x7FFFFEu, 0x7FFFFFu, 0x800000u, 0x800001u, 0xFFFFFFu}) {
            const std::uint32_t word = (e << 24) | low;
            ASSERT_EQ(sample::EncodeDeviceFloat(decodeWord(word)), word) << std::hex << word;
        }
    }
}

TEST(DeviceFloatEncoderTest, RoundsOtherValuesToTheNearest)
{
    // 230 lies between 2^7 and 2^8, and with 23 fraction bits neighbouring values there are 2^-16
    // apart.
    const double ulpAt230 = std::ldexp(1.0, 7 - 23);
    EXPECT_EQ(sample::RoundToDeviceFloat(230.0 + 0.3 * ulpAt230), 230.0);
    EXPECT_EQ(sample::RoundToDeviceFloat(230.0 + 0.7 * ulpAt230), 230.0 + ulpAt230);
    EXPECT_EQ(sample::RoundToDeviceFloat(-230.0 - 0.7 * ulpAt230), -230.0 - ulpAt230);
    EXPECT_EQ(sample::RoundToDeviceFloat(0.1), static_cast<double>(0.1f)); // same 24-bit precision
    EXPECT_EQ(sample::RoundToDeviceFloat(-0.1), static_cast<double>(-0.1f));
    EXPECT_EQ(sample::RoundToDeviceFloat(-1.0 - std::ldexp(1.0, -30)), -1.0);           // rounds up to -1
    EXPECT_EQ(sample::RoundToDeviceFloat(-2.0 + std::ldexp(1.0, -30)), -2.0);
    EXPECT_EQ(sample::EncodeDeviceFloat(0.0), 0x80000000u);
    EXPECT_EQ(sample::EncodeDeviceFloat(-0.0), 0x80000000u);
    EXPECT_EQ(sample::EncodeDeviceFloat(std::numeric_limits<double>::quiet_NaN()), 0x80000000u);
    // Values out of range stick to the nearest end. The ends are not symmetric: the lowest value
    // is exactly -2^128, while the highest stays one step below 2^128.
    EXPECT_EQ(sample::EncodeDeviceFloat(std::numeric_limits<double>::infinity()), 0x7F7FFFFFu);
    EXPECT_EQ(sample::EncodeDeviceFloat(-std::numeric_limits<double>::infinity()), 0x7F800000u);
    EXPECT_EQ(sample::EncodeDeviceFloat(1e300), 0x7F7FFFFFu);
    EXPECT_EQ(sample::EncodeDeviceFloat(1e-300), 0x80000000u);
    // The smallest positive value is 2^-127, so the border to zero is at half of it, and 0.75 of
    // it rounds up.
    EXPECT_EQ(sample::EncodeDeviceFloat(std::ldexp(0.75, -127)), 0x81000000u); // nearer 2^-127 than 0
}

TEST(VoltageRecordTest, DecodesNineThousandValuesInOrder)
{
    std::vector<double> values(9000);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = sample::RoundToDeviceFloat(230.0 + 0.001 * static_cast<double>(k));
    const auto payload = bytesOf(sample::VoltagePayload(values));
    // The old content must be replaced, not added to.
    VoltageValues out = {1.0, 2.0};
    ASSERT_EQ(DecodeVoltageRecord(payload.data(), 9000, out), StatusOk);
    EXPECT_EQ(out, values);
    // Room for exactly one record shows that the memory is reserved once and does not grow in
    // steps.
    EXPECT_EQ(out.capacity(), 9000u);
}

TEST(HarmonicsRecordTest, DecodesFundamentalRmsAndRatios)
{
    // Words 0 to 39 hold a(1) to a(40) and words 40 to 79 hold b(1) to b(40), so a(n) is at n - 1
    // and b(n) at 39 + n.
    std::vector<std::uint32_t> words(80, 0x80000000u); // all components zero
    words[0] = 0x03400000u;                            // a(1) = 12
    words[2] = sample::EncodeDeviceFloat(0.6);         // a(3)
    words[42] = sample::EncodeDeviceFloat(0.8);        // b(3)
    words[41] = sample::EncodeDeviceFloat(-3.0);       // b(2)
    const auto payload = bytesOf(words);
    HarmonicValues out;
    ASSERT_EQ(DecodeHarmonicsRecord(payload.data(), 80, out), StatusOk);
    ASSERT_EQ(out.size(), 40u);
    EXPECT_EQ(out[0], 12.0 / std::sqrt(2.0));
    // Written as a product with the reciprocal because 3.0 / 12.0 could differ in the last bit,
    // and the comparison is exact.
    EXPECT_EQ(out[1], 3.0 * (1.0 / 12.0));
    const double a3 = sample::RoundToDeviceFloat(0.6), b3 = sample::RoundToDeviceFloat(0.8);
    EXPECT_EQ(out[2], std::sqrt(a3 * a3 + b3 * b3) * (1.0 / 12.0));
    // 0.6 and 0.8 give an amplitude of 1, against 12 for the fundamental. They are rounded to the
    // meter's precision, hence the tolerance.
    EXPECT_NEAR(out[2], 1.0 / 12.0, 1e-7);
    EXPECT_EQ(out[39], 0.0);
    EXPECT_EQ(out.capacity(), 40u);
}

TEST(HarmonicsRecordTest, ZeroFundamentalGivesNonFiniteRatios)
{
    std::vector<std::uint32_t> words(80, 0x80000000u);
    words[1] = 0x00000000u; // a(2) = 1
    const auto payload = bytesOf(words);
    HarmonicValues out;
    ASSERT_EQ(DecodeHarmonicsRecord(payload.data(), 80, out), StatusOk);
    EXPECT_EQ(out[0], 0.0);
    // The reciprocal of a zero fundamental is infinite, and the decoder passes that on in the
    // values while its status stays StatusOk.
    EXPECT_TRUE(std::isinf(out[1]));
    EXPECT_TRUE(std::isnan(out[2])); // 0 * inf
}

TEST(PayloadSizeTest, WrongSizesGiveWrongBlockSizeAndLeaveOutputAlone)
{
    const std::vector<unsigned char> payload(4 * 9001, 0);
    // Besides zero and the two neighbours of the right size, 80 is tried because it is the right
    // size for the other record kind.
    for (const std::size_t words : {0u, 8999u, 9001u, 80u}) {
        VoltageValues out = {5.0};
        EXPECT_EQ(DecodeVoltageRecord(payload.data(), words, out), ArchiveWrongBlockSize) << words;
        EXPECT_EQ(out, VoltageValues{5.0});
    }
    for (const std::size_t words : {0u, 79u, 81u, 9000u}) {
        HarmonicValues out = {5.0};
        EXPECT_EQ(DecodeHarmonicsRecord(payload.data(), words, out), ArchiveWrongBlockSize) << words;
        EXPECT_EQ(out, HarmonicValues{5.0});
    }
}

} // namespace
