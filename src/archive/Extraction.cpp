#include "archive/Extraction.h"

#include "archive/ArchiveReader.h"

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

} // namespace pelmatic::archive
