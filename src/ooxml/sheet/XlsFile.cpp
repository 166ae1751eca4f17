/*
 * Loads a BIFF workbook through FreeXL's C interface. ReadXls opens the file, then takes the
 * sheets in order: it selects one, asks for its dimensions, and passes each readable cell to
 * Worksheet::Load with the kind that matches FreeXL's type. Dates arrive as text and go through
 * FreeXlDate, and failures to open become user messages through OpenProblem. Each sheet is
 * finished and the book's size checked before the next one starts.
 */
#include "ooxml/sheet/SheetPart.h"
#include "ooxml/sheet/WorkbookFile.h"

#include <freexl.h>

#include <stdexcept>
#include <string>

namespace pelmatic::ooxml {
namespace {

// Closes the workbook on every way out of ReadXls, including its many throws, so no error path
// needs its own freexl_close.
struct FreeXlHandle {
    const void* handle = nullptr;
    ~FreeXlHandle()
    {
        if (handle)
            freexl_close(handle);
    }
};

/// Converts FreeXL's date texts ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS") into OLE dates.
bool FreeXlDate(std::string text, double& ole)
{
    // "2024-05-01 12:30:00" has 19 characters with the space at index 10; ParseIsoDate is given
    // the ISO form with a "T" there.
    if (text.size() == 19 && text[10] == ' ')
        text[10] = 'T';
    // A bare time has no day, so it is put on 1899-12-30, day zero of OLE dates: "06:00:00"
    // becomes 0.25.
    if (text.size() == 8 && text[2] == ':') {
        if (!ParseIsoDate("1899-12-30T" + text, ole))
            return false;
        return true;
    }
    return ParseIsoDate(text, ole);
}

/// Why FreeXL could not open a file, in the user's words.
std::string OpenProblem(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return "файл не найден или не открывается";
    case FREEXL_INSUFFICIENT_MEMORY: return "не хватило памяти";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE: return "это не книга Excel 97–2003 (нет её заголовка)";
    case FREEXL_CFBF_READ_ERROR:
    case FREEXL_CFBF_SEEK_ERROR: return "файл обрывается раньше, чем кончается книга (не докопирован?)";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "в файле нет книги Excel (возможно, это документ Word или зашифрованный файл)";
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET: return "текст книги в кодировке, которую программа не читает";
    default: return "книга испорчена";
    }
}

} // namespace

void ReadXls(const std::filesystem::path& path, Workbook& book)
{
    const std::string origin = path.string();
    std::error_code ec;
    // The size is checked before FreeXL is asked to open the file.
    if (std::filesystem::file_size(path, ec) > MaxFlatFileBytes)
        throw PackageError(origin + ": файл больше " + std::to_string(MaxFlatFileBytes >> 20) + " МиБ, файл отвергнут");
    FreeXlHandle xls;
    const int opened = freexl_open(origin.c_str(), &xls.handle);
    if (opened != FREEXL_OK)
        throw PackageError(origin + ": книга Excel 97–2003 не читается: " + OpenProblem(opened) +
                           "; откройте её в Excel или LibreOffice и сохраните как .xlsx");
    unsigned int sheets = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw PackageError(origin + ": в книге нет листов");
    // FreeXL takes the sheet index as unsigned short; the bound keeps the casts below from
    // wrapping round to an earlier sheet.
    for (unsigned int s = 0; s < sheets && s < 65535; ++s) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(xls.handle, static_cast<unsigned short>(s), &name) != FREEXL_OK)
            throw PackageError(origin + ": не удаётся прочитать имя листа " + std::to_string(s + 1));
        // The dimension and cell calls below take no sheet index and work on the active sheet, so
        // it must be selected first.
        if (freexl_select_active_worksheet(xls.handle, static_cast<unsigned short>(s)) != FREEXL_OK)
            throw PackageError(origin + ": не удаётся прочитать лист " + std::to_string(s + 1));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK)
            throw PackageError(origin + ": не удаётся прочитать размеры листа " + std::to_string(s + 1));
        // The sheet is appended without AddSheet, so a name from the file is kept even where
        // CheckSheetName would refuse it. A null name falls back to the position: the third sheet
        // becomes "Лист3".
        book.Sheets().push_back(std::make_shared<Worksheet>(name ? name : "Лист" + std::to_string(s + 1)));
        Worksheet& sheet = *book.Sheets().back();
        try {
            for (unsigned int r = 0; r < rows && r < Worksheet::MaxRows; ++r) {
                for (unsigned short c = 0; c < columns && c < Worksheet::MaxColumns; ++c) {
                    FreeXL_CellValue v;
                    // A cell FreeXL cannot deliver is skipped and the rest of the sheet is still
                    // read.
                    if (freexl_get_cell_value(xls.handle, r, c, &v) != FREEXL_OK)
                        continue;
                    double ole = 0;
                    switch (v.type) {
                    case FREEXL_CELL_INT:
                        // FreeXL counts rows and columns from 0 and Worksheet from 1, so r = 0, c
                        // = 0 is loaded as A1.
                        sheet.Load(r + 1, c + 1u, CellKind::Number, v.value.int_value);
                        break;
                    case FREEXL_CELL_DOUBLE:
                        sheet.Load(r + 1, c + 1u, CellKind::Number, v.value.double_value);
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                        // The text pointer may be null, from which a std::string must not be
                        // built, so an empty text takes its place.
                        sheet.Load(r + 1, c + 1u, CellKind::String, 0, v.value.text_value ? v.value.text_value : "");
                        break;
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        if (v.value.text_value && FreeXlDate(v.value.text_value, ole))
                            sheet.Load(r + 1, c + 1u, CellKind::Date, ole);
                        break;
                    // Types without a case, empty cells among them, load nothing, so memory
                    // follows the filled cells and not the dimensions.
                    default:
                        break;
                    }
                }
            }
        } catch (const std::length_error&) {
            throw PackageError(origin + ": ячеек больше, чем " + std::to_string(Worksheet::MaxCells) + "; файл отвергнут");
        }
        // Loading must be finished before CheckBookSize, which counts the cells through Cells().
        sheet.FinishLoading();
        // Checking after each sheet stops an oversized book before its remaining sheets are
        // loaded.
        CheckBookSize(book, origin);
    }
}

} // namespace pelmatic::ooxml
