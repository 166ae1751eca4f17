#ifndef PELMATIC_OOXML_SHEET_WORKBOOK_H
#define PELMATIC_OOXML_SHEET_WORKBOOK_H

#include "ooxml/package/Package.h"
#include "ooxml/sheet/Worksheet.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmatic::ooxml {

/// A workbook of the engine: its worksheets and, for one read from a package, that package with
/// every part the engine does not model.
class Workbook {
public:
    /// Returns the worksheets in order.
    std::vector<std::shared_ptr<Worksheet>>& Sheets() { return m_sheets; }
    const std::vector<std::shared_ptr<Worksheet>>& Sheets() const { return m_sheets; }

    /// Adds a worksheet named `name` (checked with CheckSheetName against the others).
    Worksheet& AddSheet(const std::string& name);
    /// Renames `sheet`; throws std::invalid_argument with the reason when Excel would refuse the name.
    void RenameSheet(Worksheet& sheet, const std::string& name);

    /// The package the workbook was read from, when it was one (kept so no part is lost).
    std::optional<Package>& Source() { return m_source; }
    const std::optional<Package>& Source() const { return m_source; }

private:
    std::vector<std::shared_ptr<Worksheet>> m_sheets;
    std::optional<Package> m_source;
};

/// Most cells and bytes of text a workbook read from a file holds over all its sheets.
inline constexpr std::size_t MaxBookCells = Worksheet::MaxCells;
inline constexpr std::size_t MaxBookTextBytes = Worksheet::MaxTextBytes;
/// Throws PackageError naming `origin` when the sheets read so far pass MaxBookCells or MaxBookTextBytes.
void CheckBookSize(const Workbook& book, const std::string& origin);

/// Returns an empty string when `name` is a worksheet name Excel accepts among `others`, else the reason.
std::string CheckSheetName(const std::string& name, const std::vector<std::string>& others);

/// Returns true when two sheet names are the same for Excel (letter case aside).
bool SameSheetName(std::string_view a, std::string_view b);

/// Returns the number of UTF-16 code units of UTF-8 `text` (Excel counts names that way).
std::size_t Utf16Length(std::string_view text);

} // namespace pelmatic::ooxml

#endif
