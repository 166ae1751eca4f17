/*
 * Hashes a source file through a read-only view of its bytes, either directly or on a worker
 * thread that starts with the object. The worker leaves its result in a member that is read only
 * after a join, so the join is the synchronisation and no lock is needed.
 */
#include "jobs/SourceDigest.h"

#include "archive/MappedFile.h"

#include <algorithm>
#include <span>
#include <utility>

namespace pelmatic::protocol {

std::optional<evidence::FileDigest> MappedFileDigest(const std::string& path, const std::atomic<bool>* stop)
{
    archive::MappedFile file;
    if (file.open(path) != archive::StatusOk)
        return std::nullopt;
    const std::span<const unsigned char> bytes = file.bytes();
    // In blocks, so that a stop is seen soon.
    constexpr std::size_t Block = std::size_t{1} << 20;
    evidence::Sha256Stream stream;
    bool tripped = false;
    {
        const archive::BusErrorGuard guard(bytes);
        for (std::size_t at = 0; at < bytes.size(); at += Block) {
            if (stop && stop->load(std::memory_order_relaxed))
                return std::nullopt;
            stream.Add(bytes.subspan(at, std::min(Block, bytes.size() - at)));
        }
        // The guard is asked while it still covers the mapping, after the last byte was hashed.
        // The digest is finished only if this and the file's own checks find nothing.
        tripped = guard.tripped();
    }
    if (tripped || file.shrank() || file.changed())
        return std::nullopt;
    return evidence::FileDigest{stream.Finish(), bytes.size()};
}

SourceDigest::SourceDigest(std::string path)
    : m_thread([this, path = std::move(path)] { m_digest = MappedFileDigest(path, &m_stop); })
{
}

SourceDigest::~SourceDigest()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

const std::optional<evidence::FileDigest>& SourceDigest::Get()
{
    // A second call finds the thread already joined and returns the same stored result.
    if (m_thread.joinable())
        m_thread.join();
    return m_digest;
}

} // namespace pelmatic::protocol
