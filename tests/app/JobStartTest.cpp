// How a command's job is started: the export at once, the protocol after its settings, which may
// cancel it, replace the record paths by workbooks or leave no source.
#include "AppFixture.h"
#include "FakeDesktop.h"
#include "FixedSettings.h"
#include "app/JobSet.h"
#include "app/ProgressDlg.h"
#include "protocol/ProtocolSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace pelmatic;
using app::CProgressDlg;
using jobs::JobHost;
using pelmatic::testing::FakeDesktop;
using FakeSettings = pelmatic::testing::FixedSettings;

// A record of 5 March 2024 at 10:minute. Entries differ by path and minute alone, so a mix-up of
// the two records shows in a comparison.
archive::RecordRef Entry(const char* path, std::uint16_t minute)
{
    archive::RecordRef ref;
    ref.Time = {2024, 3, 0, 5, 10, minute, 0, 0};
    ref.Path = path;
    return ref;
}

// What the jobs were given and how often each ran; the last run overwrites the request and
// settings.
struct Recorded {
    int exportRuns = 0;
    int protocolRuns = 0;
    jobs::JobRequest selection;
    protocol::ProtocolSettings settings;
};

// The jobs keep a reference to `seen`, so it must outlive the returned set.
app::JobSet RecordingJobs(Recorded& seen)
{
    app::JobSet set;
    set.exportJob = [&seen](JobHost&, const jobs::JobRequest& s) -> std::uint32_t {
        ++seen.exportRuns;
        seen.selection = s;
        // The export returns 11 and the protocol 12, so the status alone tells which of them ran.
        return 11;
    };
    set.protocolJob = [&seen](JobHost&, const jobs::JobRequest& s,
                              const protocol::ProtocolSettings& p) -> std::uint32_t {
        ++seen.protocolRuns;
        seen.selection = s;
        seen.settings = p;
        return 12;
    };
    return set;
}

/// Prepares the job of `selection` as the frame does and runs it in a progress dialog; returns the
/// job's status, or nothing when no job was started.
std::optional<std::uint32_t> Start(jobs::JobRequest& selection, const app::JobSet& set,
                                   app::SettingsDialog& settings, FakeDesktop& desktop) {
    // May change `selection`, putting workbooks in place of records, and gives an empty job when
    // the settings were cancelled or no source is left.
    app::Job job = app::PrepareJob(selection, set, settings, desktop);
    if (!job)
        return std::nullopt;
    CProgressDlg dialog(&desktop);
    dialog.StartJob(std::move(job));
    // Read after StartJob, which returns once the job has ended and its status is stored.
    return dialog.m_nExitCode;
}

TEST(StartJob, ExportRunsTheExportJobWithoutShowingTheSettings)
{
    FakeDesktop desktop;
    Recorded seen;
    int shown = 0;
    FakeSettings settings(jobs::IDOK, {}, &shown);
    // The request lists the kind, the voltage record and the harmonics record. The voltage is left
    // empty here, and the export must still run and pass it on empty.
    jobs::JobRequest selection{jobs::JobKindExport, {}, Entry("/a/b.IM2", 2)};
    EXPECT_EQ(Start(selection, RecordingJobs(seen), settings, desktop), 11u);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(seen.exportRuns, 1);
    EXPECT_EQ(seen.protocolRuns, 0);
    EXPECT_TRUE(seen.selection.Voltage.Path.empty());
    EXPECT_EQ(seen.selection.Harmonics, Entry("/a/b.IM2", 2));
}

TEST(StartJob, ProtocolSettingsCancelledRunsNoJob)
{
    FakeDesktop desktop;
    Recorded seen;
    int shown = 0;
    FakeSettings settings(jobs::IDCANCEL, {}, &shown);
    jobs::JobRequest selection{jobs::JobKindProtocol, Entry("/a.IM2", 1), Entry("/a.IM2", 2)};
    EXPECT_EQ(Start(selection, RecordingJobs(seen), settings, desktop), std::nullopt);
    // Asked once, which sets this apart from a start that failed before reaching the settings.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen.protocolRuns, 0);
    // Cancelling is the user's own choice, so no message follows it.
    EXPECT_TRUE(desktop.messages.empty());
}

TEST(StartJob, ProtocolExcelChoicesReplaceTheRecordPaths)
{
    struct Case {
        const char* name;
        bool voltageFromExcel;
        bool harmonicsFromExcel;
        jobs::JobRequest selection;
        std::string voltagePath;
        std::string harmonicsPath;
    };
    // A ticked workbook replaces its own record only: "VoltageOnly" turns the voltage path into
    // "/u.xls" and leaves the harmonics at "/a.IM2". Two workbooks do without any record. In the
    // last case one record is enough to start, and the harmonics stay empty.
    const Case cases[] = {
        {"VoltageOnly", true, false, {1, Entry("/a.IM2", 1), Entry("/a.IM2", 2)}, "/u.xls", "/a.IM2"},
        {"BothWithoutArchive", true, true, {1, {}, {}}, "/u.xls", "/i.xlsx"},
        {"UntickedKeepsRecord", false, false, {1, Entry("/a.IM2", 1), {}}, "/a.IM2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktop desktop;
        Recorded seen;
        protocol::ProtocolSettings chosen;
        chosen.VoltageFromExcel = c.voltageFromExcel;
        // Both file names are set in each case, ticked or not, so an unticked name must be ignored
        // and not merely be absent.
        chosen.VoltageExcelFile = "/u.xls";
        chosen.HarmonicsFromExcel = c.harmonicsFromExcel;
        chosen.HarmonicsExcelFile = "/i.xlsx";
        chosen.ProtocolNo = "17";
        FakeSettings settings(jobs::IDOK, chosen, nullptr);
        // A copy, since Start may change the request and the original is needed for the comparison
        // of the times.
        jobs::JobRequest selection = c.selection;
        EXPECT_EQ(Start(selection, RecordingJobs(seen), settings, desktop), 12u);
        ASSERT_EQ(seen.protocolRuns, 1);
        EXPECT_EQ(seen.selection.Voltage.Path, c.voltagePath);
        EXPECT_EQ(seen.selection.Harmonics.Path, c.harmonicsPath);
        // The kind goes with the path: a ticked choice is a workbook whatever it is called.
        EXPECT_EQ(seen.selection.VoltageSource,
                  c.voltageFromExcel ? jobs::EntrySource::Workbook : jobs::EntrySource::Archive);
        EXPECT_EQ(seen.selection.HarmonicsSource,
                  c.harmonicsFromExcel ? jobs::EntrySource::Workbook : jobs::EntrySource::Archive);
        // Only path and source are replaced; the record's time stays, even beside a workbook.
        EXPECT_EQ(seen.selection.Voltage.Time, c.selection.Voltage.Time);
        EXPECT_EQ(seen.settings.ProtocolNo, "17");
    }
}

TEST(StartJob, ProtocolWithoutAnySourceShowsTheMessageAndRunsNoJob)
{
    FakeDesktop desktop;
    Recorded seen;
    FakeSettings settings(jobs::IDOK, {}, nullptr);
    jobs::JobRequest selection{jobs::JobKindProtocol, {}, {}};
    EXPECT_EQ(Start(selection, RecordingJobs(seen), settings, desktop), std::nullopt);
    EXPECT_EQ(seen.protocolRuns, 0);
    // Fatal, because the lines below read the first message.
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].text, "Нет ни одного источника данных для\nсоздания протокола.");
    EXPECT_EQ(desktop.messages[0].caption, "Внимание");
    EXPECT_EQ(desktop.messages[0].style, jobs::MB_ICONEXCLAMATION);
    // The message is shown without an owner window.
    EXPECT_FALSE(desktop.messages[0].hadOwner);
}

TEST(StartJob, UnknownJobKindDoesNoWork)
{
    FakeDesktop desktop;
    Recorded seen;
    FakeSettings settings(jobs::IDOK, {}, nullptr);
    // Kind 5 matches neither job.
    jobs::JobRequest selection{5, Entry("/a.IM2", 1), {}};
    // The status is 0, not nothing: a job is still started and ends at once without calling either
    // function.
    EXPECT_EQ(Start(selection, RecordingJobs(seen), settings, desktop), 0u);
    EXPECT_EQ(seen.exportRuns + seen.protocolRuns, 0);
}

} // namespace
