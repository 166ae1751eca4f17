/*
 * Converts between a Worksheet and the XML of a worksheet part. For writing, Xml wraps the output
 * of SheetDataXml, which walks the cells in order and either registers texts in a SharedStrings
 * table or, without one, writes them inline. For reading, Read pulls rows and cells, works out
 * each position and value, and hands them to Worksheet::Load, ending with FinishLoading. Dates
 * travel as day serials counted from 1899-12-30, which ParseIsoDate also produces. Malformed input
 * to Read ends in a PackageError that carries the origin.
 */
#include "ooxml/sheet/SheetPart.h"

#include "ooxml/package/Package.h"
#include "ooxml/package/Xml.h"
#include "ooxml/package/XmlPull.h"
#include "ooxml/sheet/SharedStrings.h"
#include "ooxml/sheet/Styles.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace pelmatic::ooxml {
namespace {

/// Days between the 1904 date system's origin and the 1900 system's.
constexpr double Date1904Offset = 1462;

// Trims XML white space and one leading plus, which from_chars does not accept, then requires the
// whole rest to be a finite number. Thus " +1.5 " gives 1.5, and "1.5x" or "" fails.
bool ParseDouble(std::string_view text, double& value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && p == text.data() + text.size() && std::isfinite(value);
}

// Counts days from 1970-01-01 in the Gregorian calendar. The year is taken to begin in March, so a
// leap day comes last and needs no special case. For 1970-01-01, y becomes 1969, era 4, yoe 369,
// doy 306 and doe 135080; 584388 + 135080 - 719468 is 0.
int DaysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11. Adding -3 to the unsigned m wraps around to the
    // right value, as m is at least 3 in that case.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int>(doe) - 719468;
}

} // namespace

// Takes a date alone, or one followed by T, hours and minutes and then optional seconds with a
// fraction. On failure oleDate is left untouched.
bool ParseIsoDate(std::string_view text, double& oleDate)
{
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    auto num = [&](std::size_t at, std::size_t len, auto& out) {
        if (at + len > text.size())
            return false;
        auto [p, ec] = std::from_chars(text.data() + at, text.data() + at + len, out);
        return ec == std::errc() && p == text.data() + at + len;
    };
    // The size test must come first, since it makes the reads at positions 4 and 7 valid.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31)
        return false;
    if (text.size() > 10) {
        if (text[10] != 'T' || text.size() < 16 || text[13] != ':' || !num(11, 2, h) || !num(14, 2, mi))
            return false;
        if (text.size() > 16) {
            if (text[16] != ':')
                return false;
            std::string_view rest = text.substr(17);
            // A closing Z is dropped without shifting the time.
            while (!rest.empty() && (rest.back() == 'Z'))
                rest.remove_suffix(1);
            auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), s);
            if (ec != std::errc() || p != rest.data() + rest.size())
                return false;
        }
    }
    // 1899-12-30 is day -25569, so 1970-01-01T12:00 gives 0 + 25569 + 0.5 = 25569.5.
    oleDate = DaysFromCivil(y, mo, d) - DaysFromCivil(1899, 12, 30) + (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    return true;
}

// Without a format, to_chars writes the shortest text that reads back as the same double, with a
// point in any locale. That takes at most 24 characters, so the buffer cannot run out.
void SheetPart::AppendNumber(std::string& out, double value)
{
    char buffer[32];
    auto [p, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, p);
}

namespace {

/// Writes the text of a cell's markup into a buffer of fixed size, so that a cell costs one append.
class CellWriter {
public:
    // Copies without checking the room left, so a caller may put only text of known, short length
    // and must call AppendTo before 128 bytes are reached.
    void Put(std::string_view text)
    {
        std::memcpy(m_at, text.data(), text.size());
        m_at += text.size();
    }
    void PutNumber(std::uint32_t n) { m_at = std::to_chars(m_at, End(), n).ptr; }
    void PutNumber(double value) { m_at = std::to_chars(m_at, End(), value).ptr; }
    /// Writes "A1"-style text, as CellReference spells it.
    void PutReference(std::uint32_t row, std::uint32_t column)
    {
        char letters[4];
        char* first = letters + sizeof letters;
        // Letters are filled in from the back, in a base 26 that has no zero digit. Column 28
        // gives B from 27 % 26, then c becomes 1 and gives A: "AB".
        for (std::uint32_t c = column; c > 0 && first > letters; c = (c - 1) / 26)
            *--first = static_cast<char>('A' + (c - 1) % 26);
        Put(std::string_view(first, static_cast<std::size_t>(letters + sizeof letters - first)));
        PutNumber(row);
    }
    /// Appends what was written to `out` and starts again.
    void AppendTo(std::string& out)
    {
        out.append(m_buffer, m_at);
        m_at = m_buffer;
    }

private:
    char* End() { return m_buffer + sizeof m_buffer; }

    // The longest text written at once: a row change, a reference and a number with its tags.
    char m_buffer[128];
    // Points into this object's own buffer, so a copied CellWriter would go on writing into the
    // original.
    char* m_at = m_buffer;
};

} // namespace

std::string SheetPart::SheetDataXml(const Worksheet& sheet, SharedStrings* strings)
{
    const auto& cells = sheet.Cells();
    std::string out;
    out.reserve(32 + cells.size() * 40);
    out += "<sheetData>";
    // Zero means no row is open, as row numbers start at 1. The cells must come grouped by row;
    // otherwise the same row element would be opened twice.
    std::uint32_t openRow = 0;
    CellWriter writer;
    for (const auto& e : cells) {
        const std::uint32_t row = e.row();
        if (row != openRow) {
            if (openRow)
                writer.Put("</row>");
            writer.Put("<row r=\"");
            writer.PutNumber(row);
            writer.Put("\">");
            openRow = row;
        }
        writer.Put("<c r=\"");
        writer.PutReference(row, e.column());
        // The common case is built wholly in the buffer. With a row change, a reference and the
        // number it needs at most 83 bytes.
        if (e.cell.kind == CellKind::Number && std::isfinite(e.cell.number)) {
            writer.Put("\"><v>");
            writer.PutNumber(e.cell.number);
            writer.Put("</v></c>");
            writer.AppendTo(out);
            continue;
        }
        // What is flushed here ends inside the r attribute, so each branch below has to begin by
        // closing the quote. Texts go straight to out, since their length would not fit the
        // writer.
        writer.AppendTo(out);
        const Cell& c = e.cell;
        switch (c.kind) {
        case CellKind::Number:
            if (std::isfinite(c.number)) {
                out += "\"><v>";
                AppendNumber(out, c.number);
                out += "</v></c>";
            } else {
                // A spreadsheet cannot hold an infinity or a NaN; Excel shows such a result as #NUM!.
                out += "\" t=\"e\"><v>#NUM!</v></c>";
            }
            break;
        case CellKind::Date:
            // Only our own styles part is known to hold the date format.
            if (strings)
                out += "\" s=\"" + std::to_string(Styles::DateXf);
            out += "\"><v>";
            // A date that is not finite is written as 0, because the v element needs a number.
            AppendNumber(out, std::isfinite(c.number) ? c.number : 0);
            out += "</v></c>";
            break;
        case CellKind::Bool:
            out += c.number != 0 ? "\" t=\"b\"><v>1</v></c>" : "\" t=\"b\"><v>0</v></c>";
            break;
        case CellKind::String:
            if (strings) {
                out += "\" t=\"s\"><v>";
                out += std::to_string(strings->Add(sheet.Text(c)));
                out += "</v></c>";
            } else {
                // With no string table to point into, the text is stored in the cell itself.
                out += "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
                AppendEscaped(out, sheet.Text(c));
                out += "</t></is></c>";
            }
            break;
        case CellKind::Error:
            out += "\" t=\"e\"><v>";
            AppendEscaped(out, sheet.Text(c));
            out += "</v></c>";
            break;
        case CellKind::Empty:
            out += "\"/>";
            break;
        }
    }
    if (openRow)
        out += "</row>";
    out += "</sheetData>";
    return out;
}

std::string SheetPart::Xml(const Worksheet& sheet, SharedStrings& strings)
{
    const auto& cells = sheet.Cells();
    std::string out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    if (cells.empty()) {
        out += "<dimension ref=\"A1\"/>";
    } else {
        // The first and last cells give the rows, as cells are in row order, but the columns need
        // a full scan. Cells C2 and A5 give "A2:C5".
        std::uint32_t minCol = Worksheet::MaxColumns, maxCol = 1;
        for (const auto& e : cells) {
            minCol = std::min(minCol, e.column());
            maxCol = std::max(maxCol, e.column());
        }
        const auto first = CellReference(cells.front().row(), minCol);
        const auto last = CellReference(cells.back().row(), maxCol);
        out += "<dimension ref=\"" + (first == last ? first : first + ":" + last) + "\"/>";
    }
    // The schema fixes the order of these elements: views and format before sheetData, margins
    // after it.
    out += "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    out += SheetDataXml(sheet, &strings);
    out += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/></worksheet>";
    return out;
}

SheetPart::ReadResult SheetPart::Read(const std::string& bytes, const std::string& origin,
                                      const std::vector<std::string>& strings, const std::vector<bool>& dateStyles,
                                      bool date1904, Worksheet& sheet)
{
    ReadResult result;
    XmlPull xml(bytes, origin);
    std::uint32_t row = 0, column = 0;
    auto fail = [&](const std::string& what) -> void { throw PackageError(origin + ": " + what); };
    for (auto e = xml.Next(); e != XmlPull::Event::End; e = xml.Next()) {
        if (e != XmlPull::Event::StartElement)
            continue;
        const auto local = xml.Local();
        if (local == "row") {
            const auto r = xml.Attribute("r");
            std::uint64_t next = row + 1;
            if (r && !r->empty()) {
                double v = 0;
                if (!ParseDouble(*r, v) || v < 1 || v != std::floor(v))
                    fail("неверный номер строки \"" + *r + "\"");
                // The cap keeps the conversion to an integer defined for a number such as 1e300,
                // which then meets the row limit below.
                next = static_cast<std::uint64_t>(std::min(v, 1e12));
            }
            if (next > Worksheet::MaxRows)
                fail("строк больше, чем " + std::to_string(Worksheet::MaxRows) + "; файл отвергнут");
            row = static_cast<std::uint32_t>(next);
            column = 0;
        } else if (local == "c") {
            if (row == 0)
                fail("ячейка вне строки");
            if (const auto r = xml.Attribute("r"); r && !r->empty()) {
                std::uint32_t rr = 0, cc = 0;
                if (!ParseCellReference(*r, rr, cc))
                    fail("неверная ссылка на ячейку \"" + *r + "\"");
                // An explicit reference overrides the row element's number as well, and later
                // cells without one continue from it: after C1 comes D1.
                row = rr;
                column = cc;
            } else {
                if (column >= Worksheet::MaxColumns)
                    fail("столбцов больше, чем " + std::to_string(Worksheet::MaxColumns));
                ++column;
            }
            const std::string type = xml.Attribute("t").value_or("n");
            // Attributes are read now because the loop below moves the reader off the cell's start
            // tag. A missing or non-numeric style becomes 0.
            const unsigned style = static_cast<unsigned>(std::strtoul(xml.Attribute("s").value_or("0").c_str(), nullptr, 10));
            std::string value;
            bool hasValue = false;
            const std::size_t depth = xml.Depth();
            // Runs to the cell's own end tag, the first to bring the depth below that of its start
            // tag. Children other than v and is, such as formulas, are skipped.
            for (auto ce = xml.Next(); !(ce == XmlPull::Event::EndElement && xml.Depth() < depth); ce = xml.Next()) {
                if (ce == XmlPull::Event::End)
                    fail("документ оборван");
                if (ce != XmlPull::Event::StartElement)
                    continue;
                const auto child = xml.Local();
                if (child == "v") {
                    value = xml.ReadElementText();
                    hasValue = true;
                } else if (child == "is") {
                    std::string text;
                    const std::size_t isDepth = xml.Depth();
                    for (auto ie = xml.Next(); !(ie == XmlPull::Event::EndElement && xml.Depth() < isDepth);
                         ie = xml.Next()) {
                        if (ie == XmlPull::Event::StartElement) {
                            if (xml.Local() == "t")
                                text += xml.ReadElementText();
                            else if (xml.Local() == "rPh")
                                xml.SkipElement();
                        }
                    }
                    // Runs are joined before decoding. Shared strings were decoded by
                    // SharedStrings::Parse, so the type "s" branch does not decode again.
                    value = DecodeStringEscapes(std::move(text));
                    hasValue = true;
                } else {
                    xml.SkipElement();
                }
            }
            // A cell with no value, such as one that carries only a style, is not loaded, though
            // its position still counts.
            if (!hasValue)
                continue;
            try {
                if (type == "s") {
                    double index = -1;
                    // The range test comes before the cast, so the index used below is within
                    // strings.
                    if (!ParseDouble(value, index) || index < 0 || index >= static_cast<double>(strings.size()))
                        fail("ячейка " + CellReference(row, column) + " ссылается на несуществующую строку");
                    sheet.Load(row, column, CellKind::String, 0, strings[static_cast<std::size_t>(index)]);
                } else if (type == "inlineStr" || type == "str") {
                    sheet.Load(row, column, CellKind::String, 0, std::move(value));
                } else if (type == "b") {
                    sheet.Load(row, column, CellKind::Bool, value == "1" || value == "true" ? 1 : 0);
                } else if (type == "e") {
                    sheet.Load(row, column, CellKind::Error, 0, std::move(value));
                } else if (type == "d") {
                    double ole = 0;
                    if (!ParseIsoDate(value, ole))
                        fail("неверная дата в ячейке " + CellReference(row, column));
                    sheet.Load(row, column, CellKind::Date, ole);
                } else {
                    double number = 0;
                    if (!ParseDouble(value, number))
                        fail("неверное число в ячейке " + CellReference(row, column));
                    // A serial date looks like any number; only the style tells them apart. A
                    // style index beyond the table counts as not a date.
                    const bool isDate = style < dateStyles.size() && dateStyles[style];
                    // Shifts to the 1900 count: 0 in the 1904 system is 1904-01-01, which is 1462
                    // here. Cells of type "d" spell out the full date and need no shift.
                    if (isDate && date1904)
                        number += Date1904Offset;
                    sheet.Load(row, column, isDate ? CellKind::Date : CellKind::Number, number);
                }
            } catch (const std::length_error&) {
                fail(Worksheet::TooLargeText());
            }
        } else if (local == "drawing") {
            result.drawingId = xml.Attribute("r:id").value_or("");
        }
    }
    sheet.FinishLoading();
    return result;
}

} // namespace pelmatic::ooxml
