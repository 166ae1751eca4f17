// The two sections inside the protocol job against the recording server: the exact calls of the
// voltage walk, the chart cells and table texts of both sections from archives and workbooks,
// data-format failures, cancel inside each section and the sections' empty objects.

#include "protocol/DecisionRule.h"
#include "ProtocolJobFixture.h"
#include "office/MemberTable.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/PrintedNumbers.h"
#include "protocol/ProtocolText.h"
#include "protocol/VoltageLegacy.h"

#include <gmock/gmock.h>

namespace pelmatic::protocol {
namespace {

using office::InvokeKind;
using office::Variant;
using testsupport::Column;
using testsupport::Fault;
using testsupport::RecordingHost;
using testsupport::RecordingServer;
using testsupport::ShownMessage;
namespace word = office::word;
namespace excel = office::excel;

// Both paths hold Cyrillic letters, and this one also a space. The same string goes into
// PrepareWorkbook, the selection and the expected calls or messages, so a path changed on its way
// to Excel shows up as a difference.
const std::string VoltageBook = "/home/лаборатория/данные напряжения.xlsx";
const std::string HarmonicsBook = "/home/лаборатория/гармоники.xlsx";
const ShownMessage DataFormatError{"Неверный формат данных.", "Ошибка", jobs::MB_ICONERROR};

// The value at index i ends up in sheet row i + 1 of column A, which is why a test that replaces
// column[6] expects a message about cell A7. Callers overwrite single entries with texts, booleans
// or empty cells after the conversion.
Column Numbers(const std::vector<double>& values) {
    Column column;
    for (double v : values)
        column.push_back(Variant::R8(v));
    return column;
}

/// The texts written into the selection from the call after `from` on.
Lines TextsAfter(const RecordingServer& server, const std::string& from) {
    // The call equal to `from` switches collecting on and is not collected itself. Collecting then
    // runs to the end of the recording, so texts of later sections follow the wanted ones and a
    // caller cuts the list or accounts for its tail. If `from` never occurs, the result is empty.
    Lines texts;
    bool on = false;
    for (const auto& call : server.calls()) {
        if (call.str() == from)
            on = true;
        else if (on && call.object == "Selection#1" && call.id == word::SelectionText)
            texts.push_back(call.args.at(0).value.asString());
    }
    return texts;
}

/// A cell of the data workbook read through cells `cells` with the cell object `cell`.
Lines Read(std::uint32_t row, int cell) {
    // Each cell read creates one cell object and releases it before the next read, so the object
    // number rises by one per cell. Range#2 is the data sheet's cells object; Range#1 is the chart
    // sheet's.
    const std::string range = "Range#" + std::to_string(cell);
    return {"get Range#2.Item(UI4 " + std::to_string(row) + ", UI4 1)", "get " + range + ".Value()",
            "release " + range};
}

// Both section templates carry this same placeholder, so with two sections in one run the call is
// expected twice.
const std::string GraphSelect = Select("{{:OMRA_GRAPH}}");

TEST_F(ProtocolJobTest, VoltageFromAWorkbookWalksCellByCellInTheExactOrder)
{
    // Ten values at the reference, then a held step of 5 % from row 11 on; row 14 is empty.
    server.PrepareWorkbook(VoltageBook, Numbers({100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 105, 105, 105}));
    ASSERT_EQ(Run(Selection(VoltageBook, "")), archive::StatusOk);

    // A chart cell is written through the indexed Item property in one call, without a cell object
    // of its own. Writes therefore do not advance the Range numbers, unlike reads.
    const auto cell = [](std::uint32_t row, const std::string& value) {
        return "put Range#1.Item(UI4 " + std::to_string(row) + ", UI4 1, " + value + ")";
    };
    // The opening already announces the total number of steps. Only the voltage section is
    // selected, so the harmonics section's share must not be in it.
    Lines expected = Opening(FrameSteps + VoltageSectionSteps);
    Append(expected, OpenChart(1, "graph.tpl"));
    Append(expected, {"call Worksheet#1.ChartObjects(I4 1)", "get ChartObject#1.Chart()",
                      "call Chart#1.SeriesCollection(I4 1)", Open(VoltageBook), "get Workbook#2.Worksheets()",
                      "get Worksheets#2.Item(I4 1)", "get Worksheet#2.Cells()", "release Worksheet#2",
                      "release Worksheets#2"});
    // Every value is read once, up to the empty row, and checked before the walk; then the column's last
    // filled row (Ctrl+Up from the sheet's last row, itself read first) shows that no number follows.
    int object = 3;
    // Range#1 and Range#2 are the two cells objects, so rows 1 to 14 take Range#3 to Range#16. The
    // sheet's last row then takes Range#17, the second look at it Range#18 and the cell found by
    // End Range#19, which leaves `object` at 20 for the chart's ranges.
    for (std::uint32_t row = 1; row <= 14; ++row)
        Append(expected, Read(row, object++));
    Append(expected, Read(1048576, object++));
    const std::string bottom = "Range#" + std::to_string(object++), end = "Range#" + std::to_string(object++);
    // The found cell is released before the cell it was reached from. Only its row number is asked
    // for: here it shows that nothing stands below the empty row 14, so the reading may end there.
    Append(expected, {"get Range#2.Item(UI4 1048576, UI4 1)", "get " + bottom + ".End(I4 -4162)",
                      "get " + end + ".Row()", "release " + end, "release " + bottom});
    expected.insert(expected.end(), VoltageReadSteps, "note step"); // the values read: their share
    // Each value of the walk costs one poll and one step before anything is written for it. Cancel
    // is therefore noticed between values as well as between level cells.
    for (std::uint32_t n = 1; n <= 13; ++n) {
        Append(expected, {"note poll", "note step"});
        // Row 11 is compared with the level while n is still 10, so its cell and the ten level
        // cells come before the walk's eleventh poll. Row 11's cell gets a step but no poll; the
        // poll numbers in the cancel test depend on that.
        if (n == 10) {
            // The change sample closes the first segment, whose level is 0, then gets its own deviation.
            for (std::uint32_t row = 1; row <= 10; ++row)
                Append(expected, {cell(row, "R8 0"), "note poll", "note step"});
            Append(expected, {cell(11, R8((105.0 - 100.0) / 100.0 * 100.0)), "note step"});
        }
    }
    // The second level is the mean of rows 11 to 13, 315 / 3 = 105, so the change sample counts in
    // it although its cell is already written. The cells get 5 %. By now 13 walk steps and 13 cell
    // steps have been noted, the 2 * 13 subtracted from the share below.
    for (std::uint32_t row = 12; row <= 13; ++row)
        Append(expected, {cell(row, R8((315.0 / 3 - 100.0) / 100.0 * 100.0)), "note poll", "note step"});
    // Fewer cells than the walk's share: one step each, the rest of the share once the walk is over.
    expected.insert(expected.end(), VoltageWalkSteps - 2 * 13, "note step");
    // The section's text enters the document after the whole walk is done. Data refused while
    // being read or checked thus leaves no half-filled section behind.
    Append(expected, Insert("voltage.doc"));
    // The expected method text is built from the facts of this record: 100 V is the level of the
    // first ten values and 13 is the number of cells read, without the empty row 14.
    VoltageMethodFacts facts;
    facts.decisionRule = LegacyDecisionRuleText();
    facts.referenceVoltage = 100.0;
    facts.stationarity = settings.Stationarity;
    facts.valueCount = 13;
    Append(expected, LegacyVoltageTextLines(facts, SourceLineText(WorkbookSourceText(VoltageBook, 13), "0042")));
    // The time column and the limit lines' four range requests take Range#20 to Range#24. The
    // curve's own range is therefore object + 5, Range#25, and that is the one pasted below.
    Append(expected, VoltageChartLines(13, object));
    Append(expected, {GraphSelect, "get Worksheet#1.Range(Str \"A1\", Str \"A13\")"});
    Append(expected, PasteChart(1, "Range#" + std::to_string(object + 5)));
    expected.insert(expected.end(), VoltageChartSteps, "note step");
    // The last poll of the section comes before the first table text, so a cancel leaves the table
    // untouched. Three value and verdict pairs follow, each two cells to the right of the last;
    // two failed verdicts beside one passed give the overall НЕ ПРОЙДЕН. Workbooks are then closed
    // without saving, the data workbook first, and the objects released from the innermost
    // outwards.
    Append(expected, {"note poll", Select("{{:OMRA_Dmax}}"), SetText("5,00"), MoveRight(2), SetText("НЕ соотв."),
                      MoveRight(2), SetText("5,00"), MoveRight(2), SetText("НЕ соотв."), MoveRight(2),
                      SetText("20"), MoveRight(2), SetText("соотв."),
                      Replace("{{:OMRA_LEGEND}}", "Сокращения: соотв. — соответствует норме; НЕ соотв. — не "
                                                  "соответствует норме."),
                      Replace("{{:OMRA_TEST_RESULT}}", "НЕ ПРОЙДЕН"),
                      "call Workbook#2.Close(Bool 0, Missing, Bool 0)",
                      "call Workbook#1.Close(Bool 0, Missing, Bool 0)", "release Range#2", "release Workbook#2",
                      "release Series#1", "release Chart#1", "release ChartObject#1", "release Range#1",
                      "release Worksheet#1", "release Worksheets#1", "release Workbook#1"});
    Append(expected, CaptionLines({.figure = 1, .table = 2}));
    // The supply voltage is the record's mean: (10 × 100 + 3 × 105) / 13 V.
    Append(expected, Closing(settings, {.voltage = true, .harmonics = false}, std::string(TextBlankLine),
                             (10 * 100.0 + 3 * 105.0) / 13));
    // The host's polls and steps are recorded in the same list as the Office calls. The comparison
    // therefore also fixes where between two calls a poll or a step falls.
    EXPECT_EQ(FirstDifference(server.eventStrings(), expected), "");
    // The steps made must equal the announced total, or the progress display would stop short of
    // its end or run past it.
    EXPECT_EQ(host.steps, FrameSteps + VoltageSectionSteps);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ProtocolJobTest, BothFromAnArchiveChartTheCurveAndTheCurrentsBitForBit)
{
    // Records from an archive need no data workbook, so Workbook#1 and Workbook#2 are the two
    // charts here. With workbook sources the second number belongs to the voltage data.
    ASSERT_EQ(Run(Selection(s_archive, s_archive)), archive::StatusOk);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.steps, FrameSteps + VoltageSectionSteps + HarmonicsSectionSteps);
    // Each name is expected once and in this order, so a section that named its stage again for
    // every value would fail here.
    EXPECT_THAT(host.stepNames, ::testing::ElementsAre(StepReadingRecords, StepStartingOffice, StepReadingVoltage,
                                                       StepVoltageChanges, StepVoltageChart, StepHarmonics,
                                                       StepFillingText, StepEvidence, StepWritingDocument));

    // The expected numbers come from the evaluation functions called directly on the same values.
    // This test checks that they reach the cells and the table unchanged, not that the evaluation
    // itself is right.
    const VoltageEvaluation voltage = EvaluateVoltageValues(s_voltageValues, settings.Stationarity);
    ASSERT_TRUE(voltage.Readable);
    ASSERT_EQ(voltage.DeviationCurve.size(), 9000u);
    // The curve and its time in seconds, and four cells for each of the two limit lines and their ends.
    ASSERT_EQ(server.CellCount("Worksheet#1"), 2 * 9000u + 12);
    // Row 1 stands at 0 s and row 9000 at 8999 * 0.02 = 179.98 s. The cells are compared exactly,
    // so the time has to be a product for each row; adding 0.02 again and again would drift in the
    // last bits. ASSERT stops at the first wrong row instead of reporting thousands.
    for (std::uint32_t row = 1; row <= 9000; ++row) {
        ASSERT_EQ(server.Cell("Worksheet#1", row, 1), Variant::R8(voltage.DeviationCurve[row - 1])) << "row " << row;
        ASSERT_EQ(server.Cell("Worksheet#1", row, 2), Variant::R8((row - 1) * 0.02)) << "row " << row;
    }
    const Lines calls = server.callStrings();
    EXPECT_THAT(calls, ::testing::Contains("get Worksheet#1.Range(Str \"A1\", Str \"A9000\")"));
    // The harmonics chart starts at A2: the fundamental is written to A1 but left out of the drawn
    // range, which covers orders 2 to 40.
    EXPECT_THAT(calls, ::testing::Contains("get Worksheet#2.Range(Str \"A2\", Str \"A40\")"));

    const HarmonicsSectionResult harmonics = JudgeHarmonicsLegacy(s_harmonicValues, DeviceClassA, 0.0);
    std::size_t limited = 0;
    EXPECT_EQ(server.Cell("Worksheet#2", 1, 1), Variant::R8(s_harmonicValues[0]));
    // An order's number is its row: its current goes to column 1 and its limit to column 3. Where
    // no limit applies the cell must stay empty, which the count of 40 currents plus the applied
    // limits checks afterwards.
    for (const auto& order : harmonics.Orders) {
        EXPECT_EQ(server.Cell("Worksheet#2", static_cast<std::uint32_t>(order.Order), 1), Variant::R8(order.Current));
        if (order.LimitApplies) {
            ++limited;
            EXPECT_EQ(server.Cell("Worksheet#2", static_cast<std::uint32_t>(order.Order), 3), Variant::R8(order.Limit));
        }
    }
    ASSERT_EQ(server.CellCount("Worksheet#2"), 40u + limited);

    const VoltageResults& r = voltage.Results;
    // The six texts of the voltage table come first after the placeholder; the harmonics section's
    // texts follow in the same recording and are cut off. The size is asserted before the list is
    // sliced.
    const Lines table = TextsAfter(server, Select("{{:OMRA_Dmax}}"));
    ASSERT_GE(table.size(), 6u);
    EXPECT_EQ(Lines(table.begin(), table.begin() + 6),
              (Lines{r.DmaxText, r.DmaxVerdictText, r.SteadyStateChangeText, r.SteadyStateChangeVerdictText,
                     r.OverLimitTimeText, r.OverLimitTimeVerdictText}));
    // Each section's verdict is written while the document holds only its own placeholder.
    std::vector<std::string> verdicts;
    // In Word's Find.Execute argument 0 is the text searched for and argument 9 the replacement.
    // If both sections were inserted before the first verdict, the search could meet the other
    // section's placeholder of the same name.
    for (const auto& call : server.callsOf("Find", word::FindExecute, InvokeKind::Method)) {
        if (call.args.at(0).value.asString() == "{{:OMRA_TEST_RESULT}}")
            verdicts.push_back(call.args.at(9).value.asString());
    }
    EXPECT_EQ(verdicts, (Lines{r.ResultText, harmonics.ResultText}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "call Selection#1.Paste()"), 2);
}

TEST_F(ProtocolJobTest, HarmonicsFromAWorkbookFillTheTableRowByRow)
{
    // Class C is used because its limit for order 3 depends on the power factor, so the 0.9 set
    // here has to reach the judgement.
    settings.DeviceClass = DeviceClassC;
    settings.PowerFactor = 0.9;
    Column column = Numbers(s_harmonicValues);
    column[2] = Variant::R4(static_cast<float>(s_harmonicValues[2])); // a single-precision cell is widened
    server.PrepareWorkbook(HarmonicsBook, column);
    // An empty source leaves its section out. Only harmonics run, with the chart as Workbook#1 and
    // the data as Workbook#2.
    ASSERT_EQ(Run(Selection("", HarmonicsBook)), archive::StatusOk);
    ASSERT_TRUE(host.messages.empty());

    const double i1 = s_harmonicValues[0];
    // The table opens with the fundamental alone, then has four texts per order. Order h starts at
    // index 1 + 4 * (h - 2), so there are 1 + 39 * 4 = 157 texts in all.
    Lines expected = {PrintCurrentLegacy(i1)};
    for (int h = 2; h <= 40; ++h) {
        // The values after the first are ratios to the fundamental. Order 3 passes through float
        // just as its cell did, because widening a float does not bring back the digits lost and
        // the unrounded double could print differently.
        const double k = h == 3 ? static_cast<double>(static_cast<float>(s_harmonicValues[2])) : s_harmonicValues[h - 1];
        const OrderJudgement order = JudgeOrder(h, k, i1, DeviceClassC, 0.9);
        Append(expected, {order.CurrentText, order.LimitText, order.RatioText, order.VerdictText});
        // Class C sets no limit for even orders from 4 on; order 2 has one. These literal texts
        // tie the expectation down independently, since the rest of it comes from JudgeOrder
        // itself.
        if (h % 2 == 0 && h >= 4) {
            EXPECT_EQ(Lines(expected.end() - 3, expected.end()), (Lines{"не задано", "—", "соотв."})) << h;
        }
    }
    // Index 2 is the limit text of order 2: after the fundamental at 0 and the order's current at
    // 1. The limit is 2 % of the fundamental.
    EXPECT_EQ(expected[2], PrintCurrentLegacy(0.02 * i1)) << "order 2 of class C";
    Lines texts = TextsAfter(server, Select("{{:OMRA_CURRENT_TABLE}}"));
    // The extra text is the empty one that replaces the chart's placeholder. The size is asserted
    // first so that back() and pop_back() have an element to work on.
    ASSERT_EQ(texts.size(), expected.size() + 1);
    EXPECT_EQ(texts.back(), "") << "the chart's placeholder removed";
    texts.pop_back();
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(server.IsClosed("Workbook#2")) << "the data workbook, closed unsaved";
    EXPECT_TRUE(server.IsClosed("Workbook#1"));
}

TEST_F(ProtocolJobTest, UnreadableOrImplausibleDataIsRefusedNamingTheSourceBeforeTheSectionIsWritten)
{
    Column shortHarmonics = Numbers(s_harmonicValues);
    // Index 24 is cell A25, in the middle of the 40 needed, so the refusal names the gap and not
    // the end of the column.
    shortHarmonics[24] = Variant();
    Column boolFundamental = Numbers(s_harmonicValues);
    boolFundamental[0] = Variant::Bool(true);
    Column percent = Numbers(s_harmonicValues);
    percent[6] = Variant::String("5 %");
    // A voltage record given as harmonics: I1 = 227.96 A and ratios of over 200.
    const Column voltageAsHarmonics = Numbers(std::vector<double>(40, 227.96));
    Column negativeRatio = Numbers(s_harmonicValues);
    negativeRatio[3] = Variant::R8(-0.01);
    Column negativeFundamental = Numbers(s_harmonicValues);
    negativeFundamental[0] = Variant::R8(-1.0);
    // Harmonics given as voltage: values far below 10 V.
    const Column harmonicsAsVoltage = Numbers(s_harmonicValues);
    std::vector<double> zeroInside(20, 230.0);
    zeroInside[12] = 0.0;
    std::vector<double> tooHigh(20, 230.0);
    // Just above the upper bound of 1000 V, and in the last row, so the check has to reach the end
    // of the column.
    tooHigh[19] = 1000.5;
    // The text stops after the year, because the missing record is made below by setting the year
    // of the selected one to 1999; the rest of its time stamp is left open.
    const std::string sourceOfVoltage = s_archive + ", запись 1999-";
    // A column of voltages interrupted by a text or an empty cell (an .xls formula reads as one).
    Column interruptedByText = Numbers(std::vector<double>(20, 230.0));
    // Index 12 is A13, with more than the ten required values above it. What makes the column
    // unacceptable is the numbers further down: rows 14 to 20 are the 7 the message counts.
    interruptedByText[12] = Variant::String("5 %");
    Column interruptedByGap = Numbers(std::vector<double>(20, 230.0));
    interruptedByGap[12] = Variant();
    // In each case exactly one of `voltage` and `harmonics` is set, and that choice also decides
    // which path the prepared workbook gets.
    struct Case {
        const char* name;
        std::string voltage, harmonics;
        Column book;
        bool recordGone;
        std::string where;  // how the message names the source
        std::string reason; // what follows
    };
    // A cell that cannot be read is named in the reason after the source, while a readable but
    // implausible number has its cell in the source part. Nine voltages fail at A10, one short of
    // the minimum. In the voltage record given as harmonics, 227.96 passes as a fundamental and is
    // refused as a ratio in A2.
    const Case cases[] = {
        {"voltage workbook of nine values", VoltageBook, "", Numbers({230, 230, 230, 230, 230, 230, 230, 230, 230}),
         false, VoltageBook, ": ячейка A10 пуста; нужно не меньше 10 значений напряжения"},
        {"voltage workbook starting with text", VoltageBook, "", {Variant::String("230,1"), Variant::R8(230)}, false,
         VoltageBook, ": ячейка A1: «230,1» — не число"},
        {"voltage record gone from the archive", s_archive, "", {}, true, sourceOfVoltage,
         ": в архиве нет этой записи"},
        {"harmonics workbook with A25 empty", "", HarmonicsBook, shortHarmonics, false, HarmonicsBook,
         ": ячейка A25 пуста; нужно 40 чисел"},
        {"harmonics workbook with a boolean fundamental", "", HarmonicsBook, boolFundamental, false, HarmonicsBook,
         ": ячейка A1: не число"},
        {"harmonics workbook with a percentage Excel does not read", "", HarmonicsBook, percent, false, HarmonicsBook,
         ": ячейка A7: «5 %» — не число"},
        {"harmonics record gone from the archive", "", s_archive, {}, true, s_archive + ", запись 1999-",
         ": в архиве нет этой записи"},
        {"voltage workbook given as harmonics", "", HarmonicsBook, voltageAsHarmonics, false,
         HarmonicsBook + ", ячейка A2", ": отношение гармоники 2 к основной = 227.96: вне пределов от 0 до 10"},
        {"negative ratio", "", HarmonicsBook, negativeRatio, false, HarmonicsBook + ", ячейка A4",
         ": отношение гармоники 4 к основной = -0.01"},
        {"negative fundamental", "", HarmonicsBook, negativeFundamental, false, HarmonicsBook + ", ячейка A1",
         ": ток основной гармоники I1 = -1 А"},
        {"harmonics workbook given as voltage", VoltageBook, "", harmonicsAsVoltage, false, VoltageBook + ", ячейка A1",
         ": значение напряжения 1 = "},
        {"a zero among the voltages", VoltageBook, "", Numbers(zeroInside), false, VoltageBook + ", ячейка A13",
         ": значение напряжения 13 = 0 В: вне пределов от 10 до 1000 В"},
        {"voltages interrupted by a text", VoltageBook, "", interruptedByText, false, VoltageBook,
         ": ячейка A13: «5 %» — не число, а ниже в столбце A снова числа (7): значения напряжения прерваны"},
        {"voltages interrupted by an empty cell", VoltageBook, "", interruptedByGap, false, VoltageBook,
         ": ячейка A13 пуста, а ниже в столбце A снова числа"},
        {"a voltage above 1000 V", VoltageBook, "", Numbers(tooHigh), false, VoltageBook + ", ячейка A20",
         ": значение напряжения 20 = 1000.5 В"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case starts the object numbers at 1 again, so names such as
        // Document#1 hold in every pass.
        FreshRun run(/*chartTemplates=*/true);
        auto& [recorder, watcher, registry] = run;
        recorder.PrepareWorkbook(c.voltage.empty() ? HarmonicsBook : VoltageBook, c.book);
        auto selection = Selection(c.voltage, c.harmonics);
        if (c.recordGone)
            (c.voltage.empty() ? selection.Harmonics : selection.Voltage).Time.wYear = 1999;
        // Refused data is reported by a message to the user; the job's return value stays
        // StatusOk. The same holds for cancel and for Office errors in the tests below.
        ASSERT_EQ(ProtocolJob(watcher, registry, selection, settings, TestTemplateDir), archive::StatusOk);

        ASSERT_EQ(watcher.messages.size(), 1u);
        const ShownMessage& shown = watcher.messages.front();
        EXPECT_EQ(shown.caption, "Ошибка");
        EXPECT_EQ(shown.style, jobs::MB_ICONERROR);
        EXPECT_THAT(shown.text, ::testing::StartsWith("Неверный формат данных.\n" + c.where));
        EXPECT_THAT(shown.text, ::testing::HasSubstr(c.reason));
        EXPECT_TRUE(recorder.callsOf("Selection", word::SelectionInsertFile, InvokeKind::Method).empty())
            << "nothing of the section written";
        EXPECT_TRUE(recorder.IsClosed("Document#1"));
        // The section's workbooks are closed unsaved, the data workbook (opened last) first.
        const Lines closed = ClosedWorkbooks(recorder);
        // Reversing the opening order gives the expected closing order. A record missing from the
        // archive leaves just the chart workbook to close, all other cases two.
        Lines opened = recorder.ObjectsOf("Workbook");
        std::reverse(opened.begin(), opened.end());
        EXPECT_EQ(closed, opened);
        EXPECT_EQ(closed.size(), c.recordGone ? 1u : 2u);
        EXPECT_TRUE(recorder.HasQuit("Excel#1") && recorder.HasQuit("Word#1"));
        EXPECT_EQ(recorder.eventStrings().back(), "release Word#1");
    }
}

TEST_F(ProtocolJobTest, CancelInsideASectionStopsAtOnceAndClosesTheDocument)
{
    // Polls: 0 the frame; voltage (13 values): 1-10 walk, 11-20 level cells, 21-23 walk, 24-25 level cells,
    // 26 before the table; harmonics: 27 start, 28 after the fundamental, 29-67 orders; 68, 69 the frame.
    struct Case {
        const char* name;
        std::size_t polls;
        bool voltageTable;
        std::size_t harmonicsCells; // chart cells written: the fundamental's, then one per order
        Lines open; // the workbooks open at the cancel, as the clean-up closes them
    };
    const Lines voltageBooks = {"Workbook#2", "Workbook#1"}; // the data workbook, then the chart's
    // Each order is polled after its chart cell is written. Poll 29 belongs to order 2, so poll 40
    // belongs to order 13, with 12 order cells beside the fundamental's. At poll 28 the
    // fundamental's chart cell is not yet written, hence 0. At poll 27 the voltage workbooks are
    // closed and the harmonics chart is not open yet.
    const Case cases[] = {
        {"in the walk", 5, false, 0, voltageBooks},
        {"at a level cell", 15, false, 0, voltageBooks},
        {"at the last level cell", 25, false, 0, voltageBooks},
        {"before the voltage table", 26, false, 0, voltageBooks},
        {"at the start of the harmonics section", 27, true, 0, {}},
        {"after the fundamental", 28, true, 0, {"Workbook#3"}},
        {"in the harmonics table", 40, true, 1 + 12, {"Workbook#3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshRun run(/*chartTemplates=*/true);
        auto& [recorder, watcher, registry] = run;
        recorder.PrepareWorkbook(VoltageBook,
                                 Numbers({100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 105, 105, 105}));
        watcher.CancelAfterPolls(c.polls);
        ASSERT_EQ(ProtocolJob(watcher, registry, Selection(VoltageBook, s_archive), settings, TestTemplateDir),
                  archive::StatusOk);

        EXPECT_TRUE(watcher.messages.empty());
        // The given number of polls passes and the next one cancels. A total of exactly one more
        // shows that the job did not poll again after the cancel.
        EXPECT_EQ(watcher.polls, c.polls + 1);
        const Lines tail = After(recorder.eventStrings(), "note poll -> cancel");
        ASSERT_FALSE(tail.empty());
        // Nothing more of the section: the document closed, the workbooks still open closed, both
        // applications (the job's) told to quit.
        Lines cleanUp = {"call Document#1.Close(&I4 0, &I4 0, &Bool 0)"};
        for (const auto& book : c.open)
            cleanUp.push_back(CloseBook(book));
        Append(cleanUp, {QuitExcel, QuitWord});
        EXPECT_EQ(CallsIn(tail), cleanUp);
        EXPECT_EQ(tail.back(), "release Word#1");
        const Lines calls = recorder.callStrings();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Select("{{:OMRA_Dmax}}")), c.voltageTable ? 1 : 0);
        // Harmonics come from the archive but voltage from a workbook, so Worksheet#3 is the
        // harmonics chart sheet. In the early cases it has not been created and the count is 0.
        EXPECT_EQ(recorder.CellCount("Worksheet#3"), c.harmonicsCells)
            << "chart cells of the harmonics section";
        // No value at all means that Word's window was not made visible, so the user sees nothing
        // of the abandoned document.
        EXPECT_FALSE(recorder.Visible("Window#1").has_value());
    }
}

TEST_F(ProtocolJobTest, EmptyObjectOfASectionIsReportedByItsName)
{
    struct Case {
        const char* object;
        office::DispId id;
        InvokeKind kind;
        // All four workbooks are opened through the one Workbooks object, so the count of the call
        // selects which opening fails.
        int occurrence;
        std::string text;
        Lines closed; // every workbook closed, in order: the finished voltage section's, then the clean-up's
    };
    // An empty object is named by its type. The two data workbooks are the exception, with
    // messages of their own that say which data could not be opened.
    const auto named = [](const char* type) { return "Не удалось получить объект \"" + std::string(type) + "\"."; };
    const auto open = excel::WorkbooksOpen;
    const auto get = InvokeKind::PropertyGet;
    const auto call = InvokeKind::Method;
    // Workbooks 1 and 2: the voltage chart and data; 3 and 4: the harmonics chart and data.
    const Lines chart = {"Workbook#1"};
    const Lines voltage = {"Workbook#2", "Workbook#1"};
    const Lines voltageThenChart = {"Workbook#2", "Workbook#1", "Workbook#3"};
    const Lines all = {"Workbook#2", "Workbook#1", "Workbook#4", "Workbook#3"};
    // The sections differ in order. Voltage fetches its chart objects before opening the data
    // workbook, so a failure there leaves one workbook to close. Harmonics opens and reads its
    // data first, so the same failure closes Workbook#4 as well as Workbook#3.
    const Case cases[] = {
        {"Workbooks", open, call, 1, named("Workbook"), {}},
        {"Workbook#1", excel::WorkbookWorksheets, get, 1, named("Worksheets"), chart},
        {"Worksheets#1", excel::WorksheetsItem, get, 1, named("Worksheet"), chart},
        {"Worksheet#1", excel::WorksheetCells, get, 1, named("Range"), chart},
        {"Worksheet#1", excel::WorksheetChartObjects, call, 1, named("ChartObject"), chart},
        {"ChartObject#1", excel::ChartObjectChart, get, 1, named("Chart"), chart},
        {"Chart#1", excel::ChartSeriesCollection, call, 1, named("Series"), chart},
        {"Workbooks", open, call, 2, "Не удалось открыть файл с данными напряжения.", chart},
        {"Workbook#2", excel::WorkbookWorksheets, get, 1, named("Worksheets"), voltage},
        {"Worksheets#2", excel::WorksheetsItem, get, 1, named("Worksheet"), voltage},
        {"Worksheet#2", excel::WorksheetCells, get, 1, named("Range"), voltage},
        {"Workbooks", open, call, 3, named("Workbook"), voltage},
        {"Workbook#3", excel::WorkbookWorksheets, get, 1, named("Worksheets"), voltageThenChart},
        {"Worksheets#3", excel::WorksheetsItem, get, 1, named("Worksheet"), voltageThenChart},
        {"Worksheet#3", excel::WorksheetCells, get, 1, named("Range"), voltageThenChart},
        {"Workbooks", open, call, 4, "Не удалось открыть файл с данными гармоник.", voltageThenChart},
        {"Workbook#4", excel::WorkbookWorksheets, get, 1, named("Worksheets"), all},
        {"Worksheets#4", excel::WorksheetsItem, get, 1, named("Worksheet"), all},
        {"Worksheet#4", excel::WorksheetCells, get, 1, named("Range"), all},
        {"Worksheet#3", excel::WorksheetChartObjects, call, 1, named("ChartObject"), all},
        {"ChartObject#2", excel::ChartObjectChart, get, 1, named("Chart"), all},
        {"Chart#2", excel::ChartSeriesCollection, call, 1, named("Series"), all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + std::to_string(c.occurrence) + ": " + c.text);
        FreshRun run(/*chartTemplates=*/true);
        auto& [recorder, watcher, registry] = run;
        // Twelve equal values are above the minimum of ten and within 10 to 1000 V, so the data
        // passes its checks and the planted fault is the one failure in the run.
        recorder.PrepareWorkbook(VoltageBook, Numbers(std::vector<double>(12, 230.0)));
        recorder.PrepareWorkbook(HarmonicsBook, Numbers(s_harmonicValues));
        recorder.FailOn(c.object, c.id, c.kind, Fault::Null(), c.occurrence);
        ASSERT_EQ(ProtocolJob(watcher, registry, Selection(VoltageBook, HarmonicsBook), settings, TestTemplateDir),
                  archive::StatusOk);
        // Office failures carry the exclamation icon, data-format failures the error icon.
        EXPECT_THAT(watcher.messages, ::testing::ElementsAre(ShownMessage{c.text, "Ошибка", jobs::MB_ICONEXCLAMATION}));
        EXPECT_TRUE(recorder.IsClosed("Document#1"));
        // The finished voltage section closed its workbooks; the clean-up closes the failing section's.
        EXPECT_EQ(ClosedWorkbooks(recorder), c.closed);
        EXPECT_TRUE(recorder.HasQuit("Excel#1") && recorder.HasQuit("Word#1"));
        EXPECT_EQ(recorder.eventStrings().back(), "release Word#1");
    }
}

TEST_F(ProtocolJobTest, NoChartRangeOnlySkipsThatChart)
{
    // The curve's range is the sixth the voltage section asks for (after the time column and the limit
    // lines' four), the currents' the second (after the limits').
    for (auto [sheet, occurrence] : {std::pair{"Worksheet#1", 6}, std::pair{"Worksheet#2", 2}}) {
        SCOPED_TRACE(sheet);
        FreshRun run(/*chartTemplates=*/true);
        auto& [recorder, watcher, registry] = run;
        recorder.FailOn(sheet, excel::WorksheetRange, InvokeKind::PropertyGet, Fault::Null(), occurrence);
        ASSERT_EQ(ProtocolJob(watcher, registry, Selection(s_archive, s_archive), settings, TestTemplateDir),
                  archive::StatusOk);
        EXPECT_TRUE(watcher.messages.empty());
        const Lines calls = recorder.callStrings();
        // The placeholder is selected for both charts, also for the one without a range; what is
        // left out for that chart is the paste. The document is still finished and shown.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), GraphSelect), 2);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "call Selection#1.Paste()"), 1);
        // The two limit lines, the harmonic limits and the chart that still has its range.
        EXPECT_EQ(recorder.callsOf("Series", excel::SeriesValues, InvokeKind::PropertyPut).size(), 4u);
        EXPECT_EQ(recorder.Visible("Window#1"), true);
    }
}

TEST_F(ProtocolJobTest, ATimeAxisThatTakesNoScaleKeepsTheTemplatesAndTheChartIsDrawn)
{
    // A restyled chart template without an x axis that takes a scale: Excel refuses the axis, gives
    // none, or refuses its end.
    struct Case {
        const char* name;
        const char* object;
        office::DispId id;
        InvokeKind kind;
        Fault fault;
        // The number of times the axis minimum is set. It is 1 when the maximum is refused,
        // because the minimum is set before it, and 0 when there is no axis to set it on.
        std::size_t puts;
    };
    const Case cases[] = {
        {"no such axis", "Chart", excel::ChartAxes, InvokeKind::Method, Fault::Reject("Нет оси."), 0},
        {"no axis object", "Chart", excel::ChartAxes, InvokeKind::Method, Fault::Null(), 0},
        {"no scale", "Axis", excel::AxisMaximumScale, InvokeKind::PropertyPut, Fault::Reject("Нет шкалы."), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FreshRun run(/*chartTemplates=*/true);
        auto& [recorder, watcher, registry] = run;
        // The object is given by type without a number and the call without a count, so the fault
        // is not tied to one numbered chart or axis.
        recorder.FailOn(c.object, c.id, c.kind, c.fault);
        ASSERT_EQ(ProtocolJob(watcher, registry, Selection(s_archive, ""), settings, TestTemplateDir),
                  archive::StatusOk);
        EXPECT_TRUE(watcher.messages.empty());
        EXPECT_EQ(recorder.callsOf("Axis", excel::AxisMinimumScale, InvokeKind::PropertyPut).size(), c.puts);
        // Both limit lines and the curve, and the chart in the document.
        EXPECT_EQ(recorder.callsOf("Series", excel::SeriesXValues, InvokeKind::PropertyPut).size(), 3u);
        const Lines calls = recorder.callStrings();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "call Selection#1.Paste()"), 1);
    }
}

TEST_F(ProtocolJobTest, MissingChartTemplateReportsExcelsError)
{
    // The run is set up by hand because only one of the two chart templates may exist. The voltage
    // section finds graph.tpl and finishes; the harmonics section then fails on hist.tpl.
    RecordingServer recorder;
    RecordingHost watcher{&recorder};
    office::OfficeServers registry;
    recorder.RegisterIn(registry);
    recorder.PrepareWorkbook(Template("graph.tpl"), {});
    ASSERT_EQ(ProtocolJob(watcher, registry, Selection(s_archive, s_archive), settings, TestTemplateDir),
              archive::StatusOk);
    ASSERT_EQ(watcher.messages.size(), 1u);
    // Excel's own error text is shown as it stands, so the user learns which template file is
    // missing.
    EXPECT_EQ(watcher.messages[0].text, "cannot open " + Template("hist.tpl"));
    EXPECT_EQ(watcher.messages[0].style, jobs::MB_ICONEXCLAMATION);
    EXPECT_TRUE(recorder.IsClosed("Document#1"));
    EXPECT_TRUE(recorder.IsClosed("Workbook#1")) << "the finished voltage section closed its workbook";
}

} // namespace
} // namespace pelmatic::protocol
