// The protocol job's frame against the recording server: the exact calls, the range and the order of
// the sections, the source rule, extraction failures, missing servers, empty objects and cancel.

#include "protocol/DecisionRule.h"
#include "ProtocolJobFixture.h"
#include "platform/Paths.h"
#include "office/MemberTable.h"
#include "protocol/HarmonicsEvaluation.h"
#include "jobs/ProtocolOperations.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "text/Utf8.h"

#include <fstream>
#include <functional>
#include <gmock/gmock.h>

namespace pelmatic::protocol {
namespace {

using office::InvokeKind;
using testsupport::Fault;
using testsupport::RecordingHost;
using testsupport::RecordingServer;
using testsupport::ShownMessage;
namespace word = office::word;
namespace excel = office::excel;

// Expected box for Word and Excel trouble: servers that do not start, empty objects and rejected
// calls. Extraction failures carry the same title but MB_ICONERROR, so they are spelled out in
// their own test.
const ShownMessage Exclamation(const std::string& text) {
    return {text, "Ошибка", jobs::MB_ICONEXCLAMATION};
}

/// The job objects released after a failure or cancel, last acquired first.
const Lines AllJobObjects = {"View#1",   "Workbooks#1", "Excel#1",     "Find#1", "Selection#1",
                             "Window#1", "Document#1",  "Documents#1", "Word#1"};

// Counts whole lines that are exactly equal. The '*' ending that FirstDifference understands has
// no special meaning here.
std::size_t Count(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Rebuilds the complete timeline of a harmonics-only job, host notes and releases included, so a
// call that is added, dropped or moved shows up as the first differing line.
TEST_F(ProtocolJobTest, HarmonicsOnlyFromAnArchiveMakesTheExactCalls) {
    ASSERT_EQ(Run(Selection("", s_archive)), archive::StatusOk);

    // The values are stored by order from 1, so order h sits at index h - 1 and the first value is
    // the current that order 1 prints and the others are judged against.
    const double i1 = s_harmonicValues[0];
    Lines expected = Opening(FrameSteps + HarmonicsSectionSteps);
    // The second poll of the job: Opening already holds the first. Tests that cancel after a
    // number of polls depend on these positions.
    expected.push_back("note poll");
    Append(expected, OpenChart(1, "hist.tpl"));
    Append(expected, Insert("current.doc"));
    // Only the decision rule is filled in; the other facts keep their defaults, and the scope,
    // method and verdict texts below are all derived from this one object.
    HarmonicsMethodFacts facts;
    facts.decisionRule = LegacyDecisionRuleText();
    Append(expected, SectionTextLines("5.1", LegacyHarmonicsScopeText(facts), LegacyHarmonicsMethodText(facts),
                                      SourceLineText(ArchiveSourceText(s_harmonics.Time, s_archive), settings.OmraNo),
                                      LegacyHarmonicsVerdictLine(facts)));
    // Order 1 gets a current but no limit, ratio or verdict. Its 3 moves plus the 2 that open
    // order 2 make five, the same distance as the 1 + 1 + 1 + 2 between the currents of later
    // orders, so the selection lands in the same column each time.
    Append(expected, {"note poll", "note step", Select("{{:OMRA_CURRENT_TABLE}}"), SetText(PrintCurrentLegacy(i1)),
                      MoveRight(3), "put Range#1.Item(UI4 1, UI4 1, " + R8(i1) + ")"});
    bool passed = true;
    // Limits are collected aside because the job writes the currents to column 1 while it fills
    // the Word table, but the limits to column 3 only after the last order is done.
    Lines limitCells;
    std::vector<std::string> verdicts;
    for (int h = 2; h <= 40; ++h) {
        // The expected texts come from the same judgement function the job's section is compared
        // with, so this test pins the calls and their order, not the arithmetic of the limits.
        const OrderJudgement order = JudgeOrder(h, s_harmonicValues[h - 1], i1, DeviceClassA, 0.0);
        passed = passed && order.Complies;
        verdicts.push_back(order.VerdictText);
        // An order without a limit gets no cell in column 3, although the chart range C2:C40 still
        // spans its row.
        if (order.LimitApplies)
            limitCells.push_back("put Range#1.Item(UI4 " + std::to_string(h) + ", UI4 3, " + R8(order.Limit) + ")");
        // The worksheet row equals the order, which is why the chart ranges run from row 2 to row
        // 40. Each order ends with one poll and one step: 39 here and one for order 1 give the
        // section's 40 steps.
        Append(expected, {MoveRight(2), SetText(order.CurrentText),
                          "put Range#1.Item(UI4 " + std::to_string(h) + ", UI4 1, " + R8(order.Current) + ")",
                          MoveRight(1), SetText(order.LimitText), MoveRight(1), SetText(order.RatioText),
                          MoveRight(1), SetText(order.VerdictText), "note poll", "note step"});
    }
    // Both indexes yield Series#1, so two references to it are held from here on and two separate
    // releases of the same name follow.
    Append(expected, {"call Worksheet#1.ChartObjects(I4 1)", "get ChartObject#1.Chart()",
                      "call Chart#1.SeriesCollection(I4 1)", "call Chart#1.SeriesCollection(I4 2)"});
    // The limits beside the currents (the recording server hands out one Series for every index).
    Append(expected, limitCells);
    // Range#1 is the sheet's cells, so the limits are Range#2 and the currents Range#3. The range
    // and the second series are let go before the placeholder for the chart is selected.
    Append(expected, {"get Worksheet#1.Range(Str \"C2\", Str \"C40\")", "put Series#1.Values(Obj Range#2)",
                      "release Range#2", "release Series#1", Select("{{:OMRA_GRAPH}}"),
                      "get Worksheet#1.Range(Str \"A2\", Str \"A40\")"});
    // The currents go into the first series before the chart object is copied, so the pasted
    // picture already shows them. The selected placeholder is emptied first, then pasted over.
    Append(expected, PasteChart(1, "Range#3"));
    // The legend is built from the verdicts that stand in the table, so it can be placed only once
    // all 39 orders are judged.
    Append(expected, ReplaceLines("{{:OMRA_LEGEND}}", VerdictLegendText(verdicts)));
    // The chart workbook is closed without saving while its objects are still held; they are then
    // released in reverse order of acquisition, the workbook last.
    Append(expected, {Replace("{{:OMRA_TEST_RESULT}}", passed ? "ПРОЙДЕН" : "НЕ ПРОЙДЕН"),
                      "call Workbook#1.Close(Bool 0, Missing, Bool 0)", "release Series#1", "release Chart#1",
                      "release ChartObject#1", "release Range#1", "release Worksheet#1",
                      "release Worksheets#1", "release Workbook#1"});
    Append(expected, CaptionLines({.figure = 1, .table = 2}));
    // With no voltage record chosen, the test dates come from the harmonics record alone and the
    // supply voltage stays without a value.
    Append(expected, Closing(settings, {.voltage = false, .harmonics = true},
                             TestDatesText({s_harmonics.Time}, false, settings)));
    EXPECT_EQ(FirstDifference(server.eventStrings(), expected), "");
    EXPECT_EQ(host.steps, FrameSteps + HarmonicsSectionSteps);
    EXPECT_TRUE(host.messages.empty());
    // After success the document and both applications stay open, because the finished protocol is
    // handed over on screen.
    EXPECT_FALSE(server.IsClosed("Document#1"));
    EXPECT_FALSE(server.HasQuit("Word#1"));
    EXPECT_FALSE(server.HasQuit("Excel#1"));
}

// Checks that the progress range, the steps really made and the inserted section templates agree
// for each combination of records.
TEST_F(ProtocolJobTest, RangeAndSectionsFollowTheSelection) {
    struct Case {
        const char* name;
        bool voltage, harmonics;
        std::uint32_t range;
        std::size_t steps;
        Lines inserted;
    };
    // The frame alone takes 203 steps, the harmonics section adds 40 and the voltage section 1000,
    // so both give 203 + 1000 + 40 = 1243. Within the 203, Opening makes one step, Closing two,
    // and the written document the other 200.
    const Case cases[] = {
        // The steps made are the range set: the bar ends full, never past it.
        {"harmonics only", false, true, 243, 243, {Template("current.doc")}},
        {"voltage only", true, false, 1203, 1203, {Template("voltage.doc")}},
        {"both, voltage first", true, true, 1243, 1243, {Template("voltage.doc"), Template("current.doc")}},
        {"neither", false, false, 203, 203, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshRun run(/*chartTemplates=*/true);
        // The names bind by position to the members of FreshRun, so reordering that struct would
        // silently change what each name means or break the build.
        auto& [recorder, watcher, registry] = run;
        // An empty path leaves that record unselected; both records may come from the same
        // archive.
        const auto selection = Selection(c.voltage ? s_archive : "", c.harmonics ? s_archive : "");
        ASSERT_EQ(ProtocolJob(watcher, registry, selection, settings, TestTemplateDir), archive::StatusOk);

        // One element means the range is set exactly once, not widened as sections are added.
        EXPECT_THAT(watcher.ranges, ::testing::ElementsAre(std::make_pair(0u, c.range)));
        EXPECT_EQ(watcher.steps, c.steps);
        Lines inserted;
        // Argument 0 of InsertFile is the template path, so the list shows both which sections
        // were built and in which order.
        for (const auto& call : recorder.callsOf("Selection", word::SelectionInsertFile, InvokeKind::Method))
            inserted.push_back(call.args.at(0).value.asString());
        EXPECT_EQ(inserted, c.inserted);
        EXPECT_TRUE(watcher.messages.empty());
        EXPECT_EQ(recorder.Visible("Window#1"), true);
        EXPECT_EQ(recorder.Visible("Excel#1"), true);
        // Without sections the timeline is exactly Opening followed by Closing, which ties the two
        // helpers to the job's frame with nothing in between.
        if (!c.voltage && !c.harmonics) {
            Lines expected = Opening(FrameSteps);
            Append(expected, Closing(settings));
            EXPECT_EQ(FirstDifference(recorder.eventStrings(), expected), "");
        }
    }
}

TEST_F(ProtocolJobTest, HeaderAndMainTextTakeTheSettingsAsStored) {
    // Class C needs a power factor only when harmonics are in the protocol; both selections are
    // empty here, so the letter can be checked without one.
    settings.DeviceClass = DeviceClassC;
    settings.ChiefName.clear();
    // Quotes, angle brackets and an ampersand must reach Word unchanged: the header text is plain
    // text, so nothing may be escaped on the way.
    settings.ProtocolNo = "№ 5 <\"&\">";
    ASSERT_EQ(Run(Selection("", "")), archive::StatusOk);
    const Lines calls = server.callStrings();
    EXPECT_EQ(Count(calls, Replace("{{:OMRA_DEV_CLASS}}", "C")), 1u);
    EXPECT_EQ(Count(calls, Replace("{{:OMRA_CHIEF_NAME}}", "________")), 1u) << "an empty setting leaves a line";
    // The fixture never sets HeadName, so this covers a setting left at its default, next to
    // ChiefName, which was cleared on purpose.
    EXPECT_EQ(Count(calls, Replace("{{:OMRA_HEAD_NAME}}", "________")), 1u);
    EXPECT_EQ(Count(calls, Replace("{{:OMRA_REP_No}}", "№ 5 <\"&\">")), 1u);
    // This placeholder is replaced by an integer argument rather than a string, unlike the
    // settings around it.
    EXPECT_EQ(Count(calls, FindLine("{{:OMRA_I}}", "I4 16", 2)), 1u);
}

TEST_F(ProtocolJobTest, SourceKindTravelsWithTheSelectionNotTheName) {
    // A record listed from an archive whose extension is in lower case is extracted, not opened by Excel.
    const std::string lowerCase = (s_dir / pelmatic::platform::PathFromUtf8("копия.im2")).string();
    // Overwriting keeps the copy from failing when a file of that name is already in the folder
    // shared by the suite.
    std::filesystem::copy_file(platform::PathFromUtf8(s_archive), platform::PathFromUtf8(lowerCase),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(Run(Selection("", lowerCase)), archive::StatusOk);
    // Opening the archive through Workbooks.Open would mean that the job had judged the source by
    // the file name instead of by the selection.
    EXPECT_EQ(Count(server.callStrings(), Open(lowerCase)), 0u);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(server.IsClosed("Document#1"));

    // A workbook chosen as a workbook inside a folder named like an archive is opened by Excel.
    FreshRun run(/*chartTemplates=*/true);
    // A second recorder is needed because the first already holds the calls of the archive run,
    // and Count looks through the whole timeline.
    auto& [recorder, watcher, registry] = run;
    const std::string book = (s_dir / "old.IM2.d" / "harmonics.xlsx").string();
    recorder.PrepareWorkbook(book, {});
    auto selection = Selection("", book);
    // The fixture's Selection looks at the file name only, so the ".IM2" inside the folder name
    // does not turn this path into an archive. The check guards the setup before the job runs.
    ASSERT_EQ(selection.HarmonicsSource, jobs::EntrySource::Workbook);
    ASSERT_EQ(ProtocolJob(watcher, registry, selection, settings, TestTemplateDir), archive::StatusOk);
    EXPECT_EQ(Count(recorder.callStrings(), Open(book)), 1u) << "opened by Excel, unquoted";
}

TEST_F(ProtocolJobTest, ExtractionFailureIsReportedAndReturnedBeforeAnyOfficeCall) {
    const std::string odd = (s_dir / pelmatic::platform::PathFromUtf8("обрезан.IM2")).string();
    // Five bytes leave a remainder of 1 when divided by 4, which is refused for the file's size
    // before any block is read.
    std::ofstream(odd, std::ios::binary) << "abcde";
    const std::string damaged = (s_dir / pelmatic::platform::PathFromUtf8("испорчен.IM2")).string();
    const std::uint32_t time = sample::EncodeDeviceTime(2020, 1, 2, 3, 4, 5);
    // The damaged block is the only one in this archive, so the walk stops before the chosen
    // record is met and the message says "before the record".
    ASSERT_EQ(sample::WriteFileAtomically(
                  damaged, sample::ImageBuilder().rawBlock(time, sample::HeaderWord(5000, 110)).finish(4096)),
              "");
    // The chosen record stands before the damage: it is listed, but the walk does not end well.
    const std::string damagedAfter = (s_dir / pelmatic::platform::PathFromUtf8("испорчен после.im2")).string();
    const archive::SystemTime& t = s_voltage.Time;
    // The good block carries the time of the fixture's voltage record and 9000 values, so the
    // selection matches it. The damaged block behind it still makes the extraction fail, and the
    // message says "after the record".
    ASSERT_EQ(sample::WriteFileAtomically(
                  damagedAfter,
                  sample::ImageBuilder()
                      .block(sample::EncodeDeviceTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond), 110,
                             std::vector<std::uint32_t>(9000, sample::EncodeDeviceFloat(230.0)))
                      .rawBlock(time, sample::HeaderWord(5000, 110))
                      .finish(1 << 16)),
              "");
    const std::string record = archive::FormatTimeFields(t);
    // A file that cannot be read is reported as heading, path, blank line and reason. The two
    // damage messages put their sentence first and the path directly below it.
    const auto unreadable = [](const std::string& path, const std::string& reason) {
        return "Не удалось прочитать архив\n" + path + "\n\n" + reason;
    };
    struct Case {
        const char* name;
        std::string voltage, harmonics;
        archive::Status status;
        std::string message;
    };
#ifdef _WIN32
    // Windows reports the missing folder on the way.
    const archive::Status missing = archive::ErrorPathNotFound;
    const std::string missingText = "Путь не найден: нет такой папки.";
#else
    // Here a missing folder is not told apart from a missing file, so both "/nonexistent" cases
    // expect the plain file error.
    const archive::Status missing = archive::ErrorFileNotFound;
    const std::string missingText = "Файл не найден.";
#endif
    // The second case pairs a good voltage archive with a missing harmonics one: both records are
    // extracted before Office is touched, so a late failure still leaves no half-built document.
    // The first case shows the same the other way round.
    const Case cases[] = {
        {"voltage archive missing", "/nonexistent/a.IM2", s_archive, missing,
         unreadable("/nonexistent/a.IM2", missingText)},
        {"harmonics archive missing", s_archive, "/nonexistent/b.IM2", missing,
         unreadable("/nonexistent/b.IM2", missingText)},
        {"size not a multiple of 4", odd, "", archive::ErrorInvalidData,
         unreadable(odd, "Размер файла не кратен 4 байтам.")},
        {"damaged archive", damaged, "", archive::ArchiveDamaged, "Архив испорчен до записи " + record + ".\n" + damaged},
        {"damaged after the record", damagedAfter, "", archive::ArchiveDamaged,
         "Архив испорчен после записи " + record + "; запись не извлечь.\n" + damagedAfter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshRun run(/*chartTemplates=*/false);
        auto& [recorder, watcher, registry] = run;
        // Unlike trouble with Word or Excel, which ends in StatusOk after a message, an extraction
        // failure is also handed back to the caller as its status.
        EXPECT_EQ(
            ProtocolJob(watcher, registry, Selection(c.voltage, c.harmonics), settings, TestTemplateDir),
            c.status);
        EXPECT_THAT(watcher.messages,
                    ::testing::ElementsAre(ShownMessage{c.message, "Ошибка", jobs::MB_ICONERROR}));
        EXPECT_TRUE(recorder.calls().empty());
        EXPECT_TRUE(recorder.ObjectsOf("Word").empty());
    }
}

TEST_F(ProtocolJobTest, SettingsTheCurrentMethodRefusesAreReportedBeforeAnyOfficeCall) {
    // A caller that skipped the settings check: class D by the in-force method without a declared P.
    protocol::ProtocolSettings refused = settings;
    // The fixture selects the legacy method, so the in-force one has to be set here for class D to
    // ask for its declared power.
    refused.Norms = protocol::NormsMethod::InForce;
    refused.DeviceClass = protocol::DeviceClassD;
    FreshRun run(/*chartTemplates=*/false);
    auto& [recorder, watcher, registry] = run;
    // The refusal is told by the message alone; the returned status is still StatusOk.
    EXPECT_EQ(ProtocolJob(watcher, registry, Selection("", s_archive), refused, TestTemplateDir), archive::StatusOk);
    ASSERT_EQ(watcher.messages.size(), 1u);
    // Only the name of the quantity is checked, so the rest of the sentence may be reworded
    // freely.
    EXPECT_THAT(watcher.messages[0].text, ::testing::HasSubstr("активная мощность P"));
    EXPECT_TRUE(recorder.calls().empty());
}

// The same settings are run twice, with and without a harmonics record, so the selection alone
// decides whether the absent power factor matters.
TEST_F(ProtocolJobTest, ClassCWithoutAPowerFactorIsRefusedOnlyWhenTheProtocolHoldsHarmonics) {
    protocol::ProtocolSettings noLambda = settings;
    noLambda.DeviceClass = protocol::DeviceClassC;
    noLambda.PowerFactor = 0.0;
    {
        // The inner scope ends this run before the second one, which reuses the same names with a
        // recorder of its own.
        FreshRun run(/*chartTemplates=*/false);
        auto& [recorder, watcher, registry] = run;
        EXPECT_EQ(ProtocolJob(watcher, registry, Selection("", s_archive), noLambda, TestTemplateDir),
                  archive::StatusOk);
        ASSERT_EQ(watcher.messages.size(), 1u);
        EXPECT_THAT(watcher.messages[0].text, ::testing::HasSubstr("коэффициент мощности λ"));
        EXPECT_TRUE(recorder.calls().empty());
    }
    FreshRun run(/*chartTemplates=*/false);
    auto& [recorder, watcher, registry] = run;
    EXPECT_EQ(ProtocolJob(watcher, registry, Selection("", ""), noLambda, TestTemplateDir), archive::StatusOk);
    EXPECT_TRUE(watcher.messages.empty());
    EXPECT_FALSE(recorder.calls().empty()) << "a protocol without harmonics needs no λ";
}

TEST_F(ProtocolJobTest, MissingWordOrExcelIsReportedAndTheDocumentClosed) {
    struct Case {
        const char* name;
        // Registers just the servers a case is meant to have. FreshRun cannot serve here because
        // it registers them all.
        std::function<void(RecordingServer&, office::OfficeServers&)> setup;
        const char* message;
        bool documentClosed;
    };
    // Word is started first and the document is made before Excel. A failing Word therefore leaves
    // nothing to close, while a failing Excel leaves a document that must be closed.
    const Case cases[] = {
        {"Word not installed",
         [](RecordingServer& s, office::OfficeServers& r) { s.Register(r, "Excel.Application"); },
         "Не удалось запустить MSWord.", false},
        {"Word does not start",
         [](RecordingServer& s, office::OfficeServers& r) {
             s.Register(r, "Excel.Application");
             // The server is registered, but starting it yields nothing; the user gets the same
             // message as when Word is not installed.
             r.Register("Word.Application", [] { return nullptr; });
         },
         "Не удалось запустить MSWord.", false},
        {"Excel not installed",
         [](RecordingServer& s, office::OfficeServers& r) { s.Register(r, "Word.Application"); },
         "Не удалось запустить MSExcel.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer recorder;
        RecordingHost watcher{&recorder};
        office::OfficeServers registry;
        c.setup(recorder, registry);
        ASSERT_EQ(ProtocolJob(watcher, registry, Selection(s_archive, s_archive), settings, TestTemplateDir),
                  archive::StatusOk);
        EXPECT_THAT(watcher.messages, ::testing::ElementsAre(Exclamation(c.message)));
        EXPECT_TRUE(recorder.ObjectsOf("Excel").empty()) << "Excel is never started";
        EXPECT_EQ(recorder.IsClosed("Document#1"), c.documentClosed);
        // The first cancel check comes only after both applications are up, so none is reached in
        // these cases.
        EXPECT_EQ(watcher.polls, 0u);
        if (c.documentClosed) {
            // View, Workbooks and Excel are absent from the releases because they were never
            // obtained, and only Word is told to quit.
            EXPECT_EQ(After(recorder.eventStrings(), "note message Ошибка: " + std::string(c.message)),
                      ClosedUnsaved({"Find#1", "Selection#1", "Window#1", "Document#1", "Documents#1", "Word#1"},
                                    {QuitWord}));
        }
    }
}

TEST_F(ProtocolJobTest, EmptyObjectOfTheJobIsReportedByItsName) {
    // `object` is the kind of object that is asked and `name` the one it fails to hand out, which
    // is the name the user reads.
    struct Case {
        const char* object;
        office::DispId id;
        InvokeKind kind;
        const char* name;
        Lines released; // after the message: the close, if any, and the releases
    };
    // Word is told to quit (the job started it) until Excel too has been started.
    const auto closed = [](Lines objects) { return ClosedUnsaved(objects, {QuitWord}); };
    const auto closedBoth = [](Lines objects) { return ClosedUnsaved(objects); };
    // The cases follow the order in which the job obtains its objects, so each release list starts
    // with the newest object still held. The first two have no document yet and go straight to
    // quitting Word.
    const Case cases[] = {
        {"Word", word::ApplicationDocuments, InvokeKind::PropertyGet, "Documents", {QuitWord, "release Word#1"}},
        {"Documents",
         word::DocumentsAdd,
         InvokeKind::Method,
         "Document",
         {QuitWord, "release Documents#1", "release Word#1"}},
        {"Document", word::DocumentActiveWindow, InvokeKind::PropertyGet, "Window",
         closed({"Document#1", "Documents#1", "Word#1"})},
        {"Window", word::WindowSelection, InvokeKind::PropertyGet, "Selection",
         closed({"Window#1", "Document#1", "Documents#1", "Word#1"})},
        {"Selection", word::SelectionFind, InvokeKind::PropertyGet, "Find",
         closed({"Selection#1", "Window#1", "Document#1", "Documents#1", "Word#1"})},
        {"Excel", excel::ApplicationWorkbooks, InvokeKind::PropertyGet, "Workbooks",
         closedBoth({"Excel#1", "Find#1", "Selection#1", "Window#1", "Document#1", "Documents#1", "Word#1"})},
        {"Window", word::WindowView, InvokeKind::PropertyGet, "View",
         closedBoth({"Workbooks#1", "Excel#1", "Find#1", "Selection#1", "Window#1", "Document#1", "Documents#1",
                 "Word#1"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshRun run(/*chartTemplates=*/false);
        auto& [recorder, watcher, registry] = run;
        // The call itself succeeds but returns no object, unlike Fault::Reject, where the server's
        // own text is shown.
        recorder.FailOn(c.object, c.id, c.kind, Fault::Null());
        ASSERT_EQ(ProtocolJob(watcher, registry, Selection("", ""), settings, TestTemplateDir),
                  archive::StatusOk);
        const std::string text = "Не удалось получить объект \"" + std::string(c.name) + "\".";
        EXPECT_THAT(watcher.messages, ::testing::ElementsAre(Exclamation(text)));
        EXPECT_EQ(After(recorder.eventStrings(), "note message Ошибка: " + text), c.released);
        // No value means visibility was never set: the window must not flash up for a document
        // that is about to be closed.
        EXPECT_FALSE(recorder.Visible("Window#1").has_value());
    }
}

TEST_F(ProtocolJobTest, RejectedCallReportsTheServersTextClosesTheDocumentAndQuitsWhatTheJobStarted) {
    struct Case {
        const char* name;
        const char* object;
        office::DispId id;
        InvokeKind kind;
        bool closed;
    };
    // `closed` also tells whether Excel was running, since the document is made before Excel
    // starts. In the last case the failure comes after the windows were made visible, and the
    // clean-up is still complete.
    const Case cases[] = {
        {"template refused", "Documents", word::DocumentsAdd, InvokeKind::Method, false},
        {"header view refused", "View", word::ViewSeekView, InvokeKind::PropertyPut, true},
        {"a placeholder refused", "Find", word::FindExecute, InvokeKind::Method, true},
        {"showing refused", "Word", word::ApplicationShowMe, InvokeKind::Method, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshRun run(/*chartTemplates=*/false);
        auto& [recorder, watcher, registry] = run;
        recorder.FailOn(c.object, c.id, c.kind, Fault::Reject("Файл шаблона повреждён."));
        ASSERT_EQ(ProtocolJob(watcher, registry, Selection("", ""), settings, TestTemplateDir),
                  archive::StatusOk);
        EXPECT_THAT(watcher.messages, ::testing::ElementsAre(Exclamation("Файл шаблона повреждён.")));
        EXPECT_EQ(recorder.IsClosed("Document#1"), c.closed);
        EXPECT_TRUE(recorder.HasQuit("Word#1"));
        EXPECT_EQ(recorder.HasQuit("Excel#1"), c.closed) << "Excel is started after the document";
    }
}

TEST_F(ProtocolJobTest, FailingCloseIsSwallowedAndKeepsItsApplicationRunning) {
    // An application still holding something of the job's unsaved would wait on a save prompt that
    // nobody sees: it is left running; the other one still quits.
    struct Case {
        const char* name;
        const char* object;
        office::DispId id;
        bool wordQuits, excelQuits;
    };
    // Each application depends only on its own close: a refused document keeps Word running while
    // Excel quits, and a refused workbook does the reverse.
    const Case cases[] = {
        {"document", "Document", word::DocumentClose, false, true},
        {"chart workbook", "Workbook", excel::WorkbookClose, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshRun run(/*chartTemplates=*/true);
        auto& [recorder, watcher, registry] = run;
        recorder.FailOn(c.object, c.id, InvokeKind::Method, Fault::Reject("Занято."));
        // Three polls pass and the fourth cancels: one in Opening, two at the start of the
        // section, then the one after order 2.
        watcher.CancelAfterPolls(3); // inside the harmonics section, its chart workbook open
        ASSERT_EQ(ProtocolJob(watcher, registry, Selection("", s_archive), settings, TestTemplateDir),
                  archive::StatusOk);
        EXPECT_TRUE(watcher.messages.empty());
        // The recorder lists the attempt even when it is refused, so this holds in both cases.
        EXPECT_EQ(ClosedWorkbooks(recorder), Lines{"Workbook#1"});
        EXPECT_EQ(recorder.HasQuit("Word#1"), c.wordQuits);
        EXPECT_EQ(recorder.HasQuit("Excel#1"), c.excelQuits);
        // A refused close must not cut the clean-up short: the releases still run through to Word,
        // the first object obtained.
        EXPECT_EQ(recorder.eventStrings().back(), "release Word#1");
    }
}

TEST_F(ProtocolJobTest, CancelInTheFrameClosesTheDocumentWithoutAMessage) {
    struct Case {
        const char* name;
        // The number of polls that let the job go on before one cancels; with 0 the very first
        // check, straight after the applications start, ends the job.
        std::size_t polls;
        std::size_t steps;
    };
    const Case cases[] = {
        {"after the applications", 0, 0},
        {"before the header", 1, 1},
        {"after the header", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshRun run(/*chartTemplates=*/false);
        auto& [recorder, watcher, registry] = run;
        watcher.CancelAfterPolls(c.polls);
        ASSERT_EQ(ProtocolJob(watcher, registry, Selection("", ""), settings, TestTemplateDir),
                  archive::StatusOk);
        EXPECT_TRUE(watcher.messages.empty());
        EXPECT_EQ(watcher.steps, c.steps);
        // The list starts with the View, the object obtained last, so dropping its first entry
        // gives the state before the header is opened.
        Lines held = AllJobObjects;
        if (c.polls < 2)
            held.erase(held.begin()); // the View is taken after the check before the header
        EXPECT_EQ(After(recorder.eventStrings(), "note poll -> cancel"), ClosedUnsaved(held));
    }
}

// Applications that were already running belong to the user, so a failed or cancelled job may
// close only what it opened in them.
TEST_F(ProtocolJobTest, RunningWordAndExcelAreNeverQuitAfterAFailureOrCancel) {
    struct Case {
        const char* name;
        std::function<void(RecordingServer&, RecordingHost&)> setup;
    };
    const Case cases[] = {
        {"cancel in the section", [](RecordingServer&, RecordingHost& h) { h.CancelAfterPolls(3); }},
        {"rejected series", [](RecordingServer& s, RecordingHost&) {
             // The first write of series values is the one for the limits, so this failure comes
             // late in the section, with the chart workbook open.
             s.FailOn("Series", excel::SeriesValues, InvokeKind::PropertyPut, Fault::Reject("Нет."));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshRun run(/*chartTemplates=*/true);
        auto& [recorder, watcher, registry] = run;
        // Started before the job, these take the number 1, so the names checked below are the
        // user's applications.
        auto word = recorder.Start("Word.Application");
        auto excel = recorder.Start("Excel.Application");
        registry.SetActive("Word.Application", word);
        registry.SetActive("Excel.Application", excel);
        c.setup(recorder, watcher);
        ASSERT_EQ(ProtocolJob(watcher, registry, Selection("", s_archive), settings, TestTemplateDir),
                  archive::StatusOk);
        EXPECT_TRUE(recorder.IsClosed("Document#1"));
        EXPECT_EQ(ClosedWorkbooks(recorder), Lines{"Workbook#1"}) << "the job's chart workbook";
        EXPECT_FALSE(recorder.HasQuit("Word#1"));
        EXPECT_FALSE(recorder.HasQuit("Excel#1"));
    }
}

TEST_F(ProtocolJobTest, RunningWordAndExcelAreUsedAndLeftRunning) {
    auto word = server.Start("Word.Application");
    auto excel = server.Start("Excel.Application");
    servers.SetActive("Word.Application", word);
    servers.SetActive("Excel.Application", excel);
    ASSERT_EQ(Run(Selection("", s_archive)), archive::StatusOk);
    // A single object of each kind shows that the job took the active application instead of
    // starting a second one.
    EXPECT_EQ(server.ObjectsOf("Word").size(), 1u);
    EXPECT_EQ(server.ObjectsOf("Excel").size(), 1u);
    EXPECT_EQ(server.Visible("Window#1"), true);
    EXPECT_FALSE(server.HasQuit("Word#1"));
    EXPECT_FALSE(server.HasQuit("Excel#1"));
}

TEST(SplitReplacementTest, LongTextsReachWordInPiecesItTakes) {
    // UTF-16 units as Word counts them: a Cyrillic letter one, a character beyond the BMP two, a ^ two
    // (sent doubled), a byte that is no UTF-8 one (it arrives as U+FFFD).
    const auto units = [](const std::string& text) {
        // Counts independently of SplitReplacement, so a miscount there cannot hide itself in the
        // check.
        std::size_t n = 0;
        for (const char32_t c : text::DecodeUtf8(text))
            n += c >= 0x10000 || c == U'^' ? 2 : 1;
        return n;
    };
    const std::string marker = "{{:OMRA_METHOD}}";
    std::string cyrillic;
    for (int i = 0; i < 300; ++i)
        cyrillic += "ж";
    struct Case {
        const char* name;
        std::string text;
        std::size_t pieces;
    };
    // A piece holds 255 units, and each piece but the last gives 16 of them to the marker, leaving
    // 239 for text. The 600 Cyrillic letters split as 239 + 239 + 122, though they take 1200
    // bytes. 200 carets or 200 wide characters are 400 units: 119 characters fit beside the marker
    // and 81 remain. The stray lead byte makes 254 + 1 + 1 = 256, one too many.
    const Case cases[] = {
        {"fits", std::string(255, 'x'), 1},
        {"one over", std::string(256, 'x'), 2},
        {"Cyrillic", cyrillic + cyrillic, 3},
        {"carets", std::string(200, '^'), 2},
        {"beyond the BMP", [] { std::string t; for (int i = 0; i < 200; ++i) t += "\xF0\x9F\x98\x80"; return t; }(), 2},
        {"a lead byte without its continuation",
         std::string(254, 'x') + "\xD0"
                                 "y",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> pieces = SplitReplacement(marker, c.text);
        ASSERT_EQ(pieces.size(), c.pieces);
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // The limit covers the marker at the end of a piece as well as its text.
            EXPECT_LE(units(pieces[i]), WordReplaceLimit);
            std::string piece = pieces[i];
            if (i + 1 < pieces.size()) {
                ASSERT_TRUE(piece.ends_with(marker)) << "the next replacement finds the placeholder again";
                // The check above has to stop the test first: without the marker this subtraction
                // would cut real text or wrap around on a short piece.
                piece.resize(piece.size() - marker.size());
            }
            joined += piece;
        }
        // Nothing may be lost, repeated or altered at a cut. The carets come back single, so their
        // doubling is not part of the pieces.
        EXPECT_EQ(joined, c.text);
    }
}

} // namespace
} // namespace pelmatic::protocol
