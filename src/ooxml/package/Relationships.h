#ifndef PELMATIC_OOXML_PACKAGE_RELATIONSHIPS_H
#define PELMATIC_OOXML_PACKAGE_RELATIONSHIPS_H

#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace pelmatic::ooxml {

/// Relationship types used by the engine.
namespace reltype {
inline constexpr const char* OfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* Worksheet = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* Styles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* SharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr const char* Drawing = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr const char* Chart = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
inline constexpr const char* Numbering =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
inline constexpr const char* Header = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr const char* CoreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr const char* ExtendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr const char* Package = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/package";
inline constexpr const char* CustomXml =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";
inline constexpr const char* CustomXmlProps =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps";
} // namespace reltype

/// One relationship of a part.
struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

/// A relationships part ("_rels/.rels", "xl/_rels/workbook.xml.rels").
class Relationships {
public:
    /// Adds a relationship with the next free id "rIdN" and returns that id.
    std::string Add(const std::string& type, const std::string& target, bool external = false);
    /// Adds a relationship under its own id, replacing one of the same id.
    void Put(Relationship relationship);
    /// Returns the relationships in order.
    const std::vector<Relationship>& All() const { return m_items; }
    /// Returns the relationship with `id`, if any.
    const Relationship* Find(const std::string& id) const;
    /// Returns the first relationship of `type`, if any.
    const Relationship* FirstOfType(const std::string& type) const;
    /// Returns the part's XML.
    std::string Xml() const;

    /// Parses a relationships part; throws PackageError naming `origin`.
    static Relationships Parse(const std::string& bytes, const std::string& origin);
    /// Reads the Relationship elements under `root` (the Relationships element).
    static Relationships FromXml(pugi::xml_node root);
    /// Returns the name of the relationships part of `partName` ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
    static std::string PartFor(const std::string& partName);
    /// Resolves `target` relative to the folder of `sourcePart` into a part name without a leading slash.
    static std::string Resolve(const std::string& sourcePart, const std::string& target);

private:
    std::vector<Relationship> m_items;
};

} // namespace pelmatic::ooxml

#endif
