// The automation layer against the recording server: argument wrapping, the member table as the typed
// clients send it, the GetObject pattern, the exceptions, AcquireOfficeApplication and ReadCellValue.

#include "office/DispatchDriver.h"
#include "office/Excel.h"
#include "office/Exception.h"
#include "office/Word.h"
#include "support/RecordingHost.h"
#include "support/RecordingServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

namespace pelmatic::office {
namespace {

using testsupport::Fault;
using testsupport::RecordingHost;
using testsupport::RecordingServer;
using testsupport::ShownMessage;
using ::testing::ElementsAre;

// Compile-time checks that a driver can be moved but not copied, so one driver stands for one
// reference and the release order tested below has a single owner to follow. Construction is
// checked on the base driver and assignment on a typed client, which also shows that the derived
// types keep the rule.
static_assert(!std::is_copy_constructible_v<DispatchDriver> && std::is_nothrow_move_constructible_v<DispatchDriver>);
static_assert(!std::is_copy_assignable_v<excel::Range> && std::is_nothrow_move_assignable_v<excel::Range>);

/// One object of every type of both servers, walked down from a started Excel and Word.
struct Objects {
    // Members are initialised in declaration order and each initialiser uses earlier ones, so the
    // order is part of the set-up. The server and host come first, which also destroys them last,
    // after the drivers that still release objects into the log and point at the host.
    RecordingServer server;
    RecordingHost host;
    excel::Application excel{DispatchDriver(server.Start("Excel.Application"), &host)};
    excel::Workbooks workbooks = excel.Workbooks();
    excel::Workbook workbook = workbooks.Add(Variant::Missing());
    excel::Worksheets worksheets = workbook.Worksheets();
    excel::Worksheet worksheet = worksheets.Item(Variant::I4(1));
    // This takes the number Range#1 in the log. A test that obtains another range from the same
    // Objects sees Range#2.
    excel::Range cells = worksheet.Cells();
    excel::ChartObject chartObject = worksheet.ChartObjects(Variant::I4(1));
    excel::Chart chart = chartObject.Chart();
    excel::Series series = chart.SeriesCollection(Variant::I4(1));
    word::Application word{DispatchDriver(server.Start("Word.Application"), &host)};
    word::Documents documents = word.Documents();
    // Documents.Add sends its arguments by reference, logged with a leading &, so they have to be
    // named variables and not temporaries. They stand before document because its initialiser
    // passes them, and tests reuse them for further Add calls.
    Variant v1 = Variant::String("report.doc"), v2 = Variant::Bool(false), v3 = Variant::I4(0), v4 = Variant::Bool(false);
    word::Document document = documents.Add(v1, v2, v3, v4);
    word::Window window = document.ActiveWindow();
    word::Selection selection = window.Selection();
    word::Find find = selection.Find();
    word::View view = window.View();

    // Text of the latest call on the server. The member initialisers above have already made
    // calls, so back() has an element even before a test does anything.
    std::string lastCall() const { return server.calls().back().str(); }
};

TEST(DispatchDriverTest, FrontEndWrapsEachArgumentKind)
{
    Objects o;
    Variant target = Variant::I4(7);
    // Goes through the generic invoke, not a typed method, to see the wrapping itself: an unsigned
    // 1u becomes UI4, a signed 32-bit 2 becomes I4, and a ready Variant passes through unchanged.
    o.cells.invoke(excel::RangeItem, InvokeKind::PropertyPut, 1u, std::int32_t{2}, Variant::Missing());
    EXPECT_EQ(o.lastCall(), "put Range#1.Item(UI4 1, I4 2, Missing)");
    // Bool is 0 or 1 (never -1); text goes as a string; a driver as VT_DISPATCH; Ref marks by-reference.
    o.find.invoke(word::FindExecute, InvokeKind::Method, true, false, 0.1, 1.5f, "Найти", std::string("x"), o.cells,
                  Variant::Ref(target), Variant::Missing(), Variant::Missing(), Variant::Missing(),
                  Variant::Missing(), Variant::Missing(), Variant::Missing(), Variant::Missing());
    // The log prints doubles with 17 significant digits, so 0.1 shows as 0.10000000000000001,
    // while 1.5 is exact in binary and stays short. The literal and the std::string both arrive as
    // Str.
    EXPECT_EQ(o.lastCall(), "call Find#1.Execute(Bool 1, Bool 0, R8 0.10000000000000001, R4 1.5, Str \"Найти\", "
                            "Str \"x\", Obj Range#1, &I4 7, Missing, Missing, Missing, Missing, Missing, Missing, Missing)");
}

// One row of the member table: call runs a single typed method on a fresh Objects, and expected is
// the log line it has to leave, with the invoke kind, object, member, and each argument's type and
// value in order.
struct MemberCase {
    const char* name;
    std::function<void(Objects&)> call;
    const char* expected;
};

TEST(TypedClientsTest, EachMemberGoesOutAsTheTableSays)
{
    // Some rows capture this by reference. That holds because the rows and the variable live in
    // the same test body and the calls run before it ends.
    const Variant missing = Variant::Missing();
    const MemberCase cases[] = {
        {"Application.Workbooks", [](Objects& o) { o.excel.Workbooks(); }, "get Excel#1.Workbooks()"},
        {"SheetsInNewWorkbook", [](Objects& o) { o.excel.SetSheetsInNewWorkbook(1); },
         "put Excel#1.SheetsInNewWorkbook(I4 1)"},
        {"Application.Visible", [](Objects& o) { o.excel.SetVisible(true); }, "put Excel#1.Visible(Bool 1)"},
        {"Application.Quit", [](Objects& o) { o.excel.Quit(); }, "call Excel#1.Quit()"},
        {"Workbooks.Add", [&](Objects& o) { o.workbooks.Add(missing); }, "call Workbooks#1.Add(Missing)"},
        {"Workbooks.Open",
         [&](Objects& o) {
             // Open needs a workbook known under this path, so the row prepares one, without
             // cells, on its own server just before the call. Preparing it does not add a call to
             // the log, so the Open stays last.
             o.server.PrepareWorkbook("/д/data.xlsx", {});
             o.workbooks.Open("/д/data.xlsx", missing, Variant::Bool(true), missing, missing, missing, missing, missing,
                              missing, missing, missing, missing, missing);
         },
         "call Workbooks#1.Open(Str \"/д/data.xlsx\", Missing, Bool 1, Missing, Missing, Missing, Missing, Missing, "
         "Missing, Missing, Missing, Missing, Missing)"},
        {"Workbook.Worksheets", [](Objects& o) { o.workbook.Worksheets(); }, "get Workbook#1.Worksheets()"},
        {"Workbook.Close", [&](Objects& o) { o.workbook.Close(Variant::Bool(false), missing, missing); },
         "call Workbook#1.Close(Bool 0, Missing, Missing)"},
        {"Worksheets.Item", [](Objects& o) { o.worksheets.Item(Variant::I4(1)); }, "get Worksheets#1.Item(I4 1)"},
        {"Worksheet.Name", [](Objects& o) { o.worksheet.SetName("Лист"); }, "put Worksheet#1.Name(Str \"Лист\")"},
        {"Worksheet.Cells", [](Objects& o) { o.worksheet.Cells(); }, "get Worksheet#1.Cells()"},
        {"Worksheet.Range",
         [](Objects& o) { o.worksheet.Range(Variant::String("A1"), Variant::String("A40")); },
         "get Worksheet#1.Range(Str \"A1\", Str \"A40\")"},
        {"Worksheet.ChartObjects", [](Objects& o) { o.worksheet.ChartObjects(Variant::I4(1)); },
         "call Worksheet#1.ChartObjects(I4 1)"},
        {"Range.Item put", [](Objects& o) { o.cells.SetItem(9000, 1, Variant::R8(0.5)); },
         "put Range#1.Item(UI4 9000, UI4 1, R8 0.5)"},
        {"Range.Item get", [](Objects& o) { o.cells.Item(3, 1); }, "get Range#1.Item(UI4 3, UI4 1)"},
        {"Range.Value", [](Objects& o) { o.cells.Value(); }, "get Range#1.Value()"},
        {"ChartObject.Chart", [](Objects& o) { o.chartObject.Chart(); }, "get ChartObject#1.Chart()"},
        {"ChartObject.Copy", [](Objects& o) { o.chartObject.Copy(); }, "call ChartObject#1.Copy()"},
        {"Chart.SeriesCollection", [](Objects& o) { o.chart.SeriesCollection(Variant::I4(1)); },
         "call Chart#1.SeriesCollection(I4 1)"},
        {"Series.Values", [](Objects& o) { o.series.SetValues(o.cells); }, "put Series#1.Values(Obj Range#1)"},
        {"Application.Documents", [](Objects& o) { o.word.Documents(); }, "get Word#1.Documents()"},
        {"Application.ShowMe", [](Objects& o) { o.word.ShowMe(); }, "call Word#1.ShowMe()"},
        {"Application.Activate", [](Objects& o) { o.word.Activate(); }, "call Word#1.Activate()"},
        {"Documents.Add", [](Objects& o) { o.documents.Add(o.v1, o.v2, o.v3, o.v4); },
         "call Documents#1.Add(&Str \"report.doc\", &Bool 0, &I4 0, &Bool 0)"},
        {"Document.ActiveWindow", [](Objects& o) { o.document.ActiveWindow(); }, "get Document#1.ActiveWindow()"},
        {"Document.Activate", [](Objects& o) { o.document.Activate(); }, "call Document#1.Activate()"},
        {"Document.Close",
         [](Objects& o) {
             // Close takes its arguments by reference, hence the named variables. The same m fills
             // two positions and is logged as &Missing in both.
             Variant save = Variant::Bool(false), m = Variant::Missing();
             o.document.Close(save, m, m);
         },
         "call Document#1.Close(&Bool 0, &Missing, &Missing)"},
        {"Window.Selection", [](Objects& o) { o.window.Selection(); }, "get Window#1.Selection()"},
        {"Window.View", [](Objects& o) { o.window.View(); }, "get Window#1.View()"},
        {"Window.Visible", [](Objects& o) { o.window.SetVisible(true); }, "put Window#1.Visible(Bool 1)"},
        {"View.SeekView", [](Objects& o) { o.view.SetSeekView(1); }, "put View#1.SeekView(I4 1)"},
        {"Selection.Text", [](Objects& o) { o.selection.SetText("№ 12"); }, "put Selection#1.Text(Str \"№ 12\")"},
        {"Selection.Find", [](Objects& o) { o.selection.Find(); }, "get Selection#1.Find()"},
        {"Selection.Collapse",
         [](Objects& o) {
             Variant end = Variant::I4(0);
             o.selection.Collapse(end);
         },
         "call Selection#1.Collapse(&I4 0)"},
        {"Selection.Paste", [](Objects& o) { o.selection.Paste(); }, "call Selection#1.Paste()"},
        {"Selection.InsertFile",
         [](Objects& o) {
             // One false value serves the last three by-reference parameters. The file name is
             // passed as plain text, so it alone is logged without the & mark.
             Variant m = Variant::Missing(), f = Variant::Bool(false);
             o.selection.InsertFile("/т/current.doc", m, f, f, f);
         },
         "call Selection#1.InsertFile(Str \"/т/current.doc\", &Missing, &Bool 0, &Bool 0, &Bool 0)"},
        {"Selection.MoveRight",
         [](Objects& o) {
             Variant unit = Variant::I4(1), count = Variant::I4(2), extend = Variant::I4(1);
             // Besides the log line, this checks that the client hands back the server's reply,
             // here I4 2 for a count of 2.
             EXPECT_EQ(o.selection.MoveRight(unit, count, extend), Variant::I4(2));
         },
         "call Selection#1.MoveRight(&I4 1, &I4 2, &I4 1)"},
        {"Selection.WholeStory", [](Objects& o) { o.selection.WholeStory(); }, "call Selection#1.WholeStory()"},
        {"Find.Execute",
         [](Objects& o) {
             // All fifteen arguments go by reference, and one variable can fill several positions.
             // The order matters: text is 1st, t 7th, wrap 8th, with 10th and all 11th, with f in
             // the ten others.
             Variant text = Variant::String("<DATE>"), f = Variant::Bool(false), t = Variant::Bool(true),
                     wrap = Variant::I4(1), with = Variant::String("01.02.2026"), all = Variant::I4(2);
             EXPECT_EQ(o.find.Execute(text, f, f, f, f, f, t, wrap, f, with, all, f, f, f, f), Variant::Bool(true));
         },
         "call Find#1.Execute(&Str \"<DATE>\", &Bool 0, &Bool 0, &Bool 0, &Bool 0, &Bool 0, &Bool 1, &I4 1, "
         "&Bool 0, &Str \"01.02.2026\", &I4 2, &Bool 0, &Bool 0, &Bool 0, &Bool 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new set for each row restarts the numbering, so the expected text can say #1, and
        // keeps one row's changes away from the next.
        Objects o;
        c.call(o);
        // Many rows drop the object they get, which releases it at once. Releases are found in the
        // event list and not among the calls, so the member under test is still the last call
        // here.
        EXPECT_EQ(o.lastCall(), c.expected);
        EXPECT_FALSE(o.server.calls().back().faulted);
    }
}

// Names the one server call that is to give a null object, by object type, member and invoke kind,
// together with the typed method that makes that call.
struct NullCase {
    const char* type;
    DispId id;
    InvokeKind kind;
    std::function<void(Objects&)> call;
};

TEST(GetObjectTest, NullObjectRaisesTheTextWithTheTypeName)
{
    // The type in a row is the object being asked, not the one expected back. For example, asking
    // a Worksheet for Cells has to fail with the text for "Range".
    const NullCase cases[] = {
        {"Excel", excel::ApplicationWorkbooks, InvokeKind::PropertyGet, [](Objects& o) { o.excel.Workbooks(); }},
        {"Workbooks", excel::WorkbooksAdd, InvokeKind::Method, [](Objects& o) { o.workbooks.Add(Variant::Missing()); }},
        {"Workbook", excel::WorkbookWorksheets, InvokeKind::PropertyGet, [](Objects& o) { o.workbook.Worksheets(); }},
        {"Worksheets", excel::WorksheetsItem, InvokeKind::PropertyGet,
         [](Objects& o) { o.worksheets.Item(Variant::I4(1)); }},
        {"Worksheet", excel::WorksheetCells, InvokeKind::PropertyGet, [](Objects& o) { o.worksheet.Cells(); }},
        {"Worksheet", excel::WorksheetRange, InvokeKind::PropertyGet,
         [](Objects& o) { o.worksheet.Range(Variant::String("A1"), Variant::String("A2")); }},
        {"Worksheet", excel::WorksheetChartObjects, InvokeKind::Method,
         [](Objects& o) { o.worksheet.ChartObjects(Variant::I4(1)); }},
        {"ChartObject", excel::ChartObjectChart, InvokeKind::PropertyGet, [](Objects& o) { o.chartObject.Chart(); }},
        {"Chart", excel::ChartSeriesCollection, InvokeKind::Method,
         [](Objects& o) { o.chart.SeriesCollection(Variant::I4(1)); }},
        {"Word", word::ApplicationDocuments, InvokeKind::PropertyGet, [](Objects& o) { o.word.Documents(); }},
        {"Documents", word::DocumentsAdd, InvokeKind::Method,
         [](Objects& o) { o.documents.Add(o.v1, o.v2, o.v3, o.v4); }},
        {"Document", word::DocumentActiveWindow, InvokeKind::PropertyGet, [](Objects& o) { o.document.ActiveWindow(); }},
        {"Window", word::WindowSelection, InvokeKind::PropertyGet, [](Objects& o) { o.window.Selection(); }},
        {"Window", word::WindowView, InvokeKind::PropertyGet, [](Objects& o) { o.window.View(); }},
        {"Selection", word::SelectionFind, InvokeKind::PropertyGet, [](Objects& o) { o.selection.Find(); }},
    };
    // Runs parallel to cases by index: fifteen rows, fifteen names. A new case needs its name at
    // the same position, or the later rows compare against the wrong text. "Range" stands twice
    // because both Cells and Range return that type.
    const char* expected[] = {"Workbooks", "Workbook", "Worksheets", "Worksheet", "Range", "Range", "ChartObject",
                              "Chart", "Series", "Documents", "Document", "Window", "Selection", "View", "Find"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(expected[i]);
        Objects o;
        // The fault is set after Objects is complete. Building Objects makes many of these same
        // calls, so an earlier fault would throw from its constructor, outside the try block.
        o.server.FailOn(cases[i].type, cases[i].id, cases[i].kind, Fault::Null());
        try {
            cases[i].call(o);
            // ADD_FAILURE records the problem and lets the loop go on to the remaining types,
            // where FAIL would leave the test at the first one.
            ADD_FAILURE() << "no exception";
        } catch (const CStringException& e) {
            EXPECT_EQ(e.GetErrorMessage(), std::string("Не удалось получить объект \"") + expected[i] + "\".");
            // The exception carries the owner given to the root driver, so clients several steps
            // down, such as a Find, must have inherited it from the object they came from.
            EXPECT_EQ(e.owner(), &o.host);
        }
    }
}

TEST(GetObjectTest, NonObjectResultCountsAsNull)
{
    Objects o;
    // The call itself succeeds but answers the integer 0 where an object is due. The client has to
    // look at the kind of the result and not just at whether the call failed.
    o.server.On("Workbooks", excel::WorkbooksAdd, InvokeKind::Method,
                [](const auto&, auto) { return Variant::I4(0); });
    EXPECT_THROW(o.workbooks.Add(Variant::Missing()), CStringException);
}

TEST(DispatchExceptionTest, RejectedCallBecomesTheServersErrorReportedThroughTheOwner)
{
    Objects o;
    o.server.FailOn("Range", excel::RangeItem, InvokeKind::PropertyPut, Fault::Reject("Ячейка защищена.", 0x800A03EC));
    try {
        o.cells.SetItem(1, 1, Variant::R8(1.0));
        FAIL() << "no exception";
    } catch (const DispatchException& e) {
        // 0x800A03EC does not fit a positive 32-bit signed value, so the constant is cast to the
        // signed type in which the code is stored.
        EXPECT_EQ(e.m_scError, static_cast<std::int32_t>(0x800A03EC));
        EXPECT_EQ(e.m_strSource, "Recording server");
        EXPECT_EQ(e.GetErrorMessage(), "Ячейка защищена.");
        // The return value is the host's answer to the message, passed on by ReportError. The
        // flags given here are the ones the host has to receive.
        EXPECT_EQ(e.ReportError(jobs::MB_ICONEXCLAMATION), jobs::IDOK);
    }
    // ElementsAre demands exactly one message, so creating and catching the exception shows
    // nothing by itself; the text appears when ReportError is called. The caption is part of the
    // comparison.
    EXPECT_THAT(o.host.messages, ElementsAre(ShownMessage{"Ячейка защищена.", "Ошибка", jobs::MB_ICONEXCLAMATION}));
}

TEST(DispatchExceptionTest, OtherServerFailuresCrossTheBoundaryAsAutomationErrors)
{
    Objects o;
    // Throws an ordinary C++ exception, not an AutomationError. The caller still has to see a
    // DispatchException, with the general failure code and the what() text as its description, so
    // one handler covers both kinds.
    o.server.On("Excel", excel::ApplicationVisible, InvokeKind::PropertyPut, [](const auto&, auto) -> Variant {
        throw std::runtime_error("/out: no space left on device");
    });
    try {
        o.excel.SetVisible(true);
        FAIL() << "no exception";
    } catch (const DispatchException& e) {
        EXPECT_EQ(e.m_scError, UnspecifiedFailure);
        EXPECT_EQ(e.GetErrorMessage(), "/out: no space left on device");
        EXPECT_EQ(e.owner(), &o.host);
    }
}

TEST(DispatchExceptionTest, DescriptionlessErrorStillSaysSomething)
{
    // With an empty description the text is built from the source and the code, the code as eight
    // hexadecimal digits without a sign.
    const DispatchException e(AutomationError(DispMemberNotFound, "Microsoft Excel", ""), nullptr);
    EXPECT_EQ(e.GetErrorMessage(), "Microsoft Excel: 0x80020003");
    EXPECT_EQ(e.ReportError(jobs::MB_ICONEXCLAMATION), 0) << "no owner, nothing to show";
}

TEST(ExceptionTest, GetErrorMessageTruncatesToTheBufferOnACharacterBoundary)
{
    const CStringException e("Не удалось", nullptr); // each Cyrillic letter is two bytes
    struct Case {
        std::size_t size;
        std::string expected;
    };
    // The text has nine two-byte letters and a space, 19 bytes, so 20 is the smallest buffer that
    // holds it with its terminator. Size 19 leaves room for 18 bytes, which would split the last
    // letter, so it is dropped whole and 17 bytes remain. Size 6 fits the five bytes of "Не "
    // exactly, and size 2 has room for half a letter, which gives an empty string.
    for (const Case& c : {Case{64, "Не удалось"}, Case{20, "Не удалось"}, Case{19, "Не удалос"}, Case{17, "Не удало"}, Case{6, "Не "},
                          Case{5, "Не"}, Case{4, "Н"}, Case{2, ""}, Case{1, ""}}) {
        // Filled with 'x' so that the buffer holds no zero byte beforehand. The string read back
        // below ends where it should only if GetErrorMessage wrote the terminator itself.
        std::vector<char> buffer(c.size, 'x');
        // A shortened text still counts as success, even when nothing but the terminator fits.
        ASSERT_TRUE(e.GetErrorMessage(std::span<char>(buffer)));
        EXPECT_EQ(std::string(buffer.data()), c.expected) << "size " << c.size;
    }
    // An empty buffer has no room even for the terminator, and that is the case reported as false.
    EXPECT_FALSE(e.GetErrorMessage(std::span<char>()));
}

TEST(DispatchDriverTest, ReleasesOnReassignAndInReverseOrder)
{
    // Declared outside the block so that the log can still be read after the drivers inside have
    // been destroyed.
    RecordingServer server;
    {
        excel::Application app(DispatchDriver(server.Start("Excel.Application"), nullptr));
        excel::Workbooks workbooks = app.Workbooks();
        excel::Workbook workbook = workbooks.Add(Variant::Missing());
        // The right side is evaluated first, so Workbook#2 exists before the assignment releases
        // Workbook#1. The events therefore show the second Add ahead of the release.
        workbook = workbooks.Add(Variant::Missing());
        EXPECT_EQ(server.eventStrings().back(), "release Workbook#1");
        // Ownership of Workbook#2 passes to moved without an event. As the last local declared it
        // is destroyed first, and the emptied workbook then releases nothing, so Workbook#2
        // appears once in the list.
        DispatchDriver moved(std::move(workbook));
        EXPECT_FALSE(workbook);
        EXPECT_TRUE(moved);
    }
    EXPECT_THAT(server.eventStrings(),
                ElementsAre("start Excel#1", "get Excel#1.Workbooks()", "call Workbooks#1.Add(Missing)",
                            "call Workbooks#1.Add(Missing)", "release Workbook#1", "release Workbook#2",
                            "release Workbooks#1", "release Excel#1"));
}

TEST(DispatchDriverTest, ObjectPassedAsArgumentIsReleasedWithItsDriver)
{
    Objects o;
    {
        // Gets the number Range#2, since the cells member of Objects already holds Range#1.
        const excel::Range block = o.worksheet.Range(Variant::String("A1"), Variant::String("A40"));
        o.series.SetValues(block);
        EXPECT_EQ(o.lastCall(), "put Series#1.Values(Obj Range#2)");
    }
    // The release follows as soon as block goes out of scope, which shows that neither the
    // argument list nor the recorded call keeps a reference to the object.
    EXPECT_EQ(o.server.eventStrings().back(), "release Range#2");
}

TEST(DispatchDriverTest, CallOnAnEmptyDriverIsReportedNotCrashed)
{
    // A default-constructed client holds no object. The call on it ends in a CStringException, the
    // same type as for a missing object, and not in a DispatchException, which carries an error
    // from a server.
    excel::Workbook none;
    EXPECT_THROW(none.Close(Variant::Bool(false), Variant::Missing(), Variant::Missing()), CStringException);
}

TEST(AcquireOfficeApplicationTest, AttachesToTheRunningInstanceElseStartsOne)
{
    RecordingServer server;
    RecordingHost host;
    OfficeServers servers;
    server.RegisterIn(servers);

    // Nothing is running yet, so the registered start function is used. startedByJob tells the
    // caller whether the instance is its own to quit later.
    auto started = AcquireOfficeApplication(servers, "Excel.Application", "Не удалось запустить MSExcel.", &host);
    EXPECT_TRUE(started.startedByJob);
    EXPECT_EQ(started.application.owner(), &host);
    EXPECT_EQ(server.eventStrings().back(), "start Excel#1");

    auto attached = AcquireOfficeApplication(servers, "Excel.Application", "Не удалось запустить MSExcel.", &host);
    EXPECT_FALSE(attached.startedByJob);
    // Compares the object pointers: both results refer to one instance, and the next check
    // confirms that no second Excel was created.
    EXPECT_EQ(attached.application.object(), started.application.object());
    EXPECT_EQ(server.ObjectsOf("Excel").size(), 1u);

    // An instance running outside the job (the system's running object table) is found through the
    // lookup, after the instances the servers hold themselves, and is not the job's to quit.
    OfficeServers system;
    server.Register(system, "Word.Application");
    // Started on the recording server directly and not through system, which therefore does not
    // hold it. The lookup set below is the one way to reach it.
    const auto users = server.Start("Word.Application");
    int lookups = 0;
    // Answers with the outside instance on the first call and with nothing afterwards. The counter
    // shows when the lookup was consulted at all.
    system.SetRunningLookup("Word.Application", [&]() -> std::shared_ptr<Dispatch> {
        ++lookups;
        return lookups == 1 ? users : nullptr;
    });
    auto word = AcquireOfficeApplication(system, "Word.Application", "Не удалось запустить MSWord.", &host);
    EXPECT_FALSE(word.startedByJob);
    EXPECT_EQ(word.application.object(), users);
    // An instance found through the lookup is not remembered: the lookup is asked again, finds
    // nothing, and a new Word is started.
    auto next = AcquireOfficeApplication(system, "Word.Application", "Не удалось запустить MSWord.", &host);
    EXPECT_TRUE(next.startedByJob) << "the lookup found none the second time";
    EXPECT_EQ(AcquireOfficeApplication(system, "Word.Application", "", &host).application.object(),
              next.application.object()) << "the instance the job started comes first";
    // Three acquisitions but two lookups: the third found the instance started by the job among
    // those held and did not get as far as the lookup.
    EXPECT_EQ(lookups, 2);
}

TEST(AcquireOfficeApplicationTest, ServerThatCannotStartRaisesTheFailureText)
{
    struct Case {
        const char* name;
        std::function<void(OfficeServers&)> setup;
    };
    // Three ways for a start to fail: no start function, one that returns null, and one that
    // throws. The caller sees the same exception for each, and in the last case the text "broken"
    // is replaced by the caller's own.
    const Case cases[] = {
        {"not installed", [](OfficeServers&) {}},
        {"start gives nothing", [](OfficeServers& s) { s.Register("Word.Application", [] { return nullptr; }); }},
        {"start throws",
         [](OfficeServers& s) {
             s.Register("Word.Application", []() -> std::shared_ptr<Dispatch> {
                 throw AutomationError(DispException, "Word", "broken");
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeServers servers;
        RecordingHost host;
        c.setup(servers);
        try {
            AcquireOfficeApplication(servers, "Word.Application", "Не удалось запустить MSWord.", &host);
            ADD_FAILURE() << "no exception";
        } catch (const CStringException& e) {
            EXPECT_EQ(e.m_strMessage, "Не удалось запустить MSWord.");
            EXPECT_EQ(e.owner(), &host);
        }
    }
}

TEST(AcquireOfficeApplicationTest, InstanceWhoseCheckFailsIsQuitOnlyWhenTheJobStartedIt)
{
    // A server whose member identifiers differ from the table (a debug build checks them): the job
    // cannot use it; one it started is told to quit, a running one is left alone.
    class FailingCheck final : public Dispatch {
    public:
        // Wraps a recording object and forwards its calls, so that a Quit sent to the wrapper
        // still reaches the log. Just the Obtained check differs: it throws for whatever name it
        // is given.
        explicit FailingCheck(std::shared_ptr<Dispatch> inner) : m_inner(std::move(inner)) {}
        Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
        {
            return m_inner->Invoke(id, kind, args);
        }
        void Obtained(const std::string&) override { throw AutomationError(DispMemberNotFound, {}, "ids differ"); }

    private:
        std::shared_ptr<Dispatch> m_inner;
    };
    for (const char* progId : {"Excel.Application", "Word.Application"}) {
        for (const bool running : {false, true}) {
            SCOPED_TRACE(std::string(progId) + (running ? ", running" : ", started"));
            RecordingServer server;
            RecordingHost host;
            OfficeServers servers;
            std::shared_ptr<Dispatch> users;
            // The two routes to an instance: SetActive makes the wrapper the running one, and
            // Register supplies a start function that creates it on demand.
            if (running) {
                users = std::make_shared<FailingCheck>(server.Start(progId));
                servers.SetActive(progId, users);
            } else {
                servers.Register(progId, [&server, progId] { return std::make_shared<FailingCheck>(server.Start(progId)); });
            }
            // The failed check comes out as a DispatchException with the server's error and is not
            // turned into the start failure text, which would be a CStringException.
            EXPECT_THROW(AcquireOfficeApplication(servers, progId, "", &host), DispatchException);
            const std::string name = std::string(progId) == "Word.Application" ? "Word#1" : "Excel#1";
            // Quit has to be sent exactly when the job did the starting. A running instance
            // belongs to someone else and must survive the failed check.
            EXPECT_EQ(server.HasQuit(name), !running);
            if (!running) {
                // The two applications take Quit differently: Word with three by-reference
                // arguments, all missing here, and Excel with none.
                EXPECT_EQ(server.callStrings().back(), name == "Word#1"
                                                           ? "call Word#1.Quit(&Missing, &Missing, &Missing)"
                                                           : "call Excel#1.Quit()");
            }
        }
    }
}

TEST(ReadCellValueTest, OnlyNumbersAreRead)
{
    struct Case {
        const char* name;
        Variant cell;
        std::optional<double> expected;
    };
    // The type of the cell decides, not whether its content could be converted: the text "1.5",
    // the integer 3 and the date 45000 all give nothing. A single is widened as it is, so 0.1f is
    // compared with its own double value, which differs from 0.1.
    const Case cases[] = {
        {"double", Variant::R8(0.1), 0.1},
        {"single widened", Variant::R4(0.1f), static_cast<double>(0.1f)},
        {"negative zero", Variant::R8(-0.0), -0.0},
        {"empty", Variant(), std::nullopt},
        {"text", Variant::String("1.5"), std::nullopt},
        {"boolean", Variant::Bool(true), std::nullopt},
        {"error", Variant::Error(static_cast<std::int32_t>(0x800A07E7)), std::nullopt},
        {"date", Variant::Date(45000.0), std::nullopt},
        {"integer", Variant::I4(3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        // The first cell holds a known number and the second the value under test, so index 0 and
        // index 1 must reach different rows.
        server.PrepareWorkbook("data.xlsx", {Variant::R8(7.0), c.cell});
        excel::Application app(DispatchDriver(server.Start("Excel.Application"), nullptr));
        auto workbook = app.Workbooks().Open("data.xlsx", Variant::Missing(), Variant::Missing(), Variant::Missing(),
                                             Variant::Missing(), Variant::Missing(), Variant::Missing(),
                                             Variant::Missing(), Variant::Missing(), Variant::Missing(),
                                             Variant::Missing(), Variant::Missing(), Variant::Missing());
        // The intermediate Worksheets and Worksheet drivers are temporaries, released at the end
        // of this statement, before the reads whose events are checked below.
        const auto cells = workbook.Worksheets().Item(Variant::I4(1)).Cells();
        EXPECT_EQ(ReadCellValue(cells, 0), 7.0);
        const auto value = ReadCellValue(cells, 1);
        // An ASSERT, because the lines below dereference both optionals and need them to agree on
        // having a value.
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_EQ(*value, *c.expected);
            // -0.0 == 0.0 is true, so the comparison above would miss a lost sign. The sign bit is
            // compared separately for the negative zero row.
            EXPECT_EQ(std::signbit(*value), std::signbit(*c.expected));
        }
        const auto events = server.eventStrings();
        // Looks at the last three events, those of the second read. Range#1 is cells and Range#2
        // was the cell read for index 0, so the cell for index 1 is Range#3.
        EXPECT_THAT(std::vector<std::string>(events.end() - 3, events.end()),
                    ElementsAre("get Range#1.Item(UI4 2, UI4 1)", "get Range#3.Value()", "release Range#3"))
            << "row i + 1, column 1, the cell released";
    }
}

TEST(ReadCellValueTest, ItemThatIsNoObjectGivesNothing)
{
    RecordingServer server;
    excel::Application app(DispatchDriver(server.Start("Excel.Application"), nullptr));
    const auto cells = app.Workbooks().Add(Variant::Missing()).Worksheets().Item(Variant::I4(1)).Cells();
    // The item request now succeeds with an empty value in place of a cell object. ReadCellValue
    // has to answer with no value, unlike the typed clients, which raise an exception when an
    // object is missing.
    server.On("Range", excel::RangeItem, InvokeKind::PropertyGet, [](const auto&, auto) { return Variant(); });
    EXPECT_EQ(ReadCellValue(cells, 0), std::nullopt);
    server.FailOn("Range", excel::RangeItem, InvokeKind::PropertyGet, Fault::Null());
    EXPECT_EQ(ReadCellValue(cells, 0), std::nullopt);
    // In both cases the reading stopped at the missing cell object, so Value was not requested
    // from anything.
    EXPECT_EQ(server.callsOf("Range", excel::RangeValue, InvokeKind::PropertyGet).size(), 0u);
}

} // namespace
} // namespace pelmatic::office
