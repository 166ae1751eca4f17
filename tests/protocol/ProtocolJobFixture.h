#ifndef PELMATIC_TESTS_PROTOCOL_PROTOCOLJOBFIXTURE_H
#define PELMATIC_TESTS_PROTOCOL_PROTOCOLJOBFIXTURE_H

// The protocol job against the recording server: a sample archive on disk, the templates a prepared
// workbook each, and helpers that spell out the expected call lines.

#include "archive/Catalogue.h"
#include "archive/Extraction.h"
#include "platform/Paths.h"
#include "office/OfficeServers.h"
#include "protocol/FlickerTexts.h"
#include "jobs/ProtocolJob.h"
#include "jobs/ProtocolOperations.h"
#include "protocol/ProtocolSettings.h"
#include "protocol/ProtocolTemplates.h"
#include "protocol/ReportTexts.h"
#include "protocol/SectionTexts.h"
#include "protocol/VoltageLegacy.h"
#include "support/RecordingHost.h"
#include "support/RecordingServer.h"
#include "SampleArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace pelmatic::protocol {

using Lines = std::vector<std::string>;

/// The template folder the tests hand the job; nothing is read from it (the recording server opens
/// workbooks by name), so a folder name with a space shows how paths reach the servers.
inline const std::string TestTemplateDir = "/opt/Pelmatic Lab/templates";
/// The template path the job asks for, in the system's own separators.
inline std::string Template(const char* name)
{
    return protocol::TemplatePath(platform::PathFromUtf8(TestTemplateDir), name);
}

/// "R8 <value>" as the recording server prints a double.
inline std::string R8(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "R8 %.17g", v);
    return text;
}

/// The Find.Execute line of SelectPlaceholder or ReplacePlaceholder on Find#1.
inline std::string FindLine(const std::string& placeholder, const std::string& replaceWith, int replace)
{
    return "call Find#1.Execute(&Str \"" + placeholder + "\", &Bool 1, &Bool 1, &Bool 0, &Bool 0, &Bool 0, &Bool 1, "
           "&I4 1, &Bool 0, &" + replaceWith + ", &I4 " + std::to_string(replace) +
           ", &Bool 0, &Bool 0, &Bool 0, &Bool 0)";
}
inline std::string Select(const std::string& placeholder) { return FindLine(placeholder, "Missing", 0); }
inline std::string Replace(const std::string& placeholder, const std::string& text)
{
    return FindLine(placeholder, "Str \"" + text + "\"", 2);
}
/// The replacement of `placeholder` by a text, in the pieces Word takes (SplitReplacement).
inline Lines ReplaceLines(const std::string& placeholder, const std::string& text)
{
    Lines lines;
    for (const std::string& piece : SplitReplacement(placeholder, text))
        lines.push_back(Replace(placeholder, piece));
    return lines;
}
inline std::string SetText(const std::string& text) { return "put Selection#1.Text(Str \"" + text + "\")"; }
inline std::string MoveRight(int count)
{
    return "call Selection#1.MoveRight(&I4 12, &I4 " + std::to_string(count) + ", &I4 0)";
}
/// The Workbooks.Open line of `file`.
inline std::string Open(const std::string& file)
{
    return "call Workbooks#1.Open(Str \"" + file + "\", I4 0, Bool 0, I4 1, Missing, Missing, Bool 1, I4 2, "
           "Str \".\", Bool 1, Bool 1, I4 1, Bool 0)";
}
/// The three InsertSection lines of template `name`.
inline Lines Insert(const char* name)
{
    return {"call Selection#1.WholeStory()", "call Selection#1.Collapse(&I4 0)",
            "call Selection#1.InsertFile(Str \"" + Template(name) + "\", &Missing, &Bool 0, &Bool 0, &Bool 0)"};
}

/// Describes where two timelines part: the index and both lines there, or "" when they are equal.
inline std::string FirstDifference(const Lines& actual, const Lines& expected)
{
    const std::size_t n = std::min(actual.size(), expected.size());
    // An expected line ending in '*' stands for every line that begins as it does (texts holding digests).
    const auto matches = [](const std::string& a, const std::string& e) {
        return e.ends_with('*') ? a.starts_with(std::string_view(e).substr(0, e.size() - 1)) : a == e;
    };
    for (std::size_t i = 0; i < n; ++i)
        if (!matches(actual[i], expected[i]))
            return "line " + std::to_string(i) + ": actual \"" + actual[i] + "\", expected \"" + expected[i] + "\"";
    if (actual.size() != expected.size())
        return "lengths " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    return {};
}

inline void Append(Lines& lines, const Lines& more) { lines.insert(lines.end(), more.begin(), more.end()); }

/// Returns the lines of `events` after the first one equal to `line`; none when it is missing, so that a
/// comparison with it fails visibly.
inline Lines After(const Lines& events, const std::string& line)
{
    const auto it = std::find(events.begin(), events.end(), line);
    return it == events.end() ? Lines{} : Lines(it + 1, events.end());
}

/// The job's opening: caption, range, the Word objects, Excel and its Workbooks, the first cancel check
/// and step.
inline Lines Opening(std::uint32_t range)
{
    return {"note caption Создание протокола",
            "note range 0.." + std::to_string(range),
            "start Word#1",
            "get Word#1.Documents()",
            "call Documents#1.Add(&Str \"" + Template("report.doc") + "\", &Bool 0, &Missing, &Bool 0)",
            "get Document#1.ActiveWindow()",
            "get Window#1.Selection()",
            "get Selection#1.Find()",
            "start Excel#1",
            "get Excel#1.Workbooks()",
            "note poll",
            "note step"};
}

/// Opening chart template `name` as workbook `n` down to its cells.
inline Lines OpenChart(int n, const char* name)
{
    const std::string id = std::to_string(n);
    return {Open(Template(name)), "get Workbook#" + id + ".Worksheets()", "get Worksheets#" + id + ".Item(I4 1)",
            "get Worksheet#" + id + ".Cells()"};
}

/// Pointing series `n` at `range`, copying chart object `n`, letting the range go and pasting the chart
/// over the selected placeholder.
inline Lines PasteChart(int n, const std::string& range)
{
    const std::string id = std::to_string(n);
    return {"put Series#" + id + ".Values(Obj " + range + ")", "call ChartObject#" + id + ".Copy()",
            "release " + range, SetText(""), "call Selection#1.Paste()"};
}

/// The texts a section fills right after its template is inserted.
inline Lines SectionTextLines(const std::string& number, const std::string& scope, const std::string& method,
                              const std::string& source, const VerdictLineTexts& verdictLine)
{
    Lines lines = ReplaceLines("{{:OMRA_SECTION_No}}", number);
    Append(lines, ReplaceLines("{{:OMRA_SCOPE}}", scope));
    Append(lines, ReplaceLines("{{:OMRA_METHOD}}", method));
    Append(lines, ReplaceLines("{{:OMRA_SOURCE}}", source));
    Append(lines, ReplaceLines("{{:OMRA_RESULT_LEAD}}", verdictLine.lead));
    Append(lines, ReplaceLines("{{:OMRA_RESULT_SCOPE}}", verdictLine.scope));
    return lines;
}

/// The voltage section's texts and limits by the specified method.
inline Lines LegacyVoltageTextLines(const VoltageMethodFacts& f, const std::string& source)
{
    Lines lines = SectionTextLines(VoltageSectionNumber(), LegacyVoltageScopeText(f), LegacyVoltageMethodText(f), source,
                                   LegacyVoltageVerdictLine(f));
    Append(lines, {Replace("{{:OMRA_LIMIT_DMAX}}", "4"), Replace("{{:OMRA_LIMIT_DC}}", "3"),
                   Replace("{{:OMRA_LIMIT_TMAX}}", "200"), Replace("{{:OMRA_THRESHOLD}}", "3")});
    Append(lines, ReplaceLines("{{:OMRA_FIGURE_TEXT}}", LegacyVoltageFigureText(f)));
    Append(lines, {Replace("{{:OMRA_PST_LABEL}}", PstLabelText(static_cast<double>(f.valueCount) * 0.02)),
                   Replace("{{:OMRA_PST}}", std::string(TextNotMeasured)),
                   Replace("{{:OMRA_PST_NOTE}}", std::string(TextNoComparison))});
    return lines;
}

/// The voltage chart over time: the seconds of `n` values in column B as the curve's x values, then the
/// two limit lines (dmax and the threshold of d(t), legacy method: around 0) in columns D to F. Ranges
/// are numbered from `range`.
inline Lines VoltageChartLines(std::size_t n, int range)
{
    const auto put = [](std::uint32_t row, int column, double v) {
        return "put Range#1.Item(UI4 " + std::to_string(row) + ", UI4 " + std::to_string(column) + ", " + R8(v) + ")";
    };
    const auto use = [&range](const std::string& what, const std::string& from, const std::string& to) {
        const std::string id = "Range#" + std::to_string(range++);
        return Lines{"get Worksheet#1.Range(Str \"" + from + "\", Str \"" + to + "\")",
                     "put Series#1." + what + "(Obj " + id + ")", "release " + id};
    };
    Lines lines;
    for (std::size_t i = 0; i < n; ++i)
        lines.push_back(put(static_cast<std::uint32_t>(i + 1), 2, static_cast<double>(i) * 0.02));
    Append(lines, use("XValues", "B1", "B" + std::to_string(n)));
    const double end = static_cast<double>(n) * 0.02;
    // The time axis fixed to the record: 0 to N x 0.02 s.
    Append(lines, {"call Chart#1.Axes(I4 1, I4 1)", "put Axis#1.MinimumScale(R8 0)",
                   "put Axis#1.MaximumScale(" + R8(end) + ")", "release Axis#1"});
    for (std::uint32_t row : {1u, 2u, 4u, 5u})
        lines.push_back(put(row, 4, row % 3 == 1 ? 0.0 : end));
    const double limits[] = {4.0, 3.0};
    for (int line = 0; line < 2; ++line) {
        lines.push_back("call Chart#1.SeriesCollection(I4 " + std::to_string(line + 2) + ")");
        for (std::uint32_t row : {1u, 2u, 4u, 5u})
            lines.push_back(put(row, 5 + line, row < 3 ? limits[line] : -limits[line]));
        const std::string column(1, static_cast<char>('E' + line));
        Append(lines, use("Values", column + "1", column + "5"));
        Append(lines, use("XValues", "D1", "D5"));
        lines.push_back("release Series#1");
    }
    return lines;
}

/// The numbers of a section's figure and table, filled once the section stands in the document.
inline Lines CaptionLines(const CaptionNumbers& numbers)
{
    return {FindLine("{{:OMRA_FIGURE_No}}", "I4 " + std::to_string(numbers.figure), 2),
            FindLine("{{:OMRA_TABLE_No}}", "I4 " + std::to_string(numbers.table), 2)};
}

/// The page header, the main text and the end of a job that built its protocol with `contents`; the
/// test's dates print `testDates`, the supply voltage `supplyVoltage` (the voltage record's mean).
inline Lines Closing(const ProtocolSettings& s, const ProtocolContents& contents = {},
                     const std::string& testDates = std::string(TextBlankLine),
                     std::optional<double> supplyVoltage = std::nullopt)
{
    Lines lines = {"note poll",
            "get Window#1.View()",
            "put View#1.SeekView(I4 1)",
            Replace("{{:OMRA_REP_No}}", OrBlankLine(s.ProtocolNo)),
            Replace("{{:OMRA_REP_DATE}}", OrBlankLine(s.ProtocolDate)),
            Replace("{{:OMRA_REP_LAB}}", OrBlankLine(s.LabName)),
            "put View#1.SeekView(I4 0)",
            "note poll",
            "note step",
            Replace("{{:OMRA_DEV_TYPE}}", OrBlankLine(s.DeviceType)),
            Replace("{{:OMRA_DEV_CLASS}}", OrBlankLine(DeviceClassLetter(s.DeviceClass))),
            Replace("{{:OMRA_DEV_MODE}}", OrBlankLine(s.DeviceMode)),
            Replace("{{:OMRA_No}}", OrBlankLine(s.OmraNo)),
            Replace("{{:OMRA_CHIEF_NAME}}", OrBlankLine(s.ChiefName)),
            FindLine("{{:OMRA_I}}", "I4 16", 2),
            Replace("{{:OMRA_HEAD_NAME}}", OrBlankLine(s.HeadName))};
    Append(lines, ReplaceLines("{{:OMRA_SUBTITLE}}", SubtitleText(contents)));
    Append(lines, ReplaceLines("{{:OMRA_SUBJECT}}", SubjectText(contents)));
    Append(lines, ReplaceLines("{{:OMRA_NORM_DOCS}}", NormativeDocumentsText(contents)));
    Append(lines, ReplaceLines("{{:OMRA_METER_MODES}}", MeterModesText(contents)));
    Append(lines, {Replace("{{:OMRA_LAB_NAME}}", OrBlankLine(s.LabName)),
                   Replace("{{:OMRA_LAB_ADDRESS}}", OrBlankLine(s.LabAddress)),
                   Replace("{{:OMRA_LAB_ACCREDITATION}}", OrBlankLine(s.LabAccreditation)),
                   Replace("{{:OMRA_CUSTOMER_NAME}}", OrBlankLine(s.CustomerName)),
                   Replace("{{:OMRA_CUSTOMER_ADDRESS}}", OrBlankLine(s.CustomerAddress)),
                   Replace("{{:OMRA_DEV_NAME}}", OrBlankLine(s.DeviceName)),
                   Replace("{{:OMRA_DEV_MAKER}}", OrBlankLine(s.DeviceManufacturer)),
                   Replace("{{:OMRA_DEV_SERIAL}}", OrBlankLine(s.DeviceSerial)),
                   Replace("{{:OMRA_RATING}}", RatingText(s)),
                   Replace("{{:OMRA_RECEIPT_DATE}}", OrBlankLine(s.ReceiptDate)),
                   Replace("{{:OMRA_TEST_PLACE}}", OrBlankLine(s.TestPlace)),
                   Replace("{{:OMRA_TEST_DATES}}", testDates),
                   Replace("{{:OMRA_SUPPLY_VOLTAGE}}", SupplyVoltageText(supplyVoltage)),
                   Replace("{{:OMRA_METER_CERT}}", OrBlankLine(s.MeterCertificate)),
                   Replace("{{:OMRA_METER_VALID}}", OrBlankLine(s.MeterValidUntil)),
                   Replace("{{:OMRA_UNCERTAINTY}}", UncertaintyText(s, contents.voltage, contents.harmonics)),
                   Replace("{{:OMRA_CHIEF_POST}}", OrBlankLine(s.ChiefPost))});
    Append(lines, {"note step",
            // The fingerprint, then the evidence part.
            "call Find#1.Execute(&Str \"{{:OMRA_FINGERPRINT}}\", &Bool 1, &Bool 1, &Bool 0, &Bool 0, &Bool 0, &Bool 1, "
            "&I4 1, &Bool 0, &Str \"Контрольная сумма исходных данных (SHA-256): *",
            "get Document#1.CustomXMLParts()",
            "call CustomXMLParts#1.Add(Str \"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><evidence *",
            "release CustomXMLParts#1",
            "put Excel#1.Visible(Bool 1)",
            "put Window#1.Visible(Bool 1)",
            "call Document#1.Activate()",
            "call Word#1.ShowMe()",
            "call Word#1.Activate()"});
    // The document written: its share of the progress.
    lines.insert(lines.end(), DocumentSteps, "note step");
    Append(lines, {"release View#1",
            "release Workbooks#1",
            "release Excel#1",
            "release Find#1",
            "release Selection#1",
            "release Window#1",
            "release Document#1",
            "release Documents#1",
            "release Word#1"});
    return lines;
}

/// Application.Quit of the Excel and of the Word the job started.
inline const std::string QuitExcel = "call Excel#1.Quit()";
inline const std::string QuitWord = "call Word#1.Quit(&Missing, &Missing, &Missing)";
/// Workbook.Close of a workbook the job opened.
inline std::string CloseBook(const std::string& workbook)
{
    return "call " + workbook + ".Close(Bool 0, Missing, Bool 0)";
}

/// The lines of the clean-up of a job that holds no workbook open: the document closed unsaved, the
/// applications the job started told to quit (`quits`), then the objects held released.
inline Lines ClosedUnsaved(const Lines& releases, const Lines& quits = {QuitExcel, QuitWord})
{
    Lines lines = {"call Document#1.Close(&I4 0, &I4 0, &Bool 0)"};
    Append(lines, quits);
    for (const auto& object : releases)
        lines.push_back("release " + object);
    return lines;
}

/// The objects of the workbooks closed, in call order.
inline Lines ClosedWorkbooks(const testsupport::RecordingServer& recorder)
{
    Lines closed;
    for (const auto& call : recorder.callsOf("Workbook", office::excel::WorkbookClose, office::InvokeKind::Method))
        closed.push_back(call.object);
    return closed;
}

/// The calls of `tail`, its releases left out.
inline Lines CallsIn(const Lines& tail)
{
    Lines calls;
    for (const auto& line : tail)
        if (!line.starts_with("release ") && !line.starts_with("note "))
            calls.push_back(line);
    return calls;
}

/// A recording server registered in a registry of its own, and a host whose messages join the server's
/// timeline: one per case of a table, so that no case sees another's calls. The chart templates are
/// prepared as the workbooks the job opens when `chartTemplates` is set.
struct FreshRun {
    explicit FreshRun(bool chartTemplates)
    {
        recorder.RegisterIn(registry);
        if (chartTemplates) {
            recorder.PrepareWorkbook(Template("graph.tpl"), {});
            recorder.PrepareWorkbook(Template("hist.tpl"), {});
        }
    }
    testsupport::RecordingServer recorder;
    testsupport::RecordingHost watcher{&recorder};
    office::OfficeServers registry;
};

class ProtocolJobTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::filesystem::temp_directory_path() / ("pelmatic-protocol-job-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_dir);
        s_archive = (s_dir / platform::PathFromUtf8("архив.IM2")).string();
        const auto image = sample::BuildSampleImage({.Seed = 11, .Records = 4});
        ASSERT_EQ(sample::WriteFileAtomically(s_archive, image.Bytes), "");
        archive::RecordCatalogue catalogue;
        ASSERT_EQ(catalogue.ReadFile(s_archive), archive::StatusOk);
        ASSERT_GE(catalogue.Voltage().size(), 4u);
        ASSERT_GE(catalogue.Harmonics().size(), 4u);
        s_voltage = catalogue.Voltage()[0];
        s_harmonics = catalogue.Harmonics()[0];
        ASSERT_EQ(
            archive::ExtractSelectedRecords(s_voltage, s_harmonics, &s_voltageValues, &s_harmonicValues),
            archive::StatusOk);
        ASSERT_EQ(s_voltageValues.size(), 9000u);
        ASSERT_EQ(s_harmonicValues.size(), 40u);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }

    void SetUp() override
    {
        server.RegisterIn(servers);
        server.PrepareWorkbook(Template("graph.tpl"), {});
        server.PrepareWorkbook(Template("hist.tpl"), {});
        settings.ProtocolNo = "12/7";
        settings.ProtocolDate = "18 декабря 2026 г.";
        settings.OmraNo = "0042";
        settings.ChiefName = "Петров П. П.";
        settings.DeviceType = "ИБП-3000";
        settings.DeviceMode = "номинальный";
        settings.DeviceClass = DeviceClassA;
        // The recorded sequences are the legacy method's (the in-force one is the default).
        settings.Norms = NormsMethod::Legacy;
    }

    /// A selection of the tests' sources: a path whose file name ends in .IM2 (any case) is an archive
    /// record, any other a data workbook (the desktop and the command line say which it is).
    static jobs::JobRequest Selection(const std::string& voltage, const std::string& harmonics) {
        const auto kind = [](const std::string& path) {
            const std::string name = std::filesystem::path(path).filename().string();
            const bool archive = name.size() >= 4 && (name.substr(name.size() - 4) == ".IM2" ||
                                                      name.substr(name.size() - 4) == ".im2");
            return archive ? jobs::EntrySource::Archive : jobs::EntrySource::Workbook;
        };
        jobs::JobRequest s{jobs::JobKindProtocol, {}, {}};
        if (!voltage.empty()) {
            s.Voltage = {s_voltage.Time, voltage};
            s.VoltageSource = kind(voltage);
        }
        if (!harmonics.empty()) {
            s.Harmonics = {s_harmonics.Time, harmonics};
            s.HarmonicsSource = kind(harmonics);
        }
        return s;
    }

    archive::Status Run(const jobs::JobRequest& selection) {
        return ProtocolJob(host, servers, selection, settings, TestTemplateDir);
    }

    static inline std::filesystem::path s_dir;
    static inline std::string s_archive;
    static inline archive::RecordRef s_voltage, s_harmonics;
    static inline std::vector<double> s_voltageValues, s_harmonicValues;

    testsupport::RecordingServer server;
    testsupport::RecordingHost host{&server};
    office::OfficeServers servers;
    ProtocolSettings settings;
};

} // namespace pelmatic::protocol

#endif
