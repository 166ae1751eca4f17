#ifndef PELMATIC_EVIDENCE_SHA256_H
#define PELMATIC_EVIDENCE_SHA256_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pelmatic::evidence {

/// A SHA-256 digest.
using Digest = std::array<std::uint8_t, 32>;

/// SHA-256 over bytes given in pieces: the digest of all the pieces in order, as of one run of bytes.
class Sha256Stream {
public:
    Sha256Stream();
    void Add(std::span<const unsigned char> bytes);
    /// Returns the digest of what was added; the stream starts again empty.
    Digest Finish();

private:
    /// The library's context, kept here so that its header stays out of this one.
    alignas(std::uint64_t) unsigned char m_context[128];
};

/// Returns the digest of `bytes`.
Digest Sha256(std::string_view bytes);

/// The digest of a whole file and its size in bytes.
struct FileDigest {
    Digest digest{};
    std::uint64_t size = 0;
};

/// Returns the digest as 64 lowercase hexadecimal digits.
std::string HexText(const Digest& digest);

} // namespace pelmatic::evidence

#endif
