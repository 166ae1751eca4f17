#include "protocol/VoltageLegacy.h"

#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"

#include <cmath>

namespace pelmatic::protocol {

double ChangeThreshold(std::uint32_t stationarity)
{
    return stationarity * 0.0002;
}

VoltageWalker::VoltageWalker(std::span<const double, ReferenceValueCount> reference, std::uint32_t stationarity)
    : m_threshold(ChangeThreshold(stationarity))
{
    double sum = 0.0;
    for (double v : reference)
        sum += v;
    m_u0 = sum * 0.1;
    m_current = reference[0];
    m_segmentSum = reference[0];
}

double VoltageWalker::Level(std::size_t end) const
{
    const double count = static_cast<double>(end - m_segmentStart);
    return (m_segmentSum / count - m_u0) / m_u0 * 100.0;
}

void VoltageWalker::WriteSegment(std::size_t end, double level, VoltageEventSink& sink) const
{
    // A segment opened by a change sample keeps that sample's own deviation in its first cell.
    const std::size_t first = m_segmentStart == 0 ? 0 : m_segmentStart + 1;
    for (std::size_t j = first; j < end; ++j)
        sink.OnLevelCell(j + 1, level);
}

void VoltageWalker::Feed(double value, VoltageEventSink& sink)
{
    const double previous = m_current;
    ++m_n;
    m_current = value;
    // Not-a-number steps (a zero previous value) fail the comparison and so count as change samples.
    if (std::fabs((m_current - previous) / previous) <= m_threshold) {
        m_segmentSum += m_current;
        return;
    }
    WriteSegment(m_n, Level(m_n), sink);
    m_segmentSum = m_current;
    m_segmentStart = m_n;

    const double deviation = (m_current - m_u0) / m_u0 * 100.0;
    sink.OnDeviationCell(m_n + 1, deviation);
    const double magnitude = std::fabs(deviation);
    if (magnitude > m_dmax)
        m_dmax = magnitude;
    if (magnitude > OverLimitDeviation) {
        m_run += MillisecondsPerValue;
    } else {
        if (m_run > m_overLimitTime)
            m_overLimitTime = m_run;
        m_run = 0;
    }
}

VoltageResults VoltageWalker::Finish(VoltageEventSink& sink)
{
    const std::size_t count = m_n + 1;
    const double level = Level(count);

    VoltageResults r;
    r.ReferenceVoltage = m_u0;
    r.ValueCount = count;
    // The last segment's level is the steady-state change even when the segment is only its change
    // sample; its level then equals that sample's deviation, already part of Dmax.
    r.SteadyStateChange = level;
    if (std::fabs(level) > m_dmax)
        m_dmax = std::fabs(level);
    WriteSegment(count, level, sink);
    // A run still open when the data ends lasted at least this long.
    if (m_run > m_overLimitTime)
        m_overLimitTime = m_run;

    r.Dmax = m_dmax;
    r.OverLimitTime = m_overLimitTime;
    r.DmaxConforms = !(r.Dmax > DmaxLimit);
    r.SteadyStateChangeConforms = !(r.SteadyStateChange > SteadyStateChangeLimit);
    r.OverLimitTimeConforms = !(r.OverLimitTime > OverLimitTimeLimit);
    r.Passed = r.DmaxConforms && r.SteadyStateChangeConforms && r.OverLimitTimeConforms;
    r.DmaxText = PrintPercent(r.Dmax);
    r.DmaxVerdictText = std::string(VerdictText(r.DmaxConforms));
    r.SteadyStateChangeText = PrintPercent(r.SteadyStateChange);
    r.SteadyStateChangeVerdictText = std::string(VerdictText(r.SteadyStateChangeConforms));
    r.OverLimitTimeText = FormatUnsigned(r.OverLimitTime);
    r.OverLimitTimeVerdictText = std::string(VerdictText(r.OverLimitTimeConforms));
    r.ResultText = std::string(protocol::ResultText(r.Passed));
    return r;
}

VoltageEvaluation EvaluateVoltage(const VoltageReader& read, std::uint32_t stationarity, VoltageEventSink& sink)
{
    VoltageEvaluation e;
    std::array<double, ReferenceValueCount> reference{};
    for (std::size_t i = 0; i < ReferenceValueCount; ++i) {
        const std::optional<double> v = read(i);
        if (!v) {
            e.Readable = false;
            e.FailedIndex = i;
            e.Results.Passed = false;
            return e;
        }
        reference[i] = *v;
    }
    VoltageWalker walker(reference, stationarity);
    for (;;) {
        sink.OnWalkStep();
        const std::optional<double> v = read(walker.NextIndex());
        if (!v)
            break;
        walker.Feed(*v, sink);
    }
    e.Results = walker.Finish(sink);
    return e;
}

namespace {

// Keeps the chart column as the cells would hold it.
class CurveRecorder final : public VoltageEventSink {
public:
    explicit CurveRecorder(std::vector<double>& curve) : m_curve(&curve) {}
    void OnLevelCell(std::size_t row, double level) override { Put(row, level); }
    void OnDeviationCell(std::size_t row, double deviation) override { Put(row, deviation); }

private:
    void Put(std::size_t row, double value)
    {
        if (row > m_curve->size())
            m_curve->resize(row);
        (*m_curve)[row - 1] = value;
    }
    std::vector<double>* m_curve;
};

} // namespace

VoltageEvaluation EvaluateVoltageValues(std::span<const double> values, std::uint32_t stationarity)
{
    std::vector<double> curve;
    curve.reserve(values.size());
    CurveRecorder recorder(curve);
    const VoltageReader read = [values](std::size_t i) -> std::optional<double> {
        if (i < values.size())
            return values[i];
        return std::nullopt;
    };
    VoltageEvaluation e = EvaluateVoltage(read, stationarity, recorder);
    e.DeviationCurve = std::move(curve);
    return e;
}

} // namespace pelmatic::protocol
