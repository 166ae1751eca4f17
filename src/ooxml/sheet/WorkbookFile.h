#ifndef PELMATIC_OOXML_SHEET_WORKBOOKFILE_H
#define PELMATIC_OOXML_SHEET_WORKBOOKFILE_H

#include "ooxml/sheet/Workbook.h"

#include <filesystem>
#include <memory>
#include <string>

namespace pelmatic::ooxml {

/// Largest legacy (.xls) or text (.csv) workbook file read.
inline constexpr std::uintmax_t MaxFlatFileBytes = 64u << 20;

/// Reads the workbook file at `path`, telling the format by its content: a SpreadsheetML package
/// (.xlsx, .xlsm, .tpl), an OpenDocument spreadsheet (.ods), a legacy BIFF workbook (.xls, through
/// FreeXL) or, for anything else, comma- or semicolon-separated text. Throws PackageError naming the file.
std::unique_ptr<Workbook> ReadWorkbookFile(const std::filesystem::path& path);

/// Reads an OpenDocument spreadsheet package (content.xml). Throws PackageError.
void ReadOds(const Package& package, const std::string& origin, Workbook& book);
/// Reads a BIFF workbook through FreeXL. Throws PackageError.
void ReadXls(const std::filesystem::path& path, Workbook& book);
/// Reads separated text; the sheet is named `sheetName`. Throws PackageError.
void ReadCsv(const std::string& text, const std::string& origin, const std::string& sheetName, Workbook& book);

} // namespace pelmatic::ooxml

#endif
