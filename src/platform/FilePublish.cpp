#include "platform/FilePublish.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "platform/Paths.h"

#ifdef _WIN32
#include "platform/SystemMessage.h"

#include <cstddef>
#include <cstring>
#include <vector>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pelmatic::platform {
namespace {

constexpr std::size_t TemporaryDigits = 16;

#ifdef _WIN32
[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what, DWORD error)
{
    throw PublishError(platform::Utf8FromPath(path), what, platform::SystemMessage(error));
}

std::uint64_t ProcessId()
{
    return ::GetCurrentProcessId();
}
#else
std::string Reason(int error)
{
    return std::strerror(error);
}

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& what, int error)
{
    throw PublishError(path.string(), what, Reason(error));
}

std::uint64_t ProcessId()
{
    return static_cast<std::uint64_t>(::getpid());
}
#endif

std::string RandomHex()
{
    static thread_local std::mt19937_64 generator{std::random_device{}() ^
                                                  ProcessId() << 32 ^
                                                  static_cast<std::uint64_t>(
                                                      std::chrono::steady_clock::now().time_since_epoch().count())};
    char digits[TemporaryDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(generator()));
    return digits;
}

#ifndef _WIN32
/// Flushes the folder's entry list, so that a published name survives a power cut.
void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

} // namespace

bool IsTemporaryName(std::string_view name)
{
    if (name.size() != TemporaryPrefix.size() + TemporaryDigits + TemporarySuffix.size() ||
        !name.starts_with(TemporaryPrefix) || !name.ends_with(TemporarySuffix))
        return false;
    for (char c : name.substr(TemporaryPrefix.size(), TemporaryDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

/// Refuses to publish over `target` when something other than a regular file has its name.
void CheckReplaceable(const std::filesystem::path& target)
{
    if (const std::string kind = NonRegularKind(target); !kind.empty())
        throw PublishError(platform::Utf8FromPath(target) + ": это " + kind +
                           ", а не обычный файл; заменить можно только файл");
}

#ifdef _WIN32

std::string NonRegularKind(const std::filesystem::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return "символическая ссылка";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "папка";
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return "устройство";
    return {};
}

namespace {

HANDLE HandleOf(void* handle)
{
    return handle ? static_cast<HANDLE>(handle) : INVALID_HANDLE_VALUE;
}

/// Gives the open file `file` the name `target`, replacing a file of that name when `replace`; the
/// error code when it cannot (ERROR_ALREADY_EXISTS when the name is taken and not to be replaced).
/// Renaming through the writer's own handle: a rename by name would have to open the file again, which
/// the writer's unshared handle forbids as it forbids another run's clean-up.
DWORD RenameOpenFile(HANDLE file, const std::filesystem::path& target, bool replace)
{
    std::error_code ec;
    const std::wstring name = std::filesystem::absolute(target, ec).native();
    if (ec)
        return ERROR_BAD_PATHNAME;
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + (name.size() + 1) * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(info->FileName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
    if (::SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())))
        return 0;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
}

} // namespace

void RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        if (!IsTemporaryName(platform::Utf8FromPath(it->path().filename())))
            continue;
        // Opening it for deleting, sharing nothing, fails while any handle is open on it: a running
        // writer keeps its temporary open from the moment it is made until it is published, and the
        // system closes it when the writer dies. A link is opened itself, never what it names.
        const HANDLE file = ::CreateFileW(it->path().c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        BY_HANDLE_FILE_INFORMATION information {};
        if (::GetFileInformationByHandle(file, &information) &&
            !(information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            FILE_DISPOSITION_INFO remove {TRUE};
            ::SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove);
        }
        ::CloseHandle(file);
    }
}

StagedFile::StagedFile(const std::filesystem::path& folder, std::string_view bytes,
                       const std::filesystem::path& finalName)
    : m_folder(folder)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        m_path = folder / (std::string(TemporaryPrefix) + RandomHex() + std::string(TemporarySuffix));
        // Made and opened in one step, shared with nobody: from this moment until it is published no
        // other run's clean-up can take it, however long this one pauses.
        file = ::CreateFileW(m_path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        m_published = true; // nothing to remove
        Fail(finalName, "не удаётся создать файл", error);
    }
    m_handle = file;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(file, bytes.data() + written, chunk, &n, nullptr)) {
            error = ::GetLastError();
            break;
        }
        if (n == 0) {
            error = ERROR_DISK_FULL;
            break;
        }
        written += n;
    }
    if (error == 0 && !::FlushFileBuffers(file))
        error = ::GetLastError();
    if (error != 0) {
        Discard();
        Fail(finalName, "не удаётся записать файл", error);
    }
}

void StagedFile::Discard() noexcept
{
    const HANDLE file = HandleOf(m_handle);
    m_handle = nullptr;
    if (!m_published && file != INVALID_HANDLE_VALUE) {
        // Gone when the handle closes, with no moment in which another could open it.
        FILE_DISPOSITION_INFO remove {TRUE};
        if (!::SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove)) {
            ::CloseHandle(file);
            ::DeleteFileW(m_path.c_str());
            m_published = true;
            return;
        }
    }
    m_published = true;
    if (file != INVALID_HANDLE_VALUE)
        ::CloseHandle(file);
}

StagedFile::~StagedFile()
{
    Discard();
}

bool StagedFile::PublishNew(const std::filesystem::path& target)
{
    // Without replacing, the rename fails when anything has the name already.
    const DWORD error = RenameOpenFile(HandleOf(m_handle), target, false);
    if (error == ERROR_ALREADY_EXISTS)
        return false;
    if (error != 0)
        Fail(target, "не удаётся записать файл", error);
    m_published = true;
    Discard();
    return true;
}

void StagedFile::PublishReplacing(const std::filesystem::path& target)
{
    CheckReplaceable(target);
    // Fails while another program holds the old file open (Word with the old protocol): reported.
    if (const DWORD error = RenameOpenFile(HandleOf(m_handle), target, true); error != 0)
        Fail(target, "не удаётся записать файл", error);
    m_published = true;
    Discard();
}

std::string NonRegularKindFollowing(const std::filesystem::path& path)
{
    return NonRegularKind(path);
}

#else

namespace {

std::string KindOf(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return "папка";
    if (S_ISFIFO(st.st_mode))
        return "именованный канал (FIFO)";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "устройство";
    if (S_ISSOCK(st.st_mode))
        return "сокет";
    if (S_ISLNK(st.st_mode))
        return "символическая ссылка";
    return "файл особого типа";
}

} // namespace

std::string NonRegularKind(const std::filesystem::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? KindOf(st) : std::string();
}

std::string NonRegularKindFollowing(const std::filesystem::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? KindOf(st) : std::string();
}

namespace {

/// How long an empty temporary that no writer holds is left alone: a writer takes its lock right
/// after making the file, and the clean-up must not take the file in between.
constexpr auto EmptyGrace = std::chrono::seconds(10);

/// Gives the unnamed file `fd` the name `target`; false with errno set when it cannot (EEXIST when
/// the name is taken).
bool LinkUnnamed(int fd, const std::filesystem::path& target)
{
#ifdef AT_EMPTY_PATH
    if (::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    // Linking by the descriptor itself needs a capability a user lacks; its /proc name does not.
    if (errno != ENOENT && errno != EPERM)
        return false;
#endif
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

/// Whether an unnamed file can later be given a name: by the descriptor (root) or through /proc.
bool CanLinkUnnamed()
{
    return ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0;
}

} // namespace

void RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error), end;
    const auto now = std::chrono::system_clock::now();
    for (; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!IsTemporaryName(name))
            continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat named {};
        // A running writer holds the lock on its temporary however long it pauses; the system lets it
        // go when the writer dies, and only then is the file left over.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            !(st.st_size == 0 && now - std::chrono::system_clock::from_time_t(st.st_mtime) < EmptyGrace) &&
            ::lstat(it->path().c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

StagedFile::StagedFile(const std::filesystem::path& folder, std::string_view bytes,
                       const std::filesystem::path& finalName)
    : m_folder(folder)
{
#ifdef O_TMPFILE
    // An unnamed file: nothing of it is left in the folder whatever ends the process before it is
    // published. File systems without them refuse (EOPNOTSUPP, EISDIR, EINVAL) and get a named one.
    if (CanLinkUnnamed()) {
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        m_unnamed = m_fd >= 0;
    }
#endif
    for (int attempt = 0; attempt < 16 && m_fd < 0; ++attempt) {
        m_path = folder / (std::string(TemporaryPrefix) + RandomHex() + std::string(TemporarySuffix));
        m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        m_published = true; // nothing to remove
        Fail(finalName, "не удаётся создать файл", errno);
    }
    // Held until the file is published or removed, so that another run's clean-up leaves it alone.
    ::flock(m_fd, LOCK_EX);
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(m_fd) != 0 && errno != EINVAL)
        error = errno;
    if (error != 0) {
        Discard();
        Fail(finalName, "не удаётся записать файл", error);
    }
}

void StagedFile::Discard() noexcept
{
    if (!m_published && !m_unnamed)
        ::unlink(m_path.c_str());
    m_published = true;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

StagedFile::~StagedFile()
{
    Discard();
}

bool StagedFile::PublishNew(const std::filesystem::path& target)
{
    if (m_unnamed) {
        // Linking never replaces: a taken name fails with EEXIST.
        if (LinkUnnamed(m_fd, target)) {
            m_published = true;
            SyncFolder(FolderOf(target));
            return true;
        }
        if (errno == EEXIST)
            return false;
        Fail(target, "не удаётся записать файл", errno);
    }
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        m_published = true;
        SyncFolder(FolderOf(target));
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        Fail(target, "не удаётся записать файл", errno);
#endif
    // No renaming without replacement on this file system: a second name, then the temporary one
    // goes. A kill between the two leaves the complete file and a temporary for a later clean-up.
    if (::link(m_path.c_str(), target.c_str()) == 0) {
        ::unlink(m_path.c_str());
        m_published = true;
        SyncFolder(FolderOf(target));
        return true;
    }
    if (errno == EEXIST)
        return false;
    Fail(target, "не удаётся записать файл", errno);
}

void StagedFile::PublishReplacing(const std::filesystem::path& target)
{
    CheckReplaceable(target);
    if (m_unnamed) {
        // Replacing takes a rename, which needs a name: a temporary one, still locked by this writer.
        for (int attempt = 0; attempt < 16 && m_unnamed; ++attempt) {
            m_path = m_folder / (std::string(TemporaryPrefix) + RandomHex() + std::string(TemporarySuffix));
            if (LinkUnnamed(m_fd, m_path))
                m_unnamed = false;
            else if (errno != EEXIST)
                Fail(target, "не удаётся записать файл", errno);
        }
        if (m_unnamed)
            Fail(target, "не удаётся записать файл", EEXIST);
    }
    if (::rename(m_path.c_str(), target.c_str()) != 0)
        Fail(target, "не удаётся записать файл", errno);
    m_published = true;
    SyncFolder(FolderOf(target));
}

#endif

void WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes)
{
    StagedFile staged(FolderOf(path), bytes, path);
    staged.PublishReplacing(path);
}

} // namespace pelmatic::platform
