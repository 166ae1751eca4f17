// ExportJob against the recording server: the exact calls of every path, on a sample archive on disk.

#include "jobs/ExportJob.h"

#include "archive/Catalogue.h"
#include "archive/Extraction.h"
#include "office/MemberTable.h"
#include "office/OfficeServers.h"
#include "support/RecordingHost.h"
#include "support/RecordingServer.h"
#include "SampleArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pelmatic::office {
namespace {

namespace fs = std::filesystem;
using jobs::JobRequest;
using testsupport::Fault;
using testsupport::RecordingHost;
using testsupport::RecordingServer;
using testsupport::ShownMessage;
using Lines = std::vector<std::string>;
// Runs ExportJob on records from a generated archive and compares what the recording server and
// host logged with lists of expected lines. The fixture writes the archive and picks the records
// once; Opening, AppendSheet, AppendSecondWorkbook and AppendReleases are then joined in the order
// of a run, so polls, progress steps and releases are checked as strictly as the cells. A host
// built with the recorder's address puts its notes into the same timeline. Tests that loop over
// cases build a new recorder, host and registry for each, because object numbers such as
// Workbook#1 and call indexes count from the recorder's start.
constexpr auto Get = InvokeKind::PropertyGet;
constexpr auto Put = InvokeKind::PropertyPut;
constexpr auto Call = InvokeKind::Method;

// The sheet names the job must set. At 29 and 26 characters they fit the 31 that Excel allows for
// a sheet name.
const std::string VoltageName = "Периодные значения напряжения";
const std::string HarmonicsName = "Коэффициенты гармоник тока";

/// A sample archive written once for the whole suite, with one record of each kind chosen.
class ExportJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test programs running at the same time out of each other's
        // directory, which TearDownTestSuite removes whole.
        s_dir = fs::temp_directory_path() / ("pelmatic-export-" + std::to_string(::getpid()));
        fs::create_directories(s_dir);
        s_archive = (s_dir / "образец архива.IM2").string();
        // The seed is fixed, so a failing run can be repeated with the same values.
        const auto image = sample::BuildSampleImage({.Seed = 7, .Records = 3});
        ASSERT_EQ(sample::WriteFileAtomically(s_archive, image.Bytes), "");
        archive::RecordCatalogue catalogue;
        ASSERT_EQ(catalogue.ReadFile(s_archive), archive::StatusOk);
        ASSERT_FALSE(catalogue.Voltage().empty());
        ASSERT_FALSE(catalogue.Harmonics().empty());
        // These indexes need at least two voltage records and three harmonics records in the
        // sample, so change them together with its size.
        s_voltage = catalogue.Voltage()[1];
        s_harmonics = catalogue.Harmonics()[2];
        // The expected cell values come from the archive reader, not from a table written here.
        // The tests therefore check what the job does with the values, not how they are decoded.
        ASSERT_EQ(
            archive::ExtractSelectedRecords(s_voltage, s_harmonics, &s_voltageValues, &s_harmonicValues),
            archive::StatusOk);
        // The rest of the suite relies on these lengths: they give the progress ranges 9000, 40
        // and 9040 and the poll counts at which a cancel falls into one workbook or the other.
        ASSERT_EQ(s_voltageValues.size(), 9000u);
        ASSERT_EQ(s_harmonicValues.size(), 40u);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    // An empty reference means that the kind was not chosen, and no workbook is made for it. This
    // differs from a chosen record that has gone from the archive, which still gets a named, empty
    // sheet.
    static JobRequest VoltageOnly() { return {jobs::JobKindExport, s_voltage, {}}; }
    static JobRequest HarmonicsOnly() { return {jobs::JobKindExport, {}, s_harmonics}; }
    static JobRequest Both() { return {jobs::JobKindExport, s_voltage, s_harmonics}; }

    /// Runs the job with Excel registered (unless told otherwise).
    archive::Status Run(const JobRequest& selection, bool registerExcel = true) {
        if (registerExcel)
            server.Register(servers, "Excel.Application");
        return ExportJob(host, servers, selection);
    }

    /// The calls after the one with `index`.
    Lines CallsAfter(std::size_t index) const
    {
        const Lines all = server.callStrings();
        // The index of the last call gives an empty list, and so does one past the end. With six
        // calls, index 3 gives calls 4 and 5.
        return index + 1 <= all.size() ? Lines(all.begin() + static_cast<std::ptrdiff_t>(index) + 1, all.end()) : Lines{};
    }
    /// The index of the first faulted call.
    std::size_t FaultedIndex() const
    {
        for (const auto& call : server.calls())
            if (call.faulted)
                return call.index;
        // The ASSERT macros return without a value and cannot be used in this function, so the
        // failure is recorded and 0 returned.
        ADD_FAILURE() << "no call was faulted";
        return 0;
    }

    // Shared by all tests of the suite: change a copy of a request, as the cases below do, not
    // these records or values.
    static inline fs::path s_dir;
    static inline std::string s_archive;
    static inline archive::RecordRef s_voltage, s_harmonics;
    static inline std::vector<double> s_voltageValues, s_harmonicValues;

    // The test framework builds a new fixture for each test, so object numbers start at 1 again.
    // The server stands before the host, which takes its address.
    RecordingServer server;
    RecordingHost host{&server};
    OfficeServers servers;
};

std::string R8(double v)
{
    char text[40];
    // Seventeen significant digits tell any two different finite doubles apart, so comparing these
    // texts is as strict as comparing the values: 0.1 gives "R8 0.10000000000000001". The longest
    // such text, 27 characters, fits the buffer.
    std::snprintf(text, sizeof text, "R8 %.17g", v);
    return text;
}

/// The timeline from the caption to the first workbook's cells.
Lines Opening(std::size_t total)
{
    // The total covers the cells of both workbooks, 9040 for two full records, since the range is
    // set once. SheetsInNewWorkbook has to come before Add, or it would not affect the new
    // workbook.
    return {"note caption Экспорт в Excel",
            "note range 0.." + std::to_string(total),
            "start Excel#1",
            "put Excel#1.SheetsInNewWorkbook(I4 1)",
            "get Excel#1.Workbooks()",
            "call Workbooks#1.Add(Missing)",
            "get Workbook#1.Worksheets()",
            "get Worksheets#1.Item(I4 1)",
            "get Worksheet#1.Cells()"};
}

/// The second workbook replacing the first: each new object obtained, then the old one released (the
/// first workbook itself is kept to the end, for a clean-up to close).
void AppendSecondWorkbook(Lines& lines)
{
    // Workbooks is not fetched again: the collection obtained in the opening serves for both
    // workbooks.
    for (const char* line : {"call Workbooks#1.Add(Missing)", "get Workbook#2.Worksheets()",
                             "release Worksheets#1", "get Worksheets#2.Item(I4 1)", "release Worksheet#1",
                             "get Worksheet#2.Cells()", "release Range#1"})
        lines.push_back(line);
}

/// Name and cells of workbook `n`: a cancel test before every cell.
void AppendSheet(Lines& lines, int n, const std::string& name, const std::vector<double>& values)
{
    const std::string id = std::to_string(n);
    lines.push_back("put Worksheet#" + id + ".Name(Str \"" + name + "\")");
    // Rows count from 1 and the column stays 1. The poll comes before the put and the step after
    // it, so a cancel at poll N + 1 leaves exactly N cells written and N steps shown. An empty
    // list leaves just the sheet name.
    for (std::size_t i = 0; i < values.size(); ++i) {
        lines.push_back("note poll");
        lines.push_back("put Range#" + id + ".Item(UI4 " + std::to_string(i + 1) + ", UI4 1, " + R8(values[i]) + ")");
        lines.push_back("note step");
    }
}

/// Releases in reverse order of acquisition, workbook `n` being the current one (the first one after it).
void AppendReleases(Lines& lines, int n)
{
    const std::string id = std::to_string(n);
    for (const std::string& object : {"Range#" + id, "Worksheet#" + id, "Worksheets#" + id, "Workbook#" + id})
        lines.push_back("release " + object);
    // With two workbooks the finished first one is let go after the second, but still before the
    // collection and the application.
    if (n == 2)
        lines.push_back("release Workbook#1");
    lines.push_back("release Workbooks#1");
    lines.push_back("release Excel#1");
}

TEST_F(ExportJobTest, HarmonicsOnlyWritesOneWorkbookOfFortyRows)
{
    ASSERT_EQ(Run(HarmonicsOnly()), archive::StatusOk);
    Lines expected = Opening(40);
    AppendSheet(expected, 1, HarmonicsName, s_harmonicValues);
    expected.push_back("put Excel#1.Visible(Bool 1)");
    AppendReleases(expected, 1);
    EXPECT_EQ(server.eventStrings(), expected);
    EXPECT_THAT(host.captions, ::testing::ElementsAre("Экспорт в Excel"));
    EXPECT_EQ(host.steps, 40u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(server.ObjectsOf("Workbook").size(), 1u);
    // After a success the workbook stays open in a visible Excel for the user, so neither Close
    // nor Quit may be called.
    EXPECT_FALSE(server.IsClosed("Workbook#1"));
    EXPECT_FALSE(server.HasQuit("Excel#1"));
}

TEST_F(ExportJobTest, VoltageOnlyWritesA1ToA9000BitForBit)
{
    ASSERT_EQ(Run(VoltageOnly()), archive::StatusOk);
    Lines expected = Opening(9000);
    AppendSheet(expected, 1, VoltageName, s_voltageValues);
    expected.push_back("put Excel#1.Visible(Bool 1)");
    AppendReleases(expected, 1);
    EXPECT_EQ(server.eventStrings(), expected);
    ASSERT_EQ(server.CellCount("Worksheet#1"), 9000u);
    // Reads the cells back from the recorded sheet, besides the call log. ASSERT stops at the
    // first wrong row instead of reporting thousands.
    for (std::uint32_t row = 1; row <= 9000; ++row)
        ASSERT_EQ(server.Cell("Worksheet#1", row, 1), Variant::R8(s_voltageValues[row - 1])) << "row " << row;
    EXPECT_EQ(server.SheetName("Worksheet#1"), VoltageName);
    EXPECT_EQ(host.steps, 9000u);
    // One poll for each cell and none after the last, so a cancel can no longer arrive once all
    // cells are written.
    EXPECT_EQ(host.polls, 9000u);
}

TEST_F(ExportJobTest, BothRecordsWriteTwoWorkbooksAndLeaveTheFirstOpen)
{
    ASSERT_EQ(Run(Both()), archive::StatusOk);
    // 9000 + 40: the progress range is set once and runs on through both workbooks.
    Lines expected = Opening(9040);
    AppendSheet(expected, 1, VoltageName, s_voltageValues);
    AppendSecondWorkbook(expected);
    AppendSheet(expected, 2, HarmonicsName, s_harmonicValues);
    expected.push_back("put Excel#1.Visible(Bool 1)");
    AppendReleases(expected, 2);
    EXPECT_EQ(server.eventStrings(), expected);
    EXPECT_EQ(server.CellCount("Worksheet#1"), 9000u);
    EXPECT_EQ(server.CellCount("Worksheet#2"), 40u);
    EXPECT_FALSE(server.IsClosed("Workbook#1"));
    EXPECT_EQ(server.Visible("Excel#1"), true);
}

TEST_F(ExportJobTest, RecordNoLongerInTheArchiveGetsANamedEmptySheet)
{
    struct Case {
        const char* name;
        bool voltageGone;
    };
    for (const Case& c : {Case{"voltage gone", true}, Case{"harmonics gone", false}}) {
        SCOPED_TRACE(c.name);
        RecordingServer recorder;
        RecordingHost watcher{&recorder};
        OfficeServers registry;
        recorder.Register(registry, "Excel.Application");
        JobRequest selection = Both();
        auto& gone = c.voltageGone ? selection.Voltage : selection.Harmonics;
        // Just the time is changed, so the file is still found and the job succeeds with no values
        // for this record. A missing file ends the job with an error status instead.
        gone.Time.wYear = 1999; // the meter cannot have written that year
        ExportOutcome outcome;
        ASSERT_EQ(ExportJob(watcher, registry, selection, outcome), archive::StatusOk);
        EXPECT_EQ(outcome.VoltageValues, c.voltageGone ? 0u : 9000u);
        EXPECT_EQ(outcome.HarmonicValues, c.voltageGone ? 40u : 0u);
        EXPECT_FALSE(outcome.Failed || outcome.Cancelled);

        // The missing record adds nothing to the range, though its workbook is still created and
        // named.
        Lines expected = Opening(c.voltageGone ? 40 : 9000);
        AppendSheet(expected, 1, VoltageName, c.voltageGone ? std::vector<double>{} : s_voltageValues);
        AppendSecondWorkbook(expected);
        AppendSheet(expected, 2, HarmonicsName, c.voltageGone ? s_harmonicValues : std::vector<double>{});
        expected.push_back("put Excel#1.Visible(Bool 1)");
        AppendReleases(expected, 2);
        EXPECT_EQ(recorder.eventStrings(), expected);
        EXPECT_TRUE(watcher.messages.empty());
    }
}

TEST_F(ExportJobTest, CancelClosesTheJobsWorkbooksUnsavedAndQuitsTheExcelItStarted)
{
    struct Case {
        const char* name;
        JobRequest selection;
        std::size_t polls; // polls that pass before the cancel
        std::size_t written;
        const char* closed;
    };
    // The poll after the given number cancels. 8999 leaves voltage row 9000 unwritten, while 9010
    // lets the 9000 voltage cells and ten harmonics cells through, so the second workbook is the
    // current one.
    const Case cases[] = {
        {"before the first cell", VoltageOnly(), 0, 0, "Workbook#1"},
        {"during the voltage loop", Both(), 4500, 4500, "Workbook#1"},
        {"at the last voltage cell", Both(), 8999, 8999, "Workbook#1"},
        {"during the harmonics loop", Both(), 9010, 9010, "Workbook#2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer recorder;
        RecordingHost watcher{&recorder};
        OfficeServers registry;
        recorder.Register(registry, "Excel.Application");
        watcher.CancelAfterPolls(c.polls);
        ExportOutcome outcome;
        ASSERT_EQ(ExportJob(watcher, registry, c.selection, outcome), archive::StatusOk);
        EXPECT_TRUE(outcome.Cancelled);
        EXPECT_FALSE(outcome.Failed);

        EXPECT_EQ(recorder.callsOf("Range", excel::RangeItem, Put).size(), c.written);
        EXPECT_EQ(watcher.steps, c.written);
        EXPECT_TRUE(watcher.messages.empty());
        const Lines events = recorder.eventStrings();
        // The cancelling poll is logged with its own text. What follows it must be the clean-up
        // and the releases alone, with no further put or step.
        const auto cancel = std::find(events.begin(), events.end(), "note poll -> cancel");
        ASSERT_NE(cancel, events.end());
        // "Workbook#" has nine characters, so "Workbook#2" gives "2". The number decides whether a
        // first workbook must be closed as well and which objects are released.
        const std::string id = std::string(c.closed).substr(9);
        Lines tail(cancel + 1, events.end());
        // The current workbook first, then a finished first one: nothing is left for Quit to ask about.
        Lines expected = {std::string("call ") + c.closed + ".Close(Bool 0, Missing, Missing)"};
        if (id == "2")
            expected.push_back("call Workbook#1.Close(Bool 0, Missing, Missing)");
        expected.push_back("call Excel#1.Quit()");
        AppendReleases(expected, std::stoi(id));
        EXPECT_EQ(tail, expected);
        // Visible was not set at all, so a cancelled job does not bring its Excel onto the screen.
        EXPECT_FALSE(recorder.Visible("Excel#1").has_value());
    }
}

TEST_F(ExportJobTest, ExcelMissingShowsOnlyTheStartFailure)
{
    struct Case {
        const char* name;
        std::function<void(OfficeServers&)> setup;
    };
    // Either no server is registered under the name, or one is registered but its start yields
    // null. Both must end in the same message.
    const Case cases[] = {
        {"not installed", [](OfficeServers&) {}},
        {"does not start", [](OfficeServers& s) { s.Register("Excel.Application", [] { return nullptr; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingHost watcher;
        OfficeServers registry;
        c.setup(registry);
        // The job has already shown the failure itself, so its status stays Ok. Statuses other
        // than Ok come from reading the archive.
        ASSERT_EQ(ExportJob(watcher, registry, Both()), archive::StatusOk);
        EXPECT_THAT(watcher.messages, ::testing::ElementsAre(ShownMessage{"Не удалось запустить MSExcel.", "Ошибка",
                                                                          jobs::MB_ICONEXCLAMATION}));
        EXPECT_EQ(watcher.ranges.size(), 1u) << "the range is set before Excel is looked for";
        EXPECT_EQ(watcher.polls, 0u);
    }
}

struct FailureCase {
    const char* name;
    // Either a kind, such as "Range", which matches any object of that kind, or one numbered
    // object, such as "Range#2".
    const char* object;
    DispId id;
    InvokeKind kind;
    // Counts the matching calls from 1: the second Add is the second workbook's, and the third
    // Range put is cell A3.
    int occurrence;
    Fault fault;
    const char* message;
    // The calls expected after the faulted one, up to the end of the job. Releases are events and
    // not calls, so they are not listed here.
    Lines cleanUp;
};

// Bool 0 is the SaveChanges argument of Close: the workbook is dropped without Excel asking the
// user. Quit comes last, when no workbook of the job is left open.
const Lines CloseFirstAndQuit = {"call Workbook#1.Close(Bool 0, Missing, Missing)", "call Excel#1.Quit()"};
const Lines CloseSecondAndQuit = {"call Workbook#2.Close(Bool 0, Missing, Missing)",
                                  "call Workbook#1.Close(Bool 0, Missing, Missing)", "call Excel#1.Quit()"};
// For failures before the job holds a workbook, including an Add that returned null: there is
// nothing to close.
const Lines QuitOnly = {"call Excel#1.Quit()"};

TEST_F(ExportJobTest, FailureAtEachStepIsReportedThenCleanedUp)
{
    // The expected clean-up depends on how many workbooks the job holds when the fault strikes. A
    // null object is reported with a text naming its type, a rejected call with the server's own
    // text. Even a rejected Visible, after all cells are written, closes both workbooks unsaved.
    const FailureCase cases[] = {
        {"Workbooks null", "Excel", excel::ApplicationWorkbooks, Get, 1, Fault::Null(),
         "Не удалось получить объект \"Workbooks\".", QuitOnly},
        {"first Workbook null", "Workbooks", excel::WorkbooksAdd, Call, 1, Fault::Null(),
         "Не удалось получить объект \"Workbook\".", QuitOnly},
        {"Worksheets null", "Workbook", excel::WorkbookWorksheets, Get, 1, Fault::Null(),
         "Не удалось получить объект \"Worksheets\".", CloseFirstAndQuit},
        {"Worksheet null", "Worksheets", excel::WorksheetsItem, Get, 1, Fault::Null(),
         "Не удалось получить объект \"Worksheet\".", CloseFirstAndQuit},
        {"Cells null", "Worksheet", excel::WorksheetCells, Get, 1, Fault::Null(),
         "Не удалось получить объект \"Range\".", CloseFirstAndQuit},
        {"second Workbook null", "Workbooks", excel::WorkbooksAdd, Call, 2, Fault::Null(),
         "Не удалось получить объект \"Workbook\".", CloseFirstAndQuit},
        {"second Worksheets null", "Workbook#2", excel::WorkbookWorksheets, Get, 1, Fault::Null(),
         "Не удалось получить объект \"Worksheets\".", CloseSecondAndQuit},
        {"second Worksheet null", "Worksheets#2", excel::WorksheetsItem, Get, 1, Fault::Null(),
         "Не удалось получить объект \"Worksheet\".", CloseSecondAndQuit},
        {"second Cells null", "Worksheet#2", excel::WorksheetCells, Get, 1, Fault::Null(),
         "Не удалось получить объект \"Range\".", CloseSecondAndQuit},
        {"SheetsInNewWorkbook rejected", "Excel", excel::ApplicationSheetsInNewWorkbook, Put, 1,
         Fault::Reject("Свойство недоступно."), "Свойство недоступно.", QuitOnly},
        {"sheet name rejected", "Worksheet", excel::WorksheetName, Put, 1, Fault::Reject("Недопустимое имя листа."),
         "Недопустимое имя листа.", CloseFirstAndQuit},
        {"a voltage cell rejected", "Range", excel::RangeItem, Put, 3, Fault::Reject("Ячейка защищена."),
         "Ячейка защищена.", CloseFirstAndQuit},
        {"a harmonics cell rejected", "Range#2", excel::RangeItem, Put, 40, Fault::Reject("Ячейка защищена."),
         "Ячейка защищена.", CloseSecondAndQuit},
        {"Visible rejected", "Excel", excel::ApplicationVisible, Put, 1, Fault::Reject("Нет окна."), "Нет окна.",
         CloseSecondAndQuit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer recorder;
        RecordingHost watcher;
        OfficeServers registry;
        recorder.Register(registry, "Excel.Application");
        recorder.FailOn(c.object, c.id, c.kind, c.fault, c.occurrence);
        ExportOutcome outcome;
        ASSERT_EQ(ExportJob(watcher, registry, Both(), outcome), archive::StatusOk);
        EXPECT_TRUE(outcome.Failed);
        EXPECT_FALSE(outcome.Cancelled);
        // These counts tell what was read from the archive, not what reached Excel: they are full
        // even when the first call for an object fails and no cell is written.
        EXPECT_EQ(outcome.VoltageValues, 9000u);
        EXPECT_EQ(outcome.HarmonicValues, 40u);

        EXPECT_THAT(watcher.messages,
                    ::testing::ElementsAre(ShownMessage{c.message, "Ошибка", jobs::MB_ICONEXCLAMATION}));
        // One fault is set for each case, so this ends up as the index of that call; what follows
        // it is the clean-up.
        std::size_t faulted = 0;
        for (const auto& call : recorder.calls())
            if (call.faulted)
                faulted = call.index;
        const Lines all = recorder.callStrings();
        EXPECT_EQ(Lines(all.begin() + static_cast<std::ptrdiff_t>(faulted) + 1, all.end()), c.cleanUp);
        // Every object was let go, the application last.
        EXPECT_EQ(recorder.eventStrings().back(), "release Excel#1");
    }
}

TEST_F(ExportJobTest, FailureByCallIndexIsCleanedUpTheSameWay)
{
    // Indexes count from 0 and cover calls alone, not the start of Excel or the host's notes, so 3
    // is the fourth call.
    server.FailAt(3, Fault::Null()); // SheetsInNewWorkbook, Workbooks, Add, Worksheets
    ASSERT_EQ(Run(HarmonicsOnly()), archive::StatusOk);
    EXPECT_EQ(server.calls()[3].str(), "get Workbook#1.Worksheets()");
    EXPECT_EQ(CallsAfter(3), CloseFirstAndQuit);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Не удалось получить объект \"Worksheets\".");
}

TEST_F(ExportJobTest, FirstErrorInTheCleanUpEndsItSilently)
{
    server.FailOn("Workbook", excel::WorkbookClose, Call, Fault::Reject("Книга занята."));
    // The cancel is what leads to Close: a successful job would not call it, and the fault would
    // not be reached.
    host.CancelAfterPolls(10);
    ASSERT_EQ(Run(VoltageOnly()), archive::StatusOk);
    const std::size_t close = FaultedIndex();
    EXPECT_EQ(server.calls()[close].str(), "call Workbook#1.Close(Bool 0, Missing, Missing)");
    // The clean-up is one sequence that stops at its first error, and that error is not shown to
    // the user.
    EXPECT_TRUE(CallsAfter(close).empty()) << "no Quit after the failed Close";
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ExportJobTest, ExcelTheUserHadRunningIsNeverQuit)
{
    struct Case {
        const char* name;
        JobRequest selection;
        std::function<void(RecordingServer&, RecordingHost&)> setup;
        bool reported;
        Lines closed; // of the job's workbooks (Workbook#1 is the user's)
    };
    const Case cases[] = {
        {"success", Both(), [](RecordingServer&, RecordingHost&) {}, false, {}},
        {"cancel", VoltageOnly(), [](RecordingServer&, RecordingHost& h) { h.CancelAfterPolls(100); }, false,
         {"Workbook#2"}},
        {"failure",
         VoltageOnly(),
         [](RecordingServer& s, RecordingHost&) {
             // The user's workbook is number 1 here, so the job's first one is number 2.
             s.FailOn("Workbook#2", excel::WorkbookWorksheets, Get, Fault::Null());
         },
         true,
         {"Workbook#2"}},
        {"failure in the second workbook",
         Both(),
         [](RecordingServer& s, RecordingHost&) {
             // The job's second workbook. The expected list has it closed before Workbook#2, the
             // current one first as in any other clean-up.
             s.FailOn("Workbook#3", excel::WorkbookWorksheets, Get, Fault::Null());
         },
         true,
         {"Workbook#3", "Workbook#2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer recorder;
        RecordingHost watcher;
        OfficeServers registry;
        recorder.Register(registry, "Excel.Application");
        // The user's Excel, with a workbook of the user's open.
        auto running = recorder.Start("Excel.Application");
        // Marks this instance as the running one, so the job attaches to it instead of starting
        // its own, and must not quit it.
        registry.SetActive("Excel.Application", running);
        {
            Variant none = Variant::Missing();
            // Opens the user's workbook before the job runs, which gives it number 1. The returned
            // objects are dropped at once, but the workbook stays open in the recorder.
            running->Invoke(excel::ApplicationWorkbooks, Get, {}).asObject()->Invoke(excel::WorkbooksAdd, Call, {&none, 1});
        }
        c.setup(recorder, watcher);
        ASSERT_EQ(ExportJob(watcher, registry, c.selection), archive::StatusOk);

        EXPECT_EQ(recorder.ObjectsOf("Excel"), Lines{"Excel#1"}) << "no second instance";
        EXPECT_TRUE(recorder.callsOf("Excel", excel::ApplicationQuit, Call).empty());
        EXPECT_FALSE(recorder.IsClosed("Workbook#1")) << "the user's workbook";
        EXPECT_EQ(watcher.messages.size(), c.reported ? 1u : 0u);
        // Collected in call order, because the order of closing is part of what is compared. A
        // success closes nothing.
        Lines closed;
        for (const auto& call : recorder.callsOf("Workbook", excel::WorkbookClose, Call))
            closed.push_back(call.object);
        EXPECT_EQ(closed, c.closed);
    }
}

TEST_F(ExportJobTest, FailedExtractionEndsTheJobWithItsStatusBeforeExcel)
{
    const std::string odd = (s_dir / "odd size.IM2").string();
    // Ten bytes, two more than two whole groups of four. The temporary stream is destroyed at the
    // end of the statement, so the file is complete before the job reads it.
    std::ofstream(odd, std::ios::binary) << "0123456789";
    struct Case {
        const char* name;
        std::string path;
        archive::Status status;
    };
    const Case cases[] = {
        {"missing file", (s_dir / "нет такого.IM2").string(), archive::ErrorFileNotFound},
        {"size not a multiple of 4", odd, archive::ErrorInvalidData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer recorder;
        RecordingHost watcher;
        OfficeServers registry;
        recorder.Register(registry, "Excel.Application");
        JobRequest selection = Both();
        // The voltage record stays readable: one unreadable record is enough to end the job before
        // anything is exported.
        selection.Harmonics.Path = c.path;
        EXPECT_EQ(ExportJob(watcher, registry, selection), c.status);
        EXPECT_TRUE(recorder.events().empty()) << "Excel untouched";
        // The caption is set before the archive is read, the progress range after it, since the
        // range needs the number of values. The host is not tied to the recorder here, so its
        // caption leaves the event list above empty.
        EXPECT_THAT(watcher.captions, ::testing::ElementsAre("Экспорт в Excel"));
        EXPECT_TRUE(watcher.ranges.empty());
        EXPECT_TRUE(watcher.messages.empty());
    }
}

} // namespace
} // namespace pelmatic::office
