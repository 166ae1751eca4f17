/*
 * Checks the workbook code against LibreOffice as an independent reader and writer. One test
 * writes numbers through the Excel-style object calls and compares the CSV that LibreOffice makes
 * of the published file. The second goes the other way, from a CSV through LibreOffice's xlsx, xls
 * and ods files into our reader. The third fills chart templates, has them converted to PDF and
 * looks for the chart's words and axis labels in the extracted text. The tests stand on one
 * fixture, which skips them without LibreOffice and gives them a folder; the two number tests also
 * share their data and tolerance.
 */
#include "AxisLabels.h"
#include "SheetTestSupport.h"

#include "ooxml/sheet/ChartPart.h"
#include "ooxml/sheet/WorkbookFile.h"
#include "ooxml/sheet/XlsxFile.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <sstream>

namespace pelmatic::ooxml::testing {
namespace {

using office::Variant;
namespace x = office::excel;

// LibreOffice keeps 15 significant digits where it prints numbers.
constexpr double Tolerance = 1e-14;

class LibreOffice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the bodies can convert files
        // without looking for the program again.
        if (Soffice().empty())
#ifdef _WIN32
            GTEST_SKIP() << "LibreOffice is a Linux program here: under Wine there is no office suite to convert with";
#else
            GTEST_SKIP() << "LibreOffice is not installed (scripts/install-deps installs it)";
#endif
    }
    // GoogleTest builds a new fixture object for each test, so file names need to differ only
    // within one test.
    TempFolder folder;
};

// The same `n` gives the same values on each call, in the range of about 212 to 228 apart from the
// hard ones.
std::vector<double> VoltageLike(std::size_t n)
{
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i)
        v.push_back(220.0 + 7.3 * std::sin(i * 0.013) + 1.0 / (i + 7));
    // Values that stress decimal conversion.
    const double hard[] = {0.1, 1.0 / 3, -2.5e-7, 123456.78901234567, 1e21, -0.0};
    // The step of 97 spreads the hard values out: for n = 300 they land at 0, 97, 194, 291, 88 and
    // 185. With n = 0 the loop does not run, so the remainder is never taken by zero.
    for (std::size_t i = 0; i < std::size(hard) && i < n; ++i)
        v[i * 97 % n] = hard[i];
    return v;
}

double ParseNumber(const std::string& field)
{
    // Stays NaN when the field holds no number. NaN fails the comparison in ExpectClose, so an
    // empty or textual field cannot pass as a value.
    double d = NAN;
    std::from_chars(field.data(), field.data() + field.size(), d);
    return d;
}

void ExpectClose(double got, double want, const std::string& where)
{
    // Relative above 1 and absolute below it: 220 may be off by 2.2e-12, while -2.5e-7 may be off
    // by 1e-14.
    EXPECT_LE(std::abs(got - want), Tolerance * std::max(1.0, std::abs(want))) << where << ": " << got << " vs " << want;
}

TEST_F(LibreOffice, ReadsTheNumbersOfOurExportedWorkbooks)
{
    auto output = std::make_shared<RecordingOutput>(folder.path());
    auto session = std::make_shared<Session>();
    // The test keeps its own pointer to the output, to learn from `published` which file to
    // convert.
    session->output = output;
    auto app = CreateExcelApplication(session);
    const auto values = VoltageLike(9000);
    auto sheet = FirstSheet(Method(Get(app, x::ApplicationWorkbooks), x::WorkbooksAdd, {Variant::Missing()}));
    Put(sheet, x::WorksheetName, {Variant::String("Периодные значения напряжения")});
    auto cells = Get(sheet, x::WorksheetCells);
    // Rows count from 1, so values[0] goes to row 1 and to the first line of the CSV.
    for (std::uint32_t i = 0; i < values.size(); ++i)
        Put(cells, x::RangeItem, {Variant::UI4(i + 1), Variant::UI4(1), Variant::R8(values[i])});
    Put(app, x::ApplicationVisible, {Variant::Bool(true)});
    ASSERT_EQ(output->published.size(), 1u);

    const fs::path csv = Convert(output->published[0], "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false",
                                 folder.path(), ".csv");
    ASSERT_FALSE(csv.empty()) << "LibreOffice did not convert " << output->published[0];
    std::istringstream lines(ReadText(csv));
    std::string line;
    std::size_t row = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Stops at a surplus line before `values[row]` would read past the end; too few lines are
        // caught by the count after the loop.
        ASSERT_LT(row, values.size());
        ExpectClose(ParseNumber(line), values[row], "row " + std::to_string(row + 1));
        ++row;
    }
    EXPECT_EQ(row, values.size());
}

TEST_F(LibreOffice, WorkbooksItWritesAreReadBackWithTheSameValues)
{
    // Column A numbers, B a text, C a date; LibreOffice recognises the date and formats it as one.
    std::string csv;
    const auto values = VoltageLike(300);
    for (std::size_t i = 0; i < values.size(); ++i) {
        char number[40];
        // Fifteen digits keep the rounding within what ExpectClose allows.
        std::snprintf(number, sizeof number, "%.15g", values[i]);
        csv += std::string(number) + (i == 0 ? ",Ток гармоники,2024-05-01" : ",,") + "\n";
    }
    const fs::path source = folder.path() / "данные замера.csv";
    std::ofstream(source) << csv;

    const std::pair<const char*, const char*> formats[] = {
        {"xlsx:Calc Office Open XML", ".xlsx"}, {"xls:MS Excel 97", ".xls"}, {"ods", ".ods"}};
    for (const auto& [filter, extension] : formats) {
        SCOPED_TRACE(extension);
        // `extension + 1` drops the dot, giving "как xlsx". The converted files share the source's
        // stem, so each format gets a folder of its own.
        const fs::path sub = folder.path() / (std::string("как ") + (extension + 1));
        fs::create_directories(sub);
        const fs::path converted =
            Convert(source, filter, sub, extension, "Text - txt - csv (StarCalc):44,34,76,1,,0,false,true");
        ASSERT_FALSE(converted.empty()) << "LibreOffice wrote no " << extension;

        auto session = std::make_shared<Session>();
        auto app = CreateExcelApplication(session);
        auto book = Method(Get(app, x::ApplicationWorkbooks), x::WorkbooksOpen, OpenArguments(converted.string()));
        auto cells = Get(FirstSheet(book), x::WorksheetCells);
        for (std::uint32_t i = 0; i < values.size(); ++i) {
            const Variant v = CellValue(cells, i + 1, 1);
            // The type is asserted first, so a number read as text ends the test here and asR8 is
            // called only on an R8.
            ASSERT_EQ(v.type(), office::VarType::R8) << "row " << i + 1;
            ExpectClose(v.asR8(), values[i], "row " + std::to_string(i + 1));
        }
        // Row 301, just past the data, must read as empty.
        EXPECT_EQ(CellValue(cells, static_cast<std::uint32_t>(values.size() + 1), 1).type(), office::VarType::Empty);
        EXPECT_EQ(CellValue(cells, 1, 2), Variant::String("Ток гармоники"));
        // Dates are serial day numbers: 2024-01-01 is 45292, and 121 days later is 45413.
        EXPECT_EQ(CellValue(cells, 1, 3), Variant::Date(45413)) << "2024-05-01";
    }
}

TEST_F(LibreOffice, DrawsOurChartTemplatesAfterTheSeriesIsRepointed)
{
    const std::pair<const char*, std::uint32_t> templates[] = {
        {"graph.tpl", 9000}, {"graph.tpl", 10}, {"hist.tpl", 40}};
    for (const auto& [name, points] : templates) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(points));
        const bool voltage = std::string(name) == "graph.tpl";
        auto book = ReadWorkbookFile(fs::path(PELMATIC_TEMPLATES_DIR) / name);
        Worksheet& sheet = *book->Sheets().at(0);
        for (std::uint32_t i = 1; i <= points; ++i) {
            sheet.SetNumber(i, 1, std::cos(i * 0.002) * 4);
            // Time starts at 0 in row 1, so 9000 points end at 179.98.
            sheet.SetNumber(i, 2, (i - 1) * 0.02);
        }
        sheet.Charts().at(0).chart->SetSeriesValues(0, CellBlock{sheet.Name(), 1, 1, points, 1}, *book);
        if (voltage) // the curve over time: seconds in column B
            sheet.Charts().at(0).chart->SetSeriesXValues(0, CellBlock{sheet.Name(), 1, 2, points, 2}, *book);
        // The point count in the name keeps the two graph.tpl cases apart in the one folder.
        const fs::path xlsx =
            folder.path() / (std::string(name) + " " + std::to_string(points) + " после.xlsx");
        WriteXlsx(*book).Save(xlsx);
        // One page per sheet, so that no page edge cuts the chart.
        const fs::path pdf =
            Convert(xlsx, R"(pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}})",
                    folder.path(), ".pdf");
        ASSERT_FALSE(pdf.empty()) << "LibreOffice could not open " << xlsx;
        EXPECT_GT(fs::file_size(pdf), 1000u);
        const std::string text = (folder.path() / (std::string(name) + " " + std::to_string(points) + ".txt")).string();
        std::system(
            ("pdftotext -layout " + ShellQuote(pdf.string()) + " " + ShellQuote(text) + " 2>/dev/null")
                .c_str());
        // The exit status of pdftotext is not looked at: without a text file the checks on titles
        // and labels are passed over, and the PDF's size is still checked.
        if (fs::exists(text)) {
            const std::string content = ReadText(text);
            const char* title = voltage ? "Изменение напряжения" : "Ток гармоники";
            EXPECT_NE(content.find(title), std::string::npos) << "the chart's titles are drawn";
            // Seconds on a value axis: a few round labels from 0 to past the last point's time.
            if (voltage && points > 100) {
                const auto labels = AxisLabelRow(content);
                EXPECT_TRUE(IsRoundScale(labels)) << content.substr(0, 4000);
                // For 9000 points the last label must reach 179.98, as 180 does. No labels count
                // as 0, which fails without calling back() on an empty row.
                EXPECT_GE(labels.empty() ? 0 : labels.back(), (points - 1) * 0.02);
            }
        }
    }
}

} // namespace
} // namespace pelmatic::ooxml::testing
