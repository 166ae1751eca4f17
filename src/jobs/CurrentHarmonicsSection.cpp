#include "jobs/CurrentHarmonicsSection.h"

#include "host/JobHost.h"
#include "jobs/ProtocolJob.h"
#include "jobs/ProtocolEvidence.h"
#include "protocol/DataPlausibility.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/HarmonicsInForce.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/ProtocolTemplates.h"
#include "protocol/ProtocolText.h"
#include "protocol/SectionTexts.h"

namespace pelmatic::protocol {

namespace {

using office::Variant;

/// Reads the 40 values of the source and checks them before anything is written, or reports what is
/// wrong naming the source.
std::vector<double> ReadChecked(jobs::JobHost& host, const SectionSource& source, const SourceValues& values)
{
    std::vector<double> read = values.ReadAll(HarmonicValueCount);
    if (read.size() < HarmonicValueCount)
        ReportSourceError(host, source,
                          values.DescribeMissing(read.size()) + "; нужно " + std::to_string(HarmonicValueCount) +
                              " чисел: ток I1 и отношения гармоник 2–40 к нему");
    if (const Implausibility fault = CheckHarmonicValues(read))
        ReportSourceError(host, source, fault.Reason, fault.Index);
    return read;
}

} // namespace

HarmonicsSectionResult CurrentHarmonicsSection(const ProtocolContext& context, const SectionSource& source,
                                               const ProtocolSettings& settings,
                                               const std::string& sectionNumber)
{
    jobs::JobHost& host = context.host;
    host.SetStep(StepHarmonics);
    jobs::CheckCancel(host);

    ChartWorkbook chart = OpenChartWorkbook(context, TemplatePath(context.templateDir, CurrentChartTemplate));

    SourceValues values(source);
    office::excel::Workbook dataWorkbook;
    office::excel::Range dataCells;
    if (source.fromWorkbook) {
        dataWorkbook = OpenDataWorkbook(context, source.workbookPath, HarmonicsWorkbookFailureText);
        dataCells = FirstSheetCells(dataWorkbook);
        values.Attach(dataCells);
    }

    const std::vector<double> read = ReadChecked(host, source, values);
    context.evidence.Values("harmonics", read);
    // The command line and the dialog check this first; a caller that did not is told here, before
    // anything is written.
    if (const SettingsRefusal refusal = CheckDeclaredPower(settings, read)) {
        host.ShowMessage(refusal.Message, office::ErrorCaption, jobs::MB_ICONEXCLAMATION);
        throw jobs::JobCancelled{};
    }
    // Both methods judge the orders from all forty values (the in-force method's threshold needs them).
    const HarmonicsSectionResult result = EvaluateHarmonicsSection(read, settings);
    if (!result.Readable)
        ReportDataFormatError(host);

    InsertSection(context, TemplatePath(context.templateDir, CurrentTemplate));

    const bool stated = FillSectionTexts(context, sectionNumber, result.ScopeText, result.MethodText,
                                         SourceLineText(source.Text(HarmonicValueCount), settings.OmraNo),
                                         result.VerdictLine);

    const double fundamental = result.Fundamental;
    jobs::CheckCancel(host);
    host.StepProgress();

    SelectPlaceholder(context, PlaceholderCurrentTable);
    WriteCell(context, "I1", result.FundamentalText);
    // From the order-1 current to its verdict column: the walk below starts from there.
    MoveRightCells(context, 3);
    chart.cells.SetItem(1u, 1u, Variant::R8(fundamental));

    for (const OrderJudgement& order : result.Orders) {
        const int h = order.Order;
        MoveRightCells(context, 2);
        const std::string row = "гармоника " + std::to_string(h) + ": ";
        WriteCell(context, row + "ток", order.CurrentText);
        chart.cells.SetItem(static_cast<std::uint32_t>(h), 1u, Variant::R8(order.Current));
        MoveRightCells(context, 1);
        WriteCell(context, row + "норма", order.LimitText);
        MoveRightCells(context, 1);
        WriteCell(context, row + "отношение", order.RatioText);
        MoveRightCells(context, 1);
        WriteCell(context, row + "оценка", order.VerdictText);
        jobs::CheckCancel(host);
        host.StepProgress();
    }

    const office::excel::ChartObject chartObject = chart.worksheet.ChartObjects(Variant::I4(1));
    const office::excel::Chart chartOfObject = chartObject.Chart();
    const office::excel::Series series = chartOfObject.SeriesCollection(Variant::I4(1));
    // Beside each order's current its limit (column C; none where the order has no limit, and none at
    // all in a section whose limits were not applied), when the chart template has the series for it.
    // A chart without any limit drawn does not name one in its legend.
    if (const office::excel::Series limits = OptionalSeries(chartOfObject, 2)) {
        bool drawn = false;
        for (const OrderJudgement& order : result.Orders)
            if (order.LimitApplies && result.Evaluated) {
                chart.cells.SetItem(static_cast<std::uint32_t>(order.Order), 3u, Variant::R8(order.Limit));
                drawn = true;
            }
        if (!drawn)
            limits.Delete();
        else if (office::excel::Range range = OptionalRange(chart.worksheet, "C2", "C40"))
            limits.SetValues(range);
    }

    // The chart shows orders 2 to 40: the fundamental, far larger, is in the table.
    SelectPlaceholder(context, PlaceholderGraph);
    if (office::excel::Range range = OptionalRange(chart.worksheet, "A2", "A40"))
        PasteChart(context, series, chartObject, std::move(range));

    std::vector<std::string> verdicts;
    for (const OrderJudgement& order : result.Orders)
        verdicts.push_back(order.VerdictText);
    ReplacePlaceholder(context, PlaceholderLegend, Variant::String(VerdictLegendText(verdicts)));
    ReplacePlaceholder(context, PlaceholderTestResult,
                       Variant::String(VerdictLineVerdict(result.VerdictLine, stated, result.ResultText)));

    if (dataWorkbook)
        CloseWorkbook(context, dataWorkbook);
    CloseWorkbook(context, chart.workbook);
    return result;
}

} // namespace pelmatic::protocol
