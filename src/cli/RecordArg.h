#ifndef PELMATIC_CLI_RECORDARG_H
#define PELMATIC_CLI_RECORDARG_H

#include "archive/SystemTime.h"

#include <string>
#include <string_view>

namespace pelmatic::cli {

/// Parses TIME, "YYYY-MM-DD hh:mm:ss", into the raw fields of a record time: the digits are taken
/// as they stand (an hour of 25 stays 25, so any time a record can carry can be named), day of week
/// and milliseconds 0. Returns an error text, or "" with `time` filled.
std::string ParseRecordTime(std::string_view text, archive::SystemTime& time);

/// Returns a record time as "YYYY-MM-DD hh:mm:ss" from its raw fields (the form ParseRecordTime reads).
inline std::string FormatRecordTime(const archive::SystemTime& time)
{
    return archive::FormatTimeFields(time);
}

/// Room for the longest FormatRecordTime text.
inline constexpr std::size_t RecordTimeCapacity = archive::TimeFieldsCapacity;

/// Writes the FormatRecordTime text into `buffer` and returns it, without allocating (for long lists).
inline std::string_view FormatRecordTime(const archive::SystemTime& time, char (&buffer)[RecordTimeCapacity])
{
    return archive::FormatTimeFields(time, buffer);
}

/// An archive and a record time named together as ARCHIVE@TIME.
struct ArchiveAtTime {
    std::string Archive;
    archive::SystemTime Time;
};

/// Returns true when `path` ends in ".IM2" in any letter case: the name of an archive. Used only to
/// tell the user that an archive was named without "@TIME"; what a source is follows from its form.
bool HasArchiveExtension(std::string_view path);

/// Splits ARCHIVE@TIME at the last '@' (a path may hold '@' itself) and parses the time.
/// Returns an error text, or "" with `out` filled.
std::string ParseArchiveAtTime(std::string_view text, ArchiveAtTime& out);

} // namespace pelmatic::cli

#endif
