#ifndef PELMATIC_OOXML_SHEET_WORKSHEET_H
#define PELMATIC_OOXML_SHEET_WORKSHEET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::ooxml {

class ChartPart;

/// What a cell holds.
enum class CellKind : std::uint8_t { Empty, Number, Date, String, Bool, Error };

/// One cell: a number (also a date as an OLE date, a boolean as 0 or 1) or a text held by the sheet
/// (a string, or an error's text such as "#N/A").
struct Cell {
    CellKind kind = CellKind::Empty;
    std::uint32_t text = 0;
    double number = 0;
};

/// A chart object on a worksheet: its chart part and its frame.
struct ChartObject {
    std::shared_ptr<ChartPart> chart;
    std::string name = "Chart 1";
    std::int64_t widthEmu = 5486400;
    std::int64_t heightEmu = 3200400;
    /// The chart's part in the package the workbook was read from.
    std::string partName;
};

/// One worksheet: its name and its cells, kept sorted by row then column, with memory in proportion
/// to the cells present.
class Worksheet {
public:
    static constexpr std::uint32_t MaxRows = 1048576;
    static constexpr std::uint32_t MaxColumns = 16384;
    /// Most cells one sheet holds; beyond it reading refuses the workbook and writing raises an error.
    static constexpr std::size_t MaxCells = 4u << 20;
    /// Most bytes of text (strings and error texts, each with its holder) one sheet holds.
    static constexpr std::size_t MaxTextBytes = 64u << 20;
    /// Returns the reason given when a sheet passes MaxCells or MaxTextBytes.
    static std::string TooLargeText();

    explicit Worksheet(std::string name) : m_name(std::move(name)) {}

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    /// Returns the cell at 1-based `row`, `column`, or null when it is empty.
    const Cell* Find(std::uint32_t row, std::uint32_t column) const;
    /// Returns the text of a String or Error cell.
    std::string_view Text(const Cell& cell) const { return m_strings[cell.text]; }

    void SetNumber(std::uint32_t row, std::uint32_t column, double value);
    void SetDate(std::uint32_t row, std::uint32_t column, double oleDate);
    void SetBool(std::uint32_t row, std::uint32_t column, bool value);
    void SetString(std::uint32_t row, std::uint32_t column, std::string value);
    void SetError(std::uint32_t row, std::uint32_t column, std::string text);
    void Clear(std::uint32_t row, std::uint32_t column);

    /// Adds a cell while loading a file, in any order; FinishLoading sorts (the last of equal cells wins).
    void Load(std::uint32_t row, std::uint32_t column, CellKind kind, double number, std::string text = {});
    void FinishLoading();

    /// One stored cell with its position.
    struct Entry {
        std::uint64_t key;
        Cell cell;
        std::uint32_t row() const { return static_cast<std::uint32_t>(key >> 14); }
        std::uint32_t column() const { return static_cast<std::uint32_t>(key & 0x3FFF) + 1; }
    };
    /// Returns the bytes of text stored so far, holders included.
    std::size_t TextBytes() const { return m_textBytes; }

    /// Returns the cells in row-major order.
    const std::vector<Entry>& Cells() const
    {
        Settle();
        return m_cells;
    }

    /// Returns the chart objects of the sheet, in drawing order.
    std::vector<ChartObject>& Charts() { return m_charts; }
    const std::vector<ChartObject>& Charts() const { return m_charts; }

    /// Why charts the sheet's drawing names were not read (a relationship to a part the package lacks),
    /// one text each naming the file and the parts; empty when every chart was read.
    std::vector<std::string>& ChartProblems() { return m_chartProblems; }
    const std::vector<std::string>& ChartProblems() const { return m_chartProblems; }

    /// The worksheet's part in the package the workbook was read from ("" for a new sheet).
    const std::string& SourcePart() const { return m_sourcePart; }
    void SetSourcePart(std::string part) { m_sourcePart = std::move(part); }

    /// Returns the key of a position; throws std::out_of_range outside the sheet.
    static std::uint64_t Key(std::uint32_t row, std::uint32_t column);

private:
    void Put(std::uint32_t row, std::uint32_t column, Cell cell);
    std::uint32_t AddText(std::string text);
    /// Merges the pending cells into the sorted ones (the last write of a position wins).
    void Settle() const;

    std::string m_name;
    std::string m_sourcePart;
    mutable std::vector<Entry> m_cells;
    /// New cells written before the last stored one (a column beside a filled one), merged in before
    /// the sheet is read again, so that each costs no shift of all the cells after it.
    mutable std::vector<Entry> m_pending;
    std::vector<std::string> m_strings;
    std::size_t m_textBytes = 0;
    std::vector<ChartObject> m_charts;
    std::vector<std::string> m_chartProblems;
    bool m_loading = false;
};

/// Returns "A1"-style text for a position ("A", "AB"... then the row).
std::string CellReference(std::uint32_t row, std::uint32_t column);
/// Parses "A1", "$A$1" or "a1" into 1-based row and column; false when it is not a valid reference.
bool ParseCellReference(std::string_view text, std::uint32_t& row, std::uint32_t& column);
/// Parses the column letters of a reference ("AB12" -> 28); 0 when none.
std::uint32_t ParseColumnLetters(std::string_view text);

} // namespace pelmatic::ooxml

#endif
