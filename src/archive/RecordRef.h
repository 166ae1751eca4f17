#ifndef PELMATIC_ARCHIVE_RECORDREF_H
#define PELMATIC_ARCHIVE_RECORDREF_H

#include "archive/SystemTime.h"

#include <string>

namespace pelmatic::archive {

/// One entry of a record list: the record's time and the archive it was read from.
struct RecordRef {
    SystemTime Time;
    std::string Path;

    friend bool operator==(const RecordRef&, const RecordRef&) = default;
};

} // namespace pelmatic::archive

#endif
