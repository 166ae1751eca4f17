/*
 * Turns typed Excel calls into late-bound member calls and, on top of them, reads the numbers in a
 * column. Members that yield an object go through GetObject, which wraps it in a typed driver with
 * the same owner and throws when none came back; puts and plain calls go through invoke.
 * CountNumbersBelow finds the end of the data with Range::End and Range::Row, then tests each cell
 * through ReadCellValue, which relies on ReadCell. Sheet rows and columns count from 1, while the
 * index `i` of these helpers counts from 0.
 */
#include "office/Excel.h"

namespace pelmatic::office::excel {

namespace {
constexpr auto Get = InvokeKind::PropertyGet;
constexpr auto Put = InvokeKind::PropertyPut;
constexpr auto Call = InvokeKind::Method;
} // namespace

excel::Workbooks Application::Workbooks() const
{
    // Inside this member function the bare name Workbooks means the method, so the type needs its
    // namespace.
    return GetObject<excel::Workbooks>("Workbooks", ApplicationWorkbooks, Get);
}

void Application::SetSheetsInNewWorkbook(std::int32_t count) const
{
    invoke(ApplicationSheetsInNewWorkbook, Put, count);
}

void Application::SetVisible(bool visible) const { invoke(ApplicationVisible, Put, visible); }

void Application::Quit() const { invoke(ApplicationQuit, Call); }

Workbook Workbooks::Add(const Variant& Template) const
{
    return GetObject<Workbook>("Workbook", WorkbooksAdd, Call, Template);
}

Workbook Workbooks::Open(const std::string& Filename, const Variant& UpdateLinks, const Variant& ReadOnly,
                         const Variant& Format, const Variant& Password, const Variant& WriteResPassword,
                         const Variant& IgnoreReadOnlyRecommended, const Variant& Origin,
                         const Variant& Delimiter, const Variant& Editable, const Variant& Notify,
                         const Variant& Converter, const Variant& AddToMru) const
{
    // Arguments are positional: all thirteen are sent in this order, and one to be left to Excel
    // must still hold its place as Variant::Missing.
    return GetObject<Workbook>("Workbook", WorkbooksOpen, Call, Filename, UpdateLinks, ReadOnly, Format,
                               Password, WriteResPassword, IgnoreReadOnlyRecommended, Origin, Delimiter,
                               Editable, Notify, Converter, AddToMru);
}

excel::Worksheets Workbook::Worksheets() const
{
    return GetObject<excel::Worksheets>("Worksheets", WorkbookWorksheets, Get);
}

void Workbook::Close(const Variant& SaveChanges, const Variant& Filename, const Variant& RouteWorkbook) const
{
    invoke(WorkbookClose, Call, SaveChanges, Filename, RouteWorkbook);
}

Worksheet Worksheets::Item(const Variant& Index) const
{
    return GetObject<Worksheet>("Worksheet", WorksheetsItem, Get, Index);
}

void Worksheet::SetName(const std::string& name) const { invoke(WorksheetName, Put, name); }

excel::Range Worksheet::Cells() const { return GetObject<excel::Range>("Range", WorksheetCells, Get); }

excel::ChartObject Worksheet::ChartObjects(const Variant& Index) const
{
    return GetObject<excel::ChartObject>("ChartObject", WorksheetChartObjects, Call, Index);
}

excel::Range Worksheet::Range(const Variant& Cell1, const Variant& Cell2) const
{
    return GetObject<excel::Range>("Range", WorksheetRange, Get, Cell1, Cell2);
}

void Range::SetItem(std::uint32_t RowIndex, std::uint32_t ColumnIndex, const Variant& value) const
{
    // The value goes last, after both indexes.
    invoke(RangeItem, Put, RowIndex, ColumnIndex, value);
}

// The result is normally the cell as an object, not its content, so callers unwrap it and then ask
// for Value.
Variant Range::Item(std::uint32_t RowIndex, std::uint32_t ColumnIndex) const
{
    return invoke(RangeItem, Get, RowIndex, ColumnIndex);
}

Variant Range::Value() const { return invoke(RangeValue, Get); }

excel::Range Range::End(std::int32_t Direction) const { return GetObject<excel::Range>("Range", RangeEnd, Get, Direction); }

// Accepts the row number as I4, UI4 or R8, whichever the server returns. Zero, a negative number
// or any other type ends in the exception, so a caller never receives row 0.
std::uint32_t Range::Row() const
{
    const Variant row = invoke(RangeRow, Get);
    switch (row.type()) {
    case VarType::I4:
        if (row.asI4() > 0)
            return static_cast<std::uint32_t>(row.asI4());
        break;
    case VarType::UI4:
        if (row.asUI4() > 0)
            return row.asUI4();
        break;
    case VarType::R8:
        // The bounds are checked before the cast because converting a double outside the range of
        // uint32 is undefined; NaN fails both comparisons.
        if (row.asR8() >= 1 && row.asR8() <= 4294967295.0)
            return static_cast<std::uint32_t>(row.asR8());
        break;
    default:
        break;
    }
    throw CStringException("Excel не сообщил номер строки ячейки.", owner());
}

void ChartObject::Copy() const { invoke(ChartObjectCopy, Call); }

excel::Chart ChartObject::Chart() const { return GetObject<excel::Chart>("Chart", ChartObjectChart, Get); }

Series Chart::SeriesCollection(const Variant& Index) const
{
    return GetObject<Series>("Series", ChartSeriesCollection, Call, Index);
}

void Axis::SetMinimumScale(double value) const { invoke(AxisMinimumScale, Put, Variant::R8(value)); }
void Axis::SetMaximumScale(double value) const { invoke(AxisMaximumScale, Put, Variant::R8(value)); }

// Passes the Range object itself, not its numbers, so the series stays linked to the cells.
void Series::SetValues(const excel::Range& range) const { invoke(SeriesValues, Put, range); }
void Series::SetXValues(const excel::Range& range) const { invoke(SeriesXValues, Put, range); }
void Series::Delete() const { invoke(SeriesDelete, Call); }

// Reads column 1 at the zero-based index `i`: 0 is row 1. Gives Empty both for a blank cell and
// when the server returns no cell object.
Variant ReadCell(const excel::Range& cells, std::uint32_t i)
{
    auto object = cells.Item(i + 1, 1u).objectOrNull();
    if (!object)
        return Variant();
    const excel::Range cell(DispatchDriver(std::move(object), cells.owner()));
    return cell.Value();
}

// Only R8 and R4 count as numbers; text, dates, booleans and blanks give nullopt.
std::optional<double> ReadCellValue(const excel::Range& cells, std::uint32_t i)
{
    const Variant value = ReadCell(cells, i);
    switch (value.type()) {
    case VarType::R8:
        return value.asR8();
    case VarType::R4:
        return static_cast<double>(value.asR4());
    default:
        return std::nullopt;
    }
}

// Counts the numeric cells of column 1 below index `i`, skipping blanks and text between them.
// `rows` is the last row to consider and must be at least 1, since `rows - 1` is read.
std::uint32_t CountNumbersBelow(const excel::Range& cells, std::uint32_t i, std::uint32_t rows)
{
    // The last row is read first: End(xlUp) from a filled last row would stop above it.
    std::uint32_t last = rows;
    if (ReadCell(cells, rows - 1).type() == VarType::Empty) {
        auto bottom = cells.Item(rows, 1u).objectOrNull();
        if (!bottom)
            throw CStringException(ObjectFailureText("Range"), cells.owner());
        last = excel::Range(DispatchDriver(std::move(bottom), cells.owner())).End(XlUp).Row();
    }
    std::uint32_t count = 0;
    // Index `i` is sheet row `i + 1`, so counting starts at `i + 2`. With i = 4 and last = 8, rows
    // 6 to 8 are read as indexes 5 to 7. In a blank column End stops at row 1 and, with i = 0, the
    // loop starts at 2 and counts nothing.
    for (std::uint32_t row = i + 2; row <= last && row <= rows; ++row)
        if (ReadCellValue(cells, row - 1))
            ++count;
    return count;
}

} // namespace pelmatic::office::excel
