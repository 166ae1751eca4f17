// libFuzzer entry for the archive walk.

#include "ArchiveFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    pelmatic::fuzz::FuzzArchiveImage(data, size);
    return 0;
}
