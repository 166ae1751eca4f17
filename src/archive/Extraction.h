#ifndef PELMATIC_ARCHIVE_EXTRACTION_H
#define PELMATIC_ARCHIVE_EXTRACTION_H

#include "archive/RecordRef.h"
#include "archive/Payload.h"
#include "archive/Status.h"

namespace pelmatic::archive {

/// What one walk looks for: per kind a target time and an output, a null output meaning "not wanted".
struct ExtractionTargets {
    SystemTime VoltageTime;
    VoltageValues* Voltage = nullptr;
    SystemTime HarmonicsTime;
    HarmonicValues* Harmonics = nullptr;
};

/// Area-1 handler that decodes every block of a wanted kind whose time equals the target, field for
/// field, into that kind's output (so the last match of a walk wins).
class ExtractionHandler {
public:
    explicit ExtractionHandler(const ExtractionTargets& targets) : m_targets(targets) {}

    /// Returns 0, or ArchiveWrongBlockSize for a matching block whose payload has the wrong size.
    int operator()(const SystemTime& time, unsigned type, std::size_t words, const unsigned char* payload) const;

private:
    ExtractionTargets m_targets;
};

/// Reads the chosen records again and decodes them into the outputs (either may be null); an entry with
/// an empty Path is not wanted. Two records of one path (exact comparison) are served by a single walk.
/// A record not found leaves its output empty with status 0; the last match in walk order wins.
Status ExtractSelectedRecords(const RecordRef& voltageEntry, const RecordRef& harmonicsEntry,
                              VoltageValues* voltage, HarmonicValues* harmonics);

/// Reads one record again into `voltage` or, when that is null, `harmonics`, as ExtractSelectedRecords.
Status ExtractRecord(const RecordRef& entry, VoltageValues* voltage, HarmonicValues* harmonics);

/// Why an extraction failed: the archive and the reason in the user's words.
struct ExtractionFailure {
    std::string Path;
    std::string Reason;
    /// The two as a message box shows them: for the archive's own codes the reason, then the archive;
    /// for a file that could not be read "Не удалось прочитать архив", the archive and the reason.
    std::string Message(Status status) const;
};

/// Describes an extraction of `entry` that ended with `status` (not 0). A damaged archive or a wrong
/// block met after the record was decoded (`decoded`) is damaged after that record; a wrong block size
/// with the record not decoded is the record's own payload. Other statuses give the system's reason.
ExtractionFailure DescribeExtractionFailure(Status status, const RecordRef& entry, bool decoded);

/// Describes ExtractSelectedRecords of the two entries having returned `status` (not 0), counting only
/// the entries named archives (`voltageArchive`, `harmonicsArchive`): each is extracted alone again, in
/// the order the jobs extract them, and the first that fails again (else the last) is described.
ExtractionFailure DescribeSelectionFailure(Status status, const RecordRef& voltageEntry,
                                           const RecordRef& harmonicsEntry, bool voltageArchive,
                                           bool harmonicsArchive);

} // namespace pelmatic::archive

#endif
