/*
 * Assembles an image as a growing array of 32-bit words and turns it into big-endian bytes.
 * Appending calls write at a shared cursor and advance it, while wordsAt takes its own offset and
 * leaves the cursor alone. Growth fills with erased words, so gaps read as erased memory. After a
 * seek backwards, appending overwrites what is there.
 */
#include "SampleArchive.h"

#include <algorithm>

namespace pelmatic::sample {

ImageBuilder::ImageBuilder(std::size_t words) : m_words(words, ErasedWord) {}

void ImageBuilder::put(std::size_t offset, std::uint32_t value)
{
    if (offset >= m_words.size())
        m_words.resize(offset + 1, ErasedWord);
    m_words[offset] = value;
}

ImageBuilder& ImageBuilder::block(std::uint32_t timeWord, unsigned type, std::span<const std::uint32_t> payload,
                                  std::uint32_t trailer)
{
    // The claimed length also counts the time, header and trailer words: an 80-word payload gives
    // 83.
    rawBlock(timeWord, HeaderWord(static_cast<std::uint32_t>(payload.size() + 3), type), payload);
    return word(trailer);
}

ImageBuilder& ImageBuilder::rawBlock(std::uint32_t timeWord, std::uint32_t header,
                                     std::span<const std::uint32_t> payload)
{
    word(timeWord);
    word(header);
    return words(payload);
}

ImageBuilder& ImageBuilder::erased(std::size_t count)
{
    // The words are written, not skipped, so older content under the cursor is replaced.
    for (std::size_t k = 0; k < count; ++k)
        put(m_cursor++, ErasedWord);
    return *this;
}

ImageBuilder& ImageBuilder::words(std::span<const std::uint32_t> values)
{
    wordsAt(m_cursor, values);
    m_cursor += values.size();
    return *this;
}

ImageBuilder& ImageBuilder::word(std::uint32_t value)
{
    put(m_cursor++, value);
    return *this;
}

ImageBuilder& ImageBuilder::seek(std::size_t offset)
{
    if (offset > m_words.size())
        m_words.resize(offset, ErasedWord);
    m_cursor = offset;
    return *this;
}

ImageBuilder& ImageBuilder::wordsAt(std::size_t offset, std::span<const std::uint32_t> values)
{
    // Empty input leaves the image size alone, even when the offset lies past the end.
    if (values.empty())
        return *this;
    if (offset + values.size() > m_words.size())
        m_words.resize(offset + values.size(), ErasedWord);
    std::copy(values.begin(), values.end(), m_words.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
}

std::vector<unsigned char> ImageBuilder::finish(std::size_t bytes) const
{
    std::vector<unsigned char> out(bytes, 0xFF);
    // The extra word covers a partial last one: for 6 bytes two words are visited, and the inner
    // loop stops after two bytes of the second.
    const std::size_t words = std::min(m_words.size(), bytes / 4 + 1);
    for (std::size_t k = 0; k < words; ++k) {
        for (std::size_t b = 0; b < 4 && 4 * k + b < bytes; ++b)
            out[4 * k + b] = static_cast<unsigned char>(m_words[k] >> (24 - 8 * b));
    }
    return out;
}

std::vector<unsigned char> ImageBuilder::finish() const
{
    return finish(4 * m_words.size());
}

} // namespace pelmatic::sample
