#ifndef PELMATIC_JOBS_JOBREQUEST_H
#define PELMATIC_JOBS_JOBREQUEST_H

#include "archive/RecordRef.h"

namespace pelmatic::jobs {

/// The job a request asks for.
enum JobKind : int { JobKindExport = 0, JobKindProtocol = 1 };

/// Where an entry of a request takes its values from: a record of the archive its Path names (an
/// entry of the record lists, whatever the file is called), or the first worksheet of the data
/// workbook its Path names (a file the user chose as a workbook; its Time is not used).
enum class EntrySource : unsigned char { Archive, Workbook };

/// What a job is asked to do: its kind and its voltage and harmonics sources, each a copy of the chosen
/// entry (an archive record or a data workbook); an empty Path means nothing chosen. The kind of
/// each entry travels with it and is never guessed from the file's name.
struct JobRequest {
    int JobKind = JobKindExport;
    archive::RecordRef Voltage;
    archive::RecordRef Harmonics;
    EntrySource VoltageSource = EntrySource::Archive;
    EntrySource HarmonicsSource = EntrySource::Archive;
};

} // namespace pelmatic::jobs

#endif
