#include "archive/Extraction.h"

#include "archive/ArchiveReader.h"

#include <utility>
#include <vector>

namespace pelmatic::archive {
namespace {

constexpr int ExtractionLayoutVariant = 2;

Status walk(const std::string& path, const ExtractionTargets& targets)
{
    ArchiveReader reader;
    return reader.ReadArchive(path, ExtractionLayoutVariant, ExtractionHandler(targets));
}

} // namespace

int ExtractionHandler::operator()(const SystemTime& time, unsigned type, std::size_t words,
                                  const unsigned char* payload) const
{
    if (type == BlockTypeVoltage && m_targets.Voltage != nullptr && time == m_targets.VoltageTime)
        return static_cast<int>(DecodeVoltageRecord(payload, words, *m_targets.Voltage));
    if (type == BlockTypeHarmonics && m_targets.Harmonics != nullptr && time == m_targets.HarmonicsTime)
        return static_cast<int>(DecodeHarmonicsRecord(payload, words, *m_targets.Harmonics));
    return 0;
}

Status ExtractSelectedRecords(const RecordSelection& selection, VoltageValues* voltage, HarmonicValues* harmonics)
{
    ExtractionTargets targets;
    if (!selection.Voltage.Path.empty() && voltage != nullptr) {
        targets.VoltageTime = selection.Voltage.Time;
        targets.Voltage = voltage;
        if (selection.Voltage.Path == selection.Harmonics.Path && harmonics != nullptr) {
            targets.HarmonicsTime = selection.Harmonics.Time;
            targets.Harmonics = harmonics;
            return walk(selection.Voltage.Path, targets);
        }
        if (const Status status = walk(selection.Voltage.Path, targets); status != StatusOk)
            return status;
    }
    if (selection.Harmonics.Path.empty() || harmonics == nullptr)
        return StatusOk;
    targets = ExtractionTargets{};
    targets.HarmonicsTime = selection.Harmonics.Time;
    targets.Harmonics = harmonics;
    return walk(selection.Harmonics.Path, targets);
}

std::string ExtractionFailure::Message(Status status) const
{
    if (isArchiveCode(status))
        return Reason + "\n" + Path;
    return "Не удалось прочитать архив\n" + Path + "\n\n" + Reason;
}

ExtractionFailure DescribeExtractionFailure(Status status, const RecordRef& entry, bool decoded)
{
    const std::string record = FormatTimeFields(entry.Time);
    switch (status) {
    case ArchiveDamaged:
        return {entry.Path, decoded ? "Архив испорчен после записи " + record + "; запись не извлечь."
                                    : "Архив испорчен до записи " + record + "."};
    case ArchiveWrongBlockSize:
        return {entry.Path, decoded ? "Неверный размер блока в архиве после записи " + record + "; запись не извлечь."
                                    : "Неверный размер блока записи " + record + " в архиве."};
    default:
        return {entry.Path, describe(status, entry.Path)};
    }
}

ExtractionFailure DescribeSelectionFailure(Status status, const RecordSelection& selection, bool voltageArchive,
                                           bool harmonicsArchive)
{
    std::vector<std::pair<const RecordRef*, bool>> entries;
    if (voltageArchive && !selection.Voltage.Path.empty())
        entries.push_back({&selection.Voltage, true});
    if (harmonicsArchive && !selection.Harmonics.Path.empty())
        entries.push_back({&selection.Harmonics, false});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        RecordSelection one;
        (entries[i].second ? one.Voltage : one.Harmonics) = *entries[i].first;
        VoltageValues voltage;
        HarmonicValues harmonics;
        if (ExtractSelectedRecords(one, &voltage, &harmonics) != status && i + 1 < entries.size())
            continue;
        return DescribeExtractionFailure(status, *entries[i].first, !voltage.empty() || !harmonics.empty());
    }
    return {{}, describe(status)};
}

} // namespace pelmatic::archive
