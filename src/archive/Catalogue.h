#ifndef PELMATIC_ARCHIVE_CATALOGUE_H
#define PELMATIC_ARCHIVE_CATALOGUE_H

#include "archive/ArchiveReader.h"
#include "archive/RecordRef.h"
#include "archive/Status.h"
#include "archive/SystemTime.h"
#include "archive/TrivialArray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmatic::archive {

/// The sort key every time that is not a valid calendar time shares; it is above every valid time's.
inline constexpr std::uint64_t InvalidTimeKey = UINT64_MAX;

/// Returns the 64-bit sort key of a time. For a valid calendar time (IsValidCalendarTime) it is its
/// fields from the year down to the millisecond packed into bit fields, so keys compare as the file
/// times do; otherwise InvalidTimeKey (such times are then ordered among themselves by their raw fields).
std::uint64_t TimeKey(const SystemTime& time);

/// Returns true when `a` is earlier than `b` by time only. A strict weak ordering:
/// times that are not valid calendar times sort after all valid ones, among themselves by raw fields.
bool IsEarlier(const RecordRef& a, const RecordRef& b);

/// Sorts a list into ascending time order by IsEarlier, stably: entries with equal times keep their
/// order. Each entry's key is computed once.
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

/// One record list of the catalogue. An entry names its archive by an index into the list's table of
/// files, so a file's path is held once however many of its records are listed; an entry read by
/// position is handed out as a RecordRef of its own.
class RecordList {
public:
    /// The number of entries.
    std::size_t size() const noexcept { return m_entries.size(); }
    /// Returns true when the list has no entries.
    bool empty() const noexcept { return m_entries.empty(); }
    /// The number of entries the list has room for without growing.
    std::size_t capacity() const noexcept { return m_entries.capacity(); }

    /// Returns the record time of entry `row` (row < size()).
    const SystemTime& Time(std::size_t row) const { return m_entries[row].Time; }
    /// Returns the archive path of entry `row` (row < size()).
    const std::string& Path(std::size_t row) const { return m_files[m_entries[row].File]; }

    /// Returns entry `row` (row < size()).
    RecordRef operator[](std::size_t row) const { return RecordRef{Time(row), Path(row)}; }
    /// Returns entry `row`; throws std::out_of_range when there is none.
    RecordRef at(std::size_t row) const;
    /// Returns the first entry of a list that is not empty.
    RecordRef front() const { return (*this)[0]; }
    /// Returns the last entry of a list that is not empty.
    RecordRef back() const { return (*this)[size() - 1]; }

    /// Appends an entry at the end of the list.
    void push_back(const RecordRef& record);
    /// Removes every entry and file; the storage is kept.
    void clear() noexcept;

private:
    friend class RecordCatalogue;

    struct Entry {
        SystemTime Time;
        std::uint32_t File; // index into m_files
    };

    /// Returns the index of `path` in the file table, adding it unless it is the last one there.
    std::uint32_t FileIndex(const std::string& path);

    TrivialArray<Entry> m_entries;
    std::vector<std::string> m_files;
};

/// The two record lists of the main window, filled file by file.
///
/// Both lists are in ascending time order (IsEarlier) whenever no appended file waits for Sort.
/// Entries with equal times are in a defined order: files in the order they were read, and within a
/// file in the order its walk met them. The lists are changed only through this class.
class RecordCatalogue {
public:
    /// Returns the voltage-fluctuation records.
    const RecordList& Voltage() const { return m_voltageRecords; }
    /// Returns the current-harmonics records.
    const RecordList& Harmonics() const { return m_harmonicsRecords; }

    /// Reads one archive into the lists (layout variant 2, area 1) and merges its records in whatever
    /// the status: the file's own records are sorted, then merged with those already listed.
    Status ReadFile(const std::string& path);

    /// Reads one archive and appends its records in walk order; the lists are out of order until Sort.
    /// Reading many files this way and sorting once gives the lists ReadFile would have given.
    Status AppendFile(const std::string& path);

    /// Appends records of the file `path` whose times were found by other means than a walk (a
    /// benchmark fills large lists so), as AppendFile appends a file's; out of order until Sort.
    void AppendTimes(const std::string& path, const std::vector<SystemTime>& voltage,
                     const std::vector<SystemTime>& harmonics);
    /// Brings the records appended since the last sort into order and merges them with the others.
    void Sort();

    /// Empties both lists and releases their storage.
    void Clear();

    /// Moves every record of `other` (read apart, e.g. on another thread) into the lists, in order:
    /// on equal times after those already listed, as if its files had been read after theirs.
    /// `other` is left empty.
    void MergeIn(RecordCatalogue& other);

    /// Removes every record read from the archive `path`; returns how many were removed.
    std::size_t RemoveArchive(const std::string& path);

private:
    RecordList m_voltageRecords;
    RecordList m_harmonicsRecords;

    /// A record time met in a walk, with its key.
    struct FoundTime {
        std::uint64_t key;
        SystemTime time;
    };

    /// How far one list is sorted: a key (TimeKey) per entry, and where the sorted runs after the
    /// first start (the list is in order when there are none).
    struct SortedRuns {
        TrivialArray<std::uint64_t> keys;
        std::vector<std::size_t> starts;

        /// Sorts the times one file holds of this list's kind and appends them as a run of their own.
        void Append(RecordList& list, std::vector<FoundTime>& found, const std::string& path);
        /// Merges every run into one, stably.
        void Merge(RecordList& list);
        /// Appends the entries of `from`, sorted by its own runs, as one run and merges it in.
        void Take(RecordList& list, RecordList& from, SortedRuns& fromOrder);
        /// Drops the entries of the files `gone` marks, keeping the order of the others.
        std::size_t Drop(RecordList& list, const std::vector<bool>& gone);
    };

    SortedRuns m_voltageOrder;
    SortedRuns m_harmonicsOrder;
};

} // namespace pelmatic::archive

#endif
