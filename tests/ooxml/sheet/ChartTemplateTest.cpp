#include "SheetTestSupport.h"

#include "ooxml/package/Package.h"
#include "ooxml/sheet/ChartPart.h"
#include "ooxml/sheet/WorkbookFile.h"
#include "ooxml/sheet/XlsxFile.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <bit>
#include <cmath>
#include <charconv>

namespace pelmatic::ooxml::testing {
namespace {

using office::Variant;
namespace x = office::excel;

fs::path Template(const char* name)
{
    return fs::path(PELMATIC_TEMPLATES_DIR) / name;
}

pugi::xml_node Descendant(pugi::xml_node node, const char* name)
{
    return node.find_node([&](pugi::xml_node n) { return std::string_view(n.name()) == name; });
}

std::vector<double> CachedValues(pugi::xml_node cache)
{
    std::vector<double> values(cache.child("c:ptCount").attribute("val").as_ullong(), -1);
    for (pugi::xml_node pt : cache.children("c:pt")) {
        const std::string v = pt.child_value("c:v");
        double d = 0;
        std::from_chars(v.data(), v.data() + v.size(), d);
        values.at(pt.attribute("idx").as_ullong()) = d;
    }
    return values;
}

struct ChartCase {
    const char* templateName;
    std::uint32_t points;
    const char* plot;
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
    for (std::uint32_t i = 0; i < values.size(); ++i)
        Put(cells, x::RangeItem, {Variant::UI4(i + 1), Variant::UI4(1), Variant::R8(values[i])});
    auto chartObject = Method(sheet, x::WorksheetChartObjects, {Variant::I4(1)});
    auto chart = Get(chartObject, x::ChartObjectChart);
    auto series = Method(chart, x::ChartSeriesCollection, {Variant::I4(1)});
    auto range = Get(sheet, x::WorksheetRange,
                     {Variant::String("A1"), Variant::String("A" + std::to_string(values.size()))});
    Put(series, x::SeriesValues, {Variant::Object(range)});
    Method(chartObject, x::ChartObjectCopy);
    Call(book, x::WorkbookClose, office::InvokeKind::Method, {Variant::Bool(false), Variant::Missing(), Variant::Bool(false)});
    EXPECT_TRUE(session->clipboard.has_value());
    return session->clipboard.value_or(ChartClip{});
}

TEST(ChartTemplates, CopyGivesASelfContainedChartWithFilledCaches)
{
    const ChartCase cases[] = {
        {"graph.tpl", 9000, "c:lineChart", {"Отклонение напряжения, %", "Номер отсчёта"}},
        {"hist.tpl", 40, "c:barChart", {"Ток гармоники, А", "Порядок гармоники"}},
        {"graph.tpl", 250, "c:lineChart", {}}, // a record shorter than the template's range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.templateName) + " " + std::to_string(c.points));
        TempFolder folder;
        std::vector<double> values;
        for (std::uint32_t i = 0; i < c.points; ++i)
            values.push_back(std::sin(i * 0.01) * 3 + 1.0 / (i + 3));
        const ChartClip clip = RunChartSteps(c, values, folder);
        EXPECT_EQ(clip.name, "Диаграмма 1");
        EXPECT_GT(clip.widthEmu, 1000000);
        EXPECT_GT(clip.heightEmu, 1000000);

        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(clip.chartXml.c_str()));
        const pugi::xml_node ser = Descendant(doc, "c:ser");
        ASSERT_TRUE(Descendant(doc, c.plot));
        EXPECT_EQ(std::string(ser.child("c:val").child("c:numRef").child_value("c:f")),
                  "'Лист1'!$A$1:$A$" + std::to_string(c.points));
        const auto cached = CachedValues(ser.child("c:val").child("c:numRef").child("c:numCache"));
        ASSERT_EQ(cached.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(cached[i]), std::bit_cast<std::uint64_t>(values[i])) << i;

        // Categories: 1..N, from the sheet's column B (hist.tpl) or made up for the copy (graph.tpl).
        pugi::xml_node cat = ser.child("c:cat");
        pugi::xml_node catCache = cat.child("c:numRef") ? cat.child("c:numRef").child("c:numCache") : cat.child("c:numLit");
        const auto categories = CachedValues(catCache);
        if (std::string(c.templateName) == "hist.tpl") {
            ASSERT_EQ(categories.size(), 40u);
        } else {
            ASSERT_EQ(categories.size(), values.size());
        }
        for (std::size_t i = 0; i < categories.size(); ++i)
            ASSERT_EQ(categories[i], static_cast<double>(i + 1));

        for (const char* forbidden : {"schemeClr", "externalData", "r:id=", "userShapes"})
            EXPECT_EQ(clip.chartXml.find(forbidden), std::string::npos) << forbidden;
        EXPECT_NE(clip.chartXml.find("srgbClr"), std::string::npos);
        for (const char* title : c.titles)
            EXPECT_NE(clip.chartXml.find(title), std::string::npos) << title;
    }
}

TEST(ChartTemplates, SchemeColoursAndExternalDataOfAnEditedTemplateAreResolvedInTheCopy)
{
    Package tpl = Package::Open(Template("hist.tpl"));
    std::string chart = tpl.Read("xl/charts/chart1.xml");
    const std::string bar = "<a:srgbClr val=\"2E6BB8\"/>";
    chart.replace(chart.find(bar), bar.size(), "<a:schemeClr val=\"accent2\"><a:lumMod val=\"75000\"/></a:schemeClr>");
    chart.replace(chart.find("</c:chartSpace>"), 15, "<c:externalData r:id=\"rId9\"><c:autoUpdate val=\"0\"/></c:externalData></c:chartSpace>");
    tpl.Write("xl/charts/chart1.xml", chart);
    TempFolder folder;
    tpl.Save(folder.path() / "edited.xlsx");
    auto book = ReadWorkbookFile(folder.path() / "edited.xlsx");
    const std::string copy = book->Sheets()[0]->Charts().at(0).chart->StandaloneXml(*book);
    EXPECT_EQ(copy.find("schemeClr"), std::string::npos);
    EXPECT_NE(copy.find("<a:srgbClr val=\"ED7D31\"><a:lumMod val=\"75000\"/></a:srgbClr>"), std::string::npos);
    EXPECT_EQ(copy.find("externalData"), std::string::npos);
}

TEST(ChartTemplates, WritingAnOpenedTemplateKeepsEveryPartItDoesNotChange)
{
    TempFolder folder;
    const Package original = Package::Open(Template("graph.tpl"));
    auto book = ReadWorkbookFile(Template("graph.tpl"));
    book->Sheets()[0]->SetNumber(1, 1, 2.5);
    book->Sheets()[0]->Charts().at(0).chart->SetSeriesValues(0, CellBlock{"Лист1", 1, 1, 1, 1}, *book);
    const Package written = WriteXlsx(*book);
    EXPECT_EQ(written.PartNames(), original.PartNames());
    for (const auto& name : original.PartNames()) {
        if (name == "xl/worksheets/sheet1.xml" || name == "xl/charts/chart1.xml")
            continue;
        EXPECT_EQ(written.Read(name), original.Read(name)) << name;
    }
    EXPECT_NE(written.Read("xl/worksheets/sheet1.xml").find("<drawing r:id=\"rId1\"/>"), std::string::npos);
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
    auto other = Get(FirstSheet(Method(books, x::WorkbooksAdd, {Variant::Missing()})), x::WorksheetCells);
    const std::vector<Variant> bad = {Variant::Object(other), Variant::R8(1), Variant::String("=Нет!A1:A3"),
                                      Variant::Object(Get(sheet, x::WorksheetCells))}; // far too many points
    for (const auto& v : bad)
        EXPECT_THROW(Put(series, x::SeriesValues, {v}), office::AutomationError);
    EXPECT_THROW(Method(Get(Method(sheet, x::WorksheetChartObjects, {Variant::I4(1)}), x::ChartObjectChart),
                        x::ChartSeriesCollection, {Variant::I4(2)}),
                 office::AutomationError);
    Put(series, x::SeriesValues, {Variant::String("='Лист1'!$A$1:$A$3")});
}

} // namespace
} // namespace pelmatic::ooxml::testing
