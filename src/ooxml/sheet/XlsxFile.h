#ifndef PELMATIC_OOXML_SHEET_XLSXFILE_H
#define PELMATIC_OOXML_SHEET_XLSXFILE_H

#include "ooxml/package/Package.h"
#include "ooxml/sheet/Workbook.h"

#include <string>

namespace pelmatic::ooxml {

/// Returns `book` as a SpreadsheetML package (.xlsx): content types, relationships, workbook, styles,
/// shared strings and one part per worksheet. A workbook read from a package is written as that package
/// with the cells of its sheets and its charts replaced (cell formatting is not kept). Throws PackageError.
Package WriteXlsx(const Workbook& book);

/// Returns the cells of `book`'s worksheets as a new SpreadsheetML package, without the drawings and
/// charts a workbook read from a package holds: the data a pasted chart carries for "Edit Data", whose
/// chart is the pasted part itself. Throws PackageError.
Package WriteXlsxCells(const Workbook& book);

/// Reads the worksheets of a SpreadsheetML package (.xlsx, .xlsm, our .tpl), their chart objects
/// included, into `book`, which keeps the package. Throws PackageError naming `origin`.
void ReadXlsx(Package package, const std::string& origin, Workbook& book);

} // namespace pelmatic::ooxml

#endif
