// The digest of a source file as the protocol job computes it: through a mapping, on a thread of its own.
#include "jobs/SourceDigest.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelmatic::protocol {
namespace {

namespace fs = std::filesystem;

TEST(SourceDigest, TheDigestOfTheWholeFileAcrossTheReadingBlocks)
{
    // Empty, short, exactly one 1 MiB block, and more than one with the last one short; the digest in
    // memory is checked against known vectors in the evidence tests.
    std::vector<std::string> contents;
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{1} << 20, std::size_t{2'000'001}}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 131 % 251);
        contents.push_back(std::move(bytes));
    }
    // A Cyrillic name: the path travels as UTF-8, as the job is given it.
    const fs::path file = fs::temp_directory_path() / platform::PathFromUtf8("pelmatic-digest-архив.IM2");
    const std::string path = platform::Utf8FromPath(file);
    for (const std::string& bytes : contents) {
        SCOPED_TRACE(bytes.size());
        {
            std::ofstream out(file, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        const evidence::Digest expected = evidence::Sha256(bytes);
        const auto direct = MappedFileDigest(path);
        ASSERT_TRUE(direct);
        EXPECT_EQ(direct->size, bytes.size());
        EXPECT_EQ(direct->digest, expected);

        SourceDigest beside(path);
        const auto& threaded = beside.Get();
        ASSERT_TRUE(threaded);
        EXPECT_EQ(threaded->size, bytes.size());
        EXPECT_EQ(threaded->digest, expected);
        EXPECT_EQ(&beside.Get(), &threaded); // asked again: the same result, no second reading
    }

    // Asked to stop before the end: no digest rather than the digest of a part.
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(MappedFileDigest(path, &stop));
    // A digest never asked for does not keep the job waiting for the file to be read.
    { SourceDigest unused(path); }

    fs::remove(file);
    EXPECT_FALSE(MappedFileDigest(path));
    EXPECT_FALSE(SourceDigest(path).Get());
    EXPECT_FALSE(MappedFileDigest(platform::Utf8FromPath(fs::temp_directory_path())));
}

} // namespace
} // namespace pelmatic::protocol
