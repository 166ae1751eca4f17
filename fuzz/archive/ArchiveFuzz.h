#ifndef PELMATIC_FUZZ_ARCHIVE_ARCHIVEFUZZ_H
#define PELMATIC_FUZZ_ARCHIVE_ARCHIVEFUZZ_H

#include <cstddef>
#include <cstdint>

namespace pelmatic::fuzz {

/// Walks an image made from `data` with a handler on every area and checks what the walk promises:
/// a known status, payloads inside the image. Aborts when a promise is broken.
///
/// The first byte picks the form. Even: the rest is the whole image (short files, sizes that are
/// not whole words). Odd: the rest is cut into six pieces laid into an erased 16 MiB image at the
/// starts of the five areas and at its very end, so every area sees data; bit 1 picks layout
/// variant 5 instead of 2.
void FuzzArchiveImage(const std::uint8_t* data, std::size_t size);

} // namespace pelmatic::fuzz

#endif
