#ifndef PELMATIC_ARCHIVE_CATALOGUE_H
#define PELMATIC_ARCHIVE_CATALOGUE_H

#include "archive/ArchiveReader.h"
#include "archive/Status.h"
#include "archive/SystemTime.h"

#include <string>
#include <vector>

namespace pelmatic::archive {

/// One entry of a record list: the record's time and the archive it was read from.
struct RecordRef {
    SystemTime Time;
    std::string Path;

    friend bool operator==(const RecordRef&, const RecordRef&) = default;
};

/// Returns true when `a` is earlier than `b` by time only. A strict weak ordering:
/// times that are not valid calendar times sort after all valid ones, among themselves by raw fields.
bool IsEarlier(const RecordRef& a, const RecordRef& b);

/// Sorts a list into ascending time order (unstable).
void SortRecords(std::vector<RecordRef>& records);

/// Area-1 handler that appends an entry for every voltage and harmonics block to the lists it is given.
class CatalogueHandler {
public:
    CatalogueHandler(std::vector<RecordRef>& voltage, std::vector<RecordRef>& harmonics, std::string archivePath);

    /// Appends an entry for types 110 and 111, ignores others; always returns 0.
    int operator()(const SystemTime& time, unsigned type, std::size_t words, const unsigned char* payload);

private:
    std::vector<RecordRef>* m_voltage;
    std::vector<RecordRef>* m_harmonics;
    std::string m_archivePath;
};

/// The two record lists of the main window, filled file by file.
class RecordCatalogue {
public:
    std::vector<RecordRef> m_voltageRecords;
    std::vector<RecordRef> m_harmonicsRecords;

    /// Reads one archive into the lists (layout variant 2, area 1), then sorts both whatever the status.
    Status ReadFile(const std::string& path);

    /// Empties both lists and releases their storage.
    void Clear();
};

} // namespace pelmatic::archive

#endif
