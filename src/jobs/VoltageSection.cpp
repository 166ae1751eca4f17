#include "jobs/VoltageSection.h"

#include "host/JobHost.h"
#include "protocol/DataPlausibility.h"
#include "protocol/FlickerTexts.h"
#include "protocol/PrintedNumbers.h"
#include "jobs/ProtocolEvidence.h"
#include "protocol/ProtocolTemplates.h"
#include "protocol/ProtocolText.h"
#include "protocol/VoltageSectionResult.h"
#include "protocol/SectionTexts.h"
#include "protocol/VoltageLegacy.h"

#include <limits>

namespace pelmatic::protocol {

namespace {

using office::Variant;

/// Writes the walk's curve into the chart cells, with the section's cancel checks and progress steps.
class ChartCells final : public VoltageEventSink {
public:
    ChartCells(jobs::JobHost& host, const office::excel::Range& cells) : m_host(host), m_cells(cells) {}

    void OnWalkStep() override
    {
        jobs::CheckCancel(m_host);
        m_host.StepProgress();
    }
    void OnLevelCell(std::size_t row, double level) override
    {
        Put(row, level);
        jobs::CheckCancel(m_host);
        m_host.StepProgress();
    }
    void OnDeviationCell(std::size_t row, double deviation) override
    {
        Put(row, deviation);
        m_host.StepProgress();
    }

private:
    void Put(std::size_t row, double value) const
    {
        m_cells.SetItem(static_cast<std::uint32_t>(row), 1u, Variant::R8(value));
    }

    jobs::JobHost& m_host;
    const office::excel::Range& m_cells;
};

/// The in-force method evaluates the whole series at once, then writes its curve into the chart cells
/// with a cancel check and a progress step per cell. The chart plots (Un − U) / Un, a drop upwards, in
/// the sign of the table's d values (the result's curve, as evaluate gives it, is (U − Un) / Un).
VoltageChangeResult EvaluateInForce(jobs::JobHost& host, const std::vector<double>& read,
                                    const ProtocolSettings& settings, const office::excel::Range& cells)
{
    VoltageChangeResult result = EvaluateVoltageChanges(read, settings);
    for (std::size_t i = 0; result.Readable && i < result.Curve.size(); ++i) {
        cells.SetItem(static_cast<std::uint32_t>(i + 1), 1u, Variant::R8(-result.Curve[i]));
        jobs::CheckCancel(host);
        host.StepProgress();
    }
    return result;
}

/// Seconds from the start of the record at which value i begins.
constexpr double SecondsPerValue = MillisecondsPerValue / 1000.0;

/// One horizontal stretch of a limit line: from `from` to `to` seconds at `level` ± the limit.
struct LimitStretch {
    double from = 0.0;
    double to = 0.0;
    double level = 0.0;
};

/// Where the limits stand: the legacy method around 0 (U0) over the whole record; the in-force method
/// around each steady state, from its start to the start of the next one (or the record's end), in the
/// chart's sign (a drop upwards), so that the lines step with the levels each change is measured from.
std::vector<LimitStretch> LimitStretches(const VoltageChangeResult& result, double end)
{
    if (result.Norms != NormsMethod::InForce)
        return {{0.0, end, 0.0}};
    std::vector<LimitStretch> stretches;
    const auto& states = result.SteadyStates;
    for (std::size_t k = 0; k < states.size(); ++k) {
        const double from = static_cast<double>(states[k].First) * SecondsPerValue;
        const double to = k + 1 < states.size() ? static_cast<double>(states[k + 1].First) * SecondsPerValue : end;
        stretches.push_back({from, to, (result.NominalVoltage - states[k].Level) / result.NominalVoltage * 100.0});
    }
    return stretches;
}

/// Draws the curve over time and the limit lines that apply to it: column B holds the time of each
/// value (the curve's x values); columns D to F the two limit lines, dmax and the threshold of d(t) (x in
/// D; two rows a stretch above, an empty row, then the same below), as LimitStretches places them. The
/// limit series are optional in the chart template.
void ChartOverTime(const ChartWorkbook& chart, const office::excel::Chart& chartOfObject,
                   const office::excel::Series& curve, const VoltageChangeResult& result)
{
    const std::size_t n = result.ValueCount;
    for (std::size_t i = 0; i < n; ++i)
        chart.cells.SetItem(static_cast<std::uint32_t>(i + 1), 2u, Variant::R8(static_cast<double>(i) * SecondsPerValue));
    if (office::excel::Range times = OptionalRange(chart.worksheet, "B1", "B" + FormatUnsigned(static_cast<std::uint32_t>(n))))
        curve.SetXValues(times);
    // The time axis ends where the record does, not at the next round number the chart would choose.
    const double end = static_cast<double>(n) * SecondsPerValue;
    FixAxisScale(chartOfObject, office::excel::XlCategory, 0.0, end);

    const std::vector<LimitStretch> stretches = LimitStretches(result, end);
    if (stretches.empty())
        return;
    const auto rows = static_cast<std::uint32_t>(stretches.size() * 2);
    const std::uint32_t below = rows + 2; // the first row of the lower line, after an empty one
    for (std::uint32_t first : {1u, below})
        for (std::uint32_t i = 0; i < rows; ++i)
            chart.cells.SetItem(first + i, 4u, Variant::R8(i % 2 == 0 ? stretches[i / 2].from : stretches[i / 2].to));
    const std::string last = FormatUnsigned(below + rows - 1);
    const double limits[] = {result.MaxChange.Limit, result.Norms == NormsMethod::InForce ? InForceTmaxThreshold
                                                                                        : OverLimitDeviation};
    for (std::uint32_t line = 0; line < 2; ++line) {
        const office::excel::Series series = OptionalSeries(chartOfObject, static_cast<int>(line) + 2);
        if (!series)
            continue;
        const std::uint32_t column = 5u + line;
        for (std::uint32_t i = 0; i < rows; ++i)
            chart.cells.SetItem(i + 1, column, Variant::R8(stretches[i / 2].level + limits[line]));
        for (std::uint32_t i = 0; i < rows; ++i)
            chart.cells.SetItem(below + i, column, Variant::R8(stretches[i / 2].level - limits[line]));
        const std::string letter(1, static_cast<char>('A' + column - 1));
        if (office::excel::Range values = OptionalRange(chart.worksheet, letter + "1", letter + last))
            series.SetValues(values);
        if (office::excel::Range xs = OptionalRange(chart.worksheet, "D1", "D" + last))
            series.SetXValues(xs);
    }
}

// The table's flicker row: Pst and its comparison with 1.0 (informative); the legacy method does not
// measure flicker and says so.
void FillFlickerRow(const ProtocolContext& context, const VoltageChangeResult& result)
{
    const double seconds = static_cast<double>(result.ValueCount) * SecondsPerValue;
    ReplacePlaceholder(context, PlaceholderPstLabel, Variant::String(PstLabelText(seconds)));
    ReplacePlaceholder(context, PlaceholderPst,
                       Variant::String(result.Flicker ? PstValueText(*result.Flicker) : std::string(TextNotMeasured)));
    ReplacePlaceholder(context, PlaceholderPstNote,
                       Variant::String(result.Flicker ? PstComparisonText(*result.Flicker) : std::string(TextNoComparison)));
}

} // namespace

VoltageChangeResult VoltageSection(const ProtocolContext& context, const SectionSource& source,
                                   const ProtocolSettings& settings)
{
    jobs::JobHost& host = context.host;

    ChartWorkbook chart = OpenChartWorkbook(context, TemplatePath(context.templateDir, VoltageChartTemplate));
    const office::excel::ChartObject chartObject = chart.worksheet.ChartObjects(Variant::I4(1));
    const office::excel::Chart chartOfObject = chartObject.Chart();
    const office::excel::Series series = chartOfObject.SeriesCollection(Variant::I4(1));

    SourceValues values(source);
    office::excel::Workbook dataWorkbook;
    office::excel::Range dataCells;
    if (source.fromWorkbook) {
        dataWorkbook = OpenDataWorkbook(context, source.workbookPath, VoltageWorkbookFailureText);
        dataCells = FirstSheetCells(dataWorkbook);
        values.Attach(dataCells);
    }

    // Every value is read and checked before the walk, so a series that cannot be a voltage record is
    // refused before anything of it is written.
    const std::vector<double> read = values.ReadAll(std::numeric_limits<std::uint32_t>::max());
    if (source.fromWorkbook && read.size() >= SheetRowCount)
        ReportSourceError(host, source, std::string(TextTooManyValues));
    // The data ends at its first cell without a number; numbers anywhere below it mean the column is
    // interrupted (a gap of any length and kind), and taking what came before would cut the record short
    // without a word.
    if (source.fromWorkbook)
        if (const std::string gap = InterruptedColumnText(dataCells, read.size(), source.workbookPath); !gap.empty())
            ReportSourceError(host, source, gap);
    if (read.size() < ReferenceValueCount)
        ReportSourceError(host, source,
                          values.DescribeMissing(read.size()) + "; нужно не меньше " +
                              std::to_string(ReferenceValueCount) + " значений напряжения");
    if (const Implausibility fault = CheckVoltageValues(read))
        ReportSourceError(host, source, fault.Reason, fault.Index);
    context.evidence.Values("voltage", read);

    VoltageChangeResult result;
    if (settings.Norms == NormsMethod::InForce) {
        result = EvaluateInForce(host, read, settings, chart.cells);
    } else {
        ChartCells sink(host, chart.cells);
        result = LegacyVoltageResult(
            EvaluateVoltage(
                [&read](std::size_t i) { return i < read.size() ? std::optional<double>(read[i]) : std::nullopt; },
                settings.Stationarity, sink),
            settings);
    }
    if (!result.Readable)
        ReportDataFormatError(host);
    double sum = 0.0;
    for (const double v : read)
        sum += v;
    result.MeanVoltage = sum / static_cast<double>(read.size());

    InsertSection(context, TemplatePath(context.templateDir, VoltageTemplate));

    const VoltageMethodFacts facts = VoltageFacts(result, settings.Stationarity);
    const bool stated = FillSectionTexts(context, VoltageSectionNumber(), VoltageScopeText(facts), VoltageMethodText(facts),
                     SourceLineText(source.Text(result.ValueCount), settings.OmraNo), VoltageVerdictLine(facts));
    ReplacePlaceholder(context, PlaceholderLimitDmax, Variant::String(PrintShortest(facts.dmaxLimit)));
    ReplacePlaceholder(context, PlaceholderLimitDc, Variant::String(PrintShortest(facts.dcLimit)));
    ReplacePlaceholder(context, PlaceholderLimitTime, Variant::String(std::to_string(facts.timeLimit)));
    ReplacePlaceholder(context, PlaceholderThreshold, Variant::String(PrintShortest(facts.threshold)));
    ReplacePlaceholder(context, PlaceholderFigureText, Variant::String(VoltageFigureText(facts)));
    FillFlickerRow(context, result);

    ChartOverTime(chart, chartOfObject, series, result);
    SelectPlaceholder(context, PlaceholderGraph);
    const std::string lastCell = "A" + FormatUnsigned(static_cast<std::uint32_t>(result.ValueCount));
    if (office::excel::Range range = OptionalRange(chart.worksheet, "A1", lastCell))
        PasteChart(context, series, chartObject, std::move(range));

    jobs::CheckCancel(host);

    // From the first row's measured-value cell: value, then its verdict two cells on (the limit cell
    // between them is the template's), for the three rows of the method that ran.
    SelectPlaceholder(context, PlaceholderDmax);
    const VoltageQuantity* const rows[] = {&result.MaxChange, &result.SteadyChange, &result.Duration};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        if (i > 0)
            MoveRightCells(context, 2);
        const std::string row = "строка " + std::to_string(i + 1) + ": ";
        WriteCell(context, row + "значение", rows[i]->ValueText);
        MoveRightCells(context, 2);
        WriteCell(context, row + "оценка", rows[i]->VerdictText);
    }

    ReplacePlaceholder(context, PlaceholderLegend,
                       Variant::String(VerdictLegendText({rows[0]->VerdictText, rows[1]->VerdictText, rows[2]->VerdictText})));
    ReplacePlaceholder(context, PlaceholderTestResult,
                       Variant::String(VerdictLineVerdict(VoltageVerdictLine(facts), stated, result.ResultText)));

    if (dataWorkbook)
        CloseWorkbook(context, dataWorkbook);
    CloseWorkbook(context, chart.workbook);
    return result;
}

} // namespace pelmatic::protocol
