#include "jobs/VoltageSection.h"

#include "host/JobHost.h"
#include "jobs/ProtocolEvidence.h"
#include "jobs/ProtocolJob.h"
#include "protocol/DataPlausibility.h"
#include "protocol/FlickerTexts.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/ProtocolTemplates.h"
#include "protocol/ProtocolText.h"
#include "protocol/SectionTexts.h"
#include "protocol/VoltageLegacy.h"
#include "protocol/VoltageSectionResult.h"

#include <limits>

namespace pelmatic::protocol {

namespace {

using office::Variant;

/// Writes the evaluated curve into the chart cells in the order the method gives, with its cancel
/// checks and progress steps; the chart plots the curve negated where the method says so.
void WriteCurve(jobs::JobHost& host, const VoltageSectionResult& result, const office::excel::Range& cells)
{
    // The walk's share of the progress, spread over its steps however many values the record has.
    ProgressShare progress(host, VoltageWalkSteps, result.CurveSteps.size());
    std::size_t next = 0;
    for (const CurveStep step : result.CurveSteps) {
        if (step != CurveStep::Pass) {
            const double value = result.Curve[next];
            cells.SetItem(static_cast<std::uint32_t>(next + 1), 1u, Variant::R8(result.ChartNegated ? -value : value));
            ++next;
        }
        if (step != CurveStep::Cell)
            jobs::CheckCancel(host);
        progress.Event();
    }
    progress.Finish();
}

/// Draws the curve over time and the limit lines that apply to it: column B holds the time of each
/// value (the curve's x values); columns D to F the two limit lines, dmax and the threshold of d(t) (x in
/// D; two rows a stretch above, an empty row, then the same below), as the result places them. The
/// limit series are optional in the chart template.
void ChartOverTime(const ChartWorkbook& chart, const office::excel::Chart& chartOfObject,
                   const office::excel::Series& curve, const VoltageSectionResult& result)
{
    const std::size_t n = result.ValueCount;
    for (std::size_t i = 0; i < n; ++i)
        chart.cells.SetItem(static_cast<std::uint32_t>(i + 1), 2u, Variant::R8(static_cast<double>(i) * SecondsPerValue));
    if (office::excel::Range times = OptionalRange(chart.worksheet, "B1", "B" + FormatUnsigned(static_cast<std::uint32_t>(n))))
        curve.SetXValues(times);
    // The time axis ends where the record does, not at the next round number the chart would choose.
    const double end = static_cast<double>(n) * SecondsPerValue;
    FixAxisScale(chartOfObject, office::excel::XlCategory, 0.0, end);

    // The stretches in seconds: from the start of a stretch's first value to the start of the next one.
    struct Stretch {
        double from, to, level;
    };
    std::vector<Stretch> stretches;
    for (const LimitStretch& s : result.LimitStretches)
        stretches.push_back({static_cast<double>(s.From) * SecondsPerValue,
                             s.To >= n ? end : static_cast<double>(s.To) * SecondsPerValue, s.Level});
    if (stretches.empty())
        return;
    const auto rows = static_cast<std::uint32_t>(stretches.size() * 2);
    const std::uint32_t below = rows + 2; // the first row of the lower line, after an empty one
    for (std::uint32_t first : {1u, below})
        for (std::uint32_t i = 0; i < rows; ++i)
            chart.cells.SetItem(first + i, 4u, Variant::R8(i % 2 == 0 ? stretches[i / 2].from : stretches[i / 2].to));
    const std::string last = FormatUnsigned(below + rows - 1);
    const double limits[] = {result.MaxChangeLine.Level, result.ThresholdLine.Level};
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

// The table's flicker row: Pst and its comparison with 1.0 (informative), or that it was not measured.
void FillFlickerRow(const ProtocolContext& context, const VoltageSectionResult& result)
{
    ReplacePlaceholder(context, PlaceholderPstLabel, Variant::String(result.PstLabelText));
    ReplacePlaceholder(context, PlaceholderPst, Variant::String(result.PstText));
    ReplacePlaceholder(context, PlaceholderPstNote, Variant::String(result.PstNoteText));
}

} // namespace

VoltageSectionResult VoltageSection(const ProtocolContext& context, const SectionSource& source,
                                   const ProtocolSettings& settings)
{
    jobs::JobHost& host = context.host;
    host.SetStep(StepReadingVoltage);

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
    StepProgressBy(host, VoltageReadSteps);

    // The section evaluates, then writes what the evaluation gives.
    host.SetStep(StepVoltageChanges);
    VoltageSectionResult result = EvaluateVoltageSection(read, settings);
    if (result.Readable)
        WriteCurve(host, result, chart.cells);
    if (!result.Readable)
        ReportDataFormatError(host);
    double sum = 0.0;
    for (const double v : read)
        sum += v;
    result.MeanVoltage = sum / static_cast<double>(read.size());

    host.SetStep(StepVoltageChart);
    InsertSection(context, TemplatePath(context.templateDir, VoltageTemplate));

    const bool stated = FillSectionTexts(context, VoltageSectionNumber(), result.ScopeText, result.MethodText,
                                         SourceLineText(source.Text(result.ValueCount), settings.OmraNo),
                                         result.VerdictLine);
    ReplacePlaceholder(context, PlaceholderLimitDmax, Variant::String(PrintShortest(result.MaxChange.Limit)));
    ReplacePlaceholder(context, PlaceholderLimitDc, Variant::String(PrintShortest(result.SteadyChange.Limit)));
    ReplacePlaceholder(context, PlaceholderLimitTime,
                       Variant::String(std::to_string(static_cast<std::uint32_t>(result.Duration.Limit))));
    ReplacePlaceholder(context, PlaceholderThreshold, Variant::String(PrintShortest(result.ThresholdLine.Level)));
    ReplacePlaceholder(context, PlaceholderFigureText, Variant::String(result.FigureText));
    FillFlickerRow(context, result);

    ChartOverTime(chart, chartOfObject, series, result);
    SelectPlaceholder(context, PlaceholderGraph);
    const std::string lastCell = "A" + FormatUnsigned(static_cast<std::uint32_t>(result.ValueCount));
    if (office::excel::Range range = OptionalRange(chart.worksheet, "A1", lastCell))
        PasteChart(context, series, chartObject, std::move(range));
    StepProgressBy(host, VoltageChartSteps);

    jobs::CheckCancel(host);

    // From the first row's measured-value cell: value, then its verdict two cells on (the limit cell
    // between them is the template's), for the three rows of the method that ran.
    SelectPlaceholder(context, PlaceholderDmax);
    const auto rows = result.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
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
                       Variant::String(VerdictLineVerdict(result.VerdictLine, stated, result.ResultText)));

    if (dataWorkbook)
        CloseWorkbook(context, dataWorkbook);
    CloseWorkbook(context, chart.workbook);
    return result;
}

} // namespace pelmatic::protocol
