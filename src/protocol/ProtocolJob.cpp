/*
 * Produces a test protocol as a Word document from the selected voltage and harmonic records.
 * ProtocolJob checks the settings, reads the archive records into memory, and only then has
 * BuildProtocol start Word and Excel, so a refusal or unreadable archive costs no Office start.
 * BuildProtocol opens the report template, adds the selected sections, fills the page header and
 * main text, and shows the result. ProtocolObjects lives in ProtocolJob, outside the try block, so
 * that after an Office error or a cancel CloseUnsaved can still reach the document.
 */
#include "protocol/ProtocolJob.h"

#include "jobs/JobHost.h"
#include "office/DispatchDriver.h"
#include "office/Exception.h"
#include "office/Excel.h"
#include "office/Word.h"
#include "protocol/CurrentHarmonicsSection.h"
#include "protocol/ProtocolOperations.h"
#include "protocol/ProtocolTemplates.h"
#include "protocol/VoltageSection.h"

#include <cstdio>
#include <string>

namespace pelmatic::protocol {

namespace {

using office::Variant;

/// Word's wdSeekPrimaryHeader and wdSeekMainDocument.
constexpr std::int32_t SeekPrimaryHeader = 1;
constexpr std::int32_t SeekMainDocument = 0;

/// The objects the job holds for its whole run, in acquisition order, so that they are released in
/// reverse (View last acquired, first released).
struct ProtocolObjects {
    office::word::Application word;
    office::word::Documents documents;
    office::word::Document document;
    office::word::Window window;
    office::word::Selection selection;
    office::word::Find find;
    office::excel::Application excel;
    office::excel::Workbooks workbooks;
    office::word::View view;
};

/// Extracts one entry alone into `voltage` or `harmonics`.
archive::Status ExtractEntry(const archive::RecordRef& entry, archive::VoltageValues* voltage,
                             archive::HarmonicValues* harmonics)
{
    archive::RecordSelection one;
    one.JobKind = archive::JobKindProtocol;
    (voltage ? one.Voltage : one.Harmonics) = entry;
    return archive::ExtractSelectedRecords(one, voltage, harmonics);
}

// Describes where a section gets its data. For an archive entry the result only views `values`, so
// the caller's array must outlive it; ProtocolJob keeps both arrays until BuildProtocol returns.
SectionSource SourceOf(const archive::RecordRef& entry, archive::EntrySource kind, std::span<const double> values)
{
    SectionSource source;
    source.fromWorkbook = kind == archive::EntrySource::Workbook;
    if (source.fromWorkbook) {
        source.workbookPath = entry.Path;
        source.name = entry.Path;
    } else {
        source.values = values;
        // The largest 16-bit fields take five digits each, so six of them with five separators and
        // the terminator need 36 bytes. An ordinary time prints as 2024-03-05 07:08:09.
        char time[48];
        std::snprintf(time, sizeof time, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{entry.Time.wYear},
                      unsigned{entry.Time.wMonth}, unsigned{entry.Time.wDay}, unsigned{entry.Time.wHour},
                      unsigned{entry.Time.wMinute}, unsigned{entry.Time.wSecond});
        source.name = entry.Path + ", запись " + time;
    }
    return source;
}

// Runs after the sections, using the same selection and find objects as they do. The view is
// fetched only here, which makes it the last object acquired, as ProtocolObjects expects.
void FillHeader(const ProtocolContext& context, ProtocolObjects& objects, const ProtocolSettings& settings)
{
    objects.view = objects.window.View();
    objects.view.SetSeekView(SeekPrimaryHeader);
    ReplacePlaceholder(context, PlaceholderReportNo, Variant::String(settings.ProtocolNo));
    ReplacePlaceholder(context, PlaceholderReportDate, Variant::String(settings.ProtocolDate));
    // Without this return to the main document the selection would stay in the header, and
    // FillMainText, which works through the same context, would start from there.
    objects.view.SetSeekView(SeekMainDocument);
}

// Must follow the sections: their templates may carry these placeholders too, and their text has
// to be in the document by then to be filled here.
void FillMainText(const ProtocolContext& context, const ProtocolSettings& settings)
{
    ReplacePlaceholder(context, PlaceholderDeviceType, Variant::String(settings.DeviceType));
    ReplacePlaceholder(context, PlaceholderDeviceClass, Variant::String(DeviceClassLetter(settings.DeviceClass)));
    ReplacePlaceholder(context, PlaceholderDeviceMode, Variant::String(settings.DeviceMode));
    ReplacePlaceholder(context, PlaceholderMeterNo, Variant::String(settings.OmraNo));
    ReplacePlaceholder(context, PlaceholderChiefName, Variant::String(settings.ChiefName));
    ReplacePlaceholder(context, PlaceholderCurrentScope, Variant::I4(CurrentScopeAmperes));
}

// Stores each Office object in `objects` as soon as it is obtained, so a throw at any point leaves
// the caller whatever exists so far. A cancel leaves as jobs::JobCancelled, which ProtocolJob
// catches.
void BuildProtocol(jobs::JobHost& host, office::OfficeServers& servers, const archive::RecordSelection& selection,
                   const ProtocolSettings& settings, const std::filesystem::path& templateDir,
                   const archive::VoltageValues& voltage, const archive::HarmonicValues& harmonics,
                   ProtocolObjects& objects)
{
    objects.word = office::word::Application(
        office::AcquireOfficeApplication(servers, "Word.Application", "Не удалось запустить MSWord.", &host)
            .application);
    objects.documents = objects.word.Documents();
    Variant documentTemplate = Variant::String(TemplatePath(templateDir, ReportTemplate));
    // False makes Word create an ordinary document based on the template, not another template;
    // the missing document type leaves Word its default, and the last argument keeps the new
    // document hidden while it is filled.
    Variant newTemplate = Variant::Bool(false);
    Variant documentType = Variant::Missing();
    Variant visible = Variant::Bool(false);
    objects.document = objects.documents.Add(documentTemplate, newTemplate, documentType, visible);
    objects.window = objects.document.ActiveWindow();
    objects.selection = objects.window.Selection();
    objects.find = objects.selection.Find();

    objects.excel = office::excel::Application(
        office::AcquireOfficeApplication(servers, "Excel.Application", "Не удалось запустить MSExcel.", &host)
            .application);
    objects.workbooks = objects.excel.Workbooks();

    // Built only now because the sections need the selection, the find object and the workbooks
    // together.
    const ProtocolContext context{host, objects.selection, objects.find, objects.workbooks, templateDir};

    jobs::CheckCancel(host);
    host.StepProgress();

    // An empty path means that this kind of record was not selected. ProtocolProgressSteps uses
    // the same test, and the two must agree for the progress range to fit.
    if (!selection.Voltage.Path.empty())
        VoltageSection(context, SourceOf(selection.Voltage, selection.VoltageSource, voltage), settings);
    if (!selection.Harmonics.Path.empty())
        CurrentHarmonicsSection(context, SourceOf(selection.Harmonics, selection.HarmonicsSource, harmonics), settings);

    jobs::CheckCancel(host);
    FillHeader(context, objects, settings);

    jobs::CheckCancel(host);
    host.StepProgress();

    FillMainText(context, settings);
    host.StepProgress();

    // Windows are shown after the last placeholder is filled, and no cancel check follows in this
    // function, so a finished document is not closed again by a late cancel.
    objects.excel.SetVisible(true);
    objects.window.SetVisible(true);
    objects.document.Activate();
    objects.word.ShowMe();
    objects.word.Activate();
}

/// Closes the half-built document without saving; an error of the close itself is swallowed.
void CloseUnsaved(const ProtocolObjects& objects) noexcept
{
    // The document is still empty if the failure came before Documents.Add returned, for example
    // when Word did not start.
    if (!objects.document)
        return;
    try {
        // Zero is Word's wdDoNotSaveChanges, so Word closes the document without asking the user.
        Variant saveChanges = Variant::I4(0);
        Variant originalFormat = Variant::I4(0);
        Variant routeDocument = Variant::Bool(false);
        objects.document.Close(saveChanges, originalFormat, routeDocument);
    } catch (...) {
    }
}

} // namespace

// The frame steps count once whatever is selected: voltage alone gives VoltageSectionSteps +
// FrameSteps, harmonics alone FrameSteps + HarmonicsSectionSteps. A step added to BuildProtocol
// has to be added to these constants as well.
std::uint32_t ProtocolProgressSteps(const archive::RecordSelection& selection)
{
    return (selection.Voltage.Path.empty() ? FrameSteps : VoltageSectionSteps + FrameSteps) +
           (selection.Harmonics.Path.empty() ? 0 : HarmonicsSectionSteps);
}

archive::Status ProtocolJob(jobs::JobHost& host, office::OfficeServers& servers,
                            const archive::RecordSelection& selection, const ProtocolSettings& settings,
                            const std::filesystem::path& templateDir)
{
    host.SetCaption(ProtocolCaption);
    host.SetProgressRange(0, ProtocolProgressSteps(selection));

    // The settings dialog and the command line check these first; a caller that did not is told here.
    if (const SettingsRefusal refusal = CheckEvaluationSettings(settings)) {
        host.ShowMessage(refusal.Message, office::ErrorCaption, jobs::MB_ICONEXCLAMATION);
        // The user has already seen the reason, so the caller gets StatusOk. The same holds for
        // Office errors and cancels below; StatusOk therefore does not prove that a protocol was
        // made.
        return archive::StatusOk;
    }

    archive::VoltageValues voltage;
    archive::HarmonicValues harmonics;
    const auto extract = [&host](const archive::RecordRef& entry, archive::EntrySource kind,
                                 archive::VoltageValues* v, archive::HarmonicValues* h) {
        // Workbook entries are skipped here and passed on by path through SourceOf, leaving their
        // value array as it was initialised.
        if (entry.Path.empty() || kind != archive::EntrySource::Archive)
            return archive::StatusOk;
        const archive::Status status = ExtractEntry(entry, v, h);
        // The user hears of a failed extraction as of a failed export: the archive's own codes in their
        // own words, any other failure with the archive that could not be read.
        if (archive::isArchiveCode(status))
            host.ShowMessage(archive::describe(status), office::ErrorCaption, jobs::MB_ICONERROR);
        else if (status != archive::StatusOk)
            host.ShowMessage("Не удалось прочитать архив\n" + entry.Path + "\n\n" + archive::describe(status),
                             office::ErrorCaption, jobs::MB_ICONERROR);
        return status;
    };
    // The non-null pointer selects the kind of record. A failure here returns at once, so the
    // harmonics are not read after a failed voltage extraction.
    if (archive::Status status = extract(selection.Voltage, selection.VoltageSource, &voltage, nullptr); status != archive::StatusOk)
        return status;
    if (archive::Status status = extract(selection.Harmonics, selection.HarmonicsSource, nullptr, &harmonics); status != archive::StatusOk)
        return status;

    ProtocolObjects objects;
    try {
        BuildProtocol(host, servers, selection, settings, templateDir, voltage, harmonics, objects);
    } catch (const office::Exception& error) {
        error.ReportError(jobs::MB_ICONEXCLAMATION);
        CloseUnsaved(objects);
    } catch (const jobs::JobCancelled&) {
        CloseUnsaved(objects);
    }
    return archive::StatusOk;
}

} // namespace pelmatic::protocol
