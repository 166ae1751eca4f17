#ifndef PELMATIC_ARCHIVE_ARCHIVEREADER_H
#define PELMATIC_ARCHIVE_ARCHIVEREADER_H

#include "archive/Status.h"
#include "archive/SystemTime.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>

namespace pelmatic::archive {

/// Handler of an area-1 block: time, type (< 0x4000), payload length in words, first payload byte.
/// Returns 0 to go on; any other value ends the walk and becomes its status.
/// The payload pointer is valid only during the call. A handler carries its own state.
using RecordHandler =
    std::function<int(const SystemTime& time, unsigned type, std::size_t words, const unsigned char* payload)>;

/// Handler of a block in areas 2 to 5 (the type has been checked against the area's).
using SlotHandler = std::function<int(const SystemTime& time, std::size_t words, const unsigned char* payload)>;

/// The handlers of one walk; an area without a handler is not walked.
struct AreaHandlers {
    RecordHandler area1;
    SlotHandler area2;
    SlotHandler area3;
    SlotHandler area4;
    SlotHandler area5;
};

/// Maps one archive file read-only for one walk and hands its blocks to handlers.
class ArchiveReader {
public:
    ArchiveReader() = default;
    virtual ~ArchiveReader() = default;
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    /// Walks the file at `path` (areas 1, 2, 3, 4, 5 in that order) and returns the status.
    /// The handlers are given in the order the callers have always passed them: area 1, then areas 3,
    /// 4, 5 and last area 2.
    /// The file is mapped read-only for the walk only. A file that shrinks during the walk (truncated
    /// by another program, its medium removed) gives ArchiveDamaged: its vanished pages read as zeros
    /// until the walk ends, so a handler may see such bytes in a payload of that walk.
    Status ReadArchive(const std::string& path, int layoutVariant, RecordHandler area1, SlotHandler area3 = {},
                       SlotHandler area4 = {}, SlotHandler area5 = {}, SlotHandler area2 = {});

    /// Walks an image already in memory (the whole file's bytes) with the same rules; never reads
    /// outside `image`. Also a status for an empty image (0) and for a size not a multiple of 4 (13).
    static Status WalkImage(std::span<const unsigned char> image, int layoutVariant, const AreaHandlers& handlers);
};

} // namespace pelmatic::archive

#endif
