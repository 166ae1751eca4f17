/*
 * Maps a whole file read-only and keeps a reader running when pages of the mapping vanish, with
 * one implementation for Windows and one for POSIX. A successful open leaves a handle, a stamp of
 * size and write time, and a view unless the file is empty; shrank and changed later query the
 * handle and compare against these. BusErrorGuard links its state into a per-thread list, which a
 * process-wide fault handler searches to find whose range was hit. A reader therefore creates the
 * guard before touching the bytes and asks tripped before destroying it; guards on one thread must
 * end in reverse order of creation.
 */
#include "archive/MappedFile.h"

#include <cerrno>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

#ifdef _WIN32
#include "platform/Paths.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pelmatic::archive {

// Compiled on both platforms, so errno names that a C library may lack are tested with #ifdef;
// without them the value falls through to ErrorGenFailure.
Status StatusFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ErrorAccessDenied;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
    case EAGAIN: // a mandatory lock held by another program
        return ErrorSharingViolation;
    case EMFILE:
    case ENFILE:
        return ErrorTooManyOpenFiles;
    case ENOMEM:
        return ErrorNotEnoughMemory;
    case ENODEV:
    case ENXIO:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return ErrorDeviceNotReady;
    case EINVAL:
        return ErrorInvalidParameter;
    case ENAMETOOLONG:
        return ErrorFilenameTooLong;
    case EFBIG:
    case EOVERFLOW:
        return ErrorFileTooLarge;
    case EIO:
        return ErrorIoDevice;
#ifdef ELOOP
    case ELOOP:
        return ErrorCantResolveFilename;
#endif
    default:
        return ErrorGenFailure;
    }
}

MappedFile::~MappedFile()
{
    close();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_fd(other.m_fd), m_data(other.m_data), m_size(other.m_size)
{
    // The source goes back to the closed state, so its destructor releases neither the handle nor
    // the view taken over here.
    other.m_fd = NoFile;
    other.m_data = nullptr;
    other.m_size = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    // Without this test a self-move would unmap the view and then copy the emptied fields.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_fd = NoFile;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

#ifdef _WIN32

Status MappedFile::open(const std::string& path)
{
    // Lets one object be opened repeatedly; a failure further down also ends in the closed state.
    close();
    // Others may go on reading, writing or renaming the file while it is mapped, as on Linux.
    HANDLE file = ::CreateFileW(platform::PathFromUtf8(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return static_cast<Status>(::GetLastError());
    // Stored before any check, so that close() releases the handle on the failing paths below.
    m_fd = file;
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        close();
        return ErrorNotRegularFile;
    }
    // Taken before the size is read and the view is made, so a write that falls in between can
    // still show up in changed().
    if (!stamp(m_opened)) {
        // Read before close(), whose own system calls may overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        close();
        return static_cast<Status>(error);
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) {
        const DWORD error = ::GetLastError();
        close();
        return static_cast<Status>(error);
    }
    // Windows refuses to create a mapping of an empty file. The handle stays open and bytes() is
    // an empty span.
    if (size.QuadPart == 0)
        return StatusOk;
    // Matters where size_t is narrower than the 64-bit file size, as in a 32-bit process.
    if (static_cast<std::uintmax_t>(size.QuadPart) > SIZE_MAX) {
        close();
        return ErrorFileTooLarge;
    }
    HANDLE mapping = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
        const DWORD error = ::GetLastError();
        close();
        return static_cast<Status>(error);
    }
    void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    // Fetched before CloseHandle can replace it; it means something only when the view is null.
    const DWORD error = ::GetLastError();
    ::CloseHandle(mapping); // the view keeps the mapping alive
    if (view == nullptr) {
        close();
        return static_cast<Status>(error);
    }
    m_data = static_cast<const unsigned char*>(view);
    m_size = static_cast<std::size_t>(size.QuadPart);
    return StatusOk;
}

bool MappedFile::stamp(Stamp& out) const
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (m_fd == nullptr || !::GetFileInformationByHandle(m_fd, &info))
        return false;
    // The size arrives in two 32-bit halves: high 1 and low 5 give 4294967301.
    out.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // The whole 64-bit FILETIME goes into this field, in 100 ns ticks rather than seconds. Stamps
    // are only tested for equality, so the unit does not matter and fraction can stay 0.
    out.seconds = (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                  info.ftLastWriteTime.dwLowDateTime;
    out.fraction = 0;
    return true;
}

bool MappedFile::shrank() const
{
    LARGE_INTEGER size{};
    // No open file or a failed query counts as "not shorter", whereas changed() treats a failed
    // query as a change.
    if (m_fd == nullptr || !::GetFileSizeEx(m_fd, &size))
        return false;
    return static_cast<std::uintmax_t>(size.QuadPart) < m_size;
}

bool MappedFile::changed() const
{
    Stamp now;
    return m_fd != nullptr && (!stamp(now) || !(now == m_opened));
}

void MappedFile::close() noexcept
{
    // A guard that caught a vanished page put plain zeroed memory in the view's place.
    if (m_data != nullptr && !::UnmapViewOfFile(m_data))
        ::VirtualFree(const_cast<unsigned char*>(m_data), 0, MEM_RELEASE);
    if (m_fd != nullptr)
        ::CloseHandle(m_fd);
    m_fd = nullptr;
    m_data = nullptr;
    m_size = 0;
}

namespace {

// Head of this thread's list of live guards, innermost first. The handler runs on the faulting
// thread and so sees that thread's own list.
thread_local BusErrorGuard::State* t_guard = nullptr;
std::once_flag g_installOnce;

// Windows cannot shrink a mapped file, but a page can still vanish under the view: a network share
// or a removable disk gone gives EXCEPTION_IN_PAGE_ERROR. Wine reports a file cut short by a Linux
// program as an access violation. Either inside a guard's range puts zeroed memory in place of the
// whole view (a view cannot be unmapped in part) and goes on.
LONG CALLBACK OnPageFault(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    // Both codes carry the faulting address as their second parameter, so a record with fewer than
    // two cannot be matched to a range.
    if ((record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR && record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) ||
        record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const std::uintptr_t address = record->ExceptionInformation[1];
    BusErrorGuard::State* guard = t_guard;
    // The innermost guard containing the address wins; an outer guard over the same bytes is not
    // marked as tripped.
    for (; guard != nullptr; guard = guard->outer) {
        if (address >= guard->begin && address < guard->end)
            break;
    }
    if (guard == nullptr)
        return EXCEPTION_CONTINUE_SEARCH;
    MEMORY_BASIC_INFORMATION region{};
    if (::VirtualQuery(reinterpret_cast<void*>(address), &region, sizeof region) == 0)
        return EXCEPTION_CONTINUE_SEARCH;
    // The view may start before the guarded range, so the length is counted from the view's base:
    // base 0x10000 and guard end 0x15000 give 0x5000 bytes.
    auto* base = static_cast<unsigned char*>(region.AllocationBase);
    const std::size_t length = guard->end - reinterpret_cast<std::uintptr_t>(base);
    if (::UnmapViewOfFile(base)) {
        // Allocating at the same base keeps the reader's pointers valid, and freshly committed
        // memory reads as zeros.
        if (::VirtualAlloc(base, length, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) == nullptr)
            return EXCEPTION_CONTINUE_SEARCH;
    } else {
        // Already zeroed memory of ours, made unreadable: make it readable again.
        DWORD previous = 0;
        if (!::VirtualProtect(base, length, PAGE_READONLY, &previous))
            return EXCEPTION_CONTINUE_SEARCH;
    }
    guard->tripped = 1;
    // Runs the faulting instruction again, which now finds readable memory.
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The nonzero first argument puts the handler at the front of the vectored handlers, which run
// before frame-based ones.
void installHandler()
{
    ::AddVectoredExceptionHandler(1, OnPageFault);
}

} // namespace

BusErrorGuard::BusErrorGuard(std::span<const unsigned char> range)
{
    std::call_once(g_installOnce, installHandler);
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    m_state.begin = reinterpret_cast<std::uintptr_t>(range.data());
    m_state.end = m_state.begin + range.size();
    m_state.pageSize = system.dwPageSize;
    // Saves the previous head, so the destructor can restore it. An empty range has begin equal to
    // end and matches no address.
    m_state.outer = t_guard;
    t_guard = &m_state;
}

BusErrorGuard::~BusErrorGuard()
{
    t_guard = m_state.outer;
}

bool BusErrorGuard::tripped() const
{
    return m_state.tripped != 0;
}

#else

Status MappedFile::open(const std::string& path)
{
    close();
    // Non-blocking so that a named pipe cannot hang the open; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return StatusFromErrno(errno);
    m_fd = fd;

    // Queries the descriptor, not the path, so the checks apply to the very file that was opened
    // even if the path is renamed meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        close();
        return StatusFromErrno(error);
    }
    // A read-only open of a directory succeeds on POSIX, so it is refused here with the same code
    // that EISDIR maps to.
    if (S_ISDIR(info.st_mode)) {
        close();
        return ErrorAccessDenied;
    }
    if (!S_ISREG(info.st_mode)) {
        close();
        return ErrorNotRegularFile;
    }
    // Comes from the same fstat as the mapped size, so the stamp and the mapping's length agree.
    m_opened = {static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
    // mmap rejects a length of zero; the descriptor stays open with no view.
    if (info.st_size == 0)
        return StatusOk;
    if (static_cast<std::uintmax_t>(info.st_size) > SIZE_MAX) {
        close();
        return ErrorFileTooLarge;
    }

    const auto size = static_cast<std::size_t>(info.st_size);
    // With a shared mapping, writes by other programs can appear in the view while it is being
    // read.
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        const int error = errno;
        close();
        return StatusFromErrno(error);
    }
    m_data = static_cast<const unsigned char*>(view);
    m_size = size;
    return StatusOk;
}

bool MappedFile::stamp(Stamp& out) const
{
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return false;
    out.size = static_cast<std::uint64_t>(info.st_size);
    out.seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    // Nanoseconds tell apart two writes within one second that leave the size the same, as far as
    // the file system records them.
    out.fraction = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return true;
}

bool MappedFile::shrank() const
{
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return false;
    // With 8000 bytes mapped, a file now 6000 long gives true; one grown to 9000 gives false and
    // is left to changed().
    return static_cast<std::uintmax_t>(info.st_size) < m_size;
}

bool MappedFile::changed() const
{
    Stamp now;
    // A file whose stamp can no longer be read counts as changed; an object with no open file does
    // not.
    return m_fd >= 0 && (!stamp(now) || !(now == m_opened));
}

void MappedFile::close() noexcept
{
    // Also removes any zero pages the signal handler put in, since they lie within the same
    // address range. It needs m_size, so the fields are reset last.
    if (m_data != nullptr)
        ::munmap(const_cast<unsigned char*>(m_data), m_size);
    // Descriptor 0 is valid, hence the comparison with zero and -1 as the closed value.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_data = nullptr;
    m_size = 0;
}

namespace {

thread_local BusErrorGuard::State* t_guard = nullptr;
struct sigaction g_previousAction {}; // written once, before the handler can run
std::once_flag g_installOnce;

// Runs on the faulting thread. mmap is a plain system call here; nothing else in the handler allocates
// or locks.
void onBusError(int signal, siginfo_t* info, void* context)
{
    // The signal may land between a failed call and the interrupted code's reading of errno, and
    // the mmap below can overwrite it.
    const int savedErrno = errno;
    BusErrorGuard::State* guard = t_guard;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (; guard != nullptr; guard = guard->outer) {
        if (address >= guard->begin && address < guard->end)
            break;
    }
    if (guard != nullptr) {
        // The pages past the file's new end can never be read again: put zero pages in their place.
        const std::uintptr_t page = address & ~(guard->pageSize - 1);
        // MAP_FIXED replaces the pages in place, so the reader's pointers stay valid, and pages
        // before the faulting one keep the file's content. A guard end of 0x15800 gives a length
        // of 0x3800, which the kernel extends to the page end at 0x16000.
        void* replaced = ::mmap(reinterpret_cast<void*>(page), guard->end - page, PROT_READ,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (replaced != MAP_FAILED) {
            guard->tripped = 1;
            errno = savedErrno;
            // Returning repeats the faulting read, which now yields zeros.
            return;
        }
    }
    // Not ours: hand the signal to whoever had it before.
    if ((g_previousAction.sa_flags & SA_SIGINFO) != 0 && g_previousAction.sa_sigaction != nullptr) {
        g_previousAction.sa_sigaction(signal, info, context);
    } else if (g_previousAction.sa_handler != SIG_DFL && g_previousAction.sa_handler != SIG_IGN) {
        g_previousAction.sa_handler(signal);
    } else {
        // Re-executing the faulting access with the default action ends the process as it would have.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(SIGBUS, &fallback, nullptr);
    }
    errno = savedErrno;
}

void installHandler()
{
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    // SA_SIGINFO selects the three-argument handler form, which supplies the faulting address in
    // si_addr.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previousAction);
}

} // namespace

BusErrorGuard::BusErrorGuard(std::span<const unsigned char> range)
{
    std::call_once(g_installOnce, installHandler);
    m_state.begin = reinterpret_cast<std::uintptr_t>(range.data());
    m_state.end = m_state.begin + range.size();
    m_state.pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    m_state.outer = t_guard;
    // The handler interrupts this same thread, so compiler ordering is enough: the state must be
    // complete before it is linked in, and the fence after the link keeps guarded reads from
    // moving ahead of it.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = &m_state;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

BusErrorGuard::~BusErrorGuard()
{
    // Keeps reads of the mapping from being moved past the point where the guard is unlinked.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = m_state.outer;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool BusErrorGuard::tripped() const
{
    return m_state.tripped != 0;
}

#endif

} // namespace pelmatic::archive
