#include "archive/Catalogue.h"

#include "archive/Payload.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

namespace pelmatic::archive {
namespace {

auto rawFields(const SystemTime& t)
{
    return std::tie(t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

/// An entry being sorted: its key and its index in the list.
struct Item {
    std::uint64_t key;
    std::size_t index;
};

/// The order of IsEarlier on items: by key, and between two invalid times by the raw fields of the
/// entries they stand for.
struct ItemOrder {
    const std::vector<RecordRef>& records;

    bool operator()(const Item& a, const Item& b) const
    {
        if (a.key != b.key)
            return a.key < b.key;
        return a.key == InvalidTimeKey && rawFields(records[a.index].Time) < rawFields(records[b.index].Time);
    }
};

/// Sorts the entries of `records` past the sorted front (`keys` holds one key per front entry) and
/// merges them into it, stably: on equal times front entries stay first and appended ones keep their
/// order. Only the front entries later than the earliest appended one move. `keys` then covers all.
void mergeAppended(std::vector<RecordRef>& records, std::vector<std::uint64_t>& keys)
{
    if (keys.size() > records.size())
        keys.clear(); // the list was emptied behind the catalogue's back: sort it whole
    const std::size_t sorted = keys.size();
    const std::size_t total = records.size();
    if (sorted == total)
        return;
    const ItemOrder less{records};

    std::vector<Item> appended;
    appended.reserve(total - sorted);
    for (std::size_t i = sorted; i < total; ++i)
        appended.push_back({TimeKey(records[i].Time), i});
    std::stable_sort(appended.begin(), appended.end(), less);

    // The front up to the last entry not later than the earliest appended one stays where it is.
    std::size_t from = 0;
    for (std::size_t hi = sorted; from < hi;) {
        const std::size_t mid = from + (hi - from) / 2;
        if (less(appended.front(), Item{keys[mid], mid}))
            hi = mid;
        else
            from = mid + 1;
    }
    std::vector<Item> order;
    if (from == sorted) {
        order = std::move(appended);
    } else {
        std::vector<Item> front;
        front.reserve(sorted - from);
        for (std::size_t i = from; i < sorted; ++i)
            front.push_back({keys[i], i});
        order.resize(total - from);
        std::merge(front.begin(), front.end(), appended.begin(), appended.end(), order.begin(), less);
    }

    // Place from + k takes the entry now at from + order[k].index; the entries move along the cycles of
    // that permutation, so the list is never copied.
    keys.resize(total);
    for (std::size_t k = 0; k < order.size(); ++k) {
        keys[from + k] = order[k].key;
        order[k].index -= from;
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (order[k].index == k)
            continue;
        RecordRef held = std::move(records[from + k]);
        std::size_t j = k;
        while (order[j].index != k) {
            const std::size_t next = order[j].index;
            records[from + j] = std::move(records[from + next]);
            order[j].index = j;
            j = next;
        }
        records[from + j] = std::move(held);
        order[j].index = j;
    }
}

} // namespace

std::uint64_t TimeKey(const SystemTime& time)
{
    return SystemTimeToFileTime(time).value_or(InvalidTimeKey);
}

bool IsEarlier(const RecordRef& a, const RecordRef& b)
{
    // A time that cannot be converted would be "neither before nor after" every entry, which is no
    // ordering at all and lets a sort run wild; such entries go after all valid ones instead.
    const std::uint64_t keyA = TimeKey(a.Time);
    const std::uint64_t keyB = TimeKey(b.Time);
    if (keyA != keyB)
        return keyA < keyB;
    return keyA == InvalidTimeKey && rawFields(a.Time) < rawFields(b.Time);
}

void SortRecords(std::vector<RecordRef>& records)
{
    std::vector<std::uint64_t> keys;
    mergeAppended(records, keys);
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

Status RecordCatalogue::AppendFile(const std::string& path)
{
    ArchiveReader reader;
    return reader.ReadArchive(path, 2, CatalogueHandler(m_voltageRecords, m_harmonicsRecords, path));
}

void RecordCatalogue::Sort()
{
    mergeAppended(m_voltageRecords, m_voltageKeys);
    mergeAppended(m_harmonicsRecords, m_harmonicsKeys);
}

void RecordCatalogue::Clear()
{
    std::vector<RecordRef>().swap(m_voltageRecords);
    std::vector<RecordRef>().swap(m_harmonicsRecords);
    std::vector<std::uint64_t>().swap(m_voltageKeys);
    std::vector<std::uint64_t>().swap(m_harmonicsKeys);
}

} // namespace pelmatic::archive
