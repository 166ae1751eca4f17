/*
 * Loads the tables of an ODS package's content.xml into a Workbook in one forward pass over the
 * XML. ReadOds follows the table, row and cell events, while ReadCell consumes one whole cell
 * element and returns its value. The filled cells of a row wait in rowCells until the row's end
 * tag and are then copied into the sheet once per repetition. Positions are counts of the rows and
 * columns already passed, so a repeated empty stretch costs one addition. A length_error raised on
 * the way is turned into a PackageError.
 */
#include "ooxml/package/XmlPull.h"
#include "ooxml/sheet/SheetPart.h"
#include "ooxml/sheet/WorkbookFile.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace pelmatic::ooxml {
namespace {

/// Longest text of one cell: Excel holds 32,767 characters, which UTF-8 may take four bytes each for.
constexpr std::size_t MaxCellText = 4 * 32767;

struct OdsCell {
    CellKind kind = CellKind::Empty;
    double number = 0;
    std::string text;
};

// A missing, unreadable, zero or overflowing count becomes 1, so callers need no zero case. The
// cap of 2^24 keeps the 64-bit row and column sums far from overflow.
std::uint64_t Repeat(const XmlPull& xml, const char* attribute)
{
    const auto v = xml.Attribute(attribute);
    if (!v)
        return 1;
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
    return ec == std::errc() && n >= 1 ? std::min<std::uint64_t>(n, 1u << 24) : 1;
}

// Accepts only text that is a finite number from first to last character: "12.5" passes, while "",
// "12 " and "inf" fail.
bool ParseNumber(const std::string& text, double& value)
{
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && p == text.data() + text.size() && std::isfinite(value);
}

/// Converts an ODF duration ("PT12H30M00S") into a fraction of a day.
bool ParseDuration(std::string_view text, double& days)
{
    if (!text.starts_with("PT"))
        return false;
    double h = 0, m = 0, s = 0, cur = 0;
    std::size_t i = 2;
    while (i < text.size()) {
        const std::size_t start = i;
        while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
            ++i;
        // A number needs a unit after it, so "PT5" fails here, as does a unit with no digits
        // before it.
        if (i == start || i >= text.size())
            return false;
        auto [p, ec] = std::from_chars(text.data() + start, text.data() + i, cur);
        if (ec != std::errc())
            return false;
        const char unit = text[i++];
        if (unit == 'H') h = cur;
        else if (unit == 'M') m = cur;
        else if (unit == 'S') s = cur;
        else return false;
    }
    // Parts left out stay zero. PT12H30M00S gives (43200 + 1800 + 0) / 86400, about 0.5208.
    days = (h * 3600 + m * 60 + s) / 86400;
    return true;
}

OdsCell ReadCell(XmlPull& xml)
{
    OdsCell cell;
    const std::string type = xml.Attribute("office:value-type").value_or("");
    if (type == "float" || type == "percentage" || type == "currency") {
        // A value that does not parse leaves the kind Empty; ReadOds then stores nothing but still
        // counts the cell's columns.
        if (ParseNumber(xml.Attribute("office:value").value_or(""), cell.number))
            cell.kind = CellKind::Number;
    } else if (type == "date") {
        if (ParseIsoDate(xml.Attribute("office:date-value").value_or(""), cell.number))
            cell.kind = CellKind::Date;
    } else if (type == "time") {
        if (ParseDuration(xml.Attribute("office:time-value").value_or(""), cell.number))
            cell.kind = CellKind::Date;
    } else if (type == "boolean") {
        const std::string v = xml.Attribute("office:boolean-value").value_or("false");
        cell.kind = CellKind::Bool;
        cell.number = v == "true" ? 1 : 0;
    } else if (type == "string") {
        cell.kind = CellKind::String;
        if (const auto v = xml.Attribute("office:string-value"))
            cell.text = *v;
    }
    // The displayed text: paragraphs joined by line ends, text:s spaces expanded.
    const bool fromParagraphs = cell.kind == CellKind::String && !xml.Attribute("office:string-value");
    std::string text;
    std::size_t paragraphs = 0;
    // The depth is taken on the cell's start tag, so the loop stops at the cell's own end tag, the
    // first to bring it lower. Numbers go through it too, because ReadOds expects the reader to be
    // past the cell.
    const std::size_t depth = xml.Depth();
    for (auto e = xml.Next(); !(e == XmlPull::Event::EndElement && xml.Depth() < depth); e = xml.Next()) {
        if (e == XmlPull::Event::End)
            break;
        if (e == XmlPull::Event::StartElement) {
            const auto name = xml.Name();
            if (name == "text:p") {
                if (paragraphs++)
                    text += '\n';
            } else if (name == "text:s") {
                // A tiny text:s element can stand for many spaces, so the count is capped at 1024
                // and the length checked right after the text grows.
                text.append(static_cast<std::size_t>(std::min<std::uint64_t>(Repeat(xml, "text:c"), 1024)), ' ');
                if (text.size() > MaxCellText)
                    throw PackageError(xml.Origin() + ": текст ячейки длиннее " + std::to_string(MaxCellText) + " байт");
            } else if (name == "text:tab") {
                text += '\t';
            } else if (name == "text:line-break") {
                text += '\n';
            } else if (name == "office:annotation") {
                // An annotation can hold text:p elements of its own, whose words would otherwise
                // run into the cell's text.
                xml.SkipElement();
            }
        } else if (e == XmlPull::Event::Text && paragraphs) {
            text += xml.Text();
        }
    }
    if (fromParagraphs)
        cell.text = std::move(text);
    return cell;
}

} // namespace

void ReadOds(const Package& package, const std::string& origin, Workbook& book)
{
    const std::string part = origin + ": content.xml";
    XmlPull xml(package.Read("content.xml"), part);
    Worksheet* sheet = nullptr;
    std::uint64_t row = 0;
    std::vector<std::pair<std::uint64_t, OdsCell>> rowCells; // (column, cell) of the current row
    std::uint64_t rowRepeat = 1, column = 0;
    std::size_t rowText = 0; // bytes of text held in rowCells
    auto fail = [&](const std::string& what) { throw PackageError(part + ": " + what); };
    try {
        for (auto e = xml.Next(); e != XmlPull::Event::End; e = xml.Next()) {
            if (e == XmlPull::Event::StartElement) {
                const auto name = xml.Name();
                if (name == "table:table") {
                    book.Sheets().push_back(std::make_shared<Worksheet>(xml.Attribute("table:name").value_or("Лист")));
                    // The book holds the sheet by shared_ptr, so this pointer stays valid when the
                    // list grows. Null means the reader is outside a table.
                    sheet = book.Sheets().back().get();
                    row = 0;
                } else if (name == "table:table-row" && sheet) {
                    rowRepeat = Repeat(xml, "table:number-rows-repeated");
                    rowCells.clear();
                    rowText = 0;
                    column = 0;
                } else if ((name == "table:table-cell" || name == "table:covered-table-cell") && sheet) {
                    const std::uint64_t repeat = Repeat(xml, "table:number-columns-repeated");
                    OdsCell cell = ReadCell(xml);
                    if (cell.kind != CellKind::Empty) {
                        // Only filled cells are held to the limit; an empty cell repeated past the
                        // last column passes.
                        if (column + repeat > Worksheet::MaxColumns)
                            fail("столбцов больше, чем " + std::to_string(Worksheet::MaxColumns));
                        for (std::uint64_t k = 0; k < repeat; ++k) {
                            // Stored columns start at 1: after three empty columns, a cell
                            // repeated twice lands in columns 4 and 5.
                            rowCells.emplace_back(column + k + 1, cell);
                            rowText += cell.text.size();
                            // Stops a long text with a high repeat count while the row is still
                            // being gathered, before Load sees any of it.
                            if (rowCells.size() > Worksheet::MaxCells || rowText > Worksheet::MaxTextBytes)
                                throw std::length_error("too many cells");
                        }
                    }
                    column += repeat;
                }
            } else if (e == XmlPull::Event::EndElement && sheet) {
                const auto name = xml.Name();
                if (name == "table:table-row") {
                    if (!rowCells.empty()) {
                        // With row at 4 and rowRepeat at 3, the cells go to rows 5, 6 and 7 and
                        // row ends at 7. Rows without cells skip this limit.
                        if (row + rowRepeat > Worksheet::MaxRows)
                            fail("строк больше, чем " + std::to_string(Worksheet::MaxRows) + "; файл отвергнут");
                        for (std::uint64_t k = 0; k < rowRepeat; ++k)
                            for (const auto& [c, cell] : rowCells)
                                sheet->Load(static_cast<std::uint32_t>(row + k + 1), static_cast<std::uint32_t>(c),
                                            cell.kind, cell.number, cell.text);
                    }
                    row += rowRepeat;
                } else if (name == "table:table") {
                    sheet->FinishLoading();
                    sheet = nullptr;
                    CheckBookSize(book, origin);
                }
            }
        }
    } catch (const std::length_error&) {
        fail(Worksheet::TooLargeText());
    }
    if (book.Sheets().empty())
        throw PackageError(origin + ": в книге нет листов");
}

} // namespace pelmatic::ooxml
