#ifndef PELMATIC_OOXML_DOC_TEXTSEARCH_H
#define PELMATIC_OOXML_DOC_TEXTSEARCH_H

#include <cstddef>
#include <string>
#include <vector>

namespace pelmatic::ooxml::doc {

/// How a text is matched, with Word's meaning of each option.
struct MatchOptions {
    /// Letters must agree in case; otherwise Latin and Cyrillic letters match either case.
    bool matchCase = false;
    /// A hit must not continue a word: where the hit begins (ends) with a letter or digit, the
    /// character before (after) it must not be one. A hit edged by punctuation, such as "{{:OMRA_No}}",
    /// is a whole word wherever it stands.
    bool wholeWord = false;
};

/// Returns the start of every hit of `needle` in `text`, left to right, hits not overlapping.
std::vector<std::size_t> FindAll(const std::u32string& text, const std::u32string& needle, MatchOptions options);

/// Returns true when `c` is a letter, a digit or an underscore (a character of a word).
bool IsWordChar(char32_t c);

} // namespace pelmatic::ooxml::doc

#endif
