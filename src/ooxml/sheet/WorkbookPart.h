#ifndef PELMATIC_OOXML_SHEET_WORKBOOKPART_H
#define PELMATIC_OOXML_SHEET_WORKBOOKPART_H

#include <string>
#include <vector>

namespace pelmatic::ooxml {

/// The workbook part (xl/workbook.xml): the list of sheets.
class WorkbookPart {
public:
    /// One sheet entry: its name and the relationship id of its part.
    struct SheetEntry {
        std::string name;
        std::string relationshipId;
    };

    /// Returns the part's XML; sheet i gets sheetId i + 1.
    static std::string Xml(const std::vector<SheetEntry>& sheets);

    /// What the part says.
    struct Parsed {
        std::vector<SheetEntry> sheets;
        bool date1904 = false;
    };
    /// Reads the part; throws PackageError.
    static Parsed Parse(const std::string& bytes, const std::string& origin);
};

} // namespace pelmatic::ooxml

#endif
