#include "archive/Catalogue.h"

#include "archive/Payload.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>

namespace pelmatic::archive {
namespace {

auto rawFields(const SystemTime& t)
{
    return std::tie(t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

/// IsEarlier of two entries whose keys are known.
bool earlier(std::uint64_t keyA, const SystemTime& a, std::uint64_t keyB, const SystemTime& b)
{
    if (keyA != keyB)
        return keyA < keyB;
    return keyA == InvalidTimeKey && rawFields(a) < rawFields(b);
}

/// Sorts a whole list (of RecordRefs or of a RecordList's entries) stably, computing each entry's key
/// once; `keys` receives them.
template <typename List, typename Keys>
void sortAll(List& records, Keys& keys)
{
    struct Item {
        std::uint64_t key;
        std::size_t index;
    };
    std::vector<Item> items;
    items.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        items.push_back({TimeKey(records[i].Time), i});
    std::stable_sort(items.begin(), items.end(), [&records](const Item& a, const Item& b) {
        return earlier(a.key, records[a.index].Time, b.key, records[b.index].Time);
    });
    List sorted;
    sorted.reserve(records.size());
    keys.clear();
    keys.reserve(records.size());
    for (const Item& item : items) {
        sorted.push_back(std::move(records[item.index]));
        keys.push_back(item.key);
    }
    records.swap(sorted);
}

/// Merges the neighbouring sorted runs [a, m) and [m, e) stably: on equal times the first run's entries
/// come first. Only the entries from the first one later than the second run's first to the last one
/// earlier than the first run's last move, through a buffer holding the shorter side; runs already in
/// order cost one comparison.
template <typename List, typename Keys>
void mergeRuns(List& records, Keys& keys, std::size_t a, std::size_t m, std::size_t e)
{
    using T = typename List::value_type;
    const auto less = [&](std::size_t i, std::size_t j) {
        return earlier(keys[i], records[i].Time, keys[j], records[j].Time);
    };
    if (a == m || m == e || !less(m, m - 1))
        return;
    std::size_t lo = a; // first of [a, m) later than entry m
    for (std::size_t top = m; lo < top;) {
        const std::size_t mid = lo + (top - lo) / 2;
        if (less(m, mid))
            top = mid;
        else
            lo = mid + 1;
    }
    std::size_t hi = e; // first of [m, e) not earlier than entry m - 1
    for (std::size_t bottom = m; bottom < hi;) {
        const std::size_t mid = bottom + (hi - bottom) / 2;
        if (less(mid, m - 1))
            bottom = mid + 1;
        else
            hi = mid;
    }

    const auto put = [&](std::size_t to, T& record, std::uint64_t key) {
        records[to] = std::move(record);
        keys[to] = key;
    };
    const auto at = [](List& v, std::size_t i) { return std::make_move_iterator(v.begin() + static_cast<std::ptrdiff_t>(i)); };
    if (m - lo <= hi - m) {
        // The first run's part held aside, the merge written from the front.
        std::vector<T> held(at(records, lo), at(records, m));
        const std::vector<std::uint64_t> heldKeys(keys.begin() + static_cast<std::ptrdiff_t>(lo),
                                                  keys.begin() + static_cast<std::ptrdiff_t>(m));
        std::size_t i = 0, j = m, out = lo;
        for (; i < held.size() && j < hi; ++out) {
            if (earlier(keys[j], records[j].Time, heldKeys[i], held[i].Time)) {
                put(out, records[j], keys[j]);
                ++j;
            } else {
                put(out, held[i], heldKeys[i]);
                ++i;
            }
        }
        for (; i < held.size(); ++i, ++out)
            put(out, held[i], heldKeys[i]);
    } else {
        // The second run's part held aside, the merge written from the back.
        std::vector<T> held(at(records, m), at(records, hi));
        const std::vector<std::uint64_t> heldKeys(keys.begin() + static_cast<std::ptrdiff_t>(m),
                                                  keys.begin() + static_cast<std::ptrdiff_t>(hi));
        std::size_t i = m, j = held.size(), out = hi;
        while (i > lo && j > 0) {
            --out;
            if (earlier(heldKeys[j - 1], held[j - 1].Time, keys[i - 1], records[i - 1].Time)) {
                put(out, records[i - 1], keys[i - 1]);
                --i;
            } else {
                put(out, held[j - 1], heldKeys[j - 1]);
                --j;
            }
        }
        for (; j > 0; --j)
            put(--out, held[j - 1], heldKeys[j - 1]);
    }
}

/// Makes room for `extra` more elements, at least doubling the storage when it grows: reserving just
/// what each file needs would copy the whole list once per file where realloc copies.
template <typename Array>
void growFor(Array& v, std::size_t extra)
{
    if (v.capacity() - v.size() < extra)
        v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
}

} // namespace

void RecordCatalogue::SortedRuns::Append(RecordList& list, std::vector<FoundTime>& found, const std::string& path)
{
    TrivialArray<RecordList::Entry>& records = list.m_entries;
    if (keys.size() != records.size()) {
        // The list was changed behind the catalogue's back: sort it whole.
        sortAll(records, keys);
        starts.clear();
    }
    if (found.empty())
        return;
    // A log is written in time order, so a file's times are one sorted run, or two when the log has
    // wrapped round; only other files need the full sort.
    const auto less = [](const FoundTime& a, const FoundTime& b) { return earlier(a.key, a.time, b.key, b.time); };
    const auto descent = std::is_sorted_until(found.begin(), found.end(), less);
    if (descent != found.end()) {
        if (std::is_sorted(descent, found.end(), less))
            std::inplace_merge(found.begin(), descent, found.end(), less);
        else
            std::stable_sort(found.begin(), found.end(), less);
    }
    const std::uint32_t file = list.FileIndex(path);
    const std::size_t start = records.size();
    growFor(records, found.size());
    growFor(keys, found.size());
    for (const FoundTime& f : found) {
        records.push_back(RecordList::Entry{f.time, file});
        keys.push_back(f.key);
    }
    if (start > 0)
        starts.push_back(start);
}

void RecordCatalogue::SortedRuns::Merge(RecordList& list)
{
    TrivialArray<RecordList::Entry>& records = list.m_entries;
    if (keys.size() != records.size()) {
        sortAll(records, keys);
        starts.clear();
        return;
    }
    // Pairs of neighbouring runs merged, level by level, until one run is left.
    while (!starts.empty()) {
        std::vector<std::size_t> bounds{0};
        bounds.insert(bounds.end(), starts.begin(), starts.end());
        bounds.push_back(records.size());
        std::vector<std::size_t> next;
        for (std::size_t k = 0; k + 2 < bounds.size(); k += 2) {
            mergeRuns(records, keys, bounds[k], bounds[k + 1], bounds[k + 2]);
            if (k + 2 < bounds.size() - 1) // the start of the next pair, or of an odd run left over
                next.push_back(bounds[k + 2]);
        }
        starts = std::move(next);
    }
}

void RecordCatalogue::SortedRuns::Take(RecordList& list, RecordList& from, SortedRuns& fromOrder)
{
    fromOrder.Merge(from);
    Merge(list);
    if (from.empty())
        return;
    TrivialArray<RecordList::Entry>& records = list.m_entries;
    if (list.m_files.size() + from.m_files.size() > UINT32_MAX)
        throw std::length_error("RecordList: too many files");
    const auto firstFile = static_cast<std::uint32_t>(list.m_files.size());
    const std::size_t start = records.size();
    growFor(records, from.size());
    growFor(keys, from.size());
    list.m_files.insert(list.m_files.end(), std::make_move_iterator(from.m_files.begin()),
                        std::make_move_iterator(from.m_files.end()));
    for (std::size_t i = 0; i < from.size(); ++i) {
        records.push_back(RecordList::Entry{from.m_entries[i].Time, firstFile + from.m_entries[i].File});
        keys.push_back(fromOrder.keys[i]);
    }
    from = {};
    fromOrder = {};
    if (start > 0)
        starts.push_back(start);
    Merge(list);
}

std::size_t RecordCatalogue::SortedRuns::Drop(RecordList& list, const std::vector<bool>& gone)
{
    Merge(list);
    TrivialArray<RecordList::Entry>& records = list.m_entries;
    TrivialArray<RecordList::Entry> left;
    TrivialArray<std::uint64_t> leftKeys;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!gone[records[i].File]) {
            left.push_back(records[i]);
            leftKeys.push_back(keys[i]);
        }
    }
    const std::size_t removed = records.size() - left.size();
    records.swap(left);
    keys.swap(leftKeys);
    return removed;
}

std::uint64_t TimeKey(const SystemTime& time)
{
    // Packing needs no day count, which the file time costs on every record of a long list. The
    // widths hold the valid ranges (year 15 bits, month 4, day 5, hour 5, minute and second 6,
    // millisecond 10), so the key stays far below InvalidTimeKey.
    if (!IsValidCalendarTime(time))
        return InvalidTimeKey;
    std::uint64_t key = time.wYear;
    key = key << 4 | time.wMonth;
    key = key << 5 | time.wDay;
    key = key << 5 | time.wHour;
    key = key << 6 | time.wMinute;
    key = key << 6 | time.wSecond;
    return key << 10 | time.wMilliseconds;
}

bool IsEarlier(const RecordRef& a, const RecordRef& b)
{
    // A time that cannot be converted would be "neither before nor after" every entry, which is no
    // ordering at all and lets a sort run wild; such entries go after all valid ones instead.
    return earlier(TimeKey(a.Time), a.Time, TimeKey(b.Time), b.Time);
}

void SortRecords(std::vector<RecordRef>& records)
{
    std::vector<std::uint64_t> keys;
    sortAll(records, keys);
}

RecordRef RecordList::at(std::size_t row) const
{
    if (row >= size())
        throw std::out_of_range("RecordList::at: no entry " + std::to_string(row));
    return (*this)[row];
}

void RecordList::push_back(const RecordRef& record)
{
    const std::uint32_t file = FileIndex(record.Path);
    m_entries.push_back(Entry{record.Time, file});
}

void RecordList::clear() noexcept
{
    m_entries.clear();
    m_files.clear();
}

std::uint32_t RecordList::FileIndex(const std::string& path)
{
    // A file's records arrive together, so only the last file is looked at; a file read again later
    // gets a second row in the table.
    if (!m_files.empty() && m_files.back() == path)
        return static_cast<std::uint32_t>(m_files.size() - 1);
    if (m_files.size() > UINT32_MAX)
        throw std::length_error("RecordList: too many files");
    m_files.push_back(path);
    return static_cast<std::uint32_t>(m_files.size() - 1);
}

CatalogueHandler::CatalogueHandler(std::vector<RecordRef>& voltage, std::vector<RecordRef>& harmonics,
                                   std::string archivePath)
    : m_voltage(&voltage), m_harmonics(&harmonics), m_archivePath(std::move(archivePath))
{
}

int CatalogueHandler::operator()(const SystemTime& time, unsigned type, std::size_t, const unsigned char*)
{
    if (type == BlockTypeVoltage)
        m_voltage->push_back(RecordRef{time, m_archivePath});
    else if (type == BlockTypeHarmonics)
        m_harmonics->push_back(RecordRef{time, m_archivePath});
    return 0;
}

Status RecordCatalogue::ReadFile(const std::string& path)
{
    const Status status = AppendFile(path);
    Sort();
    return status;
}

void RecordCatalogue::AppendTimes(const std::string& path, const std::vector<SystemTime>& voltage,
                                   const std::vector<SystemTime>& harmonics)
{
    const auto found = [](const std::vector<SystemTime>& times) {
        std::vector<FoundTime> keyed;
        keyed.reserve(times.size());
        for (const SystemTime& time : times)
            keyed.push_back({TimeKey(time), time});
        return keyed;
    };
    std::vector<FoundTime> v = found(voltage), h = found(harmonics);
    m_voltageOrder.Append(m_voltageRecords, v, path);
    m_harmonicsOrder.Append(m_harmonicsRecords, h, path);
}

Status RecordCatalogue::AppendFile(const std::string& path)
{
    // The file's record times are gathered and sorted apart from the lists, small and still in the
    // cache; then each entry is made once, in its place at the end of its list.
    std::vector<FoundTime> voltage;
    std::vector<FoundTime> harmonics;
    ArchiveReader reader;
    const Status status =
        reader.ReadArchive(path, 2, [&](const SystemTime& time, unsigned type, std::size_t, const unsigned char*) {
            if (type == BlockTypeVoltage)
                voltage.push_back({TimeKey(time), time});
            else if (type == BlockTypeHarmonics)
                harmonics.push_back({TimeKey(time), time});
            return 0;
        });
    // The times of a file written while it was read may be neither the old nor the new ones.
    if (status == ArchiveChanged)
        return status;
    try {
        m_voltageOrder.Append(m_voltageRecords, voltage, path);
        m_harmonicsOrder.Append(m_harmonicsRecords, harmonics, path);
    } catch (const std::bad_alloc&) {
        return ArchiveDamaged; // what was appended stays
    } catch (const std::length_error&) {
        return ArchiveDamaged;
    }
    return status;
}

void RecordCatalogue::Sort()
{
    m_voltageOrder.Merge(m_voltageRecords);
    m_harmonicsOrder.Merge(m_harmonicsRecords);
}

void RecordCatalogue::MergeIn(RecordCatalogue& other)
{
    m_voltageOrder.Take(m_voltageRecords, other.m_voltageRecords, other.m_voltageOrder);
    m_harmonicsOrder.Take(m_harmonicsRecords, other.m_harmonicsRecords, other.m_harmonicsOrder);
}

std::size_t RecordCatalogue::RemoveArchive(const std::string& path)
{
    // The file tables keep their rows (an entry names its file by index); only entries go.
    std::size_t removed = 0;
    for (auto [list, order] : {std::pair{&m_voltageRecords, &m_voltageOrder}, std::pair{&m_harmonicsRecords, &m_harmonicsOrder}}) {
        std::vector<bool> gone(list->m_files.size());
        for (std::size_t f = 0; f < gone.size(); ++f)
            gone[f] = list->m_files[f] == path;
        removed += order->Drop(*list, gone);
    }
    return removed;
}

void RecordCatalogue::Clear()
{
    m_voltageRecords = {};
    m_harmonicsRecords = {};
    m_voltageOrder = {};
    m_harmonicsOrder = {};
}

} // namespace pelmatic::archive
