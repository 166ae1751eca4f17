#ifndef PELMATIC_JOBS_EXPORTJOB_H
#define PELMATIC_JOBS_EXPORTJOB_H

#include "archive/Status.h"
#include "jobs/JobRequest.h"

#include <cstddef>

namespace pelmatic::jobs {
class JobHost;
}

namespace pelmatic::office {

class OfficeServers;

/// The caption the job gives its progress display.
inline constexpr const char* ExportCaption = "Экспорт в Excel";
/// The worksheet name of the voltage workbook.
inline constexpr const char* VoltageSheetName = "Периодные значения напряжения";
/// The worksheet name of the harmonics workbook.
inline constexpr const char* HarmonicsSheetName = "Коэффициенты гармоник тока";

/// Writes the chosen records into new workbooks of "Excel.Application" from `servers`, one value per cell
/// in column A of a one-sheet workbook per record, and makes Excel visible. Returns the extraction's
/// status when it failed (Excel untouched), else 0, also after a cancel or a failure the job reported
/// through `host` itself. On cancel or failure the workbooks the job added are closed unsaved, and Excel
/// is told to quit only when the job started it (an instance the user had running is left alone).
archive::Status ExportJob(jobs::JobHost& host, OfficeServers& servers, const jobs::JobRequest& selection);

/// How an export ended beyond its status, for hosts that report more than the job itself does.
struct ExportOutcome {
    /// The values extracted for each record (0 for a record not chosen or no longer in the archive).
    std::size_t VoltageValues = 0;
    std::size_t HarmonicValues = 0;
    /// True when the job was cancelled.
    bool Cancelled = false;
    /// True when the job reported a failure through the host (and cleaned up).
    bool Failed = false;
};

/// ExportJob that also fills `outcome`.
archive::Status ExportJob(jobs::JobHost& host, OfficeServers& servers, const jobs::JobRequest& selection,
                          ExportOutcome& outcome);

} // namespace pelmatic::office

#endif
