#ifndef PELMATIC_PROTOCOL_PROTOCOLSETTINGS_H
#define PELMATIC_PROTOCOL_PROTOCOLSETTINGS_H

#include "protocol/EvaluationSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelmatic::protocol {

/// What the protocol settings dialog holds: the evaluations' settings (EvaluationSettings) and the
/// protocol's own. Texts are UTF-8. The texts OmraNo, ChiefName, HeadName, ChiefPost, DeviceName,
/// DeviceType, DeviceMode, `Stationarity`, the evaluation method's settings and the report's (laboratory,
/// customer, equipment, meter, uncertainty and decision rule) are kept between runs; every other field
/// starts from its default each time.
struct ProtocolSettings : EvaluationSettings {
    /// Workbook holding the voltage values, used when `VoltageFromExcel` is set.
    std::string VoltageExcelFile;
    /// Workbook holding the harmonic values, used when `HarmonicsFromExcel` is set.
    std::string HarmonicsExcelFile;
    /// Takes the voltage values from `VoltageExcelFile` instead of the chosen record.
    bool VoltageFromExcel = false;
    /// Takes the harmonic values from `HarmonicsExcelFile` instead of the chosen record.
    bool HarmonicsFromExcel = false;
    /// Protocol number.
    std::string ProtocolNo;
    /// Protocol date as the user sees it (the dialog fills in today's date in the long format).
    std::string ProtocolDate;
    /// Serial number of the meter, at most 4 digits.
    std::string OmraNo;
    /// Post of the person who ran the test.
    std::string ChiefPost;
    /// Name of the person who ran the test.
    std::string ChiefName;
    /// Name of the head of the test laboratory, who approves the protocol (kept between runs).
    std::string HeadName;
    /// Name of the equipment under test.
    std::string DeviceName;
    /// Model of the equipment under test.
    std::string DeviceType;
    /// Operating mode of the equipment under test.
    std::string DeviceMode;

    // Who and what was tested, printed in the protocol and kept between runs (texts are UTF-8; an empty
    // one prints a line to write on). The table ReportTextSettings names their keys and options.
    /// The test laboratory: name, address, number of its accreditation certificate.
    std::string LabName;
    std::string LabAddress;
    std::string LabAccreditation;
    /// The customer: name and address.
    std::string CustomerName;
    std::string CustomerAddress;
    /// The equipment's manufacturer, serial number and the date the laboratory received it.
    std::string DeviceManufacturer;
    std::string DeviceSerial;
    std::string ReceiptDate;
    /// Where the test was carried out; its date(s) when the values come from data workbooks (an archive
    /// record carries its own time).
    std::string TestPlace;
    std::string TestDate;
    /// The meter's verification (calibration) certificate: number and the date it is valid until.
    std::string MeterCertificate;
    std::string MeterValidUntil;
    /// The equipment's ratings: voltage (V), power (W) and current (A); empty when not given.
    std::optional<double> RatedVoltage;
    std::optional<double> RatedPower;
    std::optional<double> RatedCurrent;
};

/// A free-text setting of the protocol: the key it is stored under, its command-line option and the field.
struct TextSetting {
    std::string_view Key;
    std::string_view Option;
    std::string ProtocolSettings::*Field;
};

/// The texts that identify the laboratory, the customer, the equipment, the test and the meter.
inline constexpr TextSetting ReportTextSettings[] = {
    {"LabName", "--lab-name", &ProtocolSettings::LabName},
    {"LabAddress", "--lab-address", &ProtocolSettings::LabAddress},
    {"LabAccreditation", "--lab-accreditation", &ProtocolSettings::LabAccreditation},
    {"CustomerName", "--customer-name", &ProtocolSettings::CustomerName},
    {"CustomerAddress", "--customer-address", &ProtocolSettings::CustomerAddress},
    {"DeviceManufacturer", "--manufacturer", &ProtocolSettings::DeviceManufacturer},
    {"DeviceSerial", "--serial-number", &ProtocolSettings::DeviceSerial},
    {"ReceiptDate", "--receipt-date", &ProtocolSettings::ReceiptDate},
    {"TestPlace", "--test-place", &ProtocolSettings::TestPlace},
    {"TestDate", "--test-date", &ProtocolSettings::TestDate},
    {"MeterCertificate", "--meter-certificate", &ProtocolSettings::MeterCertificate},
    {"MeterValidUntil", "--meter-valid-until", &ProtocolSettings::MeterValidUntil},
};

/// An optional number of the protocol: key, option, bounds, the field, and how a refusal names it.
struct NumberSetting {
    std::string_view Key;
    std::string_view Option;
    double Min;
    double Max;
    std::optional<double> ProtocolSettings::*Field;
    /// "Номинальное напряжение, В" — the quantity and its unit, for messages.
    std::string_view Name;
};

/// The optional numbers of the report: the ratings and the uncertainties.
inline constexpr NumberSetting ReportNumberSettings[] = {
    {"RatedVoltage", "--rated-voltage", 1.0, 1000.0, &ProtocolSettings::RatedVoltage, "Номинальное напряжение, В"},
    {"RatedPower", "--rated-power", 0.1, 100000.0, &ProtocolSettings::RatedPower, "Номинальная мощность, Вт"},
    {"RatedCurrent", "--rated-current", 0.001, 1000.0, &ProtocolSettings::RatedCurrent, "Номинальный ток, А"},
    {"HarmonicsUncertainty", "--harmonics-uncertainty", 0.0, 50.0, &ProtocolSettings::HarmonicsUncertainty,
     "Неопределённость токов гармоник, %"},
    {"VoltageUncertainty", "--voltage-uncertainty", 0.0, 50.0, &ProtocolSettings::VoltageUncertainty,
     "Неопределённость характеристик изменений напряжения, %"},
};

/// Reads `text` into the setting's field: an empty text clears it. Returns the refusal, naming the
/// setting and its bounds, for a text that is no number in range.
std::string ParseNumberSetting(const NumberSetting& setting, std::string_view text, ProtocolSettings& settings);

} // namespace pelmatic::protocol

#endif
