/*
 * Reads one record's values from its archive, checks them for plausibility and evaluates them,
 * then emits the outcome. Values go through the check before either preview function sees them,
 * and the request number travels with the result so that the receiver can match the two.
 */
#include "app/RecordExtraction.h"

#include "archive/Extraction.h"
#include "protocol/DataPlausibility.h"

namespace pelmatic::app {

void RecordExtraction::Extract(int request, const archive::RecordRef& record, bool voltage,
                               const protocol::EvaluationSettings& settings)
{
    // Checked once, before the slow read. A request replaced during the read still emits its
    // result under its own number.
    if (request != m_latest.load())
        return;
    archive::VoltageValues voltageValues;
    archive::HarmonicValues harmonicValues;
    ExtractedRecord result;
    result.request = request;
    // Just one of the two pointers is set, and that one selects the kind of values to read.
    result.status = archive::ExtractRecord(record, voltage ? &voltageValues : nullptr,
                                           voltage ? nullptr : &harmonicValues);
    // What the protocol refuses is not evaluated here either: no verdict for values that cannot be
    // the measurement they claim to be.
    const protocol::Implausibility fault =
        result.status != archive::StatusOk ? protocol::Implausibility{}
        : voltage                          ? (voltageValues.empty() ? protocol::Implausibility{}
                                                                    : protocol::CheckVoltageValues(voltageValues))
                                           : (harmonicValues.empty() ? protocol::Implausibility{}
                                                                     : protocol::CheckHarmonicValues(harmonicValues));
    // A refusal leaves both previews unset. So does a good status with no values, in which case
    // `refused` stays empty too.
    if (fault)
        result.refused = QString::fromStdString(
            protocol::DataFormatErrorText(protocol::ArchiveRecordName(record.Path, record.Time), fault.Reason));
    else if (result.status == archive::StatusOk && voltage && !voltageValues.empty())
        result.voltage = std::make_shared<VoltagePreview>(PreviewVoltage(std::move(voltageValues), settings));
    else if (result.status == archive::StatusOk && !voltage && !harmonicValues.empty())
        result.harmonics = std::make_shared<HarmonicsPreview>(PreviewHarmonics(harmonicValues, settings));
    // Sent after failures as well, so the receiver learns the status.
    emit extracted(result);
}

} // namespace pelmatic::app
