/*
 * Converts text between UTF-8 and code points, counts its characters and cuts it at character
 * boundaries. SequenceLength is the strict decoder: IsValidUtf8 and AppendDecoded advance by the
 * length it returns, and DecodeUtf8 builds on AppendDecoded. Counting and cutting look at the bit
 * patterns of single bytes instead.
 */
#include "text/Utf8.h"

namespace pelmatic::text {

std::size_t CountCharacters(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += IsContinuation(c) ? 0 : 1;
    return count;
}

std::size_t PrefixLength(std::string_view text, std::size_t maxBytes)
{
    if (maxBytes >= text.size())
        return text.size();
    // text[length] is the first byte cut off; if it continues a character, the cut moves back. In
    // two two-byte letters a limit of 3 becomes 2.
    std::size_t length = maxBytes;
    while (length > 0 && IsContinuation(text[length]))
        --length;
    return length;
}

std::size_t SequenceLength(std::string_view text, std::size_t at, char32_t* code) {
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    const auto b = static_cast<unsigned char>(text[at]);
    // The leading bits give the number of bytes to follow: 0xD0 >> 5 is 6, so one; a continuation
    // byte fits no case and gives -1.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // The last byte must lie inside the text. Adding 1 for a single byte keeps the test from
    // rejecting it at the end.
    if (extra < 0 || at + extra >= text.size() + (extra == 0))
        return 0;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
        const auto cont = static_cast<unsigned char>(text[at + k]);
        if ((cont >> 6) != 2)
            return 0;
        c = (c << 6) | (cont & 0x3F);
    }
    // The minimum per length rejects overlong forms: C0 80 decodes to 0, below 0x80.
    if (c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    if (code != nullptr)
        *code = c;
    return static_cast<std::size_t>(extra) + 1;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::size_t CompleteUtf8Length(std::string_view text) {
    // Back over the continuation bytes (10xxxxxx) of the last character to its first byte.
    std::size_t start = text.size();
    // Three steps suffice, as a sequence has at most three continuation bytes.
    while (start > 0 && text.size() - start < 3 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0u) == 0x80u)
        --start;
    if (start == 0)
        return text.size();
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    const std::size_t length = (lead & 0xE0u) == 0xC0u   ? 2
                               : (lead & 0xF0u) == 0xE0u ? 3
                               : (lead & 0xF8u) == 0xF0u ? 4
                                                         : 1;
    // For "a" E2 82 the lead asks for 3 bytes and 2 are there, so 1 is returned.
    return text.size() - (start - 1) < length ? start - 1 : text.size();
}

void AppendDecoded(std::u32string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = SequenceLength(text, i, &c);
        // A malformed byte advances by one, so decoding resumes at the next byte: E2 82 "a" gives
        // two U+FFFD and then "a".
        out += length == 0 ? U'\uFFFD' : c;
        i += length == 0 ? 1 : length;
    }
}

std::u32string DecodeUtf8(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    AppendDecoded(out, text);
    return out;
}

void AppendEncoded(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string EncodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text)
        AppendEncoded(out, c);
    return out;
}

char32_t FoldCase(char32_t c)
{
    // 0xD7 is the multiplication sign, which has no small letter.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    // This Cyrillic block lies 80 from its small letters: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

} // namespace pelmatic::text
