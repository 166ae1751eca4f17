// The sample image that tests, benchmarks and the demo build on.

#include "archive/ArchiveReader.h"
#include "archive/Catalogue.h"
#include "archive/DeviceTime.h"
#include "archive/Payload.h"
#include "sample/SampleArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>

namespace {

using namespace pelmatic::archive;
namespace sample = pelmatic::sample;

// Builds sample images and walks them with the real reader, to make sure that other code can rely
// on their content. walkAll gathers the status, the record references, the payload addresses and
// the block count of each slot area in one Walked. The tests compare these with the lists the
// builder returns beside the bytes, then decode the payloads to check values and their spread. The
// payload pointers lead into the walked bytes, so the image must outlive each use of them.
struct Walked {
    Status status = StatusOk;
    std::vector<RecordRef> voltage, harmonics;
    std::vector<const unsigned char*> voltagePayloads, harmonicsPayloads;
    std::map<int, int> slotBlocks;
};

Walked walkAll(const std::vector<unsigned char>& bytes)
{
    Walked w;
    AreaHandlers handlers;
    CatalogueHandler catalogue(w.voltage, w.harmonics, "sample");
    // The payload address is noted first and the block then goes on to the catalogue, so for each
    // kind the references and the addresses stay in the same order.
    handlers.area1 = [&](const SystemTime& time, unsigned type, std::size_t words, const unsigned char* payload) {
        if (type == BlockTypeVoltage)
            w.voltagePayloads.push_back(payload);
        if (type == BlockTypeHarmonics)
            w.harmonicsPayloads.push_back(payload);
        return catalogue(time, type, words, payload);
    };
    const auto slot = [&](int area) {
        // `area` is copied because it is a parameter of the outer lambda and is gone when the
        // handler runs. The comma expression counts the block and returns 0.
        return [&w, area](const SystemTime&, std::size_t, const unsigned char*) { return ++w.slotBlocks[area], 0; };
    };
    handlers.area2 = slot(2);
    handlers.area3 = slot(3);
    handlers.area4 = slot(4);
    handlers.area5 = slot(5);
    w.status = ArchiveReader::WalkImage(bytes, 2, handlers);
    return w;
}

TEST(SampleImageTest, IsDeterministicForASeed)
{
    const auto a = sample::BuildSampleImage({3, 12, false});
    const auto b = sample::BuildSampleImage({3, 12, false});
    const auto c = sample::BuildSampleImage({4, 12, false});
    // Equal options must give equal bytes, while a change of the seed alone must show in them.
    EXPECT_EQ(a.Bytes, b.Bytes);
    EXPECT_NE(a.Bytes, c.Bytes);
    EXPECT_THROW(sample::BuildSampleImage({1, sample::MaxSampleRecords + 1, false}), std::invalid_argument);
}

TEST(SampleImageTest, HoldsAWrappedLogWithEveryRecordAndSlotData)
{
    // One record is the smallest log, 12 an ordinary one, and the last is the most the builder
    // accepts.
    for (const std::size_t records : {std::size_t{1}, std::size_t{12}, sample::MaxSampleRecords}) {
        SCOPED_TRACE(records);
        const auto image = sample::BuildSampleImage({1, records, false});
        ASSERT_EQ(image.Bytes.size(), 16u << 20);
        const Walked w = walkAll(image.Bytes);
        EXPECT_EQ(w.status, StatusOk);
        ASSERT_EQ(w.voltage.size(), records);
        ASSERT_EQ(w.harmonics.size(), records);
        for (std::size_t k = 0; k < records; ++k) {
            EXPECT_EQ(w.voltage[k].Time, DecodeDeviceTime(image.Voltage[k].TimeWord));
            // PayloadOffset counts words, hence the factor 4. Equal addresses also show that the
            // walk hands out pointers into the image and not copies.
            EXPECT_EQ(w.voltagePayloads[k], image.Bytes.data() + 4 * image.Voltage[k].PayloadOffset);
            EXPECT_EQ(w.harmonicsPayloads[k], image.Bytes.data() + 4 * image.Harmonics[k].PayloadOffset);
        }
        // at() throws when an area had no block at all, which fails the test as well.
        EXPECT_GT(w.slotBlocks.at(2), 0);
        EXPECT_GT(w.slotBlocks.at(3), 0);
        EXPECT_GT(w.slotBlocks.at(4), 0);
        EXPECT_GT(w.slotBlocks.at(5), 0);
    }
    // Run B exists: the walk order is not the time order.
    const Walked w = walkAll(sample::BuildSampleImage({1, 12, false}).Bytes);
    // The image was a temporary and is gone by now, so only the record references may be used
    // here, not the payload pointers.
    EXPECT_FALSE(std::is_sorted(w.voltage.begin(), w.voltage.end(), IsEarlier));
}

TEST(SampleImageTest, FullLogFillsTheRecordLogToItsLastWord)
{
    sample::SampleOptions options;
    options.FullLog = true;
    const auto image = sample::BuildSampleImage(options);
    const Walked w = walkAll(image.Bytes);
    EXPECT_EQ(w.status, StatusOk);
    EXPECT_EQ(w.voltage.size(), sample::FullLogVoltageRecords);
    EXPECT_EQ(w.harmonics.size(), sample::FullLogHarmonicsRecords);
    EXPECT_EQ(image.Harmonics.size(), sample::FullLogHarmonicsRecords);
    EXPECT_GT(w.slotBlocks.at(2), 0);
    // Run B ends with a block's trailer on the word before the log's last, which is erased.
    constexpr std::size_t logEnd = 0x180000;
    const auto wordAt = [&](std::size_t k) { return readBe32(image.Bytes.data(), 4 * k); };
    EXPECT_EQ(wordAt(logEnd - 1), sample::ErasedWord);
    EXPECT_NE(wordAt(logEnd - 2), sample::ErasedWord);
    // A full log and a mostly erased one exclude each other, and the builder must refuse the pair.
    options.MostlyErased = true;
    EXPECT_THROW(sample::BuildSampleImage(options), std::invalid_argument);
}

TEST(SampleImageTest, MostlyErasedHoldsAFewRecordsOnly)
{
    const auto image = sample::BuildSampleImage({1, 12, true});
    const Walked w = walkAll(image.Bytes);
    EXPECT_EQ(w.status, StatusOk);
    // The 12 records asked for do not count here; this kind of image holds three.
    EXPECT_EQ(w.voltage.size(), 3u);
    EXPECT_TRUE(w.slotBlocks.empty());
    const auto erased = std::count(image.Bytes.begin(), image.Bytes.end(), 0xFF);
    // Three voltage blocks of 9003 words are 108036 bytes, about 0.64 percent of 16 MiB, so they
    // fit into the one percent left for data.
    EXPECT_GT(static_cast<double>(erased), 0.99 * static_cast<double>(image.Bytes.size()));
}

TEST(SampleImageTest, RecordsDecodeToTheValuesWritten)
{
    const auto image = sample::BuildSampleImage({5, 12, false});
    const Walked w = walkAll(image.Bytes);
    for (std::size_t k = 0; k < image.Voltage.size(); ++k) {
        VoltageValues values;
        ASSERT_EQ(DecodeVoltageRecord(w.voltagePayloads[k], 9000, values), StatusOk);
        // Exact equality holds only because the builder lists the values as the meter's format can
        // store them, not as they were before rounding.
        EXPECT_EQ(values, image.Voltage[k].Values);
    }
}

/// Largest relative departure from the record's median.
double largestChange(const std::vector<double>& values)
{
    // nth_element reorders its input, so it works on a copy.
    std::vector<double> sorted = values;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    // For an even count this is the upper of the two middle values: element 4500 of 9000.
    const double median = sorted[sorted.size() / 2];
    double largest = 0;
    for (const double v : values)
        largest = std::max(largest, std::abs(v - median) / median);
    return largest;
}

/// Class A limits in amperes for orders 2 to 40.
double classALimit(int n)
{
    // Orders without their own case follow a falling curve. Even ones from 8 start at 0.23 A and
    // reach 0.23 * 8 / 40 = 0.046 A at order 40; odd ones from 15 start at 0.15 A.
    switch (n) {
    case 2: return 1.08;
    case 3: return 2.30;
    case 4: return 0.43;
    case 5: return 1.14;
    case 6: return 0.30;
    case 7: return 0.77;
    case 9: return 0.40;
    case 11: return 0.33;
    case 13: return 0.21;
    default: return n % 2 == 0 ? 0.23 * 8.0 / n : 0.15 * 15.0 / n;
    }
}

TEST(SampleImageTest, HoldsRecordsOnBothSidesOfTheLimits)
{
    const auto image = sample::BuildSampleImage({1, 12, false});
    const Walked w = walkAll(image.Bytes);
    int largeSteps = 0, smallSteps = 0;
    for (const auto& record : image.Voltage) {
        const double change = largestChange(record.Values);
        // A comparison adds 1 or 0. Records between 0.03 and 0.045 count for neither side, so
        // those counted are clearly small or clearly large.
        largeSteps += change > 0.045;
        smallSteps += change < 0.03;
        const double mean = std::accumulate(record.Values.begin(), record.Values.end(), 0.0) / 9000;
        // At 230 V, a change of 0.045 is 10.35 V.
        EXPECT_NEAR(mean, 230.0, 10.0);
    }
    EXPECT_GE(largeSteps, 3);
    EXPECT_GE(smallSteps, 3);

    int within = 0, beyond = 0;
    for (const unsigned char* payload : w.harmonicsPayloads) {
        HarmonicValues h;
        ASSERT_EQ(DecodeHarmonicsRecord(payload, 80, h), StatusOk);
        EXPECT_GE(h[0], 1.0);
        EXPECT_LE(h[0], 10.0);
        // One order above its limit is enough. h[n - 1] is a ratio to the fundamental, so it is
        // multiplied by h[0] to get amperes: 10 A with a third harmonic of 0.25 gives 2.5 A, above
        // 2.30 A.
        bool exceeds = false;
        for (int n = 2; n <= 40; ++n)
            exceeds = exceeds || h[0] * h[n - 1] > classALimit(n);
        (exceeds ? beyond : within) += 1;
    }
    EXPECT_GE(within, 3);
    EXPECT_GE(beyond, 3);
}

} // namespace
