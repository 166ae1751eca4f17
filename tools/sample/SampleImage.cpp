#include "SampleArchive.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

#ifdef _WIN32
#include "platform/Paths.h"

#include <filesystem>
#include <io.h>
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pelmatic::sample {
namespace {

/// splitmix64: small, fast and the same on every platform (the standard distributions are not).
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}

    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// Returns a value in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    /// Returns a standard normal value (Box-Muller).
    double normal()
    {
        const double u = 1.0 - uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * uniform());
    }
    /// Returns a word that is neither erased nor likely to look like anything.
    std::uint32_t filler() { return static_cast<std::uint32_t>(next()) & 0x7FFFFFFFu; }

private:
    std::uint64_t m_state;
};

/// A wall-clock time in seconds from 2000-01-01 00:00:00, turned into the meter's timestamp.
std::uint32_t timeWordAt(std::int64_t seconds)
{
    // Days to civil date (Howard Hinnant's algorithm), shifted to the 1970 epoch.
    const std::int64_t days = seconds / 86400 + 10957;
    const std::int64_t rest = seconds % 86400;
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    const auto year = static_cast<unsigned>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return EncodeDeviceTime(year, month, day, static_cast<unsigned>(rest / 3600),
                            static_cast<unsigned>(rest / 60 % 60), static_cast<unsigned>(rest % 60));
}

/// 2006-06-15 09:00:00, seconds from 2000-01-01.
constexpr std::int64_t SessionStart = 2357 * 86400ll + 9 * 3600ll;
constexpr unsigned BlockTypeVoltage = 110;
constexpr unsigned BlockTypeHarmonics = 111;
constexpr unsigned BlockTypeSessionStart = 100;
constexpr unsigned BlockTypeEvent = 120;
constexpr std::size_t LogEnd = 0x180000;

/// Encodes a value, nudging it off the one float word that would read as erased memory.
std::uint32_t encodeWritable(double& value)
{
    std::uint32_t word = EncodeDeviceFloat(value);
    if (word == ErasedWord) {
        value *= 1.000001;
        word = EncodeDeviceFloat(value);
    }
    value = DeviceFloatValue(word);
    return word;
}

struct PendingBlock {
    std::uint32_t time = 0;
    unsigned type = 0;
    std::vector<std::uint32_t> payload;
    std::vector<double> values; // for the two record kinds
};

/// Per-period voltages: every third record has a step of several per cent, the others stay within 2 %.
PendingBlock voltageRecord(Random& random, std::size_t index, std::uint32_t time)
{
    PendingBlock block{time, BlockTypeVoltage, {}, {}};
    const double nominal = 230.0 + random.uniform(-3.0, 3.0);
    const std::size_t stepAt = 1500 + static_cast<std::size_t>(random.uniform(0, 3000));
    const std::size_t stepLength = 500 + static_cast<std::size_t>(random.uniform(0, 2000));
    double step = 0;
    switch (index % 3) {
    case 0: step = -random.uniform(0.045, 0.07); break;  // a large motor start
    case 1: step = random.uniform(0.01, 0.02); break;    // small switching steps
    default: step = 0; break;                             // slow drift only
    }
    block.values.reserve(9000);
    block.payload.reserve(9000);
    for (std::size_t k = 0; k < 9000; ++k) {
        double relative = 0.004 * std::sin(2.0 * std::numbers::pi * static_cast<double>(k) / 9000.0);
        if (k >= stepAt && k < stepAt + stepLength)
            relative += step;
        double v = nominal * (1.0 + relative) + 0.1 * random.normal();
        block.payload.push_back(encodeWritable(v));
        block.values.push_back(v);
    }
    return block;
}

/// A rectifier-type load: odd orders falling with the order, even orders small.
PendingBlock harmonicsRecord(Random& random, std::size_t index, std::uint32_t time)
{
    PendingBlock block{time, BlockTypeHarmonics, {}, {}};
    const bool light = index % 2 == 0;
    const double current = light ? random.uniform(1.0, 2.0) : random.uniform(6.0, 10.0);
    const double third = light ? 0.5 : 0.75;
    const double fall = light ? 1.5 : 1.0;
    double a[40];
    double b[40];
    for (int n = 1; n <= 40; ++n) {
        double ratio = 1.0;
        if (n > 1)
            ratio = n % 2 == 1 ? third * std::pow(3.0 / n, fall) * random.uniform(0.9, 1.1)
                               : random.uniform(0.001, 0.008);
        const double amplitude = ratio * current * std::numbers::sqrt2;
        const double phase = random.uniform(0.0, 2.0 * std::numbers::pi);
        a[n - 1] = amplitude * std::cos(phase);
        b[n - 1] = amplitude * std::sin(phase);
    }
    block.payload.resize(80);
    block.values.resize(80);
    for (int k = 0; k < 40; ++k) {
        block.payload[k] = encodeWritable(a[k]);
        block.payload[40 + k] = encodeWritable(b[k]);
        block.values[k] = a[k];
        block.values[40 + k] = b[k];
    }
    return block;
}

PendingBlock otherBlock(Random& random, unsigned type, std::size_t words, std::uint32_t time)
{
    PendingBlock block{time, type, {}, {}};
    for (std::size_t k = 0; k < words; ++k)
        block.payload.push_back(random.filler());
    return block;
}

/// Writes blocks from the cursor, recording where each record's payload went.
void writeBlocks(ImageBuilder& image, std::vector<PendingBlock>& blocks, SampleImage& out, Random& random)
{
    for (PendingBlock& block : blocks) {
        const std::size_t payloadOffset = image.cursor() + 2;
        image.block(block.time, block.type, block.payload, random.filler());
        if (block.type == BlockTypeVoltage)
            out.Voltage.push_back({block.time, payloadOffset, std::move(block.values)});
        else if (block.type == BlockTypeHarmonics)
            out.Harmonics.push_back({block.time, payloadOffset, std::move(block.values)});
    }
}

/// Some blocks of the area's own type at the starts of a few slots.
void writeSlots(ImageBuilder& image, Random& random, std::size_t areaStart, std::size_t slotWords, unsigned type,
                std::size_t blockWords, std::initializer_list<std::size_t> slots, std::int64_t seconds)
{
    for (const std::size_t slot : slots) {
        image.seek(areaStart + slot * slotWords);
        const PendingBlock block = otherBlock(random, type, blockWords - 3, timeWordAt(seconds));
        image.block(block.time, type, block.payload, random.filler());
        image.word(ErasedWord);
        seconds += 600;
    }
}

/// A ring log of type-5 blocks in area 5, wrapped like the record log.
void writeArea5(ImageBuilder& image, Random& random, std::int64_t seconds)
{
    constexpr std::size_t start = 0x370000;
    std::vector<PendingBlock> older;
    std::vector<PendingBlock> newer;
    for (int k = 0; k < 6; ++k)
        older.push_back(otherBlock(random, 5, 47, timeWordAt(seconds + 60 * k)));
    for (int k = 0; k < 10; ++k)
        newer.push_back(otherBlock(random, 5, 47, timeWordAt(seconds + 600 + 60 * k)));
    SampleImage ignored;
    image.seek(start);
    writeBlocks(image, newer, ignored, random);
    image.erased(4000);
    for (int k = 0; k < 13; ++k)
        image.word(random.filler() & 0x0FFFFFFFu);
    writeBlocks(image, older, ignored, random);
    image.word(ErasedWord);
}

} // namespace

SampleImage BuildSampleImage(const SampleOptions& options)
{
    if (options.Records > MaxSampleRecords && !options.FullLog)
        throw std::invalid_argument("too many records for one image");
    if (options.FullLog && options.MostlyErased)
        throw std::invalid_argument("a full record log cannot be mostly erased");
    Random random(options.Seed);
    SampleImage out;
    ImageBuilder image(ImageWords);

    std::size_t records = options.MostlyErased ? std::min<std::size_t>(options.Records, 3) : options.Records;
    std::size_t harmonicsPerVoltage = 1;
    if (options.FullLog) {
        records = FullLogVoltageRecords;
        harmonicsPerVoltage = FullLogHarmonicsRecords / FullLogVoltageRecords;
    }
    std::vector<PendingBlock> blocks;
    std::int64_t seconds = SessionStart + static_cast<std::int64_t>(options.Seed % 97) * 86400;
    blocks.push_back(otherBlock(random, BlockTypeSessionStart, 8, timeWordAt(seconds)));
    for (std::size_t r = 0; r < records; ++r) {
        seconds += 30;
        blocks.push_back(voltageRecord(random, r, timeWordAt(seconds)));
        for (std::size_t h = 0; h < harmonicsPerVoltage; ++h) {
            seconds += h == 0 ? 200 : 20;
            blocks.push_back(harmonicsRecord(random, r * harmonicsPerVoltage + h, timeWordAt(seconds)));
        }
        if (r % 4 == 3)
            blocks.push_back(otherBlock(random, BlockTypeEvent, 16, timeWordAt(seconds + 5)));
        seconds += 370 + static_cast<std::int64_t>(random.uniform(0, 60));
    }

    if (options.MostlyErased) {
        writeBlocks(image, blocks, out, random);
        out.Bytes = image.finish(4 * ImageWords);
        return out;
    }

    // The log has wrapped: the older part of the session sits in run B, the newer one from word 0.
    const auto split = static_cast<std::ptrdiff_t>(blocks.size() * 2 / 5);
    std::vector<PendingBlock> older(std::make_move_iterator(blocks.begin()),
                                    std::make_move_iterator(blocks.begin() + split));
    std::vector<PendingBlock> newer(std::make_move_iterator(blocks.begin() + split),
                                    std::make_move_iterator(blocks.end()));
    writeBlocks(image, newer, out, random);
    constexpr std::size_t remainsWords = 41;
    std::size_t gap = 0;
    if (options.FullLog) {
        // Run B and the erased word after it end on the last word of the log.
        std::size_t olderWords = 0;
        for (const PendingBlock& block : older)
            olderWords += block.payload.size() + 3; // time, header, payload, trailer
        const std::size_t used = image.cursor() + remainsWords + olderWords + 1;
        if (used >= LogEnd)
            throw std::invalid_argument("too many records for one image");
        gap = LogEnd - used;
    } else {
        gap = 7000 + static_cast<std::size_t>(random.uniform(0, 5000));
    }
    image.erased(gap);
    // The tail of a block the erase did not reach: payload words without a timestamp in front.
    for (std::size_t k = 0; k < remainsWords; ++k)
        image.word(random.filler() & 0x0FFFFFFFu);
    // Run B's records were met first in time but come second in the walk; keep the lists in walk order.
    SampleImage olderOut;
    writeBlocks(image, older, olderOut, random);
    image.word(ErasedWord);
    if (image.cursor() > LogEnd)
        throw std::invalid_argument("too many records for one image");
    out.Voltage.insert(out.Voltage.end(), std::make_move_iterator(olderOut.Voltage.begin()),
                       std::make_move_iterator(olderOut.Voltage.end()));
    out.Harmonics.insert(out.Harmonics.end(), std::make_move_iterator(olderOut.Harmonics.begin()),
                         std::make_move_iterator(olderOut.Harmonics.end()));

    const std::int64_t slotTime = SessionStart - 86400;
    writeSlots(image, random, LogEnd, 930, 6, 200, {0, 1, 2, 5, 40}, slotTime);
    writeSlots(image, random, 0x1A0000, 23043, 3, 1500, {0, 1, 4}, slotTime);
    writeSlots(image, random, 0x2A0000, 18003, 4, 1200, {0, 2, 3}, slotTime);
    writeArea5(image, random, slotTime);

    out.Bytes = image.finish(4 * ImageWords);
    return out;
}

std::string WriteFileAtomically(const std::string& path, std::span<const unsigned char> bytes)
{
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return "cannot create " + temporary + ": " + std::strerror(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string error = std::strerror(n < 0 ? errno : EIO);
            ::close(fd);
            ::unlink(temporary.c_str());
            return "cannot write " + path + ": " + error;
        }
        written += static_cast<std::size_t>(n);
    }
#ifdef _WIN32
    // No mode bits here; rename does not replace on Windows, the library's rename does.
    if (::close(fd) != 0) {
        const std::string error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return "cannot write " + path + ": " + error;
    }
    std::error_code renamed;
    std::filesystem::rename(platform::PathFromUtf8(temporary), platform::PathFromUtf8(path), renamed);
    if (renamed) {
        ::unlink(temporary.c_str());
        return "cannot write " + path + ": " + renamed.message();
    }
#else
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::close(fd) != 0) {
        const std::string error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return "cannot write " + path + ": " + error;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return "cannot write " + path + ": " + error;
    }
#endif
    return {};
}

} // namespace pelmatic::sample
