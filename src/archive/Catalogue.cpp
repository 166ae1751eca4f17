#include "archive/Catalogue.h"

#include "archive/Payload.h"

#include <algorithm>
#include <tuple>

namespace pelmatic::archive {
namespace {

auto rawFields(const SystemTime& t)
{
    return std::tie(t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

} // namespace

bool IsEarlier(const RecordRef& a, const RecordRef& b)
{
    const auto timeA = SystemTimeToFileTime(a.Time);
    const auto timeB = SystemTimeToFileTime(b.Time);
    if (timeA && timeB)
        return *timeA < *timeB;
    // A time that cannot be converted would be "neither before nor after" every entry, which is no
    // ordering at all and lets the sort run wild; such entries go after all valid ones instead.
    if (timeA || timeB)
        return timeA.has_value();
    return rawFields(a.Time) < rawFields(b.Time);
}

void SortRecords(std::vector<RecordRef>& records)
{
    std::sort(records.begin(), records.end(), IsEarlier);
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
    ArchiveReader reader;
    const Status status = reader.ReadArchive(path, 2, CatalogueHandler(m_voltageRecords, m_harmonicsRecords, path));
    SortRecords(m_voltageRecords);
    SortRecords(m_harmonicsRecords);
    return status;
}

void RecordCatalogue::Clear()
{
    std::vector<RecordRef>().swap(m_voltageRecords);
    std::vector<RecordRef>().swap(m_harmonicsRecords);
}

} // namespace pelmatic::archive
