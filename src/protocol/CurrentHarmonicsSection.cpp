/*
 * Fills the current harmonics section of the protocol: a table of orders, a chart and the section
 * verdict. The values are read and checked before the section is inserted, so refused data leaves
 * the document without a half-filled section. One loop then writes each judged order to the table
 * and to the chart workbook, and the chart is pasted once its cells are complete. The table is
 * filled by relative cell moves, so the order of the moves and texts must match the template.
 */
#include "protocol/CurrentHarmonicsSection.h"

#include "jobs/JobHost.h"
#include "protocol/DataPlausibility.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/ProtocolTemplates.h"
#include "protocol/ProtocolText.h"

namespace pelmatic::protocol {

namespace {

using office::Variant;

/// Reads the 40 values of the source and checks them before anything is written, or reports what is
/// wrong naming the source.
std::vector<double> ReadChecked(jobs::JobHost& host, const SectionSource& source, const SourceValues& values)
{
    std::vector<double> read = values.ReadAll(HarmonicValueCount);
    // The caller indexes the result without bounds checks, so it relies on ReportSourceError not
    // returning.
    if (read.size() < HarmonicValueCount)
        ReportSourceError(host, source,
                          values.DescribeMissing(read.size()) + "; нужно " + std::to_string(HarmonicValueCount) +
                              " чисел: ток I1 и отношения гармоник 2–40 к нему");
    if (const Implausibility fault = CheckHarmonicValues(read))
        ReportSourceError(host, source, fault.Reason, fault.Index);
    return read;
}

} // namespace

void CurrentHarmonicsSection(const ProtocolContext& context, const SectionSource& source,
                             const ProtocolSettings& settings)
{
    jobs::JobHost& host = context.host;
    bool failed = false;
    jobs::CheckCancel(host);

    ChartWorkbook chart = OpenChartWorkbook(context.workbooks, TemplatePath(context.templateDir, CurrentChartTemplate));

    SourceValues values(source);
    // Declared outside the branch because the workbook is closed at the end of the function; for a
    // source that is not a workbook it stays empty and the close is skipped.
    office::excel::Workbook dataWorkbook;
    office::excel::Range dataCells;
    if (source.fromWorkbook) {
        dataWorkbook = OpenDataWorkbook(context.workbooks, source.workbookPath, HarmonicsWorkbookFailureText);
        dataCells = FirstSheetCells(dataWorkbook);
        values.Attach(dataCells);
    }

    const std::vector<double> read = ReadChecked(host, source, values);

    InsertSection(context, TemplatePath(context.templateDir, CurrentTemplate));

    const double fundamental = read[0];
    jobs::CheckCancel(host);
    host.StepProgress();

    SelectPlaceholder(context, PlaceholderCurrentTable);
    context.selection.SetText(FormatCurrent(fundamental));
    // From the order-1 current to its verdict column: the walk below starts from there.
    MoveRightCells(context, 3);
    chart.cells.SetItem(1u, 1u, Variant::R8(fundamental));

    for (int h = FirstJudgedOrder; h <= LastJudgedOrder; ++h) {
        // The list starts at order 1, so order h is at index h - 1: K(2) is read[1] and K(40) is
        // read[39].
        const double k = read[static_cast<std::size_t>(h - 1)];
        const OrderJudgement order = JudgeOrder(h, k, fundamental, settings.DeviceClass, settings.PowerFactor);
        // Each order takes 2 + 1 + 1 + 1 = 5 moves, the same distance as the 3 moves above plus
        // these 2 from the order-1 current. A column added to the template's table changes these
        // counts.
        MoveRightCells(context, 2);
        context.selection.SetText(order.CurrentText);
        // The chart gets the current, not the ratio, in row h of the first column, which puts
        // order 40 in A40, the end of the range pasted below.
        chart.cells.SetItem(static_cast<std::uint32_t>(h), 1u, Variant::R8(order.Current));
        MoveRightCells(context, 1);
        context.selection.SetText(order.LimitText);
        MoveRightCells(context, 1);
        context.selection.SetText(order.RatioText);
        MoveRightCells(context, 1);
        context.selection.SetText(order.VerdictText);
        if (!order.Complies)
            failed = true;
        jobs::CheckCancel(host);
        host.StepProgress();
    }

    const office::excel::ChartObject chartObject = chart.worksheet.ChartObjects(Variant::I4(1));
    const office::excel::Chart chartOfObject = chartObject.Chart();
    const office::excel::Series series = chartOfObject.SeriesCollection(Variant::I4(1));

    SelectPlaceholder(context, PlaceholderGraph);
    // Without this range the chart is left out and the section still gets its verdict.
    if (office::excel::Range range = OptionalRange(chart.worksheet, "A1", "A40"))
        PasteChart(context, series, chartObject, std::move(range));

    ReplacePlaceholder(context, PlaceholderTestResult, Variant::String(std::string(ResultText(!failed))));

    if (dataWorkbook)
        CloseWorkbook(dataWorkbook);
    CloseWorkbook(chart.workbook);
}

} // namespace pelmatic::protocol
