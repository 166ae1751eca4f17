#include "app/RecordExtraction.h"

#include "archive/Extraction.h"

namespace pelmatic::app {

void RecordExtraction::Extract(int request, const archive::RecordRef& record, bool voltage,
                               const protocol::ProtocolSettings& settings)
{
    if (request != m_latest.load())
        return;
    archive::VoltageValues voltageValues;
    archive::HarmonicValues harmonicValues;
    ExtractedRecord result;
    result.request = request;
    result.status = archive::ExtractRecord(record, voltage ? &voltageValues : nullptr,
                                           voltage ? nullptr : &harmonicValues);
    if (result.status == archive::StatusOk && voltage && !voltageValues.empty())
        result.voltage = std::make_shared<VoltagePreview>(PreviewVoltage(std::move(voltageValues), settings));
    else if (result.status == archive::StatusOk && !voltage && !harmonicValues.empty())
        result.harmonics = std::make_shared<HarmonicsPreview>(PreviewHarmonics(harmonicValues, settings));
    emit extracted(result);
}

} // namespace pelmatic::app
