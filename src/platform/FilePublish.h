#ifndef PELMATIC_PLATFORM_FILEPUBLISH_H
#define PELMATIC_PLATFORM_FILEPUBLISH_H

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelmatic::platform {

/// Every file the program writes goes through here: first complete under a temporary name in its
/// final folder, then published under its final name in one step. A kill at any moment leaves the
/// folder with the complete file under the final name, or nothing under it (at most a temporary,
/// removed by a later write to that folder). The platform's calls are all in this file's source.

/// A write that failed; the text names the file and the reason.
class PublishError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

/// Removes this program's temporaries in `folder` that were last written more than a minute ago (left
/// by a run that was killed); younger ones may belong to a run still writing. Errors are ignored.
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
    std::filesystem::path m_path;
    bool m_published = false;
};

/// Writes `bytes` to `path`, replacing a file there, through a temporary; throws PublishError.
void WriteFileReplacing(const std::filesystem::path& path, std::string_view bytes);

} // namespace pelmatic::platform

#endif
