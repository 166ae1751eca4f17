// Opening and mapping archive files: the statuses of the system's failures, and files that shrink
// while they are read.

#include "archive/ArchiveReader.h"
#include "archive/Catalogue.h"
#include "archive/DeviceTime.h"
#include "archive/Extraction.h"
#include "archive/MappedFile.h"
#include "archive/Payload.h"
#include "sample/SampleArchive.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <cerrno>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include "platform/Paths.h"

#include <windows.h>

// Windows refuses to shrink a file while a view of it is mapped (see WindowsRefusesToShrinkAMappedFile).
#define PELMATIC_SKIP_WITHOUT_SHRINKING() GTEST_SKIP() << "Windows cannot cut a mapped file short"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Expands to an empty statement: here a file can be cut while it is mapped, so the tests run.
#define PELMATIC_SKIP_WITHOUT_SHRINKING() (void)0
#endif

namespace {

using namespace pelmatic::archive;
namespace sample = pelmatic::sample;
using sample::EncodeDeviceTime;
using sample::ImageBuilder;
using sample::ImageWords;

TEST(ErrnoMappingTest, GivesTheWindowsCodes)
{
    // Several errno values share one Windows code, for instance EACCES, EPERM and EISDIR all give
    // 5. EDOM, which has nothing to do with files, checks the fallback code 31. The guarded
    // entries are constants that some platforms do not define.
    const std::pair<int, Status> cases[] = {
        {ENOENT, 2},   {ENOTDIR, 2},  {EACCES, 5},   {EPERM, 5},          {EISDIR, 5},   {EBUSY, 32},
#ifdef ETXTBSY
        {ETXTBSY, 32},
#endif
        {EAGAIN, 32},  {EMFILE, 4},   {ENFILE, 4},         {ENOMEM, 8},   {ENODEV, 21},
        {ENXIO, 21},   {EINVAL, 87},  {ENAMETOOLONG, 206}, {EFBIG, 223},  {EOVERFLOW, 223}, {EIO, 1117},
#ifdef ELOOP
        {ELOOP, 1921},
#endif
        {EDOM, 31},
    };
    // The errno value is printed on failure, since the loop alone would not tell which row broke.
    for (const auto& [error, code] : cases)
        EXPECT_EQ(StatusFromErrno(error), code) << error;
}

TEST(DescribeTest, GivesTheArchiveMessagesAndNamesSystemReasons)
{
    EXPECT_EQ(describe(ArchiveWrongBlockType), "Неверный тип блока в архиве.");
    EXPECT_EQ(describe(ArchiveWrongBlockSize), "Неверный размер блока в архиве.");
    EXPECT_EQ(describe(ArchiveDamaged), "Архив испорчен.");
    EXPECT_EQ(describe(2), "Файл не найден.");
    EXPECT_EQ(describe(5), "Доступ к файлу запрещён.");
    EXPECT_EQ(describe(32), "Файл заблокирован другой программой.");
    EXPECT_EQ(describe(13), "Размер файла не кратен 4 байтам.");
    // Codes without a sentence of their own fall back to a general message with the number,
    // decimal for 9999 and hexadecimal for 0xA0000001.
    EXPECT_EQ(describe(9999), "Ошибка чтения файла (код 9999).");
    EXPECT_EQ(describe(0xA0000001u), "Ошибка чтения файла (код 0xA0000001).");
}

class ReadArchiveTest : public ::testing::Test {
protected:
    // Walks the file with handlers that accept whatever they are given and returns the final
    // status. Both handlers add to the same counter, so calls is the total over the two; it may be
    // null when just the status matters.
    Status read(const std::string& path, int* calls = nullptr)
    {
        ArchiveReader reader;
        return reader.ReadArchive(
            path, 2,
            [calls](const SystemTime&, unsigned, std::size_t, const unsigned char*) {
                if (calls)
                    ++*calls;
                // Zero tells the reader to carry on. The second handler also returns 0 on both of
                // its branches: its comma expression counts first and then yields 0.
                return 0;
            },
            [calls](const SystemTime&, std::size_t, const unsigned char*) { return calls ? ++*calls, 0 : 0; });
    }
    pelmatic::testing::TempDir dir;
};

#ifdef _WIN32
TEST_F(ReadArchiveTest, OpenFailuresGiveTheirCodes)
{
    const std::string file = dir.write("a.IM2", ImageBuilder(4).finish());
    EXPECT_EQ(read(dir.path("missing.IM2")), ErrorFileNotFound);
    // A missing folder on the way is its own code on Windows.
    EXPECT_EQ(read(dir.path("missing/a.IM2")), ErrorPathNotFound);
    EXPECT_EQ(read(dir.path("")), ErrorAccessDenied); // a directory
    EXPECT_EQ(read("NUL"), ErrorNotRegularFile);       // a device
}

TEST_F(ReadArchiveTest, FileHeldExclusivelyIsASharingViolation)
{
    const std::string file = dir.write("a.IM2", ImageBuilder(4).finish());
    // Share mode 0 refuses other opens of the file until this handle is closed.
    HANDLE held = ::CreateFileW(pelmatic::platform::PathFromUtf8(file).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read(file), ErrorSharingViolation);
    ::CloseHandle(held);
    // Just the sharing violation is ruled out here; what the walk makes of this tiny image is not
    // the point.
    EXPECT_NE(read(file), ErrorSharingViolation);
}

TEST_F(ReadArchiveTest, WindowsRefusesToShrinkAMappedFile)
{
    const std::string path = dir.write("a.IM2", std::vector<unsigned char>(1 << 16, 0xAB));
    MappedFile file;
    ASSERT_EQ(file.open(path), StatusOk);
    std::error_code error;
    // The overload with an error_code reports the refusal instead of throwing.
    std::filesystem::resize_file(pelmatic::platform::PathFromUtf8(path), 0, error);
    EXPECT_TRUE(error);
    // The refused resize left the size alone, so the file does not count as shrunk and the view
    // still shows its old bytes.
    EXPECT_FALSE(file.shrank());
    EXPECT_EQ(file.bytes()[40000], 0xAB);
}

TEST_F(ReadArchiveTest, InPageGuardTurnsVanishedPagesIntoZeros)
{
    // A view made unreadable stands for pages whose medium went away (a share, a removable disk).
    const std::string path = dir.write("a.IM2", std::vector<unsigned char>(1 << 16, 0xAB));
    MappedFile file;
    ASSERT_EQ(file.open(path), StatusOk);
    DWORD previous = 0;
    ASSERT_TRUE(::VirtualProtect(const_cast<unsigned char*>(file.bytes().data()), file.bytes().size(), PAGE_NOACCESS,
                                 &previous));
    // The guard has to exist before the first read of a dead page; without it that read would end
    // the process.
    const BusErrorGuard guard(file.bytes());
    EXPECT_FALSE(guard.tripped());
    // Volatile keeps the compiler from dropping or merging the reads, which are what triggers the
    // fault.
    const volatile unsigned char* bytes = file.bytes().data();
    EXPECT_EQ(bytes[40000], 0);
    EXPECT_TRUE(guard.tripped());
    EXPECT_EQ(bytes[100], 0);
    file.close(); // frees the memory put in the view's place
}
#else
TEST_F(ReadArchiveTest, OpenFailuresGiveTheirCodes)
{
    const std::string file = dir.write("a.IM2", ImageBuilder(4).finish());
    EXPECT_EQ(read(dir.path("missing.IM2")), ErrorFileNotFound);
    // A regular file used as a folder gives ENOTDIR, which maps to the same code as a missing
    // file.
    EXPECT_EQ(read(file + "/inside"), ErrorFileNotFound);
    EXPECT_EQ(read(dir.path("")), ErrorAccessDenied); // a directory
    // 5000 characters exceed the limits for a path and for a single name, so the system answers
    // ENAMETOOLONG.
    EXPECT_EQ(read(std::string(5000, 'x')), ErrorFilenameTooLong);

    const std::string fifo = dir.path("pipe.IM2");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read(fifo), ErrorNotRegularFile); // and it does not wait for a writer
}

// Runs the check directly for an ordinary user. Under root it moves to a child process, which
// reports through its exit code: 0 for access denied, 1 for another status, 3 when it could not
// change user.
TEST_F(ReadArchiveTest, UnreadableFileIsAccessDenied)
{
    const std::string file = dir.write("a.IM2", ImageBuilder(4).finish());
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(read(file), ErrorAccessDenied);
        return;
    }
    // Root reads every file: try as an unprivileged user in a child process.
    ASSERT_EQ(::chmod(std::filesystem::path(file).parent_path().c_str(), 0755), 0);
    // The folder was opened to others just above, so that the refusal comes from the file's own
    // mode and not from the way to it. The child leaves through _exit, which runs no destructors
    // or exit handlers of the copied test process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ArchiveReader reader;
        const Status status = reader.ReadArchive(file, 2, [](const SystemTime&, unsigned, std::size_t,
                                                             const unsigned char*) { return 0; });
        ::_exit(status == ErrorAccessDenied ? 0 : 1);
    }
    int result = 0;
    ASSERT_EQ(::waitpid(child, &result, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(result));
    if (WEXITSTATUS(result) == 3)
        GTEST_SKIP() << "cannot switch to an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(result), 0) << "the unreadable file did not give access denied";
}

TEST_F(ReadArchiveTest, BusErrorGuardTurnsVanishedPagesIntoZeros)
{
    const std::string path = dir.write("a.IM2", std::vector<unsigned char>(1 << 16, 0xAB));
    MappedFile file;
    ASSERT_EQ(file.open(path), StatusOk);
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    // The cut is noticed by shrank() before a single page has been read.
    EXPECT_TRUE(file.shrank());
    // Pages beyond the new end raise SIGBUS when touched. The guard catches that, puts zeros in
    // their place and remembers it in tripped().
    const BusErrorGuard guard(file.bytes());
    EXPECT_FALSE(guard.tripped());
    const volatile unsigned char* bytes = file.bytes().data();
    // Offset 40000 lies well away from offset 100 below, so the two reads show that the zeros
    // cover more than the spot that faulted first.
    EXPECT_EQ(bytes[40000], 0);
    EXPECT_TRUE(guard.tripped());
    EXPECT_EQ(bytes[100], 0);
}

#endif

TEST_F(ReadArchiveTest, SizeRules)
{
    int calls = 0;
    // An empty file is a valid archive without records, while 6 bytes are refused because the size
    // must be a multiple of 4.
    EXPECT_EQ(read(dir.write("empty.IM2", std::vector<unsigned char>{}), &calls), StatusOk);
    EXPECT_EQ(read(dir.write("six.IM2", std::vector<unsigned char>(6, 0x12)), &calls), ErrorInvalidData);
    EXPECT_EQ(read(dir.write("erased.IM2", ImageBuilder(ImageWords).finish()), &calls), StatusOk);
    // One counter runs through the three files above: neither the refused file nor the two without
    // records may reach a handler.
    EXPECT_EQ(calls, 0);
    // Larger than the usual 16 MiB: the real size counts.
    const auto big = ImageBuilder(ImageWords + 4).block(EncodeDeviceTime(2006, 1, 1, 0, 0, 0), 110).finish();
    EXPECT_EQ(read(dir.write("big.IM2", big), &calls), StatusOk);
    EXPECT_EQ(calls, 1);
}

/// A 16 MiB image whose record log holds `blocks` voltage records back to back.
std::vector<unsigned char> longLog(std::size_t blocks)
{
    // A block takes 9003 words, three more than its payload, so 100 blocks fill 900300 words, or
    // 3601200 bytes, and fit in the image.
    ImageBuilder image(ImageWords);
    // The same payload serves all the blocks; these tests look at counts and statuses, not at
    // sample values.
    const std::vector<std::uint32_t> payload(9000, 0x07660000u);
    for (std::size_t k = 0; k < blocks; ++k)
        image.block(EncodeDeviceTime(2006, 1, 1, 0, static_cast<unsigned>(k % 60), 0), 110, payload);
    return image.finish();
}

struct TruncationCase {
    const char* name;
    long newSize;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TruncationCase. Without it a failure would show the raw bytes of the struct.
void PrintTo(const TruncationCase& c, std::ostream* out)
{
    *out << c.name << " (" << c.newSize << " bytes)";
}

class TruncationTest : public ReadArchiveTest, public ::testing::WithParamInterface<TruncationCase> {};

TEST_P(TruncationTest, FileCutShortDuringTheWalkIsDamage)
{
    PELMATIC_SKIP_WITHOUT_SHRINKING();
    const std::string path = dir.write("a.IM2", longLog(100));
    int calls = 0;
    ArchiveReader reader;
    const Status status = reader.ReadArchive(path, 2, [&](const SystemTime&, unsigned, std::size_t, const unsigned char*) {
        // The cut is made from inside the walk, when the second record is handed over. That block
        // spans bytes 36012 to 72024, so the new sizes of 65536 and 65636 both end within it.
        if (++calls == 2) {
            EXPECT_EQ(::truncate(path.c_str(), GetParam().newSize), 0);
        }
        return 0;
    });
    EXPECT_EQ(status, ArchiveDamaged);
    EXPECT_GE(calls, 2);
    // Fewer than 100 calls show that the walk stopped early rather than going through the whole
    // log and complaining at the end.
    EXPECT_LT(calls, 100);
}

// The size inside a page matters because the rest of a file's last page reads as zeros without a
// fault, so a bus error alone would not reveal every cut. The names become part of the test names,
// which allow no spaces.
INSTANTIATE_TEST_SUITE_P(Sizes, TruncationTest,
                         ::testing::Values(TruncationCase{"PageAligned", 1 << 16},
                                           TruncationCase{"InsideAPage", (1 << 16) + 100},
                                           TruncationCase{"Empty", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadArchiveTest, PayloadReadAfterTheFileWasCutShortIsDamage)
{
    PELMATIC_SKIP_WITHOUT_SHRINKING();
    const std::string path = dir.write("a.IM2", longLog(100));
    int decoded = 0;
    ArchiveReader reader;
    const Status status =
        reader.ReadArchive(path, 2, [&](const SystemTime&, unsigned, std::size_t words, const unsigned char* payload) {
            // Cut before decoding: the first payload runs to about byte 36000, so most of it lies
            // beyond the 4096 bytes that remain.
            if (decoded == 0)
                ::truncate(path.c_str(), 4096);
            VoltageValues values;
            ++decoded;
            // The decoder's own status goes back to the reader, yet whatever it makes of the
            // vanished samples, the walk has to end as damaged.
            return static_cast<int>(DecodeVoltageRecord(payload, words, values));
        });
    EXPECT_EQ(status, ArchiveDamaged);
    EXPECT_GE(decoded, 1);
}

// One thread reads an intact file again and again while the main thread cuts short the files it is
// reading itself. Handling the faults of one walk must neither change the records nor the status
// of the other.
TEST_F(ReadArchiveTest, ConcurrentReadsDoNotDisturbEachOther)
{
    PELMATIC_SKIP_WITHOUT_SHRINKING();
    const std::string stable = dir.write("stable.IM2", longLog(50));
    std::atomic<bool> failed{false};
    std::thread reader([&] {
        for (int round = 0; round < 20; ++round) {
            std::vector<RecordRef> voltage, harmonics;
            ArchiveReader r;
            // The handler sorts the records into the two lists; the intact log has to yield its 50
            // voltage records in every round.
            if (r.ReadArchive(stable, 2, CatalogueHandler(voltage, harmonics, stable)) != StatusOk ||
                voltage.size() != 50)
                failed = true;
        }
    });
    for (int round = 0; round < 20; ++round) {
        const std::string path = dir.write("cut" + std::to_string(round) + ".IM2", longLog(30));
        ArchiveReader r;
        const Status status = r.ReadArchive(path, 2, [&](const SystemTime&, unsigned, std::size_t, const unsigned char*) {
            ::truncate(path.c_str(), 8192);
            return 0;
        });
        EXPECT_EQ(status, ArchiveDamaged);
    }
    // Joined before the flag is read and before the locals that the thread holds by reference go
    // away.
    reader.join();
    EXPECT_FALSE(failed);
}

TEST_F(ReadArchiveTest, AFileWrittenWhileReadReportsTheChangeInsteadOfRecords)
{
    // Each way a writer changes the file in place, done from the handler of the second record: the
    // walk has read the first records of the old content and would read the rest of the new.
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*write)(const std::string& path);
    };
    const Case cases[] = {
        {"same size, other values",
         [](const std::string& path) {
             // Opening for both reading and writing keeps the content; output mode alone would
             // empty the file and change its size.
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             // Skips 50 blocks and three more words: 4 * (450150 + 3) = byte 1800612, far ahead of
             // the second record, where the walk stands at that moment.
             file.seekp(4 * (9003 * 50 + 3));
             file.write("\x01\x02\x03\x04", 4);
         }},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app | std::ios::binary).write("\0\0\0\0", 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, so the second does not inherit the first one's change.
        const std::string path = dir.write("a.IM2", longLog(100));
        // Written long ago, as an archive copied from the meter is: the rewrite's time differs from it
        // whatever the file system's clock resolution.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        int calls = 0;
        ArchiveReader reader;
        const Status status =
            reader.ReadArchive(path, 2, [&](const SystemTime&, unsigned, std::size_t, const unsigned char*) {
                // Strictly the second call, so the file is changed once even if more records
                // follow.
                if (++calls == 2)
                    c.write(path);
                return 0;
            });
        EXPECT_EQ(status, ArchiveChanged);
        // rfind with position 0 tests for a prefix, which leaves the rest of the message free.
        EXPECT_EQ(describe(status).rfind("Архив изменился во время чтения", 0), 0u) << describe(status);

        // Read again once the writer is done, the file gives its records.
        std::vector<RecordRef> voltage, harmonics;
        EXPECT_EQ(ArchiveReader().ReadArchive(path, 2, CatalogueHandler(voltage, harmonics, path)), StatusOk);
        // The rewrite touched one word inside a record and the growth came after the image, so the
        // count is still 100.
        EXPECT_EQ(voltage.size(), 100u);
    }
}

TEST_F(ReadArchiveTest, ExtractionFromAFileCutShortIsDamage)
{
    PELMATIC_SKIP_WITHOUT_SHRINKING();
    const std::string path = dir.write("a.IM2", longLog(3));
    // Keep the first block and cut through the second one's payload: the walk runs off the file.
    ASSERT_EQ(::truncate(path.c_str(), 4 * (9003 + 4000)), 0);
    VoltageValues voltage;
    // Names the first block, which survives the cut whole. The file keeps 4 * 13003 = 52012 bytes,
    // a multiple of 4, so it passes the size rule and the failure comes from the walk, which
    // continues past the match.
    const RecordRef entry{DecodeDeviceTime(EncodeDeviceTime(2006, 1, 1, 0, 0, 0)), path};
    EXPECT_EQ(ExtractRecord(entry, &voltage, nullptr), ArchiveDamaged);
}

} // namespace
