#ifndef PELMATIC_SAMPLE_SAMPLEARCHIVE_H
#define PELMATIC_SAMPLE_SAMPLEARCHIVE_H

// Building archive images for tests, benchmarks and the demo. The product only reads archives;
// everything that writes one lives here.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pelmatic::sample {

/// Words of a full image (16 MiB).
inline constexpr std::size_t ImageWords = 0x400000;
/// An erased word.
inline constexpr std::uint32_t ErasedWord = 0xFFFFFFFFu;

/// Returns the meter's float word (big-endian value, exponent in the top byte) nearest to `value`.
/// Every value the layout can hold is encoded exactly, so decoding gives it back bit for bit; zero
/// (either sign) is 0x80000000. Other values are rounded to the nearest such value (ties to an even
/// fraction). Values beyond the largest magnitude become the largest number of that sign, values too
/// small in magnitude become zero (below half the smallest number of that sign) or that smallest number,
/// and NaN becomes zero.
std::uint32_t EncodeDeviceFloat(double value);

/// Returns the value a `EncodeDeviceFloat` word stands for (the same rule the meter uses).
double DeviceFloatValue(std::uint32_t word);

/// Returns the nearest value the meter's float can hold (the decoding of the encoding).
inline double RoundToDeviceFloat(double value)
{
    return DeviceFloatValue(EncodeDeviceFloat(value));
}

/// Returns the packed timestamp word; each field is masked to its width, nothing is checked
/// (so an hour of 25 or month 0 can be written).
std::uint32_t EncodeDeviceTime(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                               unsigned second);

/// Returns a block header word: length in words (18 bits) and type (14 bits).
constexpr std::uint32_t HeaderWord(std::uint32_t lengthWords, std::uint32_t type)
{
    return (lengthWords << 14) | (type & 0x3FFFu);
}

/// Returns the 9000 payload words of a voltage record (fewer or more when `values` has another size).
std::vector<std::uint32_t> VoltagePayload(std::span<const double> values);

/// Returns the 80 payload words of a harmonics record from the components a(1..40) and b(1..40).
std::vector<std::uint32_t> HarmonicsPayload(std::span<const double> a, std::span<const double> b);

/// Builds an image word by word. Writing past the current end extends it with erased words.
class ImageBuilder {
public:
    /// Starts an image of `words` erased words (0 for an empty one).
    explicit ImageBuilder(std::size_t words = 0);

    /// Appends a framed block at the cursor: time word, header (length = payload + 3, type),
    /// the payload words and a trailer word.
    ImageBuilder& block(std::uint32_t timeWord, unsigned type, std::span<const std::uint32_t> payload = {},
                        std::uint32_t trailer = 0);
    /// Appends a block with a raw header word, so any length can be claimed; `payload` is written as is.
    ImageBuilder& rawBlock(std::uint32_t timeWord, std::uint32_t header, std::span<const std::uint32_t> payload = {});
    /// Appends `count` erased words at the cursor.
    ImageBuilder& erased(std::size_t count);
    /// Appends words at the cursor.
    ImageBuilder& words(std::span<const std::uint32_t> values);
    /// Appends one word at the cursor.
    ImageBuilder& word(std::uint32_t value);
    /// Moves the cursor to word `offset` (the image is extended with erased words as needed).
    ImageBuilder& seek(std::size_t offset);
    /// Writes words at word `offset` without moving the cursor.
    ImageBuilder& wordsAt(std::size_t offset, std::span<const std::uint32_t> values);

    /// Returns the cursor (the word the next append writes).
    std::size_t cursor() const { return m_cursor; }
    /// Returns the image as big-endian bytes, cut or extended with 0xFF bytes to `bytes` bytes.
    std::vector<unsigned char> finish(std::size_t bytes) const;
    /// Returns the image as big-endian bytes, as long as the words written.
    std::vector<unsigned char> finish() const;

private:
    void put(std::size_t offset, std::uint32_t value);

    std::vector<std::uint32_t> m_words;
    std::size_t m_cursor = 0;
};

/// What `BuildSampleImage` makes.
struct SampleOptions {
    /// Seed of the generator: the same seed gives the same image, byte for byte.
    std::uint64_t Seed = 1;
    /// Records of each kind (voltage and harmonics); at most `MaxSampleRecords`.
    std::size_t Records = 12;
    /// Only a few records at the start of the log, everything else erased, no slot data.
    bool MostlyErased = false;
    /// A record log filled to its last word: `FullLogVoltageRecords` voltage records, each followed by
    /// 21 harmonics records (`FullLogHarmonicsRecords` in all); `Records` is not used then.
    bool FullLog = false;
};

/// The most records of each kind that fit into the record log with everything else the sample holds.
inline constexpr std::size_t MaxSampleRecords = 150;
/// The records of a full record log (`SampleOptions::FullLog`).
inline constexpr std::size_t FullLogVoltageRecords = 145;
inline constexpr std::size_t FullLogHarmonicsRecords = 3045;

/// One record written into a sample: its time word, where its payload starts, and the values written
/// (already rounded to the meter's float): 9000 voltages, or a(1..40) followed by b(1..40).
struct SampleRecord {
    std::uint32_t TimeWord = 0;
    std::size_t PayloadOffset = 0;
    std::vector<double> Values;
};

/// A sample image and what it holds, in the order the walk meets the records.
struct SampleImage {
    std::vector<unsigned char> Bytes;
    std::vector<SampleRecord> Voltage;
    std::vector<SampleRecord> Harmonics;
};

/// Builds a realistic 16 MiB image. The record log has wrapped: run A from word 0 holds the newest
/// records, then an erased gap, the remains of overwritten blocks (words below 0x12000000), and run B
/// with the older records. Voltage records hold about 230 V per period with noise; every third
/// record has a step of several per cent (a maximum change above 4 %), the others changes within 2 %.
/// Harmonics records alternate between a light rectifier load (fundamental 1 to 2 A, within the
/// class A limits) and a heavy one (6 to 10 A, beyond them). Other block types sit between the records;
/// areas 2 to 5 hold some slot data of their own types. A full log has the same layout with the erased
/// gap sized so that run B ends on the last word of the log. Throws std::invalid_argument when
/// `options.Records` exceeds `MaxSampleRecords` or a full log is asked for mostly erased.
SampleImage BuildSampleImage(const SampleOptions& options);

/// Writes `bytes` to `path` through a temporary file renamed into place; returns an error text or "".
std::string WriteFileAtomically(const std::string& path, std::span<const unsigned char> bytes);

} // namespace pelmatic::sample

#endif
