#ifndef PELMATIC_JOBS_SOURCEDIGEST_H
#define PELMATIC_JOBS_SOURCEDIGEST_H

#include "evidence/Sha256.h"

#include <atomic>
#include <optional>
#include <string>
#include <thread>

namespace pelmatic::protocol {

/// Returns the size and SHA-256 of the whole file at `path` (UTF-8), read through a mapping of the file
/// (as the archive is read: no copy of its bytes). Nothing when it cannot be opened as a file, when it
/// was cut short or written while it was read (the digest would be of neither content), or when `stop`
/// (if given) was set before the end.
std::optional<evidence::FileDigest> MappedFileDigest(const std::string& path, const std::atomic<bool>* stop = nullptr);

/// The digest of a source file, computed on a thread of its own from construction on, beside the job's
/// own work. Destroying it before the digest was asked for stops the reading (a job that ends early does
/// not wait for a whole archive to be read).
class SourceDigest {
public:
    explicit SourceDigest(std::string path);
    ~SourceDigest();
    SourceDigest(const SourceDigest&) = delete;
    SourceDigest& operator=(const SourceDigest&) = delete;

    /// Waits for the digest: nothing when the file could not be read whole and unchanged.
    const std::optional<evidence::FileDigest>& Get();

private:
    std::atomic<bool> m_stop{false};
    std::optional<evidence::FileDigest> m_digest;
    std::thread m_thread;
};

} // namespace pelmatic::protocol

#endif
