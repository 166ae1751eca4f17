#ifndef PELMATIC_PROTOCOL_VOLTAGEINFORCE_H
#define PELMATIC_PROTOCOL_VOLTAGEINFORCE_H

#include "protocol/Flickermeter.h"
#include "protocol/SectionTexts.h"
#include "protocol/SettingChoices.h"
#include "protocol/VoltageLegacy.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::protocol {

struct EvaluationSettings;

/// Limits of the in-force method (IEC 61000-3-3:2013): dc in percent, Tmax in milliseconds, and the
/// deviation (percent) above which a value counts toward Tmax.
inline constexpr double InForceDcLimit = 3.3;
inline constexpr std::uint32_t InForceTmaxLimit = 500;
inline constexpr double InForceTmaxThreshold = 3.3;
/// Values a steady state holds at least (1 s of 20 ms values).
inline constexpr std::size_t SteadyStateMinValues = 50;

/// A steady state of the in-force method: values First..Last (inclusive) and their mean, volts.
struct SteadyState {
    std::size_t First = 0;
    std::size_t Last = 0;
    double Level = 0.0;
};

/// A voltage change of the in-force method: the values First..Last after a steady state (an empty change
/// has First = Last + 1); Dc is empty for the open change at the end of a record.
struct VoltageChange {
    std::size_t First = 0;
    std::size_t Last = 0;
    /// Percent of Un.
    double Dmax = 0.0;
    std::optional<double> Dc;
    /// Milliseconds with |d| above InForceTmaxThreshold.
    std::uint32_t Tmax = 0;
};

/// What the in-force method gives beyond the section's rows.
struct VoltageInForceDetails {
    /// The legacy method's quantities of the same values, for comparison.
    VoltageResults Legacy;
    /// The settings it ran with.
    double NominalVoltage = DefaultNominalVoltage;
    double SteadyTolerance = DefaultSteadyTolerance;
    int DmaxLimit = DefaultDmaxLimit;
    /// Values before the first steady state (not evaluated; N without one).
    std::size_t Skipped = 0;
    std::vector<SteadyState> SteadyStates;
    std::vector<VoltageChange> Changes;
    /// Percent / milliseconds: the record's dc, dmax and Tmax (0 when not evaluated).
    double Dc = 0.0;
    double Dmax = 0.0;
    std::uint32_t Tmax = 0;
    /// Pst over the record (informative, never part of the verdict).
    FlickerMeasurement Flicker;
};

struct VoltageSectionResult;

/// The in-force method's own numbers from a whole series (at least ten values; fewer is the caller's
/// data-format failure): the rows, Evaluated, Passed, ResultText, Reason and Curve of `result`, and the
/// steady states, changes, dc, dmax and Tmax of `details`, whose settings must be set before.
void EvaluateInForceChanges(std::span<const double> values, VoltageSectionResult& result,
                            VoltageInForceDetails& details);

/// The in-force method's texts of the protocol's voltage section.
std::string InForceVoltageScopeText(const VoltageMethodFacts& facts);
std::string InForceVoltageMethodText(const VoltageMethodFacts& facts);
std::string InForceVoltageFigureText(const VoltageMethodFacts& facts);
VerdictLineTexts InForceVoltageVerdictLine(const VoltageMethodFacts& facts);

/// The standard the in-force method judges by, as the protocol names it (its hyphens made no-break where
/// printed): the national standard with its year, identical to the IEC edition it names.
inline constexpr std::string_view InForceVoltageStandard = "ГОСТ IEC 61000-3-3-2015 (IEC 61000-3-3:2013)";

/// Evaluates a whole series by the in-force method (steady states within a band of Un, the changes
/// between them, dc, dmax and Tmax, under the decision rule of `settings`) and measures its Pst; the
/// legacy quantities of the same values go into the details.
VoltageSectionResult EvaluateVoltageInForce(std::span<const double> values, const EvaluationSettings& settings);

} // namespace pelmatic::protocol

#endif
