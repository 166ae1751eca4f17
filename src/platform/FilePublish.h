#ifndef PELMATIC_PLATFORM_FILEPUBLISH_H
#define PELMATIC_PLATFORM_FILEPUBLISH_H

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace pelmatic::platform {

/// Every file the program writes goes through here: first complete as a temporary in its final
/// folder, then published under its final name in one step. A kill at any moment leaves the folder
/// with the complete file under the final name, or nothing under it. On Linux the temporary is an
/// unnamed file (O_TMPFILE) given its name when complete, so that nothing at all is left where the
/// file system has them; elsewhere it is a named temporary that its writer holds while it lives (a
/// lock on POSIX systems, the file kept open unshared on Windows), removed by a later write to that
/// folder once no running writer holds it. The platform's calls are all in this file's source.

/// A write that failed; the text names the file and the reason ("path: what failed: reason"), and its
/// parts are kept apart for a message that sets them out on lines of their own.
class PublishError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    /// `path` in UTF-8; `failed` what could not be done ("не удаётся создать файл"); `reason` the
    /// system's text.
    PublishError(std::string path, std::string failed, std::string reason)
        : std::runtime_error(path + ": " + failed + ": " + reason),
          m_path(std::move(path)), m_failed(std::move(failed)), m_reason(std::move(reason))
    {
    }

    /// The file (or folder) in UTF-8; empty when only the text was given.
    const std::string& Path() const { return m_path; }
    /// What could not be done, in lowercase ("не удаётся записать файл").
    const std::string& Failed() const { return m_failed; }
    /// The system's reason as it gave it.
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_path;
    std::string m_failed;
    std::string m_reason;
};

/// How the temporaries of this program are named: ".pelmatic-" + 16 hex digits + ".tmp", whatever
/// the final name (so that a final name at the file system's length limit still has a temporary).
inline constexpr std::string_view TemporaryPrefix = ".pelmatic-";
inline constexpr std::string_view TemporarySuffix = ".tmp";

/// Returns true when `name` (a file name without folder) is a temporary name of this program.
bool IsTemporaryName(std::string_view name);

/// What `path` names when something other than a regular file has that name, in the user's words
/// ("папка", "именованный канал (FIFO)", "устройство", "сокет", "символическая ссылка"); empty when
/// nothing or a regular file has it.
std::string NonRegularKind(const std::filesystem::path& path);

/// As NonRegularKind, for what a symbolic link at `path` leads to (empty for a link to a file).
std::string NonRegularKindFollowing(const std::filesystem::path& path);

/// Removes this program's temporaries in `folder` that no running writer holds (left by a run that was
/// killed), however old or young: a writer holds its temporary from its making until it publishes it,
/// however long it pauses, and the system lets it go when the writer dies. On POSIX systems the hold
/// is a lock, and an empty temporary is left for a few seconds, the moment between its making and its
/// lock; on Windows the writer keeps the file open without sharing it from the moment it is made, and
/// only a temporary that can be opened for deleting with no sharing is removed. Errors are ignored.
void RemoveStaleTemporaries(const std::filesystem::path& folder);

/// A file written completely under a temporary name, not yet published. Removed unless published.
class StagedFile {
public:
    /// Writes `bytes` (flushed to the disk) to a new temporary in `folder`; throws PublishError naming
    /// `finalName` when it cannot, leaving nothing behind (a full disk included).
    StagedFile(const std::filesystem::path& folder, std::string_view bytes, const std::filesystem::path& finalName);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    /// Gives the file the name `target` unless something (a file, a folder, a link, a dangling link)
    /// already has that name; returns false then, the file still staged. Throws PublishError otherwise.
    bool PublishNew(const std::filesystem::path& target);
    /// Gives the file the name `target`, replacing a file of that name in one step. Anything but a
    /// regular file under that name (a folder, a FIFO, a device, a socket, a link) is left as it is and
    /// PublishError says what it is.
    void PublishReplacing(const std::filesystem::path& target);

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    bool m_published = false;
    /// Removes what was written unless published, and closes the file (letting the writer's hold go).
    void Discard() noexcept;
#ifdef _WIN32
    /// The temporary, open for writing and renaming and shared with nobody until it is published.
    void* m_handle = nullptr;
#else
    int m_fd = -1;
    /// True while the file has no name (O_TMPFILE): nothing to remove, a name to give on publishing.
    bool m_unnamed = false;
#endif
};

/// Writes `bytes` to `path`, replacing a file there, through a temporary; throws PublishError.
void WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes);

} // namespace pelmatic::platform

#endif
