#ifndef PELMATIC_OFFICE_EXCEL_H
#define PELMATIC_OFFICE_EXCEL_H

#include "office/DispatchDriver.h"
#include "office/MemberTable.h"

#include <cstdint>
#include <optional>
#include <string>

/// Typed clients of the "Excel.Application" objects: one class per object, one function per member of
/// the member table, each a single call with the table's argument kinds. Members returning an object
/// use the GetObject pattern.
namespace pelmatic::office::excel {

class Workbooks;
class Workbook;
class Worksheets;
class Worksheet;
class Range;
class ChartObject;
class Chart;
class Series;

/// Excel's Application.
class Application final : public DispatchDriver {
public:
    Application() = default;
    explicit Application(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Application.Workbooks (get).
    excel::Workbooks Workbooks() const;
    /// Application.SheetsInNewWorkbook = count (VT_I4).
    void SetSheetsInNewWorkbook(std::int32_t count) const;
    /// Application.Visible = visible (VT_BOOL 0/1).
    void SetVisible(bool visible) const;
    /// Application.Quit.
    void Quit() const;
};

/// Excel's Workbooks collection.
class Workbooks final : public DispatchDriver {
public:
    Workbooks() = default;
    explicit Workbooks(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Workbooks.Add (Template, by value).
    Workbook Add(const Variant& Template) const;
    /// Workbooks.Open: Filename as text, then the twelve further arguments by value.
    Workbook Open(const std::string& Filename, const Variant& UpdateLinks, const Variant& ReadOnly,
                  const Variant& Format, const Variant& Password, const Variant& WriteResPassword,
                  const Variant& IgnoreReadOnlyRecommended, const Variant& Origin, const Variant& Delimiter,
                  const Variant& Editable, const Variant& Notify, const Variant& Converter,
                  const Variant& AddToMru) const;
};

/// Excel's Workbook.
class Workbook final : public DispatchDriver {
public:
    Workbook() = default;
    explicit Workbook(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Workbook.Worksheets (get).
    excel::Worksheets Worksheets() const;
    /// Workbook.Close (SaveChanges, Filename, RouteWorkbook, by value).
    void Close(const Variant& SaveChanges, const Variant& Filename, const Variant& RouteWorkbook) const;
};

/// Excel's Worksheets collection.
class Worksheets final : public DispatchDriver {
public:
    Worksheets() = default;
    explicit Worksheets(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Worksheets.Item (Index, by value; the jobs pass VT_I4 1).
    Worksheet Item(const Variant& Index) const;
};

/// Excel's Worksheet.
class Worksheet final : public DispatchDriver {
public:
    Worksheet() = default;
    explicit Worksheet(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Worksheet.Name = name.
    void SetName(const std::string& name) const;
    /// Worksheet.Cells (get); its failure text is "Range".
    excel::Range Cells() const;
    /// Worksheet.ChartObjects (Index, by value), a method.
    excel::ChartObject ChartObjects(const Variant& Index) const;
    /// Worksheet.Range (Cell1, Cell2, by value).
    excel::Range Range(const Variant& Cell1, const Variant& Cell2) const;
};

/// Excel's Range: the Cells of a worksheet, one cell or a block of cells.
class Range final : public DispatchDriver {
public:
    Range() = default;
    explicit Range(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Range.Item (RowIndex, ColumnIndex as VT_UI4) = value, by value.
    void SetItem(std::uint32_t RowIndex, std::uint32_t ColumnIndex, const Variant& value) const;
    /// Range.Item (RowIndex, ColumnIndex as VT_UI4) (get): a VARIANT that should hold a Range.
    Variant Item(std::uint32_t RowIndex, std::uint32_t ColumnIndex) const;
    /// Range.Value (get).
    Variant Value() const;
    /// Range.End (Direction as VT_I4, an XlDirection) (get): the cell Ctrl+arrow reaches from the range's
    /// first cell.
    excel::Range End(std::int32_t Direction) const;
    /// Range.Row (get): the sheet row of the range's first cell; a reply that is no row number raises
    /// CStringException.
    std::uint32_t Row() const;
};

/// Excel's ChartObject.
class ChartObject final : public DispatchDriver {
public:
    ChartObject() = default;
    explicit ChartObject(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// ChartObject.Copy; the result is ignored.
    void Copy() const;
    /// ChartObject.Chart (get).
    excel::Chart Chart() const;
};

/// Excel's Chart.
class Chart final : public DispatchDriver {
public:
    Chart() = default;
    explicit Chart(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Chart.SeriesCollection (Index, by value), a method.
    Series SeriesCollection(const Variant& Index) const;
};

/// Excel's Axis, as Chart.Axes (Type, AxisGroup; a method, by value) gives it.
class Axis final : public DispatchDriver {
public:
    Axis() = default;
    explicit Axis(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Axis.MinimumScale = value (VT_R8); the axis no longer starts where Excel would choose.
    void SetMinimumScale(double value) const;
    /// Axis.MaximumScale = value (VT_R8); the axis no longer ends where Excel would choose.
    void SetMaximumScale(double value) const;
};

/// Excel's Series.
class Series final : public DispatchDriver {
public:
    Series() = default;
    explicit Series(DispatchDriver&& driver) noexcept : DispatchDriver(std::move(driver)) {}

    /// Series.Values = range (VT_DISPATCH).
    void SetValues(const excel::Range& range) const;
    /// Series.XValues = range (VT_DISPATCH): the categories, or the x values of an XY series.
    void SetXValues(const excel::Range& range) const;
    /// Series.Delete: the series leaves the chart and its legend.
    void Delete() const;
};

/// Returns the Value of cell (i + 1, 1) of `cells` as the server gives it (empty when there is no cell
/// object); the cell is released before returning. `i` must be below 0xFFFFFFFF.
Variant ReadCell(const excel::Range& cells, std::uint32_t i);

/// Reads cell (i + 1, 1) of `cells`: gets Range.Item (both VT_UI4); no object gives nothing; else gets
/// the cell's Value: VT_R8 as it is, VT_R4 widened, anything else (empty, text, boolean, error, date)
/// nothing. The cell is released before returning. `i` must be below 0xFFFFFFFF.
std::optional<double> ReadCellValue(const excel::Range& cells, std::uint32_t i);

/// Counts the cells of column A below cell (i + 1, 1) of `cells` (the Cells of a worksheet of `rows`
/// rows) that hold a number as ReadCellValue reads one: the last used row of the column comes from
/// Range.End(xlUp) from its last row, and only the cells up to it are read.
std::uint32_t CountNumbersBelow(const excel::Range& cells, std::uint32_t i, std::uint32_t rows);

} // namespace pelmatic::office::excel

#endif
