#include "jobs/ProtocolJob.h"

#include "archive/Extraction.h"
#include "evidence/Sha256.h"
#include "host/JobHost.h"
#include "jobs/CurrentHarmonicsSection.h"
#include "jobs/ProtocolEvidence.h"
#include "jobs/ProtocolOperations.h"
#include "jobs/SourceDigest.h"
#include "jobs/VoltageSection.h"
#include "office/DispatchDriver.h"
#include "office/Excel.h"
#include "office/Exception.h"
#include "office/Word.h"
#include "platform/Paths.h"
#include "protocol/DataPlausibility.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/ProtocolTemplates.h"
#include "protocol/ReportTexts.h"
#include "protocol/SectionTexts.h"

#include <memory>
#include <optional>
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
    OpenWorkbooks opened;
    office::word::View view;
    /// Whether the job started Word and Excel itself (false when it attached to a running instance).
    bool wordStarted = false;
    bool excelStarted = false;
};

/// The section's source: an archive record's values, or a data workbook read through Excel. A workbook
/// whose values are given already (a protocol checked again from its evidence) is not read again.
SectionSource SourceOf(const archive::RecordRef& entry, jobs::EntrySource kind,
                       std::span<const double> values) {
    SectionSource source;
    source.fromWorkbook = kind == jobs::EntrySource::Workbook;
    if (source.fromWorkbook && !values.empty()) {
        source.fromWorkbook = false;
        source.values = values;
        source.name = entry.Path;
        source.archiveText = WorkbookSourceText(entry.Path, values.size());
    } else if (source.fromWorkbook) {
        source.workbookPath = entry.Path;
        source.name = entry.Path;
    } else {
        source.values = values;
        source.name = ArchiveRecordName(entry.Path, entry.Time);
        source.archiveText = ArchiveSourceText(entry.Time, entry.Path);
    }
    return source;
}

ProtocolContents ContentsOf(const jobs::JobRequest& selection, const ProtocolSettings& settings) {
    return ContentsOf(!selection.Voltage.Path.empty(), !selection.Harmonics.Path.empty(), settings);
}

void FillHeader(const ProtocolContext& context, ProtocolObjects& objects, const ProtocolSettings& settings)
{
    objects.view = objects.window.View();
    objects.view.SetSeekView(SeekPrimaryHeader);
    ReplacePlaceholder(context, PlaceholderReportNo, Variant::String(OrBlankLine(settings.ProtocolNo)));
    ReplacePlaceholder(context, PlaceholderReportDate, Variant::String(OrBlankLine(settings.ProtocolDate)));
    ReplacePlaceholder(context, PlaceholderReportLab, Variant::String(OrBlankLine(settings.LabName)));
    objects.view.SetSeekView(SeekMainDocument);
}

/// The times of the archive records a protocol uses, voltage first.
std::vector<archive::SystemTime> RecordTimes(const jobs::JobRequest& selection) {
    std::vector<archive::SystemTime> times;
    if (!selection.Voltage.Path.empty() && selection.VoltageSource == jobs::EntrySource::Archive)
        times.push_back(selection.Voltage.Time);
    if (!selection.Harmonics.Path.empty() && selection.HarmonicsSource == jobs::EntrySource::Archive)
        times.push_back(selection.Harmonics.Time);
    return times;
}

bool AnyWorkbook(const jobs::JobRequest& selection) {
    return (!selection.Voltage.Path.empty() && selection.VoltageSource == jobs::EntrySource::Workbook) ||
           (!selection.Harmonics.Path.empty() && selection.HarmonicsSource == jobs::EntrySource::Workbook);
}

/// The laboratory, the customer, the equipment, the test and the meter (each placeholder optional).
void FillIdentification(const ProtocolContext& context, const ProtocolSettings& settings,
                        const ProtocolContents& contents, const jobs::JobRequest& selection,
                        std::optional<double> supplyVoltage) {
    const auto text = [](std::string_view value) { return Variant::String(OrBlankLine(value)); };
    ReplacePlaceholder(context, PlaceholderLabName, text(settings.LabName));
    ReplacePlaceholder(context, PlaceholderLabAddress, text(settings.LabAddress));
    ReplacePlaceholder(context, PlaceholderLabAccreditation, text(settings.LabAccreditation));
    ReplacePlaceholder(context, PlaceholderCustomerName, text(settings.CustomerName));
    ReplacePlaceholder(context, PlaceholderCustomerAddress, text(settings.CustomerAddress));
    ReplacePlaceholder(context, PlaceholderDeviceName, text(settings.DeviceName));
    ReplacePlaceholder(context, PlaceholderDeviceMaker, text(settings.DeviceManufacturer));
    ReplacePlaceholder(context, PlaceholderDeviceSerial, text(settings.DeviceSerial));
    ReplacePlaceholder(context, PlaceholderRating, Variant::String(RatingText(settings)));
    ReplacePlaceholder(context, PlaceholderReceiptDate, text(settings.ReceiptDate));
    ReplacePlaceholder(context, PlaceholderTestPlace, text(settings.TestPlace));
    ReplacePlaceholder(context, PlaceholderTestDates,
                       Variant::String(TestDatesText(RecordTimes(selection), AnyWorkbook(selection), settings)));
    ReplacePlaceholder(context, PlaceholderSupplyVoltage, Variant::String(SupplyVoltageText(supplyVoltage)));
    ReplacePlaceholder(context, PlaceholderMeterCertificate, text(settings.MeterCertificate));
    ReplacePlaceholder(context, PlaceholderMeterValidUntil, text(settings.MeterValidUntil));
    ReplacePlaceholder(context, PlaceholderUncertainty,
                       Variant::String(UncertaintyText(settings, contents.voltage, contents.harmonics)));
    ReplacePlaceholder(context, PlaceholderChiefPost, text(settings.ChiefPost));
}

void FillMainText(const ProtocolContext& context, const ProtocolSettings& settings, const ProtocolContents& contents)
{
    // An empty setting leaves a line to write on, never a gap.
    const auto text = [](std::string_view value) { return Variant::String(OrBlankLine(value)); };
    ReplacePlaceholder(context, PlaceholderDeviceType, text(settings.DeviceType));
    ReplacePlaceholder(context, PlaceholderDeviceClass, text(DeviceClassLetter(settings.DeviceClass)));
    ReplacePlaceholder(context, PlaceholderDeviceMode, text(settings.DeviceMode));
    ReplacePlaceholder(context, PlaceholderMeterNo, text(settings.OmraNo));
    ReplacePlaceholder(context, PlaceholderChiefName, text(settings.ChiefName));
    ReplacePlaceholder(context, PlaceholderCurrentScope, Variant::I4(CurrentScopeAmperes));
    ReplacePlaceholder(context, PlaceholderHeadName, text(settings.HeadName));
    const bool subtitled = ReplacePlaceholder(context, PlaceholderSubtitle, Variant::String(SubtitleText(contents)));
    ReplacePlaceholder(context, PlaceholderSubject, Variant::String(SubjectText(contents, subtitled)));
    ReplacePlaceholder(context, PlaceholderNormativeDocuments, Variant::String(NormativeDocumentsText(contents)));
    ReplacePlaceholder(context, PlaceholderMeterModes, Variant::String(MeterModesText(contents)));
}

/// The SHA-256 of each source file, computed beside the job's own work from its start (one for both
/// sections of one file).
struct SourceDigests {
    std::shared_ptr<SourceDigest> voltage;
    std::shared_ptr<SourceDigest> harmonics;
};

std::string TimeFields(const archive::SystemTime& t)
{
    std::string text;
    for (const unsigned field : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds})
        text += (text.empty() ? "" : " ") + std::to_string(field);
    return text;
}

evidence::EvidenceSection
EvidenceSectionOf(const char* kind, const archive::RecordRef& entry, jobs::EntrySource sourceKind,
                  const EvidenceLog& log, SourceDigest& digest) {
    evidence::EvidenceSection section;
    section.kind = kind;
    const bool archive = sourceKind == jobs::EntrySource::Archive;
    section.source.kind = archive ? "archive" : "workbook";
    section.source.path = entry.Path;
    section.source.file = platform::Utf8FromPath(platform::PathFromUtf8(entry.Path).filename());
    if (const std::vector<double>* values = log.ValuesOf(kind))
        section.values = *values;
    if (archive) {
        section.source.record = RecordTimeText(entry.Time);
        section.source.time = TimeFields(entry.Time);
        section.source.text = ArchiveSourceText(entry.Time, entry.Path);
    } else {
        section.source.text = WorkbookSourceText(entry.Path, section.values.size());
    }
    // A file this program cannot read itself (one only the system's Excel opens) has no digest: the page
    // says so, and checking the protocol later cannot confirm its source.
    if (const std::optional<evidence::FileDigest>& file = digest.Get()) {
        section.source.size = file->size;
        section.source.sha256 = evidence::HexText(file->digest);
    }
    return section;
}

/// Puts the evidence part into the document and its fingerprint at the document's end: the sources with
/// their SHA-256, the values as read, the settings and every text printed so far.
void AddEvidence(const ProtocolContext& context, const ProtocolObjects& objects,
                 const jobs::JobRequest& selection, const ProtocolSettings& settings, const EvidenceLog& log,
                 SourceDigests& digests) {
    evidence::EvidenceRecord record;
    record.program = "Pelmatic";
    record.version = PELMATIC_VERSION;
    record.settings = SettingsEntries(settings);
    if (!selection.Voltage.Path.empty())
        record.sections.push_back(
            EvidenceSectionOf("voltage", selection.Voltage, selection.VoltageSource, log, *digests.voltage));
    if (!selection.Harmonics.Path.empty())
        record.sections.push_back(
            EvidenceSectionOf("harmonics", selection.Harmonics, selection.HarmonicsSource, log, *digests.harmonics));
    record.printed = log.PrintedTexts();
    const std::string xml = evidence::EvidenceXml(record);

    // Where the template has no place for the fingerprint, it ends the document.
    const std::string fingerprint = FingerprintText(record.sections, evidence::HexText(evidence::Sha256(xml)));
    if (!ReplacePlaceholder(context, PlaceholderFingerprint, Variant::String(fingerprint))) {
        context.selection.WholeStory();
        Variant toEnd = Variant::I4(0); // wdCollapseEnd
        context.selection.Collapse(toEnd);
        context.selection.SetText("\r" + fingerprint);
    }
    objects.document.CustomXMLParts().Add(xml);
}

void BuildProtocol(jobs::JobHost& host, office::OfficeServers& servers, const jobs::JobRequest& selection,
                   const ProtocolSettings& settings, const std::filesystem::path& templateDir,
                   const archive::VoltageValues& voltage, const archive::HarmonicValues& harmonics,
                   ProtocolObjects& objects, EvidenceLog& log, SourceDigests* digests) {
    host.SetStep(StepStartingOffice);
    office::AcquiredApplication word =
        office::AcquireOfficeApplication(servers, "Word.Application", "Не удалось запустить MSWord.", &host);
    objects.wordStarted = word.startedByJob;
    objects.word = office::word::Application(std::move(word.application));
    objects.documents = objects.word.Documents();
    Variant documentTemplate = Variant::String(TemplatePath(templateDir, ReportTemplate));
    Variant newTemplate = Variant::Bool(false);
    Variant documentType = Variant::Missing();
    Variant visible = Variant::Bool(false);
    objects.document = objects.documents.Add(documentTemplate, newTemplate, documentType, visible);
    objects.window = objects.document.ActiveWindow();
    objects.selection = objects.window.Selection();
    objects.find = objects.selection.Find();

    office::AcquiredApplication excel =
        office::AcquireOfficeApplication(servers, "Excel.Application", "Не удалось запустить MSExcel.", &host);
    objects.excelStarted = excel.startedByJob;
    objects.excel = office::excel::Application(std::move(excel.application));
    objects.workbooks = objects.excel.Workbooks();

    const ProtocolContext context{host, objects.selection, objects.find, objects.workbooks, templateDir,
                                  objects.opened, log};

    jobs::CheckCancel(host);
    host.StepProgress();

    const ProtocolContents contents = ContentsOf(selection, settings);
    std::optional<double> supplyVoltage;
    if (contents.voltage) {
        supplyVoltage =
            VoltageSection(context, SourceOf(selection.Voltage, selection.VoltageSource, voltage), settings).MeanVoltage;
        FillCaptionNumbers(context, VoltageCaptionNumbers());
    }
    if (contents.harmonics) {
        CurrentHarmonicsSection(context, SourceOf(selection.Harmonics, selection.HarmonicsSource, harmonics), settings,
                                HarmonicsSectionNumber(contents));
        FillCaptionNumbers(context, HarmonicsCaptionNumbers(contents));
    }

    jobs::CheckCancel(host);
    host.SetStep(StepFillingText);
    FillHeader(context, objects, settings);

    jobs::CheckCancel(host);
    host.StepProgress();

    FillMainText(context, settings, contents);
    FillIdentification(context, settings, contents, selection, supplyVoltage);
    host.StepProgress();

    // A protocol built again to be checked carries no evidence, nor a fingerprint, of its own.
    if (digests) {
        host.SetStep(StepEvidence);
        AddEvidence(context, objects, selection, settings, log, *digests);
    } else {
        ReplacePlaceholder(context, PlaceholderFingerprint, Variant::String(""));
    }

    // The built-in servers write their documents when they are shown.
    host.SetStep(StepWritingDocument);
    objects.excel.SetVisible(true);
    objects.window.SetVisible(true);
    objects.document.Activate();
    objects.word.ShowMe();
    objects.word.Activate();
    StepProgressBy(host, DocumentSteps);
}

/// Closes the half-built document without saving; an error of the close itself is swallowed.
/// Returns false when the close failed.
bool CloseUnsaved(const ProtocolObjects& objects) noexcept
{
    if (!objects.document)
        return true;
    try {
        Variant saveChanges = Variant::I4(0);
        Variant originalFormat = Variant::I4(0);
        Variant routeDocument = Variant::Bool(false);
        objects.document.Close(saveChanges, originalFormat, routeDocument);
        return true;
    } catch (...) {
        return false;
    }
}

/// The clean-up of a failed or cancelled job: the document closed unsaved, then the workbooks the
/// sections left open (last opened first), then Excel and Word told to quit, each only when the job
/// started it and everything of the job's in it closed (an instance that still holds something
/// unsaved would wait on a save prompt nobody sees). Errors are swallowed.
void CleanUp(ProtocolObjects& objects) noexcept
{
    const bool documentClosed = CloseUnsaved(objects);
    const bool workbooksClosed = objects.opened.CloseAllUnsaved();
    try {
        if (objects.excel && objects.excelStarted && workbooksClosed)
            objects.excel.Quit();
    } catch (...) {
    }
    try {
        if (objects.word && objects.wordStarted && documentClosed) {
            // The defaults: a document of someone else's in this Word is asked about, never dropped.
            Variant saveChanges = Variant::Missing();
            Variant originalFormat = Variant::Missing();
            Variant routeDocument = Variant::Missing();
            objects.word.Quit(saveChanges, originalFormat, routeDocument);
        }
    } catch (...) {
    }
}

} // namespace

std::uint32_t ProtocolProgressSteps(const jobs::JobRequest& selection) {
    return (selection.Voltage.Path.empty() ? FrameSteps : VoltageSectionSteps + FrameSteps) +
           (selection.Harmonics.Path.empty() ? 0 : HarmonicsSectionSteps);
}

archive::Status ProtocolJob(jobs::JobHost& host, office::OfficeServers& servers,
                            const jobs::JobRequest& selection, const ProtocolSettings& settings,
                            const std::filesystem::path& templateDir) {
    host.SetCaption(ProtocolCaption);
    host.SetProgressRange(0, ProtocolProgressSteps(selection));

    // The settings dialog and the command line check these first; a caller that did not is told here.
    const SettingsRefusal refusal = CheckSettings(
        settings, {.Voltage = !selection.Voltage.Path.empty(), .Harmonics = !selection.Harmonics.Path.empty()});
    if (refusal) {
        host.ShowMessage(refusal.Message, office::ErrorCaption, jobs::MB_ICONEXCLAMATION);
        return archive::StatusOk;
    }

    // The sources are read for their digests beside the extraction and the writing, from the start: the
    // digest of a whole archive takes about as long as a protocol's text.
    SourceDigests digests;
    if (!selection.Voltage.Path.empty())
        digests.voltage = std::make_shared<SourceDigest>(selection.Voltage.Path);
    if (!selection.Harmonics.Path.empty())
        digests.harmonics = selection.Harmonics.Path == selection.Voltage.Path
                                ? digests.voltage
                                : std::make_shared<SourceDigest>(selection.Harmonics.Path);

    host.SetStep(StepReadingRecords);
    archive::VoltageValues voltage;
    archive::HarmonicValues harmonics;
    const auto extract = [&host](const archive::RecordRef& entry, jobs::EntrySource kind,
                                 archive::VoltageValues* v, archive::HarmonicValues* h) {
        if (entry.Path.empty() || kind != jobs::EntrySource::Archive)
            return archive::StatusOk;
        const archive::Status status = archive::ExtractRecord(entry, v, h);
        // The message names the archive, and for a damaged one whether the damage lies after the record.
        if (status != archive::StatusOk) {
            const bool decoded = v ? !v->empty() : h && !h->empty();
            host.ShowMessage(archive::DescribeExtractionFailure(status, entry, decoded).Message(status),
                             office::ErrorCaption, jobs::MB_ICONERROR);
        }
        return status;
    };
    const bool voltageArchive =
        !selection.Voltage.Path.empty() && selection.VoltageSource == jobs::EntrySource::Archive;
    const bool harmonicsArchive =
        !selection.Harmonics.Path.empty() && selection.HarmonicsSource == jobs::EntrySource::Archive;
    if (voltageArchive && harmonicsArchive && selection.Voltage.Path == selection.Harmonics.Path) {
        // Both records of one archive: a single walk fills both.
        if (const archive::Status status =
                archive::ExtractSelectedRecords(selection.Voltage, selection.Harmonics, &voltage, &harmonics);
            status != archive::StatusOk) {
            host.ShowMessage(
                archive::DescribeSelectionFailure(status, selection.Voltage, selection.Harmonics, true, true)
                    .Message(status),
                office::ErrorCaption, jobs::MB_ICONERROR);
            return status;
        }
    } else {
        if (archive::Status status = extract(selection.Voltage, selection.VoltageSource, &voltage, nullptr);
            status != archive::StatusOk)
            return status;
        if (archive::Status status = extract(selection.Harmonics, selection.HarmonicsSource, nullptr, &harmonics);
            status != archive::StatusOk)
            return status;
    }

    ProtocolObjects objects;
    EvidenceLog log;
    try {
        BuildProtocol(host, servers, selection, settings, templateDir, voltage, harmonics, objects, log, &digests);
    } catch (const office::Exception& error) {
        error.ReportError(jobs::MB_ICONEXCLAMATION);
        CleanUp(objects);
    } catch (const jobs::JobCancelled&) {
        CleanUp(objects);
    }
    return archive::StatusOk;
}

bool RebuildProtocol(jobs::JobHost& host, office::OfficeServers& servers, const jobs::JobRequest& selection,
                     const ProtocolSettings& settings, const std::filesystem::path& templateDir,
                     const archive::VoltageValues& voltage, const archive::HarmonicValues& harmonics,
                     EvidenceLog& log) {
    host.SetCaption(ProtocolCaption);
    host.SetProgressRange(0, ProtocolProgressSteps(selection));
    ProtocolObjects objects;
    try {
        BuildProtocol(host, servers, selection, settings, templateDir, voltage, harmonics, objects, log, nullptr);
        return true;
    } catch (const office::Exception& error) {
        error.ReportError(jobs::MB_ICONEXCLAMATION);
    } catch (const jobs::JobCancelled&) {
    }
    CleanUp(objects);
    return false;
}

} // namespace pelmatic::protocol
