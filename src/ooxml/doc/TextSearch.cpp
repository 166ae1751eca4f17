/*
 * Finds the hits of a needle in a text of code points by walking left to right: it skips to the
 * next place where the first character agrees, compares the rest, then checks the word edges if
 * asked. Without matchCase both sides are folded one code point at a time, so a hit spans exactly
 * as many characters as the needle. No state is kept between calls.
 */
#include "ooxml/doc/TextSearch.h"

#include "text/Utf8.h"

#include <cwctype>

namespace pelmatic::ooxml::doc {
namespace {

bool Same(char32_t a, char32_t b, bool matchCase)
{
    return matchCase ? a == b : text::FoldCase(a) == text::FoldCase(b);
}

} // namespace

bool IsWordChar(char32_t c)
{
    if (c < 0x80)
        return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'_';
    return std::iswalnum(static_cast<wint_t>(c)) || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
           (c >= 0x400 && c <= 0x52F);
}

std::vector<std::size_t> FindAll(const std::u32string& text, const std::u32string& needle, MatchOptions options)
{
    std::vector<std::size_t> hits;
    if (needle.empty() || needle.size() > text.size())
        return hits;
    // The size test above keeps this unsigned subtraction from wrapping. With 5 characters and a
    // needle of 2, the last start is 3.
    const std::size_t last = text.size() - needle.size();
    const char32_t first = options.matchCase ? needle.front() : text::FoldCase(needle.front());
    for (std::size_t i = 0; i <= last;) {
        // Most places do not begin with the needle's first character: passed over in a tight loop.
        if (options.matchCase)
            while (i <= last && text[i] != first)
                ++i;
        else
            while (i <= last && text::FoldCase(text[i]) != first)
                ++i;
        if (i > last)
            break;
        std::size_t k = 0;
        while (k < needle.size() && Same(text[i + k], needle[k], options.matchCase))
            ++k;
        bool hit = k == needle.size();
        if (hit && options.wholeWord) {
            const auto end = i + needle.size();
            // Looking for "cat" in "concat" matches at 3, but the 'n' before it continues a word,
            // so the hit is dropped.
            if (IsWordChar(needle.front()) && i > 0 && IsWordChar(text[i - 1]))
                hit = false;
            if (IsWordChar(needle.back()) && end < text.size() && IsWordChar(text[end]))
                hit = false;
        }
        if (hit) {
            hits.push_back(i);
            i += needle.size();
        } else {
            // A failed place advances by one, not by the needle's length, so a hit overlapping it
            // is still found.
            ++i;
        }
    }
    return hits;
}

} // namespace pelmatic::ooxml::doc
