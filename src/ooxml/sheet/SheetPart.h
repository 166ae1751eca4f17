#ifndef PELMATIC_OOXML_SHEET_SHEETPART_H
#define PELMATIC_OOXML_SHEET_SHEETPART_H

#include "ooxml/sheet/Worksheet.h"

#include <string>
#include <vector>

namespace pelmatic::ooxml {

class SharedStrings;

/// A worksheet part (xl/worksheets/sheetN.xml).
class SheetPart {
public:
    /// Returns the part's XML for `sheet`; texts go into `strings`.
    static std::string Xml(const Worksheet& sheet, SharedStrings& strings);
    /// Returns the sheetData element of `sheet`, texts as inline strings when `strings` is null.
    static std::string SheetDataXml(const Worksheet& sheet, SharedStrings* strings);

    /// What reading a worksheet part found besides the cells.
    struct ReadResult {
        /// The relationship id of the sheet's drawing, if it has one.
        std::string drawingId;
    };
    /// Reads the cells of a worksheet part into `sheet`. `strings` are the workbook's shared strings,
    /// `dateStyles` the date flags per style index, `date1904` the workbook's date system.
    /// Throws PackageError naming `origin` for malformed or out-of-bounds content.
    static ReadResult Read(const std::string& bytes, const std::string& origin, const std::vector<std::string>& strings,
                           const std::vector<bool>& dateStyles, bool date1904, Worksheet& sheet);

    /// Appends the shortest text that reads back as exactly `value` (finite values only).
    static void AppendNumber(std::string& out, double value);
};

/// Converts an ISO 8601 date or date-time ("2024-05-01T12:30:00") into an OLE date; false when malformed.
bool ParseIsoDate(std::string_view text, double& oleDate);

} // namespace pelmatic::ooxml

#endif
