/*
 * Computes SHA-256 through Nettle, whose context lives in the raw bytes of m_context: the
 * constructor creates it there, and Add and Finish reach it through Context.
 */
#include "evidence/Sha256.h"

#include <nettle/sha2.h>

#include <new>

namespace pelmatic::evidence {

namespace {

sha256_ctx* Context(unsigned char* storage)
{
    // The storage is declared as bytes, so launder is needed to get a valid pointer to the object
    // created in it.
    return std::launder(reinterpret_cast<sha256_ctx*>(storage));
}

} // namespace

// Stops the build if the library's context outgrows the header's buffer or its alignment.
static_assert(sizeof(sha256_ctx) <= 128 && alignof(sha256_ctx) <= alignof(std::uint64_t));

Sha256Stream::Sha256Stream()
{
    sha256_init(new (m_context) sha256_ctx);
}

void Sha256Stream::Add(std::span<const unsigned char> bytes)
{
    sha256_update(Context(m_context), bytes.size(), bytes.data());
}

Digest Sha256Stream::Finish()
{
    Digest digest;
    sha256_digest(Context(m_context), digest.size(), digest.data());
    return digest;
}

Digest Sha256(std::string_view bytes)
{
    Sha256Stream stream;
    stream.Add({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    return stream.Finish();
}

std::string HexText(const Digest& digest)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // High half first: 0xA7 gives "a7".
        text += Digits[byte >> 4];
        text += Digits[byte & 15];
    }
    return text;
}

} // namespace pelmatic::evidence
