#ifndef PELMATIC_ARCHIVE_STATUS_H
#define PELMATIC_ARCHIVE_STATUS_H

#include <cstdint>
#include <string>

namespace pelmatic::archive {

/// The archive layer's unsigned status: 0 for success, Windows error codes, or the archive's own codes.
using Status = std::uint32_t;

/// Success.
inline constexpr Status StatusOk = 0;
/// Windows ERROR_FILE_NOT_FOUND.
inline constexpr Status ErrorFileNotFound = 2;
/// Windows ERROR_PATH_NOT_FOUND: a folder on the way to the file is missing (Windows only; Linux
/// reports a missing folder as ErrorFileNotFound).
inline constexpr Status ErrorPathNotFound = 3;
/// Windows ERROR_ACCESS_DENIED.
inline constexpr Status ErrorAccessDenied = 5;
/// Windows ERROR_INVALID_DATA: the file size is not a multiple of 4 bytes.
inline constexpr Status ErrorInvalidData = 13;
/// Windows ERROR_SHARING_VIOLATION.
inline constexpr Status ErrorSharingViolation = 32;
/// A block in a typed area has a type other than the area's.
inline constexpr Status ArchiveWrongBlockType = 0xA0000004u;
/// A block header gives a length below 3, or a payload has the wrong size.
inline constexpr Status ArchiveWrongBlockSize = 0xA0000005u;
/// The file was written while it was read (its size or time of change moved): what was read may be
/// neither the old content nor the new, so nothing of it is given.
inline constexpr Status ArchiveChanged = 0xA0000006u;
/// The walk needed a word beyond the end of the file, or a handler failed.
inline constexpr Status ArchiveDamaged = 0xA00000FFu;

/// Returns the user's text for a status: the Russian messages for the archive's own codes,
/// a clear text for the Windows codes (with the system's reason where one is known).
std::string describe(Status status);

/// As describe, for a failure to read the file at `path`: where the path names a folder, a socket,
/// a FIFO or a device (which the system reports as access denied, a device not ready or not a file),
/// says so ("Это папка, а не файл архива.").
std::string describe(Status status, const std::string& path);

/// Returns true for the three archive codes that the commands report with their Russian messages.
constexpr bool isArchiveCode(Status status)
{
    return status == ArchiveWrongBlockType || status == ArchiveWrongBlockSize || status == ArchiveDamaged;
}

} // namespace pelmatic::archive

#endif
