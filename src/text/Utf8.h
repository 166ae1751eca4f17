#ifndef PELMATIC_TEXT_UTF8_H
#define PELMATIC_TEXT_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmatic::text {

/// Every walk over the bytes of UTF-8 text goes through here.

/// Returns true when `byte` continues a sequence (10xxxxxx) rather than starting a character.
inline bool IsContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

/// Returns the number of characters of `text`: the bytes that start one (a stray byte counts as one).
std::size_t CountCharacters(std::string_view text);

/// Returns the length of the longest prefix of `text` of at most `maxBytes` bytes that does not end
/// inside a character.
std::size_t PrefixLength(std::string_view text, std::size_t maxBytes);

/// Returns the length (1 to 4) of the well-formed sequence that starts at `text[at]` (at < size), and
/// sets `code` to its code point when given; returns 0 when none starts there: a continuation byte or
/// a byte that starts nothing, a sequence cut short, an overlong form, a surrogate or a value beyond
/// U+10FFFF.
std::size_t SequenceLength(std::string_view text, std::size_t at, char32_t* code = nullptr);

/// Returns true when `text` is well-formed UTF-8 throughout, as SequenceLength reads it.
bool IsValidUtf8(std::string_view text);

/// Returns how many leading bytes of `text` end on a character boundary: a UTF-8 sequence begun in
/// the last three bytes and not yet complete is left out. Bytes that are no UTF-8 count as whole.
std::size_t CompleteUtf8Length(std::string_view text);

/// Appends the code points of `text` to `out`; a malformed or overlong sequence, a surrogate or a
/// value beyond U+10FFFF becomes U+FFFD, one per byte it starts at.
void AppendDecoded(std::u32string& out, std::string_view text);
/// Returns the code points of `text`, as AppendDecoded decodes them.
std::u32string DecodeUtf8(std::string_view text);

/// Appends code point `c` to `out` as UTF-8.
void AppendEncoded(std::string& out, char32_t c);
/// Returns `text` as UTF-8.
std::string EncodeUtf8(std::u32string_view text);

/// Folds case for comparisons the program makes without regard to case: ASCII, Latin-1 and Cyrillic
/// capitals to their small letters; every other code point as it is.
char32_t FoldCase(char32_t c);

} // namespace pelmatic::text

#endif
