#ifndef PELMATIC_OOXML_SHEET_STYLES_H
#define PELMATIC_OOXML_SHEET_STYLES_H

#include <string>
#include <string_view>
#include <vector>

namespace pelmatic::ooxml {

/// The styles part (xl/styles.xml).
class Styles {
public:
    /// The cell format index of plain cells.
    static constexpr unsigned GeneralXf = 0;
    /// The cell format index of dates (date and time, built-in format 22).
    static constexpr unsigned DateXf = 1;

    /// Returns the part's XML: the default font, fill, border and the two cell formats above.
    static std::string Xml();

    /// Reads a styles part into one flag per cell format index: true where the format shows a date or
    /// a time. Throws PackageError.
    static std::vector<bool> ParseDateFormats(const std::string& bytes, const std::string& origin);

    /// Returns true when a number format code shows a date or time ("dd.mm.yyyy", "[h]:mm").
    static bool IsDateFormatCode(std::string_view code);
    /// Returns true for the built-in number formats that show a date or time.
    static bool IsBuiltInDateFormat(unsigned id);
};

} // namespace pelmatic::ooxml

#endif
