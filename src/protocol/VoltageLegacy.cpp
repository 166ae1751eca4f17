// The legacy voltage-change method: U0 from the first ten values, steady segments by the stationarity
// criterion, and Dmax, the signed steady-state change and the time over 3 % against the 1994 limits.

#include "protocol/VoltageLegacy.h"

#include "protocol/DecisionRule.h"
#include "protocol/EvaluationSettings.h"
#include "protocol/FlickerTexts.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "protocol/StandardDesignations.h"
#include "protocol/VoltageSectionResult.h"

#include <cmath>

namespace pelmatic::protocol {

// Converts % per second into a fraction per 20 ms value: 10 %/s is 0.2 % per period, so 10 *
// 0.0002 = 0.002. LegacyVoltageMethodText prints the same criterion in percent with its own factor
// 0.02; the two must change together.
double ChangeThreshold(std::uint32_t stationarity)
{
    return stationarity * 0.0002;
}

// Takes all the reference values into U0 but only the first into the open segment; the others
// count here toward the mean alone.
VoltageWalker::VoltageWalker(std::span<const double, ReferenceValueCount> reference, std::uint32_t stationarity)
    : m_threshold(ChangeThreshold(stationarity))
{
    double sum = 0.0;
    for (double v : reference)
        sum += v;
    // The factor is one over the ten reference values, so it has to follow ReferenceValueCount.
    m_u0 = sum * 0.1;
    m_current = reference[0];
    m_segmentSum = reference[0];
}

// Mean of the open segment, from its start up to but not including `end`, as a signed deviation
// from U0 in percent. With U0 = 230 V and a mean of 223.1 V it gives -3.0. `end` must lie beyond
// the segment's start, or the count is zero.
double VoltageWalker::Level(std::size_t end) const
{
    const double count = static_cast<double>(end - m_segmentStart);
    return (m_segmentSum / count - m_u0) / m_u0 * 100.0;
}

void VoltageWalker::Put(std::size_t index, double value, CurveStep step)
{
    // The curve is addressed by index and grows on demand, while the steps are a log in the order
    // of writing.
    if (index >= m_curve.size())
        m_curve.resize(index + 1);
    m_curve[index] = value;
    m_steps.push_back(step);
}

void VoltageWalker::WriteSegment(std::size_t end, double level)
{
    // A segment opened by a change sample keeps that sample's own deviation in its first cell.
    const std::size_t first = m_segmentStart == 0 ? 0 : m_segmentStart + 1;
    // A later segment made of its change sample alone writes nothing here, since Feed has already
    // put that cell.
    for (std::size_t j = first; j < end; ++j)
        Put(j, level, CurveStep::CheckedCell);
}

// Sorts each value into the open segment or starts a new one with it. The step is measured against
// the previous value, not U0: at 10 %/s, 230 to 229.6 V (0.17 %) is steady and 230 to 229.5 V
// (0.22 %) is a change.
void VoltageWalker::Feed(double value)
{
    const double previous = m_current;
    ++m_n;
    m_current = value;
    // Not-a-number steps (a zero previous value) fail the comparison and so count as change samples.
    if (std::fabs((m_current - previous) / previous) <= m_threshold) {
        // Steady values return here, before the peak and time counting below; they add only to the
        // segment's mean and neither extend nor end a run over the threshold.
        m_segmentSum += m_current;
        return;
    }
    // The old segment has to be closed before its sum and start are replaced. m_n is already the
    // new value's index and so the exclusive end of the old segment.
    WriteSegment(m_n, Level(m_n));
    m_segmentSum = m_current;
    m_segmentStart = m_n;

    const double deviation = (m_current - m_u0) / m_u0 * 100.0;
    // The change sample gets its own deviation at once; the cells after it wait until the segment
    // closes and its mean is known.
    Put(m_n, deviation, CurveStep::Cell);
    const double magnitude = std::fabs(deviation);
    if (magnitude > m_dmax)
        m_dmax = magnitude;
    // Each change sample above the threshold adds one value's duration; the first one at or below
    // it ends the run, and the longest run is kept, not the sum of them.
    if (magnitude > OverLimitDeviation) {
        m_run += MillisecondsPerValue;
    } else {
        if (m_run > m_overLimitTime)
            m_overLimitTime = m_run;
        m_run = 0;
    }
}

// Closes the walk and is meant to be called once, after the last Feed: it writes the segment still
// open, settles the maxima and then judges them.
VoltageResults VoltageWalker::Finish()
{
    // m_n is the index of the last value taken, hence one less than the count.
    const std::size_t count = m_n + 1;
    const double level = Level(count);

    VoltageResults r;
    r.ReferenceVoltage = m_u0;
    r.ValueCount = count;
    // The last segment's level is the steady-state change even when the segment is only its change
    // sample; its level then equals that sample's deviation, already part of Dmax.
    r.SteadyStateChange = level;
    // The last level can exceed every change sample when the voltage drifted in steady steps, so
    // it joins the maximum before Dmax is copied out.
    if (std::fabs(level) > m_dmax)
        m_dmax = std::fabs(level);
    WriteSegment(count, level);
    // A run still open when the data ends lasted at least this long.
    if (m_run > m_overLimitTime)
        m_overLimitTime = m_run;

    r.Dmax = m_dmax;
    r.OverLimitTime = m_overLimitTime;
    // A value equal to its limit conforms; only one above it fails.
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

namespace {

// The walk over `read`, its curve and steps held for `expected` values.
VoltageEvaluation Walk(const VoltageReader& read, std::uint32_t stationarity, std::size_t expected)
{
    // A value missing among the reference values makes the whole evaluation unreadable, because U0
    // cannot be formed; after them a missing value simply ends the record.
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
    // `expected` only reserves memory; the walk's length is decided by the reader.
    walker.Curve().reserve(expected);
    walker.Steps().reserve(2 * expected);
    for (;;) {
        walker.Pass();
        const std::optional<double> v = read(walker.NextIndex());
        if (!v)
            break;
        walker.Feed(*v);
    }
    e.Results = walker.Finish();
    // The curve and steps are moved out only after Finish, which still writes the last segment
    // into both.
    e.DeviationCurve = std::move(walker.Curve());
    e.Steps = std::move(walker.Steps());
    return e;
}

} // namespace

VoltageEvaluation EvaluateVoltage(const VoltageReader& read, std::uint32_t stationarity)
{
    // The length is unknown before the reader runs out, so nothing is reserved.
    return Walk(read, stationarity, 0);
}

VoltageEvaluation EvaluateVoltageValues(std::span<const double> values, std::uint32_t stationarity)
{
    // Captures the span, not the numbers. The end of the series reads as a missing value, so seven
    // values give an unreadable result with FailedIndex 7.
    const VoltageReader read = [values](std::size_t i) -> std::optional<double> {
        if (i < values.size())
            return values[i];
        return std::nullopt;
    };
    return Walk(read, stationarity, values.size());
}

std::string LegacyVoltageScopeText(const VoltageMethodFacts& f)
{
    // The limits 3 %, 4 % and 200 ms are written out in this text rather than taken from the
    // facts, so a changed constant has to be changed here too.
    return "Перерасчёт по правилам " + PrintedOrDefault(f.standard, StandardPart::Voltage, NormsMethod::Legacy) +
           " (dc ≤ 3\u00A0%, dmax ≤ 4\u00A0%, Tmax — время, в течение которого d(t) превышает 3\u00A0%, — не более "
           "200\u00A0мс) для сравнения с ранее выданными протоколами: относительные изменения напряжения dc, dmax и "
           "Tmax. " + FlickerScopeText(false);
}

std::string LegacyVoltageMethodText(const VoltageMethodFacts& f)
{
    const std::string body =
        "Метод " + PrintedOrDefault(f.standard, StandardPart::Voltage, NormsMethod::Legacy) + ": d(t) отсчитывается от опорного напряжения U0 = " +
        WithUnit(PrintPercent(f.referenceVoltage), "В") + " (среднее первых десяти значений); установившийся "
        "режим — изменение между соседними значениями не более " + WithUnit(std::to_string(f.stationarity), "%/с") +
        " (" + WithUnit(PrintShortest(f.stationarity * 0.02), "%") + " за период); dc — уровень последнего "
        "установившегося участка со знаком. " + VoltageValuesText(f.valueCount) + ".";
    return f.decisionRule.empty() ? body : body + " " + f.decisionRule;
}

std::string LegacyVoltageFigureText(const VoltageMethodFacts&)
{
    return "Отклонение напряжения от U0, %: снижение — со знаком минус, как dc в таблице; линии — норма dmax и "
           "порог d(t) около U0" + VoltageFigureTime();
}

VerdictLineTexts LegacyVoltageVerdictLine(const VoltageMethodFacts& f)
{
    // Worded as a recalculation, where the in-force method uses TestResultLine.
    return RecalculationLine(PrintedOrDefault(f.standard, StandardPart::Voltage, NormsMethod::Legacy),
                             " по dc, dmax и Tmax; " + FlickerResultScopeText(false));
}

namespace {

// Builds one row from a verdict and texts already made by the walk, so nothing is judged a second
// time here.
VoltageQuantity Row(std::string label, std::string textLabel, double value, bool conforms, double limit,
                    std::string text, std::string verdict, std::string limitText)
{
    VoltageQuantity q;
    q.Label = std::move(label);
    q.TextLabel = std::move(textLabel);
    q.Value = value;
    q.Limit = limit;
    q.Conforms = conforms;
    q.ValueText = std::move(text);
    q.LimitText = std::move(limitText);
    q.VerdictText = std::move(verdict);
    return q;
}

} // namespace

// Runs the walk, turns its results into the section's rows and chart data, then gathers the facts
// from which the texts are built. The facts must be complete before the text functions are called.
VoltageSectionResult EvaluateVoltageLegacy(std::span<const double> values, const EvaluationSettings& settings)
{
    VoltageEvaluation e = EvaluateVoltageValues(values, settings.Stationarity);
    if (!e.Readable)
        return UnreadableVoltage(e.FailedIndex);
    VoltageSectionResult r;
    // Refers into `e`, whose curve and steps are moved away below while Results stays in place.
    const VoltageResults& l = e.Results;
    r.ValueCount = l.ValueCount;
    const std::string threshold = PrintShortest(OverLimitDeviation);
    r.MaxChange = Row("dmax, %", "Dmax, %", l.Dmax, l.DmaxConforms, DmaxLimit, l.DmaxText, l.DmaxVerdictText,
                      PrintPercent(DmaxLimit));
    r.SteadyChange = Row("dc, %", "Установившееся изменение, %", l.SteadyStateChange, l.SteadyStateChangeConforms,
                         SteadyStateChangeLimit, l.SteadyStateChangeText, l.SteadyStateChangeVerdictText,
                         PrintPercent(SteadyStateChangeLimit));
    r.Duration = Row("d(t) > " + threshold + " %, мс", "Время превышения 3 %, мс", l.OverLimitTime,
                     l.OverLimitTimeConforms, OverLimitTimeLimit, l.OverLimitTimeText, l.OverLimitTimeVerdictText,
                     FormatUnsigned(OverLimitTimeLimit));
    r.TextValueWidth = 12;
    r.Passed = l.Passed;
    r.ResultText = l.ResultText;
    r.Curve = std::move(e.DeviationCurve);
    r.CurveSteps = std::move(e.Steps);
    // One stretch around zero covers the whole record, because every deviation is measured from
    // the same U0.
    r.LimitStretches = {{0, r.ValueCount, 0.0}};
    r.MaxChangeLine = {DmaxLimit, "dmax"};
    r.ThresholdLine = {OverLimitDeviation, "d(t)"};

    VoltageMethodFacts facts;
    r.Standard = facts.standard = PrintedDesignation(settings, StandardPart::Voltage, NormsMethod::Legacy);
    facts.dmaxLimit = DmaxLimit;
    facts.dcLimit = SteadyStateChangeLimit;
    facts.timeLimit = OverLimitTimeLimit;
    facts.threshold = OverLimitDeviation;
    facts.referenceVoltage = l.ReferenceVoltage;
    facts.stationarity = settings.Stationarity;
    facts.valueCount = l.ValueCount;
    // The rule's text is fixed for this method; the verdicts stay as the walk gave them.
    facts.decisionRule = LegacyDecisionRuleText();
    r.ScopeText = LegacyVoltageScopeText(facts);
    r.MethodText = LegacyVoltageMethodText(facts);
    r.VerdictLine = LegacyVoltageVerdictLine(facts);
    // Takes the whole verdict line, so it has to follow the assignment of VerdictLine.
    r.ResultLead = r.VerdictLine.Whole();
    r.FigureText = LegacyVoltageFigureText(facts);
    // The legacy method does not measure flicker, and its row says so.
    r.PstLabelText = PstLabelText(static_cast<double>(r.ValueCount) * SecondsPerValue);
    r.PstText = std::string(TextNotMeasured);
    r.PstNoteText = std::string(TextNoComparison);
    r.ReferenceText = "U0 = " + PrintPercent(l.ReferenceVoltage) + "\u00A0В";
    // Integers go through to_string: a stream would group their digits under some locales.
    r.SettingsText = "критерий стационарности " + std::to_string(settings.Stationarity) + " %/с, значений: " +
                     std::to_string(l.ValueCount) + ", U0 = " + WithUnit(PrintPercent(l.ReferenceVoltage), "В");
    // Copies the results, since `l` ends with this function.
    r.Details = VoltageLegacyDetails{l, settings.Stationarity};
    return r;
}

} // namespace pelmatic::protocol
