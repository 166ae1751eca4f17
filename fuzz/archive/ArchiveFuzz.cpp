/*
 * Turns fuzz input into an archive image, walks it and aborts on a broken promise.
 * FuzzArchiveImage builds the image in one of two forms and hands it to walk, which sets a handler
 * for each of the five areas. The handlers pass their blocks to inspect, and the area 1 handler
 * also feeds the catalogue and the record decoders. Once the walk ends, its status and the sorted
 * voltage list are checked.
 */
#include "ArchiveFuzz.h"

#include "archive/ArchiveReader.h"
#include "archive/Catalogue.h"
#include "archive/Payload.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace pelmatic::fuzz {
namespace {

using namespace pelmatic::archive;

constexpr std::size_t ImageBytes = 16u << 20;
/// A handler's own result, returned for a payload whose first byte is 0xEE.
constexpr int HandlerStop = 1234;

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "archive fuzz: %s\n", what);
    std::abort();
}

/// Touches every byte of a block and checks that it lies inside the image.
int inspect(std::span<const unsigned char> image, std::size_t words, const unsigned char* payload)
{
    // The word after the payload must lie in the image too: a block of 3 words needs 16 bytes from
    // its start.
    if (payload < image.data() || payload + 4 * words + 4 > image.data() + image.size())
        broken("payload outside the image");
    if ((payload - image.data()) % 4 != 0)
        broken("payload not on a word boundary");
    unsigned sum = 0;
    for (std::size_t k = 0; k < 4 * words; ++k)
        sum += payload[k];
    // The volatile read keeps the summing loop from being optimised away, so the sanitizer sees
    // each payload byte being read.
    static_cast<void>(*static_cast<volatile unsigned*>(&sum));
    return words > 0 && payload[0] == 0xEE ? HandlerStop : 0;
}

void walk(std::span<const unsigned char> image, int variant)
{
    std::vector<RecordRef> voltage, harmonics;
    CatalogueHandler catalogue(voltage, harmonics, "fuzz");
    AreaHandlers handlers;
    handlers.area1 = [&](const SystemTime& time, unsigned type, std::size_t words, const unsigned char* payload) {
        if (type >= 0x4000)
            broken("type wider than 14 bits");
        catalogue(time, type, words, payload);
        if (type == BlockTypeVoltage) {
            VoltageValues values;
            // A decoder may refuse the payload; the length is checked only when it reports
            // success.
            if (DecodeVoltageRecord(payload, words, values) == StatusOk && values.size() != VoltagePayloadWords)
                broken("voltage record of the wrong length");
        } else if (type == BlockTypeHarmonics) {
            HarmonicValues values;
            if (DecodeHarmonicsRecord(payload, words, values) == StatusOk && values.size() != 40)
                broken("harmonics record of the wrong length");
        }
        return inspect(image, words, payload);
    };
    const auto slot = [&](const SystemTime&, std::size_t words, const unsigned char* payload) {
        return inspect(image, words, payload);
    };
    handlers.area2 = slot;
    handlers.area3 = slot;
    handlers.area4 = slot;
    handlers.area5 = slot;

    const Status status = ArchiveReader::WalkImage(image, variant, handlers);
    switch (status) {
    case StatusOk:
    case ErrorInvalidData:
    case ArchiveWrongBlockType:
    case ArchiveWrongBlockSize:
    case ArchiveDamaged:
    // A handler's own stop code may come back as the result of the walk.
    case HandlerStop:
        break;
    default:
        broken("unknown status");
    }
    SortRecords(voltage);
    SortRecords(harmonics);
    // Records with equal times pass, since only an entry earlier than its predecessor breaks the
    // order.
    if (!std::is_sorted(voltage.begin(), voltage.end(), IsEarlier))
        broken("voltage list not sorted");
}

} // namespace

void FuzzArchiveImage(const std::uint8_t* data, std::size_t size)
{
    // Without a first byte there is no form to choose.
    if (size == 0)
        return;
    const std::uint8_t form = data[0];
    const std::span<const unsigned char> rest(data + 1, size - 1);
    if ((form & 1) == 0) {
        // A copy of its own, so that a read past the end is seen by the sanitizer.
        const std::vector<unsigned char> image(rest.begin(), rest.end());
        walk(image, 2);
        return;
    }

    // One erased image, kept across runs; each run restores what it wrote.
    static std::vector<unsigned char> image(ImageBytes, 0xFF);
    const int variant = (form & 2) != 0 ? 5 : 2;
    // The area starts are counted in words, hence the factor 4: 0x180000 words is byte 0x600000.
    const std::size_t area2 = variant == 5 ? 0x170000 * 4 : 0x180000 * 4;
    const std::size_t starts[] = {0, area2, 0x1A0000 * 4, 0x2A0000 * 4, 0x370000 * 4, 0};
    // Rounded down to whole words: 47 bytes give pieces of 4, and the last 23 bytes go unused.
    // Below 24 bytes the pieces are empty and the image stays erased.
    const std::size_t piece = (rest.size() / 6) & ~std::size_t{3};
    std::size_t placed[6] = {};
    for (std::size_t k = 0; k < 6; ++k) {
        // The sixth start depends on the piece length, so its table entry is only a filler; this
        // piece ends exactly at the image's end.
        const std::size_t at = k == 5 ? ImageBytes - piece : starts[k];
        std::copy_n(rest.begin() + static_cast<std::ptrdiff_t>(k * piece), piece, image.begin() + static_cast<std::ptrdiff_t>(at));
        placed[k] = at;
    }
    walk(image, variant);
    // Without this, the next run would see leftovers and its result would depend on earlier
    // inputs. Refilling six pieces is cheaper than erasing 16 MiB.
    for (const std::size_t at : placed)
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), piece, 0xFF);
}

} // namespace pelmatic::fuzz
