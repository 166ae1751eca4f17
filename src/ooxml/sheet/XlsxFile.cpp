/*
 * Converts between a SpreadsheetML package and a Workbook. ReadXlsx follows relationships from the
 * package root to the workbook part, and from there to strings, styles, sheets and charts, then
 * stores the package in the book. WriteXlsx depends on that stored package: with one,
 * WriteFromSource replaces the cell data and charts inside a copy of it; without one,
 * WriteXlsxCells builds a new package from the cells alone. SourcePart of a sheet and partName of
 * a chart, set while reading, tell the writer which parts to replace.
 */
#include "ooxml/sheet/XlsxFile.h"

#include "ooxml/package/ContentTypes.h"
#include "ooxml/package/Xml.h"
#include "ooxml/package/Relationships.h"
#include "ooxml/sheet/ChartPart.h"
#include "ooxml/sheet/Drawing.h"
#include "ooxml/sheet/SharedStrings.h"
#include "ooxml/sheet/SheetPart.h"
#include "ooxml/sheet/Styles.h"
#include "ooxml/sheet/WorkbookPart.h"

namespace pelmatic::ooxml {
namespace {

constexpr const char* SheetMain = "application/vnd.openxmlformats-officedocument.spreadsheetml";

std::string Type(const char* tail)
{
    return std::string(SheetMain) + tail;
}

// Follows the chain from sheet to drawing to chart. Each target is resolved against the part that
// owns the relationship: the drawing against the sheet part, a chart against the drawing part.
void ReadCharts(const Package& package, const std::string& origin, const std::string& sheetPart,
                const Relationships& sheetRels, const std::string& drawingId, Worksheet& sheet)
{
    const Relationship* rel = sheetRels.Find(drawingId);
    if (!rel || rel->external)
        return;
    const std::string drawingPart = Relationships::Resolve(sheetPart, rel->target);
    // A missing part is noted on the sheet instead of thrown, so the cells and the other charts
    // remain usable.
    auto missing = [&](const std::string& from, const std::string& id, const std::string& part) {
        sheet.ChartProblems().push_back(origin + ": связь " + id + " части " + from + " указывает на часть " + part +
                                        ", которой в пакете нет");
    };
    if (!package.Has(drawingPart)) {
        missing(sheetPart, drawingId, drawingPart);
        return;
    }
    const auto frames = Drawing::ParseCharts(package.Read(drawingPart), origin + ": " + drawingPart);
    const std::string drawingRelsPart = Relationships::PartFor(drawingPart);
    // Without the drawing's relationships no frame's id can be turned into a chart part.
    if (!package.Has(drawingRelsPart))
        return;
    const Relationships drawingRels = Relationships::Parse(package.Read(drawingRelsPart), origin + ": " + drawingRelsPart);
    for (const auto& frame : frames) {
        const Relationship* chartRel = drawingRels.Find(frame.chartRelationshipId);
        if (!chartRel || chartRel->external)
            continue;
        const std::string chartPart = Relationships::Resolve(drawingPart, chartRel->target);
        if (!package.Has(chartPart)) {
            missing(drawingPart, frame.chartRelationshipId, chartPart);
            continue;
        }
        ChartObject object;
        object.chart = std::make_shared<ChartPart>(package.Read(chartPart), origin + ": " + chartPart);
        // An unnamed frame keeps the default name from ChartObject.
        if (!frame.name.empty())
            object.name = frame.name;
        object.widthEmu = frame.widthEmu;
        object.heightEmu = frame.heightEmu;
        // WriteFromSource writes the chart back to this part.
        object.partName = chartPart;
        sheet.Charts().push_back(std::move(object));
    }
}

} // namespace

namespace {

/// Replaces the sheetData element of a worksheet part, keeping the rest of the part as it was.
std::string ReplaceSheetData(const std::string& xml, const std::string& sheetData, const std::string& origin)
{
    // The part is searched as text and not parsed and saved again, so everything outside sheetData
    // stays byte for byte the same.
    std::size_t start = std::string::npos;
    for (std::size_t at = xml.find("<sheetData"); at != std::string::npos; at = xml.find("<sheetData", at + 1)) {
        // "<sheetData" is 10 characters long; the character after it tells the element from one
        // whose longer name merely starts the same way.
        const char next = at + 10 < xml.size() ? xml[at + 10] : '\0';
        if (next == '>' || next == '/' || next == ' ') {
            start = at;
            break;
        }
    }
    if (start == std::string::npos)
        throw PackageError(origin + ": в листе нет элемента sheetData");
    const std::size_t tagEnd = xml.find('>', start);
    if (tagEnd == std::string::npos)
        throw PackageError(origin + ": неверный элемент sheetData");
    std::size_t end = tagEnd + 1;
    // A self-closing "<sheetData/>" ends at its own '>'. Otherwise the element runs through
    // "</sheetData>", whose 12 characters are added to the position found.
    if (xml[tagEnd - 1] != '/') {
        const std::size_t close = xml.find("</sheetData>", tagEnd);
        if (close == std::string::npos)
            throw PackageError(origin + ": элемент sheetData не закрыт");
        end = close + 12;
    }
    return xml.substr(0, start) + sheetData + xml.substr(end);
}

/// Drops the calculation chain (formulas the rewritten cells no longer hold would make Excel repair the
/// file) together with its relationship and content type; Excel rebuilds it.
void RemoveCalcChain(Package& package)
{
    const std::string part = "xl/calcChain.xml";
    if (!package.Has(part))
        return;
    package.Remove(part);
    const std::string relsPart = "xl/_rels/workbook.xml.rels";
    if (package.Has(relsPart)) {
        pugi::xml_document rels;
        LoadXml(rels, package.Read(relsPart), relsPart);
        // The next sibling is taken before the node may be removed, since a removed node can no
        // longer lead to it.
        for (pugi::xml_node r = rels.document_element().first_child(); r;) {
            pugi::xml_node next = r.next_sibling();
            // Comparing only the end matches a relative target "calcChain.xml" as well as an
            // absolute "/xl/calcChain.xml".
            if (std::string_view(r.attribute("Target").value()).ends_with("calcChain.xml"))
                rels.document_element().remove_child(r);
            r = next;
        }
        package.Write(relsPart, SaveXml(rels));
    }
    pugi::xml_document types;
    LoadXml(types, package.Read("[Content_Types].xml"), "[Content_Types].xml");
    for (pugi::xml_node o = types.document_element().first_child(); o;) {
        pugi::xml_node next = o.next_sibling();
        // Part names in the content types start with a slash, while the package's own names here
        // do not: "/xl/calcChain.xml" against "xl/calcChain.xml".
        if (std::string_view(o.attribute("PartName").value()) == "/" + part)
            types.document_element().remove_child(o);
        o = next;
    }
    package.Write("[Content_Types].xml", SaveXml(types));
}

/// Writes a workbook read from a package: the cells of each sheet and each chart replaced, every
/// other part kept.
Package WriteFromSource(const Workbook& book)
{
    Package package = *book.Source();
    // SheetDataXml gets a null string table, so texts are written inline. The package's shared
    // strings part can then stay unchanged, with no indexes to keep in step.
    for (const auto& sheet : book.Sheets()) {
        if (sheet->SourcePart().empty() || !package.Has(sheet->SourcePart()))
            continue;
        package.Write(sheet->SourcePart(), ReplaceSheetData(package.Read(sheet->SourcePart()),
                                                            SheetPart::SheetDataXml(*sheet, nullptr),
                                                            sheet->SourcePart()));
        for (const auto& chart : sheet->Charts())
            if (!chart.partName.empty())
                package.Write(chart.partName, chart.chart->Xml());
    }
    RemoveCalcChain(package);
    return package;
}

} // namespace

Package WriteXlsx(const Workbook& book)
{
    return book.Source() ? WriteFromSource(book) : WriteXlsxCells(book);
}

// Builds the package from nothing. While parts are written, their relationships and content types
// are collected in `bookRels`, `rootRels` and `types`, which are turned into XML at the end, when
// they are complete.
Package WriteXlsxCells(const Workbook& book)
{
    Package package;
    ContentTypes types;
    Relationships rootRels;
    rootRels.Add(reltype::OfficeDocument, "xl/workbook.xml");
    types.AddOverride("xl/workbook.xml", Type(".sheet.main+xml"));

    Relationships bookRels;
    // One table serves all sheets. SheetPart::Xml fills it, so the shared strings part can be
    // written only after the loop.
    SharedStrings strings;
    std::vector<WorkbookPart::SheetEntry> entries;
    const auto& sheets = book.Sheets();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The name is relative to the workbook part's folder, as the relationship target needs it;
        // package and content type names add "xl/". The first sheet becomes
        // xl/worksheets/sheet1.xml.
        const std::string name = "worksheets/sheet" + std::to_string(i + 1) + ".xml";
        package.Write("xl/" + name, SheetPart::Xml(*sheets[i], strings));
        types.AddOverride("xl/" + name, Type(".worksheet+xml"));
        // The id returned by Add ties the sheet's entry in the workbook part to its relationship,
        // so both must come from the same step.
        entries.push_back({sheets[i]->Name(), bookRels.Add(reltype::Worksheet, name)});
    }
    bookRels.Add(reltype::Styles, "styles.xml");
    package.Write("xl/styles.xml", Styles::Xml());
    types.AddOverride("xl/styles.xml", Type(".styles+xml"));
    // A book without shared texts gets neither the part nor a relationship or content type that
    // would point to it.
    if (!strings.Empty()) {
        bookRels.Add(reltype::SharedStrings, "sharedStrings.xml");
        package.Write("xl/sharedStrings.xml", strings.Xml());
        types.AddOverride("xl/sharedStrings.xml", Type(".sharedStrings+xml"));
    }
    package.Write("xl/workbook.xml", WorkbookPart::Xml(entries));
    package.Write("xl/_rels/workbook.xml.rels", bookRels.Xml());
    package.Write("_rels/.rels", rootRels.Xml());
    package.Write("[Content_Types].xml", types.Xml());
    return package;
}

void ReadXlsx(Package package, const std::string& origin, Workbook& book)
{
    // The book keeps the package and writes its other parts out again as they are.
    RefuseDoctypeInParts(package, origin);
    // This usual location serves when the root relationships are absent or name no office
    // document.
    std::string bookPart = "xl/workbook.xml";
    if (package.Has("_rels/.rels")) {
        const auto rootRels = Relationships::Parse(package.Read("_rels/.rels"), origin + ": _rels/.rels");
        if (const Relationship* r = rootRels.FirstOfType(reltype::OfficeDocument))
            bookPart = Relationships::Resolve("", r->target);
    }
    if (!package.Has(bookPart))
        throw PackageError(origin + ": в пакете нет книги Excel (" + bookPart + ")");
    const auto parsed = WorkbookPart::Parse(package.Read(bookPart), origin + ": " + bookPart);
    const std::string bookRelsPart = Relationships::PartFor(bookPart);
    // Without a relationships part the set is empty, so no sheet entry can be matched to a part.
    const Relationships bookRels = package.Has(bookRelsPart)
                                       ? Relationships::Parse(package.Read(bookRelsPart), origin + ": " + bookRelsPart)
                                       : Relationships();

    // Strings and date styles are read before the sheets because cells refer to both by index. A
    // package without these parts leaves the vectors empty.
    std::vector<std::string> strings;
    if (const Relationship* r = bookRels.FirstOfType(reltype::SharedStrings)) {
        const std::string part = Relationships::Resolve(bookPart, r->target);
        if (package.Has(part))
            strings = SharedStrings::Parse(package.Read(part), origin + ": " + part);
    }
    std::vector<bool> dateStyles;
    if (const Relationship* r = bookRels.FirstOfType(reltype::Styles)) {
        const std::string part = Relationships::Resolve(bookPart, r->target);
        if (package.Has(part))
            dateStyles = Styles::ParseDateFormats(package.Read(part), origin + ": " + part);
    }

    for (const auto& entry : parsed.sheets) {
        const Relationship* r = bookRels.Find(entry.relationshipId);
        if (!r || r->type != reltype::Worksheet)
            continue; // chart sheets and dialog sheets hold no cells
        const std::string part = Relationships::Resolve(bookPart, r->target);
        // Unlike a missing chart, a missing worksheet part ends the reading, since its cells would
        // be lost.
        if (!package.Has(part))
            throw PackageError(origin + ": нет листа " + part);
        // Names in a file are kept as they are, even where Excel would not let a user type them.
        book.Sheets().push_back(std::make_shared<Worksheet>(entry.name));
        Worksheet& sheet = *book.Sheets().back();
        // WriteFromSource finds the part to rewrite by this name.
        sheet.SetSourcePart(part);
        const auto result = SheetPart::Read(package.Read(part), origin + ": " + part, strings, dateStyles,
                                            parsed.date1904, sheet);
        // The size is checked before the charts are read, so an oversized book is refused without
        // that work.
        CheckBookSize(book, origin);
        if (!result.drawingId.empty()) {
            const std::string relsPart = Relationships::PartFor(part);
            if (package.Has(relsPart))
                ReadCharts(package, origin, part, Relationships::Parse(package.Read(relsPart), origin + ": " + relsPart),
                           result.drawingId, sheet);
        }
    }
    // The list can be non-empty and still give no worksheet, for example when it names only chart
    // sheets.
    if (book.Sheets().empty())
        throw PackageError(origin + ": в книге нет листов");
    // The package is moved last, because every read above still needs it; from here on the book
    // owns it for WriteXlsx.
    book.Source() = std::move(package);
}

} // namespace pelmatic::ooxml
