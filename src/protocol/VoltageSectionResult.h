#ifndef PELMATIC_PROTOCOL_VOLTAGESECTIONRESULT_H
#define PELMATIC_PROTOCOL_VOLTAGESECTIONRESULT_H

#include "protocol/Flickermeter.h"
#include "protocol/DecisionRule.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/VoltageLegacy.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelmatic::protocol {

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

/// One row of the voltage table as the method that ran gives it.
struct VoltageQuantity {
    /// Percent, or milliseconds for the time quantity.
    double Value = 0.0;
    /// False when the record does not allow the quantity (the in-force method without a steady state).
    bool Determined = true;
    /// The limit the value is compared with (greater fails), in the value's unit.
    double Limit = 0.0;
    bool Conforms = true;
    /// The decision rule's outcome where guarded acceptance judged it; see QuantityOutcome.
    Outcome Decided = Outcome::Complies;
    /// "%.2f" (or "%u" for the time), or "не определено".
    std::string ValueText;
    /// The limit as the value is printed ("4.00", "3.30", "500").
    std::string LimitText;
    /// "соотв.", "НЕ соотв." or "не определено".
    std::string VerdictText;
};

/// The voltage section's result, whichever method ran. The sections, the command line and the desktop
/// preview read it; only texts depend on `Norms`.
struct VoltageChangeResult {
    NormsMethod Norms = NormsMethod::Legacy;
    /// False when fewer than ten values could be read: FailedIndex is the first missing one, and
    /// nothing else holds a result.
    bool Readable = true;
    std::size_t FailedIndex = 0;
    /// N, the values read.
    std::size_t ValueCount = 0;
    /// The mean of the values read, volts: the supply voltage the record shows (set by the protocol's
    /// section, which has every value at hand).
    double MeanVoltage = 0.0;

    /// The legacy method's quantities (U0, Dmax, the signed steady-state change, the over-limit time).
    /// Computed in both methods; in the in-force method they are for comparison only.
    VoltageResults Legacy;

    /// Settings the in-force method ran with (copied from the settings in both methods).
    double NominalVoltage = DefaultNominalVoltage;
    double SteadyTolerance = DefaultSteadyTolerance;
    int DmaxLimit = DefaultDmaxLimit;
    /// In-force method: values before the first steady state (not evaluated; N without one).
    std::size_t Skipped = 0;
    std::vector<SteadyState> SteadyStates;
    std::vector<VoltageChange> Changes;
    /// False when the in-force method found no steady state; always true in the legacy method.
    bool Evaluated = true;
    /// In-force method, percent / milliseconds: the record's dc, dmax and Tmax (0 when not evaluated).
    double Dc = 0.0;
    double Dmax = 0.0;
    std::uint32_t Tmax = 0;

    /// The three table rows of the method that ran, in table order: the largest change (Dmax / dmax),
    /// the steady-state change (legacy: signed level of the last segment; current: dc), the time above
    /// the threshold (legacy: over 3 % for 200 ms; current: Tmax over 3.3 %).
    VoltageQuantity MaxChange;
    VoltageQuantity SteadyChange;
    VoltageQuantity Duration;
    /// The decision rule the verdicts follow and the uncertainty it used (percent).
    DecisionRule Decision = DecisionRule::Simple;
    double Uncertainty = 0.0;
    double CoverageFactor = DefaultCoverageFactor;
    /// True when no row fails and the uncertainty leaves some unconfirmed (guarded acceptance).
    bool Unconfirmed = false;
    /// True when the method evaluated the record and every row conforms (under guarded acceptance: with
    /// its uncertainty).
    bool Passed = false;
    /// "ПРОЙДЕН", "НЕ ПРОЙДЕН", or "НЕ ОЦЕНЕНО" (in-force method without a steady state).
    std::string ResultText;
    /// Why the record was not evaluated (empty when it was).
    std::string Reason;
    /// The chart curve of the method that ran, one number per value, percent: legacy, the deviation
    /// from U0 or the segment's level; current, (v - Un) / Un x 100.
    std::vector<double> Curve;
    /// In-force method: Pst over the record (informative, never part of Passed); empty in the legacy
    /// method, which does not measure flicker.
    std::optional<FlickerMeasurement> Flicker;
};

/// The in-force method's own numbers, from a whole series (at least ten values; fewer is the caller's
/// data-format failure). Fills Skipped, SteadyStates, Changes, Evaluated, Dc, Dmax, Tmax, the three rows,
/// Passed, ResultText, Reason and Curve of `result`; NominalVoltage, SteadyTolerance and DmaxLimit must
/// be set before.
void EvaluateVoltageChangesInForce(std::span<const double> values, VoltageChangeResult& result);

/// Returns the outcome of `quantity`: the decision rule's where guarded acceptance judged it, else
/// complies or fails as Conforms says.
Outcome QuantityOutcome(const VoltageChangeResult& result, const VoltageQuantity& quantity);

/// Wraps a legacy evaluation (with its curve) as the section's result.
VoltageChangeResult LegacyVoltageResult(VoltageEvaluation legacy, const ProtocolSettings& settings);

/// Evaluates a whole series by the method of `settings`: the legacy numbers always, the current
/// method's (with its flicker measurement) when it is chosen.
VoltageChangeResult EvaluateVoltageChanges(std::span<const double> values, const ProtocolSettings& settings);

} // namespace pelmatic::protocol

#endif
