#ifndef PELMATIC_PROTOCOL_VOLTAGELEGACY_H
#define PELMATIC_PROTOCOL_VOLTAGELEGACY_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelmatic::protocol {

/// Values averaged into the reference voltage U0.
inline constexpr std::size_t ReferenceValueCount = 10;
/// Time one value stands for, milliseconds.
inline constexpr std::uint32_t MillisecondsPerValue = 20;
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

/// Receives the events of a walk in the order the voltage section performs them. Rows are 1-based:
/// row j + 1 holds the curve value of index j. Each index gets exactly one cell.
class VoltageEventSink {
public:
    virtual ~VoltageEventSink() = default;
    /// A pass of the walk begins, before the next value is read (a cancel check and a progress step).
    virtual void OnWalkStep() {}
    /// A value of a steady segment gets its segment's level (the cell, then a cancel check and a step).
    virtual void OnLevelCell(std::size_t row, double level) { (void)row, (void)level; }
    /// A change sample gets its own deviation (the cell, then a progress step without a cancel check).
    virtual void OnDeviationCell(std::size_t row, double deviation) { (void)row, (void)deviation; }
};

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

    /// Takes value NextIndex(); a change sample closes the running segment and reports its cells.
    void Feed(double value, VoltageEventSink& sink);

    /// Closes the last segment, reports its cells and returns the results. Call once.
    VoltageResults Finish(VoltageEventSink& sink);

private:
    double Level(std::size_t end) const;
    void WriteSegment(std::size_t end, double level, VoltageEventSink& sink) const;

    double m_u0 = 0.0;
    double m_threshold = 0.0;
    double m_current = 0.0;
    double m_segmentSum = 0.0;
    std::size_t m_segmentStart = 0;
    std::size_t m_n = 0;
    double m_dmax = 0.0;
    std::uint32_t m_run = 0;
    std::uint32_t m_overLimitTime = 0;
};

/// Reads value i of a source, or nothing once the data has ended.
using VoltageReader = std::function<std::optional<double>(std::size_t index)>;

/// Outcome of a whole evaluation.
struct VoltageEvaluation {
    /// False when fewer than ten values could be read; FailedIndex is then the first missing index,
    /// and nothing was reported to the sink.
    bool Readable = true;
    std::size_t FailedIndex = 0;
    VoltageResults Results;
    /// The chart column as the cells hold it (index j is row j + 1); filled by EvaluateVoltageValues.
    std::vector<double> DeviationCurve;
};

/// Runs the whole evaluation with the reads of the voltage section: values 0..9 for the reference,
/// then the walk from value 1 on, each read preceded by OnWalkStep, until `read` returns nothing.
VoltageEvaluation EvaluateVoltage(const VoltageReader& read, std::uint32_t stationarity, VoltageEventSink& sink);

/// Evaluates a value series held in memory and records the deviation curve.
VoltageEvaluation EvaluateVoltageValues(std::span<const double> values, std::uint32_t stationarity);

} // namespace pelmatic::protocol

#endif
