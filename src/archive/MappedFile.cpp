#include "archive/MappedFile.h"

#include <cerrno>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmatic::archive {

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
    case ETXTBSY:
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
    case ELOOP:
        return ErrorCantResolveFilename;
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
    other.m_fd = -1;
    other.m_data = nullptr;
    other.m_size = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_fd = -1;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

Status MappedFile::open(const std::string& path)
{
    close();
    // Non-blocking so that a named pipe cannot hang the open; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return StatusFromErrno(errno);
    m_fd = fd;

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        close();
        return StatusFromErrno(error);
    }
    if (S_ISDIR(info.st_mode)) {
        close();
        return ErrorAccessDenied;
    }
    if (!S_ISREG(info.st_mode)) {
        close();
        return ErrorNotRegularFile;
    }
    if (info.st_size == 0)
        return StatusOk;
    if (static_cast<std::uintmax_t>(info.st_size) > SIZE_MAX) {
        close();
        return ErrorFileTooLarge;
    }

    const auto size = static_cast<std::size_t>(info.st_size);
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

bool MappedFile::shrank() const
{
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return false;
    return static_cast<std::uintmax_t>(info.st_size) < m_size;
}

void MappedFile::close() noexcept
{
    if (m_data != nullptr)
        ::munmap(const_cast<unsigned char*>(m_data), m_size);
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
        void* replaced = ::mmap(reinterpret_cast<void*>(page), guard->end - page, PROT_READ,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (replaced != MAP_FAILED) {
            guard->tripped = 1;
            errno = savedErrno;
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
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = &m_state;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

BusErrorGuard::~BusErrorGuard()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_guard = m_state.outer;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

bool BusErrorGuard::tripped() const
{
    return m_state.tripped != 0;
}

} // namespace pelmatic::archive
