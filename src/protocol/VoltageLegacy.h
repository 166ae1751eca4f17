#ifndef PELMATIC_PROTOCOL_VOLTAGELEGACY_H
#define PELMATIC_PROTOCOL_VOLTAGELEGACY_H

#include "protocol/SectionTexts.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::protocol {

struct EvaluationSettings;

/// Values averaged into the reference voltage U0.
inline constexpr std::size_t ReferenceValueCount = 10;
/// Time one value stands for, milliseconds.
inline constexpr std::uint32_t MillisecondsPerValue = 20;
/// Seconds one value stands for: value i begins i × SecondsPerValue after the start of the record.
inline constexpr double SecondsPerValue = MillisecondsPerValue / 1000.0;
/// A change sample deviating by more than this (percent) extends the over-limit run.
inline constexpr double OverLimitDeviation = 3.0;
/// Dmax fails above this (percent).
inline constexpr double DmaxLimit = 4.0;
/// SteadyStateChange fails above this (percent, compared with its sign).
inline constexpr double SteadyStateChangeLimit = 3.0;
/// OverLimitTime fails above this (milliseconds).
inline constexpr std::uint32_t OverLimitTimeLimit = 200;

/// Returns the relative step between neighbouring values above which a value is a change sample.
double ChangeThreshold(std::uint32_t stationarity);

/// How the chart column of a voltage section is written, one entry per progress step in the order the
/// walk reaches them: a pass of the walk (a cancel check), the next cell followed by a cancel check, or
/// the next cell alone. Cells are written in the order of their values.
enum class CurveStep : std::uint8_t { Pass, CheckedCell, Cell };

/// The quantities of a voltage evaluation, their verdicts and the protocol's texts.
struct VoltageResults {
    /// U0: the mean of the first ten values.
    double ReferenceVoltage = 0.0;
    /// N: the number of values read.
    std::size_t ValueCount = 0;
    /// Percent.
    double Dmax = 0.0;
    /// Percent, with its sign: the level of the last segment.
    double SteadyStateChange = 0.0;
    /// Milliseconds.
    std::uint32_t OverLimitTime = 0;
    /// True when the quantity conforms to its limit.
    bool DmaxConforms = true;
    bool SteadyStateChangeConforms = true;
    bool OverLimitTimeConforms = true;
    bool Passed = true;
    std::string DmaxText;
    std::string DmaxVerdictText;
    std::string SteadyStateChangeText;
    std::string SteadyStateChangeVerdictText;
    std::string OverLimitTimeText;
    std::string OverLimitTimeVerdictText;
    /// "ПРОЙДЕН" or "НЕ ПРОЙДЕН".
    std::string ResultText;
};

/// Splits a value series into steady segments and change samples as the values come in, one at a time.
/// Construct it from the first ten values, feed it values 1, 2, ... (index NextIndex()) until the data
/// ends, then Finish(). Fed values 1..9 are the reference values read again.
class VoltageWalker {
public:
    VoltageWalker(std::span<const double, ReferenceValueCount> reference, std::uint32_t stationarity);

    /// Returns U0.
    double ReferenceVoltage() const { return m_u0; }
    /// Returns the index the next fed value stands for.
    std::size_t NextIndex() const { return m_n + 1; }

    /// A pass of the walk begins, before the next value is read.
    void Pass() { m_steps.push_back(CurveStep::Pass); }

    /// Takes value NextIndex(); a change sample closes the running segment and gives its cells.
    void Feed(double value);

    /// Closes the last segment, gives its cells and returns the results. Call once.
    VoltageResults Finish();

    /// The chart column (index j is row j + 1) and the order it is written in, as far as the walk has
    /// come; complete after Finish.
    std::vector<double>& Curve() { return m_curve; }
    std::vector<CurveStep>& Steps() { return m_steps; }

private:
    double Level(std::size_t end) const;
    void WriteSegment(std::size_t end, double level);
    void Put(std::size_t index, double value, CurveStep step);

    double m_u0 = 0.0;
    double m_threshold = 0.0;
    double m_current = 0.0;
    double m_segmentSum = 0.0;
    std::size_t m_segmentStart = 0;
    std::size_t m_n = 0;
    double m_dmax = 0.0;
    std::uint32_t m_run = 0;
    std::uint32_t m_overLimitTime = 0;
    std::vector<double> m_curve;
    std::vector<CurveStep> m_steps;
};

/// Reads value i of a source, or nothing once the data has ended.
using VoltageReader = std::function<std::optional<double>(std::size_t index)>;

/// Outcome of a whole evaluation.
struct VoltageEvaluation {
    /// False when fewer than ten values could be read; FailedIndex is then the first missing index.
    bool Readable = true;
    std::size_t FailedIndex = 0;
    VoltageResults Results;
    /// The chart column (index j is row j + 1): each value's deviation from U0 for a change sample, its
    /// segment's level otherwise.
    std::vector<double> DeviationCurve;
    /// The order the column is written in, with the walk's passes: the section's progress and cancel
    /// checks.
    std::vector<CurveStep> Steps;
};

/// Runs the whole evaluation with the reads of the voltage section: values 0..9 for the reference,
/// then the walk from value 1 on, one pass per read, until `read` returns nothing.
VoltageEvaluation EvaluateVoltage(const VoltageReader& read, std::uint32_t stationarity);

/// Evaluates a value series held in memory.
VoltageEvaluation EvaluateVoltageValues(std::span<const double> values, std::uint32_t stationarity);

/// What the legacy method gives beyond the section's rows: its quantities with their texts, and the
/// stationarity criterion it ran with.
struct VoltageLegacyDetails {
    VoltageResults Results;
    std::uint32_t Stationarity = 0;
};

/// The legacy method's texts of the protocol's voltage section.
std::string LegacyVoltageScopeText(const VoltageMethodFacts& facts);
std::string LegacyVoltageMethodText(const VoltageMethodFacts& facts);
std::string LegacyVoltageFigureText(const VoltageMethodFacts& facts);
VerdictLineTexts LegacyVoltageVerdictLine(const VoltageMethodFacts& facts);

/// The rules the legacy method judges by, as the protocol names them (its hyphens made no-break where
/// printed): the 1994 edition, no national standard of that year being confirmed.
inline constexpr std::string_view LegacyVoltageStandard = "IEC 61000-3-3:1994";

struct VoltageSectionResult;

/// Evaluates a whole series by the legacy method (U0 from the first ten values, the 1994 limits).
VoltageSectionResult EvaluateVoltageLegacy(std::span<const double> values, const EvaluationSettings& settings);

} // namespace pelmatic::protocol

#endif
