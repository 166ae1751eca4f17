/*
 * Tests charts of spreadsheet templates on two levels. Some tests drive the Excel-like automation
 * objects as a client would: open a template, fill cells, set Series.Values, copy the chart and
 * inspect the clip left in the session. Others build a ChartPart from literal XML together with a
 * Workbook and compare Xml(), the part as written, with StandaloneXml(), the copy that must stand
 * without its package. Results are parsed with pugixml and checked for point caches, element order
 * and leftover references. Point values come from the workbook given to the call, so the order of
 * cell writes and calls matters.
 */
#include "SheetTestSupport.h"

#include "ooxml/package/Package.h"
#include "ooxml/sheet/ChartPart.h"
#include "ooxml/sheet/Workbook.h"
#include "ooxml/sheet/WorkbookFile.h"
#include "ooxml/sheet/XlsxFile.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <bit>
#include <limits>
#include <utility>
#include <cmath>
#include <charconv>

namespace pelmatic::ooxml::testing {
namespace {

using office::Variant;
namespace x = office::excel;

// The folder is fixed when the tests are built. Tests that change a template save the result
// elsewhere, so these files stay as they are.
fs::path Template(const char* name)
{
    return fs::path(PELMATIC_TEMPLATES_DIR) / name;
}

// Finds the first match in document order, below `node` itself. Names are compared with their
// prefix, as pugixml does not resolve namespaces. Without a match the node is empty, and reading
// children from it gives empty nodes again, so a missing element shows up as a failed expectation
// and not as a crash.
pugi::xml_node Descendant(pugi::xml_node node, const char* name)
{
    return node.find_node([&](pugi::xml_node n) { return std::string_view(n.name()) == name; });
}

// Turns a c:numCache or c:numLit into a vector indexed by the points' idx. A point that is absent
// stays -1: a count of 3 with points 0 and 2 gives {a, -1, b}. An empty node gives an empty
// vector.
std::vector<double> CachedValues(pugi::xml_node cache)
{
    std::vector<double> values(cache.child("c:ptCount").attribute("val").as_ullong(), -1);
    for (pugi::xml_node pt : cache.children("c:pt")) {
        const std::string v = pt.child_value("c:v");
        double d = 0;
        // from_chars ignores the locale and rounds to the nearest double, which the bitwise
        // comparison of values relies on. Text that is no number leaves 0.
        std::from_chars(v.data(), v.data() + v.size(), d);
        // at() throws for an idx beyond the declared count, so a cache that contradicts its own
        // c:ptCount fails the test.
        values.at(pt.attribute("idx").as_ullong()) = d;
    }
    return values;
}

// One template with the number of values to write and what the copied chart must then contain.
// RunChartSteps uses just the template name; the rest serves the checks.
struct ChartCase {
    const char* templateName;
    std::uint32_t points;
    const char* plot;
    const char* values;  // c:val, or c:yVal of a scatter series
    const char* against; // c:cat, or c:xVal of a scatter series
    // Texts that must occur in the copied XML; an empty list skips this check.
    std::vector<const char*> titles;
};

/// Runs the protocol's chart steps on a template and returns the clip.
ChartClip RunChartSteps(const ChartCase& c, const std::vector<double>& values, const TempFolder& folder)
{
    // The jobs hand Excel the template path in quotes when it holds a space.
    const fs::path copy = folder.path() / c.templateName;
    fs::copy_file(Template(c.templateName), copy);
    auto session = std::make_shared<Session>();
    auto app = CreateExcelApplication(session);
    auto book = Method(Get(app, x::ApplicationWorkbooks), x::WorkbooksOpen, OpenArguments("\"" + copy.string() + "\""));
    auto sheet = FirstSheet(book);
    auto cells = Get(sheet, x::WorksheetCells);
    // Rows count from 1, so values[0] goes to A1 and the last value to the row equal to
    // values.size(). The same size ends the range below, so `values` must not be empty.
    for (std::uint32_t i = 0; i < values.size(); ++i)
        Put(cells, x::RangeItem, {Variant::UI4(i + 1), Variant::UI4(1), Variant::R8(values[i])});
    auto chartObject = Method(sheet, x::WorksheetChartObjects, {Variant::I4(1)});
    auto chart = Get(chartObject, x::ChartObjectChart);
    auto series = Method(chart, x::ChartSeriesCollection, {Variant::I4(1)});
    auto range = Get(sheet, x::WorksheetRange,
                     {Variant::String("A1"), Variant::String("A" + std::to_string(values.size()))});
    // The series gets the range object itself, so its formula has to be derived from the sheet and
    // the cells behind that object.
    Put(series, x::SeriesValues, {Variant::Object(range)});
    Method(chartObject, x::ChartObjectCopy);
    // The arguments are Excel's SaveChanges, Filename and RouteWorkbook. The clip is read after
    // the book is closed unsaved, so it must not depend on the open book.
    Call(book, x::WorkbookClose, office::InvokeKind::Method, {Variant::Bool(false), Variant::Missing(), Variant::Bool(false)});
    EXPECT_TRUE(session->clipboard.has_value());
    // EXPECT_TRUE does not stop the function, so value_or avoids reading an empty optional when
    // nothing was copied.
    return session->clipboard.value_or(ChartClip{});
}

TEST(ChartTemplates, CopyGivesASelfContainedChartWithFilledCaches)
{
    const ChartCase cases[] = {
        {"graph.tpl", 9000, "c:scatterChart", "c:yVal", "c:xVal",
         {"Изменение напряжения, %", "Время от начала записи, с"}},
        {"hist.tpl", 40, "c:barChart", "c:val", "c:cat", {"Ток гармоники, А", "Порядок гармоники"}},
        // A record shorter than the template's range, and a short workbook source.
        {"graph.tpl", 250, "c:scatterChart", "c:yVal", "c:xVal", {}},
        {"graph.tpl", 10, "c:scatterChart", "c:yVal", "c:xVal", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.templateName) + " " + std::to_string(c.points));
        TempFolder folder;
        std::vector<double> values;
        // Sums such as 1/3 for i = 0 have no short decimal form, so a cache written with too few
        // digits would not give the same double back.
        for (std::uint32_t i = 0; i < c.points; ++i)
            values.push_back(std::sin(i * 0.01) * 3 + 1.0 / (i + 3));
        const ChartClip clip = RunChartSteps(c, values, folder);
        EXPECT_EQ(clip.name, "Диаграмма 1");
        // An inch is 914400 EMU, so both sides must exceed roughly 2.8 cm.
        EXPECT_GT(clip.widthEmu, 1000000);
        EXPECT_GT(clip.heightEmu, 1000000);

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(clip.chartXml.c_str()));
        const pugi::xml_node ser = Descendant(doc, "c:ser");
        ASSERT_TRUE(Descendant(doc, c.plot));
        // The template's own range must give way to the cells just set: 250 points give
        // 'Лист1'!$A$1:$A$250.
        EXPECT_EQ(std::string(ser.child(c.values).child("c:numRef").child_value("c:f")),
                  "'Лист1'!$A$1:$A$" + std::to_string(c.points));
        const auto cached = CachedValues(ser.child(c.values).child("c:numRef").child("c:numCache"));
        ASSERT_EQ(cached.size(), values.size());
        // Comparing bits is stricter than ==, which takes 0.0 and -0.0 for equal. ASSERT stops at
        // the first difference instead of reporting thousands.
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(cached[i]), std::bit_cast<std::uint64_t>(values[i])) << i;

        // Categories or x values ahead of the values as the schema orders them: the orders 2..40 from the
        // sheet's column B (hist.tpl), the seconds the section writes into column B (graph.tpl).
        pugi::xml_node cat = ser.child(c.against);
        // The sibling must follow directly, so an element between the two would fail as well.
        EXPECT_EQ(cat.next_sibling(), ser.child(c.values));
        if (std::string(c.templateName) == "hist.tpl") {
            const auto categories = CachedValues(cat.child("c:numRef").child("c:numCache"));
            // 39 orders stand against 40 values: the category cache keeps its own length and is
            // not stretched to that of the values.
            ASSERT_EQ(categories.size(), 39u);
            for (std::size_t i = 0; i < categories.size(); ++i)
                ASSERT_EQ(categories[i], static_cast<double>(i + 2));
        } else {
            // Setting the values leaves the x range alone, so it still ends at row 9000 when the
            // series has 250 or 10 points.
            EXPECT_EQ(std::string(cat.child("c:numRef").child_value("c:f")), "'Лист1'!$B$1:$B$9000");
        }

        // Each of these points to something outside the chart's XML: theme colours, a linked
        // workbook, a relationship id or a drawing part. A copy that stands alone cannot resolve
        // them.
        for (const char* forbidden : {"schemeClr", "externalData", "r:id=", "userShapes"})
            EXPECT_EQ(clip.chartXml.find(forbidden), std::string::npos) << forbidden;
        EXPECT_NE(clip.chartXml.find("srgbClr"), std::string::npos);
        for (const char* title : c.titles)
            EXPECT_NE(clip.chartXml.find(title), std::string::npos) << title;
    }
}

TEST(ChartTemplates, ScatterSeriesTakesItsValuesAsYAndKeepsTheXValuesOfItsTemplate)
{
    // An edited template: x values from column B, no y values yet, a trend line before where they go.
    const std::string xml =
        "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
        "<c:chart><c:plotArea>"
        "<c:scatterChart><c:scatterStyle val=\"lineMarker\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>"
        "<c:trendline><c:trendlineType val=\"linear\"/></c:trendline>"
        "<c:xVal><c:numRef><c:f>'Данные'!$B$1:$B$3</c:f></c:numRef></c:xVal><c:smooth val=\"0\"/></c:ser>"
        "<c:axId val=\"1\"/><c:axId val=\"2\"/></c:scatterChart></c:plotArea></c:chart></c:chartSpace>";
    Workbook book;
    Worksheet& sheet = book.AddSheet("Данные");
    for (std::uint32_t r = 1; r <= 3; ++r) {
        // Column A holds 1.5, 3, 4.5 and column B holds 100, 200, 300, so a mix-up of x and y
        // shows in the numbers.
        sheet.SetNumber(r, 1, r * 1.5);
        sheet.SetNumber(r, 2, r * 100.0);
    }
    ChartPart chart(xml, "chart1.xml");
    // The numbers are first row, first column, last row and last column: 1, 1, 3, 1 is $A$1:$A$3.
    chart.SetSeriesValues(0, CellBlock{"Данные", 1, 1, 3, 1}, book);
    EXPECT_EQ(chart.SeriesValuesFormula(0), "'Данные'!$A$1:$A$3");

    pugi::xml_document copy;
    ASSERT_TRUE(copy.load_string(chart.StandaloneXml(book).c_str()));
    const pugi::xml_node ser = Descendant(copy, "c:ser");
    std::vector<std::string> order;
    for (pugi::xml_node child : ser.children())
        order.emplace_back(child.name());
    // The new c:yVal must land right after c:xVal and ahead of c:smooth; appending it at the end
    // would break the sequence that the schema fixes.
    EXPECT_EQ(order,
              (std::vector<std::string>{"c:idx", "c:order", "c:trendline", "c:xVal", "c:yVal", "c:smooth"}));
    // c:val and c:cat belong to bar and line series; a scatter series has c:yVal and c:xVal in
    // their place.
    EXPECT_FALSE(ser.child("c:val"));
    EXPECT_FALSE(ser.child("c:cat"));
    EXPECT_EQ(CachedValues(ser.child("c:yVal").child("c:numRef").child("c:numCache")),
              (std::vector<double>{1.5, 3, 4.5}));
    // The XML above gives the x values as a formula with no cache, so these numbers must have been
    // read from column B of the book.
    EXPECT_EQ(CachedValues(ser.child("c:xVal").child("c:numRef").child("c:numCache")),
              (std::vector<double>{100, 200, 300}));
}

TEST(ChartTemplates, CopyTakesTheCellsAsTheyAreWhenItIsMade)
{
    // Cells written after Series.Values reach the copy's cache, down to the sign of a zero.
    const std::string xml =
        "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
        "<c:chart><c:plotArea><c:barChart><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/></c:ser>"
        "</c:barChart></c:plotArea></c:chart></c:chartSpace>";
    Workbook book;
    Worksheet& sheet = book.AddSheet("Данные");
    for (std::uint32_t r = 1; r <= 3; ++r)
        sheet.SetNumber(r, 1, 0.0);
    ChartPart chart(xml, "chart1.xml");
    chart.SetSeriesValues(0, CellBlock{"Данные", 1, 1, 3, 1}, book);
    // Taking a copy here as well shows that an earlier copy does not freeze the points for the
    // next one.
    const std::string before = chart.StandaloneXml(book);
    EXPECT_NE(before.find("<c:v>0</c:v>"), std::string::npos);
    sheet.SetNumber(2, 1, -0.0);
    sheet.SetNumber(3, 1, 7.25);

    pugi::xml_document copy;
    ASSERT_TRUE(copy.load_string(chart.StandaloneXml(book).c_str()));
    const pugi::xml_node cache = Descendant(copy, "c:numCache");
    // == cannot tell -0.0 from 0, so this line checks the numbers and the next one the sign, in
    // the text of the point. Its idx is 1 because points count from 0 while rows count from 1.
    EXPECT_EQ(CachedValues(cache), (std::vector<double>{0, 0, 7.25}));
    EXPECT_EQ(std::string(cache.find_child_by_attribute("c:pt", "idx", "1").child_value("c:v")), "-0");
}

TEST(ChartTemplates, SeriesValuesReachTheWrittenPartAndACopyThatCannotReadTheCells)
{
    // With and without a series title in a CDATA section that spells the markup the points wait behind.
    for (const std::string title : {"", "<c:tx><c:v><![CDATA[<?pelmatic-points 0?>]]></c:v></c:tx>"}) {
        SCOPED_TRACE(title);
        const std::string xml =
            "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
            "<c:chart><c:plotArea><c:barChart><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>" + title +
            "</c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>";
        Workbook book;
        Worksheet& sheet = book.AddSheet("Данные");
        for (std::uint32_t r = 1; r <= 3; ++r)
            sheet.SetNumber(r, 1, r * 1.5);
        ChartPart chart(xml, "chart1.xml");
        chart.SetSeriesValues(0, CellBlock{"Данные", 1, 1, 3, 1}, book);

        // Xml() takes no workbook, so the points must already be in the chart from
        // SetSeriesValues.
        const std::string written = chart.Xml();
        pugi::xml_document part;
        ASSERT_TRUE(part.load_string(written.c_str()));
        EXPECT_EQ(CachedValues(Descendant(part, "c:numCache")), (std::vector<double>{1.5, 3, 4.5}));
        if (!title.empty())
            EXPECT_EQ(std::string(Descendant(part, "c:tx").child_value("c:v")), "<?pelmatic-points 0?>");
        // Parsing the written part and writing it again must give the same text, title section
        // included; otherwise a chart would change each time it is opened and saved.
        EXPECT_EQ(ChartPart(written, "again.xml").Xml(), written);

        // A workbook without the sheet: the copy keeps the cache the series has.
        Workbook other;
        // `other` has no sheet "Данные", so the formula leads nowhere and the cells cannot be
        // read.
        pugi::xml_document copy;
        ASSERT_TRUE(copy.load_string(chart.StandaloneXml(other).c_str()));
        const pugi::xml_node ser = Descendant(copy, "c:ser");
        EXPECT_EQ(CachedValues(ser.child("c:val").child("c:numRef").child("c:numCache")),
                  (std::vector<double>{1.5, 3, 4.5}));
        // The series has no categories of its own, so the copy numbers the points from 1 and holds
        // them as literals, with no formula behind them.
        EXPECT_EQ(CachedValues(ser.child("c:cat").child("c:numLit")), (std::vector<double>{1, 2, 3}));
    }
}

TEST(ChartTemplates, CopyKeepsATextSectionThatSpellsTheMarkupOfItsPoints)
{
    // The copy writes its points as text in place of processing instructions; a series title in a
    // CDATA section that spells one must neither take the points nor lose its text.
    const std::string title = "<?pelmatic-points 0?><?pelmatic-points 1?>";
    // The series has neither x nor y values, so the copy has to add two lists of points, and the
    // title spells two instructions.
    const std::string xml =
        "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
        "<c:chart><c:plotArea><c:scatterChart><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/>"
        "<c:tx><c:v><![CDATA[" + title + "]]></c:v></c:tx><c:smooth val=\"0\"/></c:ser>"
        "</c:scatterChart></c:plotArea></c:chart></c:chartSpace>";
    Workbook book;
    Worksheet& sheet = book.AddSheet("Данные");
    for (std::uint32_t r = 1; r <= 3; ++r)
        sheet.SetNumber(r, 1, r * 1.5);
    ChartPart chart(xml, "chart1.xml");
    chart.SetSeriesValues(0, CellBlock{"Данные", 1, 1, 3, 1}, book);

    pugi::xml_document copy;
    ASSERT_TRUE(copy.load_string(chart.StandaloneXml(book).c_str()));
    const pugi::xml_node ser = Descendant(copy, "c:ser");
    EXPECT_EQ(std::string(ser.child("c:tx").child_value("c:v")), title);
    EXPECT_EQ(CachedValues(ser.child("c:yVal").child("c:numRef").child("c:numCache")),
              (std::vector<double>{1.5, 3, 4.5}));
    // With no x values in the source, the copy counts the points 1, 2, 3 as literals, as it does
    // for the categories of a bar chart.
    EXPECT_EQ(CachedValues(ser.child("c:xVal").child("c:numLit")), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ser.child("c:xVal").next_sibling(), ser.child("c:yVal"));
}

TEST(ChartTemplates, SchemeColoursAndExternalDataOfAnEditedTemplateAreResolvedInTheCopy)
{
    Package tpl = Package::Open(Template("hist.tpl"));
    std::string chart = tpl.Read("xl/charts/chart1.xml");
    const std::string bar = "<a:srgbClr val=\"2E6BB8\"/>";
    // If the template no longer holds this colour, find gives npos and replace throws
    // std::out_of_range, so the test cannot pass on an unedited chart.
    chart.replace(chart.find(bar), bar.size(), "<a:schemeClr val=\"accent2\"><a:lumMod val=\"75000\"/></a:schemeClr>");
    // 15 is the length of the closing tag, which the replacement puts back after the new element.
    chart.replace(chart.find("</c:chartSpace>"), 15, "<c:externalData r:id=\"rId9\"><c:autoUpdate val=\"0\"/></c:externalData></c:chartSpace>");
    tpl.Write("xl/charts/chart1.xml", chart);
    TempFolder folder;
    tpl.Save(folder.path() / "edited.xlsx");
    auto book = ReadWorkbookFile(folder.path() / "edited.xlsx");
    const std::string copy = book->Sheets()[0]->Charts().at(0).chart->StandaloneXml(*book);
    EXPECT_EQ(copy.find("schemeClr"), std::string::npos);
    // The scheme colour accent2 becomes a plain RGB value, while the lumMod inside it is carried
    // over unchanged and not worked into the number.
    EXPECT_NE(copy.find("<a:srgbClr val=\"ED7D31\"><a:lumMod val=\"75000\"/></a:srgbClr>"), std::string::npos);
    EXPECT_EQ(copy.find("externalData"), std::string::npos);
}

TEST(ChartTemplates, AChartOutsideThePackageIsNamedWithTheFileWhenAskedFor)
{
    Package tpl = Package::Open(Template("hist.tpl"));
    std::string rels = tpl.Read("xl/drawings/_rels/drawing1.xml.rels");
    // The target is relative to xl/drawings: two steps up reach the root of the package and the
    // third leaves it. 20 is the length of the old target.
    rels.replace(rels.find("../charts/chart1.xml"), 20, "../../../chart1.xml");
    tpl.Write("xl/drawings/_rels/drawing1.xml.rels", rels);
    TempFolder folder;
    const fs::path file = folder.path() / "чужая.tpl";
    tpl.Save(file);
    auto app = CreateExcelApplication(std::make_shared<Session>());
    // Opening must succeed in spite of the broken link, since it happens outside the try block.
    // The error is due when the chart is asked for.
    auto sheet = FirstSheet(Method(Get(app, x::ApplicationWorkbooks), x::WorkbooksOpen, OpenArguments(file.string())));
    try {
        Method(sheet, x::WorksheetChartObjects, {Variant::I4(1)});
        FAIL() << "a chart was found";
    } catch (const office::AutomationError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("нет диаграммы с номером 1"), std::string::npos) << text;
        // The message must give the file, the relationship, the part that holds it and the target,
        // so that a user can find the broken link.
        EXPECT_NE(text.find(file.string() + ": связь rId1 части xl/drawings/drawing1.xml указывает на часть chart1.xml"),
                  std::string::npos)
            << text;
    }
}

TEST(ChartTemplates, WritingAnOpenedTemplateKeepsEveryPartItDoesNotChange)
{
    TempFolder folder;
    const Package original = Package::Open(Template("graph.tpl"));
    auto book = ReadWorkbookFile(Template("graph.tpl"));
    book->Sheets()[0]->SetNumber(1, 1, 2.5);
    // A block of one cell; its formula is expected as $A$1 with no colon, as checked at the end.
    book->Sheets()[0]->Charts().at(0).chart->SetSeriesValues(0, CellBlock{"Лист1", 1, 1, 1, 1}, *book);
    const Package written = WriteXlsx(*book);
    EXPECT_EQ(written.PartNames(), original.PartNames());
    for (const auto& name : original.PartNames()) {
        // These two parts hold the edited cell and the edited series, so they may differ. All
        // other parts must come through byte for byte.
        if (name == "xl/worksheets/sheet1.xml" || name == "xl/charts/chart1.xml")
            continue;
        EXPECT_EQ(written.Read(name), original.Read(name)) << name;
    }
    // The sheet part is written anew, and without this element the chart would remain in the
    // package with no sheet showing it.
    EXPECT_NE(written.Read("xl/worksheets/sheet1.xml").find("<drawing r:id=\"rId1\"/>"), std::string::npos);
    // The lambda runs at once: it saves the package and returns the path, so the file exists
    // before it is read.
    auto back = ReadWorkbookFile([&] {
        const fs::path p = folder.path() / "back.xlsx";
        written.Save(p);
        return p;
    }());
    EXPECT_EQ(back->Sheets()[0]->Find(1, 1)->number, 2.5);
    EXPECT_EQ(back->Sheets()[0]->Charts().at(0).chart->SeriesValuesFormula(0), "'Лист1'!$A$1");
}

TEST(ChartTemplates, SeriesValuesRejectsWhatIsNoRangeOfTheWorkbook)
{
    TempFolder folder;
    auto session = std::make_shared<Session>();
    auto app = CreateExcelApplication(session);
    auto books = Get(app, x::ApplicationWorkbooks);
    auto tpl = Method(books, x::WorkbooksOpen, OpenArguments(Template("hist.tpl").string()));
    auto sheet = FirstSheet(tpl);
    auto series = Method(Get(Method(sheet, x::WorksheetChartObjects, {Variant::I4(1)}), x::ChartObjectChart),
                         x::ChartSeriesCollection, {Variant::I4(1)});
    // The cells of a second, new workbook: a valid range object, but not one of the book that owns
    // the chart.
    auto other = Get(FirstSheet(Method(books, x::WorkbooksAdd, {Variant::Missing()})), x::WorksheetCells);
    // In order: a range of another book, a plain number, a formula that names a sheet the book
    // lacks, and all cells of the sheet.
    const std::vector<Variant> bad = {Variant::Object(other), Variant::R8(1), Variant::String("=Нет!A1:A3"),
                                      Variant::Object(Get(sheet, x::WorksheetCells))}; // far too many points
    for (const auto& v : bad)
        EXPECT_THROW(Put(series, x::SeriesValues, {v}), office::AutomationError);
    // A series number that the chart does not have is refused as well.
    EXPECT_THROW(Method(Get(Method(sheet, x::WorksheetChartObjects, {Variant::I4(1)}), x::ChartObjectChart),
                        x::ChartSeriesCollection, {Variant::I4(3)}),
                 office::AutomationError);
    // A formula given as text is accepted when its sheet exists. It comes after the refusals, so
    // they must leave the series usable.
    Put(series, x::SeriesValues, {Variant::String("='Лист1'!$A$1:$A$3")});
}

TEST(ChartTemplates, AxesScaleIsFixedOnTheAxisExcelNames)
{
    // graph.tpl: the x axis of its XY chart (the category axis in Excel's terms) takes both ends, the
    // copy carries them; hist.tpl's axis of categories takes none; no such axis or type is refused.
    TempFolder folder;
    auto session = std::make_shared<Session>();
    auto app = CreateExcelApplication(session);
    auto books = Get(app, x::ApplicationWorkbooks);
    // Each call opens the template again, so two calls do not stand for one and the same chart
    // object.
    const auto objectOf = [&](const char* name) {
        return Method(FirstSheet(Method(books, x::WorkbooksOpen, OpenArguments(Template(name).string()))),
                      x::WorksheetChartObjects, {Variant::I4(1)});
    };
    const auto chartOf = [&](const char* name) { return Get(objectOf(name), x::ChartObjectChart); };
    // Kept in a variable because the copy below must be made from the very chart whose axes were
    // set.
    auto graphObject = objectOf("graph.tpl");
    auto graph = Get(graphObject, x::ChartObjectChart);
    auto time = Method(graph, x::ChartAxes, {Variant::I4(x::XlCategory), Variant::I4(x::XlPrimary)});
    Put(time, x::AxisMaximumScale, {Variant::R8(179.98)});
    Put(time, x::AxisMinimumScale, {Variant::I4(0)});
    Put(time, x::AxisMaximumScale, {Variant::R8(180)}); // the last put wins
    // Text that is no number and NaN are refused. The maximum must still be 180 afterwards, which
    // the copy shows.
    for (const Variant& bad : {Variant::String("x"), Variant::R8(std::nan(""))})
        EXPECT_THROW(Put(time, x::AxisMaximumScale, {bad}), office::AutomationError);
    // The pairs are axis type and group: a series axis, which an XY chart lacks, then a secondary
    // group that this chart does not have, then a type that does not exist.
    for (const auto& [type, group] : {std::pair{3, 1}, std::pair{1, 2}, std::pair{0, 1}})
        EXPECT_THROW(Method(graph, x::ChartAxes, {Variant::I4(type), Variant::I4(group)}), office::AutomationError);
    // The type may not be left out, whereas the call for hist.tpl below leaves out just the group
    // and succeeds.
    EXPECT_THROW(Method(graph, x::ChartAxes, {Variant::Missing(), Variant::Missing()}), office::AutomationError);
    Method(graphObject, x::ChartObjectCopy);
    ASSERT_TRUE(session->clipboard.has_value());
    pugi::xml_document copy;
    ASSERT_TRUE(copy.load_string(session->clipboard->chartXml.c_str()));
    for (pugi::xml_node axis : Descendant(copy, "c:plotArea").children("c:valAx")) {
        const pugi::xml_node scaling = axis.child("c:scaling");
        // Both axes of an XY chart are c:valAx, so the element name cannot tell them apart; the
        // horizontal one is the one placed at the bottom.
        if (std::string_view(axis.child("c:axPos").attribute("val").value()) == "b") {
            // The schema orders c:orientation, c:max, c:min, whichever end was set first.
            EXPECT_EQ(std::string(scaling.child("c:orientation").next_sibling().name()), "c:max");
            EXPECT_EQ(scaling.child("c:max").attribute("val").as_double(), 180.0);
            EXPECT_EQ(std::string(scaling.child("c:max").next_sibling().name()), "c:min");
            EXPECT_EQ(std::string(scaling.child("c:min").attribute("val").value()), "0");
        } else {
            EXPECT_FALSE(scaling.child("c:max") || scaling.child("c:min")) << "the deviation axis keeps its own";
        }
    }
    auto hist = chartOf("hist.tpl");
    auto orders = Method(hist, x::ChartAxes, {Variant::I4(x::XlCategory), Variant::Missing()});
    // Categories are positions and not numbers, so a maximum has no meaning there. The value axis
    // of the same chart takes its minimum below.
    EXPECT_THROW(Put(orders, x::AxisMaximumScale, {Variant::R8(40)}), office::AutomationError);
    Put(Method(hist, x::ChartAxes, {Variant::I4(x::XlValue), Variant::I4(x::XlPrimary)}), x::AxisMinimumScale,
        {Variant::R8(0)});
}

TEST(ChartTemplates, AxisScaleStandsWhereTheSchemaOrdersIt)
{
    // A line chart on the primary axes and an XY chart on secondary ones; scalings with and without
    // a logarithmic base and an orientation.
    const std::string xml =
        "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea>"
        "<c:lineChart><c:axId val=\"1\"/><c:axId val=\"2\"/></c:lineChart>"
        "<c:scatterChart><c:axId val=\"3\"/><c:axId val=\"4\"/></c:scatterChart>"
        "<c:catAx><c:axId val=\"1\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling></c:catAx>"
        "<c:valAx><c:axId val=\"2\"/><c:scaling><c:logBase val=\"10\"/><c:orientation val=\"minMax\"/>"
        "<c:extLst/></c:scaling></c:valAx>"
        "<c:valAx><c:axId val=\"4\"/><c:scaling/></c:valAx>"
        "<c:valAx><c:axId val=\"3\"/><c:delete val=\"0\"/></c:valAx>"
        "</c:plotArea></c:chart></c:chartSpace>";
    // HasAxis takes type and group; SetAxisScale adds true for the maximum or false for the
    // minimum, and the value. It returns false when it sets nothing.
    ChartPart chart(xml, "chart1.xml");
    EXPECT_TRUE(chart.HasAxis(1, 1));
    EXPECT_FALSE(chart.SetAxisScale(1, 1, true, 5)) << "an axis of categories";
    // The minimum is set before the maximum on purpose of the check: the written order must still
    // be c:max, then c:min.
    EXPECT_TRUE(chart.SetAxisScale(2, 1, false, -2.5));
    EXPECT_TRUE(chart.SetAxisScale(2, 1, true, 1e6));
    // Type 1 in group 2 is the axis with id 3, the first c:axId of the scatter chart, although the
    // axis with id 4 stands earlier in the plot area. The order of ids in the chart decides, not
    // that of the axes.
    EXPECT_TRUE(chart.SetAxisScale(1, 2, true, 180));
    EXPECT_TRUE(chart.SetAxisScale(1, 2, false, 0));
    EXPECT_TRUE(chart.SetAxisScale(2, 2, false, 0.125));
    // Infinity is refused and leaves no trace: axis 4 shows just its minimum below.
    EXPECT_FALSE(chart.SetAxisScale(2, 2, true, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(chart.HasAxis(3, 1));

    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(chart.Xml().c_str()));
    // Joins the children of an axis's c:scaling as "name=value " in document order, so one string
    // checks order and values together. A chart element whose first c:axId matches adds nothing,
    // as it has no c:scaling.
    const auto scalingOf = [&](const char* id) {
        std::string text;
        for (pugi::xml_node axis : Descendant(doc, "c:plotArea").children())
            if (std::string_view(axis.child("c:axId").attribute("val").value()) == id)
                for (pugi::xml_node child : axis.child("c:scaling").children())
                    text += std::string(child.name()) + "=" + child.attribute("val").value() + " ";
        return text;
    };
    EXPECT_EQ(scalingOf("1"), "c:orientation=minMax ");
    // Both limits go in after the orientation and ahead of c:extLst, which has no val and so shows
    // nothing after its equals sign.
    EXPECT_EQ(scalingOf("2"), "c:logBase=10 c:orientation=minMax c:max=1e+06 c:min=-2.5 c:extLst= ");
    EXPECT_EQ(scalingOf("3"), "c:max=180 c:min=0 ");
    EXPECT_EQ(scalingOf("4"), "c:min=0.125 ");
    // Axis 3 came without c:scaling, so one had to be created, and its place is ahead of c:delete.
    EXPECT_EQ(std::string(Descendant(doc, "c:delete").previous_sibling().name()), "c:scaling");
}

} // namespace
} // namespace pelmatic::ooxml::testing
