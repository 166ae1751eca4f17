#ifndef PELMATIC_PROTOCOL_PROTOCOLSETTINGS_H
#define PELMATIC_PROTOCOL_PROTOCOLSETTINGS_H

#include <string>

namespace pelmatic::protocol {

/// Equipment classes of the harmonic current limits, as `DeviceClass` holds them.
enum DeviceClassIndex : int { DeviceClassA = 0, DeviceClassB = 1, DeviceClassC = 2, DeviceClassD = 3 };

/// What the protocol settings dialog holds, in its field order. Texts are UTF-8.
/// The six texts OmraNo, ChiefName, ChiefPost, DeviceName, DeviceType, DeviceMode and
/// `Stationarity` are kept between runs; every other field starts from its default each time.
struct ProtocolSettings {
    /// Stationarity criterion of the voltage-change evaluation, percent per second, 1..25.
    unsigned Stationarity = 10;
    /// Power factor of the equipment (class C limit of the 3rd harmonic), 0..100.
    double PowerFactor = 0.0;
    /// Equipment class: 0..3 for A, B, C, D.
    int DeviceClass = DeviceClassA;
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
    /// Post of the person who ran the test (kept, not printed).
    std::string ChiefPost;
    /// Name of the person who ran the test.
    std::string ChiefName;
    /// Name of the equipment under test (kept, not printed).
    std::string DeviceName;
    /// Model of the equipment under test.
    std::string DeviceType;
    /// Operating mode of the equipment under test.
    std::string DeviceMode;
};

/// Returns the class letter "A".."D" for `deviceClass`, or an empty text outside 0..3.
inline std::string DeviceClassLetter(int deviceClass)
{
    if (deviceClass < DeviceClassA || deviceClass > DeviceClassD)
        return {};
    return std::string(1, static_cast<char>('A' + deviceClass));
}

} // namespace pelmatic::protocol

#endif
