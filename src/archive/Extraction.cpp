/*
 * Fetches the values of records picked by time, by walking their archives again, and words the
 * failures. ExtractSelectedRecords sets up the targets, walk passes them to the reader inside a
 * handler, and the handler decodes the matching blocks straight into the caller's containers. The
 * Describe functions turn a failed status into a path and a reason, which Message joins into the
 * final text.
 */
#include "archive/Extraction.h"

#include "archive/ArchiveReader.h"

#include <utility>
#include <vector>

namespace pelmatic::archive {
namespace {

// Same variant as RecordCatalogue::AppendFile passes, so a listed time is looked up under the
// layout it was found with.
constexpr int ExtractionLayoutVariant = 2;

Status walk(const std::string& path, const ExtractionTargets& targets)
{
    ArchiveReader reader;
    return reader.ReadArchive(path, ExtractionLayoutVariant, ExtractionHandler(targets));
}

} // namespace

// A decoder's nonzero status ends the walk and becomes its result; after a 0 the walk goes on, so
// damage behind the wanted record still fails the extraction. A time that matches no block raises
// no error here.
int ExtractionHandler::operator()(const SystemTime& time, unsigned type, std::size_t words,
                                  const unsigned char* payload) const
{
    if (type == BlockTypeVoltage && m_targets.Voltage != nullptr && time == m_targets.VoltageTime)
        return static_cast<int>(DecodeVoltageRecord(payload, words, *m_targets.Voltage));
    if (type == BlockTypeHarmonics && m_targets.Harmonics != nullptr && time == m_targets.HarmonicsTime)
        return static_cast<int>(DecodeHarmonicsRecord(payload, words, *m_targets.Harmonics));
    return 0;
}

Status ExtractSelectedRecords(const RecordRef& voltageEntry, const RecordRef& harmonicsEntry,
                              VoltageValues* voltage, HarmonicValues* harmonics) {
    ExtractionTargets targets;
    if (!voltageEntry.Path.empty() && voltage != nullptr) {
        targets.VoltageTime = voltageEntry.Time;
        targets.Voltage = voltage;
        // Both records in one archive take a single walk.
        if (voltageEntry.Path == harmonicsEntry.Path && harmonics != nullptr) {
            targets.HarmonicsTime = harmonicsEntry.Time;
            targets.Harmonics = harmonics;
            return walk(voltageEntry.Path, targets);
        }
        if (const Status status = walk(voltageEntry.Path, targets); status != StatusOk)
            return status;
    }
    if (harmonicsEntry.Path.empty() || harmonics == nullptr)
        return StatusOk;
    // Clears the voltage target, or this second walk could decode into it again.
    targets = ExtractionTargets{};
    targets.HarmonicsTime = harmonicsEntry.Time;
    targets.Harmonics = harmonics;
    return walk(harmonicsEntry.Path, targets);
}

// A non-null `voltage` wins and `harmonics` is then ignored; the `{}` entry has an empty path,
// which skips the other kind.
Status ExtractRecord(const RecordRef& entry, VoltageValues* voltage, HarmonicValues* harmonics) {
    return voltage != nullptr ? ExtractSelectedRecords(entry, {}, voltage, nullptr)
                              : ExtractSelectedRecords({}, entry, nullptr, harmonics);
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

ExtractionFailure DescribeSelectionFailure(Status status, const RecordRef& voltageEntry,
                                           const RecordRef& harmonicsEntry, bool voltageArchive,
                                           bool harmonicsArchive) {
    std::vector<std::pair<const RecordRef*, bool>> entries;
    if (voltageArchive && !voltageEntry.Path.empty())
        entries.push_back({&voltageEntry, true});
    if (harmonicsArchive && !harmonicsEntry.Path.empty())
        entries.push_back({&harmonicsEntry, false});
    for (std::size_t i = 0; i < entries.size(); ++i) {
        VoltageValues voltage;
        HarmonicValues harmonics;
        const bool isVoltage = entries[i].second;
        // The extraction is repeated to find the archive that gives `status`. With voltage reading
        // cleanly and harmonics failing, entry 0 differs and is passed over, and entry 1 is
        // described. The last entry is taken even if its status differs, but is still read, since
        // the values it fills choose the wording.
        if (ExtractRecord(*entries[i].first, isVoltage ? &voltage : nullptr,
                          isVoltage ? nullptr : &harmonics) != status &&
            i + 1 < entries.size())
            continue;
        return DescribeExtractionFailure(status, *entries[i].first, !voltage.empty() || !harmonics.empty());
    }
    return {{}, describe(status)};
}

} // namespace pelmatic::archive
