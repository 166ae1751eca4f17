// Feeds every file of the given folders to the archive fuzz entry, as the fuzzer would.
// Used in CTest so that the seeds and the regression images run on every build.

#include "ArchiveFuzz.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    std::size_t files = 0;
    for (int k = 1; k < argc; ++k) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(argv[k], error)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::printf("%s (%zu bytes)\n", entry.path().c_str(), bytes.size());
            std::fflush(stdout);
            pelmatic::fuzz::FuzzArchiveImage(bytes.data(), bytes.size());
            ++files;
        }
        if (error) {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[k], error.message().c_str());
            return 1;
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "no seed files found\n");
        return 1;
    }
    std::printf("%zu inputs replayed\n", files);
    return 0;
}
