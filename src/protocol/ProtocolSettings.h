#ifndef PELMATIC_PROTOCOL_PROTOCOLSETTINGS_H
#define PELMATIC_PROTOCOL_PROTOCOLSETTINGS_H

#include <optional>
#include <string>
#include <string_view>

namespace pelmatic::protocol {

/// Equipment classes of the harmonic current limits, as `DeviceClass` holds them.
enum DeviceClassIndex : int { DeviceClassA = 0, DeviceClassB = 1, DeviceClassC = 2, DeviceClassD = 3 };

/// The rules the voltage changes and the harmonic currents are evaluated by.
enum class NormsMethod : int {
    /// The protocol's original rules: U0 from the first ten values, the 1994 limits, class D on the
    /// absolute values only.
    Legacy = 0,
    /// The standards in force: IEC 61000-3-3:2013 (steady states, dc, dmax, Tmax) and IEC 61000-3-2
    /// with the per-watt class D limits and the disregard rule.
    Current = 1,
};

/// Bounds and defaults of the settings of the current method.
inline constexpr double DefaultNominalVoltage = 230.0;
inline constexpr double MinNominalVoltage = 100.0;
inline constexpr double MaxNominalVoltage = 400.0;
inline constexpr double DefaultSteadyTolerance = 0.2;
inline constexpr double MinSteadyTolerance = 0.05;
inline constexpr double MaxSteadyTolerance = 2.0;
inline constexpr int DefaultDmaxLimit = 4;
inline constexpr double MinActivePower = 0.1;
inline constexpr double MaxActivePower = 100000.0;

/// What the protocol settings dialog holds, in its field order. Texts are UTF-8.
/// The texts OmraNo, ChiefName, HeadName, ChiefPost, DeviceName, DeviceType, DeviceMode and
/// `Stationarity` are kept between runs; every other field starts from its default each time.
struct ProtocolSettings {
    /// Stationarity criterion of the voltage-change evaluation, percent per second, 1..25.
    unsigned Stationarity = 10;
    /// Power factor of the equipment (class C limit of the 3rd harmonic), 0..100; class C needs one above 0.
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
    /// Name of the head of the test laboratory, who approves the protocol (kept between runs).
    std::string HeadName;
    /// Name of the equipment under test (kept, not printed).
    std::string DeviceName;
    /// Model of the equipment under test.
    std::string DeviceType;
    /// Operating mode of the equipment under test.
    std::string DeviceMode;
    /// The evaluation method (kept between runs, "legacy" or "current").
    NormsMethod Norms = NormsMethod::Legacy;
    /// Un, volts, 100..400: the reference of the current voltage-change evaluation (kept).
    double NominalVoltage = DefaultNominalVoltage;
    /// Steady-state band, percent of Un, 0.05..2.0 (kept).
    double SteadyTolerance = DefaultSteadyTolerance;
    /// The dmax limit of the current method, percent: 4, 6 or 7 (kept).
    int DmaxLimit = DefaultDmaxLimit;
    /// Declared active power P of the equipment, watts, 0.1..100000; empty when not declared (kept).
    std::optional<double> ActivePower;
};

/// Returns the class letter "A".."D" for `deviceClass`, or an empty text outside 0..3.
inline std::string DeviceClassLetter(int deviceClass)
{
    if (deviceClass < DeviceClassA || deviceClass > DeviceClassD)
        return {};
    return std::string(1, static_cast<char>('A' + deviceClass));
}

/// Returns "legacy" or "current".
std::string_view NormsName(NormsMethod norms);

/// Reads "legacy" or "current"; returns false for any other text.
bool ParseNormsName(std::string_view text, NormsMethod& norms);

/// Returns true for the dmax limits the current method offers: 4, 6 and 7 percent.
bool IsDmaxLimitChoice(int percent);

/// Returns the power factor as a fraction: a value above 1 is a percentage (95 means 0.95).
double PowerFactorFraction(double powerFactor);

/// Which of the settings a refusal names.
enum class SettingsField { None, NominalVoltage, SteadyTolerance, DmaxLimit, ActivePower, PowerFactor };

/// A settings check that failed: the field and the message, in Russian.
struct SettingsRefusal {
    SettingsField Field = SettingsField::None;
    std::string Message;
    explicit operator bool() const { return Field != SettingsField::None; }
};

/// Checks the settings of the evaluation methods: the ranges of Un, the tolerance, the dmax limit and
/// P, and, in the current method, that class D has a declared P of at most 600 W.
SettingsRefusal CheckEvaluationSettings(const ProtocolSettings& settings);

/// Returns true when a harmonics evaluation by `settings` needs the power factor: class C, except in the
/// current method with a declared P of at most 25 W (that section is not evaluated).
bool PowerFactorNeeded(const ProtocolSettings& settings);

/// Returns true for a power factor the class C limit can use: above 0 and at most 100 (a fraction up to
/// 1, a percentage above).
bool IsPowerFactorGiven(double powerFactor);

/// Checks that a harmonics evaluation has the power factor it needs. The dialog's default of 0 would
/// make the 3rd-order limit of class C 0 and fail every measured 3rd harmonic.
SettingsRefusal CheckPowerFactor(const ProtocolSettings& settings);

} // namespace pelmatic::protocol

#endif
