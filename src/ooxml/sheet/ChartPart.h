#ifndef PELMATIC_OOXML_SHEET_CHARTPART_H
#define PELMATIC_OOXML_SHEET_CHARTPART_H

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelmatic::ooxml {

class Workbook;

/// A block of cells on a named sheet, 1-based and inclusive.
struct CellBlock {
    std::string sheet;
    std::uint32_t firstRow = 1, firstColumn = 1, lastRow = 1, lastColumn = 1;
};

/// Returns the formula text of `block`: 'Sheet name'!$A$1:$A$40.
std::string BlockFormula(const CellBlock& block);
/// Parses a formula such as 'Лист 1'!$A$1:$A$40 or Sheet1!A1; false when it is not one block.
bool ParseBlockFormula(std::string_view formula, CellBlock& block);

/// A chart part (xl/charts/chartN.xml) held as a document tree; everything the engine does not change
/// is kept as it was.
class ChartPart {
public:
    /// Most points a series takes (one column of a sheet).
    static constexpr std::uint64_t MaxPoints = 1048576;

    /// Parses a chart part; throws PackageError naming `origin`.
    ChartPart(const std::string& bytes, const std::string& origin);

    /// Returns the number of series over all plots of the chart.
    std::size_t SeriesCount() const;
    /// Points the values of series `index` (0-based) at `block` and fills its cache from `book` (c:val,
    /// or c:yVal for a scatter or bubble series, as Excel's Series.Values); throws std::length_error for
    /// a block of more than MaxPoints cells.
    void SetSeriesValues(std::size_t index, const CellBlock& block, const Workbook& book);
    /// Points the categories (c:cat), or the x values (c:xVal) of a scatter or bubble series, of series
    /// `index` at `block`, as Excel's Series.XValues; the cache is filled when the chart is copied.
    /// Throws std::length_error for a block of more than MaxPoints cells.
    void SetSeriesXValues(std::size_t index, const CellBlock& block, const Workbook& book);
    /// Removes series `index` from its plot (and so from the legend), as Excel's Series.Delete; the
    /// series after it move up one.
    void DeleteSeries(std::size_t index);
    /// True when the chart has axis `type` (1 the category axis, the x axis of an XY chart; 2 the value
    /// axis) in axis group `group` (1 primary, 2 secondary), as Excel's Chart.Axes numbers them.
    bool HasAxis(int type, int group) const;
    /// Fixes the start (`maximum` false) or the end of that axis' scale at `value` (its c:scaling's c:min
    /// or c:max), as Excel's Axis.MinimumScale and MaximumScale; false when the chart has no such axis
    /// or it is an axis of categories (c:catAx, c:serAx), which takes no scale.
    bool SetAxisScale(int type, int group, bool maximum, double value);

    /// Returns the values formula of series `index` ("" when the series holds literal values).
    std::string SeriesValuesFormula(std::size_t index) const;

    /// Returns a self-contained copy of the chart for pasting elsewhere: every cache (values and
    /// categories or x values) filled from `book`, categories or x values 1..N where the series has
    /// none, scheme colours made explicit, and no reference to any other part (external data, user
    /// shapes, relationship ids).
    std::string StandaloneXml(const Workbook& book) const;

    /// Returns the part's XML as it stands.
    std::string Xml() const;

    /// The numbers a series was last given and their points as markup, which the copy reuses while
    /// the cells still hold those numbers.
    struct FilledPoints {
        std::vector<std::optional<double>> values;
        std::string prefix;
        std::string points;
    };

private:
    pugi::xml_node Series(std::size_t index) const;
    pugi::xml_node Axis(int type, int group) const;

    pugi::xml_document m_doc;
    std::map<std::size_t, FilledPoints> m_filled;
};

} // namespace pelmatic::ooxml

#endif
