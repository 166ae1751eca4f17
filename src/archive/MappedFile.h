#ifndef PELMATIC_ARCHIVE_MAPPEDFILE_H
#define PELMATIC_ARCHIVE_MAPPEDFILE_H

#include "archive/Status.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pelmatic::archive {

// Further Windows codes that the errno mapping below can give.
/// Windows ERROR_INVALID_FUNCTION: the path names a pipe, socket or device, not a file.
inline constexpr Status ErrorNotRegularFile = 1;
/// Windows ERROR_TOO_MANY_OPEN_FILES.
inline constexpr Status ErrorTooManyOpenFiles = 4;
/// Windows ERROR_NOT_ENOUGH_MEMORY.
inline constexpr Status ErrorNotEnoughMemory = 8;
/// Windows ERROR_NOT_READY.
inline constexpr Status ErrorDeviceNotReady = 21;
/// Windows ERROR_GEN_FAILURE: any errno without a closer counterpart.
inline constexpr Status ErrorGenFailure = 31;
/// Windows ERROR_INVALID_PARAMETER.
inline constexpr Status ErrorInvalidParameter = 87;
/// Windows ERROR_FILENAME_EXCED_RANGE.
inline constexpr Status ErrorFilenameTooLong = 206;
/// Windows ERROR_FILE_TOO_LARGE.
inline constexpr Status ErrorFileTooLarge = 223;
/// Windows ERROR_IO_DEVICE.
inline constexpr Status ErrorIoDevice = 1117;
/// Windows ERROR_CANT_RESOLVE_FILENAME.
inline constexpr Status ErrorCantResolveFilename = 1921;

/// Returns the Windows error code that stands for a POSIX errno value:
///
/// | errno                    | code |                       | errno                  | code |
/// |--------------------------|------|-----------------------|------------------------|------|
/// | ENOENT, ENOTDIR          | 2    |                       | EMFILE, ENFILE         | 4    |
/// | EACCES, EPERM, EISDIR    | 5    |                       | ENOMEM                 | 8    |
/// | EBUSY, ETXTBSY, EAGAIN   | 32   |                       | ENODEV, ENXIO, ENOMEDIUM | 21 |
/// | EINVAL                   | 87   |                       | ENAMETOOLONG           | 206  |
/// | EFBIG, EOVERFLOW         | 223  |                       | EIO                    | 1117 |
/// | ELOOP                    | 1921 |                       | anything else          | 31   |
Status StatusFromErrno(int error);

/// A whole file mapped read-only; move-only, unmapped and closed on destruction.
class MappedFile final {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    /// Opens and maps the file at `path`; returns 0 or the Windows code of the failing call.
    /// A path that is a directory gives 5, a pipe or device 1. An empty file is opened but not mapped.
    Status open(const std::string& path);

    /// Returns the mapped bytes (empty for an empty file or before a successful open).
    std::span<const unsigned char> bytes() const { return {m_data, m_size}; }

    /// Returns true when the file is now shorter than the mapping (it was truncated while mapped).
    bool shrank() const;

    /// Returns true when the file's size or time of last change differs from what they were at open
    /// (it was written while mapped, and what was read may be neither the old content nor the new).
    bool changed() const;

    /// Unmaps the view and closes the file.
    void close() noexcept;

private:
#ifdef _WIN32
    using Handle = void*;
    static constexpr Handle NoFile = nullptr;
#else
    using Handle = int;
    static constexpr Handle NoFile = -1;
#endif
    /// The file's size and time of last change (the system's units) when it was opened.
    struct Stamp {
        std::uint64_t size = 0;
        std::int64_t seconds = 0;
        std::int64_t fraction = 0;
        bool operator==(const Stamp&) const = default;
    };
    /// Reads the stamp of the open file; false when the system cannot tell.
    bool stamp(Stamp& out) const;

    Handle m_fd = NoFile;
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    Stamp m_opened;
};

/// Keeps reads of a mapping from crashing the process when the file shrinks under it.
/// While a guard lives, a bus error (on Windows an in-page error) on this thread inside its range replaces the pages from the
/// faulting one to the end of the range with zero pages and marks the guard tripped, so the walk
/// goes on over zeros and the caller turns the result into a status. Other bus errors reach the
/// handler that was installed before. Guards are per thread and may nest on different threads.
class BusErrorGuard final {
public:
    BusErrorGuard(std::span<const unsigned char> range);
    ~BusErrorGuard();
    BusErrorGuard(const BusErrorGuard&) = delete;
    BusErrorGuard& operator=(const BusErrorGuard&) = delete;

    /// Returns true when a bus error was caught inside the range.
    bool tripped() const;

    /// The guard's shared state, reached by the signal handler through a thread-local pointer.
    struct State {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
        std::uintptr_t pageSize = 0;
        volatile int tripped = 0;
        State* outer = nullptr;
    };

private:
    State m_state;
};

} // namespace pelmatic::archive

#endif
