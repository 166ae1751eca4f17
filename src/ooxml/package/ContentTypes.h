#ifndef PELMATIC_OOXML_PACKAGE_CONTENTTYPES_H
#define PELMATIC_OOXML_PACKAGE_CONTENTTYPES_H

#include <map>
#include <string>

namespace pugi {
class xml_node;
}

namespace pelmatic::ooxml {

/// The [Content_Types].xml part: a content type per extension and per part.
class ContentTypes {
public:
    /// Starts with the defaults every package needs (rels, xml).
    ContentTypes();

    /// Parses the part; throws PackageError naming `origin`.
    static ContentTypes Parse(const std::string& bytes, const std::string& origin);
    /// Reads the Default and Override elements under `root` (the Types element), nothing else.
    static ContentTypes FromXml(pugi::xml_node root);

    /// Sets the content type of every part with `extension` ("png"; extensions match in any letter case).
    void AddDefault(const std::string& extension, const std::string& contentType);
    /// Sets the content type of one part ("xl/workbook.xml"; a leading slash is dropped).
    void AddOverride(const std::string& partName, const std::string& contentType);
    /// Returns the content type of a part: its override, else the default of its extension, else "".
    /// Part names compare without regard to ASCII case, with or without a leading slash.
    std::string TypeOf(const std::string& partName) const;
    /// Returns the part's XML.
    std::string Xml() const;

private:
    std::map<std::string, std::string> m_defaults;  // lower-case extension -> type
    std::map<std::string, std::string> m_overrides; // part name without leading slash -> type
};

} // namespace pelmatic::ooxml

#endif
