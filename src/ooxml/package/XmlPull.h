#ifndef PELMATIC_OOXML_PACKAGE_XMLPULL_H
#define PELMATIC_OOXML_PACKAGE_XMLPULL_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmatic::ooxml {

/// A forward-only XML reader over a part held in memory, for bulk parts (cells, shared strings, ODF
/// content) where a document tree would cost several times the part's size. It keeps only the open
/// element stack. A document type declaration, an unknown entity or malformed markup throws PackageError.
class XmlPull {
public:
    enum class Event { StartElement, EndElement, Text, End };

    /// Reads `text`, which must outlive the reader; `origin` names the part in messages.
    XmlPull(std::string_view text, std::string origin);

    /// Advances to the next event. An empty element gives StartElement then EndElement.
    Event Next();

    /// Returns the qualified name of the current start or end element.
    std::string_view Name() const { return m_name; }
    /// Returns the local part of Name().
    std::string_view Local() const;
    /// Returns the decoded value of attribute `qualifiedName` of the current start element.
    std::optional<std::string> Attribute(std::string_view qualifiedName) const;
    /// Returns the decoded character data of the current Text event.
    const std::string& Text() const { return m_text; }
    /// Returns the number of open elements (the current start element included).
    std::size_t Depth() const { return m_stack.size(); }
    /// Returns the character data of the current element up to its end (which becomes current);
    /// child elements are skipped, their text included.
    std::string ReadElementText();
    /// Returns the name of the part in messages.
    const std::string& Origin() const { return m_origin; }
    /// Skips to the end of the current start element.
    void SkipElement();

private:
    [[noreturn]] void Fail(const std::string& what) const;
    void Decode(std::string_view raw, std::string& out) const;
    void ParseStartTag();

    std::string_view m_in;
    std::string m_origin;
    std::size_t m_pos = 0;
    std::vector<std::string_view> m_stack;
    std::string_view m_name;
    std::vector<std::pair<std::string_view, std::string_view>> m_attributes;
    std::string m_text;
    bool m_pendingEnd = false;
    bool m_seenRoot = false;
};

} // namespace pelmatic::ooxml

#endif
