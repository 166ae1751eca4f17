#ifndef PELMATIC_OOXML_PACKAGE_CONTENTTYPES_H
#define PELMATIC_OOXML_PACKAGE_CONTENTTYPES_H

#include <map>
#include <string>

namespace pelmatic::ooxml {

/// The [Content_Types].xml part: a content type per extension and per part.
class ContentTypes {
public:
    /// Starts with the defaults every package needs (rels, xml).
    ContentTypes();
    /// Sets the content type of every part with `extension` ("png").
    void AddDefault(const std::string& extension, const std::string& contentType);
    /// Sets the content type of one part ("xl/workbook.xml", no leading slash).
    void AddOverride(const std::string& partName, const std::string& contentType);
    /// Returns the part's XML.
    std::string Xml() const;

private:
    std::map<std::string, std::string> m_defaults;
    std::map<std::string, std::string> m_overrides;
};

} // namespace pelmatic::ooxml

#endif
