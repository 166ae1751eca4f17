#ifndef PELMATIC_PROTOCOL_EVALUATIONSETTINGS_H
#define PELMATIC_PROTOCOL_EVALUATIONSETTINGS_H

#include "protocol/SettingChoices.h"

#include <optional>
#include <string>
#include <string_view>

// The settings the evaluations read, apart from the protocol's other settings (who and what was tested,
// the protocol's number, the data workbooks): those change most often, and the evaluation modules, the
// record preview and evaluate's output are not rebuilt for them.

namespace pelmatic::protocol {

/// What the voltage and harmonics evaluations read: the method and its settings, the equipment's class,
/// power factor and declared power, the decision rule and its uncertainties, and the designations the
/// sections print. Texts are UTF-8. All but the class and the power factor are kept between runs.
struct EvaluationSettings {
    /// Stationarity criterion of the voltage-change evaluation, percent per second, 1..25.
    unsigned Stationarity = DefaultStationarity;
    /// Power factor of the equipment (class C limit of the 3rd harmonic), 0..100; class C needs one above 0.
    double PowerFactor = 0.0;
    /// Equipment class: 0..3 for A, B, C, D.
    int DeviceClass = DeviceClassA;
    /// The evaluation method (kept between runs, "legacy" or "current").
    NormsMethod Norms = NormsMethod::InForce;
    /// Un, volts, 100..400: the reference of the current voltage-change evaluation (kept).
    double NominalVoltage = DefaultNominalVoltage;
    /// Steady-state band, percent of Un, 0.05..2.0 (kept).
    double SteadyTolerance = DefaultSteadyTolerance;
    /// The dmax limit of the in-force method, percent: 4, 6 or 7 (kept).
    int DmaxLimit = DefaultDmaxLimit;
    /// Declared active power P of the equipment, watts, 0.1..100000; empty when not declared (kept).
    std::optional<double> ActivePower;

    /// The expanded uncertainties the laboratory states, percent of the value: of the harmonic
    /// currents and of the voltage-change quantities; empty when not stated.
    std::optional<double> HarmonicsUncertainty;
    std::optional<double> VoltageUncertainty;
    /// The coverage factor k of those uncertainties.
    double CoverageFactor = DefaultCoverageFactor;
    /// How the verdicts treat the uncertainty.
    DecisionRule Decision = DecisionRule::Simple;
    /// Where the declared λ and P come from.
    DeclaredOrigin Declared = DeclaredOrigin::Manufacturer;

    /// The designations the protocol prints for IEC 61000-3-2 and IEC 61000-3-3 under the method in force
    /// and under the legacy method (kept between runs); empty prints the default. The table DesignationSettings
    /// (protocol/StandardDesignations.h) names their keys, options and defaults.
    std::string Designation3_2;
    std::string Designation3_3;
    std::string Designation3_2Legacy;
    std::string Designation3_3Legacy;
};

/// Returns the class letter "A".."D" for `deviceClass`, or an empty text outside 0..3.
inline std::string DeviceClassLetter(int deviceClass)
{
    if (deviceClass < DeviceClassA || deviceClass > DeviceClassD)
        return {};
    return std::string(1, static_cast<char>('A' + deviceClass));
}

/// Bounds of the coverage factor k.
inline constexpr double MinCoverageFactor = 1.0;
inline constexpr double MaxCoverageFactor = 3.0;

/// Reads a number written with a decimal point or comma, nothing around it; false for anything else
/// and for a value that is not finite.
bool ParseSettingNumber(std::string_view text, double& value);

/// Reads the coverage factor, 1..3; returns the refusal.
std::string ParseCoverageFactor(std::string_view text, double& value);

/// Returns "simple" or "guarded".
std::string_view DecisionRuleName(DecisionRule rule);
/// Reads "simple" or "guarded"; returns false for any other text.
bool ParseDecisionRuleName(std::string_view text, DecisionRule& rule);
/// Returns "manufacturer" or "test".
std::string_view DeclaredOriginName(DeclaredOrigin origin);
/// Reads "manufacturer" or "test"; returns false for any other text.
bool ParseDeclaredOriginName(std::string_view text, DeclaredOrigin& origin);

/// Returns "legacy" or "current".
std::string_view NormsName(NormsMethod norms);

/// Reads "legacy" or "current"; returns false for any other text.
bool ParseNormsName(std::string_view text, NormsMethod& norms);

/// Returns true for the dmax limits the in-force method offers: 4, 6 and 7 percent.
bool IsDmaxLimitChoice(int percent);

/// The range checks of the settings, one per setting; a value that is not a number is outside every range.
bool IsStationarityInRange(long long stationarity);
bool IsPowerFactorInRange(double powerFactor);
bool IsNominalVoltageInRange(double volts);
bool IsSteadyToleranceInRange(double percent);
bool IsActivePowerInRange(double watts);
bool IsCoverageFactorInRange(double k);

/// How the text of a setting was taken: as its value, refused as no value of its kind (the setting is
/// left as it was), or read but outside its range (the setting holds the value read, as a dialog's field
/// does until its check refuses it).
enum class SettingParse { Taken, NotReadable, OutOfRange };

/// The parsers of the settings' texts, one per setting, as the dialog and the command line take them:
/// blanks around the text and a leading plus sign are allowed, a number has a point or a comma as its
/// decimal separator and no group separators.
/// Stationarity: a whole number, MinStationarity..MaxStationarity.
SettingParse ParseStationarity(std::string_view text, unsigned& stationarity);
/// Power factor: a number, MinPowerFactor..MaxPowerFactor.
SettingParse ParsePowerFactor(std::string_view text, double& powerFactor);
/// Equipment class: one letter A..D, either case.
SettingParse ParseDeviceClass(std::string_view text, int& deviceClass);
/// Un, volts.
SettingParse ParseNominalVoltage(std::string_view text, double& volts);
/// Steady-state band, percent of Un.
SettingParse ParseSteadyTolerance(std::string_view text, double& percent);
/// The dmax limit: 4, 6 or 7.
SettingParse ParseDmaxLimit(std::string_view text, int& percent);
/// Declared active power, watts; an empty text (or blanks) means not declared.
SettingParse ParseActivePower(std::string_view text, std::optional<double>& watts);

/// Returns the power factor as a fraction: a value above 1 is a percentage (95 means 0.95).
double PowerFactorFraction(double powerFactor);

/// Which of the settings a refusal names.
enum class SettingsField {
    None,
    NominalVoltage,
    SteadyTolerance,
    DmaxLimit,
    ActivePower,
    PowerFactor,
    HarmonicsUncertainty,
    VoltageUncertainty,
    Stationarity,
};

/// A settings check that failed: the field and the message, in Russian.
struct SettingsRefusal {
    SettingsField Field = SettingsField::None;
    std::string Message;
    explicit operator bool() const { return Field != SettingsField::None; }
};

/// Checks the settings of the evaluation methods: the ranges of Un, the tolerance, the dmax limit and
/// P, and, in the in-force method, that class D has a declared P of at most 600 W.
SettingsRefusal CheckEvaluationSettings(const EvaluationSettings& settings);

/// Checks that guarded acceptance has the uncertainty of each section the evaluation holds.
SettingsRefusal CheckDecisionRule(const EvaluationSettings& settings, bool voltage, bool harmonics);

/// Returns true when a harmonics evaluation by `settings` needs the power factor: class C, except in the
/// in-force method with a declared P of at most 25 W (that section is not evaluated).
bool PowerFactorNeeded(const EvaluationSettings& settings);

/// Returns true for a power factor the class C limit can use: above 0 and at most 100 (a fraction up to
/// 1, a percentage above).
bool IsPowerFactorGiven(double powerFactor);

/// Checks that a harmonics evaluation has the power factor it needs. The dialog's default of 0 would
/// make the 3rd-order limit of class C 0 and fail every measured 3rd harmonic.
SettingsRefusal CheckPowerFactor(const EvaluationSettings& settings);

/// Checks the stationarity criterion a voltage evaluation runs with.
SettingsRefusal CheckStationarity(const EvaluationSettings& settings);

/// The parts a protocol or an evaluation holds, for the checks that only one of them needs.
struct SettingsUse {
    bool Voltage = false;
    bool Harmonics = false;
};

/// The whole settings check of a run: CheckEvaluationSettings, then the stationarity for a voltage part
/// and the power factor for a harmonics part. The dialog, the commands and the job refuse by it.
SettingsRefusal CheckSettings(const EvaluationSettings& settings, SettingsUse use);

} // namespace pelmatic::protocol

#endif
