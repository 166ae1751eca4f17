// Extraction of the chosen records: which files are walked, which block wins, what comes back.

#include "archive/DeviceTime.h"
#include "archive/Extraction.h"
#include "sample/SampleArchive.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#ifndef _WIN32
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

using namespace pelmatic::archive;
namespace sample = pelmatic::sample;
using sample::EncodeDeviceTime;
using sample::HeaderWord;
using sample::ImageBuilder;
using sample::ImageWords;

// Device time word for 10:minute:00 on 15 June 2006. Blocks and record references are both built
// from it, so two calls with the same minute name the same record.
std::uint32_t at(unsigned minute)
{
    return EncodeDeviceTime(2006, 6, 15, 10, minute, 0);
}

// 9000 samples that climb from base in steps of 0.01 and start over after 100 of them: base 230
// gives 230.00 to 230.99, then 230.00 again. Each value is rounded to the device's float, so that
// decoded samples can be compared with these by plain equality.
std::vector<double> voltages(double base)
{
    std::vector<double> v(9000);
    for (std::size_t k = 0; k < v.size(); ++k)
        v[k] = sample::RoundToDeviceFloat(base + 0.01 * static_cast<double>(k % 100));
    return v;
}

/// Harmonic components whose decoding is known: a(1) = fundamental, a(n) = fundamental / n.
std::vector<std::uint32_t> harmonicsPayload(double fundamental)
{
    // Index n - 1 holds component n, and b stays zero, so the size of a component is a(n) alone.
    // With a fundamental of 12, a[4] is 12 / 5 = 2.4.
    std::vector<double> a(40, 0.0), b(40, 0.0);
    for (int n = 1; n <= 40; ++n)
        a[n - 1] = fundamental / n;
    return sample::HarmonicsPayload(a, b);
}

/// Counts the times a file is opened, through inotify (closes are watched too, since the kernel merges
/// identical events that follow each other unread).
#ifdef _WIN32
class OpenCounter {
public:
    explicit OpenCounter(const std::string&) {}
    bool works() const { return false; }
    int count() { return -1; }
};
// GTEST_SKIP returns from the function it stands in, so this must be written in the test body
// itself, ahead of the code that needs the counter.
#define PELMATIC_SKIP_WITHOUT_OPEN_COUNTER() GTEST_SKIP() << "Windows has no inotify to count the opens of a file"
// Drops the expected number but still uses the counter, so a test whose other checks hold on
// Windows runs there without an unused-variable warning.
#define EXPECT_OPENS(counter, n) (void)(counter)
#else
#define PELMATIC_SKIP_WITHOUT_OPEN_COUNTER() (void)0
#define EXPECT_OPENS(counter, n) EXPECT_EQ((counter).count(), n)
// Owns one inotify descriptor, closed in the destructor. Opens queue up in the kernel from
// construction on and are tallied when count() is called.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path)
    {
        // Non-blocking, because count() reads until nothing is left; a blocking descriptor would
        // hang on that last read.
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~OpenCounter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool works() const { return m_fd >= 0; }
    // Drains the queue, so the result is the number of opens since the previous call, not since
    // construction. Tests rely on this to check two extractions in a row with one counter.
    int count()
    {
        int opens = 0;
        // Events are read in place through a cast pointer, hence the alignment of inotify_event.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // An empty queue shows up as a failed read (EAGAIN), which is the normal way out of
            // the loop.
            if (n <= 0)
                return opens;
            for (ssize_t off = 0; off < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
                if (event->mask & IN_OPEN)
                    ++opens;
                // Events vary in length: the fixed header is followed by len bytes of name, and
                // one read may return several of them.
                off += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd = -1;
};
#endif

// GoogleTest builds a new fixture for each test, so the outputs start empty and a check for
// emptiness is not disturbed by an earlier test.
class ExtractionTest : public ::testing::Test {
protected:
    RecordRef ref(std::uint32_t timeWord, const std::string& path) { return {DecodeDeviceTime(timeWord), path}; }

    /// An archive with a voltage record at minute 1 (base 230) and a harmonics record at minute 2 (I1 12 A).
    std::string standardArchive(const std::string& name)
    {
        // The third block is a decoy: another voltage record, at minute 3 with base 200. Were the
        // time ignored, the last voltage block would win and the result would start at 200 instead
        // of 230.
        return dir.write(name, ImageBuilder(ImageWords)
                                   .block(at(1), 110, sample::VoltagePayload(voltages(230)))
                                   .block(at(2), 111, harmonicsPayload(12.0))
                                   .block(at(3), 110, sample::VoltagePayload(voltages(200)))
                                   .finish());
    }

    pelmatic::testing::TempDir dir;
    VoltageValues voltage;
    HarmonicValues harmonics;
};

TEST_F(ExtractionTest, BothRecordsOfOneFileComeFromASingleWalk)
{
    PELMATIC_SKIP_WITHOUT_OPEN_COUNTER();
    const std::string path = standardArchive("a.IM2");
    // Created after the archive is written, so that the writing is not counted.
    OpenCounter opens(path);
    ASSERT_TRUE(opens.works());
    const RecordRef voltageEntry = ref(at(1), path);
    const RecordRef harmonicsEntry = ref(at(2), path);
    EXPECT_EQ(ExtractSelectedRecords(voltageEntry, harmonicsEntry, &voltage, &harmonics), StatusOk);
    EXPECT_EQ(opens.count(), 1);
    EXPECT_EQ(voltage, voltages(230));
    // Fatal, because the next lines index into the vector.
    ASSERT_EQ(harmonics.size(), 40u);
    // The first value is the fundamental as an effective value: 12 / sqrt(2), about 8.485.
    EXPECT_DOUBLE_EQ(harmonics[0], 12.0 / std::sqrt(2.0));
    // Higher components come back relative to the fundamental: 2.4 / 12 = 0.2. The tolerance
    // allows for the device's float format.
    EXPECT_NEAR(harmonics[4], 0.2, 1e-6);
}

TEST_F(ExtractionTest, PathsDifferingInLetterCaseAreWalkedTwice)
{
    PELMATIC_SKIP_WITHOUT_OPEN_COUNTER();
    const std::string path = standardArchive("a.IM2");
    const std::string other = dir.path("A.IM2");
    std::filesystem::create_symlink(path, other); // the same file under the other spelling
    // The watch belongs to the file, not to its name, so an open through the symlink is counted as
    // well.
    OpenCounter opens(path);
    const RecordRef voltageEntry = ref(at(1), path);
    const RecordRef harmonicsEntry = ref(at(2), other);
    EXPECT_EQ(ExtractSelectedRecords(voltageEntry, harmonicsEntry, &voltage, &harmonics), StatusOk);
    // Paths are compared as written, so two spellings mean two walks even when they lead to one
    // file.
    EXPECT_EQ(opens.count(), 2);
    EXPECT_EQ(voltage.size(), 9000u);
    EXPECT_EQ(harmonics.size(), 40u);
}

TEST_F(ExtractionTest, EmptyHarmonicsPathWalksOnlyTheVoltageFile)
{
    const std::string path = standardArchive("a.IM2");
    OpenCounter opens(path);
    const RecordRef voltageEntry = ref(at(1), path);
    // A default RecordRef has an empty path, which means that no record of this kind is chosen;
    // its output stays empty although a pointer is given.
    EXPECT_EQ(ExtractSelectedRecords(voltageEntry, RecordRef{}, &voltage, &harmonics), StatusOk);
    EXPECT_OPENS(opens, 1);
    EXPECT_EQ(voltage.size(), 9000u);
    EXPECT_TRUE(harmonics.empty());
}

TEST_F(ExtractionTest, MissingOutputMeansThatKindIsNotLookedFor)
{
    const std::string path = standardArchive("a.IM2");
    OpenCounter opens(path);
    const RecordRef voltageEntry = ref(at(1), path);
    const RecordRef harmonicsEntry = ref(at(2), path);
    EXPECT_EQ(ExtractSelectedRecords(voltageEntry, harmonicsEntry, nullptr, &harmonics), StatusOk);
    EXPECT_OPENS(opens, 1);
    EXPECT_EQ(harmonics.size(), 40u);
    // With no output to fill there is nothing to look for: the result is success and the file is
    // not even opened.
    EXPECT_EQ(ExtractSelectedRecords(voltageEntry, harmonicsEntry, nullptr, nullptr), StatusOk);
    EXPECT_OPENS(opens, 0);
}

TEST_F(ExtractionTest, RecordNoLongerInTheFileGivesAnEmptyOutputAndSuccess)
{
    const std::string path = standardArchive("a.IM2");
    RecordRef shifted = ref(at(1), path);
    shifted.Time.wDayOfWeek = 4; // the comparison takes all eight fields
    // The archive has blocks at minutes 1, 2 and 3, none at 9.
    const RecordRef voltageEntry = ref(at(9), path);
    const RecordRef harmonicsEntry = shifted;
    EXPECT_EQ(ExtractSelectedRecords(voltageEntry, harmonicsEntry, &voltage, &harmonics), StatusOk);
    EXPECT_TRUE(voltage.empty());
    EXPECT_TRUE(harmonics.empty());
}

TEST_F(ExtractionTest, MatchingRecordWithWrongPayloadSizeIsWrongBlockSize)
{
    const std::string path = dir.write("a.IM2", ImageBuilder(ImageWords)
                                                    .block(at(1), 110, sample::VoltagePayload(voltages(230)))
                                                    .block(at(2), 111, std::vector<std::uint32_t>(79, 0))
                                                    .finish());
    const RecordRef voltageEntry = ref(at(1), path);
    const RecordRef harmonicsEntry = ref(at(2), path);
    // The walk meets the good voltage block at minute 1 first, then fails on the 79-word harmonics
    // payload at minute 2.
    EXPECT_EQ(ExtractSelectedRecords(voltageEntry, harmonicsEntry, &voltage, &harmonics),
              ArchiveWrongBlockSize);
    EXPECT_EQ(voltage.size(), 9000u); // decoded before the failure; the caller discards it
    // The same wrong-size block is no failure while nobody asks for it.
    const RecordRef voltageOnly = ref(at(1), path);
    EXPECT_EQ(ExtractSelectedRecords(voltageOnly, RecordRef{}, &voltage, &harmonics), StatusOk);
}

TEST_F(ExtractionTest, MissingVoltageFileStopsBeforeTheHarmonicsFile)
{
    const std::string harmonicsFile = standardArchive("h.IM2");
    OpenCounter opens(harmonicsFile);
    // This path is never written. The voltage file is handled first, and its failure ends the call
    // before the harmonics file is opened.
    const RecordRef voltageEntry = ref(at(1), dir.path("gone.IM2"));
    const RecordRef harmonicsEntry = ref(at(2), harmonicsFile);
    EXPECT_EQ(ExtractSelectedRecords(voltageEntry, harmonicsEntry, &voltage, &harmonics), ErrorFileNotFound);
    EXPECT_OPENS(opens, 0);
    EXPECT_TRUE(harmonics.empty());
}

TEST_F(ExtractionTest, TheLastMatchInWalkOrderWins)
{
    // Same time three times: twice in run A, once in run B; run B comes last in the walk.
    const std::string path = dir.write("a.IM2", ImageBuilder(ImageWords)
                                                    .block(at(1), 110, sample::VoltagePayload(voltages(100)))
                                                    .block(at(1), 110, sample::VoltagePayload(voltages(110)))
                                                    .block(at(4), 111, harmonicsPayload(1.0))
                                                    .block(at(4), 111, harmonicsPayload(2.0))
                                                    .erased(5)
                                                    .word(1)
                                                    .block(at(1), 110, sample::VoltagePayload(voltages(120)))
                                                    .finish());
    const RecordRef voltageEntry = ref(at(1), path);
    const RecordRef harmonicsEntry = ref(at(4), path);
    EXPECT_EQ(ExtractSelectedRecords(voltageEntry, harmonicsEntry, &voltage, &harmonics), StatusOk);
    // Bases 100, 110 and 120 share minute 1, and each match replaces the one before, so 120
    // remains.
    EXPECT_EQ(voltage, voltages(120));
    // The same rule inside a single run: the second block at minute 4 replaces the first.
    EXPECT_DOUBLE_EQ(harmonics[0], 2.0 / std::sqrt(2.0));
}

TEST_F(ExtractionTest, TheWalkGoesOnAfterTheMatch)
{
    const std::string path = dir.write("a.IM2", ImageBuilder(ImageWords)
                                                    .block(at(1), 110, sample::VoltagePayload(voltages(100)))
                                                    .rawBlock(at(2), HeaderWord(2, 1))
                                                    .finish());
    const RecordRef voltageEntry = ref(at(1), path);
    // The wanted record was already found at minute 1, but a later block could still replace it,
    // so the walk reads on and the bad block at minute 2 decides the status.
    EXPECT_EQ(ExtractSelectedRecords(voltageEntry, RecordRef{}, &voltage, &harmonics), ArchiveWrongBlockSize);
}

} // namespace
