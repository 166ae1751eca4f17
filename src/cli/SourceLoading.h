#ifndef PELMATIC_CLI_SOURCELOADING_H
#define PELMATIC_CLI_SOURCELOADING_H

#include "archive/Status.h"
#include "cli/RecordArg.h"

#include <cstddef>
#include <string>
#include <vector>

namespace pelmatic::cli {

/// The values of one part, or why there are none.
struct LoadedValues {
    archive::Status Status = archive::StatusOk; ///< non-zero: the record could not be extracted
    std::string Error;                          ///< a values file or workbook that could not be read
    std::vector<double> Values;
};

/// Extracts the voltage (`voltage`) or harmonics record `record` of its archive.
LoadedValues LoadArchiveRecord(const ArchiveAtTime& record, bool voltage);

/// Reads column A of the first worksheet through the built-in Excel, with the calls the protocol's
/// sections make: cell (i + 1, 1) for value i, up to the first cell without a number or `maxValues`.
/// A voltage column that fills the sheet to its last row, or that numbers follow below its end, is
/// refused as the voltage section refuses it.
LoadedValues LoadWorkbook(const std::string& path, std::size_t maxValues);

} // namespace pelmatic::cli

#endif
