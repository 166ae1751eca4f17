#include "jobs/ExportJob.h"

#include "archive/Extraction.h"
#include "host/JobHost.h"
#include "office/DispatchDriver.h"
#include "office/Excel.h"

#include <vector>

namespace pelmatic::office {

namespace {

/// The objects of one export, declared in acquisition order so that they are released in reverse.
struct ExportObjects {
    excel::Application application;
    bool startedByJob = false;
    excel::Workbooks workbooks;
    /// The finished first workbook once a second one is added, kept for the clean-up to close.
    excel::Workbook earlier;
    excel::Workbook workbook;
    excel::Worksheets worksheets;
    excel::Worksheet worksheet;
    excel::Range cells;
};

/// Adds a workbook and walks down to its first worksheet's cells; each object replaces the one before.
void AddWorkbook(ExportObjects& objects)
{
    excel::Workbook added = objects.workbooks.Add(Variant::Missing());
    if (objects.workbook)
        objects.earlier = std::move(objects.workbook);
    objects.workbook = std::move(added);
    objects.worksheets = objects.workbook.Worksheets();
    objects.worksheet = objects.worksheets.Item(Variant::I4(1));
    objects.cells = objects.worksheet.Cells();
}

/// Writes `values` down column A, testing for cancel before every cell.
void WriteColumn(jobs::JobHost& host, const excel::Range& cells, const std::vector<double>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        jobs::CheckCancel(host);
        cells.SetItem(static_cast<std::uint32_t>(i + 1), 1u, Variant::R8(values[i]));
        host.StepProgress();
    }
}

/// Closes the workbooks the job added unsaved, the current one first, then quits Excel if the job
/// started it (with nothing of the job's left to save, Quit asks nothing). The first error ends the
/// clean-up silently.
void CleanUp(const ExportObjects& objects) noexcept
{
    try {
        for (const excel::Workbook* workbook : {&objects.workbook, &objects.earlier})
            if (*workbook)
                workbook->Close(Variant::Bool(false), Variant::Missing(), Variant::Missing());
        if (objects.application && objects.startedByJob)
            objects.application.Quit();
    } catch (...) {
    }
}

void Export(jobs::JobHost& host, OfficeServers& servers, const jobs::JobRequest& selection,
            const archive::VoltageValues& voltage, const archive::HarmonicValues& harmonics,
            ExportObjects& objects) {
    host.SetStep("Запуск Excel");
    auto acquired = AcquireOfficeApplication(servers, "Excel.Application", "Не удалось запустить MSExcel.", &host);
    objects.application = excel::Application(std::move(acquired.application));
    objects.startedByJob = acquired.startedByJob;

    objects.application.SetSheetsInNewWorkbook(1);
    objects.workbooks = objects.application.Workbooks();
    AddWorkbook(objects);

    const bool wantVoltage = !selection.Voltage.Path.empty();
    const bool wantHarmonics = !selection.Harmonics.Path.empty();
    if (wantVoltage) {
        objects.worksheet.SetName(VoltageSheetName);
        host.SetStep("Запись значений напряжения");
        WriteColumn(host, objects.cells, voltage);
        if (wantHarmonics)
            AddWorkbook(objects);
    }
    if (wantHarmonics) {
        objects.worksheet.SetName(HarmonicsSheetName);
        host.SetStep("Запись гармоник тока");
        WriteColumn(host, objects.cells, harmonics);
    }
    // The built-in Excel writes its workbooks when it is shown.
    host.SetStep("Запись книг");
    objects.application.SetVisible(true);
}

} // namespace

archive::Status ExportJob(jobs::JobHost& host, OfficeServers& servers, const jobs::JobRequest& selection) {
    ExportOutcome outcome;
    return ExportJob(host, servers, selection, outcome);
}

archive::Status ExportJob(jobs::JobHost& host, OfficeServers& servers, const jobs::JobRequest& selection,
                          ExportOutcome& outcome) {
    outcome = ExportOutcome{};
    host.SetCaption(ExportCaption);
    host.SetStep("Чтение записей");

    archive::VoltageValues voltage;
    archive::HarmonicValues harmonics;
    const archive::Status status =
        archive::ExtractSelectedRecords(selection.Voltage, selection.Harmonics, &voltage, &harmonics);
    if (status != archive::StatusOk)
        return status;
    outcome.VoltageValues = voltage.size();
    outcome.HarmonicValues = harmonics.size();

    host.SetProgressRange(0, static_cast<std::uint32_t>(voltage.size() + harmonics.size()));

    ExportObjects objects;
    try {
        Export(host, servers, selection, voltage, harmonics, objects);
    } catch (const Exception& error) {
        outcome.Failed = true;
        error.ReportError(jobs::MB_ICONEXCLAMATION);
        CleanUp(objects);
    } catch (const jobs::JobCancelled&) {
        outcome.Cancelled = true;
        CleanUp(objects);
    }
    return archive::StatusOk;
}

} // namespace pelmatic::office
