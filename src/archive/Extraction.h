#ifndef PELMATIC_ARCHIVE_EXTRACTION_H
#define PELMATIC_ARCHIVE_EXTRACTION_H

#include "archive/Catalogue.h"
#include "archive/Payload.h"
#include "archive/Status.h"

namespace pelmatic::archive {

/// Job kind of a selection.
enum JobKind : int { JobKindExport = 0, JobKindProtocol = 1 };

/// What a job is given: copies of the chosen entries; an empty Path means nothing chosen.
struct RecordSelection {
    int JobKind = JobKindExport;
    RecordRef Voltage;
    RecordRef Harmonics;
};

/// Reads the chosen records again and decodes them into the outputs (either may be null).
/// Two records of one path (exact comparison) are served by a single walk. A record not found
/// leaves its output empty with status 0; the last match in walk order wins.
Status ExtractSelectedRecords(const RecordSelection& selection, VoltageValues* voltage, HarmonicValues* harmonics);

} // namespace pelmatic::archive

#endif
