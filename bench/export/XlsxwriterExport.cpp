/*
 * Extracts both selected records first, so a failed extraction returns its description before a
 * workbook is created, then streams the values into one column.
 */
#include "XlsxwriterExport.h"

#include "archive/Extraction.h"

#include <xlsxwriter.h>

namespace pelmatic::bench {

std::string WriteWithXlsxwriter(const jobs::JobRequest& selection, const std::string& path) {
    archive::VoltageValues voltage;
    archive::HarmonicValues harmonics;
    if (const auto status =
            archive::ExtractSelectedRecords(selection.Voltage, selection.Harmonics, &voltage, &harmonics);
        status != 0)
        return archive::describe(status);
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (!workbook)
        return "cannot create " + path;
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, nullptr);
    lxw_row_t row = 0;
    // `row` runs on across both records: 9000 voltage values fill rows 0 to 8999, and 40 harmonics
    // follow from 9000.
    for (const auto* values : {&voltage, &harmonics})
        for (double value : *values)
            worksheet_write_number(worksheet, row++, 0, value, nullptr);
    // Closing is what writes the file, so write errors surface here.
    if (const lxw_error error = workbook_close(workbook); error != LXW_NO_ERROR)
        return lxw_strerror(error);
    return {};
}

} // namespace pelmatic::bench
