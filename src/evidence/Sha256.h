#ifndef PELMATIC_EVIDENCE_SHA256_H
#define PELMATIC_EVIDENCE_SHA256_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelmatic::evidence {

/// A SHA-256 digest.
using Digest = std::array<std::uint8_t, 32>;

/// Returns the digest of `bytes`.
Digest Sha256(std::string_view bytes);

/// Returns the digest of the whole file at `path` and its size in bytes, or nothing when it cannot be
/// read to its end.
struct FileDigest {
    Digest digest{};
    std::uint64_t size = 0;
};
std::optional<FileDigest> Sha256OfFile(const std::filesystem::path& path);

/// Returns the digest as 64 lowercase hexadecimal digits.
std::string HexText(const Digest& digest);

} // namespace pelmatic::evidence

#endif
