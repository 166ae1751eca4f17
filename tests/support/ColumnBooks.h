#ifndef PELMATIC_TESTS_SUPPORT_COLUMNBOOKS_H
#define PELMATIC_TESTS_SUPPORT_COLUMNBOOKS_H

#include "ooxml/package/Package.h"

#include <cstdio>
#include <string>
#include <vector>

/// Data workbooks of one column (column A of the first sheet) built in memory, in the formats users
/// bring: CSV, .xlsx and .ods, each holding cells of every kind a reader meets.
namespace pelmatic::testing {

enum class BookFormat { Csv, Xlsx, Ods };

/// What a cell of the column holds. Missing is a row the file leaves out (a CSV has no such thing: an
/// empty line); Formula is one saved without its value.
enum class CellFill { Number, Empty, Text, Error, Boolean, Date, Formula, Missing };

struct ColumnCell {
    CellFill fill = CellFill::Number;
    double number = 0;
};

/// The kinds of cells `format` can hold other than numbers.
inline std::vector<CellFill> FillsOf(BookFormat format)
{
    if (format == BookFormat::Csv)
        return {CellFill::Empty, CellFill::Text};
    return {CellFill::Empty, CellFill::Text, CellFill::Error, CellFill::Boolean, CellFill::Date, CellFill::Formula,
            CellFill::Missing};
}

inline const char* NameOf(CellFill fill)
{
    static const char* const names[] = {"number", "empty", "text", "error", "boolean", "date", "formula", "missing row"};
    return names[static_cast<int>(fill)];
}

inline const char* ExtensionOf(BookFormat format)
{
    return format == BookFormat::Csv ? ".csv" : format == BookFormat::Xlsx ? ".xlsx" : ".ods";
}

/// `count` cells holding `value`.
inline std::vector<ColumnCell> Numbers(std::size_t count, double value = 230)
{
    return std::vector<ColumnCell>(count, ColumnCell{CellFill::Number, value});
}

inline std::vector<ColumnCell> Cells(std::size_t count, CellFill fill) { return std::vector<ColumnCell>(count, {fill, 0}); }

inline std::vector<ColumnCell> operator+(std::vector<ColumnCell> a, const std::vector<ColumnCell>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string NumberText(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

/// The bytes of a workbook whose column A holds `cells` from row 1 down.
inline std::string ColumnBook(BookFormat format, const std::vector<ColumnCell>& cells)
{
    if (format == BookFormat::Csv) {
        std::string text;
        for (const ColumnCell& cell : cells)
            text += (cell.fill == CellFill::Number ? NumberText(cell.number) : cell.fill == CellFill::Text ? "нет" : "") +
                    std::string("\n");
        return text;
    }
    ooxml::Package p;
    if (format == BookFormat::Xlsx) {
        std::string rows;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string r = std::to_string(i + 1);
            const std::string at = "<row r=\"" + r + "\"><c r=\"A" + r + "\"";
            switch (cells[i].fill) {
            case CellFill::Number: rows += at + "><v>" + NumberText(cells[i].number) + "</v></c></row>"; break;
            case CellFill::Empty: rows += at + "/></row>"; break;
            case CellFill::Text: rows += at + " t=\"inlineStr\"><is><t>нет</t></is></c></row>"; break;
            case CellFill::Error: rows += at + " t=\"e\"><v>#N/A</v></c></row>"; break;
            case CellFill::Boolean: rows += at + " t=\"b\"><v>1</v></c></row>"; break;
            case CellFill::Date: rows += at + " s=\"1\"><v>45000</v></c></row>"; break;
            case CellFill::Formula: rows += at + "><f>A1*2</f></c></row>"; break;
            case CellFill::Missing: break;
            }
        }
        p.Write("[Content_Types].xml",
                R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>)");
        p.Write("_rels/.rels",
                R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
        p.Write("xl/workbook.xml",
                R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="U" sheetId="1" r:id="rId1"/></sheets></workbook>)");
        p.Write("xl/_rels/workbook.xml.rels",
                R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)");
        p.Write("xl/styles.xml",
                R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)");
        p.Write("xl/worksheets/sheet1.xml",
                R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
                    rows + "</sheetData></worksheet>");
        return p.SaveToBytes();
    }
    std::string rows;
    for (const ColumnCell& cell : cells) {
        std::string c;
        switch (cell.fill) {
        case CellFill::Number:
            c = R"(<table:table-cell office:value-type="float" office:value=")" + NumberText(cell.number) + "\"/>";
            break;
        case CellFill::Empty: c = "<table:table-cell/>"; break;
        case CellFill::Text: c = R"(<table:table-cell office:value-type="string"><text:p>нет</text:p></table:table-cell>)"; break;
        case CellFill::Error:
            c = R"(<table:table-cell table:formula="of:=1/0" office:value-type="string" office:string-value="" calcext:value-type="error"><text:p>#DIV/0!</text:p></table:table-cell>)";
            break;
        case CellFill::Boolean: c = R"(<table:table-cell office:value-type="boolean" office:boolean-value="true"/>)"; break;
        case CellFill::Date: c = R"(<table:table-cell office:value-type="date" office:date-value="2024-05-01"/>)"; break;
        case CellFill::Formula: c = R"(<table:table-cell table:formula="of:=[.A1]*2"/>)"; break;
        case CellFill::Missing: rows += R"(<table:table-row table:number-rows-repeated="1"/>)"; continue;
        }
        rows += "<table:table-row>" + c + "</table:table-row>";
    }
    p.Write("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    p.Write("content.xml",
            R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0" office:version="1.2"><office:body><office:spreadsheet><table:table table:name="U">)" +
                rows + "</table:table></office:spreadsheet></office:body></office:document-content>");
    return p.SaveToBytes();
}

} // namespace pelmatic::testing

#endif
