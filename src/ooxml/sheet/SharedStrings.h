#ifndef PELMATIC_OOXML_SHEET_SHAREDSTRINGS_H
#define PELMATIC_OOXML_SHEET_SHAREDSTRINGS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelmatic::ooxml {

/// The shared strings part (xl/sharedStrings.xml): each distinct text once, cells refer to it by index.
class SharedStrings {
public:
    /// Most strings read from one part (as many as a sheet may hold cells).
    static constexpr std::size_t MaxStrings = 4u << 20;

    /// Returns the index of `text`, adding it when new.
    std::uint32_t Add(std::string_view text);
    /// Returns the number of references made through Add.
    std::size_t References() const { return m_references; }
    /// Returns the strings in index order.
    const std::vector<std::string>& Strings() const { return m_strings; }
    bool Empty() const { return m_strings.empty(); }
    /// Returns the part's XML.
    std::string Xml() const;

    /// Reads a shared strings part (rich text runs joined, phonetic runs left out); throws PackageError.
    static std::vector<std::string> Parse(const std::string& bytes, const std::string& origin);

private:
    std::vector<std::string> m_strings;
    std::unordered_map<std::string, std::uint32_t> m_index;
    std::size_t m_references = 0;
};

/// Decodes the _xHHHH_ escapes spreadsheet strings use for characters XML cannot hold.
std::string DecodeStringEscapes(std::string text);

} // namespace pelmatic::ooxml

#endif
