#include "evidence/Sha256.h"

#include <nettle/sha2.h>

#include <fstream>
#include <vector>

namespace pelmatic::evidence {

Digest Sha256(std::string_view bytes)
{
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    Digest digest;
    sha256_digest(&context, digest.size(), digest.data());
    return digest;
}

std::optional<FileDigest> Sha256OfFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    sha256_ctx context;
    sha256_init(&context);
    FileDigest result;
    std::vector<char> block(1 << 20);
    while (file) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto got = static_cast<std::size_t>(file.gcount());
        sha256_update(&context, got, reinterpret_cast<const std::uint8_t*>(block.data()));
        result.size += got;
    }
    if (file.bad())
        return std::nullopt;
    sha256_digest(&context, result.digest.size(), result.digest.data());
    return result;
}

std::string HexText(const Digest& digest)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        text += Digits[byte >> 4];
        text += Digits[byte & 15];
    }
    return text;
}

} // namespace pelmatic::evidence
